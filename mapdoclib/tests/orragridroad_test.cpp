// The layered grid's road from a saved map to a shown grid, through nothing but the document: loading the map
// registers the grid, which takes its layer, places its tiles, and updates its painted cell: blend streams on the
// cell's tile meshes, flow and fog texels, and grass from the cell's material set.
#include "orragridtestsupport.h"
#include "orratestsupport.h"
#include "orrarenderdevicetestsupport.h"

#include <bitmap/imageformat.h>
#include <datamodel/datamodel.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/mapgrasstile.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/nodeinstancerenderdata.h>
#include <mapdoclib/tiles/orragroundupdate.h>
#include <meshutils/polygonmeshstreams.h>
#include <testsupport/materialmod.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kOrraRoadSetsPath = "maps/tiles/orra_road_sets.zmap";

class OrraRoadTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		m_pDevice = OrraEmptyRenderDevice();
		ASSERT_NE(m_pDevice, nullptr);
		SetOrraGridRenderDevice(m_pDevice);
		ASSERT_TRUE(m_Mod.IsReady());
		m_GrassMaterial = m_Mod.WriteMaterial("road_grass.zmat", "");
		WriteRoadSetsMap();
	}
	void TearDown() override
	{
		m_pLoadedDoc.reset();
		SetOrraGridRenderDevice(nullptr);
		TileFixtureTest::TearDown();
	}

	// One "Ground" set: a tile "flat" (a 16-unit box mesh), and material set 0 growing grass type 0 on every blend
	// layer.
	void WriteRoadSetsMap()
	{
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.NewMap(MapPath(kOrraRoadSetsPath).c_str()));
		auto* ground = static_cast<CMapTileSet*>(tiletest::MakeFixtureNode(&doc, "CMapTileSet", "Ground", nullptr));
		ASSERT_NE(ground, nullptr);
		constexpr int kTile = TILE_COMPONENT_BIT_TILE;
		constexpr int kCorners = TILE_COMPONENT_BIT_CORNERS;
		orragridtest::AddProperty(ground, "height", {"0", "128", "256"}, kTile | kCorners);
		orragridtest::AddProperty(ground, "path", {"no", "yes"}, kTile | kCorners | TILE_COMPONENT_BIT_EDGES);
		orragridtest::AddProperty(
			ground, "water", {"no", "yes"}, kTile, TILE_PROPERTY_TARGET_TILE | TILE_PROPERTY_TARGET_REQUIREMENTS);
		CMapTile* flat = tiletest::AddFixtureTile(&doc, ground, "flat", Vector(0, 0, 0), 16);
		ASSERT_NE(flat, nullptr);

		CTileSetMaterialSet* meadow = ground->AddMaterialSet("meadow");
		CTileSetGrassParameters* params = orratest::NewGrassParameters(&doc, 0, 0xF, 0.5f);
		ASSERT_NE(params, nullptr);
		params->SetGrassMaterialName(0, m_GrassMaterial.c_str());
		meadow->SetGrassParams(params);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}

	// A 3 x 3 grid on the sets whose corner cell 8 is painted: layer 1 full, flow x 255, fog opacity 0, height 10
	// units up. Cell 0 at the other corner shares none of its blend vertices.
	void SaveRoadGrid()
	{
		NewDocument();
		CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "terrain", __FILE__, __LINE__);
		ASSERT_NE(grid, nullptr);
		m_pDoc->AddObject(grid, nullptr);
		grid->SetDimensions(3, 3);
		grid->SetTileSetMapPath(0, kOrraRoadSetsPath);
		ASSERT_EQ(grid->GetState(), 2);
		ASSERT_NE(grid->GetGroundSet(0), nullptr);
		for (int cell = 0; cell < 9; ++cell)
			ASSERT_NE(grid->GetCellTile(cell), nullptr) << "the new grid is filled with the set's tile: " << cell;
		CUtlVector<OrraBlendVertex_t>& lattice = grid->GetBlendData().GetVertices();
		ASSERT_EQ(lattice.Count(), 25 * 25);
		for (int j = 16; j <= 24; ++j)
		{
			for (int i = 16; i <= 24; ++i)
			{
				OrraBlendVertex_t& v = lattice[i + 25 * j];
				v.m_nFlags = ORRA_BLEND_FLAG_LAYER1;
				v.m_nOpacity[0] = 255;
				v.m_nFlow[0] = 255;
				v.m_nFogOpacity = 0;
				v.m_nHeight = 138;
			}
		}
		ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
		std::filesystem::copy_file(MapPath("doc.zmap"), MapPath("road.zmap"));
		m_pDoc.reset();
	}

	// A 3 x 3 grid on the sets whose cell 0 has a path on its -Y edge, one end of which (vertex 0) is under water.
	void SaveWaterPathGrid()
	{
		NewDocument();
		CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "terrain", __FILE__, __LINE__);
		ASSERT_NE(grid, nullptr);
		m_pDoc->AddObject(grid, nullptr);
		grid->SetDimensions(3, 3);
		grid->SetTileSetMapPath(0, kOrraRoadSetsPath);
		ASSERT_TRUE(grid->HasWater()) << "the set's water property applies to whole tiles";
		int edges[4];
		grid->GetGridData().GetCellEdges(0, edges);
		grid->GetEdges()[edges[0]] = kOrraEdgePath;
		grid->GetVertices()[0].m_nWater = 1;
		ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
		std::filesystem::copy_file(MapPath("doc.zmap"), MapPath("road.zmap"));
		m_pDoc.reset();
	}

	CMapOrraTileGrid* LoadRoadGrid()
	{
		m_pLoadedDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		EXPECT_TRUE(CMapDoc::LoadMap(m_pLoadedDoc.get(), MapPath("road.zmap").c_str()));
		return dynamic_cast<CMapOrraTileGrid*>(m_pLoadedDoc->GetWorld()->FindNodeByName("terrain"));
	}

	std::vector<int> RoadTexel(RenderTextureHandle_t texture, int x, int y)
	{
		constexpr int kSide = 48; // 16 texels per cell side
		std::vector<uint8> texels(size_t(kSide) * kSide * 4);
		EXPECT_TRUE(m_pDevice->ReadTexture(texture, IMAGE_FORMAT_RGBA8888, texels.data(), texels.size()));
		const size_t at = size_t(4 * (x + kSide * y));
		return std::vector<int>(texels.begin() + at, texels.begin() + at + 4);
	}

	static CMapMeshBase* RoadCellMesh(CMapOrraTileGrid* grid, int cell)
	{
		CUtlVector<CMapNode*> tiles;
		CUtlVector<CMapInstancePath> tilePaths;
		grid->CollectCellCloneData(cell, &tiles, &tilePaths);
		for (CMapNode* node : tiles)
		{
			if (auto* mesh = dynamic_cast<CMapMeshBase*>(node))
				return mesh;
		}
		return nullptr;
	}

	// The per-instance record the cell's tile mesh keeps for the grid's first instance path, or null.
	static const CNodeInstanceRenderData* RoadCellRecord(CMapOrraTileGrid* grid, int cell)
	{
		CUtlVector<CMapNode*> tiles;
		CUtlVector<CMapInstancePath> tilePaths;
		grid->CollectCellCloneData(cell, &tiles, &tilePaths);
		CUtlVector<CMapInstancePath> gridPaths;
		CMapNode::GetInstancePaths(grid, &gridPaths, 0);
		for (int n = 0; n < tiles.Count(); ++n)
		{
			auto* mesh = dynamic_cast<CMapMeshBase*>(tiles[n]);
			if (!mesh || gridPaths.Count() == 0)
				continue;
			CMapInstancePath path = gridPaths[0];
			path.AppendPath(tilePaths[n]);
			if (const CNodeInstanceRenderData* record = mesh->FindInstanceData(path))
				return record;
		}
		return nullptr;
	}

	testsupport::CMaterialTestMod m_Mod;
	std::string m_GrassMaterial;
	IRenderDevice* m_pDevice = nullptr;
	std::unique_ptr<CMapDoc> m_pLoadedDoc;
};
} // namespace

TEST_F(OrraRoadTest, ALoadedGridShowsItsTilesPaintAndGrass)
{
	SaveRoadGrid();
	CMapOrraTileGrid* grid = LoadRoadGrid();
	ASSERT_NE(grid, nullptr);
	EXPECT_EQ(grid->GetState(), 2);
	ASSERT_EQ(grid->GetCellCount(), 9);
	ASSERT_NE(grid->GetTileSet(0, "Ground"), nullptr);
	ASSERT_NE(grid->GetGroundSet(0), nullptr);
	ASSERT_GT(grid->GetLayers().GetLayer(0)->m_CellConfiguration.Count(), 4);

	// Tiles: every cell shows the set's tile again.
	for (int cell = 0; cell < 9; ++cell)
	{
		CMapTile* tile = grid->GetCellTile(cell);
		EXPECT_STREQ(tile ? tile->GetName() : "", "flat") << cell;
	}

	// Paint: only the painted cell's tile mesh carries overrides, its positions moved up by the painted height.
	const CNodeInstanceRenderData* painted = RoadCellRecord(grid, 8);
	ASSERT_NE(painted, nullptr);
	const PolygonMeshStreamId_t position =
		RoadCellMesh(grid, 8)->GetMesh().GetVertexData().GetStreamTable().GetStandardStream(PMSA_POSITION);
	const auto* moved = painted->FindStream(position, 0);
	ASSERT_NE(moved, nullptr);
	ASSERT_GT(moved->GetValueCount(), 0);
	float highest = moved->GetFloats()[2];
	for (int n = 2; n < moved->GetValueCount(); n += 3)
		highest = moved->GetFloats()[n] > highest ? moved->GetFloats()[n] : highest;
	EXPECT_FLOAT_EQ(highest, 26.0f) << "the 16-unit box raised by 10";
	EXPECT_EQ(RoadCellRecord(grid, 0), nullptr) << "an unpainted cell is not visited";
	EXPECT_NE(grid->GetCellUpdateFlags(8) & 8, 0) << "the painted cell's meshes carry overrides";

	// Textures: the painted cell's box of the flow and fog textures took its records, the others keep the fill.
	const RenderTextureHandle_t flow = grid->GetTextures().GetTexture(COrraGridTextures::WATER_FLOW_MAP);
	const RenderTextureHandle_t fog = grid->GetTextures().GetTexture(COrraGridTextures::FOG_OPACITY);
	ASSERT_NE(flow, RENDER_TEXTURE_HANDLE_INVALID);
	ASSERT_NE(fog, RENDER_TEXTURE_HANDLE_INVALID);
	EXPECT_EQ(RoadTexel(flow, 40, 40)[0], 255);
	EXPECT_EQ(RoadTexel(flow, 8, 8), std::vector<int>({10, 20, 0, 0}));
	EXPECT_NE(RoadTexel(fog, 40, 40), RoadTexel(fog, 8, 8));

	// Grass: the painted cell's material set grows grass, and its tile sits under the grid's container.
	CGrassTileManager& grass = grid->GetGrassTileManager();
	ASSERT_EQ(grass.GetCount(), 9);
	CMapGrassTile* tile = grass.GetTile(8);
	ASSERT_NE(tile, nullptr);
	CMapWorld* container = grid->GetContainer();
	ASSERT_NE(container, nullptr);
	bool underContainer = false;
	for (int i = 0; i < container->GetChildCount(); ++i)
		underContainer = underContainer || container->GetChild(i) == tile;
	EXPECT_TRUE(underContainer);
	EXPECT_EQ(tile->GetParent(), grid) << "a managed tile answers its grid";
	EXPECT_EQ(grass.GetTile(0), nullptr) << "a cell the update does not visit grows nothing";
}

// The first registration loads the layer before the grid works out whether its sets have water: that build still
// counts the path edge beside water and paints it; the next update of the cell no longer counts it and drops it.
TEST_F(OrraRoadTest, TheRegistrationBuildRunsWithTheWaterFlagItHadBefore)
{
	orratest::CConVarScope scope;
	ASSERT_TRUE(scope.Set("dravik_orra_path_opacity", "1", "0"));
	SaveWaterPathGrid();
	CMapOrraTileGrid* grid = LoadRoadGrid();
	ASSERT_NE(grid, nullptr);
	ASSERT_EQ(grid->GetState(), 2);
	EXPECT_TRUE(grid->HasWater());
	EXPECT_NE(grid->GetCellUpdateFlags(0) & 8, 0) << "the registration build painted the path beside water";
	EXPECT_NE(RoadCellRecord(grid, 0), nullptr);

	bool path[4];
	EXPECT_EQ(grid->CountPathEdges(0, path), 0);
	grid->UpdateCell(0, false);
	EXPECT_EQ(grid->GetCellUpdateFlags(0) & 8, 0) << "the next update drops what it painted";
	EXPECT_EQ(RoadCellRecord(grid, 0), nullptr);
}

// The tile meshes are shared by every grid that shows the set's tiles: the records a grid's cells keep on them go when
// the grid is no longer shown under its instance paths, and come back when it is.
TEST_F(OrraRoadTest, LeavingItsInstancePathsTakesTheCellsRecordsOffTheSharedMeshes)
{
	SaveRoadGrid();
	CMapOrraTileGrid* grid = LoadRoadGrid();
	ASSERT_NE(grid, nullptr);
	CMapMeshBase* mesh = RoadCellMesh(grid, 8);
	ASSERT_NE(mesh, nullptr);
	const int painted = mesh->GetInstanceDataCount();
	ASSERT_GT(painted, 0) << "the painted corner and the cells sharing its border vertices";

	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(grid, &paths, 0);
	grid->UpdateInstancePathPresence(m_pLoadedDoc.get(), paths, false);
	EXPECT_EQ(mesh->GetInstanceDataCount(), 0);
	EXPECT_EQ(RoadCellRecord(grid, 8), nullptr);
	grid->UpdateInstancePathPresence(m_pLoadedDoc.get(), paths, true);
	EXPECT_EQ(mesh->GetInstanceDataCount(), painted);
	EXPECT_NE(RoadCellRecord(grid, 8), nullptr);

	// Taken out of the document (kept for an undo), the grid leaves nothing behind on the meshes.
	m_pLoadedDoc->RemoveObject(grid, MAPDOC_REMOVE_KEEP_ELEMENT);
	EXPECT_EQ(mesh->GetInstanceDataCount(), 0);
	m_pLoadedDoc->AddObject(grid, nullptr);
	EXPECT_EQ(mesh->GetInstanceDataCount(), painted) << "back in the document the cells are dressed again";
}

namespace
{
// The per-instance records the grid's cells keep on their tile meshes for one place of the grid.
int CellRecordsAt(CMapOrraTileGrid* grid, const CMapInstancePath& place)
{
	int records = 0;
	for (int cell = 0; cell < grid->GetCellCount(); ++cell)
	{
		CUtlVector<CMapNode*> tiles;
		CUtlVector<CMapInstancePath> tilePaths;
		grid->CollectCellCloneData(cell, &tiles, &tilePaths);
		for (int n = 0; n < tiles.Count() && n < tilePaths.Count(); ++n)
		{
			auto* mesh = dynamic_cast<CMapMeshBase*>(tiles[n]);
			CMapInstancePath path = place;
			path.AppendPath(tilePaths[n]);
			records += mesh && mesh->FindInstanceData(path) ? 1 : 0;
		}
	}
	return records;
}

CMapInstancePath PlaceThrough(std::initializer_list<CMapNode*> instances)
{
	CMapInstancePath place;
	for (CMapNode* instance : instances)
		place.AddToTail(instance);
	return place;
}
} // namespace

// The grid keeps its cells' records for each place it is seen at whether it is itself the map an instance shows, lies
// in a group an instance shows, or in the map of instances inside another's map (met once per instance there):
// relinking the outer instance away and back takes the records of its places off the meshes and brings them back.
TEST_F(OrraRoadTest, RelinkingAnInstanceTakesAndRebuildsTheRecordsOfTheGridItShowsAtAnyDepth)
{
	SaveRoadGrid();
	struct Case_t
	{
		const char* m_pName;
		bool m_bInAGroup;
		int m_nInnerInstances; // instances of the group inside the map the outer instance shows
	};
	const Case_t cases[] = {
		{"the grid itself", false, 0},
		{"a group holding the grid", true, 0},
		{"a map showing the group", true, 1},
		{"a map showing the group twice", true, 2},
	};
	for (const Case_t& test : cases)
	{
		SCOPED_TRACE(test.m_pName);
		CMapOrraTileGrid* grid = LoadRoadGrid();
		ASSERT_NE(grid, nullptr);
		CMapDoc* doc = m_pLoadedDoc.get();
		const int painted = CellRecordsAt(grid, CMapInstancePath());
		ASSERT_GT(painted, 0) << "seen directly, the painted cells keep their records";
		CMapNode* empty = tiletest::MakeFixtureNode(doc, "CMapGroup", "empty", nullptr);
		auto* outer = static_cast<CMapInstance*>(tiletest::MakeFixtureNode(doc, "CMapInstance", "outer", nullptr));
		ASSERT_NE(empty, nullptr);
		ASSERT_NE(outer, nullptr);

		CMapNode* shown = grid;
		if (test.m_bInAGroup)
		{
			CMapNode* holder = tiletest::MakeFixtureNode(doc, "CMapGroup", "holder", nullptr);
			ASSERT_NE(holder, nullptr);
			grid->SetParent(holder);
			ASSERT_EQ(grid->GetParent(), holder);
			shown = holder;
		}
		std::vector<CMapInstancePath> places;
		if (test.m_nInnerInstances)
		{
			CMapNode* map = tiletest::MakeFixtureNode(doc, "CMapGroup", "map", nullptr);
			for (int i = 0; i < test.m_nInnerInstances; ++i)
			{
				auto* inner =
					static_cast<CMapInstance*>(tiletest::MakeFixtureNode(doc, "CMapInstance", "inner", map));
				ASSERT_NE(inner, nullptr);
				inner->SetTarget(shown);
				ASSERT_EQ(inner->GetTargetNode(0), shown);
				places.push_back(PlaceThrough({outer, inner}));
			}
			shown = map;
		}
		else
			places.push_back(PlaceThrough({outer}));

		outer->SetTarget(shown);
		ASSERT_EQ(outer->GetTargetNode(0), shown);
		for (const CMapInstancePath& place : places)
			EXPECT_EQ(CellRecordsAt(grid, place), painted) << "linked, the cells are dressed at each new place";
		// Dressed by the grid itself as well, so that the unlink has records to take away whatever the link did.
		grid->UpdateAllCells(true);
		outer->SetTarget(empty);
		ASSERT_EQ(outer->GetTargetNode(0), empty);
		for (const CMapInstancePath& place : places)
			EXPECT_EQ(CellRecordsAt(grid, place), 0) << "unlinked, the place's records are gone";
		outer->SetTarget(shown);
		for (const CMapInstancePath& place : places)
			EXPECT_EQ(CellRecordsAt(grid, place), painted) << "linked again, they are back";
	}
}
