#include "../common/bonechain.h"

#include <benchmark/benchmark.h>

#include <meshsystem/toolmeshsystem.h>

#include <toolrenderutils/modellib/meshskinning.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kVertices = 20000;
constexpr int kBones = 64;

// A chain of 64 bones one unit apart along x, a model of it, its bind pose bent a little, and vertices with
// random influences whose weights sum to 1.
struct SkinnedMesh_t
{
	explicit SkinnedMesh_t(int influences)
	{
		std::mt19937 random(1234 + influences);
		std::uniform_real_distribution<float> unit(0.0f, 1.0f);
		auto* mesh = new CRenderMesh("bench");
		mesh->m_nBonesPerVertex = influences;
		AddBoneChain(*mesh, kBones);
		CModelBuilder record;
		record.AddRenderMesh(mesh, ~0ull, 255);
		mesh->Release();
		record.FinalizeSkeleton();
		m_pModel.reset(CreateModelFromBuildRecord("models/bench.zmdl", record));
		m_pMesh = m_pModel->m_RenderMeshes[0];
		for (int32 b = 0; b < m_pModel->GetBoneCount(); ++b)
		{
			PoseTransform_t pose = *m_pModel->GetBoneModelSpaceBindPose(b);
			const float half = 0.2f * (unit(random) - 0.5f);
			pose.m_orientation = Quaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
			m_Pose.push_back(pose);
		}
		m_Vertices.resize(kVertices);
		for (MeshTriangleVertex_t& vertex : m_Vertices)
		{
			vertex.m_vPosition = Vector(64.0f * unit(random), unit(random) - 0.5f, unit(random) - 0.5f);
			vertex.m_vNormal = Vector(0.0f, 0.0f, 1.0f);
			float sum = 0.0f;
			for (int k = 0; k < influences; ++k)
			{
				vertex.m_nBoneIndices[k] = int32(random() % kBones);
				vertex.m_flBoneWeights[k] = 0.05f + unit(random);
				sum += vertex.m_flBoneWeights[k];
			}
			for (int k = 0; k < influences; ++k)
				vertex.m_flBoneWeights[k] /= sum;
		}
		QuaternionOriginToMatrix(Quaternion(0.0f, 0.0f, 0.6f, 0.8f), Vector(10.0f, 20.0f, 30.0f), m_World);
		m_Positions.resize(kVertices);
	}

	std::unique_ptr<CModel> m_pModel;
	CRenderMesh* m_pMesh = nullptr;
	std::vector<PoseTransform_t> m_Pose;
	std::vector<MeshTriangleVertex_t> m_Vertices;
	std::vector<Vector> m_Positions;
	matrix3x4_t m_World;
};

void BM_SkinMeshPositions(benchmark::State& state)
{
	SkinnedMesh_t mesh(int(state.range(0)));
	const MeshSkinningInfo_t skinning = GetMeshSkinningInfo(*mesh.m_pMesh);
	for (auto _ : state)
	{
		SkinMeshPositions(*mesh.m_pModel, mesh.m_World, 0, mesh.m_Vertices.data(), kVertices, skinning,
			mesh.m_Pose.data(), mesh.m_Positions.data());
		benchmark::DoNotOptimize(mesh.m_Positions.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_SkinMeshPositions)->Arg(4)->Arg(8);

// The four-lane loop of processors without eight-lane arithmetic.
void BM_SkinMeshPositions_FourLanes(benchmark::State& state)
{
	SetSkinningLanes(SKINNING_LANES_FOUR);
	BM_SkinMeshPositions(state);
	SetSkinningLanes(SKINNING_LANES_EIGHT);
}
BENCHMARK(BM_SkinMeshPositions_FourLanes)->Arg(4)->Arg(8);

// The floor: the same skinning written as a plain loop. The bone matrices are made as ours makes them (the posed
// model bone times the mesh bone's stored matrix, with the world's rotation folded in); each vertex then sums its
// weighted influences, one matrix at a time, and adds the world's origin.
void SkinByHand(const SkinnedMesh_t& mesh, int influences, std::vector<matrix3x4_t>& matrices, Vector* out)
{
	const ModelSkeleton_t& skeleton = mesh.m_pModel->m_Skeleton;
	const int32 remapStart = skeleton.m_MeshRemapStarts[0];
	matrix3x4_t linear = mesh.m_World;
	linear[0][3] = linear[1][3] = linear[2][3] = 0.0f;
	for (int b = 0; b < mesh.m_pMesh->m_Skeleton.m_Bones.Count(); ++b)
	{
		const PoseTransform_t& pose = mesh.m_Pose[size_t(skeleton.m_MeshRemapTables[remapStart + b])];
		matrix3x4_t posed, bone;
		QuaternionOriginToMatrix(pose.m_orientation, pose.m_vPosition, posed);
		ConcatMatrices3x4(posed, mesh.m_pMesh->m_Skeleton.m_Bones[b].m_InvBindPose, bone);
		ConcatMatrices3x4(linear, bone, matrices[size_t(b)]);
	}
	const float ox = mesh.m_World[0][3], oy = mesh.m_World[1][3], oz = mesh.m_World[2][3];
	for (int i = 0; i < kVertices; ++i)
	{
		const MeshTriangleVertex_t& vertex = mesh.m_Vertices[size_t(i)];
		const Vector& p = vertex.m_vPosition;
		float x = 0.0f, y = 0.0f, z = 0.0f;
		for (int k = 0; k < influences; ++k)
		{
			const matrix3x4_t& m = matrices[size_t(vertex.m_nBoneIndices[k])];
			const float w = vertex.m_flBoneWeights[k];
			x += w * (m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3]);
			y += w * (m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3]);
			z += w * (m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
		}
		out[i] = Vector(x + ox, y + oy, z + oz);
	}
}

void BM_Floor_BlendedPlainLoop(benchmark::State& state)
{
	const int influences = int(state.range(0));
	SkinnedMesh_t mesh(influences);
	std::vector<matrix3x4_t> matrices(size_t(mesh.m_pMesh->m_Skeleton.m_Bones.Count()));
	{
		// Ours and the floor place every vertex alike (to rounding: the sums run in another order).
		SkinMeshPositions(*mesh.m_pModel, mesh.m_World, 0, mesh.m_Vertices.data(), kVertices,
			GetMeshSkinningInfo(*mesh.m_pMesh), mesh.m_Pose.data(), mesh.m_Positions.data());
		std::vector<Vector> byHand(kVertices);
		SkinByHand(mesh, influences, matrices, byHand.data());
		for (int i = 0; i < kVertices; ++i)
			if ((mesh.m_Positions[size_t(i)] - byHand[size_t(i)]).Length() > 1e-3f)
				return state.SkipWithError(("vertex " + std::to_string(i) + " differs from the skinning's").c_str());
	}
	for (auto _ : state)
	{
		SkinByHand(mesh, influences, matrices, mesh.m_Positions.data());
		benchmark::DoNotOptimize(mesh.m_Positions.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_Floor_BlendedPlainLoop)->Arg(4)->Arg(8);

// For comparison: the same vertices placed by one matrix, the cost of the loop without any blending.
void BM_OneMatrixPlainLoop(benchmark::State& state)
{
	SkinnedMesh_t mesh(8);
	const matrix3x4_t& m = mesh.m_World;
	for (auto _ : state)
	{
		for (int i = 0; i < kVertices; ++i)
		{
			const Vector& p = mesh.m_Vertices[size_t(i)].m_vPosition;
			mesh.m_Positions[size_t(i)] = Vector(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
				m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
				m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
		}
		benchmark::DoNotOptimize(mesh.m_Positions.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_OneMatrixPlainLoop);
} // namespace
