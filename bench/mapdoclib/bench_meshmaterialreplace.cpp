// ReplaceMaterialsOnMesh on one mesh of n quads (a square grid) whose every face is selected, over 1,024, 4,096 and
// 16,384 faces: the replacement restricted to the selected faces. Each pass swaps the faces' material between two
// names, so every pass changes every face. A lookup of the selection per face keeps the time per face flat as n grows.
#include "../common/benchtempdir.h"
#include "../common/gridfloor.h"
#include "../common/mapdocbenchservices.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/meshmaterialreplace.h>
#include <meshutils/polygonmeshedit.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string g_MaterialBenchDir;

void RemoveMaterialBenchFiles()
{
	::unlink((g_MaterialBenchDir + "/materials.zmap").c_str());
	::rmdir(g_MaterialBenchDir.c_str());
}

bool MaterialBenchReady()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		g_MaterialBenchDir = MakeBenchTempDir("quarn_meshmaterials_bench");
		if (g_MaterialBenchDir.empty())
			return false;
		std::atexit(RemoveMaterialBenchFiles);
		return true;
	}();
	return s_bReady;
}

// A side x side grid of quads on the plane z = 0.
void FillMaterialBenchGrid(CMapMesh* node, int side)
{
	CDravikPolyMesh& mesh = node->GetMesh();
	mesh.SetLoadMaterials(false);
	mesh.EnsureStandardStreams();
	CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
	AddGridFloor(mesh, side, side, 1.0f);
}

void BM_ReplaceMaterialsOnSelectedFaces(benchmark::State& state)
{
	if (!MaterialBenchReady())
	{
		state.SkipWithError("no services");
		return;
	}
	const int faceCount = int(state.range(0));
	const int side = int(std::lround(std::sqrt(double(faceCount))));
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap((g_MaterialBenchDir + "/materials.zmap").c_str()))
	{
		state.SkipWithError("no document");
		return;
	}
	auto* node = static_cast<CMapMesh*>(g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapMesh", "grid", doc->GetFileId())));
	if (!node)
	{
		state.SkipWithError("no mesh");
		return;
	}
	FillMaterialBenchGrid(node, side);
	doc->AddObject(node);
	PolygonMeshHandleList_t faces;
	node->GetMesh().GetTopology().GetAllFaces(faces);
	node->AssignMaterialToFaces(faces, "walls/brick");

	const char* names[2] = {"walls/brick", "walls/stone"};
	int pass = 0;
	for (auto _ : state)
	{
		MeshMaterialReplaceRequest_t request;
		request.m_Search.Set(names[pass & 1]);
		request.m_Replacement.Set(names[(pass + 1) & 1]);
		request.m_nMatchMode = MESH_MATERIAL_MATCH_EQUAL;
		request.m_nScope = MESH_MATERIAL_SCOPE_SELECTED_FACES;
		request.m_pDoc = doc.get();
		request.m_SelectedMeshes.AddToTail(node);
		request.m_SelectedFaces.AddToTail(faces);
		ReplaceMaterialsOnMesh(request, node);
		if (request.m_nFacesChanged != faces.Count())
		{
			state.SkipWithError("not every face changed");
			break;
		}
		++pass;
	}
	state.SetItemsProcessed(state.iterations() * faces.Count());
}
} // namespace

BENCHMARK(BM_ReplaceMaterialsOnSelectedFaces)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
