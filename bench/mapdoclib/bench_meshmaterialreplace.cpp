// ReplaceMaterialsOnMesh on one mesh of n quads (a square grid) whose every face is selected, over 1,024, 4,096 and
// 16,384 faces: the replacement restricted to the selected faces. Each pass swaps the faces' material between two
// names, so every pass changes every face. A lookup of the selection per face keeps the time per face flat as n grows.
// Then ReplaceMeshMaterials over documents of 500 to 8,000 one-quad meshes, all selected, beside every visible face.
#include "../common/benchtempdir.h"
#include "../common/gridfloor.h"
#include "../common/mapdocbenchservices.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/meshmaterialreplace.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/selection.h>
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

// ReplaceMeshMaterials over a document of n one-quad meshes whose faces are all in the document's face selection,
// restricted to the selected faces, beside the same document with every visible face taking part (floor: no selection
// to look up). n = 500, 2,000 and 8,000; each mesh's selected faces are found by hash, so the time per mesh stays
// flat as the selection spreads over more meshes.
void BM_ReplaceMaterialsOfManySelectedMeshes(benchmark::State& state)
{
	if (!MaterialBenchReady())
		return state.SkipWithError("no services");
	const int meshCount = int(state.range(0));
	const bool selectedOnly = state.range(1) != 0;
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap((g_MaterialBenchDir + "/materials.zmap").c_str()))
		return state.SkipWithError("no document");
	CSelection* selection = doc->GetSelection();
	auto* faceSet = selection ? dynamic_cast<CPolyFaceSelectionSet*>(selection->GetSelectionSetOfMode(5)) : nullptr;
	if (!faceSet)
		return state.SkipWithError("no face selection");
	for (int m = 0; m < meshCount; ++m)
	{
		auto* node = static_cast<CMapMesh*>(g_pDataModel->GetElement<CMapNode>(
			g_pDataModel->CreateElement("CMapMesh", "quad", doc->GetFileId())));
		if (!node)
			return state.SkipWithError("no mesh");
		FillMaterialBenchGrid(node, 1);
		doc->AddObject(node);
		PolygonMeshHandleList_t faces;
		node->GetMesh().GetTopology().GetAllFaces(faces);
		node->AssignMaterialToFaces(faces, "walls/brick");
		faceSet->SelectFaceHandles(node, faces, SELECTION_MODE_ADD, true);
	}
	const char* names[2] = {"walls/brick", "walls/stone"};
	int pass = 0;
	for (auto _ : state)
	{
		int meshes = 0;
		int faces = 0;
		ReplaceMeshMaterials(*doc, names[pass & 1], names[(pass + 1) & 1], MESH_MATERIAL_MATCH_EQUAL,
			selectedOnly ? MESH_MATERIAL_SCOPE_SELECTED_FACES : MESH_MATERIAL_SCOPE_VISIBLE, false, nullptr, &meshes,
			&faces);
		if (meshes != meshCount || faces != meshCount)
			return state.SkipWithError("not every mesh changed");
		++pass;
	}
	state.SetItemsProcessed(state.iterations() * meshCount);
}
} // namespace

BENCHMARK(BM_ReplaceMaterialsOnSelectedFaces)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceMaterialsOfManySelectedMeshes)->ArgsProduct({{500, 2000, 8000}, {0, 1}})->Unit(benchmark::kMillisecond);
