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

#include <vector>

namespace
{
constexpr int kSide = 300;

// The grid, built once from face arrays.
const CPolygonMesh& Grid()
{
	static CPolygonMesh* s_pMesh = [] {
		CPolygonMeshComponentData vertices;
		CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
		CPolygonMeshComponentData faces;
		const PolygonMeshStreamId_t position = vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		const PolygonMeshStreamId_t texcoord = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		const PolygonMeshStreamId_t normal = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_NORMAL);
		const PolygonMeshStreamId_t material = faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
		vertices.SetRecordCount((kSide + 1) * (kSide + 1));
		for (int j = 0; j <= kSide; ++j)
		{
			for (int i = 0; i <= kSide; ++i)
				vertices.GetStreamValues<Vector>(position)[j * (kSide + 1) + i] = Vector(float(i) * 16.0f, float(j) * 16.0f, 0.0f);
		}
		const int nFaces = kSide * kSide;
		corners.SetRecordCount(nFaces * 4);
		faces.SetRecordCount(nFaces);
		std::vector<int> sizes(size_t(nFaces), 4);
		std::vector<int> vertexIndices;
		std::vector<int> cornerIndices;
		for (int j = 0; j < kSide; ++j)
		{
			for (int i = 0; i < kSide; ++i)
			{
				const int f = j * kSide + i;
				const int v = j * (kSide + 1) + i;
				for (int c : {v, v + 1, v + kSide + 2, v + kSide + 1})
				{
					const int n = int(cornerIndices.size());
					vertexIndices.push_back(c);
					cornerIndices.push_back(n);
					corners.GetStreamValues<Vector2D>(texcoord)[n] = Vector2D(float(c % (kSide + 1)) / 8.0f, float(c / (kSide + 1)) / 8.0f);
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
	}();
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

void BM_Floor_StoredArraysWithoutElements(benchmark::State& state)
{
	const CPolygonMesh& mesh = Grid();
	for (auto _ : state)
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
		CPolygonMesh back;
		back.SetTopologyFromIndexArrays(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
		back.SetDataArraysFromLoaded(vertices, corners, edges, faces);
		benchmark::DoNotOptimize(back.GetFaceCount());
	}
	state.SetItemsProcessed(state.iterations() * mesh.GetFaceCount());
}
BENCHMARK(BM_Floor_StoredArraysWithoutElements)->Unit(benchmark::kMillisecond);
} // namespace
