// Tile choice and placement on the layered tile grid's cells, and the bookkeeping of a slot whose sets are loaded:
// the default fill of a new grid, choices that follow the ground, re-checks, material-set remaps and type lists.
#include "orragridtestsupport.h"

#include <mapdoclib/instances/mapprefabsubinstance.h>

#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/tilematching.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> OrraTilesNames(const CUtlVector<CUtlString>& names)
{
	std::vector<std::string> out;
	for (const CUtlString& name : names)
		out.emplace_back(name.Get());
	return out;
}
} // namespace

TEST_F(OrraGridTest, SlotRefreshFindsTheSetsAndFillsTheTypeLists)
{
	CMapOrraTileGrid* grid = AddOrraGrid(2, 2);
	ASSERT_NE(grid, nullptr);
	grid->RefreshTileSetSlot(0);
	const OrraTileSetSlot_t& slot = grid->GetTileSetSlot(0);
	EXPECT_EQ(slot.m_pGroundSet, grid->GetTileSet(0, "Ground"));
	EXPECT_NE(slot.m_pPropsSet, nullptr);
	EXPECT_NE(slot.m_pTreesSet, nullptr);
	EXPECT_NE(slot.m_pPlantsSet, nullptr);
	EXPECT_EQ(OrraTilesNames(slot.m_PropTypes), (std::vector<std::string>{"none", "rock", "crate"}));
	EXPECT_EQ(OrraTilesNames(slot.m_TreeTypes), (std::vector<std::string>{"none", "oak", "pine"}));
	EXPECT_EQ(OrraTilesNames(slot.m_PlantTypes), (std::vector<std::string>{"none", "fern"}));
	EXPECT_EQ(OrraTilesNames(slot.m_MaterialSets), (std::vector<std::string>{"grass", "rock"}));
	EXPECT_EQ(grid->GetRampRule(), kOrraRampRulePerTile);

	// A slot without a map keeps null sets and its "none" lists; slots outside 0-3 are ignored.
	grid->RefreshTileSetSlot(1);
	EXPECT_EQ(grid->GetTileSetSlot(1).m_pGroundSet, nullptr);
	EXPECT_EQ(OrraTilesNames(grid->GetTileSetSlot(1).m_PropTypes), (std::vector<std::string>{"none"}));
	grid->RefreshTileSetSlot(4);
	grid->RefreshTileSetSlot(-1);
}

TEST_F(OrraGridTest, NewGridTakesADefaultLayerAndTheFirstGroundTileEverywhere)
{
	// Setting the first slot's path loads its map, which is the new grid's first slot refresh.
	CMapOrraTileGrid* grid = AddOrraGrid(3, 2);
	ASSERT_NE(grid, nullptr);
	EXPECT_EQ(grid->GetState(), 2);
	ASSERT_EQ(grid->GetLayers().Count(), 1);
	EXPECT_STREQ(grid->GetLayers().GetLayer(0)->m_Name.Get(), "defaultLayer");
	EXPECT_EQ(grid->GetActiveLayerIndex(), 0);
	for (int cell = 0; cell < grid->GetCellCount(); ++cell)
	{
		EXPECT_STREQ(CellTileName(grid, cell), "flat") << cell;
		EXPECT_TRUE(grid->GetCell(cell)->m_bVisible);
		EXPECT_EQ(grid->GetCell(cell)->m_flHeight, 0.0f);
	}
}

TEST_F(OrraGridTest, CellTileFollowsTheGroundAndKeepsItsChoiceWhileItFits)
{
	CMapOrraTileGrid* grid = AddOrraGrid(2, 2);
	ASSERT_NE(grid, nullptr);
	grid->OnTileSetSlotLoaded(0, false);

	// Cell 0 becomes a ramp one level up on its +Y side, raised by one level as a whole.
	SetLevel(grid, 0, 0, 1);
	SetLevel(grid, 1, 0, 1);
	SetLevel(grid, 1, 1, 2);
	SetLevel(grid, 0, 1, 2);
	EXPECT_FALSE(grid->DoesCellTileStillMatch(0, 0));
	grid->UpdateCellTile(0, TILE_PICK_KEEP_CURRENT, 0, nullptr, 0, nullptr);
	EXPECT_STREQ(CellTileName(grid, 0), "ramp");
	EXPECT_EQ(grid->GetCell(0)->m_flHeight, 128.0f);
	const int orientation = grid->GetCells()[0].m_nOrientation;
	EXPECT_LE(orientation, 3);
	EXPECT_EQ(grid->GetCell(0)->m_flRotation, 90.0f * orientation);
	EXPECT_TRUE(grid->DoesCellTileStillMatch(0, 0));

	// Hiding the cell keeps its tile and hides it.
	grid->GetCells()[0].m_nHidden = 1;
	grid->UpdateCellTile(0, TILE_PICK_KEEP_CURRENT, 0, nullptr, 0, nullptr);
	EXPECT_STREQ(CellTileName(grid, 0), "ramp");
	EXPECT_FALSE(grid->GetCell(0)->m_bVisible);
}

TEST_F(OrraGridTest, UniformPathsLeaveTheOrientationAndUnshownPathsFallBack)
{
	CMapOrraTileGrid* grid = AddOrraGrid(2, 2);
	ASSERT_NE(grid, nullptr);
	grid->OnTileSetSlotLoaded(0, false);
	grid->GetCells()[3].m_nOrientation = 2;
	grid->UpdateCellTile(3, TILE_PICK_FIRST, 0, nullptr, 0, nullptr);
	EXPECT_STREQ(CellTileName(grid, 3), "flat");
	EXPECT_EQ(grid->GetCells()[3].m_nOrientation, 2) << "a tile fitting every way keeps the cell's orientation";

	// One marked edge alone: no tile shows that, so the tiles accepting "no" everywhere stand in.
	const CTileGridData& data = grid->GetGridData();
	grid->GetEdges()[data.GetEdgeIndex(0, 0, TILEGRID_SIDE_POS_X)] = kOrraEdgePath;
	grid->UpdateCellTile(0, TILE_PICK_FIRST, 0, nullptr, 0, nullptr);
	EXPECT_STREQ(CellTileName(grid, 0), "flat");

	// Both side edges marked: the road, turned so that its marked edges lie on them.
	grid->GetEdges()[data.GetEdgeIndex(0, 0, TILEGRID_SIDE_NEG_X)] = kOrraEdgePath;
	grid->UpdateCellTile(0, TILE_PICK_FIRST, 0, nullptr, 0, nullptr);
	EXPECT_STREQ(CellTileName(grid, 0), "road");
	EXPECT_EQ(grid->GetCells()[0].m_nOrientation % 2, 1);
}

TEST_F(OrraGridTest, RecheckReplacesOnlyCellsWhoseTileNoLongerFits)
{
	CMapOrraTileGrid* grid = AddOrraGrid(2, 1);
	ASSERT_NE(grid, nullptr);
	grid->OnTileSetSlotLoaded(0, false);
	SetLevel(grid, 2, 1, 1);
	SetLevel(grid, 2, 0, 1);
	grid->GetCells()[0].m_nVariationId = 77;
	grid->RecheckTileSetSlot(0, 0);
	EXPECT_STREQ(CellTileName(grid, 0), "flat");
	EXPECT_EQ(grid->GetCells()[0].m_nVariationId, grid->GetCellTile(0)->GetVariationId())
		<< "a kept tile hands its variation id to the cell";
	EXPECT_STREQ(CellTileName(grid, 1), "ramp");
}

TEST_F(OrraGridTest, SlotWithoutGroundSetKeepsTilesButRefreshesHeightAndVisibility)
{
	CMapOrraTileGrid* grid = AddOrraGrid(1, 1);
	ASSERT_NE(grid, nullptr);
	grid->OnTileSetSlotLoaded(0, false);
	grid->GetCells()[0].m_nTileSet = 2;
	for (int x = 0; x < 2; ++x)
	{
		for (int y = 0; y < 2; ++y)
			SetLevel(grid, x, y, 3);
	}
	grid->UpdateCellTile(0, TILE_PICK_KEEP_CURRENT, 0, nullptr, 0, nullptr);
	EXPECT_STREQ(CellTileName(grid, 0), "flat");
	EXPECT_EQ(grid->GetCell(0)->m_flHeight, 384.0f);
	EXPECT_FALSE(grid->DoesCellTileStillMatch(0, 0)) << "the tile is not of the cell's slot's Ground set";
}

TEST_F(OrraGridTest, MaterialSetsFollowTheirNamesInLiveCellsAndLayers)
{
	CMapOrraTileGrid* grid = AddOrraGrid(2, 2);
	ASSERT_NE(grid, nullptr);
	grid->OnTileSetSlotLoaded(0, false);
	OrraTileSetSlot_t& slot = grid->GetTileSetSlot(0);
	slot.m_MaterialSets.RemoveAll();
	for (const char* name : {"ROCK", "grass", "gone"})
		slot.m_MaterialSets.AddToTail(CUtlString(name));
	const uint8 before[4] = {0, 1, 2, 7};
	for (int cell = 0; cell < 4; ++cell)
		grid->GetCells()[cell].m_nMaterialSet = before[cell];
	grid->GetCells()[3].m_nTileSet = 1;
	CMapOrraTileGrid::CLayer* layer = grid->GetLayers().GetLayer(0);
	ASSERT_NE(layer, nullptr);
	ASSERT_EQ(layer->m_Cells.Count(), 4);
	for (int cell = 0; cell < 4; ++cell)
		layer->m_Cells[cell].m_nMaterialSet = before[cell];

	grid->RefreshTileSetSlot(0);
	const uint8 expected[4] = {1, 0, 0, 7};
	for (int cell = 0; cell < 4; ++cell)
	{
		EXPECT_EQ(grid->GetCells()[cell].m_nMaterialSet, expected[cell]) << cell;
		EXPECT_EQ(layer->m_Cells[cell].m_nMaterialSet, cell < 3 ? expected[cell] : 0) << "layer cell " << cell;
	}
	EXPECT_EQ(OrraTilesNames(slot.m_MaterialSets), (std::vector<std::string>{"grass", "rock"}));
}

TEST_F(OrraGridTest, TypeListsDropUnusedNamesAndRenumberTheSlotsObjects)
{
	CMapOrraTileGrid* grid = AddOrraGrid(1, 1);
	ASSERT_NE(grid, nullptr);
	OrraTileSetSlot_t& slot = grid->GetTileSetSlot(0);
	// The loaded map already put its prop types in; the test list starts from "none" alone.
	slot.m_PropTypes.RemoveAll();
	slot.m_PropTypes.AddToTail(CUtlString("none"));
	for (const char* name : {"x", "y", "z"})
		slot.m_PropTypes.AddToTail(CUtlString(name));
	ASSERT_GE(grid->GetObjects().Count(), 3);
	grid->GetObjects()[0].m_nPropType = 3;
	grid->GetObjects()[1].m_nPropType = 3;
	grid->GetObjects()[2].m_nTileSet = 1;
	grid->GetObjects()[2].m_nPropType = 2;
	grid->CompactObjectTypeLists(0);
	EXPECT_EQ(OrraTilesNames(slot.m_PropTypes), (std::vector<std::string>{"none", "z"}));
	EXPECT_EQ(grid->GetObjects()[0].m_nPropType, 1);
	EXPECT_EQ(grid->GetObjects()[1].m_nPropType, 1);
	EXPECT_EQ(grid->GetObjects()[2].m_nPropType, 2) << "another slot's objects keep their indices";
}

TEST_F(OrraGridTest, CustomPathTypesKeepTheirIndicesAcrossSlotRefreshes)
{
	CMapOrraTileGrid* grid = AddOrraGrid(1, 1);
	ASSERT_NE(grid, nullptr);
	grid->OnTileSetSlotLoaded(0, false);
	// The slot's name list of custom path types is never filled, so a refresh has nothing to map them by.
	grid->GetTileSetSlot(0).m_CustomPathTypes.AddToTail(CUtlString("lava"));
	grid->GetCells()[0].m_nCustomPathType = 3;
	grid->RefreshTileSetSlot(0);
	EXPECT_EQ(grid->GetCells()[0].m_nCustomPathType, 3);
	EXPECT_EQ(grid->GetLayers().GetLayer(0)->m_Cells[0].m_nCustomPathType, 0) << "stored layers are not touched";
}

TEST_F(OrraGridTest, KeepingTheCurrentTilePlacesNothingAnewAndVariationsDecideAMatch)
{
	CMapOrraTileGrid* grid = AddOrraGrid(1, 1);
	ASSERT_NE(grid, nullptr);
	grid->OnTileSetSlotLoaded(0, false);
	CTileInstanceSet* set = grid->GetCellInstanceSet(0);
	ASSERT_GT(set->GetInstanceCount(), 0);
	const CMapPrefabSubInstance* before = set->GetInstance(0);
	grid->UpdateCellTile(0, TILE_PICK_KEEP_CURRENT, 0, nullptr, 0, nullptr);
	EXPECT_EQ(set->GetInstance(0), before) << "the same tile stays placed as it was";
	grid->UpdateCellTile(0, TILE_PICK_KEEP_CURRENT, 0, nullptr, 1, nullptr);
	EXPECT_STREQ(CellTileName(grid, 0), "flat") << "forcing places the same choice again";

	const uint8 placed = grid->GetCellTile(0)->GetVariationId();
	grid->GetCells()[0].m_nVariationId = static_cast<uint8>(placed == 9 ? 8 : 9);
	EXPECT_TRUE(grid->DoesCellTileStillMatch(0, 0)) << "without the filter variations do not matter";
	EXPECT_FALSE(grid->DoesCellTileStillMatch(0, 1));
	grid->GetCells()[0].m_nVariationId = 255;
	EXPECT_TRUE(grid->DoesCellTileStillMatch(0, 1));
	grid->GetCells()[0].m_nOrientation = 4;
	EXPECT_FALSE(grid->DoesCellTileStillMatch(0, 0)) << "an orientation that is neither 0-3 nor any";
}

// Stored configuration lists are outside data: a block whose length is negative or runs past its list ends the walk,
// and that cell or object slot and every later one load as the empty block "0" (chosen anew), never read beyond the
// list.
TEST_F(OrraGridTest, StoredBlocksThatBreakTheirListLoadAsEmptyBlocks)
{
	CMapOrraTileGrid* grid = AddOrraGrid(2, 1);
	ASSERT_NE(grid, nullptr);
	CMapOrraTileGrid::CLayer* layer = grid->GetActiveLayer();
	ASSERT_NE(layer, nullptr);
	grid->StoreLayer(layer);
	const CUtlVector<int32> whole = layer->m_CellConfiguration;
	ASSERT_GT(whole.Count(), 2);
	const int32 first = whole[0];
	ASSERT_GT(first, 0) << "cell 0's block holds its tile";

	const struct
	{
		const char* m_pszWhat;
		std::vector<int32> m_Cells;
		std::vector<int32> m_Objects;
	} cases[] = {
		{"second block past the end", {first, whole[1], whole[2], 1 << 20}, {1 << 20, 1, 2}},
		{"negative first block", {-7, 1, 2, 3}, {-1, 0, 0}},
		{"largest length", {0x7fffffff, 5, 6, 7}, {0x7fffffff, 0x7fffffff}},
	};
	for (const auto& c : cases)
	{
		layer->m_CellConfiguration.RemoveAll();
		layer->m_CellConfigurationByName.RemoveAll();
		for (int32 v : c.m_Cells)
		{
			layer->m_CellConfiguration.AddToTail(v);
			layer->m_CellConfigurationByName.AddToTail(v);
		}
		layer->m_ObjectConfiguration.RemoveAll();
		layer->m_ObjectConfigurationByName.RemoveAll();
		for (int slot = 0; slot < grid->GetObjectSlotCount(); ++slot)
		{
			const int32 v = c.m_Objects[size_t(slot) % c.m_Objects.size()];
			layer->m_ObjectConfiguration.AddToTail(v);
			layer->m_ObjectConfigurationByName.AddToTail(v);
		}
		grid->LoadLayer(layer);
		for (int cell = 0; cell < 2; ++cell)
			EXPECT_STREQ(CellTileName(grid, cell), "flat") << c.m_pszWhat << ", cell " << cell;

		// What the grid shows afterwards stores again as one well-formed block per item.
		CMapOrraTileGrid::CLayer stored;
		grid->StoreLayer(&stored);
		ASSERT_EQ(stored.m_CellConfiguration.Count(), whole.Count()) << c.m_pszWhat;
		for (int i = 0; i < whole.Count(); ++i)
			EXPECT_EQ(stored.m_CellConfiguration[i], whole[i]) << c.m_pszWhat << ", value " << i;
		int blocks = 0;
		for (int at = 0; at < stored.m_ObjectConfiguration.Count(); at += 1 + stored.m_ObjectConfiguration[at])
			++blocks;
		EXPECT_EQ(blocks, grid->GetObjectSlotCount()) << c.m_pszWhat;
	}
}

// The slot's sets live in its tile object's map: when that map is released or loaded again after another holder of
// the file pushed its changes, the slot lets go of the old sets and takes the new ones.
TEST_F(OrraGridTest, ASlotFollowsItsMapThroughARefreshAndARelease)
{
	CMapOrraTileGrid* grid = AddOrraGrid(2, 2);
	ASSERT_NE(grid, nullptr);
	grid->GetCells()[1].m_nMaterialSet = 1;
	ASSERT_NE(grid->GetTileSetSlot(0).m_pGroundSet, nullptr);

	auto other = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(other.get(), MapPath(orragridtest::kMapPath).c_str()));
	ASSERT_TRUE(GetMapFileManager().PushReferenceChanges(other.get(), true));
	CMapTileSet* reloaded = grid->GetTileSet(0, "Ground");
	ASSERT_NE(reloaded, nullptr);
	EXPECT_EQ(grid->GetTileSetSlot(0).m_pGroundSet, reloaded);
	EXPECT_EQ(grid->GetTileSetSlot(0).m_pPropsSet, grid->GetTileSet(0, "Props"));
	EXPECT_EQ(grid->GetCells()[1].m_nMaterialSet, 1) << "material sets follow their names into the reloaded map";
	grid->GetCells()[0].m_nOrientation = 5;
	SetLevel(grid, 0, 1, 1);
	SetLevel(grid, 1, 1, 1);
	grid->UpdateCellTile(0, TILE_PICK_KEEP_CURRENT, 0, nullptr, 0, nullptr);
	EXPECT_STREQ(CellTileName(grid, 0), "ramp") << "the cell chooses among the reloaded tiles";
	other.reset();

	grid->SetTileSetMapPath(0, "");
	const OrraTileSetSlot_t& slot = grid->GetTileSetSlot(0);
	EXPECT_EQ(slot.m_pGroundSet, nullptr);
	EXPECT_EQ(slot.m_pPropsSet, nullptr);
	EXPECT_EQ(slot.m_pTreesSet, nullptr);
	EXPECT_EQ(slot.m_pPlantsSet, nullptr);
	grid->UpdateCellTile(0, TILE_PICK_KEEP_CURRENT, 0, nullptr, 0, nullptr);
	EXPECT_FALSE(grid->DoesCellTileStillMatch(0, 0));
}
