// Props, trees and plants of the layered tile grid: ground under a sample, uneven ground and paths that hide
// objects, the choice of object tiles with the tree fallbacks, open ground, snapping and visibility.
#include "orragridtestsupport.h"

#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/orraobjectconfig.h>
#include <mapdoclib/tiles/tilematching.h>

#include <string>

namespace
{
// Flattens the pairs to "name=value;" entries in list order, so one string comparison checks
// names, values, order and count. A null value becomes empty text, because appending a null char
// pointer to a std::string is undefined.
std::string OrraPropsPairsText(const CUtlVector<TilePropertyPair_t>& pairs)
{
	std::string text;
	for (const TilePropertyPair_t& pair : pairs)
		text += std::string(pair.m_Property.Get()) + "=" + (pair.m_Value.Get() ? pair.m_Value.Get() : "") + ";";
	return text;
}
} // namespace

// The grid is 2 x 2 cells with four samples per cell side, 64 units apart, so sample columns run
// from 0 to 8 and sample (4, 4) lies on the middle vertex.
class OrraGridPropsTest : public OrraGridTest
{
protected:
	// The base goes first: it writes the tile-set map and opens the document AddOrraGrid needs. A
	// fatal failure here makes googletest skip the test body, so the tests use m_pGrid without a
	// null check.
	void SetUp() override
	{
		OrraGridTest::SetUp();
		m_pGrid = AddOrraGrid(2, 2);
		ASSERT_NE(m_pGrid, nullptr);
		m_pGrid->OnTileSetSlotLoaded(0, false);
	}
	// Writes the object record only and places no tile; that takes a later UpdateObjectTile.
	// Fields not passed, such as rotation, keep their values. Type 0 means none. The returned slot
	// is column + 9 * row, so (1, 1) gives 10.
	int SetObject(int column, int row, uint8 prop, uint8 tree, uint8 plant, uint8 treeSize = 0)
	{
		const int slot = ObjectSlotIndex(m_pGrid, column, row);
		OrraObject_t& object = m_pGrid->GetObjects()[slot];
		object.m_nPropType = prop;
		object.m_nTreeType = tree;
		object.m_nPlantType = plant;
		object.m_nTreeSize = treeSize;
		return slot;
	}
	// Runs the choice without applying it, so a test can check the decision while the slot still
	// shows its earlier tile.
	int Choose(int slot, int* nodeId)
	{
		TileObjectConfiguration_t configuration;
		m_pGrid->ComputeObjectConfiguration(slot, &configuration);
		return m_pGrid->ChooseObjectTile(configuration, TILE_PICK_FIRST, 0, nodeId);
	}
	CMapOrraTileGrid* m_pGrid = nullptr;
};

TEST_F(OrraGridPropsTest, MostlyLevelGroundSnapsAndUnevenGroundHides)
{
	// Sub-position (1, 1) of cell (0, 0): three corners at level 1 carry 13/16 of the weight.
	SetLevel(m_pGrid, 0, 0, 1);
	SetLevel(m_pGrid, 1, 0, 1);
	SetLevel(m_pGrid, 1, 1, 1);
	// The weights are bilinear: at a quarter of the cell both ways the corners count 9/16, 3/16,
	// 3/16 and 1/16. This corner has 3/16, which leaves 13/16 for level 1.
	SetLevel(m_pGrid, 0, 1, 2);
	const int slot = SetObject(1, 1, 1, 0, 0);
	TileObjectConfiguration_t configuration;
	m_pGrid->ComputeObjectConfiguration(slot, &configuration);
	EXPECT_FALSE(configuration.m_bUneven);
	const Vector position = m_pGrid->GetSampleGroundPosition(slot);
	EXPECT_FLOAT_EQ(position.x, 64.0f);
	EXPECT_FLOAT_EQ(position.y, 64.0f);
	// Interpolation would give (13 * 1 + 3 * 2) / 16 = 1.1875 levels, and 1.1875 * 128 = 152.
	EXPECT_FLOAT_EQ(position.z, 128.0f) << "snapped to level 1, not the slope's 152";
	m_pGrid->UpdateObjectTile(slot, TILE_PICK_FIRST, 0, nullptr);
	EXPECT_STREQ(ObjectTileName(m_pGrid, slot), "prop_rock");
	CTileInstanceSet* set = m_pGrid->GetObjectInstanceSet(slot);
	ASSERT_GT(set->GetInstanceCount(), 0);
	EXPECT_FLOAT_EQ(set->GetInstance(0)->GetOrigin().z, 128.0f);
	EXPECT_TRUE(set->IsVisible());

	// Sub-position (2, 2) between levels 1, 2, 1, 2: two pairs, uneven; the object hides but keeps its record.
	SetLevel(m_pGrid, 1, 1, 2);
	// In the middle of the cell each corner weighs 1/4, so levels 1 and 2 hold half each and
	// neither prevails.
	const int middle = SetObject(2, 2, 1, 0, 0);
	// Starts at 0 so that the -1 below must have been written by the choice.
	int nodeId = 0;
	EXPECT_EQ(Choose(middle, &nodeId), ORRA_OBJECT_CHOICE_HIDE);
	EXPECT_EQ(nodeId, -1);
	m_pGrid->UpdateObjectTile(middle, TILE_PICK_FIRST, 0, nullptr);
	EXPECT_TRUE(m_pGrid->GetObjectInstanceDesc(middle)->m_bHidden);
	EXPECT_FALSE(m_pGrid->IsObjectShown(middle));
}

TEST_F(OrraGridPropsTest, TreesHideOnPathsWhilePropsAndPlantsStay)
{
	// The edge runs under row 0 of cell (0, 0), so sample (1, 0) lies on it. The ground stays
	// level, which leaves the path as the reason for hiding the tree.
	m_pGrid->GetEdges()[m_pGrid->GetGridData().GetEdgeIndex(0, 0, TILEGRID_SIDE_NEG_Y)] = kOrraEdgePath;
	const int slot = ObjectSlotIndex(m_pGrid, 1, 0);
	EXPECT_TRUE(m_pGrid->IsPathAtSample(slot));
	struct Case_t
	{
		uint8 m_nProp, m_nTree, m_nPlant;
		int m_nExpected;
		const char* m_pTile;
	};
	// The order matters, because all cases reuse one slot: the crate is placed, the fern replaces
	// it, and the empty object comes last without an update.
	const Case_t cases[] = {
		{0, 1, 0, ORRA_OBJECT_CHOICE_HIDE, nullptr},
		{2, 0, 0, ORRA_OBJECT_CHOICE_CHOSEN, "prop_crate"},
		{0, 0, 1, ORRA_OBJECT_CHOICE_CHOSEN, "fern_dry"},
		{0, 0, 0, ORRA_OBJECT_CHOICE_NOTHING, nullptr},
	};
	for (const Case_t& c : cases)
	{
		SetObject(1, 0, c.m_nProp, c.m_nTree, c.m_nPlant);
		int nodeId = -1;
		EXPECT_EQ(Choose(slot, &nodeId), c.m_nExpected);
		if (c.m_pTile)
		{
			m_pGrid->UpdateObjectTile(slot, TILE_PICK_FIRST, 0, nullptr);
			EXPECT_STREQ(ObjectTileName(m_pGrid, slot), c.m_pTile);
		}
	}
	// The slot still shows the fern here while its record is already empty, so this call has a
	// tile to clear.
	m_pGrid->UpdateObjectTile(slot, TILE_PICK_FIRST, 0, nullptr);
	EXPECT_STREQ(ObjectTileName(m_pGrid, slot), "") << "an empty object clears its slot";
	EXPECT_EQ(m_pGrid->GetObjects()[slot].m_nVariationId, 255);
}

TEST_F(OrraGridPropsTest, TreesFallBackToTheSizeThenToAnyTree)
{
	OrraTileSetSlot_t& record = m_pGrid->GetTileSetSlot(0);
	record.m_TreeTypes.AddToTail(CUtlString("birch"));
	// A type id is the index in the slot's list, so the entry just added has the id Count() - 1.
	// No tile in the "Trees" set carries this type.
	const uint8 birch = static_cast<uint8>(record.m_TreeTypes.Count() - 1);
	struct Case_t
	{
		uint8 m_nType, m_nSize;
		const char* m_pTile;
	};
	// Oak small and pine large match exactly. Birch has no tile, so size 2 takes the large pine,
	// and size 3 counts as large too. No tile is medium, so size 1 drops the size as well and the
	// first tree, the small oak, wins.
	const Case_t cases[] = {
		{1, 0, "oak_small"},
		{2, 2, "pine_large"},
		{birch, 2, "pine_large"},
		{birch, 3, "pine_large"},
		{birch, 1, "oak_small"},
	};
	for (const Case_t& c : cases)
	{
		const int slot = SetObject(4, 4, 0, c.m_nType, 0, c.m_nSize);
		int nodeId = -1;
		ASSERT_EQ(Choose(slot, &nodeId), ORRA_OBJECT_CHOICE_CHOSEN);
		m_pGrid->UpdateObjectTile(slot, TILE_PICK_FIRST, 0, nullptr);
		EXPECT_STREQ(ObjectTileName(m_pGrid, slot), c.m_pTile) << int(c.m_nType) << " size " << int(c.m_nSize);
	}
}

TEST_F(OrraGridPropsTest, PropertyPairsNameTypesSizesAndWater)
{
	struct Case_t
	{
		OrraObject_t m_Object;
		bool m_bWater;
		int m_nKind;
		const char* m_pExpected;
	};
	// The parameter order differs from SetObject: the tile-set slot comes first, and plant stands
	// before tree.
	auto object = [](uint8 slot, uint8 prop, uint8 plant, uint8 tree, uint8 size) {
		OrraObject_t o;
		o.m_nTileSet = slot;
		o.m_nPropType = prop;
		o.m_nPlantType = plant;
		o.m_nTreeType = tree;
		o.m_nTreeSize = size;
		return o;
	};
	// Type ids count from 1, while sizes count from 0 and 3 still reads as large. An id past the
	// end of the list (prop 9) or a slot without sets (7) yields "none" rather than a failure.
	const Case_t cases[] = {
		{object(0, 2, 0, 0, 0), false, ORRA_OBJECT_PROP, "type=crate;"},
		{object(0, 0, 0, 1, 3), false, ORRA_OBJECT_TREE, "type=oak;size=large;"},
		{object(0, 0, 0, 2, 1), false, ORRA_OBJECT_TREE, "type=pine;size=medium;"},
		{object(0, 0, 1, 0, 0), true, ORRA_OBJECT_PLANT, "type=fern;water=yes;"},
		{object(0, 9, 0, 0, 0), false, ORRA_OBJECT_PROP, "type=none;"},
		{object(7, 1, 0, 0, 0), false, ORRA_OBJECT_PROP, "type=none;"},
	};
	for (const Case_t& c : cases)
	{
		// Filled by hand instead of through ComputeObjectConfiguration, so a case can set water or
		// a foreign slot without changing the grid.
		TileObjectConfiguration_t configuration;
		configuration.m_ObjectRecord = c.m_Object;
		configuration.m_bWater = c.m_bWater;
		EXPECT_EQ(GetOrraObjectKind(c.m_Object), c.m_nKind);
		CUtlVector<TilePropertyPair_t> pairs;
		BuildObjectPropertyPairs(m_pGrid, configuration, c.m_nKind, &pairs);
		EXPECT_EQ(OrraPropsPairsText(pairs), c.m_pExpected);
	}
}

TEST_F(OrraGridPropsTest, RotationSnapsToTheTilesStepAndEdgeObjectsNeverShow)
{
	// Byte 50 is 125 degrees; the crate snaps to 90, the rock does not snap.
	const int snapped = SetObject(2, 2, 2, 0, 0);
	m_pGrid->GetObjects()[snapped].m_nRotation = 50;
	m_pGrid->UpdateObjectTile(snapped, TILE_PICK_FIRST, 0, nullptr);
	ASSERT_STREQ(ObjectTileName(m_pGrid, snapped), "prop_crate");
	// 125 / 90 is about 1.39 steps, which snaps to one step of 90.
	EXPECT_NEAR(m_pGrid->GetObjectInstanceSet(snapped)->GetInstance(0)->GetAngles().y, 90.0f, 0.01f);
	const int free = SetObject(6, 6, 1, 0, 0);
	m_pGrid->GetObjects()[free].m_nRotation = 50;
	m_pGrid->UpdateObjectTile(free, TILE_PICK_FIRST, 0, nullptr);
	EXPECT_NEAR(m_pGrid->GetObjectInstanceSet(free)->GetInstance(0)->GetAngles().y, 125.0f, 0.01f);

	// The last column has no cell: placed, but never shown.
	const int edge = SetObject(8, 3, 1, 0, 0);
	// Column 8 lies at x = 512, the far border: 8 / 4 gives cell column 2, and the grid has only 0
	// and 1.
	EXPECT_EQ(m_pGrid->GetSampleCell(edge), -1);
	m_pGrid->UpdateObjectTile(edge, TILE_PICK_FIRST, 0, nullptr);
	EXPECT_STREQ(ObjectTileName(m_pGrid, edge), "prop_rock");
	EXPECT_FALSE(m_pGrid->GetObjectInstanceSet(edge)->IsVisible());

	// Hiding the cell under an object hides the object.
	EXPECT_TRUE(m_pGrid->GetObjectInstanceSet(snapped)->IsVisible());
	// Writing the bit refreshes nothing by itself; the object's set follows once
	// UpdateObjectVisibility runs. Sample (2, 2) lies in cell 0.
	m_pGrid->GetCells()[0].m_nHidden = 1;
	m_pGrid->UpdateObjectVisibility();
	EXPECT_FALSE(m_pGrid->GetObjectInstanceSet(snapped)->IsVisible());
}

TEST_F(OrraGridPropsTest, NoCandidateKeepsAPlacedObjectTile)
{
	const int slot = SetObject(2, 2, 1, 0, 0);
	m_pGrid->UpdateObjectTile(slot, TILE_PICK_FIRST, 0, nullptr);
	ASSERT_STREQ(ObjectTileName(m_pGrid, slot), "prop_rock");
	// The type is known to the slot but no tile in "Props" has it. Props get no fallback like the
	// trees' one, so the choice ends without a candidate.
	m_pGrid->GetTileSetSlot(0).m_PropTypes.AddToTail(CUtlString("ghost"));
	m_pGrid->GetObjects()[slot].m_nPropType = static_cast<uint8>(m_pGrid->GetTileSetSlot(0).m_PropTypes.Count() - 1);
	int nodeId = -1;
	EXPECT_EQ(Choose(slot, &nodeId), ORRA_OBJECT_CHOICE_NO_CANDIDATE);
	m_pGrid->UpdateObjectTile(slot, TILE_PICK_FIRST, 0, nullptr);
	// Having no candidate differs from an empty object, which clears the slot: here the last tile
	// stays.
	EXPECT_STREQ(ObjectTileName(m_pGrid, slot), "prop_rock");
}

TEST_F(OrraGridPropsTest, OpenGroundNeedsFlatCellsAndOneBlockFreeOfTrees)
{
	const int centre = ObjectSlotIndex(m_pGrid, 4, 4);
	EXPECT_TRUE(m_pGrid->IsOpenGroundAtSample(centre));
	// A standing tree in each block in turn: the next block still passes, until all three are blocked.
	SetObject(2, 4, 0, 1, 0);
	EXPECT_TRUE(m_pGrid->IsOpenGroundAtSample(centre));
	SetObject(6, 4, 0, 1, 0);
	EXPECT_TRUE(m_pGrid->IsOpenGroundAtSample(centre));
	const int blocker = SetObject(4, 2, 0, 1, 0);
	EXPECT_FALSE(m_pGrid->IsOpenGroundAtSample(centre));
	// An object with a prop type is no standing tree, whatever its tree type.
	m_pGrid->GetObjects()[blocker].m_nPropType = 1;
	EXPECT_TRUE(m_pGrid->IsOpenGroundAtSample(centre));

	EXPECT_FALSE(m_pGrid->IsOpenGroundAtSample(ObjectSlotIndex(m_pGrid, 1, 1))) << "samples off the lattice";
	// Vertex (1, 1) is shared by all four cells, so raising it alone slopes every cell around the
	// centre.
	SetLevel(m_pGrid, 1, 1, 1);
	EXPECT_FALSE(m_pGrid->IsOpenGroundAtSample(centre)) << "sloped cells around";
}

TEST_F(OrraGridPropsTest, HiddenObjectComesBackWhenTheGroundAllowsIt)
{
	const int slot = SetObject(2, 2, 1, 0, 0);
	m_pGrid->UpdateObjectTile(slot, TILE_PICK_FIRST, 0, nullptr);
	ASSERT_STREQ(ObjectTileName(m_pGrid, slot), "prop_rock");
	const int placedId = m_pGrid->GetObjectInstanceDesc(slot)->m_Nodes[0].m_nTargetNodeId;

	// Two opposite corners at level 1 and two at 0 split the weight in halves at the middle of the
	// cell, which counts as uneven.
	SetLevel(m_pGrid, 1, 1, 1);
	SetLevel(m_pGrid, 0, 0, 1);
	m_pGrid->UpdateObjectTile(slot, TILE_PICK_KEEP_CURRENT, 0, nullptr);
	EXPECT_TRUE(m_pGrid->GetObjectInstanceDesc(slot)->m_bHidden);
	EXPECT_FALSE(m_pGrid->GetObjectInstanceSet(slot)->IsVisible());
	ASSERT_GT(m_pGrid->GetObjectInstanceDesc(slot)->m_Nodes.Count(), 0) << "the description keeps its records";

	SetLevel(m_pGrid, 1, 1, 0);
	SetLevel(m_pGrid, 0, 0, 0);
	m_pGrid->UpdateObjectTile(slot, TILE_PICK_KEEP_CURRENT, 0, nullptr);
	EXPECT_FALSE(m_pGrid->GetObjectInstanceDesc(slot)->m_bHidden);
	EXPECT_STREQ(ObjectTileName(m_pGrid, slot), "prop_rock");
	// The same node id shows that the placed tile was kept through the hiding, not merely replaced
	// by one of the same name.
	EXPECT_EQ(m_pGrid->GetObjectInstanceDesc(slot)->m_Nodes[0].m_nTargetNodeId, placedId);
	EXPECT_TRUE(m_pGrid->GetObjectInstanceSet(slot)->IsVisible());
}

// Hiding the grid hides every cell's tile and every object; showing it again brings back only what the cells' hidden
// bits and the objects' visibility rule allow.
TEST_F(OrraGridPropsTest, TheGridsVisibilityReachesItsCellsAndObjects)
{
	const int inOpenCell = SetObject(2, 2, 1, 0, 0); // cell 0
	const int inHiddenCell = SetObject(6, 2, 1, 0, 0); // cell 1
	m_pGrid->UpdateObjectTile(inOpenCell, TILE_PICK_FIRST, 0, nullptr);
	m_pGrid->UpdateObjectTile(inHiddenCell, TILE_PICK_FIRST, 0, nullptr);
	// Set after the tiles are placed and without a refresh, so it is SetVisible(true) below that
	// has to respect the bit.
	m_pGrid->GetCells()[1].m_nHidden = 1;
	// The sets are fetched once and checked through both switches; no object tile is updated in
	// between. The counts below rule out a set that is invisible merely because it is empty.
	CTileInstanceSet* openSet = m_pGrid->GetObjectInstanceSet(inOpenCell);
	CTileInstanceSet* hiddenSet = m_pGrid->GetObjectInstanceSet(inHiddenCell);
	ASSERT_GT(openSet->GetInstanceCount(), 0);
	ASSERT_GT(hiddenSet->GetInstanceCount(), 0);

	m_pGrid->SetVisible(false);
	for (int cell = 0; cell < 4; ++cell)
		EXPECT_FALSE(m_pGrid->GetCellInstanceSet(cell)->IsVisible()) << "cell " << cell;
	EXPECT_FALSE(openSet->IsVisible());
	EXPECT_FALSE(hiddenSet->IsVisible());

	m_pGrid->SetVisible(true);
	EXPECT_TRUE(m_pGrid->GetCellInstanceSet(0)->IsVisible());
	EXPECT_FALSE(m_pGrid->GetCellInstanceSet(1)->IsVisible()) << "a hidden cell stays hidden";
	EXPECT_TRUE(openSet->IsVisible());
	EXPECT_FALSE(hiddenSet->IsVisible()) << "an object on a hidden cell stays hidden";
}
