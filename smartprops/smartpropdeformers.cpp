// Bend and midpoint deformer elements: stored form, and the lattice each adds before evaluating its children.
#include <smartprops/smartpropdeformers.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/angles.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproptransfer.h>

#include <algorithm>
#include <cmath>

namespace
{
// Smallest edge of a bend box, and the shortest distance between midpoint endpoints that still
// gets a lattice.
constexpr float kMinExtent = 0.0625f;

// At least the smallest extent; a value that is not a number becomes it too.
float RaiseExtent(float v)
{
	// The comparison is false for NaN, so NaN takes the minimum as well; 0.01 and -5 both give
	// 0.0625.
	return v >= kMinExtent ? v : kMinExtent;
}

matrix3x4_t Translation(const Vector& t)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m[0][3] = t.x;
	m[1][3] = t.y;
	m[2][3] = t.z;
	return m;
}

// Checks all twelve entries, rotation and translation alike, since one bad entry is enough to
// spoil transformed points.
bool AllFinite(const matrix3x4_t& m)
{
	for (int i = 0; i < 12; ++i)
	{
		if (!std::isfinite(m.Base()[i]))
			return false;
	}
	return true;
}

// The result applies b first and then a, so nested calls read from the innermost outwards.
matrix3x4_t Product(const matrix3x4_t& a, const matrix3x4_t& b)
{
	matrix3x4_t out;
	ConcatMatrices3x4(a, b, out);
	return out;
}

// Stored names, matched by index with BEND_MEMBERS. Both lists need the same order and length, and
// the loops in Save and Load count to 7; a shifted entry would store one attribute under another's
// name.
const char* const k_BendMembers[] = {"m_bDeformationEnabled", "m_vOrigin", "m_vAngles", "m_vSize", "m_flBendAngle",
	"m_flBendPoint", "m_flBendRadius"};
// Pairs with MIDPOINT_MEMBERS in the same way, with nine entries. m_OutputVariable is not among
// them because it is a plain string, saved and loaded on its own.
const char* const k_MidpointMembers[] = {"m_bDeformationEnabled", "m_vStart", "m_vEnd", "m_fRadius", "m_bContinuousSpline",
	"m_vOffset", "m_vAngles", "m_vScale", "m_fFalloff"};
} // namespace

// Expands to addresses of the current object's members, so it works only inside the class's own
// methods.
#define BEND_MEMBERS &m_bDeformationEnabled, &m_vOrigin, &m_vAngles, &m_vSize, &m_flBendAngle, &m_flBendPoint, &m_flBendRadius
#define MIDPOINT_MEMBERS                                                                                             \
	&m_bDeformationEnabled, &m_vStart, &m_vEnd, &m_fRadius, &m_bContinuousSpline, &m_vOffset, &m_vAngles, &m_vScale, &m_fFalloff

SMARTPROP_BEGIN_CLASS(CSmartPropElement_Deformer)
	SCHEMA_BASE(CSmartPropElement_Group)
	static_assert(std::is_abstract_v<SchemaThisClass>, "created only as one of its kinds");
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_BendDeformer)
	SCHEMA_BASE(CSmartPropElement_Deformer)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Bend Deformer"),
		SCHEMA_META("MPropertyDescription", "Creates a bend deformer that is applied to child elements. The deformation bends the local space x-axis around the local space z-axis. The Angles property can be used to rotate the local axis to change the direction of deformation."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_BendDeformer::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_MidpointDeformer)
	SCHEMA_BASE(CSmartPropElement_Deformer)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Midpoint Deformer"),
		SCHEMA_META("MPropertyDescription", "Soft deform the center of a volume defined by two endpoints."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_MidpointDeformer::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_BendDeformer, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_MidpointDeformer, true)

// ---- bend ----

CSmartPropElement_BendDeformer::~CSmartPropElement_BendDeformer()
{
	// The destructor purges exactly what the macro lists, so a new attribute has to be added there
	// to be purged too.
	CEvaluatedAttribute* members[] = {BEND_MEMBERS};
	for (CEvaluatedAttribute* member : members)
		member->Purge();
}

void CSmartPropElement_BendDeformer::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropElement_Group::Save(context);
	const CEvaluatedAttribute* members[] = {BEND_MEMBERS};
	for (int i = 0; i < 7; ++i)
		SaveMemberEvaluatedAttribute(*context, k_BendMembers[i], members[i]);
}

void CSmartPropElement_BendDeformer::Load(CKV3TransferLoadContext* context)
{
	// The class defaults go to the group's members as well as to the bend attributes, so both
	// parts fall back on the same set.
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_BendDeformer>();
	CSmartPropElement_Group::LoadWithDefaults(context, defaults);
	CEvaluatedAttribute* members[] = {BEND_MEMBERS};
	for (int i = 0; i < 7; ++i)
		LoadMemberEvaluatedAttributeWithDefault(*context, k_BendMembers[i], *members[i], defaults);
}

// Adds one bend lattice to the output and makes it current, then lets the group evaluate the
// children. When the deformer is disabled or there is no output, the children are still evaluated,
// just without a new lattice.
void CSmartPropElement_BendDeformer::Evaluate(CSmartPropEvaluationContext& context)
{
	CSmartPropPartSet* output = context.GetOutput();
	if (output && m_bDeformationEnabled.Evaluate(context))
	{
		Vector size = m_vSize.Evaluate(context);
		size = Vector{RaiseExtent(size.x), RaiseExtent(size.y), RaiseExtent(size.z)};
		// A non-finite angle bends nothing and a huge one has a bounded number of divisions (see MakeBend).
		const float angle = m_flBendAngle.Evaluate(context);
		// Clamped into the box; a bend point that is no number bends at the start, as 0 does, instead of turning
		// every control point into no number.
		const float bendPointIn = m_flBendPoint.Evaluate(context);
		// A bend point of 1.4 becomes 1 and -0.3 becomes 0.
		const float bendPoint = bendPointIn > 0.0f ? std::min(bendPointIn, 1.0f) : 0.0f;
		const float radius = m_flBendRadius.Evaluate(context);
		Quaternion rotation = AnglesToQuaternion(m_vAngles.Evaluate(context));
		Vector origin = m_vOrigin.Evaluate(context);
		// A box turn or offset that is no number is left out, as if not given: the box's local-to-world transform
		// would otherwise carry no number into every vertex of the deformed models.
		if (!(std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) && std::isfinite(rotation.w)))
			rotation = Quaternion();
		if (!(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z)))
			origin = Vector{0.0f, 0.0f, 0.0f};

		CLatticeDeformer lattice;
		// The box's origin and angles are relative to the element's current transform, so the
		// lattice moves and turns with the element.
		lattice.SetLocalToWorld(ComposeTransforms(context.GetTransform(), CTransform(origin, 1.0f, rotation)));
		lattice.m_nInterpolationMode = CLatticeDeformer::B_SPLINE;
		lattice.SetSize(size, false);
		lattice.MakeBend(CLatticeDeformer::BEND_AXIS_Z, angle, bendPoint, radius, Vector{1.0f, 1.0f, 1.0f});
		// Has to come before the group's evaluation below, or the children would be evaluated
		// without this lattice being current.
		context.SetCurrentDeformer(output->AddDeformer(lattice));
	}
	CSmartPropElement_Group::Evaluate(context);
}

// ---- midpoint ----

CSmartPropElement_MidpointDeformer::~CSmartPropElement_MidpointDeformer()
{
	CEvaluatedAttribute* members[] = {MIDPOINT_MEMBERS};
	for (CEvaluatedAttribute* member : members)
		member->Purge();
}

void CSmartPropElement_MidpointDeformer::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropElement_Group::Save(context);
	const CEvaluatedAttribute* members[] = {MIDPOINT_MEMBERS};
	for (int i = 0; i < 9; ++i)
		SaveMemberEvaluatedAttribute(*context, k_MidpointMembers[i], members[i]);
	context->SaveMemberString(KV3MemberName_t("m_OutputVariable"), m_OutputVariable.Get());
}

void CSmartPropElement_MidpointDeformer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_MidpointDeformer>();
	CSmartPropElement_Group::LoadWithDefaults(context, defaults);
	CEvaluatedAttribute* members[] = {MIDPOINT_MEMBERS};
	for (int i = 0; i < 9; ++i)
		LoadMemberEvaluatedAttributeWithDefault(*context, k_MidpointMembers[i], *members[i], defaults);
	// Loaded apart from the attribute loop, with the same defaults.
	LoadSmartPropString(context, "m_OutputVariable", defaults, &m_OutputVariable);
}

// Lays a box along the line from m_vStart to m_vEnd, moves its middle by a matrix built from
// offset, angles, scale and falloff, and makes the lattice current before the children are
// evaluated. A disabled deformer or a missing output leaves a plain group.
void CSmartPropElement_MidpointDeformer::Evaluate(CSmartPropEvaluationContext& context)
{
	CSmartPropPartSet* output = context.GetOutput();
	if (!output || !m_bDeformationEnabled.Evaluate(context))
	{
		CSmartPropElement_Group::Evaluate(context);
		return;
	}
	// A radius that is no number spans no cross-section, as a negative one does, instead of turning every control
	// point into no number.
	const float radiusIn = m_fRadius.Evaluate(context);
	const float radius = std::isnan(radiusIn) ? 0.0f : radiusIn;
	const Vector2D scale = m_vScale.Evaluate(context);
	const Vector a = m_vStart.Evaluate(context);
	const Vector b = m_vEnd.Evaluate(context);
	Vector direction = b - a;
	const float length = std::sqrt(direction.Dot(direction));
	// Written as a negation so that a NaN length also ends here. Nothing further happens for such
	// endpoints: no lattice, no output variable and no evaluation of the children. It also keeps a
	// zero vector from being normalized below.
	if (!(length >= kMinExtent))
		return;
	// The radius is used as the full width of the square cross-section, so 20 reaches 10 to each
	// side of the line.
	const Vector size{std::max(length, kMinExtent), radius, radius};
	NormalizeVectorInPlace(direction);
	// Turns the box's x axis onto the line between the endpoints; the turned y and z axes then
	// locate its corner.
	const Quaternion q = QuaternionFromTo(Vector{1.0f, 0.0f, 0.0f}, direction);
	const Vector yAxis = QuaternionRotate(q, Vector{0.0f, 1.0f, 0.0f});
	const Vector zAxis = QuaternionRotate(q, Vector{0.0f, 0.0f, 1.0f});
	// The lattice starts at a corner, so this steps back half a width on both cross axes to centre
	// the box on the line. From (0,0,0) to (100,0,0) with radius 20, the corner is (0,-10,-10) and
	// the size (100,20,20).
	const Vector corner = a - yAxis * (radius * 0.5f) - zAxis * (radius * 0.5f);

	const CTransform current = context.GetTransform();
	CLatticeDeformer lattice;
	lattice.m_nInterpolationMode = CLatticeDeformer::B_SPLINE;
	lattice.SetLocalToWorld(ComposeTransforms(current, CTransform(corner, 1.0f, q)));
	lattice.SetSize(size, false);

	// Taken from the size the lattice holds, so that the pivot is the centre of its actual box.
	const Vector half = lattice.m_vSize * 0.5f;
	matrix3x4_t rotation;
	AnglesToMatrix(m_vAngles.Evaluate(context), rotation);
	const matrix3x4_t offset = Translation(m_vOffset.Evaluate(context));
	matrix3x4_t falloff;
	SetIdentityMatrix3x4(falloff);
	// Falloff scales along the line, while the two scale components act on the cross-section's y
	// and z.
	falloff[0][0] = m_fFalloff.Evaluate(context);
	falloff[1][1] = scale.x;
	falloff[2][2] = scale.y;
	// Read from right to left: move the box centre to zero, scale, rotate, offset, move back.
	// Scaling and rotation thus pivot on the centre. With half (50,10,10), an offset of (0,0,5)
	// and no turn or scaling, the centre ends at (50,10,15).
	matrix3x4_t midpoint =
		Product(Translation(half), Product(offset, Product(rotation, Product(falloff, Translation(half * -1.0f)))));
	// A midpoint offset, rotation, scale or falloff that is no number moves nothing, as a bend angle that is none
	// bends nothing: the lattice stays whole instead of spreading no number into the deformed models.
	if (!AllFinite(midpoint))
		SetIdentityMatrix3x4(midpoint);
	const Vector deformedCentre = lattice.MakeMidpointDeformer(midpoint, m_bContinuousSpline.Evaluate(context));
	context.SetCurrentDeformer(output->AddDeformer(lattice));

	if (!m_OutputVariable.IsEmpty())
	{
		// Undoes the current transform in reverse order: subtract the position, turn back, divide
		// by the scale. With position (10,0,0), scale 2 and no rotation, a centre at (30,0,0) is
		// stored as (10,0,0).
		const Vector local =
			QuaternionRotate(QuaternionConjugate(current.m_orientation), deformedCentre - current.m_vPosition) *
			(1.0f / current.m_flScale);
		// Set before the group is evaluated, so the variable already holds the moved centre when
		// the children are processed.
		context.SetVectorVariable(m_OutputVariable.Get(), local);
	}
	CSmartPropElement_Group::Evaluate(context);
}
