// CPU skinning: per-bone matrices folded with the world transform's linear part, then one blended matrix per
// vertex applied to its position (and normal), four lanes at a time.
#include <toolrenderutils/modellib/meshskinning.h>

#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <plinth0/utlvector.h>

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

namespace
{
// A 3x4 matrix as four columns (x, y, z, 0): the three axes and the origin.
struct alignas(16) SkinColumns_t
{
	__m128 m_Columns[4];
};

SkinColumns_t ToColumns(const matrix3x4_t& m)
{
	SkinColumns_t out;
	for (int c = 0; c < 4; ++c)
		out.m_Columns[c] = _mm_setr_ps(m[0][c], m[1][c], m[2][c], 0.0f);
	return out;
}

void Store3(Vector& out, __m128 v)
{
	alignas(16) float lanes[4];
	_mm_store_ps(lanes, v);
	out = Vector(lanes[0], lanes[1], lanes[2]);
}

// The model bone each mesh bone maps to, -1 where the model's table for the mesh has none.
int32 MapMeshBone(const CModel& model, int32 meshIndex, int32 meshBone)
{
	const ModelSkeleton_t& skeleton = model.m_Skeleton;
	if (meshIndex < 0 || meshIndex >= skeleton.m_MeshRemapStarts.Count())
		return -1;
	const int32 start = skeleton.m_MeshRemapStarts[meshIndex];
	const int32 end = meshIndex + 1 < skeleton.m_MeshRemapStarts.Count() ? skeleton.m_MeshRemapStarts[meshIndex + 1]
																		: skeleton.m_MeshRemapTables.Count();
	const int32 slot = start + meshBone;
	if (slot < start || slot >= std::min(end, skeleton.m_MeshRemapTables.Count()))
		return -1;
	const int32 bone = skeleton.m_MeshRemapTables[slot];
	return bone >= 0 && bone < model.GetBoneCount() ? bone : -1;
}

template <int kInfluences>
void SkinVertices(const SkinColumns_t* bones, uint32 boneCount, const matrix3x4_t& world,
	const MeshTriangleVertex_t* vertices, int32 count, Vector* positions, Vector* normals)
{
	const __m128 origin = _mm_setr_ps(world[0][3], world[1][3], world[2][3], 0.0f);
	for (int32 i = 0; i < count; ++i)
	{
		const MeshTriangleVertex_t& vertex = vertices[i];
		__m128 c0 = _mm_setzero_ps(), c1 = _mm_setzero_ps(), c2 = _mm_setzero_ps(), c3 = _mm_setzero_ps();
		for (int k = 0; k < kInfluences; ++k)
		{
			// The zero matrix past the table stands for every bone outside it.
			const uint32 index = uint32(vertex.m_nBoneIndices[k]);
			const SkinColumns_t& bone = bones[index < boneCount ? index : boneCount];
			const __m128 weight = _mm_set1_ps(vertex.m_flBoneWeights[k]);
			c0 = _mm_add_ps(c0, _mm_mul_ps(weight, bone.m_Columns[0]));
			c1 = _mm_add_ps(c1, _mm_mul_ps(weight, bone.m_Columns[1]));
			c2 = _mm_add_ps(c2, _mm_mul_ps(weight, bone.m_Columns[2]));
			c3 = _mm_add_ps(c3, _mm_mul_ps(weight, bone.m_Columns[3]));
		}
		const Vector& p = vertex.m_vPosition;
		__m128 position = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(p.x)), _mm_mul_ps(c1, _mm_set1_ps(p.y)));
		position = _mm_add_ps(position, _mm_mul_ps(c2, _mm_set1_ps(p.z)));
		position = _mm_add_ps(_mm_add_ps(position, c3), origin);
		Store3(positions[i], position);
		if (normals)
		{
			const Vector& n = vertex.m_vNormal;
			__m128 normal = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(n.x)), _mm_mul_ps(c1, _mm_set1_ps(n.y)));
			normal = _mm_add_ps(normal, _mm_mul_ps(c2, _mm_set1_ps(n.z)));
			Store3(normals[i], normal);
		}
	}
}
} // namespace

MeshSkinningInfo_t GetMeshSkinningInfo(const CRenderMesh& mesh)
{
	MeshSkinningInfo_t info;
	info.m_pBones = mesh.m_Skeleton.m_Bones.Base();
	info.m_nBoneCount = mesh.m_Skeleton.m_Bones.Count();
	info.m_nBonesPerVertex = mesh.m_nBonesPerVertex;
	return info;
}

void SkinMeshPositions(const CModel& model, const matrix3x4_t& world, int32 meshIndex,
	const MeshTriangleVertex_t* vertices, int32 vertexCount, const MeshSkinningInfo_t& skinning,
	const PoseTransform_t* bones, Vector* positions, Vector* normals)
{
	if (!vertices || !positions || vertexCount <= 0)
		return;
	if (skinning.m_nBoneCount <= 0 || !skinning.m_pBones || !bones)
	{
		for (int32 i = 0; i < vertexCount; ++i)
		{
			positions[i] = Matrix3x4TransformPoint(world, vertices[i].m_vPosition);
			if (normals)
				normals[i] = Matrix3x4RotateVector(world, vertices[i].m_vNormal);
		}
		return;
	}

	// world = (L, t): world x sum w M p = sum w (L M) p + t for any weights, so L is folded into every bone.
	matrix3x4_t linear = world;
	linear[0][3] = linear[1][3] = linear[2][3] = 0.0f;
	const uint32 boneCount = uint32(skinning.m_nBoneCount);
	CUtlVectorFixedGrowable<SkinColumns_t, kSkinningStackBones + 1> matrices;
	matrices.SetCount(int32(boneCount) + 1);
	for (uint32 k = 0; k < boneCount; ++k)
	{
		const int32 modelBone = MapMeshBone(model, meshIndex, int32(k));
		if (modelBone < 0)
		{
			std::memset(static_cast<void*>(&matrices[int32(k)]), 0, sizeof(SkinColumns_t));
			continue;
		}
		const PoseTransform_t& pose = bones[modelBone];
		matrix3x4_t poseMatrix;
		QuaternionOriginToMatrix(pose.m_orientation, pose.m_vPosition, poseMatrix);
		if (pose.m_flScale != 1.0f)
		{
			for (int r = 0; r < 3; ++r)
			{
				for (int c = 0; c < 3; ++c)
					poseMatrix[r][c] *= pose.m_flScale;
			}
		}
		matrix3x4_t boneMatrix, folded;
		ConcatMatrices3x4(poseMatrix, skinning.m_pBones[k].m_InvBindPose, boneMatrix);
		ConcatMatrices3x4(linear, boneMatrix, folded);
		matrices[int32(k)] = ToColumns(folded);
	}
	std::memset(static_cast<void*>(&matrices[int32(boneCount)]), 0, sizeof(SkinColumns_t));

	if (skinning.m_nBonesPerVertex < 5)
		SkinVertices<4>(matrices.Base(), boneCount, world, vertices, vertexCount, positions, normals);
	else
		SkinVertices<8>(matrices.Base(), boneCount, world, vertices, vertexCount, positions, normals);
}
