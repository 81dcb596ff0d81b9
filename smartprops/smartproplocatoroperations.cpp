// Operations that create editor handles (locators, rotators, sizers) and feed the user's stored edits back into
// the evaluation.
#include <smartprops/smartpropoperations.h>

#include "operationtransfer.h"

#include <mathlib/latticedeformcontext.h>
#include <mathlib/scalarcurves.h>
#include <mathlib/vectorbasis.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartproppulsebridge.h>
#include <smartprops/smartproppulseconverter.h>

#include <bit>
#include <cmath>

SMARTPROP_OPERATION_BINDING(CSmartPropOperation_CreateLocator, CSmartPropTransformOperation, "Manipulators", "Create Locator",
	"Create a locator with the current transform. The locator may optionally be configurable, so that its transform can "
	"be modified in Dravik.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_CreateRotator, CSmartPropTransformOperation, "Manipulators", "Create Rotator",
	"Create a rotator that will be displayed at the current location, allowing the user to manipulate a rotation around "
	"an axis. The rotation value can be applied to the current transform as well as saved to a variable.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_CreateSizer, CSmartPropTransformOperation, "Manipulators", "Create Sizer",
	"Create a sizer that will be displayed at the current location, allowing the user to manipulate the specified set of "
	"size values.")

SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_CreateLocator)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_CreateRotator)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_CreateSizer)

namespace
{
const char* LocatorText(const CUtlString& s)
{
	return s.Get() ? s.Get() : "";
}

matrix3x4_t IdentityMatrix()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}

// The values are bits of one flags word whose meaning depends on the kind of record: bit 1 is
// "configurable" on a locator and "display model" on a sizer. Locators combine theirs with the
// SMARTPROP_LOCATOR_FLAG bits.
enum : uint32
{
	LOCATOR_CONFIGURABLE = 1,
	SIZER_DISPLAY_MODEL = 1,
	SIZER_MIN_X = 0x10,
	SIZER_MIN_Y = 0x20,
	SIZER_MIN_Z = 0x40,
	SIZER_MAX_X = 0x80,
	SIZER_MAX_Y = 0x100,
	SIZER_MAX_Z = 0x200,
	ROTATOR_ALWAYS = 0x400,
	ROTATOR_LIMITS = 0x800,
};
} // namespace

// Registers a handle at the current transform and, if it is configurable, applies the user's
// stored edit to the transform that later operations see. It returns 0 whether or not a record was
// created.
int CSmartPropOperation_CreateLocator::Apply(CSmartPropEvaluationContext& context)
{
	uint32 flags = 0;
	// A locator that is not configurable keeps flags at 0. No stored state is looked up for it and
	// the current transform stays as it was.
	if (m_bConfigurable.Evaluate(context))
	{
		flags = LOCATOR_CONFIGURABLE;
		if (m_bAllowTranslation.Evaluate(context))
			flags |= SMARTPROP_LOCATOR_FLAG_POSITION;
		if (m_bAllowRotation.Evaluate(context))
			flags |= SMARTPROP_LOCATOR_FLAG_ROTATION;
		if (m_bAllowScale.Evaluate(context))
			flags |= SMARTPROP_LOCATOR_FLAG_SCALE;
	}
	// A copy, because offset and deformation move the handle alone. The current transform later
	// receives the user's delta but not the offset.
	CTransform handle = context.GetTransform();
	const Vector offset = m_vOffset.Evaluate(context);
	// NaN compares unequal to 0 and so counts as an offset.
	if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f)
		handle = ComposeTransforms(handle, CTransform(offset, 1.0f, Quaternion()));
	if (const CLatticeDeformer* deformer = context.GetCurrentDeformer())
	{
		// A deformed handle cannot be moved; the deformer stays active for what follows.
		const CLatticeDeformContext lattice(deformer, IdentityMatrix());
		handle = lattice.DeformTransform(handle);
		// The configurable bit stays set, so rotation and scale edits still go through below.
		flags &= ~uint32(SMARTPROP_LOCATOR_FLAG_POSITION);
	}
	SmartPropLocator_t* record = context.CreateLocator(SMARTPROP_LOCATOR, LocatorText(m_LocatorName), handle, flags);
	if (!record)
		return 0;
	if (flags != 0)
	{
		// The state is copied before masking. Masking the stored entry itself would erase the
		// user's edits for parts that are merely disallowed at the moment.
		CTransform delta = context.FindOrAddLocatorState(*record).m_DeltaTransform;
		ApplyLocatorTransformMask(*record, delta);
		context.SetTransform(ComposeTransforms(context.GetTransform(), delta));
	}
	record->m_flHandleScale = m_flDisplayScale.Evaluate(context);
	return 0;
}

void CSmartPropOperation_CreateLocator::CollectLocatorNames(CUtlVector<CUtlString>& names) const
{
	names.AddToTail(m_LocatorName);
}

// Builds a frame whose x axis is the rotation axis, stores it with the angle settings in the
// record, then adds the stored edit to the initial angle. The final angle goes to the current
// transform if requested, and to the output variable. Without a record it stops early and the
// variable is not set.
int CSmartPropOperation_CreateRotator::Apply(CSmartPropEvaluationContext& context)
{
	const bool enforce = m_bEnforceLimits.Evaluate(context);
	const uint32 flags = ROTATOR_ALWAYS | (enforce ? ROTATOR_LIMITS : 0u);
	SmartPropLocator_t* record = context.CreateLocator(SMARTPROP_LOCATOR_ROTATOR, LocatorText(m_Name), context.GetTransform(), flags);
	if (!record)
		return 0;
	const Vector axis = m_vRotationAxis.Evaluate(context);
	const int32 space = m_CoordinateSpace.Evaluate(context);

	// A reference direction perpendicular to the axis: up, or any perpendicular for a vertical axis.
	Vector reference = Vector{0.0f, 0.0f, 1.0f} - axis * axis.z;
	// For a unit axis the subtraction removes the part of "up" that runs along it. Axis (1, 0, 0)
	// leaves (0, 0, 1), while axis (0, 0, 1) leaves nothing to normalize, and a perpendicular is
	// taken instead.
	const float referenceLength = reference.Length();
	if (referenceLength < 1.1920929e-7f)
		OrthogonalVector(axis, reference);
	else
		reference = reference / referenceLength;
	Vector x, z;
	context.TransformVectorBetweenSpaces(x, SMARTPROP_SPACE_WORLD, space, axis);
	// The frame needs unit axes, so the converted vectors are normalized; the given axis itself
	// keeps its length for the rotation further down.
	NormalizeVectorInPlace(x);
	context.TransformVectorBetweenSpaces(z, SMARTPROP_SPACE_WORLD, space, reference);
	NormalizeVectorInPlace(z);
	// The order z cross x gives a right-handed frame: with x along (1, 0, 0) and z along (0, 0,
	// 1), y becomes (0, 1, 0).
	Vector y = z.Cross(x);
	NormalizeVectorInPlace(y);

	const CTransform& current = context.GetTransform();
	// The offset is in the current transform's own space, so it is rotated and scaled before being
	// added to the position.
	const Vector origin = current.m_vPosition + QuaternionRotate(current.m_orientation, m_vOffset.Evaluate(context)) * current.m_flScale;
	CTransform frame;
	TransformFromAxesAndOrigin(frame, x, y, z, origin);
	// Normalized axes carry no scale, so it is set separately.
	frame.m_flScale = current.m_flScale;
	record->m_Transform = frame;

	const float initial = m_flInitialAngle.Evaluate(context);
	SetRotatorInitialValue(*record, initial);
	// Without limits both bounds stay 0, so the record does not carry angles left over from the
	// attributes.
	float lo = 0.0f, hi = 0.0f;
	if (enforce)
	{
		lo = m_flMinAngle.Evaluate(context);
		hi = m_flMaxAngle.Evaluate(context);
	}
	// A rotator stores its angle limits in the x components of the sizer constraint fields.
	record->m_vSizerConstraintMin = Vector{lo, 0.0f, 0.0f};
	record->m_vSizerConstraintMax = Vector{hi, 0.0f, 0.0f};
	// The float's bits are kept in an integer field, so a reader has to cast them back the same
	// way. A plain conversion would turn an increment of 22.5 into 22.
	record->m_nHandleStyle = std::bit_cast<int32>(m_flSnappingIncrement.Evaluate(context));
	record->m_flHandleScale = m_flDisplayRadius.Evaluate(context);
	record->m_nHandleIndex = std::bit_cast<int32>(m_DisplayColor.Evaluate(context));

	// The limits are applied to the sum of initial angle and edit, and the stored delta is left as
	// it is. Relaxing the limits later can therefore bring back the user's full angle.
	float angle = initial + context.FindOrAddLocatorState(*record).m_flDeltaValue;
	if (enforce)
		angle = ClampAngleToRange(angle, lo, hi);
	// At angle 0 there is nothing to rotate, and the apply flag is not even evaluated.
	if (angle != 0.0f && m_bApplyToCurrentTransform.Evaluate(context))
	{
		// The axis at its given length: a unit axis gives a pure rotation.
		Vector e;
		// Element space is used here, unlike the world space of the frame, because the rotation is
		// composed onto the current transform.
		context.TransformVectorBetweenSpaces(e, SMARTPROP_SPACE_ELEMENT, space, axis);
		// Angles are in degrees up to this point, and the quaternion needs radians.
		const float theta = angle * 0.017453292f;
		Quaternion q;
		if ((e.x != 0.0f || e.y != 0.0f || e.z != 0.0f) && theta != 0.0f)
		{
			const float s = std::sin(theta * 0.5f);
			// The half-angle form: 90 degrees about (0, 0, 1) gives roughly (0, 0, 0.707, 0.707).
			q = Quaternion(e.x * s, e.y * s, e.z * s, std::cos(theta * 0.5f));
		}
		context.SetTransform(ComposeTransforms(context.GetTransform(), CTransform(Vector{0.0f, 0.0f, 0.0f}, 1.0f, q)));
	}
	// The angle is written in degrees, after limiting, even when it was not applied to the
	// transform.
	context.SetFloatVariable(LocatorText(m_OutputVariable), angle);
	return 0;
}

// Registers a sizer and writes the edited, limited extents to the output variables. It never
// changes the current transform.
int CSmartPropOperation_CreateSizer::Apply(CSmartPropEvaluationContext& context)
{
	uint32 flags = 0;
	// Pairs each output name with its flag. The entries refer to the member strings and do not
	// copy them, which is fine because the table lives no longer than this call.
	const struct
	{
		const CUtlString& m_Name;
		uint32 m_nFlag;
	} outputs[] = {{m_OutputVariableMinX, SIZER_MIN_X}, {m_OutputVariableMaxX, SIZER_MAX_X}, {m_OutputVariableMinY, SIZER_MIN_Y},
		{m_OutputVariableMaxY, SIZER_MAX_Y}, {m_OutputVariableMinZ, SIZER_MIN_Z}, {m_OutputVariableMaxZ, SIZER_MAX_Z}};
	for (const auto& output : outputs)
	{
		if (!output.m_Name.IsEmpty())
			flags |= output.m_nFlag;
	}
	// A sizer that writes nothing shows nothing.
	if (flags == 0)
		return 0;
	// Set after the early return above, since this bit would otherwise make a sizer without
	// outputs look as if it had some.
	if (m_bDisplayModel.Evaluate(context))
		flags |= SIZER_DISPLAY_MODEL;
	SmartPropLocator_t* record = context.CreateLocator(SMARTPROP_LOCATOR_SIZER, LocatorText(m_Name), context.GetTransform(), flags);
	if (!record)
		return 0;
	// Each vector's components are evaluated z first.
	auto evaluate3 = [&context](const CSmartPropAttributeFloat& x, const CSmartPropAttributeFloat& y, const CSmartPropAttributeFloat& z) {
		Vector v;
		v.z = z.Evaluate(context);
		v.y = y.Evaluate(context);
		v.x = x.Evaluate(context);
		return v;
	};
	const Vector initialMin = evaluate3(m_flInitialMinX, m_flInitialMinY, m_flInitialMinZ);
	const Vector initialMax = evaluate3(m_flInitialMaxX, m_flInitialMaxY, m_flInitialMaxZ);
	const Vector constraintMin = evaluate3(m_flConstraintMinX, m_flConstraintMinY, m_flConstraintMinZ);
	const Vector constraintMax = evaluate3(m_flConstraintMaxX, m_flConstraintMaxY, m_flConstraintMaxZ);
	// The record gets the unedited values. The user's deltas are added only to the local copies
	// below, so an edit is not counted twice when extents are computed from the record and the
	// state.
	SetSizerInitialExtents(*record, initialMin, initialMax);
	SetSizerConstraints(*record, constraintMin, constraintMax);
	const SmartPropLocatorConfig_t& state = context.FindOrAddLocatorState(*record);
	Vector min = initialMin + state.m_vDeltaMin;
	Vector max = initialMax + state.m_vDeltaMax;
	for (int axis = 0; axis < 3; ++axis)
	{
		// Limits count only when the lower bound is below the upper one, as in
		// ComputeSizerExtents. An initial minimum of -32 with a delta of -50 and limits -64 to 0
		// gives -82, which is raised to -64.
		if (constraintMin[axis] < constraintMax[axis])
		{
			// fmax returns the other operand when one is NaN, so a NaN extent becomes the lower
			// limit here, whereas the std::max form in ComputeSizerExtents lets it through.
			min[axis] = std::fmin(std::fmax(min[axis], constraintMin[axis]), constraintMax[axis]);
			max[axis] = std::fmin(std::fmax(max[axis], constraintMin[axis]), constraintMax[axis]);
		}
	}
	// All six values are passed on, and an output without a variable goes in under an empty name.
	context.SetFloatVariable(LocatorText(m_OutputVariableMinX), min.x);
	context.SetFloatVariable(LocatorText(m_OutputVariableMaxX), max.x);
	context.SetFloatVariable(LocatorText(m_OutputVariableMinY), min.y);
	context.SetFloatVariable(LocatorText(m_OutputVariableMaxY), max.y);
	context.SetFloatVariable(LocatorText(m_OutputVariableMinZ), min.z);
	context.SetFloatVariable(LocatorText(m_OutputVariableMaxZ), max.z);
	return 0;
}

// ---- Pulse forms ----

void CSmartPropOperation_CreateLocator::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// The call node stands for Apply in the Pulse graph. The name is fixed text and is set as a
	// static attribute, while the evaluated attributes are bound as properties whose names drop
	// the "m_" prefix.
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropPulse_CreateLocator");
	if (!node)
		return;
	SetNodeStaticAttribute_KV3Transfer(converter, node, "m_LocatorName", m_LocatorName);
	converter.BindCellProperty(node, "vOffset", m_vOffset);
	converter.BindCellProperty(node, "flDisplayScale", m_flDisplayScale);
	converter.BindCellProperty(node, "bConfigurable", m_bConfigurable);
	converter.BindCellProperty(node, "bAllowTranslation", m_bAllowTranslation);
	converter.BindCellProperty(node, "bAllowRotation", m_bAllowRotation);
	converter.BindCellProperty(node, "bAllowScale", m_bAllowScale);
}

void CSmartPropOperation_CreateRotator::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropPulse_CreateRotator");
	if (!node)
		return;
	SetNodeStaticAttribute_KV3Transfer(converter, node, "m_Name", m_Name);
	converter.BindCellProperty(node, "vOffset", m_vOffset);
	converter.BindCellProperty(node, "vRotationAxis", m_vRotationAxis);
	converter.BindCellProperty(node, "nCoordinateSpace", m_CoordinateSpace);
	converter.BindCellProperty(node, "flDisplayRadius", m_flDisplayRadius);
	converter.BindCellProperty(node, "displayColor", m_DisplayColor);
	converter.BindCellProperty(node, "bApplyToCurrentTransform", m_bApplyToCurrentTransform);
	converter.BindCellProperty(node, "flSnappingIncrement", m_flSnappingIncrement);
	converter.BindCellProperty(node, "flInitialAngle", m_flInitialAngle);
	converter.BindCellProperty(node, "bEnforceLimits", m_bEnforceLimits);
	converter.BindCellProperty(node, "flMinAngle", m_flMinAngle);
	converter.BindCellProperty(node, "flMaxAngle", m_flMaxAngle);
	// The node's "retval" result is stored by a separate step, which is added to the cells only
	// when a variable is named and the converter returns one.
	if (!m_OutputVariable.IsEmpty())
	{
		if (SmartPropPulseCell_t* step = converter.CreateOutputToVariableStep(LocatorText(m_OutputVariable), node, "retval"))
			cells.AddToTail(step);
	}
}

void CSmartPropOperation_CreateSizer::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropPulse_CreateSizer");
	if (!node)
		return;
	SetNodeStaticAttribute_KV3Transfer(converter, node, "m_Name", m_Name);
	converter.BindCellProperty(node, "bDisplayModel", m_bDisplayModel);
	converter.BindCellProperty(node, "flInitialMinX", m_flInitialMinX);
	converter.BindCellProperty(node, "flInitialMaxX", m_flInitialMaxX);
	converter.BindCellProperty(node, "flConstraintMinX", m_flConstraintMinX);
	converter.BindCellProperty(node, "flConstraintMaxX", m_flConstraintMaxX);
	converter.BindCellProperty(node, "flInitialMinY", m_flInitialMinY);
	converter.BindCellProperty(node, "flInitialMaxY", m_flInitialMaxY);
	converter.BindCellProperty(node, "flConstraintMinY", m_flConstraintMinY);
	converter.BindCellProperty(node, "flConstraintMaxY", m_flConstraintMaxY);
	converter.BindCellProperty(node, "flInitialMinZ", m_flInitialMinZ);
	converter.BindCellProperty(node, "flInitialMaxZ", m_flInitialMaxZ);
	converter.BindCellProperty(node, "flConstraintMinZ", m_flConstraintMinZ);
	converter.BindCellProperty(node, "flConstraintMaxZ", m_flConstraintMaxZ);
	// Each row holds a result name, a node property name and the variable that receives the
	// result. The variable texts point into this operation's strings and are valid only while
	// those stay unchanged.
	const char* const results[][3] = {{"ResultMinX", "m_bHACK_ProvideResultMinX", LocatorText(m_OutputVariableMinX)},
		{"ResultMaxX", "m_bHACK_ProvideResultMaxX", LocatorText(m_OutputVariableMaxX)},
		{"ResultMinY", "m_bHACK_ProvideResultMinY", LocatorText(m_OutputVariableMinY)},
		{"ResultMaxY", "m_bHACK_ProvideResultMaxY", LocatorText(m_OutputVariableMaxY)},
		{"ResultMinZ", "m_bHACK_ProvideResultMinZ", LocatorText(m_OutputVariableMinZ)},
		{"ResultMaxZ", "m_bHACK_ProvideResultMaxZ", LocatorText(m_OutputVariableMaxZ)}};
	// Unlike the rotator's single output, all six rows are handed over, so ProvideCellResult also
	// receives rows whose variable name is empty.
	for (const auto& result : results)
		converter.ProvideCellResult(node, result[0], result[1], result[2]);
}
