// The layered grid's tile-set slots: whether some slot's Ground set offers water, and the first layer a new grid
// makes from its live data.
#include "tiletestsupport.h"

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptilesetelements.h>

#include <string>

namespace
{
// Builds small map files on disk, points the tile-set slots of a layered grid at them, and checks
// what the grid works out from the slots. The source maps are made in their own temporary
// documents and reach the grid through their saved files, by relative path. The tests write these
// maps first, then call NewDocument and add the grid to that document, since the grid takes its
// file id from it. The layer test needs no map: it edits the grid's live data and checks the layer
// made from it.
class OrraSlotsTest : public TileFixtureTest
{
protected:
	// The fixture set saved under the name "Ground" into its own map, its "water" property with the given flags.
	std::string WriteOrraGroundMap(const char* name, int componentFlags, int targetFlags)
	{
		// The relative path is what the grid's slots are given; MapPath turns it into the path the
		// file is created under.
		const std::string relative = std::string("maps/tiles/") + name;
		CMapDoc doc(nullptr, 3, 0);
		EXPECT_TRUE(doc.NewMap(MapPath(relative.c_str()).c_str()));
		CMapTileSet* set = tiletest::BuildFixtureTileSet(&doc);
		EXPECT_NE(set, nullptr);
		if (set)
		{
			set->SetName("Ground");
			CTileSetProperty* water = set->FindProperty("water");
			EXPECT_NE(water, nullptr);
			if (water)
			{
				water->SetComponentTypeFlags(componentFlags);
				water->SetTargetTypeFlags(targetFlags);
			}
		}
		// The document is local and ends with this function, so the saved file is all that the
		// grid can read later.
		EXPECT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
		return relative;
	}
	CMapOrraTileGrid* AddOrraSlotsGrid()
	{
		CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
		EXPECT_NE(grid, nullptr);
		if (grid)
			m_pDoc->AddObject(grid, nullptr);
		return grid;
	}
};

TEST_F(OrraSlotsTest, WaterNeedsAGroundSetWhoseWaterAppliesToWholeTiles)
{
	// Each unusable map differs from the usable one (1, 3) in one argument: component flags 2
	// instead of 1, or target flags 2 instead of 3. A failing case therefore points at one flag.
	const std::string usable = WriteOrraGroundMap("ground_water.zmap", 1, 3);
	const std::string cornersOnly = WriteOrraGroundMap("ground_corners.zmap", 2, 3);
	const std::string requirementsOnly = WriteOrraGroundMap("ground_requirements.zmap", 1, 2);
	const std::string terrain = WriteTileSetFixtureMap();
	NewDocument();
	CMapOrraTileGrid* grid = AddOrraSlotsGrid();
	ASSERT_NE(grid, nullptr);
	const struct
	{
		const char* m_pszWhat;
		std::string m_Path;
		bool m_bWater;
	} cases[] = {
		{"a water property on whole tiles", usable, true},
		{"water on corners only", cornersOnly, false},
		{"water for requirements only", requirementsOnly, false},
		{"no set named Ground", tiletest::kFixtureMapPath, false},
		{"no map", "", false},
	};
	for (const auto& c : cases)
	{
		// The same slot is overwritten for each case, starting with the one that has water, so a
		// HasWater that held on to its first answer would fail from the second case on.
		grid->SetTileSetMapPath(2, c.m_Path.c_str());
		EXPECT_EQ(grid->HasWater(), c.m_bWater) << c.m_pszWhat;
	}
	// Any slot will do.
	grid->SetTileSetMapPath(0, usable.c_str());
	// Slot 2 still holds the last case, which gave no water, so this answer has to come from slot
	// 0.
	EXPECT_TRUE(grid->HasWater());
}

TEST_F(OrraSlotsTest, TheFirstLayerOfANewGridHoldsItsLiveData)
{
	NewDocument();
	CMapOrraTileGrid* grid = AddOrraSlotsGrid();
	ASSERT_NE(grid, nullptr);
	int activeEvents = 0;
	// The listener counts through a pointer to the local activeEvents, and it is added before the
	// grid is changed, so the total covers every step of the test.
	m_pDoc->GetToolEventDispatcher()->AddListener<EventTileGridActiveLayerChanged_t>(
		[](void* context, const EventTileGridActiveLayerChanged_t*) { ++*static_cast<int*>(context); }, &activeEvents);
	grid->SetDimensions(3, 2);
	// A 3 x 2 grid has 4 x 3 = 12 vertices, so index 5 exists. The height is set in the live data
	// before any layer exists, and must turn up in the layer.
	grid->GetVertices()[5].m_nHeight = 2;
	ASSERT_TRUE(grid->CreateFirstLayer());
	ASSERT_EQ(grid->GetLayers().Count(), 1);
	EXPECT_STREQ(grid->GetLayers().GetLayer(0)->m_Name.Get(), "defaultLayer");
	EXPECT_EQ(grid->GetActiveLayerIndex(), 0);
	EXPECT_EQ(grid->GetLayers().GetLayer(0)->m_Vertices[5].m_nHeight, 2);
	EXPECT_EQ(grid->GetGridData().GetWidth(), 3) << "the grid keeps its size";
	EXPECT_EQ(activeEvents, 1);
	EXPECT_FALSE(grid->CreateFirstLayer()) << "only once";

	// A loaded grid has its layers already.
	CMapOrraTileGrid* loaded = AddOrraSlotsGrid();
	ASSERT_NE(loaded, nullptr);
	loaded->PostLoadFromFile();
	// The loaded grid has no layers either, as the next check shows, so the refusal cannot rest on
	// the layer count; having been loaded is enough.
	EXPECT_FALSE(loaded->CreateFirstLayer());
	EXPECT_EQ(loaded->GetLayers().Count(), 0);
}
// The fade groups of the entities the object slots show: each id of 0 or more once; no id or a negative one counts
// for nothing.
TEST_F(OrraSlotsTest, FadeGroupIdsComeFromTheEntitiesTheObjectSlotsShow)
{
	const std::string path = "maps/tiles/fade_props.zmap";
	{
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.NewMap(MapPath(path.c_str()).c_str()));
		CMapNode* props = tiletest::MakeFixtureNode(&doc, "CMapGroup", "props", nullptr);
		// Lamp and sign share group 4, so the expected result is 4, 2 in the order the entities
		// are made. The last three must add nothing.
		const struct
		{
			const char* m_pszName;
			const char* m_pszFade;
		} entities[] = {
			{"lamp", "4"}, {"bench", "2"}, {"sign", "4"}, {"bare", nullptr}, {"hidden", "-1"}, {"odd", "-3"}};
		for (const auto& e : entities)
		{
			// A static_cast keeps a null pointer null, so the check after it still catches a
			// failed creation.
			auto* entity = static_cast<CMapGameDataNode*>(tiletest::MakeFixtureNode(&doc, "CMapEntity", e.m_pszName, props));
			ASSERT_NE(entity, nullptr);
			if (e.m_pszFade)
				entity->SetKeyValue("fade_group_id", e.m_pszFade);
		}
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}
	NewDocument();
	CMapOrraTileGrid* grid = AddOrraSlotsGrid();
	ASSERT_NE(grid, nullptr);
	grid->SetTileSetMapPath(0, path.c_str());
	grid->SetDimensions(1, 1);
	CMapTileObject* tileObject = grid->GetTileObject(0);
	ASSERT_NE(tileObject, nullptr);
	CMapNode* props = tiletest::FindFixtureNode(tileObject->GetTargetWorld(), "props");
	ASSERT_NE(props, nullptr);
	CUtlVector<int> ids;
	grid->CollectFadeGroupIds(&ids);
	EXPECT_EQ(ids.Count(), 0) << "nothing shown yet";
	// The same group is shown in two slots, so each entity is met twice and its id must still be
	// listed once.
	for (int slot : {3, 7})
		grid->GetObjectInstanceSet(slot)->SetTile(props->GetNodeID(), tileObject, nullptr, 0, nullptr);
	// Makes sure that something is really shown before the ids are counted.
	ASSERT_GT(grid->GetObjectInstanceSet(3)->GetInstanceCount(), 0);
	grid->CollectFadeGroupIds(&ids);
	ASSERT_EQ(ids.Count(), 2);
	EXPECT_EQ(ids[0], 4);
	EXPECT_EQ(ids[1], 2);

	// The cell's ids for the bake's fade groups: only objects with a type count, and a negative id names no group.
	CUtlVector<int> cellIds;
	grid->CollectFadeGroupIds(0, &cellIds);
	EXPECT_EQ(cellIds.Count(), 0) << "the slots hold no object";
	// Slot 3 has shown the group since SetTile; the type is what makes it count for the cell. Slot
	// 7 gets no type, so both ids come from slot 3.
	grid->GetObjects()[3].m_nPropType = 1;
	grid->CollectFadeGroupIds(0, &cellIds);
	ASSERT_EQ(cellIds.Count(), 2);
	EXPECT_EQ(cellIds[0], 4);
	EXPECT_EQ(cellIds[1], 2);
}
} // namespace
