// The holder the navigation-data node draws through: bounds and the flat queries over areas, ladders and debug
// stages.
#include <navlib/navmeshholder.h>

#include <navlib/nav_mesh.h>
#include <navlib/navladder.h>
#include <navlib/navportals.h>

#include <logtestsupport/logcapture.h>
#include <navtestsupport/navfilewriter.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The result of the load is not checked, so a test can also pass a file whose load stops partway
// and look at what is left in the holder.
std::unique_ptr<NavMeshHolder> HolderWithFile(const navtest::FileDesc_t& desc)
{
	// The holder is given a function and calls it to make its own mesh, which is why m_pMesh can
	// be used right away.
	auto holder = std::make_unique<NavMeshHolder>(&CreateEmptyNavMesh);
	const std::string bytes = navtest::WriteNavFile(desc);
	holder->m_pMesh->LoadNavMesh(bytes.data(), uint32(bytes.size()));
	return holder;
}

TEST(NavMeshHolder, AnEmptyHolderHasBoundsAroundTheOrigin)
{
	NavMeshHolder holder(&CreateEmptyNavMesh);
	ASSERT_NE(holder.m_pMesh, nullptr);
	ASSERT_NE(holder.m_pDebugStages, nullptr);
	ASSERT_NE(holder.m_pDebugTriangleMeshes, nullptr);
	ASSERT_NE(holder.m_pGenerationDebug, nullptr);
	EXPECT_EQ(holder.m_pGenerationDebug->m_flValue, -1.0f);
	ASSERT_NE(holder.m_pKV3Context, nullptr);
	const NavBounds_t bounds = holder.GetBounds();
	// With nothing to enclose, the bounds are the origin widened by 0.0005 each way, so no axis
	// has zero size.
	EXPECT_EQ(bounds.m_vMin, Vector(-0.0005f, -0.0005f, -0.0005f));
	EXPECT_EQ(bounds.m_vMax, Vector(0.0005f, 0.0005f, 0.0005f));
	EXPECT_EQ(GetAreaCount(&holder), 0);
	EXPECT_EQ(GetLadderCount(&holder), 0);
	EXPECT_EQ(GetDebugStageCount(&holder), 0);
}

TEST(NavMeshHolder, BoundsOfAnAreaAndOfDebugPoints)
{
	NavMeshHolder holder(&CreateEmptyNavMesh);
	const Vector corners[3] = {{0, 0, 0}, {10, 0, 0}, {10, 20, 0}};
	holder.m_pMesh->CreateArea(holder.m_pMesh->AddGeometryPolygon(3, corners, nullptr), nullptr);
	NavBounds_t bounds = holder.GetBounds();
	// The triangle is flat, so z alone is widened; x and y have a size of their own and stay
	// exact.
	EXPECT_EQ(bounds.m_vMin, Vector(0, 0, -0.0005f));
	EXPECT_EQ(bounds.m_vMax, Vector(10, 20, 0.0005f));
	// Only points a polygon uses widen the bounds.
	NavDebugStage_t& stage = (*holder.m_pDebugStages)[holder.m_pDebugStages->AddToTail()];
	stage.m_Points.AddToTail(Vector(-5, 3, 7));
	stage.m_Points.AddToTail(Vector(1000, 1000, 1000));
	// The polygon uses just point 0, which leaves the point at (1000, 1000, 1000) unused.
	NavDebugPolygon_t& polygon = stage.m_Polygons[stage.m_Polygons.AddToTail()];
	polygon.m_nVertexCount = 1;
	polygon.m_Indices[0] = 0;
	bounds = holder.GetBounds();
	// The used point (-5, 3, 7) lowers the minimum x and raises the maximum z. Now z runs from 0
	// to 7 and needs no widening.
	EXPECT_EQ(bounds.m_vMin, Vector(-5, 0, 0));
	EXPECT_EQ(bounds.m_vMax, Vector(10, 20, 7));
	// An area without a polygon (a file may give one polygon index -1) has no extent to add.
	holder.m_pMesh->CreateArea(-1, nullptr);
	bounds = holder.GetBounds();
	EXPECT_EQ(bounds.m_vMin, Vector(-5, 0, 0));
	EXPECT_EQ(bounds.m_vMax, Vector(10, 20, 7));
}

TEST(NavMeshHolder, AreaQueries)
{
	testsupport::CLogCapture log;
	navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_Areas[1].m_nAttributes = 0x10000;
	auto holder = HolderWithFile(desc);
	const NavMeshHolder* h = holder.get();
	ASSERT_EQ(GetAreaCount(h), 2);
	// The second square covers x from 100 to 200 and y from 0 to 100, which puts its center at
	// (150, 50).
	EXPECT_EQ(GetAreaCenter(h, 1), Vector(150, 50, 0));
	EXPECT_EQ(GetAreaNormal(h, 1), Vector(0, 0, 1));
	EXPECT_EQ(GetAreaAttributes(h, 1), 0x10000u);
	EXPECT_FALSE(AreaHasFlags(h, 0, 0x2000));
	EXPECT_EQ(GetAreaEdgeCount(h, 0), 4);
	EXPECT_EQ(GetAreaVertex(h, 0, 2), Vector(100, 100, 0));
	Vector a, b;
	// The last edge wraps around: edge 3 goes from vertex 3 back to vertex 0.
	GetAreaEdge(h, 0, 3, a, b);
	EXPECT_EQ(a, Vector(0, 100, 0));
	EXPECT_EQ(b, Vector(0, 0, 0));
	EXPECT_EQ(GetAreaConnectionCount(h, 0), 1);
	// Edge 1 of the first square is the side at x = 100 that it shares with the second.
	EXPECT_EQ(GetEdgeConnectionCount(h, 0, 1), 1);
	ASSERT_NE(GetEdgeConnections(h, 0, 1), nullptr);
	EXPECT_EQ((*GetEdgeConnections(h, 0, 1))[0].m_pArea, holder->m_pMesh->GetArea(1));
	// An edge without connections gives null and not an empty list, so callers have to check
	// before they use it.
	EXPECT_EQ(GetEdgeConnections(h, 0, 0), nullptr);
	// Out of range: zero answers.
	EXPECT_EQ(GetAreaCenter(h, 2), Vector());
	EXPECT_EQ(GetAreaAttributes(h, -1), 0u);
	EXPECT_EQ(GetAreaEdgeCount(h, 2), 0);
	EXPECT_EQ(GetAreaVertex(h, 0, 4), Vector());
	// The outputs are overwritten for a bad edge too: a still held (0, 100, 0) and must come back
	// as zero.
	GetAreaEdge(h, 0, -1, a, b);
	EXPECT_EQ(a, Vector());
	GetAreaEdge(h, 0, 4, a, b);
	EXPECT_EQ(b, Vector());
	EXPECT_EQ(GetEdgeConnectionCount(h, 0, 4), 0);
	EXPECT_EQ(GetEdgeConnections(h, 5, 1), nullptr);
}

// A load that stops at its last KeyValues3 block leaves areas whose lists still hold ids: the drawing queries
// give no connections for them.
TEST(NavMeshHolder, ConnectionsOfAMeshThatWasNotPostLoadedAreNotHandedOut)
{
	testsupport::CLogCapture log;
	navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	// The length is passed because the literal contains a zero byte, at which a plain conversion
	// would stop. The block opens a brace and does not close it, so parsing fails.
	desc.m_KV3[2] = std::string("{\0", 2);
	auto holder = HolderWithFile(desc);
	// The areas were read before the failing block, so they exist and are counted although the
	// load did not finish.
	ASSERT_EQ(GetAreaCount(holder.get()), 2);
	EXPECT_FALSE(holder->m_pMesh->IsPostLoaded());
	EXPECT_EQ(GetAreaConnectionCount(holder.get(), 0), 0);
	EXPECT_EQ(GetEdgeConnectionCount(holder.get(), 0, 1), 0);
	EXPECT_EQ(GetEdgeConnections(holder.get(), 0, 1), nullptr);
	// Nor are portals computed over them.
	CUtlVector<NavPortal_t> portals;
	// Edge 1 has a connection in the file, so the empty result comes from the missing post-load
	// step.
	ComputeEdgePortals(holder->m_pMesh->GetArea(0), 1, portals);
	EXPECT_EQ(portals.Count(), 0);
}

TEST(NavMeshHolder, LadderQueriesAndTheirIterator)
{
	testsupport::CLogCapture log;
	navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	// A 0 in a slot means no area. The slots run from 0 to 6, and 7 marks the end of an iteration.
	desc.m_Ladders[0].m_Areas[0] = 0;
	desc.m_Ladders[0].m_Areas[4] = 0;
	desc.m_Ladders[0].m_Areas[6] = 2; // only bottom slot 2
	// Copied after the edits above, so it has area 2 in slot 6 as well. With slots 0 and 3 filled
	// below it holds three entries.
	navtest::Ladder_t second = desc.m_Ladders[0];
	second.m_nID = 2;
	second.m_Areas[0] = 1;
	second.m_Areas[3] = 2;
	desc.m_Ladders.push_back(second);
	auto holder = HolderWithFile(desc);
	const NavMeshHolder* h = holder.get();
	ASSERT_EQ(GetLadderCount(h), 2);
	EXPECT_EQ(GetLadderTop(h, 0), Vector(50, 50, 100));
	EXPECT_EQ(GetLadderBottom(h, 0), Vector(50, 50, 0));
	EXPECT_EQ(GetLadderTop(h, 2), Vector());
	EXPECT_EQ(GetLadderAreaCount(h, 0), 1);
	EXPECT_EQ(GetLadderAreaCount(h, 1), 3);
	EXPECT_EQ(GetLadderAreaCount(h, 2), 0);

	NavLadderAreaIterator_t it;
	// Starting skips the empty slots and stops at 6. The index reported there is 1, the place of
	// area 2 in the mesh, and not its id.
	BeginLadderAreas(it, h, 0);
	ASSERT_FALSE(LadderAreaDone(it));
	EXPECT_EQ(GetLadderAreaSlot(it), 6);
	EXPECT_EQ(GetLadderAreaIndex(it), 1);
	// No filled slot follows, so the iterator ends at 7, where the area index is -1.
	NextLadderArea(it);
	EXPECT_TRUE(LadderAreaDone(it));
	EXPECT_EQ(GetLadderAreaSlot(it), 7);
	EXPECT_EQ(GetLadderAreaIndex(it), -1);

	std::vector<std::pair<int, int>> seen;
	for (BeginLadderAreas(it, h, 1); !LadderAreaDone(it); NextLadderArea(it))
		seen.emplace_back(GetLadderAreaSlot(it), GetLadderAreaIndex(it));
	// Area index 1 appears twice because slots are listed, not distinct areas.
	EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {3, 1}, {6, 1}}));

	BeginLadderAreas(it, h, 2); // the ladder count: done at once
	EXPECT_TRUE(LadderAreaDone(it));
	EXPECT_EQ(GetLadderAreaSlot(it), 7);
}

TEST(NavMeshHolder, DebugStageQueries)
{
	NavMeshHolder holder(&CreateEmptyNavMesh);
	NavDebugStage_t& stage = (*holder.m_pDebugStages)[holder.m_pDebugStages->AddToTail()];
	stage.m_sName.Set("regions");
	stage.m_Points.AddToTail(Vector(1, 2, 3));
	stage.m_Points.AddToTail(Vector(4, 5, 6));
	NavDebugPolygon_t& polygon = stage.m_Polygons[stage.m_Polygons.AddToTail()];
	polygon.m_nVertexCount = 3;
	polygon.m_Indices[0] = 1;
	polygon.m_Indices[1] = 0;
	// The stage has two points, so index 9 must give a zero vector instead of a read past the
	// list.
	polygon.m_Indices[2] = 9; // not a point
	polygon.m_nFirstFlag = 1;
	polygon.m_nSecondFlag = 2;
	NavDebugPolygon_t& corrupt = stage.m_Polygons[stage.m_Polygons.AddToTail()];
	// Larger than the record can hold; the query cuts it to 11, so a loop over the vertices stays
	// inside the index array.
	corrupt.m_nVertexCount = 40;
	const NavMeshHolder* h = &holder;
	EXPECT_EQ(GetDebugStageCount(h), 1);
	EXPECT_EQ(GetDebugStagePolygonCount(h, 0), 2);
	EXPECT_EQ(GetDebugStagePolygonCount(h, 1), 0);
	EXPECT_EQ(GetDebugPolygonVertexCount(h, 0, 0), 3);
	EXPECT_EQ(GetDebugPolygonVertexCount(h, 0, 1), 11); // the record holds eleven indices
	EXPECT_EQ(GetDebugPolygonVertexCount(h, 0, 2), 0);
	// Vertices go through the index list: vertex 0 has index 1, which is the second point.
	EXPECT_EQ(GetDebugPolygonVertex(h, 0, 0, 0), Vector(4, 5, 6));
	EXPECT_EQ(GetDebugPolygonVertex(h, 0, 0, 1), Vector(1, 2, 3));
	EXPECT_EQ(GetDebugPolygonVertex(h, 0, 0, 2), Vector());
	// With a vertex count of 3, vertex 3 is the first one out of range.
	EXPECT_EQ(GetDebugPolygonVertex(h, 0, 0, 3), Vector());
	EXPECT_EQ(GetDebugPolygonFirstFlag(h, 0, 0), 1);
	EXPECT_EQ(GetDebugPolygonSecondFlag(h, 0, 0), 2);
	EXPECT_EQ(GetDebugPolygonSecondFlag(h, 1, 0), 0);
}

// The holder frees what it holds; an owner of the generation debug data takes that part over.
TEST(NavMeshHolder, DestructionFreesEverything)
{
	// Static because a member function of a local class can't use the automatic variables around
	// it.
	static bool s_bOwnerDeleted = false;
	class COwner : public INavGenerationDebugOwner
	{
	public:
		explicit COwner(NavGenerationDebug_t* p) : m_pDebug(p) {}
		// The owner deletes the debug data, so the holder must delete the owner and not the data
		// itself, or it would be freed twice.
		~COwner() override
		{
			delete m_pDebug;
			s_bOwnerDeleted = true;
		}
		NavGenerationDebug_t* m_pDebug;
	};
	{
		NavMeshHolder holder(&CreateEmptyNavMesh);
		NavGenerationDebug_t::Block_t* block = new NavGenerationDebug_t::Block_t;
		// The entry holds a separate allocation inside a block made with new, so freeing the debug
		// data has to go down through both levels.
		block->m_Third.AddToTail(NavGenerationDebug_t::Entry_t{g_pMemAlloc->Alloc(64)});
		holder.m_pGenerationDebug->m_Blocks.AddToTail(block);
		NavDebugTriangleMesh_t& mesh = (*holder.m_pDebugTriangleMeshes)[holder.m_pDebugTriangleMeshes->AddToTail()];
		mesh.m_Vertices.AddToTail(NavDebugTriangleVertex_t());
		mesh.m_Indices.AddToTail(0);
		// From here the data is reached by two pointers, the holder's and the owner's, and the
		// owner's is the one that frees it.
		holder.m_pGenerationDebugOwner = new COwner(holder.m_pGenerationDebug);
	}
	EXPECT_TRUE(s_bOwnerDeleted);
}
} // namespace
