// UpdateAllTileFaces over square quad tile meshes of 25 x 25, 50 x 50 and 100 x 100 faces with a 16-tile set
// (matching, alignment and size filters, weighted choice, placement, fitting and the base-face flags) beside the
// floor: CTileInstanceSet::SetTile of the same tiles by node id on every face. Goal: within 3x at every size, and the
// time per face flat as the mesh grows. Both start from faces without tiles; the counter "cache_hits" is the number
// of matching answers the tile-set map's query cache gave per run.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mapdoclib/tiles/tilesetmapmgr.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/uniformrandomstream.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kTileCount = 16;
constexpr const char* kBenchMapPath = "maps/tiles/bench_tilemesh_base.zmap";
std::string g_Dir;

CMapNode* NewNode(CMapDoc& doc, const char* type, const char* name, CMapNode* parent)
{
	CMapNode* node = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, name, doc.GetFileId()));
	if (node)
		doc.AddObject(node, parent);
	return node;
}

// The tile set "base" with sixteen 256 x 256 tiles, four weights, no properties: every tile fits every face.
bool WriteTileSetMap()
{
	CMapDoc source(nullptr, 3, 0);
	const std::string path = g_Dir + "/" + kBenchMapPath;
	if (!source.NewMap(path.c_str()))
		return false;
	CMapNode* set = NewNode(source, "CMapTileSet", "base", nullptr);
	if (!set)
		return false;
	for (int i = 0; i < kTileCount; ++i)
	{
		auto* tile = static_cast<CMapTile*>(NewNode(source, "CMapTile", ("tile" + std::to_string(i)).c_str(), set));
		if (!tile)
			return false;
		tile->SetProbability(float(1 + i % 4));
	}
	return GetMapFileManager().SaveMapFile(&source, 1, nullptr, false) == MAP_FILE_SAVE_OK;
}

bool Ready()
{
	static const bool s_bReady = [] {
		LinkTileFolderNodeClasses();
		if (!StartMapDocBenchServices())
			return false;
		g_Dir = MakeBenchTempDir("quarn_tilemesh_bench");
		if (g_Dir.empty() || ::mkdir((g_Dir + "/maps").c_str(), 0700) != 0 ||
			::mkdir((g_Dir + "/maps/tiles").c_str(), 0700) != 0)
			return false;
		g_pFullFileSystem->AddSearchPath(g_Dir.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		return WriteTileSetMap();
	}();
	return s_bReady;
}

// A square grid of side x side quads of 256 units, vertex (0, 0) at the origin.
bool BuildQuadGrid(CDravikPolyMesh& mesh, int quadsPerSide)
{
	mesh.EnsureStandardStreams();
	CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
	const int side = quadsPerSide + 1;
	std::vector<VertexHandle_t> vertices(size_t(side * side));
	if (!mesh.AddVertices(side * side, vertices.data()))
		return false;
	const PolygonMeshStreamId_t stream = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	Vector* positions = mesh.m_VertexData.GetStreamValues<Vector>(stream);
	for (int y = 0; y < side; ++y)
	{
		for (int x = 0; x < side; ++x)
			positions[mesh.GetVertexDataIndex(vertices[size_t(y * side + x)])] = Vector(x * 256.0f, y * 256.0f, 0);
	}
	for (int y = 0; y < quadsPerSide; ++y)
	{
		for (int x = 0; x < quadsPerSide; ++x)
		{
			const VertexHandle_t quad[4] = {vertices[size_t(y * side + x)], vertices[size_t(y * side + x + 1)],
				vertices[size_t((y + 1) * side + x + 1)], vertices[size_t((y + 1) * side + x)]};
			FaceHandle_t face;
			if (!mesh.AddFace(quad, 4, &face, nullptr))
				return false;
		}
	}
	return true;
}

// A document with the tile-set map loaded, a square grid of 256-unit quads and its bound face manager.
struct TileMeshBench_t
{
	std::unique_ptr<CMapDoc> m_pDoc;
	CMapTileObject* m_pTileObject = nullptr;
	CMapMesh* m_pNode = nullptr;
	CTileQueryCache m_Cache;
	std::unique_ptr<CTileMeshFaceManager> m_pManager;
	int m_nSide = 0;

	bool Build()
	{
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!m_pDoc->NewMap((g_Dir + "/maps/doc.zmap").c_str()))
			return false;
		m_pTileObject = CreateMapTileObject(m_pDoc->GetFileId(), "tile_set_map", __FILE__, __LINE__);
		if (!m_pTileObject)
			return false;
		m_pDoc->AddObject(m_pTileObject, nullptr);
		m_pTileObject->SetTargetMapPathAndReload(kBenchMapPath);
		if (!m_pTileObject->FindTileSetByName("base"))
			return false;
		m_pNode = static_cast<CMapMesh*>(NewNode(*m_pDoc, "CMapMesh", "tile_mesh", nullptr));
		CMapNode* parent = NewNode(*m_pDoc, "CMapGroup", "tile_instances", nullptr);
		if (!m_pNode || !parent)
			return false;
		CDravikPolyMesh& mesh = m_pNode->GetMesh();
		if (!BuildQuadGrid(mesh, m_nSide))
			return false;
		m_pManager = std::make_unique<CTileMeshFaceManager>(m_pNode, &mesh);
		m_pManager->SetBinding(nullptr, m_pDoc.get(), parent);
		const TileMeshSlot_t slot{kInvalidTileSetMapHandle, m_pTileObject, &m_Cache};
		m_pManager->SetTileSetMapSlots(&slot, 1);
		return true;
	}

	// Set up and dress every face once, so that both runs place the same tiles.
	bool Start(benchmark::State& state)
	{
		m_nSide = int(state.range(0));
		if (!Ready() || !Build())
		{
			state.SkipWithError("set-up failed");
			return false;
		}
		RandomSeed(1);
		UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
		return true;
	}
	void ClearTiles()
	{
		for (int i = 0; i < m_pManager->GetFaceCount(); ++i)
			m_pManager->GetFace(i)->GetTileInstances().ClearAll();
	}
	~TileMeshBench_t()
	{
		m_pManager.reset();
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
	}
};

void BM_UpdateAllTileFaces(benchmark::State& state)
{
	TileMeshBench_t bench;
	if (!bench.Start(state))
		return;
	int hits = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		bench.ClearTiles();
		bench.m_Cache.Purge();
		state.ResumeTiming();
		UpdateAllTileFaces(bench.m_pManager.get(), TILE_PICK_KEEP_CURRENT);
		hits = bench.m_Cache.GetCacheHits();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(bench.m_nSide) * bench.m_nSide);
	state.counters["cache_hits"] = double(hits);
	int dressed = 0;
	for (int i = 0; i < bench.m_pManager->GetFaceCount(); ++i)
		dressed += bench.m_pManager->GetFace(i)->GetTileInstances().GetTileRoot() ? 1 : 0;
	state.counters["dressed"] = double(dressed);
}
// A fixed count of iterations: each one first clears every face outside the timer, which costs far more than the
// floor's timed part, so letting the library pick the count for a timed half second runs for many minutes.
BENCHMARK(BM_UpdateAllTileFaces)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(25)->Arg(50)->Arg(100);

// The floor: the same tiles placed by node id on the same faces, nothing matched, chosen or fitted.
void BM_SetTileByNodeIdFloor(benchmark::State& state)
{
	TileMeshBench_t bench;
	if (!bench.Start(state))
		return;
	std::vector<int> ids;
	for (int i = 0; i < bench.m_pManager->GetFaceCount(); ++i)
	{
		const CMapNode* root = bench.m_pManager->GetFace(i)->GetTileInstances().GetTileRoot();
		ids.push_back(root ? root->GetNodeID() : -1);
	}
	for (auto _ : state)
	{
		state.PauseTiming();
		bench.ClearTiles();
		state.ResumeTiming();
		for (int i = 0; i < bench.m_pManager->GetFaceCount(); ++i)
			bench.m_pManager->GetFace(i)->GetTileInstances().SetTile(ids[size_t(i)], bench.m_pTileObject, nullptr, 0,
				nullptr);
	}
	state.SetItemsProcessed(state.iterations() * int64_t(bench.m_nSide) * bench.m_nSide);
}
BENCHMARK(BM_SetTileByNodeIdFloor)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(25)->Arg(50)->Arg(100);

// A mesh edit that lists every face as changed (a move of the whole mesh, say): the face manager re-dresses the faces
// around the changed ones in keep-current mode, so every face keeps its tile. Beside it the floor, the same faces
// updated in keep-current mode by UpdateAllTileFaces; the two should grow alike.
void BM_MeshChangeOfEveryFace(benchmark::State& state)
{
	TileMeshBench_t bench;
	if (!bench.Start(state))
		return;
	CDravikPolyMesh& mesh = bench.m_pNode->GetMesh();
	PolygonMeshHandleList_t faces;
	mesh.GetTopology().GetAllFaces(faces);
	for (auto _ : state)
	{
		state.PauseTiming();
		CPolygonMeshEditRecord record("Move", false, true);
		const bool began = mesh.BeginEdit(&record);
		mesh.MarkAllFacesChanged(1);
		if (began)
			mesh.EndEdit(&record);
		state.ResumeTiming();
		bench.m_pManager->OnMeshChanged(record);
	}
	state.SetItemsProcessed(state.iterations() * int64_t(faces.Count()));
	state.counters["faces"] = double(bench.m_pManager->GetFaceCount());
}
BENCHMARK(BM_MeshChangeOfEveryFace)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(25)->Arg(50)->Arg(100);

void BM_KeepCurrentUpdateFloor(benchmark::State& state)
{
	TileMeshBench_t bench;
	if (!bench.Start(state))
		return;
	for (auto _ : state)
		UpdateAllTileFaces(bench.m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	state.SetItemsProcessed(state.iterations() * int64_t(bench.m_nSide) * bench.m_nSide);
}
BENCHMARK(BM_KeepCurrentUpdateFloor)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(25)->Arg(50)->Arg(100);

// Dropping the records of every face at once (the faces' tiles go with them), the step a deletion of the whole mesh
// ends with. Most of it is the document removing each tile instance node from the one parent all of them share, so
// the time per record shows how that removal grows with the number of siblings.
void BM_RemoveEveryFaceRecord(benchmark::State& state)
{
	TileMeshBench_t bench;
	if (!bench.Start(state))
		return;
	PolygonMeshHandleList_t faces;
	bench.m_pNode->GetMesh().GetTopology().GetAllFaces(faces);
	for (auto _ : state)
	{
		state.PauseTiming();
		UpdateAllTileFaces(bench.m_pManager.get(), TILE_PICK_KEEP_CURRENT);
		state.ResumeTiming();
		bench.m_pManager->RemoveFaceRecords(faces.Base(), faces.Count());
	}
	state.SetItemsProcessed(state.iterations() * int64_t(faces.Count()));
	state.counters["left"] = double(bench.m_pManager->GetFaceCount());
}
BENCHMARK(BM_RemoveEveryFaceRecord)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(25)->Arg(50)->Arg(100);

// Taking over every dressed face of another tile mesh, the step a merge of two tile meshes ends with: each record of
// the other manager finds the face it became through the merge's handle pairs and takes its tile, fit and properties.
// The other manager here dresses the same mesh, so every pair maps a face onto itself; the time per face should stay
// flat as the mesh grows.
void BM_MergeFacesOfEveryFace(benchmark::State& state)
{
	TileMeshBench_t bench;
	if (!bench.Start(state))
		return;
	CDravikPolyMesh& mesh = bench.m_pNode->GetMesh();
	CTileMeshFaceManager source(bench.m_pNode, &mesh);
	CMapNode* parent = NewNode(*bench.m_pDoc, "CMapGroup", "merged_instances", nullptr);
	source.SetBinding(nullptr, bench.m_pDoc.get(), parent);
	const TileMeshSlot_t slot{kInvalidTileSetMapHandle, bench.m_pTileObject, &bench.m_Cache};
	source.SetTileSetMapSlots(&slot, 1);
	UpdateAllTileFaces(&source, TILE_PICK_KEEP_CURRENT);
	PolygonMeshHandleList_t faces;
	mesh.GetTopology().GetAllFaces(faces);
	CUtlVector<FaceHandle_t> pairs;
	for (const FaceHandle_t& face : faces)
	{
		pairs.AddToTail(face);
		pairs.AddToTail(face);
	}
	const CUtlVector<int32> noSlotMap;
	for (auto _ : state)
		bench.m_pManager->MergeFaces(source, pairs, noSlotMap);
	state.SetItemsProcessed(state.iterations() * int64_t(faces.Count()));
	state.counters["faces"] = double(bench.m_pManager->GetFaceCount());
}
BENCHMARK(BM_MergeFacesOfEveryFace)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(25)->Arg(50)->Arg(100);

// Handing the document's stored per-instance data to the tiles of every face of a tile mesh, as a face's dressing
// and the mesh's joining a world do. The faces share the 16 tiles of the set, so each tile root is one node seen
// through about a sixteenth of the faces. Sizes 25 x 25 to 100 x 100 faces; beside it the floor, the same keys
// resolved to their nodes without handing anything. The time per face of the two should stay alike and flat.
struct TileMeshInstanceDataBench_t
{
	std::unique_ptr<CMapDoc> m_pDoc;
	CMapTileMesh* m_pMesh = nullptr;
	CUtlVector<MapNodeIdList_t> m_Placements;

	bool Start(benchmark::State& state)
	{
		const int quadsPerSide = int(state.range(0));
		if (!Ready())
			return false;
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!m_pDoc->NewMap((g_Dir + "/maps/doc_instancedata.zmap").c_str()))
			return false;
		m_pMesh = g_pDataModel->GetElement<CMapTileMesh>(
			g_pDataModel->CreateElement("CMapTileMesh", "tile_mesh", m_pDoc->GetFileId()));
		if (!m_pMesh || !BuildQuadGrid(m_pMesh->GetMesh(), quadsPerSide))
			return false;
		m_pDoc->AddObject(m_pMesh, nullptr);
		RandomSeed(1);
		m_pMesh->SetTileSetMap(0, kBenchMapPath);
		CTileMeshFaceManager* faces = m_pMesh->GetFaceManager();
		CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
		if (!faces || !store || faces->GetFaceCount() != quadsPerSide * quadsPerSide)
			return false;
		faces->GetPlacementIdPaths(&m_Placements);
		// One stored record per node every face shows.
		CUtlVector<MapNodeIdList_t> keys;
		for (int i = 0; i < faces->GetFaceCount(); ++i)
		{
			keys.RemoveAll();
			faces->CollectInstanceDataKeys(faces->GetFace(i), m_Placements, &keys);
			for (const MapNodeIdList_t& key : keys)
				store->GetOrCreateByKey(key, CMapNodeIdPath());
		}
		return store->Count() >= faces->GetFaceCount();
	}
	~TileMeshInstanceDataBench_t()
	{
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
	}
};

void BM_HandInstanceDataToEveryFace(benchmark::State& state)
{
	TileMeshInstanceDataBench_t bench;
	if (!bench.Start(state))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	CTileMeshFaceManager* faces = bench.m_pMesh->GetFaceManager();
	CNodeInstanceDataStore* store = bench.m_pDoc->GetNodeInstanceDataStore();
	CUtlVector<MapNodeIdList_t> keys;
	for (auto _ : state)
	{
		for (int i = 0; i < faces->GetFaceCount(); ++i)
		{
			keys.RemoveAll();
			faces->CollectInstanceDataKeys(faces->GetFace(i), bench.m_Placements, &keys);
			store->ApplyByKeys(keys);
		}
	}
	state.SetItemsProcessed(state.iterations() * int64_t(faces->GetFaceCount()));
	state.counters["records"] = double(store->Count());
}
// One iteration: the document remembers what it handed, and the run measures the first hand-over of each record.
BENCHMARK(BM_HandInstanceDataToEveryFace)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(25)->Arg(50)->Arg(100);

void BM_ResolveInstanceDataKeysFloor(benchmark::State& state)
{
	TileMeshInstanceDataBench_t bench;
	if (!bench.Start(state))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	CTileMeshFaceManager* faces = bench.m_pMesh->GetFaceManager();
	CMapWorld* world = bench.m_pDoc->GetWorld();
	CUtlVector<MapNodeIdList_t> keys;
	int found = 0;
	for (auto _ : state)
	{
		for (int i = 0; i < faces->GetFaceCount(); ++i)
		{
			keys.RemoveAll();
			faces->CollectInstanceDataKeys(faces->GetFace(i), bench.m_Placements, &keys);
			for (const MapNodeIdList_t& key : keys)
			{
				CMapInstancePath path;
				found += FindNodeByIdList(world, key, &path) ? 1 : 0;
			}
		}
	}
	state.SetItemsProcessed(state.iterations() * int64_t(faces->GetFaceCount()));
	state.counters["found"] = double(found);
}
BENCHMARK(BM_ResolveInstanceDataKeysFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(25)->Arg(50)->Arg(100);
// Finding each node a tile shows again by its id path, as the document's per-instance data and id-path lookups do
// through a face: a tile root holding R group proxies (R = 16 to 1024), each choosing the one child of a group, so
// that the tile has R + 1 records and twice as many nodes. Goal: the time per lookup stays flat as R grows.
bool WriteProxyTileMap(int proxies, const std::string& relativePath)
{
	std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
					   "\t\"editorversion\" \"int\" \"400\"\n\t\"world\" \"CMapWorld\"\n\t{\n"
					   "\t\t\"name\" \"string\" \"world\"\n\t\t\"nodeID\" \"int\" \"1\"\n"
					   "\t\t\"children\" \"element_array\"\n\t\t[\n"
					   "\t\t\t\"CMapGroup\"\n\t\t\t{\n\t\t\t\t\"name\" \"string\" \"tileroot\"\n"
					   "\t\t\t\t\"nodeID\" \"int\" \"10\"\n\t\t\t\t\"children\" \"element_array\"\n\t\t\t\t[\n";
	for (int i = 0; i < proxies; ++i)
	{
		text += "\t\t\t\t\t\"CMapGroupProxy\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"name\" \"string\" \"proxy\"\n"
				"\t\t\t\t\t\t\"nodeID\" \"int\" \"" +
			std::to_string(100 + i) +
			"\"\n\t\t\t\t\t\t\"proxyName\" \"string\" \"p\"\n"
			"\t\t\t\t\t\t\"targetGroupNodeID\" \"int\" \"20\"\n"
			"\t\t\t\t\t\t\"showPreview\" \"bool\" \"0\"\n\t\t\t\t\t}";
		text += i + 1 < proxies ? ",\n" : "\n";
	}
	text += "\t\t\t\t]\n\t\t\t},\n"
			"\t\t\t\"CMapGroup\"\n\t\t\t{\n\t\t\t\t\"name\" \"string\" \"choices\"\n"
			"\t\t\t\t\"nodeID\" \"int\" \"20\"\n\t\t\t\t\"children\" \"element_array\"\n\t\t\t\t[\n"
			"\t\t\t\t\t\"CMapGroup\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"name\" \"string\" \"option\"\n"
			"\t\t\t\t\t\t\"nodeID\" \"int\" \"21\"\n\t\t\t\t\t}\n\t\t\t\t]\n\t\t\t}\n\t\t]\n\t}\n}\n";
	std::ofstream(g_Dir + "/" + relativePath, std::ios::binary) << text;
	return true;
}

void BM_FindTileNodeByIdPath(benchmark::State& state)
{
	const int proxies = int(state.range(0));
	const std::string mapPath = "maps/tiles/bench_proxies_" + std::to_string(proxies) + ".zmap";
	if (!Ready() || !WriteProxyTileMap(proxies, mapPath))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	CMapTileObject* object = nullptr;
	CMapNode* parent = nullptr;
	if (doc->NewMap((g_Dir + "/maps/doc_proxies.zmap").c_str()))
	{
		object = CreateMapTileObject(doc->GetFileId(), "proxy_tiles", __FILE__, __LINE__);
		parent = NewNode(*doc, "CMapGroup", "tile_instances", nullptr);
	}
	if (!object || !parent)
	{
		state.SkipWithError("set-up failed");
		return;
	}
	doc->AddObject(object, nullptr);
	object->SetTileSetMapIndex(0);
	object->SetTargetMapPathAndReload(mapPath.c_str());
	{
		CTileInstanceSet set;
		set.SetContext(doc.get(), parent, nullptr);
		set.SetTile(10, object, nullptr, 0, nullptr);
		MapNodeIdList_t prefix;
		CUtlVector<MapNodeIdList_t> paths;
		CUtlVector<CMapNode*> nodes;
		set.ForEachInstanceWithPath(prefix, &paths, &nodes);
		if (set.GetInstanceCount() != proxies + 1 || paths.Count() != 2 * proxies + 1)
		{
			state.SkipWithError("the tile did not show one record per proxy");
			return;
		}
		// Handed down innermost id last.
		std::vector<MapNodeIdList_t> down(size_t(paths.Count()));
		for (int i = 0; i < paths.Count(); ++i)
		{
			for (int k = paths[i].Count() - 1; k >= 0; --k)
				down[size_t(i)].AddToTail(paths[i][k]);
		}
		int found = 0;
		MapNodeIdList_t path;
		for (auto _ : state)
		{
			found = 0;
			for (int i = 0; i < paths.Count(); ++i)
			{
				path = down[size_t(i)];
				CMapInstancePath through;
				found += set.FindNodeByIdPath(path, &through) == nodes[i] ? 1 : 0;
			}
		}
		if (found != paths.Count())
			state.SkipWithError("a lookup missed its node");
		state.SetItemsProcessed(state.iterations() * int64_t(paths.Count()));
		set.ClearAll();
	}
	doc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
}
BENCHMARK(BM_FindTileNodeByIdPath)->Unit(benchmark::kMicrosecond)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

// A tile whose root holds two instances of group 0, and group k two instances of group k + 1, over L levels: no cycle,
// but 2^L ways through the instances. The last group holds a proxy (records capped at kTileMaxInstanceRecords) or
// nothing. Times one SetTile without instance nodes. Goal: the time stops growing once the walk reaches its bounds.
bool WriteBranchingInstanceTileMap(int levels, bool proxyAtTheEnd, const std::string& relativePath)
{
	auto groupId = [](int k) { return "00000000-0000-0000-0000-" + std::to_string(100000000000 + k); };
	auto instances = [&](int firstId, int group) {
		std::string text;
		for (int i = 0; i < 2; ++i)
		{
			text += std::string(i ? "," : "") + "\"CMapInstance\" { \"name\" \"string\" \"i\" \"nodeID\" \"int\" \"" +
				std::to_string(firstId + i) + "\" \"target\" \"element\" \"" + groupId(group) + "\" }\n";
		}
		return text;
	};
	std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
					   "\"editorversion\" \"int\" \"400\"\n\"world\" \"CMapWorld\"\n{\n"
					   "\"name\" \"string\" \"world\"\n\"nodeID\" \"int\" \"1\"\n\"children\" \"element_array\"\n[\n"
					   "\"CMapGroup\" { \"name\" \"string\" \"tileroot\" \"nodeID\" \"int\" \"10\" "
					   "\"children\" \"element_array\" [\n" +
		instances(20, 0) + "] },\n";
	for (int k = 0; k < levels; ++k)
	{
		text += "\"CMapGroup\" { \"id\" \"elementid\" \"" + groupId(k) + "\" \"name\" \"string\" \"g\" \"nodeID\" \"int\" \"" +
			std::to_string(100 + k) + "\" \"children\" \"element_array\" [\n";
		if (k + 1 < levels)
			text += instances(1000 + 2 * k, k + 1);
		else if (proxyAtTheEnd)
			text += "\"CMapGroupProxy\" { \"name\" \"string\" \"last\" \"nodeID\" \"int\" \"500\" "
					"\"proxyName\" \"string\" \"last\" \"targetGroupNodeID\" \"int\" \"600\" \"showPreview\" \"bool\" \"0\" }\n";
		text += "] },\n";
	}
	text += "\"CMapGroup\" { \"name\" \"string\" \"choices\" \"nodeID\" \"int\" \"600\" \"children\" \"element_array\" [\n"
			"\"CMapGroup\" { \"name\" \"string\" \"choice\" \"nodeID\" \"int\" \"601\" } ] }\n]\n}\n}\n";
	std::ofstream(g_Dir + "/" + relativePath, std::ios::binary) << text;
	return true;
}

void BM_ShowTileThroughBranchingInstances(benchmark::State& state)
{
	const int levels = int(state.range(0));
	const bool proxy = state.range(1) != 0;
	const std::string mapPath =
		"maps/tiles/bench_branching_" + std::to_string(levels) + (proxy ? "_proxy" : "") + ".zmap";
	if (!Ready() || !WriteBranchingInstanceTileMap(levels, proxy, mapPath))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	CMapTileObject* object = nullptr;
	if (doc->NewMap((g_Dir + "/maps/doc_branching.zmap").c_str()))
		object = CreateMapTileObject(doc->GetFileId(), "branching_tiles", __FILE__, __LINE__);
	if (!object)
	{
		state.SkipWithError("set-up failed");
		return;
	}
	doc->AddObject(object, nullptr);
	object->SetTileSetMapIndex(0);
	object->SetTargetMapPathAndReload(mapPath.c_str());
	int records = 0;
	for (auto _ : state)
	{
		CTileInstanceSet set;
		set.SetTile(10, object, nullptr, 0, nullptr);
		records = set.GetDesc().m_Nodes.Count();
		set.ClearAll();
	}
	if (records < 1)
		state.SkipWithError("the tile was not shown");
	state.counters["records"] = records;
	doc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
}
BENCHMARK(BM_ShowTileThroughBranchingInstances)
	->Unit(benchmark::kMillisecond)
	->Iterations(1)
	->ArgsProduct({{10, 12, 14, 16, 18}, {0, 1}});
} // namespace

BENCHMARK_MAIN();
