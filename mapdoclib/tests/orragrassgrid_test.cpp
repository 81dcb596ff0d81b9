// Grass sampling through the grid: the grass parameters come from the material set of the cell's slot's Ground set,
// hidden cells and cells without parameters sample nothing, and the cell's blend records drive the densities.
#include "orratestsupport.h"
#include "tiletestsupport.h"

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/orragrass.h>
#include <mathlib/matrix3x4.h>

#include <gtest/gtest.h>

namespace
{
constexpr const char* kOrraGrassGridMapPath = "maps/tiles/orra_grass_ground.zmap";

class OrraGrassGridTest : public TileFixtureTest
{
protected:
	// A tile-set map whose "Ground" set has material set 0 growing grass type 1 on the base layer, and a tile "stone"
	// holding an entity that keeps grass off 40 units around the tile's origin.
	void WriteGroundMap()
	{
		const std::string path = MapPath(kOrraGrassGridMapPath);
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.NewMap(path.c_str()));
		auto* ground = static_cast<CMapTileSet*>(tiletest::MakeFixtureNode(&doc, "CMapTileSet", "Ground", nullptr));
		ASSERT_NE(ground, nullptr);
		CTileSetMaterialSet* meadow = ground->AddMaterialSet("meadow");
		CTileSetGrassParameters* params = orratest::NewGrassParameters(&doc, 1, 1, 0.5f);
		ASSERT_NE(params, nullptr);
		meadow->SetGrassParams(params);
		CMapNode* stone = tiletest::MakeFixtureNode(&doc, "CMapTile", "stone", ground);
		ASSERT_NE(stone, nullptr);
		auto* rock = static_cast<CMapGameDataNode*>(tiletest::MakeFixtureNode(&doc, "CMapEntity", "rock", stone));
		ASSERT_NE(rock, nullptr);
		rock->SetKeyValue("grass_exclusion_radius", "40");
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}
};
} // namespace

TEST_F(OrraGrassGridTest, TheCellsMaterialSetGrowsItsGrass)
{
	WriteGroundMap();
	NewDocument();
	CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
	ASSERT_NE(grid, nullptr);
	m_pDoc->AddObject(grid, nullptr);
	grid->Resize(2, 1);
	grid->SetTileSetMapPath(0, kOrraGrassGridMapPath);
	ASSERT_NE(grid->GetTileSet(0, "Ground"), nullptr);
	ASSERT_NE(grid->GetCellGrassParameters(0), nullptr);

	CUtlVector<CMapOrraTileGrid::BlendVertex_t> records;
	grid->GatherCellBlendRecords(1, &records);
	ASSERT_EQ(records.Count(), 81);
	const CUtlVector<uint8> noPath;
	const float pathOpacity[3] = {1.0f, 1.0f, 1.0f};
	OrraGrassCellSamples_t samples;
	ASSERT_TRUE(grid->SampleCellGrass(1, records, noPath, pathOpacity, false, &samples));
	ASSERT_EQ(samples.m_Densities.Count(), kOrraGrassSamples);
	// Default records paint no blend layer, so the base layer takes W0 = 1; grass type 1 grows at its weight 0.5.
	EXPECT_FLOAT_EQ(samples.m_Densities[0].y, 0.5f);
	EXPECT_FLOAT_EQ(samples.m_Densities[0].x, 0.0f);
	EXPECT_FLOAT_EQ(samples.m_Densities[255].y, 0.5f);

	struct Case_t
	{
		const char* m_pszWhat;
		int m_nCell;
		uint8 m_nHidden;
		uint8 m_nMaterialSet;
		uint8 m_nSlot;
	};
	const Case_t cases[] = {
		{"hidden cell", 1, 1, 0, 0},
		{"no such material set", 1, 0, 3, 0},
		{"a slot without a map", 1, 0, 0, 2},
		{"no such cell", 9, 0, 0, 0},
	};
	for (const Case_t& c : cases)
	{
		if (grid->GetCellGrid().IsValidCellIndex(c.m_nCell))
		{
			OrraCell_t& cell = grid->GetCells()[c.m_nCell];
			cell.m_nHidden = c.m_nHidden;
			cell.m_nMaterialSet = c.m_nMaterialSet;
			cell.m_nTileSet = c.m_nSlot;
		}
		OrraGrassCellSamples_t none;
		EXPECT_FALSE(grid->SampleCellGrass(c.m_nCell, records, noPath, pathOpacity, false, &none)) << c.m_pszWhat;
		EXPECT_EQ(none.m_Densities.Count(), 0) << c.m_pszWhat;
	}
}

// The samples lie around the cell's centre in the world, where the grid's turn puts it: an entity of the cell's tile
// clears the grass around itself whichever way the grid faces.
TEST_F(OrraGrassGridTest, ExclusionsClearTheSamplesAroundThemOnATurnedGrid)
{
	WriteGroundMap();
	NewDocument();
	CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
	ASSERT_NE(grid, nullptr);
	m_pDoc->AddObject(grid, nullptr);
	grid->SetDimensions(1, 1);
	grid->SetTileSetMapPath(0, kOrraGrassGridMapPath);
	CMapTileSet* ground = grid->GetTileSet(0, "Ground");
	ASSERT_NE(ground, nullptr);
	CMapNode* stone = tiletest::FindFixtureNode(ground, "stone");
	ASSERT_NE(stone, nullptr);
	grid->SetCellTile(0, stone->GetNodeID(), 0, nullptr, true, 0, nullptr);

	const struct
	{
		const char* m_pszWhat;
		QAngle m_Angles;
		Vector m_vCentre; // the cell's centre in the world
	} cases[] = {
		{"unturned", QAngle(0, 0, 0), Vector(128, 128, 0)},
		{"a quarter turn", QAngle(0, 90, 0), Vector(-128, 128, 0)},
		{"a half turn", QAngle(0, 180, 0), Vector(-128, -128, 0)},
	};
	const CUtlVector<uint8> noPath;
	const float pathOpacity[3] = {1.0f, 1.0f, 1.0f};
	for (const auto& c : cases)
	{
		grid->SetOrigin(Vector(0, 0, 0));
		grid->SetAngles(c.m_Angles);
		matrix3x4_t gridToWorld;
		grid->GetLocalMatrix(gridToWorld);
		grid->UpdateCellTransform(0, gridToWorld);
		CUtlVector<OrraGrassExclusion_t> circles;
		grid->CollectGrassExclusions(0, &circles);
		ASSERT_EQ(circles.Count(), 1) << c.m_pszWhat;
		EXPECT_NEAR(circles[0].m_flX, c.m_vCentre.x, 0.01f) << c.m_pszWhat;
		EXPECT_NEAR(circles[0].m_flY, c.m_vCentre.y, 0.01f) << c.m_pszWhat;

		CUtlVector<CMapOrraTileGrid::BlendVertex_t> records;
		grid->GatherCellBlendRecords(0, &records);
		OrraGrassCellSamples_t samples;
		ASSERT_TRUE(grid->SampleCellGrass(0, records, noPath, pathOpacity, false, &samples)) << c.m_pszWhat;
		ASSERT_EQ(samples.m_Densities.Count(), kOrraGrassSamples);
		// Samples (7, 7) and (8, 8) lie 8 units from the centre, (0, 0) and (15, 15) 170 units away.
		EXPECT_FLOAT_EQ(samples.m_Densities[7 + 16 * 7].y, 0.0f) << c.m_pszWhat;
		EXPECT_FLOAT_EQ(samples.m_Densities[8 + 16 * 8].y, 0.0f) << c.m_pszWhat;
		EXPECT_FLOAT_EQ(samples.m_Densities[0].y, 0.5f) << c.m_pszWhat;
		EXPECT_FLOAT_EQ(samples.m_Densities[255].y, 0.5f) << c.m_pszWhat;
	}
}
