// The material list of the editor mesh at 1,000 to 16,000 names. First a one-quad mesh merged into a strip whose
// quads use one name each, the one quad's list holding the same names in the other order (the merge's mapping of the
// other's names onto this list; refresh deferred). Then a one-quad mesh given that many names besides its own, all
// unused, and the unused ones dropped at once. Then a refreshed strip whose names are reversed and refreshed again.
// Each iteration starts from a copy of the prepared mesh, which costs its names' count; the time per name stays flat
// when no step searches the list per name.
#include <benchmark/benchmark.h>

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
void AddMaterialNames(CDravikPolyMesh& mesh, int nFirst, int nCount, bool bReverse)
{
	char szName[64];
	for (int i = 0; i < nCount; ++i)
	{
		const int k = nFirst + (bReverse ? nCount - 1 - i : i);
		std::snprintf(szName, sizeof(szName), "materials/props/set_%d/surface_%05d.zmat", k % 7, k);
		mesh.m_Materials[mesh.m_Materials.AddToTail()].m_Name.Set(szName);
	}
}

// nQuads unit quads along +X, quad i on material entry i (entries are added by the caller).
void BuildStrip(CDravikPolyMesh& mesh, int nQuads)
{
	mesh.SetLoadMaterials(false);
	mesh.DisableRayTraceData();
	mesh.EnsureStandardStreams();
	CPolygonMeshScopedEdit build(&mesh, "Build", false, false);
	std::vector<VertexHandle_t> vertices(size_t(2 * (nQuads + 1)));
	mesh.AddVertices(int(vertices.size()), vertices.data());
	Vector* pPositions =
		mesh.m_VertexData.GetStreamValues<Vector>(mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	for (int i = 0; i <= nQuads; ++i)
	{
		pPositions[mesh.GetVertexDataIndex(vertices[size_t(2 * i)])] = Vector(float(i), 0, 0);
		pPositions[mesh.GetVertexDataIndex(vertices[size_t(2 * i + 1)])] = Vector(float(i), 1, 0);
	}
	for (int i = 0; i < nQuads; ++i)
	{
		const VertexHandle_t quad[4] = {vertices[size_t(2 * i)], vertices[size_t(2 * i + 2)], vertices[size_t(2 * i + 3)],
			vertices[size_t(2 * i + 1)]};
		FaceHandle_t hFace;
		mesh.AddFace(quad, 4, &hFace, nullptr);
		int* pIndices =
			mesh.m_FaceData.GetStreamValues<int>(mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
		if (pIndices)
			pIndices[mesh.GetFaceDataIndex(hFace)] = i;
	}
}

void BM_MergeMaterialMapping(benchmark::State& state)
{
	const int n = int(state.range(0));
	CDravikPolyMesh prepared, other;
	BuildStrip(prepared, n);
	AddMaterialNames(prepared, 0, n, false);
	BuildStrip(other, 1);
	AddMaterialNames(other, 0, n, true);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CDravikPolyMesh target;
	target.SetLoadMaterials(false);
	target.DisableRayTraceData();
	for (auto _ : state)
	{
		target.CopyFrom(prepared);
		target.SetMergeDefersMaterialRefresh(true);
		if (!target.MergeMesh(other, identity, nullptr, nullptr, nullptr, nullptr) || target.GetMaterialCount() != n)
			state.SkipWithError("the merge failed or changed the list");
		benchmark::DoNotOptimize(target.GetMaterialCount());
	}
	state.SetItemsProcessed(state.iterations() * n);
}

void BM_RemoveManyUnusedMaterials(benchmark::State& state)
{
	const int n = int(state.range(0));
	CDravikPolyMesh prepared;
	BuildStrip(prepared, 1);
	AddMaterialNames(prepared, 0, 1, false);
	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	mesh.DisableRayTraceData();
	for (auto _ : state)
	{
		mesh.CopyFrom(prepared);
		// The used entry ends up in the middle of the list.
		mesh.m_Materials.RemoveAll();
		AddMaterialNames(mesh, 1, n / 2, false);
		AddMaterialNames(mesh, 0, 1, false);
		AddMaterialNames(mesh, n / 2 + 1, n - n / 2 - 1, false);
		int* pIndices =
			mesh.m_FaceData.GetStreamValues<int>(mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
		if (pIndices)
			pIndices[0] = n / 2;
		mesh.RemoveUnusedMaterials();
		if (mesh.GetMaterialCount() != 1)
			state.SkipWithError("unused materials were left");
		benchmark::DoNotOptimize(mesh.GetMaterialCount());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
// A refreshed strip whose names are then reversed in place, every entry still used, and refreshed again: each place
// holds another of the old names, so the change test looks every new name up among the old ones.
void BM_RefreshReorderedMaterials(benchmark::State& state)
{
	const int n = int(state.range(0));
	CDravikPolyMesh prepared;
	BuildStrip(prepared, n);
	AddMaterialNames(prepared, 0, n, false);
	prepared.RefreshMaterials(false);
	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	mesh.DisableRayTraceData();
	std::string first, last;
	for (auto _ : state)
	{
		mesh.CopyFrom(prepared);
		for (int i = 0, j = n - 1; i < j; ++i, --j)
		{
			first = mesh.m_Materials[i].m_Name.Get();
			last = mesh.m_Materials[j].m_Name.Get();
			mesh.m_Materials[i].m_Name.Set(last.c_str());
			mesh.m_Materials[j].m_Name.Set(first.c_str());
		}
		mesh.RefreshMaterials(false);
		if (mesh.GetEffectiveMaterialNames().Count() != n)
			state.SkipWithError("the refresh changed the list");
		benchmark::DoNotOptimize(mesh.GetEffectiveMaterialNames().Count());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
} // namespace

BENCHMARK(BM_MergeMaterialMapping)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveManyUnusedMaterials)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshReorderedMaterials)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
