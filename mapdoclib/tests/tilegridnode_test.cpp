// The generic tile grid node in a document: per-cell data following the layout, the container world, the slots'
// tile objects and their events, transforms, positions, cell records of another grid, and the bake into groups.
#include "tiletestsupport.h"

#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mathlib/vmatrix.h>

#include <vector>

namespace
{
// Counts the slot-change events of one document.
struct TileGridNodeEvents_t
{
	// Slots in the order their events arrived. Tests compare the whole list, so a surplus event
	// fails as surely as a missing one.
	std::vector<int> m_Slots;
	int m_nCopies = 0;
	static void OnSlot(void* context, const EventTileGridTileSetMapChanged_t* event)
	{
		static_cast<TileGridNodeEvents_t*>(context)->m_Slots.push_back(event->m_nIndex);
	}
	static void OnCopy(void* context, const EventTileGridDataCopied_t*)
	{
		++static_cast<TileGridNodeEvents_t*>(context)->m_nCopies;
	}
};

// Counts nodes by kind, so classes derived from className are included.
int TileGridNodeCountOfClass(CMapNode* root, const char* className)
{
	CUtlVector<CMapNode*> found;
	CMapDoc::CollectNodesOfClass(root, className, MAPNODE_FILTER_KIND_OF_CLASS, &found);
	return found.Count();
}
} // namespace

class TileGridNodeTest : public TileFixtureTest
{
protected:
	// The fixture map has to be on disk before a slot path names it. The listeners are attached
	// before the grid is made, so an event raised by creating or adding it would show in the exact
	// counts the tests compare.
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		WriteTileSetFixtureMap();
		NewDocument();
		m_pDoc->GetToolEventDispatcher()->AddListener<EventTileGridTileSetMapChanged_t>(
			&TileGridNodeEvents_t::OnSlot, &m_Events);
		m_pDoc->GetToolEventDispatcher()->AddListener<EventTileGridDataCopied_t>(
			&TileGridNodeEvents_t::OnCopy, &m_Events);
		m_pGrid = AddGrid("grid");
	}
	void TearDown() override
	{
		// Each listener is removed with the same function and context it was added with, and
		// before the base class tears down, because the context points at a member of this
		// fixture. The document may be null here if set-up stopped early.
		if (m_pDoc)
		{
			m_pDoc->GetToolEventDispatcher()->RemoveListener<EventTileGridTileSetMapChanged_t>(
				&TileGridNodeEvents_t::OnSlot, &m_Events);
			m_pDoc->GetToolEventDispatcher()->RemoveListener<EventTileGridDataCopied_t>(
				&TileGridNodeEvents_t::OnCopy, &m_Events);
		}
		TileFixtureTest::TearDown();
	}
	CMapTileGrid* AddGrid(const char* name)
	{
		CMapTileGrid* grid = CreateMapTileGrid(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		// A gtest ASSERT cannot be used in a function that returns a value, so a failed creation
		// is reported here and null goes back to the caller.
		EXPECT_NE(grid, nullptr);
		if (grid)
			m_pDoc->AddObject(grid, nullptr);
		return grid;
	}
	// Node id of a tile of the fixture map as the slot's tile object loaded it.
	int FixtureTileId(int slot, const char* name)
	{
		// The slot's path must be set first, because the tile is searched for in the world that
		// slot's tile object loaded. If it is not found, the test is marked as failed and -1 is
		// returned. The lookup goes through m_pGrid even when the id is meant for another grid.
		CMapTileObject* tileObject = m_pGrid->GetTileObject(slot);
		CMapWorld* world = tileObject ? tileObject->GetTargetWorld() : nullptr;
		CMapNode* tile = tiletest::FindFixtureNode(world, name);
		EXPECT_NE(tile, nullptr) << name;
		return tile ? tile->GetNodeID() : -1;
	}
	bool InDocumentTree(CMapNode* node) const
	{
		return node && (node == m_pDoc->GetWorld() || node->IsDescendantOf(m_pDoc->GetWorld()));
	}

	CMapTileGrid* m_pGrid = nullptr;
	TileGridNodeEvents_t m_Events;
};

TEST_F(TileGridNodeTest, ClassIdentity)
{
	EXPECT_STREQ(m_pGrid->GetMapClassName(), "CMapTileGrid");
	EXPECT_TRUE(m_pGrid->IsKindOfMapClassByName("cmaptilegrid"));
	EXPECT_STREQ(m_pGrid->GetDescription(), "Tile Grid");
	EXPECT_EQ(m_pGrid->GetTransformCapabilities(false), 3);
	// The node is the listener of its own grid data. That link is what turns a change of
	// dimensions into new cells and a new container.
	EXPECT_EQ(m_pGrid->GetGridData().GetListener(), static_cast<IGridData*>(m_pGrid));
	EXPECT_EQ(m_pGrid->GetCellCount(), 0);
	EXPECT_EQ(m_pGrid->GetContainer(), nullptr);
}

TEST_F(TileGridNodeTest, LayoutBuildsCellsAndContainerAndEmptyClearsThem)
{
	m_pGrid->SetCellSize({256.0f, 256.0f});
	m_pGrid->SetDimensions(3, 2);
	EXPECT_EQ(m_pGrid->GetCellCount(), 6);
	for (int cell = 0; cell < 6; ++cell)
	{
		ASSERT_NE(m_pGrid->GetCellInstanceSet(cell), nullptr) << cell;
		// An instance set's id is its cell index, so it can be traced back to its cell.
		EXPECT_EQ(m_pGrid->GetCellInstanceSet(cell)->GetId(), cell);
		EXPECT_TRUE(m_pGrid->GetCell(cell)->m_bVisible);
	}
	EXPECT_EQ(m_pGrid->GetCellInstanceSet(6), nullptr);
	EXPECT_EQ(m_pGrid->GetCellInstanceSet(-1), nullptr);
	CMapWorld* container = m_pGrid->GetContainer();
	ASSERT_NE(container, nullptr);
	EXPECT_FALSE(InDocumentTree(container)) << "the container is a separate world";

	// Cell 4 of the 3 x 2 grid is (1, 1), which is cell 3 in the 2 x 2 grid. Reading cell 3
	// afterwards therefore shows that the height is not carried along to the same coordinates.
	m_pGrid->SetCellHeight(4, 128.0f);
	m_pGrid->SetDimensions(2, 2);
	EXPECT_EQ(m_pGrid->GetCellCount(), 4);
	EXPECT_EQ(m_pGrid->GetCell(3)->m_flHeight, 0.0f) << "a resize resets every cell";

	m_pGrid->SetDimensions(0, 0);
	EXPECT_EQ(m_pGrid->GetCellCount(), 0);
	EXPECT_EQ(m_pGrid->GetContainer(), nullptr) << "no container for an empty grid";
}

TEST_F(TileGridNodeTest, SlotPathsMakeTileObjectsOnce)
{
	m_pGrid->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
	CMapTileObject* first = m_pGrid->GetTileObject(0);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->GetParent(), m_pGrid);
	EXPECT_EQ(first->GetTileSetMapIndex(), 0);
	EXPECT_NE(first->FindTileSetByName(tiletest::kFixtureTileSetName), nullptr) << "the map was loaded";
	EXPECT_STRCASEEQ(m_pGrid->GetTileSetMapPath(0), tiletest::kFixtureMapPath);
	EXPECT_EQ(m_Events.m_Slots, (std::vector<int>{0}));

	// The same path in another case, an empty path on a slot without a tile object: nothing changes.
	m_pGrid->SetTileSetMapPath(0, "MAPS/TILES/TILESET_FIXTURE.ZMAP");
	m_pGrid->SetTileSetMapPath(2, "");
	EXPECT_EQ(m_pGrid->GetTileObject(0), first);
	EXPECT_EQ(m_pGrid->GetTileObject(2), nullptr);
	EXPECT_EQ(m_Events.m_Slots, (std::vector<int>{0}));

	// A second slot with the same map gets a tile object of its own, carrying its own slot number.
	// Slot 2 in between stays empty.
	m_pGrid->SetTileSetMapPath(3, tiletest::kFixtureMapPath);
	ASSERT_NE(m_pGrid->GetTileObject(3), nullptr);
	EXPECT_EQ(m_pGrid->GetTileObject(3)->GetTileSetMapIndex(), 3);
	EXPECT_NE(m_pGrid->GetTileSet(3, "TERRAIN"), nullptr);
	EXPECT_EQ(m_pGrid->GetTileSet(2, "terrain"), nullptr);
	EXPECT_EQ(m_pGrid->GetTileObject(4), nullptr);

	// Emptying a slot keeps its tile object with an empty path.
	m_pGrid->SetTileSetMapPath(3, "");
	EXPECT_STREQ(m_pGrid->GetTileSetMapPath(3), "");
	EXPECT_STREQ(m_pGrid->GetTileObject(3)->GetTargetMapPath(), "");
	// Slot 3 appears twice, once for being filled and once for being emptied. The calls that
	// changed nothing left no entry.
	EXPECT_EQ(m_Events.m_Slots, (std::vector<int>{0, 3, 3}));

	// A grid without a parent leaves its attribute alone.
	CMapTileGrid* loose = CreateMapTileGrid(m_pDoc->GetFileId(), "loose", __FILE__, __LINE__);
	// This grid is never added to the document, so the test has to destroy it itself at the end.
	ASSERT_NE(loose, nullptr);
	loose->SetTileSetMapPath(1, tiletest::kFixtureMapPath);
	EXPECT_STREQ(loose->GetTileSetMapPath(1), "");
	EXPECT_EQ(loose->GetTileObject(1), nullptr);
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(TileGridNodeTest, ThreeByTwoOverTwoSlotsBakesIntoGroups)
{
	// Both paths come before the cells are filled, since tile ids are looked up in the map each
	// slot has loaded.
	m_pGrid->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
	m_pGrid->SetTileSetMapPath(1, tiletest::kFixtureMapPath);
	m_pGrid->SetCellSize({256.0f, 256.0f});
	m_pGrid->SetDimensions(3, 2);
	m_pGrid->SetOrigin(Vector(1000, 0, 0));
	const char* const tiles[6] = {"flat", "ramp", "path", "pool", "flat", "ramp"};
	for (int cell = 0; cell < 6; ++cell)
	{
		// Even cells use slot 0 and odd cells slot 1, so both tile objects supply content and the
		// slot stored in each cell can be told apart.
		const int slot = cell % 2;
		m_pGrid->SetCellTile(cell, FixtureTileId(slot, tiles[cell]), slot, nullptr, false, 0, nullptr);
		ASSERT_NE(m_pGrid->GetCellTile(cell), nullptr) << cell;
		EXPECT_STREQ(m_pGrid->GetCellTile(cell)->GetName(), tiles[cell]);
		EXPECT_EQ(m_pGrid->GetCell(cell)->m_nTileSetMapIndex, slot);
		// The cell record holds its own description beside the one in the instance set. The two
		// have to agree, as the record is what gets serialized and compared with other grids.
		EXPECT_EQ(m_pGrid->GetCell(cell)->m_Desc.m_Nodes.Count(), m_pGrid->GetCellInstanceSet(cell)->GetDesc().m_Nodes.Count());
	}
	// The cells' flat descriptions: per cell its list length, then the list.
	CUtlVector<int32> nodeLists, choiceLists;
	m_pGrid->SerializeCellDescriptions(&nodeLists, &choiceLists);
	int cells = 0;
	// Each step skips the length and the entries behind it. Lists {a} and {b, c} would be stored
	// as 1, a, 2, b, c and visited at 0, 2 and 5, where the loop ends. A wrong length would throw
	// off the count of six.
	for (int at = 0; at < nodeLists.Count(); at += 1 + nodeLists[at])
		++cells;
	EXPECT_EQ(cells, 6);

	m_pDoc->BakeInstances(0, 0);
	CMapWorld* world = m_pDoc->GetWorld();
	EXPECT_EQ(TileGridNodeCountOfClass(world, "CMapTileGrid"), 0) << "every grid goes";
	EXPECT_EQ(TileGridNodeCountOfClass(world, "CMapTileObject"), 0) << "its tile objects go with it";
	// The document gives the group a name of its own; it is the world's one group.
	ASSERT_EQ(world->GetChildCount(), 1);
	CMapNode* group = world->GetChild(0);
	EXPECT_TRUE(group->IsMapClass("CMapGroup"));
	EXPECT_EQ(group->GetChildCount(), 6) << "one group per cell";
	// The group takes over the grid's origin, so the baked tiles stay where the grid showed them.
	EXPECT_EQ(group->GetOrigin(), Vector(1000, 0, 0));
	EXPECT_EQ(TileGridNodeCountOfClass(group, "CMapMesh"), 6) << "each cell's tile mesh, as a real node";
}

TEST_F(TileGridNodeTest, HiddenGridIsRemovedWithoutGroupAndMapsWithoutTilesAreUnchanged)
{
	CMapNode* plain = AddNode("plain");
	// Hiding the whole grid leaves the bake nothing to keep, but the grid itself must still go.
	// The search by name also rules out a group left under the grid's name.
	m_pGrid->SetVisible(false);
	m_pDoc->BakeInstances(0, 0);
	EXPECT_EQ(TileGridNodeCountOfClass(m_pDoc->GetWorld(), "CMapTileGrid"), 0);
	EXPECT_EQ(tiletest::FindFixtureNode(m_pDoc->GetWorld(), "grid"), nullptr);

	// No tile content at all: the bake changes nothing.
	const int before = TileGridNodeCountOfClass(m_pDoc->GetWorld(), "CMapNode");
	m_pDoc->BakeInstances(0, 0);
	EXPECT_EQ(TileGridNodeCountOfClass(m_pDoc->GetWorld(), "CMapNode"), before);
	EXPECT_EQ(plain->GetParent(), m_pDoc->GetWorld());
}

TEST_F(TileGridNodeTest, TransformsMoveTheGridAndItsContainerButNeverScale)
{
	m_pGrid->SetCellSize({64.0f, 32.0f});
	m_pGrid->SetDimensions(2, 2);
	m_pGrid->SetOrigin(Vector(10, 20, 30));
	// A uniform scale by 2 about the world origin, with the last diagonal element kept at 1. It
	// doubles the position (10, 20, 30) to (20, 40, 60), while the node's scales and the cell size
	// stay as they were.
	VMatrix scale;
	for (int r = 0; r < 4; ++r)
	{
		for (int c = 0; c < 4; ++c)
			scale[r][c] = (r == c) ? (r < 3 ? 2.0f : 1.0f) : 0.0f;
	}
	m_pGrid->DoTransform(scale, 0);
	EXPECT_EQ(m_pGrid->GetOrigin(), Vector(20, 40, 60));
	EXPECT_EQ(m_pGrid->GetScales(), Vector(1, 1, 1));
	EXPECT_FLOAT_EQ(m_pGrid->GetGridData().GetCellSize().x, 64.0f);
	ASSERT_NE(m_pGrid->GetContainer(), nullptr);
	// The container is a separate world and inherits nothing from the grid as a parent, so the
	// grid has to pass on each change of its transform.
	EXPECT_EQ(m_pGrid->GetContainer()->GetOrigin(), Vector(20, 40, 60));

	m_pGrid->SetAngles(QAngle(0, 90, 0));
	EXPECT_EQ(m_pGrid->GetContainer()->GetAngles(), QAngle(0, 90, 0));

	// The grid measures 2*64 by 2*32, so the origin is set back by half of that, 64 and 32, from
	// the point. Z is taken from the point as it is.
	m_pGrid->CenterOnPoint(Vector(0, 0, 5));
	EXPECT_EQ(m_pGrid->GetOrigin(), Vector(-64, -32, 5));

	// A baseline puts grid and container back; another node's baseline kind is refused.
	std::unique_ptr<ITransformationBaseline> baseline(m_pGrid->CreateTransformationBaseline());
	m_pGrid->SetOrigin(Vector(1, 2, 3));
	m_pGrid->SetAngles(QAngle(0, 0, 0));
	ITransformationBaseline foreign;
	m_pGrid->RestoreTransformationBaseline(&foreign);
	EXPECT_EQ(m_pGrid->GetOrigin(), Vector(1, 2, 3));
	m_pGrid->RestoreTransformationBaseline(baseline.get());
	EXPECT_EQ(m_pGrid->GetOrigin(), Vector(-64, -32, 5));
	EXPECT_EQ(m_pGrid->GetContainer()->GetAngles(), QAngle(0, 90, 0));
}

TEST_F(TileGridNodeTest, PositionsOfVerticesAndEdges)
{
	m_pGrid->SetCellSize({100.0f, 50.0f});
	m_pGrid->SetDimensions(3, 2);
	m_pGrid->SetOrigin(Vector(1000, 0, 7));
	const int vertices[3] = {0, 11, -1};
	Vector out[3];
	m_pGrid->GetVertexWorldPositions(vertices, 3, out);
	EXPECT_EQ(out[0], Vector(1000, 0, 7));
	// Vertex 11 is (3, 2): 1000 + 3*100 = 1300 and 2*50 = 100, with Z from the grid's origin.
	EXPECT_EQ(out[1], Vector(1300, 100, 7));
	EXPECT_EQ(out[2], Vector(0, 0, 0)) << "no vertex: the origin of the world";

	// A top-row edge lies on the far Y border; an edge outside the grid gives the midpoint of two zero points.
	const int edges[3] = {15, 6, 99};
	m_pGrid->GetEdgeMidpoints(edges, 3, true, out);
	EXPECT_EQ(out[0], Vector(1150, 100, 7));
	EXPECT_EQ(out[1], Vector(1300, 25, 7));
	EXPECT_EQ(out[2], Vector(0, 0, 0));
	// Starting from 5 shows that the zeros are really written.
	float heights[2] = {5.0f, 5.0f};
	m_pGrid->GetVertexHeights(vertices, 2, heights);
	EXPECT_EQ(heights[0], 0.0f);
	EXPECT_EQ(heights[1], 0.0f);
}

TEST_F(TileGridNodeTest, CellRecordsOfAnotherGrid)
{
	m_pGrid->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
	m_pGrid->SetDimensions(2, 1);
	CMapTileGrid* other = AddGrid("other");
	other->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
	other->SetDimensions(2, 1);

	// Same descriptions, another height: changed, yet the instance set is not touched.
	other->SetCellHeight(1, 64.0f);
	CTileInstanceSet* before = m_pGrid->GetCellInstanceSet(1);
	CUtlVector<uint8> changed;
	m_pGrid->ApplyCellRecords(*other, &changed);
	ASSERT_EQ(changed.Count(), 2);
	EXPECT_EQ(changed[0], 0);
	EXPECT_EQ(changed[1], 1);
	EXPECT_EQ(m_pGrid->GetCell(1)->m_flHeight, 64.0f);
	EXPECT_EQ(m_pGrid->GetCellInstanceSet(1), before);
	EXPECT_EQ(m_pGrid->GetCellTile(1), nullptr);

	// Another description: the cell shows the other's tile.
	const int flatId = FixtureTileId(0, "flat");
	other->SetCellTile(0, flatId, 0, nullptr, false, 0, nullptr);
	ASSERT_NE(other->GetCellTile(0), nullptr);
	m_pGrid->ApplyCellRecords(*other, &changed);
	EXPECT_EQ(changed[0], 1);
	// The first call already took over the height of cell 1, so this time only cell 0 differs.
	EXPECT_EQ(changed[1], 0);
	ASSERT_NE(m_pGrid->GetCellTile(0), nullptr);
	EXPECT_EQ(m_pGrid->GetCellTile(0)->GetNodeID(), flatId);

	// Copying the whole node takes the paths and the cells, and says so.
	CMapTileGrid* copy = AddGrid("copy");
	copy->CopyFrom(other, 0);
	EXPECT_EQ(copy->GetCellCount(), 2);
	EXPECT_STRCASEEQ(copy->GetTileSetMapPath(0), tiletest::kFixtureMapPath);
	ASSERT_NE(copy->GetCellTile(0), nullptr);
	EXPECT_EQ(copy->GetCellTile(0)->GetNodeID(), flatId);
	EXPECT_EQ(copy->GetCell(1)->m_flHeight, 64.0f);
	// The count covers the whole test, so the two ApplyCellRecords calls raised no copy event; the
	// one event comes from CopyFrom.
	EXPECT_EQ(m_Events.m_nCopies, 1);
}

TEST_F(TileGridNodeTest, SavedGridKeepsItsPathsAndRebindsItsTileObjects)
{
	// Slots 1 and 3 leave gaps on purpose: after loading, each tile object has to return to the
	// slot number it stores and not to the next free one.
	m_pGrid->SetTileSetMapPath(1, tiletest::kFixtureMapPath);
	m_pGrid->SetTileSetMapPath(3, tiletest::kFixtureMapPath);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);

	auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loaded.get(), MapPath("doc.zmap").c_str()));
	auto* grid = dynamic_cast<CMapTileGrid*>(loaded->GetWorld()->FindNodeByName("grid"));
	ASSERT_NE(grid, nullptr);
	EXPECT_STRCASEEQ(grid->GetTileSetMapPath(1), tiletest::kFixtureMapPath);
	EXPECT_STRCASEEQ(grid->GetTileSetMapPath(3), tiletest::kFixtureMapPath);
	EXPECT_STREQ(grid->GetTileSetMapPath(0), "");
	EXPECT_EQ(grid->GetTileObject(0), nullptr);
	EXPECT_EQ(grid->GetTileObject(2), nullptr);
	for (int slot : {1, 3})
	{
		CMapTileObject* tileObject = grid->GetTileObject(slot);
		ASSERT_NE(tileObject, nullptr) << slot;
		EXPECT_EQ(tileObject->GetParent(), grid);
		EXPECT_EQ(tileObject->GetTileSetMapIndex(), slot);
		EXPECT_NE(tileObject->FindTileSetByName(tiletest::kFixtureTileSetName), nullptr) << slot;
	}
	// Loading could also have made new tile objects from the stored paths. The count shows that no
	// second one stands beside each saved one.
	EXPECT_EQ(TileGridNodeCountOfClass(grid, "CMapTileObject"), 2) << "the stored tile objects are taken, none made";
}

// A slot's tile object is the grid's own: whatever hidden state a map stored for it is dropped when the grid takes
// the object back, so it neither stays hidden nor keeps an entry in the map's visibility record.
TEST_F(TileGridNodeTest, AReboundTileObjectLeavesTheStoredVisibility)
{
	m_pGrid->SetTileSetMapPath(1, tiletest::kFixtureMapPath);
	CMapTileObject* stored = m_pGrid->GetTileObject(1);
	ASSERT_NE(stored, nullptr);
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(m_pDoc->GetWorld());
	ASSERT_NE(visibility, nullptr);
	CMapNode* bystander = tiletest::MakeFixtureNode(m_pDoc.get(), "CMapEntity", "bystander", nullptr);
	ASSERT_NE(bystander, nullptr);
	visibility->SetHiddenFlags(stored, VISIBILITY_HIDDEN);
	// The bystander is hidden in the same way as a control. Without it, a load that lost all
	// hidden states would pass the checks on the tile object.
	visibility->SetHiddenFlags(bystander, VISIBILITY_HIDDEN);
	ASSERT_EQ(visibility->GetHiddenFlags(stored), VISIBILITY_HIDDEN);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);

	auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loaded.get(), MapPath("doc.zmap").c_str()));
	auto* grid = dynamic_cast<CMapTileGrid*>(loaded->GetWorld()->FindNodeByName("grid"));
	ASSERT_NE(grid, nullptr);
	CMapTileObject* tileObject = grid->GetTileObject(1);
	ASSERT_NE(tileObject, nullptr);
	CVisibilityMgr* loadedVisibility = CVisibilityMgr::GetForWorld(loaded->GetWorld());
	ASSERT_NE(loadedVisibility, nullptr);
	EXPECT_EQ(loadedVisibility->GetHiddenFlags(tileObject), 0);
	// Zero flags alone do not prove that the entry is gone, so the whole record is searched for
	// the object's handle.
	for (int i = 0; i < loadedVisibility->GetEntryCount(); ++i)
		EXPECT_NE(loadedVisibility->GetEntryNode(i), tileObject->GetHandle()) << "entry " << i;
	CMapNode* loadedBystander = loaded->GetWorld()->FindNodeByName("bystander");
	ASSERT_NE(loadedBystander, nullptr);
	EXPECT_EQ(loadedVisibility->GetHiddenFlags(loadedBystander), VISIBILITY_HIDDEN) << "other nodes keep theirs";
}

TEST_F(TileGridNodeTest, CellTransformPlacesTheTileAtItsCentreHeightAndTurn)
{
	m_pGrid->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
	m_pGrid->SetCellSize({256.0f, 256.0f});
	m_pGrid->SetDimensions(3, 2);
	m_pGrid->SetCellTile(4, FixtureTileId(0, "ramp"), 0, nullptr, false, 0, nullptr);
	CTileInstanceSet* set = m_pGrid->GetCellInstanceSet(4);
	ASSERT_GT(set->GetInstanceCount(), 0);

	const Vector before = set->GetInstance(0)->GetOrigin();
	// The setters only fill in the cell's record. The placed instance and its visibility follow
	// when UpdateCellTransform is called, so code that changes these fields has to call it
	// afterwards.
	m_pGrid->SetCellHeight(4, 64.0f);
	m_pGrid->SetCellRotation(4, 90.0f);
	m_pGrid->SetCellVisible(4, false);
	EXPECT_EQ(set->GetInstance(0)->GetOrigin(), before) << "storing the fields moves nothing by itself";
	EXPECT_TRUE(set->IsVisible());
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	m_pGrid->UpdateCellTransform(4, identity);
	const Vector origin = set->GetInstance(0)->GetOrigin();
	// Cell 4 is (1, 1), with its centre at 1.5*256 = 384 on both axes. Z is the stored height. The
	// identity matrix passed in adds nothing to this.
	EXPECT_NEAR(origin.x, 384.0f, 1e-3f);
	EXPECT_NEAR(origin.y, 384.0f, 1e-3f);
	EXPECT_NEAR(origin.z, 64.0f, 1e-3f);
	EXPECT_NEAR(set->GetInstance(0)->GetAngles().y, 90.0f, 1e-3f);
	EXPECT_FALSE(set->IsVisible());

	// Out of the grid: nothing.
	m_pGrid->UpdateCellTransform(6, identity);
	m_pGrid->UpdateCellTransform(-1, identity);
	m_pGrid->SetCellHeight(99, 1.0f);
	EXPECT_EQ(m_pGrid->GetCell(99), nullptr);
}

TEST_F(TileGridNodeTest, CloningASelectionLeavesTheGridBehind)
{
	CMapNode* other = g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapTestNode", "other", m_pDoc->GetFileId()));
	ASSERT_NE(other, nullptr);
	m_pDoc->AddObject(other, nullptr);
	const int gridsBefore = TileGridNodeCountOfClass(m_pDoc->GetWorld(), "CMapTileGrid");

	CUtlVector<CMapNode*> inputs;
	inputs.AddToTail(m_pGrid);
	// The grid stands first in the list, so leaving it out must not end the cloning early.
	inputs.AddToTail(other);
	CUtlVector<CMapNode*> copies;
	CMapDoc::CloneObjects(m_pDoc.get(), inputs, 0, nullptr, nullptr, &copies);
	ASSERT_EQ(copies.Count(), 1) << "only the node beside the grid is cloned";
	EXPECT_STREQ(copies[0]->GetMapClassName(), "CMapTestNode");
	// Counting the grids in the world also catches a copy that was made but not reported in the
	// output list.
	EXPECT_EQ(TileGridNodeCountOfClass(m_pDoc->GetWorld(), "CMapTileGrid"), gridsBefore);
}

// What a cell's tile shows lies in the grid's detached container, which the world's walk of id lists does not reach:
// a record asked for by node and path still serves the session through that path, though a save cannot keep it.
TEST_F(TileGridNodeTest, ARecordForANodeACellShowsServesThroughItsPath)
{
	m_pGrid->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
	m_pGrid->SetCellSize({256.0f, 256.0f});
	m_pGrid->SetDimensions(1, 1);
	m_pGrid->SetCellTile(0, FixtureTileId(0, "flat"), 0, nullptr, false, 0, nullptr);
	const CTileInstanceSet* set = m_pGrid->GetCellInstanceSet(0);
	ASSERT_NE(set, nullptr);
	ASSERT_GT(set->GetInstanceCount(), 0);
	CMapNode* root = set->GetTileRoot();
	ASSERT_NE(root, nullptr);
	// The path has one step, the instance through which the cell shows the tile. Together with the
	// root node it identifies the record.
	CMapInstancePath path;
	path.AddToTail(set->GetInstance(0));
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	CNodeInstanceData* record = store->GetOrCreate(root, path);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(store->Find(root, path), record);
	// Asking again has to return the existing record. A second one would split the data kept for
	// the same node and path, and the count would be 2.
	EXPECT_EQ(store->GetOrCreate(root, path), record);
	EXPECT_EQ(store->Count(), 1);
}
