// LoadLayer of a layered tile grid whose cells all show a tile (one box mesh with the three painted streams) and
// carry flagged, raised blend vertices, path edges and a material set, followed by the cell update of every cell
// (the rebuild a layer load ends with), beside the floor: copying the layer's arrays into the live ones plus one
// blend of a 24-corner tile mesh per cell on prepared inputs. Goal: within 3x.
// The grid-wide steps that follow (resize of a layer, the stored form's save and load, the re-check of a slot's
// cells, the live-data comparison, the bake) run at the same sides, 8 to 64: each should grow with the cell count,
// about 4x per doubled side.
// The path opacity keeps its default of 0, so the cell updates paint blend and heights but no path: the floor blends
// with the same empty path (no path weights, default path parameters) and rasterises no path either.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maporratilegridbake.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshstreams.h>
#include <mapdoclib/tiles/orrablend.h>
#include <mapdoclib/tiles/orratilepaths.h>
#include <mathlib/matrix3x4.h>

#include <benchmark/benchmark.h>

#include <cstring>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string g_OrraBenchDir;

constexpr const char* kOrraBenchTileMap = "maps/tiles/bench_orra_tiles.zmap";

void RemoveOrraBenchFiles()
{
	::unlink((g_OrraBenchDir + "/" + kOrraBenchTileMap).c_str());
	::unlink((g_OrraBenchDir + "/maps/doc.zmap").c_str());
	::unlink((g_OrraBenchDir + "/maps/other.zmap").c_str());
	::rmdir((g_OrraBenchDir + "/maps/tiles").c_str());
	::rmdir((g_OrraBenchDir + "/maps").c_str());
	::rmdir(g_OrraBenchDir.c_str());
}

CMapNode* NewOrraBenchNode(CMapDoc& doc, const char* type, const char* name, CMapNode* parent)
{
	CMapNode* node = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, name, doc.GetFileId()));
	if (node)
		doc.AddObject(node, parent);
	return node;
}

// The tile set "base" with one tile whose content is a box mesh carrying the three painted streams.
bool WriteOrraBenchTileMap()
{
	CMapDoc source(nullptr, 3, 0);
	if (!source.NewMap((g_OrraBenchDir + "/" + kOrraBenchTileMap).c_str()))
		return false;
	CMapNode* set = NewOrraBenchNode(source, "CMapTileSet", "base", nullptr);
	CMapNode* tile = set ? NewOrraBenchNode(source, "CMapTile", "ground", set) : nullptr;
	auto* mesh = tile ? static_cast<CMapMesh*>(NewOrraBenchNode(source, "CMapMesh", "ground_mesh", tile)) : nullptr;
	if (!mesh)
		return false;
	CDravikPolyMesh& poly = mesh->GetMesh();
	poly.EnsureStandardStreams();
	{
		CPolygonMeshScopedEdit edit(&poly, "Build", false, false);
		VertexHandle_t v[8];
		if (!poly.AddVertices(8, v))
			return false;
		const PolygonMeshStreamId_t stream = poly.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
		Vector* positions = poly.m_VertexData.GetStreamValues<Vector>(stream);
		for (int i = 0; i < 8; ++i)
			positions[poly.GetVertexDataIndex(v[i])] =
				Vector(i & 1 ? 128.0f : -128.0f, i & 2 ? 128.0f : -128.0f, i & 4 ? 32.0f : 0.0f);
		static const int s_Faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
		for (const auto& f : s_Faces)
		{
			const VertexHandle_t quad[4] = {v[f[0]], v[f[1]], v[f[2]], v[f[3]]};
			FaceHandle_t face;
			if (!poly.AddFace(quad, 4, &face, nullptr))
				return false;
		}
	}
	for (int row = 0; row < 3; ++row)
		poly.AddExtraAttributeStream(nullptr, row, false);
	poly.ComputeAllNormals();
	poly.ComputeAllTangents();
	return GetMapFileManager().SaveMapFile(&source, 1, nullptr, false) == MAP_FILE_SAVE_OK;
}

bool OrraBenchReady()
{
	static const bool s_bReady = [] {
		LinkTileFolderNodeClasses();
		if (!StartMapDocBenchServices())
			return false;
		g_OrraBenchDir = MakeBenchTempDir("quarn_orragrid_bench");
		if (g_OrraBenchDir.empty() || ::mkdir((g_OrraBenchDir + "/maps").c_str(), 0700) != 0 ||
			::mkdir((g_OrraBenchDir + "/maps/tiles").c_str(), 0700) != 0)
			return false;
		std::atexit(RemoveOrraBenchFiles);
		g_pFullFileSystem->AddSearchPath(g_OrraBenchDir.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		return WriteOrraBenchTileMap();
	}();
	return s_bReady;
}

struct OrraGridBench_t
{
	std::unique_ptr<CMapDoc> m_pDoc;
	CMapOrraTileGrid* m_pGrid = nullptr;
	CMapOrraTileGrid::CLayer* m_pLayer = nullptr;

	int m_nSide = 0;

	// docName names the document's map file; two grids open at once need two.
	bool Build(int side, const char* docName = "doc")
	{
		m_nSide = side;
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!m_pDoc->NewMap((g_OrraBenchDir + "/maps/" + docName + ".zmap").c_str()))
			return false;
		m_pGrid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
		if (!m_pGrid)
			return false;
		m_pDoc->AddObject(m_pGrid, nullptr);
		m_pGrid->SetTileSetMapPath(0, kOrraBenchTileMap);
		m_pGrid->SetDimensions(m_nSide, m_nSide);
		CMapTileObject* tileObject = m_pGrid->GetTileObject(0);
		CMapTileSet* set = tileObject ? tileObject->FindTileSetByName("base") : nullptr;
		CMapNode* tile = set && set->GetChildCount() > 0 ? set->GetChild(0) : nullptr;
		if (!tile)
			return false;
		for (int cell = 0; cell < m_nSide * m_nSide; ++cell)
			m_pGrid->SetCellTile(cell, tile->GetNodeID(), 0, nullptr, false, 0, nullptr);
		for (OrraCell_t& cell : m_pGrid->GetCells())
			cell.m_nMaterialSet = 1;
		for (uint8& edge : m_pGrid->GetEdges())
			edge = kOrraEdgePath;
		for (OrraBlendVertex_t& v : m_pGrid->GetBlendData().GetVertices())
		{
			v.m_nFlags = ORRA_BLEND_FLAG_LAYER1 | ORRA_BLEND_FLAG_TINT;
			v.m_nOpacity[0] = 90;
			v.m_nHeight = 140;
		}
		m_pLayer = m_pGrid->GetLayers().GetLayer(m_pGrid->AddLayer("base", nullptr));
		if (!m_pLayer)
			return false;
		m_pGrid->StoreLayer(m_pLayer);
		return m_pLayer->m_BlendVertices.Count() == (8 * m_nSide + 1) * (8 * m_nSide + 1);
	}
	~OrraGridBench_t()
	{
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
	}
};

// Sides of the grids timed; each doubling quadruples the cells.
void OrraBenchSides(benchmark::internal::Benchmark* bench)
{
	for (int side : {8, 16, 32, 64})
		bench->Arg(side);
}

void BM_OrraLoadLayer(benchmark::State& state)
{
	OrraGridBench_t bench;
	if (!OrraBenchReady() || !bench.Build(int(state.range(0))))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = bench.m_nSide;
	for (auto _ : state)
		bench.m_pGrid->LoadLayer(bench.m_pLayer);
	state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
	int dressed = 0;
	for (int cell = 0; cell < side * side; ++cell)
		dressed += (bench.m_pGrid->GetCellUpdateFlags(cell) & 8) ? 1 : 0;
	state.counters["dressed"] = double(dressed);
}
BENCHMARK(BM_OrraLoadLayer)->Apply(OrraBenchSides)->Unit(benchmark::kMillisecond);

// The floor: the layer's arrays copied, then per cell one tile-mesh blend without a path, as the cell updates do.
void BM_OrraLoadLayerFloor(benchmark::State& state)
{
	OrraGridBench_t bench;
	if (!OrraBenchReady() || !bench.Build(int(state.range(0))))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = bench.m_nSide;
	const CMapOrraTileGrid::CLayer& layer = *bench.m_pLayer;
	CUtlVector<OrraCell_t> cells;
	CUtlVector<uint8> edges;
	CUtlVector<OrraVertex_t> vertices;
	CUtlVector<OrraObject_t> objects;
	CUtlVector<OrraBlendVertex_t> blend;

	// Prepared inputs of one cell: its 81 records and a box's 24 corners.
	std::vector<uint8> records(size_t(kOrraBlendCellVertexCount) * ORRA_BLEND_BYTE_COUNT);
	for (int r = 0; r < kOrraBlendCellVertexCount; ++r)
		std::memcpy(&records[size_t(r) * ORRA_BLEND_BYTE_COUNT], &layer.m_BlendVertices[r], ORRA_BLEND_BYTE_COUNT);
	// An opacity of 0 leaves a cell without a path: the update blends with default path parameters and no weights.
	const TilePathParameters_t params{};
	const CUtlVector<uint8> noPathWeights;
	OrraBlendCellFrame_t frame;
	frame.m_vEdge1 = Vector(128, 0, 0);
	frame.m_vEdge3 = Vector(0, 128, 0);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CUtlVector<Vector> corners;
	for (int c = 0; c < 24; ++c)
		corners.AddToTail(Vector(float(c % 2) * 128.0f, float((c / 2) % 2) * 128.0f, float(c / 4) * 10.0f));

	for (auto _ : state)
	{
		cells = layer.m_Cells;
		edges = layer.m_Edges;
		vertices = layer.m_Vertices;
		objects = layer.m_Objects;
		blend = layer.m_BlendVertices;
		for (int cell = 0; cell < side * side; ++cell)
		{
			CUtlVector<Vector> p = corners;
			CUtlVector<Vector4D> b;
			CUtlVector<Vector4D> t;
			CUtlVector<Vector4D> e;
			b.SetCount(24);
			t.SetCount(24);
			e.SetCount(24);
			BlendOrraCellMeshVertices(records.data(), noPathWeights, params, false, false, frame, identity, p, b, t, e);
			benchmark::DoNotOptimize(p.Base());
		}
		benchmark::DoNotOptimize(blend.Base());
	}
	state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_OrraLoadLayerFloor)->Apply(OrraBenchSides)->Unit(benchmark::kMillisecond);

// One layer resized out by two cells and back, arrays and configuration blocks rebuilt each way.
void BM_OrraLayerResize(benchmark::State& state)
{
	OrraGridBench_t bench;
	if (!OrraBenchReady() || !bench.Build(int(state.range(0))))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = bench.m_nSide;
	CMapOrraTileGrid::CLayer layer;
	layer.CopyFrom(*bench.m_pLayer);
	for (auto _ : state)
	{
		layer.Resize(side + 2, side + 2);
		layer.Resize(side, side);
		benchmark::DoNotOptimize(layer.m_Cells.Base());
	}
	state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_OrraLayerResize)->Apply(OrraBenchSides)->Unit(benchmark::kMillisecond);

// The stored form: the save's elements built and removed, and a layer list read back from them.
void BM_OrraStoredFormSave(benchmark::State& state)
{
	OrraGridBench_t bench;
	if (!OrraBenchReady() || !bench.Build(int(state.range(0))))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = bench.m_nSide;
	for (auto _ : state)
	{
		bench.m_pGrid->PreSaveToFile();
		bench.m_pGrid->PostSaveToFile();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_OrraStoredFormSave)->Apply(OrraBenchSides)->Unit(benchmark::kMillisecond);

void BM_OrraStoredFormLoad(benchmark::State& state)
{
	OrraGridBench_t bench;
	if (!OrraBenchReady() || !bench.Build(int(state.range(0))))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = bench.m_nSide;
	bench.m_pGrid->PreSaveToFile();
	CMapOrraTileGrid::CLayerList layers;
	for (auto _ : state)
	{
		bench.m_pGrid->LoadLayersFromAttributes(layers);
		benchmark::DoNotOptimize(layers.GetLayer(0));
	}
	const CMapOrraTileGrid::CLayer* loaded = layers.GetLayer(0);
	state.counters["cells"] = loaded ? double(loaded->m_Cells.Count()) : 0.0;
	layers.RemoveAll();
	bench.m_pGrid->PostSaveToFile();
	state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_OrraStoredFormLoad)->Apply(OrraBenchSides)->Unit(benchmark::kMillisecond);

// The re-check of slot 0 after its map changed: every cell's tile tested, kept and refreshed, then updated.
void BM_OrraRecheckSlot(benchmark::State& state)
{
	OrraGridBench_t bench;
	if (!OrraBenchReady() || !bench.Build(int(state.range(0))))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = bench.m_nSide;
	for (auto _ : state)
		bench.m_pGrid->RecheckTileSetSlot(0, 0);
	state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_OrraRecheckSlot)->Apply(OrraBenchSides)->Unit(benchmark::kMillisecond);

// The live-data comparison of a data copy: two equal grids but for one changed vertex height.
void BM_OrraDiffLiveData(benchmark::State& state)
{
	OrraGridBench_t bench;
	OrraGridBench_t other;
	if (!OrraBenchReady() || !bench.Build(int(state.range(0))) || !other.Build(int(state.range(0)), "other"))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = bench.m_nSide;
	other.m_pGrid->GetVertices()[0].m_nHeight = 1;
	CUtlVector<uint8> cells;
	CUtlVector<uint8> objects;
	cells.SetCount(side * side);
	objects.SetCount(bench.m_pGrid->GetObjectSlotCount());
	for (auto _ : state)
	{
		bench.m_pGrid->DiffLiveData(*other.m_pGrid, &cells, &objects);
		benchmark::DoNotOptimize(cells.Base());
	}
	state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_OrraDiffLiveData)->Apply(OrraBenchSides)->Unit(benchmark::kMillisecond);

// The bake of a grid whose every cell shows the box tile: per cell its tile baked, its grass copied out and its
// meshes welded with its neighbours', then the global maps and the grid-nav markup. One bake per fresh grid.
void BM_OrraBake(benchmark::State& state)
{
	if (!OrraBenchReady())
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = int(state.range(0));
	int64_t cells = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto bench = std::make_unique<OrraGridBench_t>();
		if (!bench->Build(side))
		{
			state.SkipWithError("set-up failed");
			return;
		}
		state.ResumeTiming();
		benchmark::DoNotOptimize(bench->m_pGrid->CreateGroupFromTiles());
		state.PauseTiming();
		cells += int64_t(side) * side;
		CUtlVector<CMapNode*> meshes;
		bench->m_pDoc->GetWorld()->CollectDescendants(&meshes, "CMapMesh", MAPNODE_FILTER_KIND_OF_CLASS,
			MAPNODE_ORDER_PARENT_FIRST);
		state.counters["baked_meshes"] = double(meshes.Count());
		bench.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(cells);
}
BENCHMARK(BM_OrraBake)->Apply(OrraBenchSides)->Iterations(2)->Unit(benchmark::kMillisecond);

// Every cell's per-instance overrides dropped again, as when the grid stops being seen through a placement: each cell
// removes its records from the one tile mesh that all cells share, so that mesh holds one record per cell to begin
// with. Goal: each removal costs the same whatever the cell count, so the time per cell stays flat.
void BM_OrraCellOverridesRemoved(benchmark::State& state)
{
	OrraGridBench_t bench;
	if (!OrraBenchReady() || !bench.Build(int(state.range(0))))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = bench.m_nSide;
	CUtlVector<CMapInstancePath> paths;
	paths.AddToTail(CMapInstancePath());
	int64_t cells = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		bench.m_pGrid->LoadLayer(bench.m_pLayer);
		state.ResumeTiming();
		for (int cell = 0; cell < side * side; ++cell)
			bench.m_pGrid->RemoveCellInstanceData(cell, paths);
		cells += int64_t(side) * side;
	}
	state.SetItemsProcessed(cells);
}
BENCHMARK(BM_OrraCellOverridesRemoved)->Apply(OrraBenchSides)->Unit(benchmark::kMillisecond);

// An instance relinked to a map that shows, through `places` instances, a group holding the grid, and away again: the
// presence walk meets the grid once per place and dresses every cell there, then takes the records off again. Sides 8
// to 64 at one place, and 1 to 16 places at side 16: the time per cell and place should stay flat.
void BM_OrraGridRelinkedUnderInstances(benchmark::State& state)
{
	OrraGridBench_t bench;
	if (!OrraBenchReady() || !bench.Build(int(state.range(0))))
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const int side = bench.m_nSide;
	const int placeCount = int(state.range(1));
	CMapDoc& doc = *bench.m_pDoc;
	bench.m_pGrid->LoadLayer(bench.m_pLayer);
	CMapNode* holder = NewOrraBenchNode(doc, "CMapGroup", "holder", nullptr);
	CMapNode* map = NewOrraBenchNode(doc, "CMapGroup", "map", nullptr);
	CMapNode* empty = NewOrraBenchNode(doc, "CMapGroup", "empty", nullptr);
	auto* outer = static_cast<CMapInstance*>(NewOrraBenchNode(doc, "CMapInstance", "outer", nullptr));
	if (!holder || !map || !empty || !outer)
	{
		state.SkipWithError("set-up failed");
		return;
	}
	bench.m_pGrid->SetParent(holder);
	CMapInstance* inner = nullptr;
	for (int i = 0; i < placeCount; ++i)
	{
		inner = static_cast<CMapInstance*>(NewOrraBenchNode(doc, "CMapInstance", "inner", map));
		if (!inner)
		{
			state.SkipWithError("set-up failed");
			return;
		}
		inner->SetTarget(holder);
	}
	outer->SetTarget(empty);

	// The records of the last inner instance's place, one per cell when the grid is dressed there.
	CMapInstancePath place;
	place.AddToTail(outer);
	place.AddToTail(inner);
	auto recordsAtPlace = [&] {
		int records = 0;
		CUtlVector<CMapNode*> tiles;
		CUtlVector<CMapInstancePath> tilePaths;
		for (int cell = 0; cell < side * side; ++cell)
		{
			bench.m_pGrid->CollectCellCloneData(cell, &tiles, &tilePaths);
			for (int n = 0; n < tiles.Count() && n < tilePaths.Count(); ++n)
			{
				auto* mesh = dynamic_cast<CMapMeshBase*>(tiles[n]);
				CMapInstancePath path = place;
				path.AppendPath(tilePaths[n]);
				records += mesh && mesh->FindInstanceData(path) ? 1 : 0;
			}
		}
		return records;
	};
	int dressed = 0;
	for (auto _ : state)
	{
		outer->SetTarget(map);
		state.PauseTiming();
		dressed = recordsAtPlace();
		state.ResumeTiming();
		outer->SetTarget(empty);
	}
	if (dressed != side * side || recordsAtPlace() != 0)
	{
		state.SkipWithError("the relink did not dress every cell at the place and take the records off again");
		return;
	}
	state.SetItemsProcessed(state.iterations() * int64_t(side) * side * placeCount);
	state.counters["places"] = double(placeCount);
}
BENCHMARK(BM_OrraGridRelinkedUnderInstances)
	->Args({8, 1})
	->Args({16, 1})
	->Args({32, 1})
	->Args({64, 1})
	->Args({16, 4})
	->Args({16, 16})
	->Unit(benchmark::kMillisecond);

// The fade groups of a grid whose every cell answers the same fade group id, so that one group spans the grid: the
// flood visits each cell once per neighbour and adds it to the group once. Sides 32 to 256; the time per cell should
// stay flat.
class COrraBenchUniformFadeIds : public IOrraFadeGroupIdSource
{
public:
	void CollectFadeGroupIds(int /*cell*/, CUtlVector<int>* ids) override { ids->AddToTail(3); }
};

void BM_OrraFadeGroups(benchmark::State& state)
{
	const int side = int(state.range(0));
	CTileGridData grid;
	grid.SetDimensions(side, side);
	grid.SetCellSize(Vec2D<float>(256.0f, 256.0f));
	COrraBenchUniformFadeIds source;
	int64_t cells = 0;
	for (auto _ : state)
	{
		CUtlVector<TileFadeGroup_t> groups;
		BuildOrraFadeGroups(grid, &source, &groups);
		if (groups.Count() != 1 || groups[0].m_Cells.Count() != side * side)
		{
			state.SkipWithError("the grid did not make one group of every cell");
			return;
		}
		cells += int64_t(side) * side;
	}
	state.SetItemsProcessed(cells);
}
BENCHMARK(BM_OrraFadeGroups)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
} // namespace
