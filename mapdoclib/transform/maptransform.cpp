// The transform node: one routine sets origin, angles and scales together and carries the change over to the subtree.
#include <mapdoclib/transform/maptransform.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mathlib/vmatrix.h>
#include <plinth0/strtools_text.h>

#include <cmath>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTransform, CMapTransform, CMapNode, 0)

const CMapClassInfo& CMapTransform::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapTransform", "CMapNode", &CMapTransform::CreateNode);
	static const bool s_bNamed = (s_Info.SetDisplayName("Transform"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapTransformRegistration(&CMapTransform::GetClassInfo);

CMapNode* CMapTransform::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapTransform>(file, name, fileName, line);
}

bool CMapTransform::IsKindOfMapClassByName(const char* name) const
{
	// Only this class's own name is accepted; a null name gives false.
	return name && Z_stricmp_fast(name, "CMapTransform") == 0;
}

void CMapTransform::OnConstruction()
{
	CMapNode::OnConstruction();
}

void CMapTransform::OnDestruction()
{
	CMapNode::OnDestruction();
}

// Helpers ---------------------------------------------------------------------------------------------------------------

namespace
{
// Exact comparison; a NaN on either side counts as a change.
bool Differs(float a, float b)
{
	// Zero and negative zero compare equal, so a flipped sign of zero is no change.
	return !(a == b);
}

bool Differs(const Vector& a, const Vector& b)
{
	return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z);
}

bool Differs(const QAngle& a, const QAngle& b)
{
	return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z);
}

int32 ChangeFlags(const Vector& o0, const QAngle& a0, const Vector& s0, const Vector& o1, const QAngle& a1,
	const Vector& s1)
{
	return (Differs(o0, o1) ? MAP_TRANSFORM_CHANGED_ORIGIN : 0) | (Differs(a0, a1) ? MAP_TRANSFORM_CHANGED_ANGLES : 0) |
		   (Differs(s0, s1) ? MAP_TRANSFORM_CHANGED_SCALES : 0);
}

Vector MulComponents(const Vector& a, const Vector& b)
{
	return Vector(a.x * b.x, a.y * b.y, a.z * b.z);
}

CTransform PlacementOf(const CMapNode* node)
{
	// The node's scales are left out: a CTransform has room for one factor, while a node may have
	// three. They are carried separately wherever a placement is used.
	return CTransform(node->GetOrigin(), 1.0f, AnglesToQuaternion(node->GetAngles()));
}

CTransform WithUnitScale(CTransform t)
{
	t.m_flScale = 1.0f;
	return t;
}
} // namespace

Vector ApplyScaleMode(int32 scaleMode, const Vector& requested)
{
	// Mode 2 keeps each axis, mode 1 copies x to all three, and any other mode forces 1. A request
	// for (2, 3, 4) gives (2, 3, 4), (2, 2, 2) and (1, 1, 1) in turn.
	if (scaleMode == 2)
		return requested;
	if (scaleMode == 1)
		return Vector(requested.x, requested.x, requested.x);
	return Vector(1.0f, 1.0f, 1.0f);
}

namespace
{
// Tells every helper of a node the changed components (origin, then angles, then scales, per helper).
void NotifyHelpersOfChange(CMapNode* node, int32 changeFlags)
{
	// Helpers are given the node's stored values, so this must run after the stores. Null entries
	// in the list are skipped.
	for (CBaseHelper* helper : node->GetHelpers())
	{
		if (!helper)
			continue;
		if (changeFlags & MAP_TRANSFORM_CHANGED_ORIGIN)
			helper->SetOrigin(node->GetOrigin());
		if (changeFlags & MAP_TRANSFORM_CHANGED_ANGLES)
			helper->SetAngles(node->GetAngles());
		if (changeFlags & MAP_TRANSFORM_CHANGED_SCALES)
			helper->SetScales(node->GetScales());
	}
}
} // namespace

CTransform CMapTransform::GetCurrentTransform() const
{
	return PlacementOf(this);
}

// Setting the placement ----------------------------------------------------------------------------------------------

int32 CMapTransform::SetTransformComponents(const Vector& origin, const QAngle& angles, const Vector& scales)
{
	// Copies of the old placement are taken before anything is stored, because the operations for
	// the descendants and the final change flags are measured against them. The return value is
	// the scale mode, not whether something changed.
	const Vector o0 = GetOrigin();
	const QAngle a0 = GetAngles();
	const Vector s0 = GetScales();
	const int32 mode = GetScaleMode();
	const Vector s1 = ApplyScaleMode(mode, scales);

	// The comparison uses the scales after the mode was applied. A mode 0 node with scales of 1
	// that is asked for scale 2 therefore counts as unchanged and posts nothing.
	const int32 flags = ChangeFlags(o0, a0, s0, origin, angles, s1);
	if (!flags)
		return mode;

	if (flags & MAP_TRANSFORM_CHANGED_ORIGIN)
		StorePointOrigin(origin);
	if (flags & MAP_TRANSFORM_CHANGED_ANGLES)
		StorePointAngles(angles);
	if (flags & MAP_TRANSFORM_CHANGED_SCALES)
		StorePointScales(s1);

	if (ShouldTransformChildren())
	{
		const Quaternion q0 = AnglesToQuaternion(a0);
		const CTransform before(o0, 1.0f, q0);
		if (flags & (MAP_TRANSFORM_CHANGED_ORIGIN | MAP_TRANSFORM_CHANGED_ANGLES))
		{
			// The turn from the old to the new angles, in world axes: going from yaw 30 to yaw 90
			// gives a yaw of 60. A product that cannot be normalised falls back to no turn.
			Quaternion turn = QuaternionMultiply(AnglesToQuaternion(angles), QuaternionConjugate(q0));
			if (QuaternionNormalize(turn) == 0.0f)
				turn = Quaternion();
			MapTransformOp_t op;
			// The pivot has no rotation, so the turn acts in world axes about the old origin. With
			// a move of (5, 0, 0) and a yaw of 90, a child at offset (10, 0, 0) turns to (0, 10,
			// 0) and ends at (5, 10, 0) from the old origin.
			op.m_Pivot = CTransform(o0, 1.0f, Quaternion());
			op.m_Delta = CTransform(origin - o0, 1.0f, turn);
			TransformDescendants(before, op);
		}
		if ((flags & MAP_TRANSFORM_CHANGED_SCALES) && (mode == 1 || mode == 2))
		{
			// Ratios of the new to the old scales; an old scale of 0 leaves its axis alone.
			Vector ratio;
			// Children scale by the ratio, not by the new value: going from 2 to 3 multiplies them
			// by 1.5.
			for (int i = 0; i < 3; ++i)
				ratio[i] = s0[i] == 0.0f ? 1.0f : s1[i] / s0[i];
			MapTransformOp_t op;
			op.m_Pivot = CTransform(o0, 1.0f, q0);
			// A mode 1 descendant takes its new size from the uniform factor alone. A per-axis
			// ratio moves such a descendant but leaves its scales as they are.
			if (mode == 1)
				op.m_flUniform = ratio.x;
			else
				op.m_vScale = ratio;
			TransformDescendants(before, op);
		}
	}

	// The flags are worked out again from the values read back, so helpers hear of what was really
	// stored. The node's own update goes out after those of its descendants.
	NotifyHelpersOfChange(this, ChangeFlags(o0, a0, s0, GetOrigin(), GetAngles(), GetScales()));
	PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
	return mode;
}

void CMapTransform::SetOrigin(const Vector& origin)
{
	// The other two components are passed in as they stand, so they compare equal and are not
	// stored again. The setters below work the same way.
	SetTransformComponents(origin, GetAngles(), GetScales());
}

void CMapTransform::SetAngles(const QAngle& angles)
{
	SetTransformComponents(GetOrigin(), angles, GetScales());
}

void CMapTransform::SetScales(const Vector& scales)
{
	SetTransformComponents(GetOrigin(), GetAngles(), scales);
}

void CMapTransform::SetOriginAndAngles(const Vector& origin, const QAngle& angles)
{
	SetTransformComponents(origin, angles, GetScales());
}

void CMapTransform::SetFromTransform(const CTransform& transform)
{
	// The single factor is spread over three axes; the scale mode still decides what is kept of
	// it.
	const float s = transform.m_flScale;
	SetTransformComponents(transform.m_vPosition, QuaternionToAngles(transform.m_orientation), Vector(s, s, s));
}

// Carrying operations over ------------------------------------------------------------------------------------------------

MapTransformOp_t MakeRigidTransformOp(const CTransform& nodeBefore, const MapTransformOp_t& op)
{
	MapTransformOp_t rigid = op;
	// An operation without scale is already rigid and comes back unchanged.
	if (!op.HasScale())
		return rigid;
	const CTransform g = ComposeTransforms(InvertTransform(op.m_Pivot), nodeBefore);
	const CTransform h = ComposeTransforms(WithUnitScale(op.m_Delta), g);
	// Replaces the scaling by a plain move for descendants that must keep their size and their
	// distances. For a delta without a turn, take the pivot at 0, the node at x 10 and scale 2:
	// the move is 2 * 10 - 10 = 10. The node goes to 20 and a child at 12 goes to 22, still 2
	// away.
	rigid.m_Delta.m_vPosition = MulComponents(op.m_vScale * op.m_flUniform, h.m_vPosition) - g.m_vPosition;
	rigid.m_vScale = Vector(1.0f, 1.0f, 1.0f);
	rigid.m_flUniform = 1.0f;
	return rigid;
}

void CMapTransform::TransformDescendants(const CTransform& nodeBefore, const MapTransformOp_t& op)
{
	// Built once from the node's placement before the change and shared by every rigid descendant,
	// so they all make the same move.
	const MapTransformOp_t rigid = MakeRigidTransformOp(nodeBefore, op);
	// Collected first: applying an operation posts updates, which must not meet a walk in progress.
	CUtlVector<CMapNode*> descendants;
	CMapNodeIterator it;
	for (CMapNode* node = FirstDescendant(it); node; node = NextDescendant(it))
		descendants.AddToTail(node);
	for (CMapNode* node : descendants)
	{
		// The choice is made per descendant. A node with any other mode stays where it is, though
		// the walk has still gathered the nodes below it.
		const int32 mode = GetChildTransformMode(node);
		if (mode == MAP_CHILD_TRANSFORM_FULL)
			ApplyTransformOpToNode(op, node);
		else if (mode == MAP_CHILD_TRANSFORM_RIGID)
			ApplyTransformOpToNode(rigid, node);
	}
}

void ApplyTransformOpToNode(const MapTransformOp_t& op, CMapNode* target)
{
	if (!target)
		return;
	const Vector o0 = target->GetOrigin();
	const QAngle a0 = target->GetAngles();
	const Vector s0 = target->GetScales();
	const CTransform w = PlacementOf(target);
	const Vector scale = op.m_vScale * op.m_flUniform;

	// The target is brought into the pivot's space, moved by the delta, scaled along the pivot's
	// axes and brought back. Scaling comes after the delta, so it stretches the translation too.
	// With the pivot at x 10, the target at 14, a move of 1 and scale 2: 4, then 5, then 10,
	// placed at 20.
	const CTransform g = ComposeTransforms(InvertTransform(op.m_Pivot), w);
	CTransform h = ComposeTransforms(WithUnitScale(op.m_Delta), g);
	h.m_vPosition = MulComponents(h.m_vPosition, scale);
	const CTransform placed = ComposeTransforms(op.m_Pivot, h);

	Vector s1 = s0;
	const int32 mode = target->GetScaleMode();
	// A mode 0 target keeps its scales, although its position has been scaled above.
	if (mode != 0 && op.HasScale())
	{
		if (mode == 1)
			s1 = Vector(s0.x * op.m_flUniform, s0.x * op.m_flUniform, s0.x * op.m_flUniform);
		else if (mode == 2)
		{
			// Each scaled axis of the target is turned into pivot space, stretched there and
			// measured. For a target yawed 90 against the pivot with scales of 1 and an operation
			// scale of (2, 1, 1), its y axis lies along the pivot's x, so the result is (1, 2, 1).
			const Quaternion toPivot = QuaternionConjugate(op.m_Pivot.m_orientation);
			for (int i = 0; i < 3; ++i)
			{
				Vector axis(0.0f, 0.0f, 0.0f);
				axis[i] = s0[i];
				const Vector inPivot = QuaternionRotate(toPivot, QuaternionRotate(w.m_orientation, axis));
				s1[i] = MulComponents(inPivot, scale).Length();
			}
		}
	}

	// The plain point stores: the node's own children are reached by the caller's walk, not by its setters.
	target->CMapPoint::SetOrigin(placed.m_vPosition);
	target->CMapPoint::SetAngles(QuaternionToAngles(placed.m_orientation));
	target->CMapPoint::SetScales(s1);

	const int32 flags = ChangeFlags(o0, a0, s0, target->GetOrigin(), target->GetAngles(), target->GetScales());
	if (flags)
	{
		NotifyHelpersOfChange(target, flags);
		target->PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
	}
}

void CMapTransform::ApplyOperationToSelfAndDescendants(const MapTransformOp_t& op)
{
	// Taken before the node itself is moved, since the rigid form of the operation needs the old
	// placement.
	const CTransform before = GetCurrentTransform();
	ApplyTransformOpToNode(op, this);
	if (ShouldTransformChildren())
		TransformDescendants(before, op);
}

void CMapTransform::DoTransform(const VMatrix& m, int32 /*flags*/)
{
	matrix3x4_t m34;
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
			m34[r][c] = m.m[r][c];
	}
	matrix3x4_t rotation;
	// Only the rotation is used further. Scale contained in the matrix is not put into the
	// operation, so this path moves and turns but does not resize.
	SplitMatrixScale(m34, rotation);
	MapTransformOp_t op;
	op.m_Delta = CTransform(Vector(m34[0][3], m34[1][3], m34[2][3]), 1.0f, Matrix3x4ToQuaternion(rotation));
	ApplyOperationToSelfAndDescendants(op);
}

MapTransformOp_t CMapTransform::OperationFromRecord(const TransformOperation_t& record)
{
	MapTransformOp_t op;
	matrix3x4_t frame;
	SplitMatrixScale(record.m_PivotFrame, frame);
	op.m_Pivot = CTransform(record.m_vPivot, 1.0f, Matrix3x4ToQuaternion(frame));
	op.m_Delta.m_vPosition = record.m_vTranslation;
	// The axis is used as given (not normalised); a zero angle or axis leaves the identity.
	TransformFromAxisAngle(op.m_Delta, record.m_vAxis, record.m_flAngle);
	// Written again because the call above works on the whole delta; the record's translation
	// holds whatever that call did to the position.
	op.m_Delta.m_vPosition = record.m_vTranslation;
	// The uniform flag takes x alone and fills the factor that mode 1 nodes follow. Without it
	// such nodes are moved but not resized.
	if (record.m_nFlags & TRANSFORM_OPERATION_UNIFORM_SCALE)
		op.m_flUniform = record.m_vScale.x;
	else
		op.m_vScale = record.m_vScale;
	return op;
}

void CMapTransform::DoTransformOperation(const MapTransformRequest_t& request)
{
	const TransformOperation_t* record = GetTransformOperation(request);
	if (!record)
	{
		// A plain request holds only its matrix.
		VMatrix m;
		VMatrixFromMatrix3x4(request.m_Matrix, m);
		DoTransform(m, int32(request.m_nFlags));
		return;
	}
	ApplyOperationToSelfAndDescendants(OperationFromRecord(*record));
}

// Queries -------------------------------------------------------------------------------------------------------------------

int32 CMapTransform::GetTransformCapabilities(bool severalNodes) const
{
	const int32 mask = CMapNode::GetTransformCapabilities(severalNodes);
	// For several nodes the mask is not narrowed by this node's scale mode. For one node, a mask
	// of 15 becomes 3 in mode 0 and 7 in mode 1.
	if (severalNodes)
		return mask;
	switch (GetScaleMode())
	{
	case 0:
		return mask & ~(4 | 8);
	case 1:
		return mask & ~8;
	default:
		return mask;
	}
}

void CMapTransform::RestoreTransformationBaseline(ITransformationBaseline* baseline)
{
	const Vector o0 = GetOrigin();
	const QAngle a0 = GetAngles();
	const Vector s0 = GetScales();
	// The base class puts the values back without going through SetTransformComponents here, so
	// the change is found by comparing before and after. This routine itself carries nothing over
	// to the descendants.
	CMapNode::RestoreTransformationBaseline(baseline);
	const int32 flags = ChangeFlags(o0, a0, s0, GetOrigin(), GetAngles(), GetScales());
	if (!flags)
		return;
	NotifyHelpersOfChange(this, flags);
	PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
}
