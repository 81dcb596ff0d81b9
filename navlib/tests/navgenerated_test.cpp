// A mesh built from a generator's output, and the library's start-up registrations.
#include <navlib/nav_mesh.h>

#include <navlib/navladder.h>

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <plinth0/convartypes.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/interface.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class CTestGenerator : public INavMeshGenerator
{
public:
	CNavGenParams GetGenerationParams() const override { return m_Params; }
	int GetLinkCount() const override { return m_Links.Count(); }
	const NavGeneratedLink_t& GetLink(int i) const override { return m_Links[i]; }
	void OnAreasBuilt(CNavMesh* pMesh) override
	{
		m_nAreasWhenBuilt = pMesh->GetAreaCount();
		m_bPostLoadedWhenBuilt = pMesh->IsPostLoaded();
	}
	CNavGenParams m_Params;
	CUtlVector<NavGeneratedLink_t> m_Links;
	// Both recorded values start at the opposite of what the test expects, so a build that leaves
	// out the callback fails the test.
	int m_nAreasWhenBuilt = -1;
	bool m_bPostLoadedWhenBuilt = true;
};

// Three squares in a row; 0 and 1 connected both ways, 1 to 2 one way, one removed connection and one to itself.
NavGeneratedMesh_t ThreeSquares()
{
	NavGeneratedMesh_t g;
	for (int i = 0; i <= 3; ++i)
	{
		// Vertices come in pairs: 2i is the lower corner at x = 100i and 2i + 1 the upper one.
		g.m_Vertices.AddToTail(Vec3D<double>(100.0 * i, 0, 0));
		g.m_Vertices.AddToTail(Vec3D<double>(100.0 * i, 100, 0));
	}
	g.m_VertexGravity.SetCount(g.m_Vertices.Count());
	for (int i = 0; i < 3; ++i)
	{
		NavGeneratedPolygon_t& p = g.m_Polygons[g.m_Polygons.AddToTail()];
		p.m_nVertexCount = 4;
		// The corners run counter-clockwise. Square 1 takes vertices 2, 4, 5, 3, which are
		// (100,0), (200,0), (200,100), (100,100). Edge 1 is therefore the side facing +x and edge
		// 3 the side facing -x, and the connections below rely on that.
		p.m_Vertices[0] = 2 * i;
		p.m_Vertices[1] = 2 * i + 2;
		p.m_Vertices[2] = 2 * i + 3;
		p.m_Vertices[3] = 2 * i + 1;
	}
	// The fields are the target polygon, the edge of the target, and whether the connection is
	// removed.
	g.m_Polygons[0].m_Connections[1].AddToTail(NavGeneratedConnection_t{1, 3, false});
	g.m_Polygons[0].m_Connections[1].AddToTail(NavGeneratedConnection_t{2, 3, true});
	g.m_Polygons[0].m_Connections[2].AddToTail(NavGeneratedConnection_t{0, 0, false});
	g.m_Polygons[1].m_Connections[3].AddToTail(NavGeneratedConnection_t{0, 1, false});
	g.m_Polygons[1].m_Connections[1].AddToTail(NavGeneratedConnection_t{2, 3, false});
	// Flags and kinds are spread so that each attribute bit can be traced: squares 0 and 1 share
	// the plane portal flag, and square 0 alone has the other one.
	g.m_Polygons[0].m_nFlags = NavGeneratedPolygon_t::FLAG_PLANE_PORTALS | NavGeneratedPolygon_t::FLAG_0x10;
	g.m_Polygons[1].m_nKind = 1;
	g.m_Polygons[1].m_nFlags = NavGeneratedPolygon_t::FLAG_PLANE_PORTALS;
	g.m_Polygons[2].m_nKind = 2;
	g.m_Polygons[2].m_nHullIndex = 1;
	g.m_Polygons[2].m_nMovableMeshIndex = 4;
	NavMovableMeshRecord_t& movable = g.m_MovableMeshes[g.m_MovableMeshes.AddToTail()];
	movable.m_MeshIdPath.AddToTail(8);
	NavGeneratedLadder_t& ladder = g.m_Ladders[g.m_Ladders.AddToTail()];
	ladder.m_vBottom = Vector(50, 50, 0);
	ladder.m_vTop = Vector(50, 50, 80);
	ladder.m_flWidth = 12.0f;
	ladder.m_vFacing = Vector2D(-1.0f, 0.5f);
	// The first four slots hold areas at the top and slot 4 begins the bottom ones, so square 1 is
	// at the top and square 0 at the bottom.
	ladder.m_Areas[0] = 1;
	ladder.m_Areas[4] = 0;
	return g;
}

TEST(NavMeshGenerated, AreasConnectionsLaddersAndLinks)
{
	CNavMesh mesh;
	CTestGenerator generator;
	generator.m_Params.m_bUseProjectDefaults = false;
	generator.m_Params.m_flCellSize = 4.0f;
	// Two hulls are needed because square 2 uses hull index 1; they also give the grid its two
	// layers.
	SetUniformHulls(generator.m_Params, 2, NavGenHull_t());
	NavGeneratedLink_t kept, skipped;
	kept.m_vStart = Vector(1, 1, 1);
	skipped.m_bSkip = 1;
	generator.m_Links.AddToTail(kept);
	generator.m_Links.AddToTail(skipped);
	testsupport::CLogCapture log;
	mesh.BuildFromGeneratedData(ThreeSquares(), generator);

	EXPECT_EQ(mesh.GetGenParams().m_flCellSize, 4.0f);
	ASSERT_EQ(mesh.GetAreaCount(), 3);
	EXPECT_EQ(generator.m_nAreasWhenBuilt, 3);
	// The callback runs when all areas exist but before the post-load step, which is finished by
	// the time the build returns.
	EXPECT_FALSE(generator.m_bPostLoadedWhenBuilt);
	EXPECT_TRUE(mesh.IsPostLoaded());
	CNavArea* a = mesh.GetArea(0);
	CNavArea* b = mesh.GetArea(1);
	CNavArea* c = mesh.GetArea(2);
	// Ids start at 1 while polygon indices start at 0.
	EXPECT_EQ(a->GetID(), 1u);
	EXPECT_EQ(a->GetPolygonIndex(), 0);
	EXPECT_EQ(b->GetCenter(), Vector(150, 50, 0));
	// The removed connection and the one to itself are not taken.
	ASSERT_EQ(a->GetOutgoing(1).Count(), 1);
	EXPECT_EQ(a->GetOutgoing(1)[0].m_pArea, b);
	EXPECT_EQ(a->GetOutgoing(2).Count(), 0);
	// Only the one-way connection from 1 to 2 leaves an incoming entry.
	ASSERT_EQ(c->GetIncoming(3).Count(), 1);
	EXPECT_EQ(c->GetIncoming(3)[0].m_pArea, b);
	// The plane portal flag gives 0x8000 and the other flag 0x20000; kind 1 gives 0x10000 and kind
	// 2 gives 0x40000.
	EXPECT_EQ(a->GetAttributes(), 0x8000u | 0x20000u);
	EXPECT_EQ(b->GetAttributes(), 0x8000u | 0x10000u);
	EXPECT_EQ(c->GetAttributes(), 0x40000u);
	EXPECT_EQ(c->GetHullIndex(), 1);
	EXPECT_EQ(c->GetMovableMeshIndex(), 4);
	EXPECT_EQ(mesh.GetMovableMeshes().GetMovableMeshCount(), 1);
	EXPECT_EQ(mesh.GetGrid().m_nSizeX, 2); // 300 units: int(300 / 300) + 1
	EXPECT_EQ(mesh.GetGrid().m_Layers.Count(), 2);

	ASSERT_EQ(mesh.GetLadderCount(), 1);
	const CNavLadder* ladder = mesh.GetLadder(0);
	// The facing (-1, 0.5) leans mostly to -x, the side numbered 3.
	EXPECT_EQ(ladder->m_nDirection, 3);
	EXPECT_EQ(ladder->m_vBottom, Vector(50, 50, 0));
	EXPECT_EQ(ladder->m_flWidth, 12.0f);
	EXPECT_EQ(ladder->m_TopAreas[0], b);
	EXPECT_EQ(ladder->m_BottomAreas[0], a);
	// The link marked as skipped is left out, so the list can be shorter than the generator's link
	// count.
	ASSERT_EQ(mesh.GetGeneratedLinks().Count(), 1);
	EXPECT_EQ(mesh.GetGeneratedLinks()[0].m_vStart, Vector(1, 1, 1));
	EXPECT_FALSE(log.Has("needs a full nav_analyze"));
}

TEST(NavMeshGenerated, APresetTakesTheProjectDefaultNumbers)
{
	CNavMesh mesh;
	CTestGenerator generator;
	generator.m_Params.m_bUseProjectDefaults = false;
	generator.m_Params.m_flCellSize = 4.0f;
	generator.m_Params.m_sAgentHullPreset.Set("humans");
	testsupport::CLogCapture log;
	mesh.BuildFromGeneratedData(ThreeSquares(), generator);
	// The preset name alone replaces the 4.0 with the project default 2.0, even though project
	// defaults were not asked for.
	EXPECT_EQ(mesh.GetGenParams().m_flCellSize, 2.0f);
	EXPECT_STREQ(mesh.GetGenParams().m_sAgentHullPreset.Get(), "humans");
}

TEST(NavMeshStartup, TheChannelAndTheTwoVariables)
{
	const LoggingChannel_t* channel = LoggingSystem_GetChannel(LoggingSystem_FindChannel("NavMesh"));
	ASSERT_NE(channel, nullptr);
	EXPECT_EQ(channel->m_nVerbosity, 2);
	EXPECT_EQ(GetNavMeshChannel(), LoggingSystem_FindChannel("NavMesh"));

	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	// The global store has to be set before the registrar runs, and the lookups come after it.
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	const int ignore = store->FindConVar("nav_ignore_zpk_navdata");
	const int multithread = store->FindConVar("nav_pathfind_multithread");
	ASSERT_NE(ignore, -1);
	ASSERT_NE(multithread, -1);
	const ConVarData* ignoreData = store->GetConVarData(ignore, EConVarType_Bool);
	ASSERT_NE(ignoreData, nullptr);
	EXPECT_STREQ(ignoreData->m_pszHelpString, "For testing using legacy nav data");
	EXPECT_EQ(ignoreData->m_nFlags, 2u);
	const ConVarData* multithreadData = store->GetConVarData(multithread, EConVarType_Bool);
	ASSERT_NE(multithreadData, nullptr);
	// Only this bit is checked and others may be set, unlike the exact comparison above.
	EXPECT_EQ(multithreadData->m_nFlags & 0x4000u, 0x4000u);
	// The store is a process-wide global, so it is cleared for the tests that follow.
	g_pCVar = nullptr;
}
} // namespace
