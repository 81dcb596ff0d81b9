// Bones of a model: per-bone reads with their defaults, the bone map, flex-controller names, and the bind pose as
// transforms and matrices.
#include <toolrenderutils/modellib/model.h>

#include <toolrenderutils/modellib/rendermesh.h>

#include <algorithm>

namespace
{
// A parent that is not an earlier bone has no transform yet: the bone hangs from the root.
bool HasEarlierParent(int32 parent, int32 bone)
{
	// Bones are composed in index order, so for bone 5 a parent of 2 is ready, while 5 itself, 7
	// or -1 is not.
	return parent >= 0 && parent < bone;
}

void TransformToMatrix(const PoseTransform_t& transform, matrix3x4_t& out)
{
	QuaternionOriginToMatrix(transform.m_orientation, transform.m_vPosition, out);
	// Scale goes into the three rotation columns alone; column 3 is the position and must stay
	// unscaled.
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

const char* CModel::GetBoneName(int32 bone) const
{
	// The name list has its own check because it may be shorter than the skeleton; such a bone
	// also reads as "root".
	if (bone < 0 || bone >= GetBoneCount() || bone >= m_Skeleton.m_Names.Count())
		return "root";
	return m_Skeleton.m_Names[bone].Get();
}

int32 CModel::GetBoneParent(int32 bone) const
{
	return bone >= 0 && bone < GetBoneCount() ? m_Skeleton.m_Parents[bone] : -1;
}

void CModel::GetBoneLocalPosition(Vector& out, int32 bone) const
{
	out = bone >= 0 && bone < GetBoneCount() ? m_Skeleton.m_Positions[bone] : Vector(0.0f, 0.0f, 0.0f);
}

Quaternion CModel::GetBoneLocalRotation(int32 bone) const
{
	return bone >= 0 && bone < GetBoneCount() ? m_Skeleton.m_Rotations[bone] : Quaternion();
}

float CModel::GetBoneLocalScale(int32 bone) const
{
	return bone >= 0 && bone < GetBoneCount() ? m_Skeleton.m_Scales[bone] : 1.0f;
}

float CModel::GetBoneBoundingRadius(int32 bone) const
{
	return bone >= 0 && bone < GetBoneCount() ? m_Skeleton.m_BoundingRadii[bone] : 0.0f;
}

uint32 CModel::GetBoneFlags(int32 bone) const
{
	return bone >= 0 && bone < GetBoneCount() ? m_Skeleton.m_Flags[bone] : 0;
}

// Points into one table shared by the render meshes, at the start recorded for this mesh. The
// caller must pass a valid mesh index and must not free the result.
const int16* CModel::GetBoneRun(int32 renderMesh) const
{
	if (m_Skeleton.m_MeshRemapTables.Count() == 0 || m_Skeleton.m_MeshRemapStarts.Count() == 0)
		return nullptr;
	return m_Skeleton.m_MeshRemapTables.Base() + m_Skeleton.m_MeshRemapStarts[renderMesh];
}

int32 CModel::LookupBone(const char* name) const
{
	return LookupBone(CUtlStringToken(name));
}

int32 CModel::LookupBone(CUtlStringToken token) const
{
	// Find yields a slot of the map, not a bone; the bone index is the element stored in that
	// slot.
	const int found = m_Skeleton.m_BoneMap.Find(token);
	return found >= 0 ? int32(m_Skeleton.m_BoneMap.Element(found)) : -1;
}

const char* CModel::GetFlexControllerName(int32 index) const
{
	const MeshFlexController_t* controller = m_FlexControllers[index];
	return controller ? controller->m_Name.Get() : "";
}

// Fills the smaller of count and the bone count; entries of out past that are left untouched.
void CModel::BuildBindPoseTransforms(const PoseTransform_t& root, int32 count, PoseTransform_t* out) const
{
	const int32 bones = std::min(count, GetBoneCount());
	for (int32 i = 0; i < bones; ++i)
	{
		const PoseTransform_t local(m_Skeleton.m_Positions[i], m_Skeleton.m_Scales[i], m_Skeleton.m_Rotations[i]);
		const int32 parent = m_Skeleton.m_Parents[i];
		// out[parent] already includes the parent's own chain up to root, so one composition per
		// bone is enough. This depends on the ascending loop.
		out[i] = ComposeTransforms(HasEarlierParent(parent, i) ? out[parent] : root, local);
	}
}

void CModel::BuildBindPoseMatrices(const PoseTransform_t& root, int32 first, int32 count, matrix3x4_t* out) const
{
	if (first < 0 || count <= 0)
		return;
	// Bones past the skeleton have no transform: only computed ones are converted.
	const int32 computed = std::min(first + count, GetBoneCount());
	if (computed <= first)
		return;
	// Transforms are computed from bone 0 even when first is larger, because a bone in the range
	// may hang from one before it. With first 10, count 5 and 12 bones, 12 transforms are computed
	// and bones 10 and 11 land in out[0] and out[1]; out[2] to out[4] keep their contents.
	CUtlVector<PoseTransform_t> transforms;
	transforms.SetCount(computed);
	BuildBindPoseTransforms(root, computed, transforms.Base());
	for (int32 i = first; i < computed; ++i)
		TransformToMatrix(transforms[i], out[i - first]);
}

void CModel::BuildBindPoseMatricesFromMatrix(const matrix3x4_t& root, int32 count, matrix3x4_t* out) const
{
	matrix3x4_t unit;
	const Vector scales = SplitMatrixScale(root, unit);
	// A pose transform carries a single scale, so the largest axis scale stands for all three:
	// scales of 1, 2 and 1 become 2. The position is read from column 3 of the root matrix.
	const PoseTransform_t transform(Vector(root[0][3], root[1][3], root[2][3]),
		std::max(scales.x, std::max(scales.y, scales.z)), Matrix3x4ToQuaternion(unit));
	BuildBindPoseMatrices(transform, 0, count, out);
}
