// Layers of the layered tile grid: naming, switching with the live data stored and loaded, the grid-nav bytes of the
// first layer only, list membership through undo, and the events the list and the grid post.
#include "mapdoctestsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/tiles/maporratilegrid.h>

#include <string>
#include <vector>

namespace
{
// What the grid posted, one line per event.
struct OrraLayerEventLog_t
{
	std::vector<std::string> m_Lines;
};

void OrraLayerListChanged(void* context, const EventTileGridLayerListChanged_t*)
{
	static_cast<OrraLayerEventLog_t*>(context)->m_Lines.push_back("list");
}

void OrraActiveLayerChanged(void* context, const EventTileGridActiveLayerChanged_t* event)
{
	static_cast<OrraLayerEventLog_t*>(context)->m_Lines.push_back("active " + std::to_string(event->m_nActiveLayer));
}

void OrraGridResized(void* context, const EventTileGridResized_t*)
{
	static_cast<OrraLayerEventLog_t*>(context)->m_Lines.push_back("resized");
}

class OrraLayerTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		CToolEventDispatcher* dispatcher = m_pDoc->GetToolEventDispatcher();
		dispatcher->AddListener<EventTileGridLayerListChanged_t>(&OrraLayerListChanged, &m_Events);
		dispatcher->AddListener<EventTileGridActiveLayerChanged_t>(&OrraActiveLayerChanged, &m_Events);
		dispatcher->AddListener<EventTileGridResized_t>(&OrraGridResized, &m_Events);
	}
	void TearDown() override
	{
		SetActiveHistory(nullptr);
		MapDocTest::TearDown();
	}
	// A grid in the document of the given size with layers "a" and "b" holding its (default) data; "a" active.
	CMapOrraTileGrid* AddGridWithTwoLayers(int width, int height)
	{
		CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
		EXPECT_NE(grid, nullptr);
		if (!grid)
			return nullptr;
		m_pDoc->AddObject(grid, nullptr);
		grid->SetDimensions(width, height);
		grid->AddLayer("a", nullptr);
		grid->StoreLayer(grid->GetLayers().GetLayer(0));
		grid->AddLayer("b", grid->GetLayers().GetLayer(0));
		grid->SetActiveLayer(0);
		m_Events.m_Lines.clear();
		return grid;
	}

	OrraLayerEventLog_t m_Events;
};

TEST_F(OrraLayerTest, NewLayersAreNamedAfterTheirIndexUnlessNamed)
{
	CMapOrraTileGrid* grid = AddGridWithTwoLayers(1, 1);
	ASSERT_NE(grid, nullptr);
	CMapOrraTileGrid::CLayer* a = grid->GetLayers().GetLayer(0);
	EXPECT_EQ(grid->AddLayer(nullptr, nullptr), 2);
	EXPECT_EQ(grid->AddLayer(nullptr, a), 3);
	EXPECT_EQ(grid->AddLayer("named", a), 4);
	const char* expected[] = {"a", "b", "layer2", "layer3", "named"};
	for (int i = 0; i < 5; ++i)
		EXPECT_STREQ(grid->GetLayers().GetLayer(i)->m_Name.Get(), expected[i]);
	EXPECT_EQ(grid->GetLayers().GetLayer(3)->m_Cells.Count(), 1) << "a copy takes the data, not the name";
	EXPECT_EQ(m_Events.m_Lines, (std::vector<std::string>{"list", "list", "list"}));
}

TEST_F(OrraLayerTest, SwitchingStoresTheLiveDataAndLoadsTheOtherLayer)
{
	CMapOrraTileGrid* grid = AddGridWithTwoLayers(2, 2);
	ASSERT_NE(grid, nullptr);
	grid->GetVertices()[0].m_nHeight = 1;
	grid->GetCells()[3].m_nOrientation = 2;
	grid->GetBlendData().GetVertices()[10].m_nTint[0] = 7;

	grid->SetActiveLayer(1);
	EXPECT_EQ(grid->GetVertices()[0].m_nHeight, 0) << "layer b never saw the edit";
	grid->GetVertices()[0].m_nHeight = 5;
	grid->SetActiveLayer(0);
	EXPECT_EQ(grid->GetVertices()[0].m_nHeight, 1);
	EXPECT_EQ(grid->GetCells()[3].m_nOrientation, 2);
	EXPECT_EQ(grid->GetBlendData().GetVertices()[10].m_nTint[0], 7);
	grid->SetActiveLayer(1);
	EXPECT_EQ(grid->GetVertices()[0].m_nHeight, 5);
	EXPECT_EQ(grid->GetCells()[3].m_nOrientation, 0);

	// The current index, a negative one and one past the list change nothing.
	grid->SetActiveLayer(1);
	grid->SetActiveLayer(-1);
	grid->SetActiveLayer(2);
	EXPECT_EQ(grid->GetActiveLayerIndex(), 1);
	EXPECT_EQ(m_Events.m_Lines, (std::vector<std::string>{"active 1", "active 0", "active 1"}));
}

// Grid-nav edits are stored into any layer, but only the first layer's bytes are ever loaded.
TEST_F(OrraLayerTest, OnlyTheFirstLayerLoadsItsGridNavBytes)
{
	CMapOrraTileGrid* grid = AddGridWithTwoLayers(1, 1);
	ASSERT_NE(grid, nullptr);
	ASSERT_EQ(grid->GetGridNavData().GetFlags().Count(), 16);
	grid->GetGridNavData().GetFlags()[0] = 3;
	grid->SetActiveLayer(1);
	EXPECT_EQ(grid->GetGridNavData().GetFlags()[0], 3) << "layer 1 leaves the live flags as they are";
	grid->GetGridNavData().GetFlags()[0] = 9;
	grid->SetActiveLayer(0);
	EXPECT_EQ(grid->GetLayers().GetLayer(1)->m_GridNav[0], 9) << "stored into layer 1";
	EXPECT_EQ(grid->GetGridNavData().GetFlags()[0], 3) << "layer 0's bytes are loaded";
	grid->GetGridNavData().GetFlags()[0] = 4;
	grid->SetActiveLayer(1);
	EXPECT_EQ(grid->GetGridNavData().GetFlags()[0], 4) << "layer 1's 9 is not loaded again";

	// The first layer's bytes are taken only when their count matches the live raster.
	grid->SetActiveLayer(0);
	grid->GetGridNavData().GetFlags()[0] = 6;
	grid->SetActiveLayer(1);
	grid->GetLayers().GetLayer(0)->m_GridNav.SetCount(3);
	grid->SetActiveLayer(0);
	EXPECT_EQ(grid->GetGridNavData().GetFlags().Count(), 16);
	EXPECT_EQ(grid->GetGridNavData().GetFlags()[0], 6);
}

TEST_F(OrraLayerTest, AGridOutsideTheTreeOnlyRemembersTheIndex)
{
	CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "loose", __FILE__, __LINE__);
	ASSERT_NE(grid, nullptr);
	grid->SetActiveLayer(4);
	EXPECT_EQ(grid->GetActiveLayerIndex(), 4);
	EXPECT_TRUE(m_Events.m_Lines.empty());
	g_pDataModel->DestroyElement(grid->GetHandle());
}

// A layer removed while a history record holds it survives, and putting it back restores the same object.
TEST_F(OrraLayerTest, ARemovedLayerHeldByTheHistoryComesBack)
{
	CMapOrraTileGrid* grid = AddGridWithTwoLayers(1, 1);
	ASSERT_NE(grid, nullptr);
	CMapOrraTileGrid::CLayerList& list = grid->GetLayers();
	CMapOrraTileGrid::CLayer* b = list.GetLayer(1);
	EXPECT_EQ(b->GetRefCount(), 1);
	EXPECT_EQ(b->GetUndoParent(), static_cast<IUndoable*>(&list));
	EXPECT_EQ(b->GetUndoIndex(), 1);

	CHistory history(0, 8);
	SetActiveHistory(&history);
	ASSERT_TRUE(history.BeginGroup("remove"));
	ASSERT_EQ(history.AddUndoElement(b), 1);
	list.RemoveLayer(1);
	ASSERT_EQ(list.Count(), 1);
	EXPECT_EQ(b->GetRefCount(), 1) << "the record's reference keeps it";
	const CUndoRecord& record = history.GetGroup(0)->GetRecord(0);
	EXPECT_EQ(record.m_pObject, static_cast<IUndoable*>(b));
	EXPECT_EQ(record.m_pParent, static_cast<IUndoable*>(&list));
	EXPECT_EQ(record.m_nIndex, 1);

	b->AttachToUndoParent(record.m_pParent);
	ASSERT_EQ(list.Count(), 2);
	EXPECT_EQ(list.GetLayer(1), b);
	EXPECT_EQ(b->GetRefCount(), 2);
	// Taking it out again through the same link.
	b->AttachToUndoParent(nullptr);
	EXPECT_EQ(list.Count(), 1);
	b->AttachToUndoParent(&list);
	SetActiveHistory(nullptr);
	EXPECT_EQ(list.GetLayer(1), b);
}

// The history releases what it holds and then destroys it: a layer removed for good, a layer put back and a
// snapshot each end exactly once (the sanitizer catches a second deletion or a leak).
TEST_F(OrraLayerTest, DiscardedRecordsEndEachLayerOnce)
{
	CMapOrraTileGrid* grid = AddGridWithTwoLayers(1, 1);
	ASSERT_NE(grid, nullptr);
	grid->AddLayer("c", nullptr);
	CMapOrraTileGrid::CLayerList& list = grid->GetLayers();
	{
		CHistory history(0, 8);
		SetActiveHistory(&history);
		ASSERT_TRUE(history.BeginGroup("edit"));
		history.MarkModified(list.GetLayer(0), 0);
		CMapOrraTileGrid::CLayer* c = list.GetLayer(2);
		CMapOrraTileGrid::CLayer* b = list.GetLayer(1);
		ASSERT_EQ(history.AddUndoElement(c), 1);
		ASSERT_EQ(history.AddUndoElement(b), 1);
		list.RemoveLayer(2);
		list.RemoveLayer(1);
		b->AttachToUndoParent(&list);
		SetActiveHistory(nullptr);
	}
	ASSERT_EQ(list.Count(), 2);
	EXPECT_STREQ(list.GetLayer(1)->m_Name.Get(), "b");
	EXPECT_EQ(list.GetLayer(1)->GetRefCount(), 1);
	list.RemoveLayer(1);
	EXPECT_EQ(list.Count(), 1);
}

// A snapshot restores a layer's content; the list itself is never snapshotted.
TEST_F(OrraLayerTest, SnapshotsCopyLayersButNotTheList)
{
	CMapOrraTileGrid* grid = AddGridWithTwoLayers(1, 1);
	ASSERT_NE(grid, nullptr);
	CMapOrraTileGrid::CLayer* a = grid->GetLayers().GetLayer(0);
	IUndoable* snapshot = a->CreateUndoCopy();
	ASSERT_NE(snapshot, nullptr);
	a->m_Name = "renamed";
	a->m_Vertices[0].m_nHeight = 12;
	a->RestoreFromUndoCopy(snapshot);
	EXPECT_STREQ(a->m_Name.Get(), "a");
	EXPECT_EQ(a->m_Vertices[0].m_nHeight, 0);
	snapshot->DestroyUndoable(false);
	EXPECT_EQ(grid->GetLayers().CreateUndoCopy(), nullptr);
}
} // namespace
