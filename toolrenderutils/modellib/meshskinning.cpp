// CPU skinning: per-bone matrices folded with the world transform's linear part, then one blended matrix per
// vertex applied to its position (and normal), four lanes at a time, or eight where the processor has them.
#include <toolrenderutils/modellib/meshskinning.h>

#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <plinth0/utlvector.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <immintrin.h>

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

// position = blend(c0) px + blend(c1) py + blend(c2) pz + blend(c3) + origin; normal from the first three.
inline void StoreBlend(__m128 c0, __m128 c1, __m128 c2, __m128 c3, __m128 origin, const MeshTriangleVertex_t& vertex,
	Vector& position, Vector* normal)
{
	const Vector& p = vertex.m_vPosition;
	__m128 placed = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(p.x)), _mm_mul_ps(c1, _mm_set1_ps(p.y)));
	placed = _mm_add_ps(placed, _mm_mul_ps(c2, _mm_set1_ps(p.z)));
	placed = _mm_add_ps(_mm_add_ps(placed, c3), origin);
	Store3(position, placed);
	if (normal)
	{
		const Vector& n = vertex.m_vNormal;
		__m128 turned = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(n.x)), _mm_mul_ps(c1, _mm_set1_ps(n.y)));
		turned = _mm_add_ps(turned, _mm_mul_ps(c2, _mm_set1_ps(n.z)));
		Store3(*normal, turned);
	}
}

// The bone matrix of influence k: the zero matrix past the table stands for every bone outside it.
inline const SkinColumns_t& BoneOf(const SkinColumns_t* bones, uint32 boneCount, const MeshTriangleVertex_t& vertex,
	int k)
{
	const uint32 index = uint32(vertex.m_nBoneIndices[k]);
	return bones[index < boneCount ? index : boneCount];
}

// Influences blended into two sums, even and odd slots, so that the additions of one vertex do not all wait on each
// other.
template <int kInfluences>
void SkinVertices(const SkinColumns_t* bones, uint32 boneCount, const __m128 origin, const MeshTriangleVertex_t* vertices,
	int32 count, Vector* positions, Vector* normals)
{
	for (int32 i = 0; i < count; ++i)
	{
		const MeshTriangleVertex_t& vertex = vertices[i];
		__m128 e0 = _mm_setzero_ps(), e1 = e0, e2 = e0, e3 = e0, o0 = e0, o1 = e0, o2 = e0, o3 = e0;
#pragma GCC unroll 4
		for (int k = 0; k < kInfluences; k += 2)
		{
			const SkinColumns_t& even = BoneOf(bones, boneCount, vertex, k);
			const SkinColumns_t& odd = BoneOf(bones, boneCount, vertex, k + 1);
			const __m128 we = _mm_set1_ps(vertex.m_flBoneWeights[k]);
			const __m128 wo = _mm_set1_ps(vertex.m_flBoneWeights[k + 1]);
			e0 = _mm_add_ps(e0, _mm_mul_ps(we, even.m_Columns[0]));
			e1 = _mm_add_ps(e1, _mm_mul_ps(we, even.m_Columns[1]));
			e2 = _mm_add_ps(e2, _mm_mul_ps(we, even.m_Columns[2]));
			e3 = _mm_add_ps(e3, _mm_mul_ps(we, even.m_Columns[3]));
			o0 = _mm_add_ps(o0, _mm_mul_ps(wo, odd.m_Columns[0]));
			o1 = _mm_add_ps(o1, _mm_mul_ps(wo, odd.m_Columns[1]));
			o2 = _mm_add_ps(o2, _mm_mul_ps(wo, odd.m_Columns[2]));
			o3 = _mm_add_ps(o3, _mm_mul_ps(wo, odd.m_Columns[3]));
		}
		StoreBlend(_mm_add_ps(e0, o0), _mm_add_ps(e1, o1), _mm_add_ps(e2, o2), _mm_add_ps(e3, o3), origin, vertex,
			positions[i], normals ? &normals[i] : nullptr);
	}
}

// The same sums eight lanes (two columns) at a time where the processor has them: the same products and additions
// in the same order, so the results are the same to the bit.
template <int kInfluences>
__attribute__((target("avx"))) void SkinVerticesWide(const SkinColumns_t* bones, uint32 boneCount, const __m128 origin,
	const MeshTriangleVertex_t* vertices, int32 count, Vector* positions, Vector* normals)
{
	for (int32 i = 0; i < count; ++i)
	{
		const MeshTriangleVertex_t& vertex = vertices[i];
		__m256 e01 = _mm256_setzero_ps(), e23 = e01, o01 = e01, o23 = e01;
#pragma GCC unroll 4
		for (int k = 0; k < kInfluences; k += 2)
		{
			const float* even = reinterpret_cast<const float*>(&BoneOf(bones, boneCount, vertex, k));
			const float* odd = reinterpret_cast<const float*>(&BoneOf(bones, boneCount, vertex, k + 1));
			const __m256 we = _mm256_broadcast_ss(&vertex.m_flBoneWeights[k]);
			const __m256 wo = _mm256_broadcast_ss(&vertex.m_flBoneWeights[k + 1]);
			e01 = _mm256_add_ps(e01, _mm256_mul_ps(we, _mm256_loadu_ps(even)));
			e23 = _mm256_add_ps(e23, _mm256_mul_ps(we, _mm256_loadu_ps(even + 8)));
			o01 = _mm256_add_ps(o01, _mm256_mul_ps(wo, _mm256_loadu_ps(odd)));
			o23 = _mm256_add_ps(o23, _mm256_mul_ps(wo, _mm256_loadu_ps(odd + 8)));
		}
		const __m256 c01 = _mm256_add_ps(e01, o01);
		const __m256 c23 = _mm256_add_ps(e23, o23);
		StoreBlend(_mm256_castps256_ps128(c01), _mm256_extractf128_ps(c01, 1), _mm256_castps256_ps128(c23),
			_mm256_extractf128_ps(c23, 1), origin, vertex, positions[i], normals ? &normals[i] : nullptr);
	}
}

const bool s_bProcessorHasWideLanes = [] {
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx") != 0;
}();
std::atomic<bool> s_bWideLanes{s_bProcessorHasWideLanes};
} // namespace

SkinningLanes_t SetSkinningLanes(SkinningLanes_t lanes)
{
	const bool wide = lanes == SKINNING_LANES_EIGHT && s_bProcessorHasWideLanes;
	s_bWideLanes.store(wide, std::memory_order_relaxed);
	return wide ? SKINNING_LANES_EIGHT : SKINNING_LANES_FOUR;
}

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

	const __m128 origin = _mm_setr_ps(world[0][3], world[1][3], world[2][3], 0.0f);
	const bool four = skinning.m_nBonesPerVertex < 5;
	if (s_bWideLanes.load(std::memory_order_relaxed))
		(four ? SkinVerticesWide<4> : SkinVerticesWide<8>)(matrices.Base(), boneCount, origin, vertices, vertexCount,
			positions, normals);
	else
		(four ? SkinVertices<4> : SkinVertices<8>)(matrices.Base(), boneCount, origin, vertices, vertexCount,
			positions, normals);
}
