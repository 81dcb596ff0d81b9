// Steps of the mesh component sets on square grid meshes of 32, 64 and 128 quads a side:
// - SelectConnected of a vertex selection that starts from one corner (the walk reaches all 1,089 to 16,641 vertices);
// - CloneSelectedItems of a face selection holding every other face (the copy drops the unselected half).
// A lookup of the listed vertices or selected faces per component keeps the time per component flat as the mesh grows.
// Then SelectLoop of a face selection holding every face, or every third face, of grids of 16, 32 and 64 quads a side
// (every selected face waits for its loop; a waiting face is told and taken out without searching the list).
// Then SelectLoop of a vertex selection holding every vertex, or every other vertex (no two of them joined by an
// edge), of the same grids: the joining edges are found from each selected vertex's own edges, so finding them costs
// the same per selected vertex instead of growing with the number of selected pairs (flat with every other vertex;
// with every vertex the loops walked through the joining edges, each as long as the grid side, still grow).
// Then SelectLoop of an edge selection kept to the last item's own loop, on strips of 1,000 to 16,000 quads by one whose
// every border edge is selected: the border loop is kept edge by edge, and each test is a look-up instead of a search
// of the last item's loop, so the time per edge stays flat. Beside it, as the floor, the same selection's SelectLoop
// of every loop (no own loop to keep to).
// Then a group of 1,000 to 16,000 nodes removed from the document while its face selection holds every face of a
// grid of 128 quads a side (each leaving node is purged from the face set; the time per node stays flat when the
// set finds the node's items through its index instead of looking at every item).
// Then a mixed selection of 500 to 8,000 whole nodes taking its transform baseline and beginning and ending a
// transform (one owner per node; the time per node stays flat when an owner already met is looked up, not searched).
// Then grouping a face set by mesh when it holds one face of each of 500 to 8,000 meshes (time per mesh flat), and the
// same set collecting its distinct mesh nodes, alone and for its transform baseline (time per mesh flat).
// Then SelectConnected of a face selection holding the end face of a strip of 1,000 to 16,000 quads by one: the walk
// is as many rings deep as the strip is long, and each face is looked at once, so the time per face stays flat.
#include "../common/benchtempdir.h"
#include "../common/gridfloor.h"
#include "../common/mapdocbenchservices.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/meshtransformationbaseline.h>
#include <mapdoclib/selection/mixedselectionset.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>
#include <meshutils/polygonmeshedit.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string g_VertexBenchDir;

void RemoveVertexBenchFiles()
{
	::unlink((g_VertexBenchDir + "/vertices.zmap").c_str());
	::rmdir(g_VertexBenchDir.c_str());
}

bool VertexBenchReady()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		g_VertexBenchDir = MakeBenchTempDir("quarn_componentwalks_bench");
		if (g_VertexBenchDir.empty())
			return false;
		std::atexit(RemoveVertexBenchFiles);
		return true;
	}();
	return s_bReady;
}

// A side x side grid of quads on the plane z = 0.
void FillVertexBenchGrid(CMapMesh* node, int width, int height)
{
	CDravikPolyMesh& mesh = node->GetMesh();
	mesh.SetLoadMaterials(false);
	mesh.EnsureStandardStreams();
	CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
	AddGridFloor(mesh, width, height, 1.0f);
}

// A fresh document of the benchmark's folder; null (with the benchmark skipped) when none can be made.
std::unique_ptr<CMapDoc> NewComponentBenchDoc(benchmark::State& state)
{
	if (!VertexBenchReady())
	{
		state.SkipWithError("no services");
		return nullptr;
	}
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap((g_VertexBenchDir + "/vertices.zmap").c_str()))
	{
		state.SkipWithError("no document");
		return nullptr;
	}
	return doc;
}

// A grid mesh of side x side quads added to the document, made through the class descriptor, which copies of the node
// need; null when it cannot be made.
CMapMesh* AddComponentBenchGrid(CMapDoc& doc, int width, int height)
{
	CMapNode* made = CMapMesh::GetClassInfo().CreateNode(doc.GetFileId(), __FILE__, __LINE__);
	auto* node = made ? static_cast<CMapMesh*>(made->AsMapMesh()) : nullptr;
	if (!node)
		return nullptr;
	FillVertexBenchGrid(node, width, height);
	doc.AddObject(node);
	return node;
}

// A document holding one grid mesh of width x height quads (square by default); null (with the benchmark skipped)
// when none can be made.
CMapMesh* MakeComponentBenchGrid(benchmark::State& state, std::unique_ptr<CMapDoc>& doc, int width, int height = -1)
{
	doc = NewComponentBenchDoc(state);
	if (!doc)
		return nullptr;
	CMapMesh* node = AddComponentBenchGrid(*doc, width, height < 0 ? width : height);
	if (!node)
		state.SkipWithError("no mesh");
	return node;
}

void BM_SelectConnectedVertices(benchmark::State& state)
{
	std::unique_ptr<CMapDoc> doc;
	CMapMesh* node = MakeComponentBenchGrid(state, doc, int(state.range(0)));
	if (!node)
		return;
	PolygonMeshHandleList_t all;
	node->GetMesh().GetTopology().GetAllVertices(all);
	CUtlVector<VertexHandle_t> corner;
	corner.AddToTail(all[0]);
	CPolyVertexSelectionSet set;
	for (auto _ : state)
	{
		set.RemoveAll();
		set.SelectVertexHandles(node, corner, SELECTION_MODE_ADD);
		set.SelectConnected();
		if (set.GetCount() != all.Count())
		{
			state.SkipWithError("the walk did not reach every vertex");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * all.Count());
}

void BM_CloneEveryOtherSelectedFace(benchmark::State& state)
{
	std::unique_ptr<CMapDoc> doc;
	CMapMesh* node = MakeComponentBenchGrid(state, doc, int(state.range(0)));
	if (!node)
		return;
	PolygonMeshHandleList_t all, half;
	node->GetMesh().GetTopology().GetAllFaces(all);
	for (int i = 0; i < all.Count(); i += 2)
		half.AddToTail(all[i]);
	CPolyFaceSelectionSet set;
	set.SelectFaceHandles(node, half, SELECTION_MODE_ADD, true);
	CUtlVector<CMapNode*> copies;
	for (auto _ : state)
	{
		set.CloneSelectedItems(&copies, nullptr);
		state.PauseTiming();
		const bool made = copies.Count() == 1 && copies[0];
		for (CMapNode* copy : copies)
		{
			if (copy)
				g_pDataModel->DestroyElement(copy->GetHandle());
		}
		state.ResumeTiming();
		if (!made)
		{
			state.SkipWithError("no copy");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * all.Count());
}

void BM_SelectFaceLoopsOfGrid(benchmark::State& state)
{
	std::unique_ptr<CMapDoc> doc;
	CMapMesh* node = MakeComponentBenchGrid(state, doc, int(state.range(0)));
	if (!node)
		return;
	PolygonMeshHandleList_t all, chosen;
	node->GetMesh().GetTopology().GetAllFaces(all);
	for (int i = 0; i < all.Count(); i += int(state.range(1)))
		chosen.AddToTail(all[i]);
	CPolyFaceSelectionSet set;
	for (auto _ : state)
	{
		state.PauseTiming();
		set.RemoveAll();
		set.SelectFaceHandles(node, chosen, SELECTION_MODE_ADD, true);
		state.ResumeTiming();
		set.SelectLoop(SELECTION_MODE_ADD);
		if (set.GetCount() < chosen.Count())
		{
			state.SkipWithError("the loops lost selected faces");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * chosen.Count());
}

void BM_SelectVertexLoopsOfGrid(benchmark::State& state)
{
	std::unique_ptr<CMapDoc> doc;
	CMapMesh* node = MakeComponentBenchGrid(state, doc, int(state.range(0)));
	if (!node)
		return;
	PolygonMeshHandleList_t all;
	node->GetMesh().GetTopology().GetAllVertices(all);
	CUtlVector<VertexHandle_t> chosen;
	for (int i = 0; i < all.Count(); i += int(state.range(1)))
		chosen.AddToTail(all[i]);
	CPolyVertexSelectionSet set;
	for (auto _ : state)
	{
		state.PauseTiming();
		set.RemoveAll();
		set.SelectVertexHandles(node, chosen, SELECTION_MODE_ADD);
		state.ResumeTiming();
		set.SelectLoop(SELECTION_MODE_ADD);
		// Every vertex joined to a selected neighbour lies on a loop that crosses the whole grid.
		const int expected = state.range(1) == 1 ? all.Count() : chosen.Count();
		if (set.GetCount() != expected)
		{
			state.SkipWithError("the loops did not give the expected vertices");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * chosen.Count());
}

void BM_SelectLastEdgeLoopOfLongStrip(benchmark::State& state)
{
	const int length = int(state.range(0));
	std::unique_ptr<CMapDoc> doc;
	CMapMesh* node = MakeComponentBenchGrid(state, doc, length, 1);
	if (!node)
		return;
	PolygonMeshHandleList_t all;
	node->GetMesh().GetAllEdges(all);
	CUtlVector<EdgeHandle_t> border;
	for (const EdgeHandle_t& edge : all)
	{
		if (node->GetMesh().IsOpenEdge(edge))
			border.AddToTail(edge);
	}
	CPolyEdgeSelectionSet set;
	for (auto _ : state)
	{
		state.PauseTiming();
		set.SelectEdgeHandles(node, border, SELECTION_MODE_REPLACE);
		state.ResumeTiming();
		set.SelectLoop(state.range(1) != 0, SELECTION_MODE_REPLACE);
		if (set.GetCount() != border.Count())
			return state.SkipWithError("the border loop was not kept whole");
	}
	state.SetItemsProcessed(state.iterations() * border.Count());
}

void BM_RemoveNodesBesideSelectedFaces(benchmark::State& state)
{
	std::unique_ptr<CMapDoc> doc;
	CMapMesh* node = MakeComponentBenchGrid(state, doc, 128);
	if (!node)
		return;
	PolygonMeshHandleList_t all;
	node->GetMesh().GetTopology().GetAllFaces(all);
	auto* faces = dynamic_cast<CPolyFaceSelectionSet*>(doc->GetSelection()->GetSelectionSetOfMode(5));
	if (!faces)
	{
		state.SkipWithError("no face set");
		return;
	}
	faces->SelectFaceHandles(node, all, SELECTION_MODE_ADD, true);
	if (faces->GetCount() != all.Count())
	{
		state.SkipWithError("faces not selected");
		return;
	}
	const int count = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapNode* group = CMapGroup::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
		doc->AddObject(group, nullptr);
		for (int i = 0; i < count; ++i)
			doc->AddObject(CMapTestNode::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__), group);
		state.ResumeTiming();
		doc->RemoveObject(group, 0);
	}
	if (faces->GetCount() != all.Count())
		state.SkipWithError("the faces left the selection");
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_MixedSetTransformOfManyNodes(benchmark::State& state)
{
	const std::unique_ptr<CMapDoc> doc = NewComponentBenchDoc(state);
	if (!doc)
		return;
	const int count = int(state.range(0));
	SelectionHandleList_t handles;
	for (int i = 0; i < count; ++i)
	{
		CMapNode* node = CMapTestNode::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
		doc->AddObject(node, nullptr);
		handles.AddToTail(SelectionHandlePtr_t(new CObjectSelectionHandle(node)));
	}
	CMixedSelectionSet set;
	set.SetItems(handles, SELECTION_MODE_ADD, 0);
	if (set.GetCount() != count)
	{
		state.SkipWithError("nodes not selected");
		return;
	}
	for (auto _ : state)
	{
		ITransformationBaseline* baseline = set.CreateTransformationBaseline();
		set.BeginItemTransform(0);
		set.EndItemTransform();
		delete baseline;
	}
	state.SetItemsProcessed(state.iterations() * count);
}

// Adds meshCount one-quad meshes to the document with every face of each in the set; false when a mesh cannot be made.
bool AddOneQuadMeshesToFaceSet(CMapDoc& doc, CPolyFaceSelectionSet& set, int meshCount)
{
	for (int m = 0; m < meshCount; ++m)
	{
		CMapMesh* node = AddComponentBenchGrid(doc, 1, 1);
		if (!node)
			return false;
		PolygonMeshHandleList_t faces;
		node->GetMesh().GetTopology().GetAllFaces(faces);
		set.SelectFaceHandles(node, faces, SELECTION_MODE_ADD, true);
	}
	return true;
}

// A face set holding one face of each of many one-quad meshes, grouped by mesh as every transform and conversion of
// the set begins: the time per mesh stays flat when the group of a mesh is looked up, not searched for.
void BM_GroupFacesOfManyMeshes(benchmark::State& state)
{
	const std::unique_ptr<CMapDoc> doc = NewComponentBenchDoc(state);
	if (!doc)
		return;
	const int meshCount = int(state.range(0));
	CPolyFaceSelectionSet set;
	if (!AddOneQuadMeshesToFaceSet(*doc, set, meshCount))
		return state.SkipWithError("no mesh");
	CUtlVector<CUtlVector<FaceHandle_t>> grouped;
	CUtlVector<CMapMesh*> meshes;
	for (auto _ : state)
	{
		set.GroupFacesByMesh(grouped, meshes);
		if (meshes.Count() != meshCount)
			return state.SkipWithError("a mesh is missing from the groups");
	}
	state.SetItemsProcessed(state.iterations() * meshCount);
}

// The same face set of one face per mesh taking its transform baseline (a copy of every mesh), and the distinct mesh
// nodes of its items collected alone, as every transform, baseline and conversion of the set begins: the time per
// mesh stays flat when a node already collected is looked up, not searched for.
void BM_CollectNodesOfFacesOfManyMeshes(benchmark::State& state)
{
	const std::unique_ptr<CMapDoc> doc = NewComponentBenchDoc(state);
	if (!doc)
		return;
	const int meshCount = int(state.range(0));
	const bool baseline = state.range(1) != 0;
	CPolyFaceSelectionSet set;
	if (!AddOneQuadMeshesToFaceSet(*doc, set, meshCount))
		return state.SkipWithError("no mesh");
	for (auto _ : state)
	{
		if (baseline)
		{
			ITransformationBaseline* taken = set.CreateTransformationBaseline();
			delete taken;
			continue;
		}
		CUtlVector<CMapNode*> nodes;
		CollectItemNodes(set.GetItems(), nodes);
		if (nodes.Count() != meshCount)
			return state.SkipWithError("a mesh is missing from the nodes");
	}
	state.SetItemsProcessed(state.iterations() * meshCount);
}
} // namespace

void BM_SelectConnectedFacesOfLongStrip(benchmark::State& state)
{
	const int length = int(state.range(0));
	std::unique_ptr<CMapDoc> doc;
	CMapMesh* node = MakeComponentBenchGrid(state, doc, length, 1);
	if (!node)
		return;
	// Faces without a material are not shown, and the walk adds shown faces only.
	PolygonMeshHandleList_t all, end;
	node->GetMesh().GetTopology().GetAllFaces(all);
	node->AssignMaterialToFaces(all, "dev/floor");
	end.AddToTail(node->GetMesh().GetFirstFace());
	CPolyFaceSelectionSet set;
	for (auto _ : state)
	{
		state.PauseTiming();
		set.SelectFaceHandles(node, end, SELECTION_MODE_REPLACE, false);
		state.ResumeTiming();
		set.SelectConnected();
		if (set.GetCount() != length)
			return state.SkipWithError(("the walk reached " + std::to_string(set.GetCount()) + " faces").c_str());
	}
	state.SetItemsProcessed(state.iterations() * length);
}

BENCHMARK(BM_SelectConnectedVertices)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloneEveryOtherSelectedFace)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectFaceLoopsOfGrid)->ArgsProduct({{16, 32, 64}, {1, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectVertexLoopsOfGrid)->ArgsProduct({{16, 32, 64}, {1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectLastEdgeLoopOfLongStrip)->ArgsProduct({{1000, 4000, 16000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveNodesBesideSelectedFaces)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedSetTransformOfManyNodes)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupFacesOfManyMeshes)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectNodesOfFacesOfManyMeshes)->ArgsProduct({{500, 2000, 8000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectConnectedFacesOfLongStrip)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
