// The geometry a tool model instance answers: bounds of its meshes and bones, bone and attachment transforms, its
// poses, flex weights and bone pose sets, and its render meshes.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/modellib/boneposeset.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/toolmodelinstance/namedweightmap.h>

#include <algorithm>
#include <cfloat>

namespace
{
using CLock = CAutoLockT<CThreadSpinMutex>;

void ExtendBox(Vector box[2], const Vector& point)
{
	for (int axis = 0; axis < 3; ++axis)
	{
		box[0][axis] = std::min(box[0][axis], point[axis]);
		box[1][axis] = std::max(box[1][axis], point[axis]);
	}
}

// The inverted box makes the first point set both corners. If no point is added it stays inverted,
// with mins above maxs.
void ResetBox(Vector box[2])
{
	box[0] = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	box[1] = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

// A bone flagged as moved by the animation and kept, and not only by a deformer.
bool IsBoneBoundsBone(uint32 flags)
{
	// Bits 0x400 and 0x80 must be set and 0x20 clear; bit 0x400000 is accepted only together with
	// 0x8. So 0x480 and 0x400488 pass, while 0x400480 and 0x4a0 fail.
	return (flags & 0x4a0u) == 0x480u && (flags & 0x400008u) != 0x400000u;
}
} // namespace

void CBaseToolsModelInstance::GetLocalBounds(Vector& mins, Vector& maxs) const
{
	mins = m_vBoundsMin;
	maxs = m_vBoundsMax;
}

// Grows the box passed in rather than starting a new one, so the caller must initialise mins and
// maxs. Without a model the box is left as it was and attached instances are not visited.
void CBaseToolsModelInstance::ComputeBounds(const matrix3x4_t& matrix, Vector& mins, Vector& maxs)
{
	const CModel* model = GetModel();
	if (!model)
		return;
	const uint64 mask = GetMeshGroupMask();
	Vector box[2] = {mins, maxs};
	for (int32 i = 0; i < model->GetRenderMeshCount(); ++i)
	{
		const CRenderMesh* mesh = model->GetEntry(i);
		if (!mesh || !IsMeshEnabled(*model, i, mask))
			continue;
		Vector placed[2];
		// Places the mesh's box, not its vertices, so under rotation the result can be larger than
		// the mesh itself.
		TransformAABB(matrix, mesh->m_vMins, mesh->m_vMaxs, placed[0], placed[1]);
		ExtendBox(box, placed[0]);
		ExtendBox(box, placed[1]);
	}
	// Written back before the loop below, because each attached instance extends these same two
	// vectors.
	mins = box[0];
	maxs = box[1];
	// An attached instance sits relative to this one, so the matrix places it too.
	for (CBaseToolsModelInstance* attached : m_AttachedInstances)
	{
		matrix3x4_t relative, placed;
		attached->GetRelativeTransform(false, relative);
		ConcatMatrices3x4(matrix, relative, placed);
		attached->ComputeBounds(placed, mins, maxs);
	}
}

// An animation helper counts only when the model has at least one sequence; each of the other
// sources is enough alone.
bool CBaseToolsModelInstance::IsPoseDriven()
{
	const CModel* model = GetModel();
	return (m_pAnimationHelper && model && model->GetSequenceCount() > 0) || m_hPhysicsData || GetHostPose() ||
		m_pPoseProvider || GetPoseParent();
}

// Starts from empty boxes. On false they can still be inverted and rootOffset unset, so the result
// must be checked before they are used.
bool CBaseToolsModelInstance::ComputeBoneBounds(const matrix3x4_t& transform, Vector modelBox[2],
	Vector transformedBox[2], Vector& rootOffset)
{
	ResetBox(modelBox);
	ResetBox(transformedBox);
	return ExtendBoneBounds(transform, modelBox, transformedBox, rootOffset);
}

// Adds bone positions to boxes that the caller has reset, which lets attached instances accumulate
// into the same pair. Returns true when at least one bone here or below was added. An instance
// that is not pose driven returns early, and its attached instances are skipped with it.
bool CBaseToolsModelInstance::ExtendBoneBounds(const matrix3x4_t& transform, Vector modelBox[2],
	Vector transformedBox[2], Vector& rootOffset)
{
	const CModel* model = GetModel();
	if (!model || model->GetBoneCount() <= 0)
		return false;
	if (!ForceAnimationHelper() && !IsPoseDriven())
		return false;
	bool any = false;
	{
		CLock lock(m_PoseLock);
		UpdatePose();
		if (m_CurrentPose.IsEmpty())
			return false;
		matrix3x4_t identity, bind, inverseBind, current, offset;
		SetIdentityMatrix3x4(identity);
		// Only the root bone's bind matrix is needed, hence the count of 1.
		model->BuildBindPoseMatricesFromMatrix(identity, 1, &bind);
		InvertMatrix3x4General(bind, inverseBind);
		const PoseTransform_t& root = m_CurrentPose[0];
		QuaternionOriginScaleToMatrix(root.m_orientation, root.m_vPosition, root.m_flScale, current);
		// Current times inverse bind is the root's movement away from its bind pose. Without
		// rotation or scale, a bind position of (0, 0, 40) and a current one of (10, 0, 40) give
		// the offset (10, 0, 0).
		ConcatMatrices3x4(current, inverseBind, offset);
		rootOffset = offset.GetOrigin();

		const int32 bones = std::min(model->GetBoneCount(), m_CurrentPose.Count());
		for (int32 i = 0; i < bones; ++i)
		{
			if (!IsBoneBoundsBone(model->GetBoneFlags(i)))
				continue;
			const Vector& position = m_CurrentPose[i].m_vPosition;
			ExtendBox(modelBox, position);
			ExtendBox(transformedBox, Matrix3x4TransformPoint(transform, position));
			any = true;
		}
	}
	// The pose lock is released by now, so this walk does not hold it while attached instances
	// take theirs.
	for (CBaseToolsModelInstance* attached : m_AttachedInstances)
	{
		matrix3x4_t relative, placed;
		attached->GetRelativeTransform(true, relative);
		ConcatMatrices3x4(transform, relative, placed);
		// The call stands left of the || so that it runs for each attached instance; the other way
		// round, the first success would skip the rest.
		any = attached->ExtendBoneBounds(placed, modelBox, transformedBox, rootOffset) || any;
	}
	return any;
}

// A null or empty name means the parent transform itself. Attachments are looked up before bones,
// so an attachment hides a bone of the same name. The error text is optional and written only on
// failure, when out is left untouched.
bool CBaseToolsModelInstance::GetBoneOrAttachmentTransform(const PoseTransform_t& parent, bool /*forDrawing*/,
	const char* name, PoseTransform_t& out, CUtlString* error)
{
	if (!name || !*name)
	{
		out = parent;
		return true;
	}
	const CModel* model = GetModel();
	if (!model)
	{
		if (error)
			*error = "Bad zmdl";
		return false;
	}
	AttachmentHandle_t attachment = 0;
	model->LookupAttachmentByToken(attachment, CUtlStringToken(name));
	CLock lock(m_PoseLock);
	// Handle 0 means no attachment was found, and the name is then tried as a bone.
	if (attachment != 0)
	{
		const int32 bone = model->GetAttachmentInfluenceBone(attachment, 0);
		UpdatePose();
		if (bone >= 0 && bone < model->GetBoneCount() && bone < m_CurrentPose.Count())
		{
			PoseTransform_t influence;
			model->GetAttachmentInfluence(influence, attachment, 0);
			// Uses influence 0 alone: the parent, then that influence's bone in model space, then
			// the attachment's transform relative to the bone.
			out = ComposeTransforms(ComposeTransforms(parent, m_CurrentPose[bone]), influence);
			return true;
		}
		if (error)
			error->Format("Failed to compute bone transform %d for attachment '%s'", bone, name);
		return false;
	}
	const int32 bone = model->LookupBone(name);
	UpdatePose();
	if (bone >= 0 && bone < m_CurrentPose.Count())
	{
		out = ComposeTransforms(parent, m_CurrentPose[bone]);
		return true;
	}
	if (error)
		error->Format("No bone or attachment named '%s'", name);
	return false;
}

// The result points into the member array and the lock ends on return. A later update may rewrite
// or resize that array, so a caller that walks it should hold m_PoseLock, as FillBonePoseSet does.
const PoseTransform_t* CBaseToolsModelInstance::GetPoseTransforms(bool current, int32* count)
{
	if (count)
		*count = 0;
	if (!GetModel())
		return nullptr;
	CLock lock(m_PoseLock);
	UpdatePose();
	const CUtlVector<PoseTransform_t>& pose = current ? m_CurrentPose : m_BasePose;
	if (count)
		*count = pose.Count();
	return pose.IsEmpty() ? nullptr : pose.Base();
}

const float* CBaseToolsModelInstance::GetFlexWeights(int32* count)
{
	if (count)
		*count = 0;
	if (!GetModel())
		return nullptr;
	CLock lock(m_PoseLock);
	UpdateFlexWeights();
	if (count)
		*count = m_FlexWeights.Count();
	return m_FlexWeights.IsEmpty() ? nullptr : m_FlexWeights.Base();
}

// The lock covers both the update and the copy, so another thread cannot resize the array between
// them. An index out of range yields identity and false.
bool CBaseToolsModelInstance::GetAttachmentTransform(int32 attachment, PoseTransform_t& out)
{
	CLock lock(m_AttachmentLock);
	UpdateAttachmentTransforms();
	if (attachment < 0 || attachment >= m_AttachmentTransforms.Count())
	{
		out = g_IdentityTransform;
		return false;
	}
	out = m_AttachmentTransforms[attachment];
	return true;
}

// The map is emptied first, so each early return leaves it empty instead of holding old weights.
// Controllers without a name are left out.
void CBaseToolsModelInstance::FillFlexWeightMap(CNamedWeightMap& map)
{
	map.RemoveAll();
	const CModel* model = GetModel();
	if (!model || model->GetFlexControllerCount() <= 0)
		return;
	// Held until the copy ends, because GetFlexWeights returns a pointer into m_FlexWeights and
	// drops its own lock.
	CLock lock(m_PoseLock);
	int32 count = 0;
	const float* weights = GetFlexWeights(&count);
	if (!weights)
		return;
	const int32 n = std::min(model->GetFlexControllerCount(), count);
	for (int32 i = 0; i < n; ++i)
	{
		const char* name = model->GetFlexControllerName(i);
		if (name && *name)
			map.Set(name, weights[i]);
	}
}

// Gives the pose by bone name, so it can be applied to a model with other bone indices. The set is
// cleared even when there is no model or pose.
void CBaseToolsModelInstance::FillBonePoseSet(bool current, CBonePoseSet& set)
{
	set.Clear();
	const CModel* model = GetModel();
	if (!model || model->GetBoneCount() <= 0)
		return;
	CLock lock(m_PoseLock);
	int32 count = 0;
	const PoseTransform_t* pose = GetPoseTransforms(current, &count);
	if (!pose)
		return;
	const int32 bones = model->GetBoneCount();
	set.Reserve(bones);
	for (int32 i = 0; i < std::min(bones, count); ++i)
		set.Set(model->GetBoneName(i), pose[i]);
}

int32 CBaseToolsModelInstance::GetBoneCount() const
{
	const CModel* model = GetModel();
	return model ? model->GetBoneCount() : 0;
}

int32 CBaseToolsModelInstance::GetPhysicsPartCount() const
{
	const CModel* model = GetModel();
	return model ? GetModelPhysicsPartCount(model->m_pPhysicsData) : 0;
}

bool CBaseToolsModelInstance::HasSoftbodyData() const
{
	const CModel* model = GetModel();
	return model && ModelPhysicsHasSoftbody(model->m_pPhysicsData);
}

// Appends to out without clearing it. Disabled meshes are skipped, so a position in out is not a
// render mesh index.
void CBaseToolsModelInstance::GetVisibleRenderMeshes(CUtlVector<const CRenderMesh*>& out)
{
	const CModel* model = GetModel();
	if (!model)
		return;
	const uint64 mask = GetMeshGroupMask();
	for (int32 i = 0; i < model->GetRenderMeshCount(); ++i)
	{
		if (IsMeshEnabled(*model, i, mask))
			out.AddToTail(model->GetEntry(i));
	}
}

// Collects the mesh's records anew on each call. The local vector holds only pointers, so the one
// returned does not point into it; a bad mesh or record index gives null.
const CMeshTriangleData* CBaseToolsModelInstance::GetTriangleData(int32 renderMesh, int32 record) const
{
	const CModel* model = GetModel();
	if (!model || !model->IsValidRenderMesh(renderMesh))
		return nullptr;
	CUtlVector<const CMeshTriangleData*> records;
	model->PassRenderMeshToMeshSystem(renderMesh, records, 0);
	return record >= 0 && record < records.Count() ? records[record] : nullptr;
}
