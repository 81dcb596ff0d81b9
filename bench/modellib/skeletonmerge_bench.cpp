#include "../common/bonechain.h"

#include <benchmark/benchmark.h>

#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <plinth0/utlhashmap.h>

#include <string>
#include <vector>

namespace
{
// A render mesh whose skeleton is a chain of n bones, each naming the one before it as its parent.
CRenderMesh* MakeChainMesh(int n)
{
	auto* mesh = new CRenderMesh("bench");
	AddBoneChain(*mesh, n);
	return mesh;
}

// Merging the mesh's skeleton into an empty build skeleton: every bone finds its parent within the mesh.
void BM_MergeMeshSkeleton(benchmark::State& state)
{
	CRenderMesh* mesh = MakeChainMesh(int(state.range(0)));
	for (auto _ : state)
	{
		CSkeletonBuilder skeleton;
		skeleton.AddMeshSkeleton(&mesh->m_Skeleton, 0x1);
		benchmark::DoNotOptimize(skeleton.m_Positions.Base());
	}
	state.SetComplexityN(state.range(0));
	mesh->Release();
}
BENCHMARK(BM_MergeMeshSkeleton)->Arg(256)->Arg(2048)->Arg(16384)->Complexity();

// A second mesh, used at LOD 0, holding every second bone of the chain without a parent: each of its bones is posed
// again against the parent the first mesh gave it, which this mesh lacks, so the parent's model-space matrix is
// built up the chain.
void BM_MergeReposedAgainstParentsOutsideTheMesh(benchmark::State& state)
{
	const int n = int(state.range(0));
	CRenderMesh* chain = MakeChainMesh(n);
	auto* odd = new CRenderMesh("odd");
	for (int b = 1; b < n; b += 2)
	{
		const MeshBone_t& from = chain->m_Skeleton.m_Bones[b];
		MeshBone_t& bone = odd->m_Skeleton.m_Bones[odd->m_Skeleton.m_Bones.AddToTail()];
		bone.m_Name = from.m_Name;
		bone.m_InvBindPose = from.m_InvBindPose;
		odd->m_Skeleton.m_NameTokens.AddToTail(CUtlStringToken(from.m_Name.Get()));
	}
	for (auto _ : state)
	{
		CSkeletonBuilder skeleton;
		skeleton.AddMeshSkeleton(&chain->m_Skeleton, 0x2);
		skeleton.AddMeshSkeleton(&odd->m_Skeleton, 0x1);
		benchmark::DoNotOptimize(skeleton.m_Positions.Base());
	}
	state.SetComplexityN(n);
	odd->Release();
	chain->Release();
}
BENCHMARK(BM_MergeReposedAgainstParentsOutsideTheMesh)->Arg(256)->Arg(1024)->Arg(4096)->Complexity();

// The floor: what any merge does at least, one hash insert of each bone's token and one lookup of its parent's, with
// the inverse of each bone matrix and the product with its parent's.
void BM_Floor_HashAndMatricesPerBone(benchmark::State& state)
{
	CRenderMesh* mesh = MakeChainMesh(int(state.range(0)));
	const MeshSkeleton_t& bones = mesh->m_Skeleton;
	for (auto _ : state)
	{
		CUtlHashMap<CUtlStringToken, int32> map(32);
		std::vector<matrix3x4_t> locals(size_t(bones.GetBoneCount()));
		for (int32 k = 0; k < bones.GetBoneCount(); ++k)
		{
			map.Insert(bones.m_NameTokens[k], k);
			const int found = map.Find(CUtlStringToken(bones.m_Bones[k].m_ParentName.Get()));
			matrix3x4_t modelSpace;
			InvertAffineMatrix3x4(bones.m_Bones[k].m_InvBindPose, modelSpace);
			if (found >= 0)
				ConcatMatrices3x4(bones.m_Bones[map.Element(found)].m_InvBindPose, modelSpace, locals[size_t(k)]);
			else
				locals[size_t(k)] = modelSpace;
		}
		benchmark::DoNotOptimize(locals.data());
	}
	state.SetComplexityN(state.range(0));
	mesh->Release();
}
BENCHMARK(BM_Floor_HashAndMatricesPerBone)->Arg(256)->Arg(2048)->Arg(16384)->Complexity();
} // namespace
