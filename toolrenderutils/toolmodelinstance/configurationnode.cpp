// Configuration nodes: creation, the hooks they answer from their parent, their placement, and their removal.
#include <toolrenderutils/toolmodelinstance/configurationnode.h>

#include <toolrenderutils/modelconfig.h>
#include <toolrenderutils/modellib/model.h>

#include <mathlib/transform.h>
#include <plinth0/logging.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32 kConfigNodeFlags = 0x43;

// A placement from a 3x4 matrix: its translation, the rotation of its normalised axes, and the largest of its three
// axis scales as the uniform scale.
PoseTransform_t TransformFromMatrixLargestScale(const matrix3x4_t& matrix)
{
	matrix3x4_t axes;
	const Vector scales = SplitMatrixScale(matrix, axes);
	PoseTransform_t out;
	out.m_vPosition = Vector(matrix[0][3], matrix[1][3], matrix[2][3]);
	out.m_orientation = Matrix3x4ToQuaternion(axes);
	// Uneven scales cannot be kept: 1, 2 and -3 become a uniform 3, and the sign is lost.
	out.m_flScale = std::max({std::fabs(scales.x), std::fabs(scales.y), std::fabs(scales.z)});
	return out;
}

// Only the 3x3 part is scaled, not the translation column: scale 2 at position (5, 0, 0) without
// rotation gives 2 on the diagonal and still 5 as the x translation.
void MatrixFromTransform(const PoseTransform_t& transform, matrix3x4_t& out)
{
	QuaternionOriginToMatrix(transform.m_orientation, transform.m_vPosition, out);
	if (transform.m_flScale != 1.0f)
	{
		for (int row = 0; row < 3; ++row)
		{
			for (int column = 0; column < 3; ++column)
				out[row][column] *= transform.m_flScale;
		}
	}
}
} // namespace

// Parent, host and element are kept as plain pointers and not owned, so they must outlive the
// node. The element is read again at each placement, so edits to it show without a new node.
CToolModelInstance_ConfigNode::CToolModelInstance_ConfigNode(CBaseToolsModelInstance* parent,
	IModelConfigPreviewHost* host, const ModelConfigAttachedModel_t* element)
	: m_pHost(host), m_pParent(parent), m_pElement(element)
{
}

CToolModelInstance_ConfigNode::~CToolModelInstance_ConfigNode() = default;

CToolModelInstance_ConfigNode* CToolModelInstance_ConfigNode::Create(CBaseToolsModelInstance* parent,
	IModelConfigPreviewHost* host, ToolResourceHandle_t model, const ModelConfigAttachedModel_t* element)
{
	if (!parent)
		return nullptr;
	auto* node = new CToolModelInstance_ConfigNode(parent, host, element);
	// Of the parent's flags only those in the pass-on mask reach the node; the fixed ones are set
	// regardless.
	node->Init(kConfigNodeFlags | (parent->GetFlags() & TOOL_MODEL_INSTANCE_PASS_TO_CONFIG_NODES), nullptr);
	node->SetModel(model);
	if (element)
	{
		// A setting is applied only if its flag says it was given; otherwise the node keeps what
		// it has after SetModel.
		const ModelConfigSettings_t& settings = element->m_Settings;
		if (settings.m_bHasBodyGroupChoices)
			node->SetBodyGroupChoices(settings.m_BodyGroupChoices);
		if (settings.m_bHasMaterialGroup)
			node->SetMaterialGroup(settings.m_sMaterialGroup.Get());
		if (settings.m_bHasTintColor)
			node->SetTintColor(settings.m_TintColor);
	}
	// From here the node is reachable through the parent's list, and RemoveAttachedInstance
	// deletes it. Its position in the list is what other elements name as their target index.
	parent->m_AttachedInstances.AddToTail(node);
	parent->OnInstanceChanged();
	return node;
}

// Returns the index the node had, or the list's count if it is not attached, in which case it is
// not deleted. With three attached, removing the second returns 1 and an unknown node returns 3. A
// null parent gives 0.
int32 RemoveAttachedInstance(CBaseToolsModelInstance* parent, CBaseToolsModelInstance* node, bool quiet)
{
	if (!parent)
		return 0;
	CUtlVector<CBaseToolsModelInstance*>& attached = parent->m_AttachedInstances;
	const int32 index = attached.Find(node);
	if (index < 0)
		return attached.Count();
	// Taken off the list before it is deleted, so the list holds no dead pointer while the
	// destructor runs.
	attached.Remove(index);
	delete node;
	if (!quiet)
		parent->OnInstanceChanged();
	return index;
}

// Null stands both for -1, the parent itself, and for an index with no instance behind it; callers
// that care compare the index with -1 first.
CBaseToolsModelInstance* CToolModelInstance_ConfigNode::GetTarget() const
{
	if (!m_pElement || !m_pParent)
		return nullptr;
	const int32 index = m_pElement->m_nTargetIndex;
	const CUtlVector<CBaseToolsModelInstance*>& attached = m_pParent->m_AttachedInstances;
	return index >= 0 && index < attached.Count() ? attached[index] : nullptr;
}

// Also true for a node that only leads into a cycle without being part of it. An attached instance
// that is not a configuration node ends the chain. For two nodes targeting each other the limit is
// 2: steps 0 and 1 move on, and step 2 still finds a target, so the result is true.
bool CToolModelInstance_ConfigNode::TargetsFormCycle() const
{
	// Without a cycle every chain of targets ends within as many steps as there are attached instances.
	const int32 limit = m_pParent ? m_pParent->m_AttachedInstances.Count() : 0;
	const CToolModelInstance_ConfigNode* node = this;
	for (int32 steps = 0;; ++steps)
	{
		const auto* target = dynamic_cast<const CToolModelInstance_ConfigNode*>(node->GetTarget());
		if (!target)
			return false;
		if (steps >= limit)
			return true;
		node = target;
	}
}

// Works in the parent's space. It recurses through the target's GetRelativeTransform, so it must
// only run after TargetsFormCycle has returned false.
PoseTransform_t CToolModelInstance_ConfigNode::ComputeRelativeTransform(bool forDrawing)
{
	if (!m_pElement)
		return g_IdentityTransform;
	CBaseToolsModelInstance* target = GetTarget();
	PoseTransform_t base = g_IdentityTransform;
	// With the parent or a plain instance as the target, the base stays the identity.
	if (auto* targetNode = dynamic_cast<CToolModelInstance_ConfigNode*>(target))
	{
		matrix3x4_t targetMatrix;
		targetNode->GetRelativeTransform(forDrawing, targetMatrix);
		base = TransformFromMatrixLargestScale(targetMatrix);
	}
	PoseTransform_t placed = g_IdentityTransform;
	switch (m_pElement->m_nAttachMode)
	{
	// The element's offset is not applied here: the node sits exactly where its target does.
	case MODEL_CONFIG_FOLLOW_TARGET_POSE:
		return base;
	case MODEL_CONFIG_ATTACH_TO_POINT:
	{
		const char* point = m_pElement->m_sTargetPoint.Get();
		// If neither the host nor a target can answer, the placement stays the identity, the
		// parent's origin.
		if (m_pElement->m_nTargetIndex == -1)
		{
			if (m_pHost)
				m_pHost->ComputeConfigAttachmentTransform(base, forDrawing, point, placed);
		}
		else if (target)
			target->GetBoneOrAttachmentTransform(base, forDrawing, point, placed, nullptr);
		// The node's own attachment lands on the target point.
		const CModel* model = GetModel();
		const char* own = m_pElement->m_sOwnAttachment.Get();
		if (model && own && *own)
		{
			// The handle stays 0 if the name is unknown, and the node's origin is then placed on
			// the point instead.
			AttachmentHandle_t handle = 0;
			model->LookupAttachmentByToken(handle, CUtlStringToken(own));
			PoseTransform_t attachment;
			// Composing with the inverse cancels the attachment's own place: with the point at (0,
			// 0, 50) and the attachment at (0, 0, 10), both unrotated, the node's origin goes to
			// (0, 0, 40).
			if (handle && GetAttachmentTransform(CModel::AttachmentHandleToIndex(handle), attachment))
				placed = ComposeTransforms(placed, InvertTransform(attachment));
		}
		break;
	}
	case MODEL_CONFIG_KEEP_TARGET_TRANSFORM:
		placed = base;
		break;
	default:
		break;
	}
	// The offset is applied in the frame of the placement: if that is turned 90 degrees about z,
	// an offset of (1, 0, 0) moves the node along y.
	const PoseTransform_t offset(m_pElement->m_vOffset, 1.0f, AnglesToQuaternion(m_pElement->m_OffsetAngles));
	return ComposeTransforms(placed, offset);
}

// Checks for a cycle before any recursion, which would otherwise not end. The warning is given
// once per cycle, as this may be called often; the flag is reset as soon as the chain is sound, so
// a new cycle warns again.
void CToolModelInstance_ConfigNode::GetRelativeTransform(bool forDrawing, matrix3x4_t& out)
{
	if (TargetsFormCycle())
	{
		if (!m_bTargetCycleWarned)
		{
			Warning("Attached model '%s': its attachment targets lead back to it; it is placed at its parent's "
					"origin\n",
				m_pElement ? m_pElement->m_sModel.Get() : "");
			m_bTargetCycleWarned = true;
		}
		SetIdentityMatrix3x4(out);
		return;
	}
	m_bTargetCycleWarned = false;
	MatrixFromTransform(ComputeRelativeTransform(forDrawing), out);
}

int32 CToolModelInstance_ConfigNode::GetLodLevel()
{
	return m_pParent ? m_pParent->GetLodLevel() : CBaseToolsModelInstance::GetLodLevel();
}

// A partial rebuild does nothing here; a full one is passed up to the parent.
void CToolModelInstance_ConfigNode::Rebuild(bool full)
{
	if (full && m_pParent)
		m_pParent->Rebuild(true);
}

IPhysicsWorld* CToolModelInstance_ConfigNode::GetPhysicsWorld()
{
	return m_pParent ? m_pParent->GetPhysicsWorld() : nullptr;
}

int32 CToolModelInstance_ConfigNode::GetShadowMode(CToolRenderContext* context, const ModelDrawParams_t* params,
	CSceneObject* object)
{
	return m_pParent ? m_pParent->GetShadowMode(context, params, object) : 0;
}

// A hidden parent hides its nodes whatever their own flag says.
bool CToolModelInstance_ConfigNode::ShouldDraw()
{
	return m_bVisible && (!m_pParent || m_pParent->ShouldDraw());
}

// The relative matrix is applied inside the parent's, so nested nodes accumulate the placements of
// all their ancestors.
void CToolModelInstance_ConfigNode::GetWorldTransform(matrix3x4_t& out)
{
	matrix3x4_t parent;
	if (m_pParent)
		m_pParent->GetWorldTransform(parent);
	else
		SetIdentityMatrix3x4(parent);
	matrix3x4_t relative;
	GetRelativeTransform(true, relative);
	ConcatMatrices3x4(parent, relative, out);
}

CToolRenderable* CToolModelInstance_ConfigNode::GetToolRenderable()
{
	return m_pParent ? m_pParent->GetToolRenderable() : nullptr;
}

uint64 CToolModelInstance_ConfigNode::GetRenderFlags(CToolRenderContext* context)
{
	return m_pParent ? m_pParent->GetRenderFlags(context) : 0;
}

bool CToolModelInstance_ConfigNode::ForceAnimationHelper()
{
	return m_pParent && m_pParent->ForceAnimationHelper();
}

// A non-null result makes Update run even when nothing is animating. The result is null for the
// other attach modes, and also when the target index has no instance behind it.
CBaseToolsModelInstance* CToolModelInstance_ConfigNode::GetPoseParent()
{
	if (!m_pElement || m_pElement->m_nAttachMode != MODEL_CONFIG_FOLLOW_TARGET_POSE)
		return nullptr;
	return m_pElement->m_nTargetIndex == -1 ? m_pParent : GetTarget();
}

bool CToolModelInstance_ConfigNode::InheritFlexFromParent()
{
	return m_pElement && m_pElement->m_bInheritFlex;
}
