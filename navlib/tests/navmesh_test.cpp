// The mesh core: area ids, the spatial grid, destruction and reset, and the extension notifications.
#include <navlib/nav_mesh.h>

#include <navlib/navladder.h>

#include <logtestsupport/logcapture.h>
#include <navtestsupport/navfilewriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A polygon of new vertices in the mesh's geometry and an area on it, added to the mesh.
CNavArea* AddPolygonArea(CNavMesh& mesh, std::initializer_list<Vector> corners, bool bAdd = true)
{
	const std::vector<Vector> c(corners);
	// The returned polygon index is what ties the area to its shape: CreateArea takes it, and an
	// index of -1 makes an area without a polygon instead.
	const int polygon = mesh.AddGeometryPolygon(int(c.size()), c.data(), nullptr);
	CNavArea* pArea = mesh.CreateArea(polygon, nullptr);
	// With bAdd false the area already belongs to the mesh and has an index, but it is not in the
	// grid yet. Tests use this to set a hull index or flags first, since AddArea acts on them.
	if (bAdd)
		mesh.AddArea(pArea, false);
	return pArea;
}

CNavArea* AddSquare(CNavMesh& mesh, float x0, float y0, float x1, float y1, bool bAdd = true)
{
	// For x0 < x1 and y0 < y1 the corners run counter-clockwise seen from above, so edge 1 is the
	// side at x1 and edge 3 the side at x0.
	return AddPolygonArea(mesh, {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}, bAdd);
}

// The cells (column, row) of layer 0 that hold the area.
std::vector<std::pair<int, int>> CellsOf(const CNavMesh& mesh, const CNavArea* pArea)
{
	std::vector<std::pair<int, int>> cells;
	const NavAreaGrid_t& grid = mesh.GetGrid();
	// The area's own hull index picks the layer to search. The bound check on the layer in the
	// loop makes a grid with fewer layers, or none, give an empty result rather than an index past
	// the end.
	const int layer = pArea->GetHullIndex();
	// Rows are the outer loop, so the pairs come out by row and then by column. Expected lists
	// have to be written in that order, for example (0,0), (1,0), (0,1).
	for (int row = 0; row < grid.m_nSizeY; ++row)
		for (int column = 0; column < grid.m_nSizeX; ++column)
			if (layer < grid.m_Layers.Count() && grid.m_Layers[layer][grid.CellIndex(column, row)].Find(
					const_cast<CNavArea*>(pArea)) >= 0)
				cells.emplace_back(column, row);
	return cells;
}

using Cells_t = std::vector<std::pair<int, int>>;

// One polygon and the exact cells it must land in, in the order CellsOf lists them.
struct GridCase_t
{
	const char* m_pszName;
	std::vector<Vector> m_Corners;
	Cells_t m_Cells;
};

// A grid of 4 x 3 cells of 300 units from (0, 0): its outer cells reach out to infinity.
TEST(NavMeshGrid, AnAreaIsInEveryCellItsPolygonOverlaps)
{
	// Inner edges lie at multiples of 300, and the cell that starts on an edge owns it: x from 300
	// to 310 is column 1 alone, while 290 to 300 is columns 0 and 1. Coordinates past the grid go
	// to the outer cells, so 2000 / 300 = 6 becomes column 3 and row 2. The triangle's long side
	// is x + y = 590, and cell (1,1) starts at (300,300) with a sum of 600, so the triangle misses
	// it.
	const GridCase_t cases[] = {
		{"inside one cell", {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}}, {{0, 0}}},
		{"wholly left of and below the grid", {{-500, -900, 0}, {-400, -900, 0}, {-400, -800, 0}}, {{0, 0}}},
		{"wholly beyond the grid", {{2000, 2000, 0}, {2100, 2000, 0}, {2100, 2100, 0}}, {{3, 2}}},
		{"across a column edge", {{290, 10, 0}, {310, 10, 0}, {310, 20, 0}, {290, 20, 0}}, {{0, 0}, {1, 0}}},
		{"starting on a column edge", {{300, 10, 0}, {310, 10, 0}, {310, 20, 0}, {300, 20, 0}}, {{1, 0}}},
		{"ending on a column edge (touching counts)", {{290, 10, 0}, {300, 10, 0}, {300, 20, 0}, {290, 20, 0}},
			{{0, 0}, {1, 0}}},
		// The triangle's box covers four cells; its polygon misses the one of column 1, row 1.
		{"a triangle leaves out a cell of its box", {{0, 0, 0}, {590, 0, 0}, {0, 590, 0}}, {{0, 0}, {1, 0}, {0, 1}}},
		{"spanning the grid in x", {{-100, 310, 0}, {5000, 310, 0}, {5000, 320, 0}, {-100, 320, 0}},
			{{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
	};
	for (const GridCase_t& c : cases)
	{
		// A new mesh per case keeps the cells and ids of one case out of the next.
		CNavMesh mesh;
		// Each axis gets its length / 300 + 1 cells: 900 / 300 + 1 = 4 columns and 600 / 300 + 1 =
		// 3 rows.
		ASSERT_TRUE(SetGridExtents(mesh.GetGrid(), Vector2D(0, 0), Vector2D(900, 600)));
		EXPECT_EQ(mesh.GetGrid().m_nSizeX, 4);
		EXPECT_EQ(mesh.GetGrid().m_nSizeY, 3);
		const int polygon = mesh.AddGeometryPolygon(int(c.m_Corners.size()), c.m_Corners.data(), nullptr);
		CNavArea* pArea = mesh.CreateArea(polygon, nullptr);
		mesh.AddArea(pArea, false);
		EXPECT_EQ(CellsOf(mesh, pArea), c.m_Cells) << c.m_pszName;
		EXPECT_TRUE(pArea->IsInGrid());
		// Removal from the grid empties the cells and clears the in-grid mark, but the area still
		// belongs to the mesh, so it can be queried afterwards.
		RemoveNavArea(mesh.GetGrid(), pArea);
		EXPECT_TRUE(CellsOf(mesh, pArea).empty()) << c.m_pszName;
		EXPECT_FALSE(pArea->IsInGrid());
	}
}

TEST(NavMeshGrid, AnAreaAddedWithoutExtentsGetsAOneCellGridAtTheOrigin)
{
	CNavMesh mesh;
	EXPECT_FALSE(mesh.GetGrid().HasExtents());
	testsupport::CLogCapture log;
	// The square lies far from the origin on purpose: the fallback grid starts at (0,0) and does
	// not take its corner from the area.
	CNavArea* pArea = AddSquare(mesh, 1000, 1000, 1100, 1100);
	EXPECT_EQ(log.All(), "CNavMesh::AddNavArea - Adding nav area to mesh with no grid extents defined.");
	const NavAreaGrid_t& grid = mesh.GetGrid();
	EXPECT_EQ(grid.m_flMinX, 0.0f);
	EXPECT_EQ(grid.m_flMinY, 0.0f);
	EXPECT_EQ(grid.m_nSizeX, 1);
	EXPECT_EQ(grid.m_nSizeY, 1);
	// The one cell is unbounded: every later area lands in it, without another warning.
	CNavArea* pFar = AddSquare(mesh, -5000, 7000, -4900, 7100);
	EXPECT_EQ(CellsOf(mesh, pArea), (Cells_t{{0, 0}}));
	EXPECT_EQ(CellsOf(mesh, pFar), (Cells_t{{0, 0}}));
	// Two areas were added but one line was logged, because the first addition gave the grid its
	// extents.
	EXPECT_EQ(log.m_Lines.size(), 1u);
}

TEST(NavMeshGrid, AddingAnAreaThatIsInTheGridChangesNothing)
{
	CNavMesh mesh;
	SetGridExtents(mesh.GetGrid(), Vector2D(0, 0), Vector2D(900, 600));
	CNavArea* pArea = AddSquare(mesh, 10, 10, 20, 20);
	// With a null pending vector the call works on the cells directly. The count of 1 shows that a
	// repeated insertion makes no duplicate entry.
	AddNavArea(mesh.GetGrid(), pArea, nullptr);
	EXPECT_EQ(mesh.GetGrid().m_Layers[0][0].Count(), 1);
}

TEST(NavMeshGrid, AreasLiveInTheLayerOfTheirHull)
{
	CNavMesh mesh;
	SetGridExtents(mesh.GetGrid(), Vector2D(0, 0), Vector2D(100, 100));
	// The hull index has to be set before AddArea, because the insertion reads it to choose the
	// layer.
	CNavArea* pArea = AddSquare(mesh, 10, 10, 20, 20, false);
	pArea->SetHullIndex(2);
	mesh.AddArea(pArea, false);
	// Layer index 2 needs three layers, so the lower two are made as well and stay empty.
	ASSERT_EQ(mesh.GetGrid().m_Layers.Count(), 3);
	EXPECT_EQ(mesh.GetGrid().m_Layers[0][0].Count(), 0);
	EXPECT_EQ(mesh.GetGrid().m_Layers[2][0].Count(), 1);
}

TEST(NavMeshGrid, ExtentsBeyondTheCellLimitAreRefused)
{
	NavAreaGrid_t grid;
	// 4095 cell lengths give 4095 + 1 = 4096 cells per axis, or 16,777,216 in total, the largest
	// grid accepted here.
	EXPECT_TRUE(SetGridExtents(grid, Vector2D(0, 0), Vector2D(300.0f * 4095, 300.0f * 4095)));
	EXPECT_EQ(int64(grid.m_nSizeX) * grid.m_nSizeY, int64(4096) * 4096);
	// One more cell length makes 4097 x 4096. The refusal also wipes the extents that the
	// successful call before it had set, so a caller can't go on with the old grid.
	EXPECT_FALSE(SetGridExtents(grid, Vector2D(0, 0), Vector2D(300.0f * 4096, 300.0f * 4095)));
	EXPECT_FALSE(grid.HasExtents());
	EXPECT_EQ(grid.m_nSizeX, 0);
	// 2048 x 2048 is 4,194,304 cells, which would fit, but times the last argument, 5, it is
	// 20,971,520 and over the limit.
	EXPECT_FALSE(SetGridExtents(grid, Vector2D(0, 0), Vector2D(300.0f * 2047, 300.0f * 2047), 5));
	// The width, FLT_MAX minus -FLT_MAX, overflows a float to infinity, so it has to be refused
	// before it becomes a cell count.
	EXPECT_FALSE(SetGridExtents(grid, Vector2D(-FLT_MAX, 0), Vector2D(FLT_MAX, 0)));
}

// Several threads bucket areas into a pending vector; the serial flush gives the cells a plain insertion gives.
TEST(NavMeshGrid, PendingInsertionsFromSeveralThreads)
{
	CNavMesh serial, pending;
	std::vector<CNavArea*> serialAreas, pendingAreas;
	for (CNavMesh* mesh : {&serial, &pending})
		SetGridExtents(mesh->GetGrid(), Vector2D(0, 0), Vector2D(3000, 3000));
	for (int i = 0; i < 400; ++i)
	{
		// The multipliers spread the squares over the grid, and some cross cell edges: for i = 5,
		// x runs from 185 to 305 and so covers columns 0 and 1.
		const float x = float((i * 37) % 2900), y = float((i * 91) % 2900);
		serialAreas.push_back(AddSquare(serial, x, y, x + 120, y + 60));
		// Creating areas changes the mesh's lists and the id counter, so it stays on this thread.
		// What the threads share later is the insertion alone.
		pendingAreas.push_back(AddSquare(pending, x, y, x + 120, y + 60, false));
	}
	// Made before the threads start, so that the layer for hull 0 is in place and none of them has
	// to grow the shared layer list.
	EnsureGridLayers(pending.GetGrid(), 1);
	CUtlAtomicAddVector<NavPendingGridEntry_t> entries(64);
	std::vector<std::thread> threads;
	// The thread number is captured by value because the loop changes t while the threads run; the
	// rest is captured by reference and outlives them through the joins below.
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([&, t] {
			// Thread t takes the areas t, t + 4, t + 8 and so on, so no area is handled by two
			// threads.
			for (size_t i = size_t(t); i < pendingAreas.size(); i += 4)
				AddNavArea(pending.GetGrid(), pendingAreas[i], &entries);
		});
	// The flush must not start until the last thread has finished, or entries still being added
	// could be missed.
	for (std::thread& thread : threads)
		thread.join();
	FlushPendingNavAreas(pending.GetGrid(), entries);
	for (size_t i = 0; i < serialAreas.size(); ++i)
	{
		EXPECT_TRUE(pendingAreas[i]->IsInGrid());
		// Just the set of cells is compared. The order of areas inside a cell may depend on how
		// the threads interleaved.
		EXPECT_EQ(CellsOf(pending, pendingAreas[i]), CellsOf(serial, serialAreas[i])) << i;
	}
}

TEST(NavMeshIds, NewAreasTakeTheNextIdAndResetStartsAgainAtOne)
{
	CNavMesh mesh;
	// The counters are read without naming a mesh: they are shared state, and this expects a new
	// mesh to find them at 1 whatever earlier tests used.
	EXPECT_EQ(GetNavNextAreaID(), 1u);
	EXPECT_EQ(GetNavNextLadderID(), 1);
	CNavArea* a = AddSquare(mesh, 0, 0, 10, 10);
	CNavArea* b = AddSquare(mesh, 10, 0, 20, 10);
	EXPECT_EQ(a->GetID(), 1u);
	EXPECT_EQ(b->GetID(), 2u);
	EXPECT_EQ(mesh.FindAreaByID(2), b);
	EXPECT_EQ(mesh.FindAreaByID(3), nullptr);
	// The constructor takes the id from the ladder counter, which is separate from the one for
	// areas. The test owns this ladder and deletes it itself.
	CNavLadder* ladder = new CNavLadder(&mesh);
	EXPECT_EQ(ladder->m_nID, 1);
	delete ladder;

	// Activation raises the counter past the largest id in the mesh.
	a->SetID(40);
	// The ids in the mesh are now 40 and 2, so the next one becomes 40 + 1 = 41.
	mesh.Activate();
	EXPECT_EQ(GetNavNextAreaID(), 41u);

	mesh.Reset();
	EXPECT_EQ(GetNavNextAreaID(), 1u);
	EXPECT_EQ(GetNavNextLadderID(), 1);
	EXPECT_EQ(mesh.GetAreaCount(), 0);
	EXPECT_EQ(mesh.GetAreaByIDCount(), 0);
	EXPECT_EQ(mesh.GetGrid().m_nSizeX, 0);
	EXPECT_EQ(mesh.GetGrid().m_nSizeY, 0);
	// FLT_MAX as the minimum together with zero cells is the state of a grid without extents,
	// unlike the one-cell fallback grid, which starts at 0.
	EXPECT_EQ(mesh.GetGrid().m_flMinX, FLT_MAX);
	EXPECT_EQ(mesh.GetGrid().m_flMinY, FLT_MAX);
	// A mesh with nothing in it counts as analyzed.
	EXPECT_TRUE(mesh.IsAnalyzed());
	EXPECT_EQ(mesh.GetGeometry().GetPolygonCount(), 0);
}

// The counter only grows: an id at the top of the range leaves it there instead of wrapping it back to 0, 1, ...,
// the ids of the loaded areas, whether a load, an activation or a new area raises it.
TEST(NavMeshIds, TheLargestIdLeavesTheNextIdAtTheTopOfTheRange)
{
	// The largest uint32, 4,294,967,295. The usual step to "largest id + 1" would give 0 here.
	constexpr uint32 kTop = 0xFFFFFFFFu;
	{
		navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
		desc.m_Areas[1].m_nID = kTop;
		const std::string bytes = navtest::WriteNavFile(desc);
		CNavMesh mesh;
		testsupport::CLogCapture log;
		ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK);
		EXPECT_EQ(GetNavNextAreaID(), kTop);
		EXPECT_EQ(mesh.FindAreaByID(kTop), mesh.GetArea(1));
	}
	{
		CNavMesh mesh;
		testsupport::CLogCapture log;
		// The area first takes id 1 from the counter and is then renumbered, so it is the
		// activation that has to lift the counter from 2 to the top.
		AddSquare(mesh, 0, 0, 10, 10)->SetID(kTop);
		mesh.Activate();
		EXPECT_EQ(GetNavNextAreaID(), kTop);
		// A new area takes the last id; the counter stays where it is.
		EXPECT_EQ(AddSquare(mesh, 10, 0, 20, 10)->GetID(), kTop);
		EXPECT_EQ(GetNavNextAreaID(), kTop);
	}
	// A new mesh brings the shared counter back to 1, so the top value does not leak into what
	// runs afterwards.
	CNavMesh reset;
	EXPECT_EQ(GetNavNextAreaID(), 1u);
}

TEST(NavMeshIds, LadderIdZeroFindsNothing)
{
	navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	// The loader keeps the id 0 as it is in the file, yet a lookup of 0 must give null even with
	// such a ladder present, because 0 means no ladder.
	desc.m_Ladders[0].m_nID = 0;
	const std::string bytes = navtest::WriteNavFile(desc);
	CNavMesh mesh;
	testsupport::CLogCapture log;
	ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK);
	ASSERT_EQ(mesh.GetLadderCount(), 1);
	EXPECT_EQ(mesh.GetLadder(0)->m_nID, 0);
	EXPECT_EQ(mesh.FindLadderByID(0), nullptr);
}

TEST(NavMeshDestroy, NullAndMovableSetAreasAreNotDestroyedOneByOne)
{
	CNavMesh mesh;
	mesh.DestroyArea(nullptr);
	CNavArea* pArea = AddSquare(mesh, 0, 0, 10, 10);
	// The flag alone makes DestroyArea leave the area in place, both in the mesh's list and in the
	// lookup by id.
	pArea->SetFlags(CNavArea::FLAG_MOVABLE_SET);
	mesh.DestroyArea(pArea);
	EXPECT_EQ(mesh.GetAreaCount(), 1);
	EXPECT_EQ(mesh.FindAreaByID(pArea->GetID()), pArea);
}

// DestroyArea leaves flag-0x4 areas alone; emptying the mesh must still take them (the destructor too, which
// the leak check sees).
TEST(NavMeshDestroy, ResetDestroysMovableSetAreasToo)
{
	CNavMesh mesh;
	// Several flagged areas in a row matter: emptying the mesh by calling DestroyArea until the
	// count reached 0 would not end with them.
	for (int i = 0; i < 3; ++i)
		AddSquare(mesh, float(i) * 10, 0, float(i) * 10 + 10, 10)->SetFlags(CNavArea::FLAG_MOVABLE_SET);
	AddSquare(mesh, 50, 0, 60, 10);
	mesh.Reset();
	EXPECT_EQ(mesh.GetAreaCount(), 0);
	// Left in the mesh at the end of the test so that the destructor has a flagged area to free as
	// well.
	AddSquare(mesh, 0, 0, 10, 10)->SetFlags(CNavArea::FLAG_MOVABLE_SET);
}

// Emptying a mesh of many ladders and areas: every area's ladder lists lose the destroyed ladders, also the lists of
// an area of another mesh, whose own entries stay in their order; the ladders go first to last.
class CLadderOrderMesh : public CNavMesh
{
public:
	// The id is noted before the base call, since the ladder is gone afterwards. During the base
	// class destructor virtual calls no longer reach this override, so what is recorded comes from
	// resets and direct calls.
	void DestroyLadder(CNavLadder* pLadder) override
	{
		if (pLadder)
			m_DestroyedIDs.push_back(pLadder->m_nID);
		CNavMesh::DestroyLadder(pLadder);
	}
	std::vector<int32> m_DestroyedIDs;
};

TEST(NavMeshDestroy, ResetTakesEveryLadderOutOfEveryAreaList)
{
	constexpr int kAreas = 3000, kLadders = 1500;
	navtest::FileDesc_t desc = navtest::MakeGridFile(kAreas, kLadders);
	// Both formulas stay within the ids 1 to kLadders: for i = 300 the up entry is 2100 % 1500 + 1
	// = 601 and the down entry 3305 % 1500 + 1 = 306.
	for (int i = 0; i < kAreas; ++i)
	{
		// Entries that are not the ladders' end areas: only a scan of every list finds them.
		desc.m_Areas[size_t(i)].m_LaddersUp.push_back(uint32((i * 7) % kLadders + 1));
		desc.m_Areas[size_t(i)].m_LaddersDown.push_back(uint32((i * 11 + 5) % kLadders + 1));
	}
	const std::string bytes = navtest::WriteNavFile(desc);

	// Declared outside the block so that it outlives the mesh under test, whose destructor still
	// has to clean the lists of this mesh's area.
	CNavMesh other;
	CNavArea* pOutside = other.CreateArea(-1, nullptr);
	// These two ladders stay with the test, which deletes them at the end; the mesh under test
	// must leave their entries alone.
	CNavLadder* pOwn[2] = {new CNavLadder(&other), new CNavLadder(&other)};
	{
		CLadderOrderMesh mesh;
		testsupport::CLogCapture log;
		ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK);
		ASSERT_EQ(mesh.GetLadderCount(), kLadders);
		// A copy of the pointers for filling the outside area's lists. They dangle after the reset
		// and are not used past it.
		std::vector<CNavLadder*> loaded(mesh.GetLadders().begin(), mesh.GetLadders().end());
		// Makes sure the load really filled the area lists; with empty ones the reset would have
		// nothing to clean.
		ASSERT_EQ(mesh.FindAreaByID(1)->GetLadders(CNavArea::LADDER_UP)->Count(), 1);
		// The up list becomes loaded, own, loaded, own. Filling a gap with the last entry would
		// turn the two own ladders around, so the order check below demands a removal that shifts
		// the entries.
		pOutside->AddLadder(loaded[3], CNavArea::LADDER_UP);
		pOutside->AddLadder(pOwn[0], CNavArea::LADDER_UP);
		pOutside->AddLadder(loaded[kLadders - 1], CNavArea::LADDER_UP);
		pOutside->AddLadder(pOwn[1], CNavArea::LADDER_UP);
		pOutside->AddLadder(loaded[0], CNavArea::LADDER_DOWN);

		mesh.Reset();
		EXPECT_EQ(mesh.GetLadderCount(), 0);
		EXPECT_EQ(mesh.GetAreaCount(), 0);
		// One record per ladder: the reset goes through the virtual DestroyLadder and does so once
		// for each.
		ASSERT_EQ(mesh.m_DestroyedIDs.size(), size_t(kLadders));
		for (int i = 0; i < kLadders; ++i)
			EXPECT_EQ(mesh.m_DestroyedIDs[size_t(i)], i + 1);
		// The down list held a single ladder. Once its last entry is gone the getter gives null,
		// not an empty list.
		EXPECT_EQ(pOutside->GetLadders(CNavArea::LADDER_DOWN), nullptr);
		const CNavCountedList<NavLadderRef_t>* up = pOutside->GetLadders(CNavArea::LADDER_UP);
		ASSERT_NE(up, nullptr);
		ASSERT_EQ(up->Count(), 2);
		EXPECT_EQ((*up)[0].m_pLadder, pOwn[0]);
		EXPECT_EQ((*up)[1].m_pLadder, pOwn[1]);

		// Destroying a ladder outside a reset still cleans every area's lists at once.
		ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK);
		CNavLadder* pFirst = mesh.GetLadder(0);
		pOutside->AddLadder(pFirst, CNavArea::LADDER_DOWN);
		mesh.DestroyLadder(pFirst);
		EXPECT_EQ(pOutside->GetLadders(CNavArea::LADDER_DOWN), nullptr);
		EXPECT_EQ(mesh.GetLadderCount(), kLadders - 1);
		// Destroying the first ladder moves the others down a place in order, so id 2 is now at
		// index 0.
		EXPECT_EQ(mesh.GetLadder(0)->m_nID, 2);
		// Plants one more foreign entry for the destructor to take out when the block ends.
		pOutside->AddLadder(mesh.GetLadder(0), CNavArea::LADDER_DOWN);
	} // the destructor empties the mesh the same way
	const CNavCountedList<NavLadderRef_t>* up = pOutside->GetLadders(CNavArea::LADDER_UP);
	ASSERT_NE(up, nullptr);
	EXPECT_EQ(up->Count(), 2);
	EXPECT_EQ(pOutside->GetLadders(CNavArea::LADDER_DOWN), nullptr);
	delete pOwn[0];
	delete pOwn[1];
}

TEST(NavMeshDestroy, DestroyingOneAreaDisconnectsItAndFreesItsPlaces)
{
	// Three squares in a row: 1 and 2 connected both ways, 3 to 2 one way (2 gets an incoming entry from 3).
	navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	// The third square covers x from 200 to 300, next to the second. The file already has vertices
	// 0 to 7, so these become 8 to 11.
	for (const Vector& v : {Vector(200, 0, 0), Vector(300, 0, 0), Vector(300, 100, 0), Vector(200, 100, 0)})
		desc.m_Vertices.push_back(v);
	desc.m_Polygons.push_back(navtest::Polygon_t{{8, 9, 10, 11}});
	navtest::Area_t third;
	third.m_nID = 3;
	third.m_nPolygon = 2;
	// Edge 3 of the third area is its side at x = 200. The entry leads to area 2 and names that
	// area's edge 1, which is where the incoming entry is expected.
	third.m_Connections[3].push_back(navtest::Connection_t{2, 1});
	desc.m_Areas.push_back(third);
	desc.m_Ladders.clear();
	const std::string bytes = navtest::WriteNavFile(desc);
	CNavMesh mesh;
	testsupport::CLogCapture log;
	ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK);
	CNavArea* a = mesh.FindAreaByID(1);
	CNavArea* b = mesh.FindAreaByID(2);
	CNavArea* c = mesh.FindAreaByID(3);
	ASSERT_EQ(b->GetIncoming(1).Count(), 1);
	EXPECT_EQ(b->GetIncoming(1)[0].m_pArea, c);
	// Read before the destruction, because b can't be used afterwards.
	const int polygonOfB = b->GetPolygonIndex();
	mesh.DestroyArea(b);
	EXPECT_EQ(mesh.GetAreaCount(), 2);
	// The links are cut from both neighbours, the two-way one of a and the one-way one of c, so
	// neither keeps a pointer to b.
	EXPECT_EQ(a->GetOutgoing(1).Count(), 0);
	EXPECT_EQ(c->GetOutgoing(3).Count(), 0);
	EXPECT_EQ(mesh.FindAreaByID(2), nullptr);
	// The last area moved into b's slot.
	EXPECT_EQ(mesh.GetArea(1), c);
	// Callers that hold mesh indices must expect this: c had index 2 and now has 1.
	EXPECT_EQ(c->GetMeshIndex(), 1);
	ASSERT_EQ(mesh.GetGeometry().GetFreePolygons().Count(), 1);
	EXPECT_EQ(mesh.GetGeometry().GetFreePolygons()[0], polygonOfB);
	// Its corners are used by no other polygon: all four are free, and the next vertices reuse them last first.
	EXPECT_EQ(mesh.GetGeometry().GetFreeVertices().Count(), 4);
	// The cell keeps a and c, and no entry for b.
	EXPECT_EQ(mesh.GetGrid().m_Layers[0][0].Count(), 2);
}

// One class fills every slot of the mesh and writes "name: event" lines to a shared string, so the
// text shows who was told and in what order. The string has to outlive the object, because the
// destructor writes to it too.
class CRecordingExtension : public INavMeshExtension
{
public:
	CRecordingExtension(const char* name, std::string* log, int answer = 0) : m_pszName(name), m_pLog(log), m_nAnswer(answer)
	{
	}
	~CRecordingExtension() override { Note("deleted"); }
	// Deletes the object itself, so it suits just the ones made with new, and no member may be
	// touched after the delete. The two notes tell a release from a plain delete.
	void Release() override
	{
		Note("released");
		delete this;
	}
	void OnReset(CNavMesh*) override { Note("reset"); }
	void OnDestroyingAll(CNavMesh*) override { Note("destroying all"); }
	void OnUpdate(CNavMesh*) override { Note("update"); }
	void OnActivate(CNavMesh*) override { Note("activate"); }
	void OnDeactivate(CNavMesh*) override { Note("deactivate"); }
	// The fixed answer shows which slot's return value AddArea passes on.
	int OnAreaAdded(CNavMesh*, CNavArea*) override
	{
		Note("area added");
		return m_nAnswer;
	}
	void OnAreasRemoved(CNavMesh*, int count, CNavArea* const*) override { Note("removed " + std::to_string(count)); }
	void OnAreasChanged(CNavMesh*, int count, CNavArea* const*) override { Note("changed " + std::to_string(count)); }

private:
	void Note(const std::string& what) { *m_pLog += std::string(m_pszName) + ": " + what + "\n"; }
	const char* m_pszName;
	std::string* m_pLog;
	int m_nAnswer;
};

TEST(NavMeshExtensions, EachSlotIsToldInItsOrder)
{
	// Outside the block because the destructors that run at its end still write to it.
	std::string log;
	{
		// The area system, the registry and the updatable belong to whoever installs them.
		CRecordingExtension system("system", &log, 7), registry("registry", &log, 9), updatable("updatable", &log);
		// Declared after the three extensions on the stack, so it is destroyed before them and can
		// still notify them while it empties itself.
		CNavMesh mesh;
		// Unlike those three, the extensions made with new here are handed over: the mesh releases
		// or deletes them in its destructor.
		mesh.SetMeshListener(new CRecordingExtension("listener", &log));
		mesh.SetAreaSystem(&system);
		mesh.SetAreaRegistry(&registry);
		mesh.SetActivationHook(new CRecordingExtension("activation", &log));
		mesh.SetRemovalHook(new CRecordingExtension("removal", &log));
		mesh.SetUpdatable(&updatable);
		mesh.SetReleasable(new CRecordingExtension("releasable", &log));

		CNavArea* pArea = AddSquare(mesh, 0, 0, 10, 10, false);
		pArea->SetFlags(CNavArea::FLAG_MOVABLE_CONNECTIONS);
		// The registry's answer replaces the area system's.
		EXPECT_EQ(mesh.AddArea(pArea, true), 9);
		mesh.Update();
		mesh.Activate();
		mesh.Deactivate();
		CNavArea* areas[1] = {pArea};
		mesh.RemoveAreas(1, areas);
		// Listeners are told even when there is nothing to report; the count is then 0.
		mesh.NotifyAreasChanged();
		// The order depends on the event: the listener is last for updates and removals but first
		// for changes, and the removal hook comes before the others.
		EXPECT_EQ(log,
			"system: area added\nregistry: area added\n"
			"system: update\nupdatable: update\nregistry: update\nlistener: update\n"
			"system: activate\nregistry: activate\nactivation: activate\n"
			"system: deactivate\nregistry: deactivate\nactivation: deactivate\n"
			"removal: removed 1\nsystem: removed 1\nregistry: removed 1\nlistener: removed 1\n"
			"listener: changed 0\nsystem: changed 0\nregistry: changed 0\n");
		// Cleared so that the text below holds nothing but what the destruction causes.
		log.clear();
	}
	// RemoveAreas did not destroy the area, so emptying the mesh reports one more removal. The
	// releasable and the listener go through Release, while the two hooks are deleted directly.
	// The stack objects follow in reverse order of declaration.
	EXPECT_EQ(log,
		"listener: reset\nsystem: reset\nlistener: destroying all\n"
		"removal: removed 1\nsystem: removed 1\nregistry: removed 1\nlistener: removed 1\n"
		"releasable: released\nreleasable: deleted\nlistener: released\nlistener: deleted\n"
		"activation: deleted\nremoval: deleted\n"
		"updatable: deleted\nregistry: deleted\nsystem: deleted\n");
}

TEST(NavMeshCreate, AreasFromAPolygonGetTheirShapeAndIndex)
{
	CNavMesh mesh;
	// Not added to the grid: the bounds and the mesh index are there from the creation on.
	CNavArea* a = AddSquare(mesh, 0, 0, 10, 20, false);
	EXPECT_EQ(a->GetMeshIndex(), 0);
	EXPECT_EQ(mesh.GetArea(0), a);
	EXPECT_EQ(a->GetMins(), Vector(0, 0, 0));
	EXPECT_EQ(a->GetMaxs(), Vector(10, 20, 0));
	CNavArea* pNoPolygon = mesh.CreateArea(-1, nullptr);
	EXPECT_FALSE(pNoPolygon->HasPolygon());
	EXPECT_EQ(pNoPolygon->GetEdgeCount(), 4);
	// The call stores the index unchecked against the area count, which is 2 here, and returns the
	// same area.
	EXPECT_EQ(mesh.SetAreaIndex(pNoPolygon, 7), pNoPolygon);
	EXPECT_EQ(pNoPolygon->GetMeshIndex(), 7);
	// Puts the real slot back before the mesh is destroyed, so that the area's index and its place
	// in the list agree again.
	pNoPolygon->SetMeshIndex(&mesh, 1);
}
} // namespace

namespace
{
TEST(NavMeshCreate, TheAreaLimitIsReportedAndTheAreaStillMade)
{
	CNavMesh mesh;
	testsupport::CLogCapture log;
	for (int i = 0; i < CNavMesh::MAX_AREAS; ++i)
		mesh.CreateArea(-1, nullptr);
	// Exactly MAX_AREAS areas are within the limit, so the message belongs to the next one.
	EXPECT_FALSE(log.Has("Max number"));
	CNavArea* pArea = mesh.CreateArea(-1, nullptr);
	ASSERT_NE(pArea, nullptr);
	EXPECT_EQ(mesh.GetAreaCount(), CNavMesh::MAX_AREAS + 1);
	// The limit is a warning and not a refusal: the extra area gets the next index, 1048576, like
	// those before it.
	EXPECT_EQ(pArea->GetMeshIndex(), CNavMesh::MAX_AREAS);
	EXPECT_TRUE(log.Has("Max number of Nav Areas limit reached (1048576).")) << log.All();
}
} // namespace
