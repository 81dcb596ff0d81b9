// The grid's own side of its textures, grass points and bake pieces: textures made for its size and filled per cell
// (hidden cells keep theirs), the game kind that keeps no textures, the cell's blend records and object points, and
// water regions and global maps from the live data.
#include "mapdoctestsupport.h"
#include "orrarenderdevicetestsupport.h"

#include <bitmap/imageformat.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/tiles/mapglobaltilegridmaps.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <plinth0/strtools_math.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Builds a fresh document and an empty render device for each test, so that a layered tile grid
// can make and fill textures whose texels can be read back. A test adds a grid with AddGrid, edits
// its live cells, vertices or blend lattice, calls one grid operation and compares the result with
// numbers worked out from the grid's size. The feature set of the active game config is shared
// state: it is saved on the way in and put back on the way out.
class OrraGridPiecesTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_nSavedFeatureSet = GetActiveGameConfig()->m_nGameFeatureSet;
		m_pDevice = OrraEmptyRenderDevice();
		// A failed assert leaves SetUp at once and the test body is skipped, but TearDown still
		// runs; the feature set is therefore saved before this line, or TearDown would write back
		// 0.
		ASSERT_NE(m_pDevice, nullptr);
		SetOrraGridRenderDevice(m_pDevice);
	}
	void TearDown() override
	{
		// The grid code is detached from the device, and the feature set restored, while the
		// document still exists; otherwise a test that sets 6 would change the ones after it.
		SetOrraGridRenderDevice(nullptr);
		GetActiveGameConfig()->m_nGameFeatureSet = m_nSavedFeatureSet;
		MapDocTest::TearDown();
	}
	CMapOrraTileGrid* AddGrid(int width, int height)
	{
		CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
		// EXPECT rather than ASSERT, because gtest's fatal asserts cannot be used in a function
		// that returns a value.
		EXPECT_NE(grid, nullptr);
		m_pDoc->AddObject(grid, nullptr);
		grid->Resize(width, height);
		return grid;
	}
	// Reads the whole texture back and returns one texel's four channels as ints, so that a
	// failure prints numbers. The side must be the texture's real one: texel (32, 64) of side 80
	// starts at byte 4 * (32 + 80 * 64) = 20608.
	std::vector<int> Texel(RenderTextureHandle_t texture, int side, int x, int y)
	{
		std::vector<uint8> texels(size_t(side) * side * 4);
		EXPECT_TRUE(m_pDevice->ReadTexture(texture, IMAGE_FORMAT_RGBA8888, texels.data(), texels.size()));
		const size_t at = size_t(4 * (x + side * y));
		return std::vector<int>(texels.begin() + at, texels.begin() + at + 4);
	}

	IRenderDevice* m_pDevice = nullptr;
	int32 m_nSavedFeatureSet = 0;
};
} // namespace

TEST_F(OrraGridPiecesTest, CellUpdatesFillTheirBoxAndHiddenCellsKeepTheirTexels)
{
	CMapOrraTileGrid* grid = AddGrid(3, 5);
	ASSERT_EQ(grid->GetCellGrid().GetWidth(), 3);
	grid->RefreshTexturesAndGlobalLights(3, 5);
	const RenderTextureHandle_t flow = grid->GetTextures().GetTexture(COrraGridTextures::WATER_FLOW_MAP);
	const RenderTextureHandle_t fog = grid->GetTextures().GetTexture(COrraGridTextures::FOG_OPACITY);
	ASSERT_NE(flow, RENDER_TEXTURE_HANDLE_INVALID);
	ASSERT_NE(fog, RENDER_TEXTURE_HANDLE_INVALID);
	RenderTextureCreateDesc_t desc;
	ASSERT_TRUE(m_pDevice->GetTextureDesc(flow, desc));
	// The longer side decides: 5 cells at 16 texels each make 80, where the width of 3 cells would
	// give only 48.
	EXPECT_EQ(desc.m_nWidth, 80);

	// Cell (2, 4): blend vertex (16, 32) is its record 0.
	const int cell = grid->GetCellGrid().GetCellIndex(2, 4);
	CUtlVector<CMapOrraTileGrid::BlendVertex_t>& lattice = grid->GetBlendData().GetVertices();
	// Each cell spans 8 lattice steps and neighbours share their border vertices: 3 * 8 + 1 = 25
	// columns and 5 * 8 + 1 = 41 rows.
	ASSERT_EQ(lattice.Count(), 25 * 41);
	for (CMapOrraTileGrid::BlendVertex_t& v : lattice)
	{
		v.m_nFlow[0] = 255;
		v.m_nFogOpacity = 255;
	}
	lattice[16 + 25 * 32].m_nFlow[0] = 0;
	lattice[16 + 25 * 32].m_nFogOpacity = 0;
	CUtlVector<CMapOrraTileGrid::BlendVertex_t> records;
	grid->GatherCellBlendRecords(cell, &records);
	// A cell's records are its 9 x 9 vertices, so record 80 is the opposite corner, lattice vertex
	// (24, 40), which still holds 255.
	ASSERT_EQ(records.Count(), 81);
	EXPECT_EQ(records[0].m_nFlow[0], 0);
	EXPECT_EQ(records[80].m_nFlow[0], 255);

	grid->GetCells()[cell].m_nHidden = 1;
	grid->UpdateFlowMap(cell, records);
	grid->UpdateFogOpacity(cell, records);
	EXPECT_EQ(Texel(flow, 80, 32, 64), std::vector<int>({10, 20, 0, 0})) << "a hidden cell keeps its texels";

	grid->GetCells()[cell].m_nHidden = 0;
	grid->UpdateFlowMap(cell, records);
	grid->UpdateFogOpacity(cell, records);
	// The texel centre lies a quarter step from record 0 both ways, so that record weighs 0.75 *
	// 0.75 = 0.5625; the others give 255 * 0.4375 = 111.56, cut to 111.
	EXPECT_EQ(Texel(flow, 80, 32, 64)[0], 111);
	EXPECT_EQ(Texel(fog, 80, 32, 64), std::vector<int>({255, 111, 255, 255}));
	// Column 31 is the last one of cell (1, 4), so the upload stopped at the updated cell's
	// border.
	EXPECT_EQ(Texel(flow, 80, 31, 64), std::vector<int>({10, 20, 0, 0}));

	// Out of range cells and short record lists upload nothing.
	CUtlVector<CMapOrraTileGrid::BlendVertex_t> shortList;
	grid->UpdateFlowMap(0, shortList);
	// A 3 x 5 grid has cells 0 to 14, which makes 15 the first index past the end.
	grid->UpdateFlowMap(15, records);
	EXPECT_EQ(Texel(flow, 80, 0, 0), std::vector<int>({10, 20, 0, 0}));
}

TEST_F(OrraGridPiecesTest, AGameKindWithItsOwnTexturesGetsNone)
{
	GetActiveGameConfig()->m_nGameFeatureSet = 6;
	CMapOrraTileGrid* grid = AddGrid(2, 2);
	grid->RefreshTexturesAndGlobalLights(2, 2);
	EXPECT_EQ(grid->GetTextures().GetTexture(COrraGridTextures::FOG_OPACITY), RENDER_TEXTURE_HANDLE_INVALID);
	GetActiveGameConfig()->m_nGameFeatureSet = 0;
	// The same grid gets its textures now, so the game kind is looked up at each refresh and not
	// fixed when the grid is made.
	grid->RefreshTexturesAndGlobalLights(2, 2);
	EXPECT_NE(grid->GetTextures().GetTexture(COrraGridTextures::FOG_OPACITY), RENDER_TEXTURE_HANDLE_INVALID);
}

TEST_F(OrraGridPiecesTest, ObjectPointsOfACell)
{
	CMapOrraTileGrid* grid = AddGrid(2, 2);
	int points[25];
	grid->GetCellObjectPoints(grid->GetCellGrid().GetCellIndex(1, 1), points);
	// The lattice is 9 x 9; cell (1, 1) covers columns and rows 4..8.
	EXPECT_EQ(points[0], 4 + 9 * 4);
	// Five points along X come before the next row: entry 0 is 40, entry 4 is 44 and entry 24 is
	// 80, the last point of the 81.
	EXPECT_EQ(points[4], 8 + 9 * 4);
	EXPECT_EQ(points[24], 8 + 9 * 8);
	// Cell 7 does not exist in a 2 x 2 grid. The array still holds the previous cell's points, so
	// the -1 must come from this call.
	grid->GetCellObjectPoints(7, points);
	EXPECT_EQ(points[12], -1);
}

TEST_F(OrraGridPiecesTest, WaterRegionsAndGlobalMapsFromTheLiveData)
{
	CMapOrraTileGrid* grid = AddGrid(2, 1);
	// Vertices 3 x 2; water at vertex 0 and, on another level, at vertex 5.
	CUtlVector<OrraVertex_t>& vertices = grid->GetVertices();
	ASSERT_EQ(vertices.Count(), 6);
	vertices[0].m_nWater = 1;
	vertices[5].m_nWater = 1;
	// The two cells touch, so only the different level keeps their water from joining into one
	// region.
	vertices[5].m_nHeight = 2;
	CUtlVector<CUtlVector<int>> regions;
	grid->CollectWaterRegions(&regions);
	ASSERT_EQ(regions.Count(), 2);
	EXPECT_EQ(regions[0].Count(), 1);
	EXPECT_EQ(regions[0][0], 0);
	EXPECT_EQ(regions[1][0], 1);

	CMapNode* container = AddNode("container");
	grid->ExportGlobalTileGridMaps(container);
	CUtlVector<CMapNode*> found;
	container->CollectDescendants(&found, "CMapGlobalTileGridMaps", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(found.Count(), 1);
	const CMapGlobalTileGridMaps* maps = static_cast<CMapGlobalTileGridMaps*>(found[0]);
	// Unlike the square textures, the maps follow each side of the grid: 2 * 16 by 1 * 16.
	EXPECT_EQ(maps->GetWidth(), 32);
	EXPECT_EQ(maps->GetHeight(), 16);
	EXPECT_EQ(maps->GetFlowMapValues()[0], 10) << "the default blend record's flow";
	EXPECT_EQ(maps->GetFlowMapValues()[1], 20);
}

TEST_F(OrraGridPiecesTest, TheBakeMakesOneContainerPerLayerAndLeavesTheActiveLayerLive)
{
	CMapOrraTileGrid* grid = AddGrid(0, 0);
	grid->AddLayer("ground", nullptr);
	grid->SetActiveLayer(0);
	grid->Resize(2, 2);
	grid->GetVertices()[0].m_nWater = 1;
	// Puts the live water vertex into the stored "ground" layer before "summer" is added from that
	// same layer.
	grid->StoreLayer(grid->GetActiveLayer());
	grid->AddLayer("summer", grid->GetActiveLayer());
	grid->SetValue("skyboxMapPath2", "maps/sky_missing.zmap");
	grid->SetValue("baseMapPath", "maps/base.zmap");

	EXPECT_EQ(grid->CreateGroupFromTiles(), 1);
	EXPECT_EQ(grid->GetActiveLayerIndex(), 0) << "the active layer is baked last";
	EXPECT_EQ(grid->GetVertices()[0].m_nWater, 1);
	EXPECT_STREQ(m_pDoc->GetWorld()->GetBaseMapPath(), "maps/base.zmap");

	// The containers sit beside the grid; the cells' and slots' baked groups sit inside them.
	CUtlVector<CMapNode*> groups, layers, prefabs;
	CUtlVector<CMapNode*> top;
	// Only direct children are wanted; the baked groups nested inside the containers would
	// otherwise be counted too.
	m_pDoc->GetWorld()->GetChildren(&top);
	for (CMapNode* node : top)
	{
		if (node->IsMapClass("CMapGroup"))
			groups.AddToTail(node);
		else if (node->IsMapClass("CMapWorldLayer"))
			layers.AddToTail(node);
		else if (node->IsMapClass("CMapPrefab"))
			prefabs.AddToTail(node);
	}
	// These counts must hold before the loop below takes the first entry of both lists.
	ASSERT_EQ(groups.Count(), 1);
	ASSERT_EQ(layers.Count(), 1);
	EXPECT_STREQ(layers[0]->GetName(), "summer");
	for (CMapNode* container : {groups[0], layers[0]})
	{
		CUtlVector<CMapNode*> maps;
		container->CollectDescendants(&maps, "CMapGlobalTileGridMaps", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
		EXPECT_EQ(maps.Count(), 1) << container->GetName();
	}
	ASSERT_EQ(prefabs.Count(), 1);
	const float c = 0.75f * g_flConfigMaxCoord;
	EXPECT_EQ(prefabs[0]->GetOriginValue(), Vector(-c, -c, -c)) << "slot 2's corner";
	EXPECT_FALSE(prefabs[0]->ContributesToRayTraceEnvironment());

	// This grid is never added to the document, so the bake has no place for its containers and
	// reports 0.
	CMapOrraTileGrid* detached = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "detached", __FILE__, __LINE__);
	EXPECT_EQ(detached->CreateGroupFromTiles(), 0) << "no document";
}
