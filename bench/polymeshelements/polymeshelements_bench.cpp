// The stored form of a mesh node's geometry: a 300 x 300 grid of quads (90,000 faces) with positions, texture
// coordinates, normals, material indices and edge flags, written into a "meshData" element tree and read back into a
// polygon mesh. Floor, measured in the same run: the polygon mesh's own stored form, the ten topology arrays
// exported and the four data sets copied, then the topology rebuilt from the arrays and the sets installed.
#include <benchmark/benchmark.h>

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <meshutils/polygonmesh.h>
#include <plinth0/logging.h>

#include <chrono>
#include <vector>

namespace
{
constexpr int kGridSide = 300;

// A side x side grid of quads, built from face arrays.
CPolygonMesh* BuildGrid(int nSide)
{
	CPolygonMeshComponentData vertices;
	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	CPolygonMeshComponentData faces;
	const PolygonMeshStreamId_t position = vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	const PolygonMeshStreamId_t texcoord = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t normal = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_NORMAL);
	const PolygonMeshStreamId_t material = faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	vertices.SetRecordCount((nSide + 1) * (nSide + 1));
	for (int j = 0; j <= nSide; ++j)
	{
		for (int i = 0; i <= nSide; ++i)
			vertices.GetStreamValues<Vector>(position)[j * (nSide + 1) + i] = Vector(float(i) * 16.0f, float(j) * 16.0f, 0.0f);
	}
	const int nFaces = nSide * nSide;
	corners.SetRecordCount(nFaces * 4);
	faces.SetRecordCount(nFaces);
	std::vector<int> sizes(size_t(nFaces), 4);
	std::vector<int> vertexIndices;
	std::vector<int> cornerIndices;
	for (int j = 0; j < nSide; ++j)
	{
		for (int i = 0; i < nSide; ++i)
		{
			const int f = j * nSide + i;
			const int v = j * (nSide + 1) + i;
			for (int c : {v, v + 1, v + nSide + 2, v + nSide + 1})
			{
				const int n = int(cornerIndices.size());
				vertexIndices.push_back(c);
				cornerIndices.push_back(n);
				corners.GetStreamValues<Vector2D>(texcoord)[n] = Vector2D(float(c % (nSide + 1)) / 8.0f, float(c / (nSide + 1)) / 8.0f);
				corners.GetStreamValues<Vector>(normal)[n] = Vector(0, 0, 1);
			}
			faces.GetStreamValues<int>(material)[f] = f % 3;
		}
	}
	const char* materials[3] = {"materials/a.zmat", "materials/b.zmat", "materials/c.zmat"};
	CPolygonMesh* pMesh = new CPolygonMesh;
	pMesh->BuildFromFaceArrays(vertices, sizes.data(), nFaces, vertexIndices.data(), cornerIndices.data(), corners, faces,
		materials, 3, nullptr);
	const PolygonMeshStreamId_t flags = pMesh->GetEdgeData().EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	for (int e = 0; e < pMesh->GetEdgeData().GetElementCount(); ++e)
		pMesh->GetEdgeData().GetStreamValues<int>(flags)[e] = e % 2;
	return pMesh;
}

const CPolygonMesh& Grid()
{
	static CPolygonMesh* s_pMesh = BuildGrid(kGridSide);
	return *s_pMesh;
}

void Prepare()
{
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		return true;
	}();
	(void)s_bReady;
}

void BM_ElementFormWriteAndRead(benchmark::State& state)
{
	Prepare();
	const CPolygonMesh& mesh = Grid();
	for (auto _ : state)
	{
		const DmElementHandle_t hElement = g_pDataModel->CreateElement("CDmePolygonMesh", "meshData");
		CDmePolygonMesh* pElement = g_pDataModel->GetElement<CDmePolygonMesh>(hElement);
		pElement->CopyFromPolygonMesh(&mesh);
		CPolygonMesh back;
		pElement->CopyToPolygonMesh(&back);
		benchmark::DoNotOptimize(back.GetFaceCount());
		g_pDataModel->DestroyElement(hElement);
	}
	state.SetItemsProcessed(state.iterations() * mesh.GetFaceCount());
}
BENCHMARK(BM_ElementFormWriteAndRead)->Unit(benchmark::kMillisecond);

// The floor's round trip of one mesh: its topology arrays and data sets exported and loaded into target, no elements.
void RebuildFromStoredArrays(const CPolygonMesh& mesh, CPolygonMesh& target)
{
	CUtlVector<int> a[10];
	mesh.ExportTopologyArrays(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9]);
	CPolygonMeshComponentData vertices;
	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	CPolygonMeshComponentData edges;
	CPolygonMeshComponentData faces;
	vertices.CopyFrom(mesh.GetVertexData());
	corners.CopyFrom(mesh.GetFaceVertexData());
	edges.CopyFrom(mesh.GetEdgeData());
	faces.CopyFrom(mesh.GetFaceData());
	target.SetTopologyFromIndexArrays(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
	target.SetDataArraysFromLoaded(vertices, corners, edges, faces);
}

void BM_Floor_StoredArraysWithoutElements(benchmark::State& state)
{
	const CPolygonMesh& mesh = Grid();
	for (auto _ : state)
	{
		CPolygonMesh back;
		RebuildFromStoredArrays(mesh, back);
		benchmark::DoNotOptimize(back.GetFaceCount());
	}
	state.SetItemsProcessed(state.iterations() * mesh.GetFaceCount());
}
BENCHMARK(BM_Floor_StoredArraysWithoutElements)->Unit(benchmark::kMillisecond);

// Many small meshes, as a map's brushes are: 500 and 2,000 meshes of 2 x 2 quads, so the cost of each is mostly the
// element tree's. Counters split it per mesh (microseconds): the tree made and filled, the mesh read back from it, the
// tree destroyed. The floor is the same stored form without elements, mesh by mesh.
const std::vector<CPolygonMesh*>& SmallMeshes()
{
	static const std::vector<CPolygonMesh*> s_Meshes = [] {
		std::vector<CPolygonMesh*> meshes;
		for (int i = 0; i < 2000; ++i)
			meshes.push_back(BuildGrid(2));
		return meshes;
	}();
	return s_Meshes;
}

void BM_SmallMeshesWriteReadDestroy(benchmark::State& state)
{
	using Clock_t = std::chrono::steady_clock;
	Prepare();
	const int nMeshes = static_cast<int>(state.range(0));
	const std::vector<CPolygonMesh*>& meshes = SmallMeshes();
	std::vector<DmElementHandle_t> trees(static_cast<size_t>(nMeshes), DMELEMENT_HANDLE_INVALID);
	std::vector<CPolygonMesh> back(static_cast<size_t>(nMeshes));
	const CUtlSymbolLarge typeSymbol = CDmePolygonMesh::GetStaticTypeSymbol();
	const CUtlSymbolLarge nameSymbol = g_pDataModel->GetSymbol("meshData");
	double seconds[3] = {};
	for (auto _ : state)
	{
		const Clock_t::time_point t0 = Clock_t::now();
		for (int i = 0; i < nMeshes; ++i)
		{
			trees[size_t(i)] = g_pDataModel->CreateElement(typeSymbol, nameSymbol, DMFILEID_INVALID, nullptr);
			g_pDataModel->GetElement<CDmePolygonMesh>(trees[size_t(i)])->CopyFromPolygonMesh(meshes[size_t(i)]);
		}
		const Clock_t::time_point t1 = Clock_t::now();
		for (int i = 0; i < nMeshes; ++i)
			g_pDataModel->GetElement<CDmePolygonMesh>(trees[size_t(i)])->CopyToPolygonMesh(&back[size_t(i)]);
		const Clock_t::time_point t2 = Clock_t::now();
		for (int i = 0; i < nMeshes; ++i)
			g_pDataModel->DestroyElement(trees[size_t(i)]);
		const Clock_t::time_point t3 = Clock_t::now();
		seconds[0] += std::chrono::duration<double>(t1 - t0).count();
		seconds[1] += std::chrono::duration<double>(t2 - t1).count();
		seconds[2] += std::chrono::duration<double>(t3 - t2).count();
		benchmark::DoNotOptimize(back.back().GetFaceCount());
	}
	if (back.back().GetFaceCount() != meshes[size_t(nMeshes - 1)]->GetFaceCount())
		state.SkipWithError("a mesh read back from its tree lost faces");
	const char* const names[3] = {"makeAndFill", "readBack", "destroy"};
	for (int k = 0; k < 3; ++k)
		state.counters[names[k]] = seconds[k] * 1e6 / double(state.iterations()) / double(nMeshes);
	state.SetItemsProcessed(state.iterations() * nMeshes);
}
BENCHMARK(BM_SmallMeshesWriteReadDestroy)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Floor_SmallMeshesStoredArrays(benchmark::State& state)
{
	const int nMeshes = static_cast<int>(state.range(0));
	const std::vector<CPolygonMesh*>& meshes = SmallMeshes();
	std::vector<CPolygonMesh> back(static_cast<size_t>(nMeshes));
	for (auto _ : state)
	{
		for (int i = 0; i < nMeshes; ++i)
		{
			CPolygonMesh& target = back[size_t(i)];
			target.Clear();
			RebuildFromStoredArrays(*meshes[size_t(i)], target);
		}
		benchmark::DoNotOptimize(back.back().GetFaceCount());
	}
	if (back.back().GetFaceCount() != meshes[size_t(nMeshes - 1)]->GetFaceCount())
		state.SkipWithError("a mesh rebuilt from its arrays lost faces");
	state.SetItemsProcessed(state.iterations() * nMeshes);
}
BENCHMARK(BM_Floor_SmallMeshesStoredArrays)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
} // namespace
