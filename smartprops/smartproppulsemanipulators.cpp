// Create Locator, Create Rotator and Create Sizer: stored form, what each registers and feeds back, and their
// binding records.
#include <smartprops/smartproppulsemanipulators.h>

#include "smartproppulsecellmembers.h"
#include "smartpropschema.h"

#include <mathlib/latticedeformcontext.h>
#include <mathlib/scalarcurves.h>
#include <mathlib/transform.h>
#include <mathlib/vectorbasis.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartproppulseinstance.h>

#include <bit>
#include <cmath>
#include <mutex>

// Puts editable handles into a smart-prop evaluation and feeds their saved state back into the
// graph. Each Run asks the evaluation context for a locator record, fills it in, and combines it
// with the state the context keeps for that record. A locator's edit changes the current
// transform, a rotator yields an angle and may also turn the transform, and a sizer yields
// extents. The invoke functions read arguments by name and position, so they have to stay in step
// with the parameter tables. One table of sizer results drives saving, loading, flags and output
// alike.
SMARTPROP_BEGIN_CLASS(CSmartPropPulse_CreateLocator)
SCHEMA_BASE(CSmartPropPulse_BaseQueryableFlow)
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropPulse_CreateRotator)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropPulse_CreateSizer)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

using namespace smartproppulse;

namespace
{
// The locator and sizer cells both use 0x01 for different things, so a flag word can be read
// correctly only together with the type of its record.
enum : uint32
{
	CELL_LOCATOR_CONFIGURABLE = 0x01,
	CELL_SIZER_DISPLAY_MODEL = 0x01,
	CELL_SIZER_MIN_X = 0x10,
	CELL_SIZER_MIN_Y = 0x20,
	CELL_SIZER_MIN_Z = 0x40,
	CELL_SIZER_MAX_X = 0x80,
	CELL_SIZER_MAX_Y = 0x100,
	CELL_SIZER_MAX_Z = 0x200,
	CELL_ROTATOR_ALWAYS = 0x400,
	CELL_ROTATOR_LIMITS = 0x800,
};

const char* ManipulatorText(const CUtlString& s)
{
	// A string that was never set may give a null pointer. The context and the save calls get an
	// empty string instead.
	return s.Get() ? s.Get() : "";
}

void LoadString(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, CUtlString* out)
{
	context->LoadMemberStringWithDefault(name, defaults, out);
}
} // namespace

// ---- Create Locator ----

void CSmartPropPulse_CreateLocator::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropPulse_BaseQueryableFlow::Save(context);
	context->SaveMemberString("m_LocatorName", ManipulatorText(m_LocatorName));
}

void CSmartPropPulse_CreateLocator::Load(CKV3TransferLoadContext* context)
{
	// The same scope of class defaults serves the base members and the cell's own name.
	const KV3TransferScope defaults = CellDefaults(*this);
	LoadBaseMembers(context, &defaults);
	LoadString(context, "m_LocatorName", &defaults, &m_LocatorName);
}

// Creates the handle and, if it is configurable, applies the user's stored edit to the current
// transform. vOffset and flDisplayScale affect the handle alone. Without a context or record
// nothing changes.
void CSmartPropPulse_CreateLocator::Run(IPulseHost_Cursor* cursor, const Vector& vOffset, float flDisplayScale,
	bool bConfigurable, bool bAllowTranslation, bool bAllowRotation, bool bAllowScale)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(*cursor);
	if (!context)
		return;
	uint32 flags = 0;
	if (bConfigurable)
	{
		// The three permissions count only for a configurable locator. With bConfigurable false
		// the flags stay 0 whatever they say, and the edit step further down is skipped.
		flags = CELL_LOCATOR_CONFIGURABLE;
		if (bAllowTranslation)
			flags |= SMARTPROP_LOCATOR_FLAG_POSITION;
		if (bAllowRotation)
			flags |= SMARTPROP_LOCATOR_FLAG_ROTATION;
		if (bAllowScale)
			flags |= SMARTPROP_LOCATOR_FLAG_SCALE;
	}
	// This is a copy, so the offset and the deformation below move the handle and leave the
	// context's transform alone.
	CTransform handle = context->GetTransform();
	// NaN compares unequal to 0 and so counts as an offset.
	if (vOffset.x != 0.0f || vOffset.y != 0.0f || vOffset.z != 0.0f)
		handle = ComposeTransforms(handle, CTransform(vOffset, 1.0f, Quaternion()));
	if (const CLatticeDeformer* deformer = context->GetCurrentDeformer())
	{
		// A deformed handle cannot be moved.
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		const CLatticeDeformContext lattice(deformer, identity);
		// The deformation follows the offset, so the lattice bends the final handle position. In
		// the other order the offset would be added undeformed.
		handle = lattice.DeformTransform(handle);
		// The flag has to go before CreateLocator receives the flags. The configurable bit stays
		// set, so edits to rotation and scale still pass through the block below.
		flags &= ~uint32(SMARTPROP_LOCATOR_FLAG_POSITION);
	}
	SmartPropLocator_t* record = context->CreateLocator(SMARTPROP_LOCATOR, ManipulatorText(m_LocatorName), handle, flags);
	if (!record)
		return;
	if (flags != 0)
	{
		// The state is copied before the mask is applied, so masking does not alter the edit the
		// context stores for this record.
		CTransform edit = context->FindOrAddLocatorState(*record).m_DeltaTransform;
		ApplyLocatorTransformMask(*record, edit);
		// The edit goes to the current transform and so affects whatever runs after this cell. The
		// handle's own transform was fixed when the record was created.
		context->ApplyLocalTransform(edit);
	}
	// Set for fixed and configurable locators alike. It is separate from the scale permission,
	// which concerns the current transform.
	record->m_flHandleScale = flDisplayScale;
}

// ---- Create Rotator ----

void CSmartPropPulse_CreateRotator::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	context->SaveMemberString("m_Name", ManipulatorText(m_Name));
}

void CSmartPropPulse_CreateRotator::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = CellDefaults(*this);
	LoadBaseMembers(context, &defaults);
	LoadString(context, "m_Name", &defaults, &m_Name);
}

// Builds the handle's frame, fills the record, computes the angle from record and saved state, and
// then turns the current transform if asked. The result is in degrees, and 0 when there is no
// context or record.
float CSmartPropPulse_CreateRotator::Run(IPulseHost_Cursor* cursor, const SmartPropRotatorArgs_t& args)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(*cursor);
	if (!context)
		return 0.0f;
	// One bit is set in every case and the other tells whether the limits count. Readers need it
	// because a record without limits stores 0 for both angles.
	const uint32 flags = CELL_ROTATOR_ALWAYS | (args.m_bEnforceLimits ? CELL_ROTATOR_LIMITS : 0u);
	SmartPropLocator_t* record =
		context->CreateLocator(SMARTPROP_LOCATOR_ROTATOR, ManipulatorText(m_Name), context->GetTransform(), flags);
	if (!record)
		return 0.0f;

	// The reference direction: up without its part along the axis, or any perpendicular for a vertical axis.
	const Vector& axis = args.m_vRotationAxis;
	// Dividing by the squared length lets the axis have any length. For (0, 3, 4) the factor is 4
	// / 25 = 0.16, and up minus the axis part is (0, -0.48, 0.36), which is perpendicular to the
	// axis. A zero axis skips the step and leaves the reference pointing up.
	const float axisLengthSqr = axis.Dot(axis);
	Vector reference = Vector{0.0f, 0.0f, 1.0f};
	if (axisLengthSqr > 0.0f)
		reference = reference - axis * (axis.z / axisLengthSqr);
	const float referenceLength = reference.Length();
	// For a vertical axis such as (0, 0, 2) the subtraction leaves nothing: the factor is 0.5 and
	// the reference becomes zero. Normalizing that would divide by zero, so another perpendicular
	// is chosen.
	if (referenceLength < 1.1920929e-7f)
		OrthogonalVector(axis, reference);
	else
		reference = reference / referenceLength;
	Vector x, z;
	// The axis becomes the x direction of the frame and the reference its z direction, both in
	// world space. Each is normalized after the conversion, since the result need not have unit
	// length.
	context->TransformVectorBetweenSpaces(x, SMARTPROP_SPACE_WORLD, args.m_nCoordinateSpace, axis);
	NormalizeVectorInPlace(x);
	context->TransformVectorBetweenSpaces(z, SMARTPROP_SPACE_WORLD, args.m_nCoordinateSpace, reference);
	NormalizeVectorInPlace(z);
	// The order z cross x makes the frame right-handed: with x = (1, 0, 0) and z = (0, 0, 1) it
	// gives y = (0, 1, 0).
	Vector y = z.Cross(x);
	NormalizeVectorInPlace(y);
	const CTransform& current = context->GetTransform();
	// The offset is composed with the current transform, so it follows that transform's rotation
	// and scale. The current transform itself stays unchanged.
	const Vector origin = ComposeTransforms(current, CTransform(args.m_vOffset, 1.0f, Quaternion())).m_vPosition;
	CTransform frame;
	TransformFromAxesAndOrigin(frame, x, y, z, origin);
	frame.m_flScale = current.m_flScale;
	// Replaces the plain current transform that CreateLocator was given, because the frame needs
	// the record's inputs worked out first.
	StoreLocatorTransform(*record, frame);

	// The initial angle must be in the record before ComputeRotatorValue reads it further down.
	SetRotatorInitialValue(*record, args.m_flInitialAngle);
	// Without limits both values are 0. That alone would look like a range from 0 to 0, and the
	// limits flag set above tells the two cases apart.
	const float lo = args.m_bEnforceLimits ? args.m_flMinAngle : 0.0f;
	const float hi = args.m_bEnforceLimits ? args.m_flMaxAngle : 0.0f;
	// The limits sit in the x part of the fields a sizer uses for its constraints, and y and z
	// stay 0.
	record->m_vSizerConstraintMin = Vector{lo, 0.0f, 0.0f};
	record->m_vSizerConstraintMax = Vector{hi, 0.0f, 0.0f};
	// The record keeps the snapping increment and the colour in its handle style and index bits.
	record->m_nHandleStyle = std::bit_cast<int32>(args.m_flSnappingIncrement);
	record->m_flHandleScale = args.m_flDisplayRadius;
	// bit_cast keeps the exact bit pattern where a conversion would round: an increment of 15.0 is
	// stored as 0x41700000, not as 15. Code that reads these two fields has to cast them back the
	// same way.
	record->m_nHandleIndex = std::bit_cast<int32>(args.m_DisplayColor);

	// The state belongs to the user's edit of this rotator and is found through the record, so the
	// record is filled in before this call.
	float angle = ComputeRotatorValue(*record, &context->FindOrAddLocatorState(*record));
	// Clamping comes before both the rotation and the return, so the graph sees the same angle
	// that is applied.
	if (args.m_bEnforceLimits)
		angle = ClampAngleToRange(angle, args.m_flMinAngle, args.m_flMaxAngle);
	// An angle of 0 would not turn anything, so the transform is left untouched. When the cell is
	// told not to apply, the angle is still returned.
	if (angle != 0.0f && args.m_bApplyToCurrentTransform)
	{
		Vector a;
		// The handle's frame was built in world space, but ApplyLocalTransform works relative to
		// the current transform, so the axis is converted again, this time to element space.
		context->TransformVectorBetweenSpaces(a, SMARTPROP_SPACE_ELEMENT, args.m_nCoordinateSpace, axis);
		Quaternion q;
		// A zero axis has no direction to turn around. The quaternion then keeps its default
		// value, the same one used above for offsets without rotation.
		if (a.x != 0.0f || a.y != 0.0f || a.z != 0.0f)
		{
			// Degrees become radians, and a quaternion takes half the angle. For 90 degrees around
			// (0, 0, 1) the sine and cosine of 45 degrees are both 0.7071, which gives (0, 0,
			// 0.7071, 0.7071).
			const float theta = angle * 0.017453292f;
			const float s = std::sin(theta * 0.5f);
			q = Quaternion(a.x * s, a.y * s, a.z * s, std::cos(theta * 0.5f));
		}
		context->ApplyLocalTransform(CTransform(Vector{0.0f, 0.0f, 0.0f}, 1.0f, q));
	}
	return angle;
}

// ---- Create Sizer ----

namespace
{
// One row ties a stored bool to its key, its result name, its flag bit, and the axis and side of
// the extent it delivers. The pointer to member lets the same row work on any cell object.
struct SizerFlag_t
{
	bool CSmartPropPulse_CreateSizer::*m_pMember;
	const char* m_pszMember;
	const char* m_pszResult;
	uint32 m_nFlag;
	int32 m_nAxis;
	bool m_bMax;
};
// In the order of the stored members and of the results.
const SizerFlag_t kSizerFlags[] = {
	{&CSmartPropPulse_CreateSizer::m_bHACK_ProvideResultMinX, "m_bHACK_ProvideResultMinX", "ResultMinX", CELL_SIZER_MIN_X, 0, false},
	{&CSmartPropPulse_CreateSizer::m_bHACK_ProvideResultMaxX, "m_bHACK_ProvideResultMaxX", "ResultMaxX", CELL_SIZER_MAX_X, 0, true},
	{&CSmartPropPulse_CreateSizer::m_bHACK_ProvideResultMinY, "m_bHACK_ProvideResultMinY", "ResultMinY", CELL_SIZER_MIN_Y, 1, false},
	{&CSmartPropPulse_CreateSizer::m_bHACK_ProvideResultMaxY, "m_bHACK_ProvideResultMaxY", "ResultMaxY", CELL_SIZER_MAX_Y, 1, true},
	{&CSmartPropPulse_CreateSizer::m_bHACK_ProvideResultMinZ, "m_bHACK_ProvideResultMinZ", "ResultMinZ", CELL_SIZER_MIN_Z, 2, false},
	{&CSmartPropPulse_CreateSizer::m_bHACK_ProvideResultMaxZ, "m_bHACK_ProvideResultMaxZ", "ResultMaxZ", CELL_SIZER_MAX_Z, 2, true},
};
} // namespace

void CSmartPropPulse_CreateSizer::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	context->SaveMemberString("m_Name", ManipulatorText(m_Name));
	// The keys written come from the table, so changing a member name there changes the stored
	// form, and Load looks for the same keys.
	for (const SizerFlag_t& f : kSizerFlags)
		context->SaveMemberBool(f.m_pszMember, this->*f.m_pMember);
}

void CSmartPropPulse_CreateSizer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = CellDefaults(*this);
	LoadBaseMembers(context, &defaults);
	LoadString(context, "m_Name", &defaults, &m_Name);
	for (const SizerFlag_t& f : kSizerFlags)
		context->LoadMemberBoolWithDefault(f.m_pszMember, &defaults, &(this->*f.m_pMember));
}

// Combines the bits of the enabled results. With just the X minimum and the Z maximum enabled it
// returns 0x10 | 0x200 = 0x210.
uint32 CSmartPropPulse_CreateSizer::GetResultFlags() const
{
	uint32 flags = 0;
	for (const SizerFlag_t& f : kSizerFlags)
		if (this->*f.m_pMember)
			flags |= f.m_nFlag;
	return flags;
}

// The outputs are written only when the result is true. On false the caller must not read them.
bool CSmartPropPulse_CreateSizer::Run(IPulseHost_Cursor* cursor, const SmartPropSizerArgs_t& args, Vector* outMin,
	Vector* outMax)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(*cursor);
	uint32 flags = GetResultFlags();
	// A sizer whose results nothing reads shows nothing.
	if (!context || flags == 0)
		return false;
	// Added after the zero test on purpose of order: the display bit alone must not count as a
	// requested result, or a sizer that nobody reads would still be created.
	if (args.m_bDisplayModel)
		flags |= CELL_SIZER_DISPLAY_MODEL;
	SmartPropLocator_t* record = context->CreateLocator(SMARTPROP_LOCATOR_SIZER, ManipulatorText(m_Name), context->GetTransform(), flags);
	if (!record)
		return false;
	// Initial extents and constraints go into the record before the extents are computed, since
	// ComputeSizerExtents works from the record and the saved state.
	SetSizerInitialExtents(*record, args.m_vInitialMin, args.m_vInitialMax);
	SetSizerConstraints(*record, args.m_vConstraintMin, args.m_vConstraintMax);
	ComputeSizerExtents(*record, &context->FindOrAddLocatorState(*record), *outMin, *outMax);
	return true;
}

// ---- binding records ----

namespace
{

// Create Locator
const PulseBindingMetadata_t kLocOffset[] = {{"MPropertyDescription",
	"Offset of the locator relative to the current transform. This allows the locator to be created at an offset "
	"location without applying that offset to the current transform."}};
const PulseBindingMetadata_t kLocScale[] = {{"MPropertyDescription", "Scale to apply only to the locator model"}};
const PulseBindingMetadata_t kLocConfigurable[] = {{"MPropertyDescription",
	"Controls whether or not the locator can be edited in a smart prop configuration. If enabled an editable locator "
	"will appear when the smart prop is placed in Dravik. Any changes to that locator will modify the current "
	"transform."}};
// Shared by the translation and rotation switches. The expression refers to a parameter by name,
// so it has to change together with bConfigurable in the parameter list.
const PulseBindingMetadata_t kLocAllow[] = {{"MPropertyGroupName", "Configuration"},
	{"MPropertyReadonlyExpr", "bConfigurable == false"}};
const PulseBindingMetadata_t kLocAllowScale[] = {{"MPropertyGroupName", "Configuration"},
	{"MPropertyReadonlyExpr", "bConfigurable == false"},
	{"MPropertyDescription",
		"Controls whether or not the configuration of the locator can include scale. If enabled scale can be applied "
		"to the editable locator in Dravik. If disabled the scale will not be editable and the current scale will be "
		"used."}};

// The list is built on the first call and lives on, so the returned pointer stays valid. The order
// matters: InvokeLocator passes the same positions, 0 to 5, and repeats the same defaults.
const PulseBindingParam_t* LocatorParams()
{
	static const PulseBindingParam_t s_Params[] = {
		CellParamWithDefault("vOffset", PVAL_VEC3, Vector{0.0f, 0.0f, 0.0f}, SMARTPROP_PARAM_META(kLocOffset)),
		CellParamWithDefault("flDisplayScale", PVAL_FLOAT, 1.0f, SMARTPROP_PARAM_META(kLocScale)),
		CellParamWithDefault("bConfigurable", PVAL_BOOL, true, SMARTPROP_PARAM_META(kLocConfigurable)),
		CellParamWithDefault("bAllowTranslation", PVAL_BOOL, true, SMARTPROP_PARAM_META(kLocAllow)),
		CellParamWithDefault("bAllowRotation", PVAL_BOOL, true, SMARTPROP_PARAM_META(kLocAllow)),
		CellParamWithDefault("bAllowScale", PVAL_BOOL, false, SMARTPROP_PARAM_META(kLocAllowScale)),
	};
	return s_Params;
}

// Create Rotator
const PulseBindingMetadata_t kRotOffset[] = {{"MPropertyDescription",
	"Offset of the rotator relative to the current transform. This allows the rotator to be created at an offset "
	"location without applying that offset to the current transform."}};
const PulseBindingMetadata_t kRotAxis[] = {{"MPropertyDescription", "Axis around which the rotation will occur"}};
const PulseBindingMetadata_t kRotSpace[] = {
	{"MPropertyDescription", "Coordinate space the axis of rotation is specified in."}};
const PulseBindingMetadata_t kRotRadius[] = {
	{"MPropertyDescription", "Radius at which the rotator handle should be displayed."}};
const PulseBindingMetadata_t kRotColor[] = {{"MPropertyDescription", "Color to display the rotator handle with."}};
const PulseBindingMetadata_t kRotApply[] = {
	{"MPropertyDescription", "Should the rotation be applied to the current transform."}};
const PulseBindingMetadata_t kRotSnap[] = {{"MPropertyDescription",
	"Specifies the number of degrees the rotation should snap to. If set to 0, then the rotation snapping will be "
	"controlled by the rotation snapping in Dravik."}};
const PulseBindingMetadata_t kRotInitial[] = {
	{"MPropertyDescription", "Specifies the angle the rotator should be set to initially."}};
const PulseBindingMetadata_t kRotEnforce[] = {{"MPropertyFriendlyName", "Enforce Limits"},
	{"MPropertyDescription",
		"If enabled, the minimum and maximum rotation angles will be used to limit the range of the rotation."}};
const PulseBindingMetadata_t kRotMin[] = {{"MPropertyReadonlyExpr", "bEnforceLimits == false"},
	{"MPropertyFriendlyName", "Minimum Angle"}, {"MPropertyDescription", "Specifies the minimum angle limit in degrees"}};
const PulseBindingMetadata_t kRotMax[] = {{"MPropertyReadonlyExpr", "bEnforceLimits == false"},
	{"MPropertyFriendlyName", "Maximum Angle"}};

// The positions 0 to 10 are the ones InvokeRotator uses. A parameter added here also needs a new
// position there and a new count in the binding record.
const PulseBindingParam_t* RotatorParams()
{
	static const PulseBindingParam_t s_Params[] = {
		CellParamWithDefault("vOffset", PVAL_VEC3, Vector{0.0f, 0.0f, 0.0f}, SMARTPROP_PARAM_META(kRotOffset)),
		CellParamWithDefault("vRotationAxis", PVAL_VEC3, Vector{0.0f, 0.0f, 1.0f}, SMARTPROP_PARAM_META(kRotAxis)),
		CellParamWithDefault("nCoordinateSpace", PVAL_SCHEMA_ENUM, int64(SMARTPROP_SPACE_ELEMENT),
			SMARTPROP_PARAM_META(kRotSpace), "SmartPropSpace_t"),
		CellParamWithDefault("flDisplayRadius", PVAL_FLOAT, 16.0f, SMARTPROP_PARAM_META(kRotRadius)),
		CellParamWithDefault("displayColor", PVAL_COLOR_RGB, Color(170, 170, 110, 255), SMARTPROP_PARAM_META(kRotColor)),
		CellParamWithDefault("bApplyToCurrentTransform", PVAL_BOOL, true, SMARTPROP_PARAM_META(kRotApply)),
		CellParamWithDefault("flSnappingIncrement", PVAL_FLOAT, 0.0f, SMARTPROP_PARAM_META(kRotSnap)),
		CellParamWithDefault("flInitialAngle", PVAL_FLOAT, 0.0f, SMARTPROP_PARAM_META(kRotInitial)),
		CellParamWithDefault("bEnforceLimits", PVAL_BOOL, false, SMARTPROP_PARAM_META(kRotEnforce)),
		CellParamWithDefault("flMinAngle", PVAL_FLOAT, 0.0f, SMARTPROP_PARAM_META(kRotMin)),
		CellParamWithDefault("flMaxAngle", PVAL_FLOAT, 0.0f, SMARTPROP_PARAM_META(kRotMax)),
	};
	return s_Params;
}

const PulseBindingParam_t* CellFloatRetval()
{
	// The name must match the one InvokeRotator uses when it asks for the result slot.
	static const PulseBindingParam_t s_Params[] = {CellParam("retval", PVAL_FLOAT)};
	return s_Params;
}

// Create Sizer
const PulseBindingMetadata_t kSizerModel[] = {{"MPropertyFriendlyName", "Display Model"},
	{"MPropertyDescription",
		"If enabled a model will be displayed at the position of the sizer that can be used to select the sizer in "
		"Dravik."}};
const PulseBindingMetadata_t kGroupX[] = {{"MPropertyGroupName", "X-Axis Size"}};
const PulseBindingMetadata_t kGroupY[] = {{"MPropertyGroupName", "Y-Axis Size"}};
const PulseBindingMetadata_t kGroupZ[] = {{"MPropertyGroupName", "Z-Axis Size"}};

// The twelve extents by axis: initial minimum, initial maximum, constraint minimum, constraint maximum.
const char* const kSizerArgNames[12] = {"flInitialMinX", "flInitialMaxX", "flConstraintMinX", "flConstraintMaxX",
	"flInitialMinY", "flInitialMaxY", "flConstraintMinY", "flConstraintMaxY", "flInitialMinZ", "flInitialMaxZ",
	"flConstraintMinZ", "flConstraintMaxZ"};

const PulseBindingMetadata_t* SizerGroup(int32 axis)
{
	// Axis 0 is X and 1 is Y; any other value falls through to Z. The callers pass 0 to 2.
	return axis == 0 ? kGroupX : axis == 1 ? kGroupY : kGroupZ;
}

const PulseBindingParam_t* SizerParams()
{
	// The array is filled by a loop, so a lambda initializes the static pointer. It runs once, and
	// the array inside is static too, which keeps the pointer valid.
	static const PulseBindingParam_t* s_Params = [] {
		static PulseBindingParam_t params[13];
		params[0] = CellParamWithDefault("bDisplayModel", PVAL_BOOL, false, SMARTPROP_PARAM_META(kSizerModel));
		// Four names belong to each axis, so i / 4 selects the group: i = 5 is flInitialMaxY,
		// lands in slot 6 and gets the Y group. The final 1 is the number of entries in that
		// group's metadata.
		for (int32 i = 0; i < 12; ++i)
			params[1 + i] = CellParamWithDefault(kSizerArgNames[i], PVAL_FLOAT, 0.0f, SizerGroup(i / 4), 1);
		return params;
	}();
	return s_Params;
}

const PulseBindingParam_t* SizerResults()
{
	static const PulseBindingParam_t* s_Results = [] {
		static PulseBindingParam_t results[6];
		// Results follow the row order of kSizerFlags, and InvokeSizer uses the same row number as
		// result position.
		for (int32 i = 0; i < 6; ++i)
			results[i] = CellParam(kSizerFlags[i].m_pszResult, PVAL_FLOAT, SizerGroup(kSizerFlags[i].m_nAxis), 1);
		return results;
	}();
	return s_Results;
}

int32 InvokeLocator(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_CreateLocator*>(base);
	if (!cell || !cursor || !GetSmartPropInstanceForCall(instance, "CSmartPropPulse_CreateLocator::Run"))
		return -2;
	// Each argument is looked up with its name, its position and a fallback. The fallbacks equal
	// the defaults in LocatorParams, so a call without a given argument behaves like one with the
	// default.
	cell->Run(cursor, ArgOr<Vector>(in, "vOffset", 0, Vector{0.0f, 0.0f, 0.0f}), ArgOr<float>(in, "flDisplayScale", 1, 1.0f),
		ArgOr<bool>(in, "bConfigurable", 2, true), ArgOr<bool>(in, "bAllowTranslation", 3, true),
		ArgOr<bool>(in, "bAllowRotation", 4, true), ArgOr<bool>(in, "bAllowScale", 5, false));
	return 0;
}

int32 InvokeRotator(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList* out)
{
	auto* cell = dynamic_cast<CSmartPropPulse_CreateRotator*>(base);
	if (!cell || !cursor || !GetSmartPropInstanceForCall(instance, "CSmartPropPulse_CreateRotator::Run"))
		return -2;
	// The struct's own initial values serve as fallbacks, so an argument that is not supplied
	// leaves its field as constructed.
	SmartPropRotatorArgs_t args;
	args.m_vOffset = ArgOr<Vector>(in, "vOffset", 0, args.m_vOffset);
	args.m_vRotationAxis = ArgOr<Vector>(in, "vRotationAxis", 1, args.m_vRotationAxis);
	args.m_nCoordinateSpace = EnumArgOr(in, "nCoordinateSpace", 2, args.m_nCoordinateSpace);
	args.m_flDisplayRadius = ArgOr<float>(in, "flDisplayRadius", 3, args.m_flDisplayRadius);
	args.m_DisplayColor = ArgOr<Color>(in, "displayColor", 4, args.m_DisplayColor);
	args.m_bApplyToCurrentTransform = ArgOr<bool>(in, "bApplyToCurrentTransform", 5, args.m_bApplyToCurrentTransform);
	args.m_flSnappingIncrement = ArgOr<float>(in, "flSnappingIncrement", 6, args.m_flSnappingIncrement);
	args.m_flInitialAngle = ArgOr<float>(in, "flInitialAngle", 7, args.m_flInitialAngle);
	args.m_bEnforceLimits = ArgOr<bool>(in, "bEnforceLimits", 8, args.m_bEnforceLimits);
	args.m_flMinAngle = ArgOr<float>(in, "flMinAngle", 9, args.m_flMinAngle);
	args.m_flMaxAngle = ArgOr<float>(in, "flMaxAngle", 10, args.m_flMaxAngle);
	const float angle = cell->Run(cursor, args);
	static const CPulseValueFullType s_Float(PVAL_FLOAT);
	// The result slot is optional. Run has been called by then, because it creates the handle and
	// may turn the transform even if nobody reads the angle.
	if (void* slot = out ? out->GetResultSlot("retval", 0, s_Float) : nullptr)
		*static_cast<float*>(slot) = angle;
	return 0;
}

int32 InvokeSizer(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList* out)
{
	auto* cell = dynamic_cast<CSmartPropPulse_CreateSizer*>(base);
	if (!cell || !cursor || !GetSmartPropInstanceForCall(instance, "CSmartPropPulse_CreateSizer::Run"))
		return -2;
	SmartPropSizerArgs_t args;
	args.m_bDisplayModel = ArgOr<bool>(in, "bDisplayModel", 0, false);
	Vector* const targets[4] = {&args.m_vInitialMin, &args.m_vInitialMax, &args.m_vConstraintMin, &args.m_vConstraintMax};
	// The names run by axis and the targets by kind, so the remainder picks the vector and the
	// quotient its component. For i = 6, flConstraintMinY, that is target 2, the constraint
	// minimum, component 1, read from position 7 because bDisplayModel holds position 0.
	for (int32 i = 0; i < 12; ++i)
		(*targets[i % 4])[i / 4] = ArgOr<float>(in, kSizerArgNames[i], 1 + i, 0.0f);
	Vector min, max;
	// A sizer that was not created is no error for the graph: the call reports 0 and leaves the
	// result slots unwritten.
	if (!cell->Run(cursor, args, &min, &max))
		return 0;
	// Only the results the cell was asked to provide are written.
	static const CPulseValueFullType s_Float(PVAL_FLOAT);
	for (int32 i = 0; i < 6; ++i)
	{
		const SizerFlag_t& f = kSizerFlags[i];
		if (!(cell->*f.m_pMember))
			continue;
		// The position is the row number, not a running count of enabled results, so disabling one
		// result does not shift the others.
		if (void* slot = out ? out->GetResultSlot(f.m_pszResult, i, s_Float) : nullptr)
			*static_cast<float*>(slot) = f.m_bMax ? max[f.m_nAxis] : min[f.m_nAxis];
	}
	return 0;
}

// The 6 must equal the number of entries LocatorParams returns, as a bare pointer carries no
// length. The following 0 declares no results.
const PulseBindingFunction_t kLocator[] = {{"CSmartPropPulse_CreateLocator::Run", "Run", "", 6, &LocatorParams, 0,
	nullptr, 0, nullptr, 0, 0, {0, 0}, 4, 0, &InvokeLocator}};
const PulseBindingFunction_t kRotator[] = {{"CSmartPropPulse_CreateRotator::Run", "Run", "", 11, &RotatorParams, 1,
	&CellFloatRetval, 0, nullptr, 0, 0, {0, 0}, 4, 0, &InvokeRotator}};
// 13 parameters are the display switch plus the twelve extents. All 6 results are declared here,
// even though a given cell may fill fewer.
const PulseBindingFunction_t kSizer[] = {{"CSmartPropPulse_CreateSizer::Run", "Run", "", 13, &SizerParams, 6,
	&SizerResults, 0, nullptr, 0, 0, {0, 0}, 4, 0, &InvokeSizer}};

PulseBindingClass_t g_Locator = {nullptr, "SmartPropEval", 0, 1, kLocator, {nullptr, nullptr},
	"CSmartPropPulse_CreateLocator", 1, 0};
PulseBindingClass_t g_Rotator = {nullptr, "SmartPropEval", 0, 1, kRotator, {nullptr, nullptr},
	"CSmartPropPulse_CreateRotator", 1, 0};
PulseBindingClass_t g_Sizer = {nullptr, "SmartPropEval", 0, 1, kSizer, {nullptr, nullptr},
	"CSmartPropPulse_CreateSizer", 1, 0};
} // namespace

// Makes the three cells known to the schema and binding registries. It may be called repeatedly,
// and the work is done once.
void LinkSmartPropPulseManipulatorCells()
{
	static std::once_flag s_Once;
	std::call_once(s_Once, [] {
		// The queryable base is bound ahead of Create Locator, whose schema names it as its base
		// class.
		CSmartPropPulse_BaseQueryableFlow::Schema_StaticBinding();
		CSmartPropPulse_CreateLocator::Schema_StaticBinding();
		CSmartPropPulse_CreateRotator::Schema_StaticBinding();
		CSmartPropPulse_CreateSizer::Schema_StaticBinding();
		RegisterPulseBindingClass(&g_Locator);
		RegisterPulseBindingClass(&g_Rotator);
		RegisterPulseBindingClass(&g_Sizer);
	});
}
