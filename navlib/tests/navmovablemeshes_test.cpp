// Movable meshes: their node paths and transforms, and the areas registered under their indices.
#include <navlib/navmovablemeshes.h>

#include <navlib/nav_mesh.h>

#include <gtest/gtest.h>

namespace
{
// Sets the node path and, in row 0 and column 3, the x translation, which is enough to tell the
// transforms of two records apart.
NavMovableMeshRecord_t Record(std::initializer_list<int> ids, float x)
{
	NavMovableMeshRecord_t record;
	for (int id : ids)
		record.m_MeshIdPath.AddToTail(id);
	record.m_Transform[0][3] = x;
	return record;
}

TEST(NavMovableMeshes, TheSamePathTwiceKeepsOneContextWithTheSecondTransform)
{
	CNavMovableMeshesManager manager;
	CUtlVector<NavMovableMeshRecord_t> entries;
	entries.AddToTail(Record({1, 2}, 10.0f));
	entries.AddToTail(Record({1, 2}, 20.0f));
	// Both records have the same path and so the same hash; the second finds the context of the
	// first and updates it.
	manager.RegisterMovableMeshes(entries);
	EXPECT_EQ(manager.GetMovableMeshCount(), 1);
	const CNavMovableMeshesManager::MovableMeshContext_t* context = manager.FindContext(entries[0].m_MeshIdPath.Hash());
	ASSERT_NE(context, nullptr);
	EXPECT_EQ(context->m_CurrentTransform[0][3], 20.0f);
	// The start transform is replaced along with the current one, so a mesh registered again does
	// not look as if it had moved from 10 to 20.
	EXPECT_EQ(context->m_StartTransform[0][3], 20.0f);
	EXPECT_EQ(context->m_nFlags, 0);
	// The stored path is compared by value, so a match of the hash alone would not be enough.
	EXPECT_TRUE(*manager.FindNodePath(entries[0].m_MeshIdPath.Hash()) == entries[0].m_MeshIdPath);
}

TEST(NavMovableMeshes, PathsDifferingOnlyInTheirSeventhEntryAreDistinct)
{
	CNavMovableMeshesManager manager;
	CUtlVector<NavMovableMeshRecord_t> entries;
	entries.AddToTail(Record({1, 2, 3, 4, 5, 6, 7}, 1.0f));
	// The first six entries are equal, so a hash that stopped before the seventh would merge the
	// two into one context.
	entries.AddToTail(Record({1, 2, 3, 4, 5, 6, 8}, 2.0f));
	manager.RegisterMovableMeshes(entries);
	EXPECT_EQ(manager.GetMovableMeshCount(), 2);
	EXPECT_EQ(manager.FindContext(entries[1].m_MeshIdPath.Hash())->m_CurrentTransform[0][3], 2.0f);
}

TEST(NavMovableMeshes, AnAreaKeepsItsFirstIndex)
{
	CNavMesh mesh;
	CNavArea* pArea = mesh.CreateArea(-1, nullptr);
	CNavMovableMeshesManager& manager = mesh.GetMovableMeshes();
	EXPECT_EQ(manager.GetAreaIndex(pArea), -1);
	manager.RegisterArea(pArea, 3);
	// The area joins the list of index 5 as well, but the index reported for it stays 3, the first
	// one.
	manager.RegisterArea(pArea, 5);
	EXPECT_EQ(manager.GetAreaIndex(pArea), 3);
	EXPECT_EQ(manager.GetAreaList(3)->Count(), 1);
	EXPECT_EQ(manager.GetAreaList(5)->Count(), 1);
	// Registering areas under an index does not make it active; that is a separate state set by
	// SetIndexActive.
	EXPECT_FALSE(manager.IsAreaOnActiveMovableMesh(pArea));
	manager.SetIndexActive(3, true);
	EXPECT_TRUE(manager.IsAreaOnActiveMovableMesh(pArea));
	manager.SetIndexActive(3, false);
	EXPECT_FALSE(manager.IsAreaOnActiveMovableMesh(pArea));
}

// Unregistering takes an area out of the lists as well as the sets, so no list keeps it once it is destroyed.
TEST(NavMovableMeshes, UnregisterTakesTheAreaOutOfItsListsAndSets)
{
	CNavMesh mesh;
	CNavArea* listed = mesh.CreateArea(-1, nullptr);
	CNavArea* other = mesh.CreateArea(-1, nullptr);
	CNavArea* setMember = mesh.CreateArea(-1, nullptr);
	// Set before registering, because the flag decides whether the area goes into the index's set
	// or its list.
	setMember->SetFlags(CNavArea::FLAG_MOVABLE_SET);
	CNavMovableMeshesManager& manager = mesh.GetMovableMeshes();
	manager.RegisterArea(listed, 2);
	manager.RegisterArea(other, 2);
	manager.RegisterArea(listed, 4);
	manager.RegisterArea(setMember, 2);
	// Three areas were registered under index 2: two are in the list, and the flagged one is in
	// the set.
	ASSERT_EQ(manager.GetAreaList(2)->Count(), 2);
	ASSERT_EQ(manager.GetAreaSet(2)->Count(), 1);
	// Its entries under 2 and 4 both go, while the other area keeps its place.
	manager.UnregisterArea(listed);
	EXPECT_EQ(manager.GetAreaIndex(listed), -1);
	ASSERT_EQ(manager.GetAreaList(2)->Count(), 1);
	EXPECT_EQ((*manager.GetAreaList(2))[0], other);
	EXPECT_EQ(manager.GetAreaList(4)->Count(), 0);
	manager.UnregisterArea(setMember);
	EXPECT_EQ(manager.GetAreaSet(2)->Count(), 0);
	setMember->ClearFlags(CNavArea::FLAG_MOVABLE_SET);
}

// The record of an area holds two indices; an area met under more (a third index, or -1, which the record cannot
// hold) must still leave every list and set it was put in, or a destroyed area stays behind in them.
TEST(NavMovableMeshes, UnregisterTakesTheAreaOutOfEveryIndexItWasRegisteredUnder)
{
	struct Case_t
	{
		const char* m_pszName;
		std::initializer_list<int> m_Indices;
		int m_nReported;
	};
	// The reported index is the first one that isn't -1: 2, 4, 6 reports 2, and -1, 3, 5 reports
	// 3.
	const Case_t cases[] = {
		{"three indices", {2, 4, 6}, 2},
		{"four indices, one repeated", {2, 4, 6, 4, 8}, 2},
		{"no index first", {-1, 3, 5}, 3},
		{"no index last", {3, 5, -1}, 3},
	};
	for (const Case_t& c : cases)
	{
		// Lists and sets are separate containers, so the same cases run once for each.
		for (const bool bSet : {false, true})
		{
			SCOPED_TRACE(testing::Message() << c.m_pszName << (bSet ? ", set member" : ", list member"));
			CNavMesh mesh;
			CNavArea* pArea = mesh.CreateArea(-1, nullptr);
			CNavArea* pKept = mesh.CreateArea(-1, nullptr);
			if (bSet)
			{
				pArea->SetFlags(CNavArea::FLAG_MOVABLE_SET);
				pKept->SetFlags(CNavArea::FLAG_MOVABLE_SET);
			}
			CNavMovableMeshesManager& manager = mesh.GetMovableMeshes();
			// A second area gets the same indices; it shows later that unregistering takes out one
			// area and does not clear whole lists.
			for (const int index : c.m_Indices)
			{
				manager.RegisterArea(pArea, index);
				manager.RegisterArea(pKept, index);
			}
			EXPECT_EQ(manager.GetAreaIndex(pArea), c.m_nReported);
			manager.UnregisterArea(pArea);
			EXPECT_EQ(manager.GetAreaIndex(pArea), -1);
			EXPECT_EQ(manager.GetAreaIndex(pKept), c.m_nReported);
			// For a repeated index such as 4 this also shows that no second entry is left. Index
			// -1 has a list or set of its own, so it is checked like the others.
			for (const int index : c.m_Indices)
			{
				SCOPED_TRACE(testing::Message() << "index " << index);
				if (bSet)
				{
					ASSERT_NE(manager.GetAreaSet(index), nullptr);
					EXPECT_EQ(manager.GetAreaSet(index)->Find(pArea), -1);
					EXPECT_GE(manager.GetAreaSet(index)->Find(pKept), 0);
				}
				else
				{
					ASSERT_NE(manager.GetAreaList(index), nullptr);
					EXPECT_EQ(manager.GetAreaList(index)->Find(pArea), -1);
					EXPECT_GE(manager.GetAreaList(index)->Find(pKept), 0);
				}
			}
			pArea->ClearFlags(CNavArea::FLAG_MOVABLE_SET);
			pKept->ClearFlags(CNavArea::FLAG_MOVABLE_SET);
		}
	}
}

// An area added under a movable-mesh index and then destroyed leaves no pointer behind.
TEST(NavMovableMeshes, DestroyedAreasLeaveNoListEntry)
{
	CNavMesh mesh;
	const Vector c[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
	CNavArea* pArea = mesh.CreateArea(mesh.AddGeometryPolygon(3, c, nullptr), nullptr);
	CNavArea* pKept = mesh.CreateArea(-1, nullptr);
	// This form of AddArea also registers the area under index 6 and marks it as being on a
	// movable mesh.
	mesh.AddArea(pArea, 6, false);
	mesh.AddArea(pKept, 6, false);
	EXPECT_TRUE(pArea->HasFlags(CNavArea::FLAG_ON_MOVABLE_MESH));
	EXPECT_EQ(pArea->GetMovableMeshIndex(), 6);
	// No explicit unregistering comes first: the destruction has to do it, or list 6 would keep a
	// pointer to freed memory.
	mesh.DestroyArea(pArea);
	const CNavMovableMeshesManager::AreaList_t* list = mesh.GetMovableMeshes().GetAreaList(6);
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->Count(), 1);
	EXPECT_EQ((*list)[0], pKept);
}

TEST(NavMovableMeshes, AreasOnActiveMovableMeshesStayOutOfTheGrid)
{
	CNavMesh mesh;
	SetGridExtents(mesh.GetGrid(), Vector2D(0, 0), Vector2D(100, 100));
	const Vector c[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
	CNavArea* pArea = mesh.CreateArea(mesh.AddGeometryPolygon(3, c, nullptr), nullptr);
	// The order matters: the index is registered and active before AddArea runs, which then leaves
	// the area out of the grid.
	mesh.GetMovableMeshes().RegisterArea(pArea, 1);
	mesh.GetMovableMeshes().SetIndexActive(1, true);
	mesh.AddArea(pArea, 1, false);
	EXPECT_FALSE(pArea->IsInGrid());
	// Staying out of the grid does not hide the area from the lookup by id.
	EXPECT_EQ(mesh.FindAreaByID(pArea->GetID()), pArea);
	// Reset keeps the active indices.
	mesh.Reset();
	EXPECT_TRUE(mesh.GetMovableMeshes().IsActiveIndex(1));
	// The lists go with the areas, and the getter gives null for them, while the active state of
	// index 1 is kept.
	EXPECT_EQ(mesh.GetMovableMeshes().GetAreaList(1), nullptr);
}
} // namespace
