// Navigation files of every version written by the test writer and read back; header failures; corrupt and
// truncated files.
#include "navtestmod.h"

#include <navlib/nav_mesh.h>
#include <navlib/navfilereader.h>
#include <navlib/navladder.h>
#include <navlib/navportals.h>

#include <keyvalues3/kv3context.h>
#include <logtestsupport/logcapture.h>
#include <navtestsupport/navfilewriter.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using navtest::FileDesc_t;

class NavFileTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The loader's developer messages are part of what is checked.
		m_nDeveloperVerbosity = LoggingSystem_GetChannelVerbosity(LOG_DEVELOPER);
		LoggingSystem_SetChannelVerbosity(LOG_DEVELOPER, 2);
		m_pMod = std::make_unique<navtest::CNavScratchMod>();
		m_pMod->Write("navplace.db", "Kitchen\nCellar\n");
		m_pMesh = std::make_unique<CNavMesh>();
	}
	void TearDown() override
	{
		m_pMesh.reset();
		m_pMod.reset();
		LoggingSystem_SetChannelVerbosity(LOG_DEVELOPER, m_nDeveloperVerbosity);
	}
	int Load(const std::string& bytes) { return m_pMesh->LoadNavMesh(bytes.data(), uint32(bytes.size())); }
	int Load(const FileDesc_t& desc) { return Load(navtest::WriteNavFile(desc)); }
	CNavArea* Area(uint32 id) const { return m_pMesh->FindAreaByID(id); }

	std::unique_ptr<navtest::CNavScratchMod> m_pMod;
	std::unique_ptr<CNavMesh> m_pMesh;
	int m_nDeveloperVerbosity = 0;
};

class NavFileVersionTest : public NavFileTest, public ::testing::WithParamInterface<uint32>
{
};

TEST_P(NavFileVersionTest, TwoSquaresLoadWithTheirConnectionsPortalsLaddersPlacesAndParameters)
{
	const uint32 version = GetParam();
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(navtest::MakeTwoSquareFile(version)), CNavMesh::LOAD_OK) << log.All();

	ASSERT_EQ(m_pMesh->GetAreaCount(), 2);
	CNavArea* a = Area(1);
	CNavArea* b = Area(2);
	ASSERT_TRUE(a && b);
	EXPECT_EQ(a->GetCenter(), Vector(50, 50, 0));
	EXPECT_EQ(b->GetCenter(), Vector(150, 50, 0));
	EXPECT_EQ(a->GetEdgeCount(), 4);
	EXPECT_TRUE(m_pMesh->IsPostLoaded());
	// Without a stored edge (before version 21) a connection arrives through the opposite edge.
	ASSERT_EQ(a->GetOutgoing(1).Count(), 1);
	EXPECT_EQ(a->GetOutgoing(1)[0].m_pArea, b);
	EXPECT_EQ(a->GetOutgoing(1)[0].m_nEdge, 3);
	ASSERT_EQ(b->GetOutgoing(3).Count(), 1);
	EXPECT_EQ(b->GetOutgoing(3)[0].m_pArea, a);
	EXPECT_EQ(b->GetIncoming(3).Count(), 0); // two-way: no incoming entry
	CUtlVector<NavPortal_t> portals;
	ComputeEdgePortals(a, 1, portals);
	ASSERT_EQ(portals.Count(), 1);
	EXPECT_FLOAT_EQ(portals[0].m_flStart, 0.0f);
	EXPECT_FLOAT_EQ(portals[0].m_flEnd, 1.0f);
	EXPECT_EQ(portals[0].m_pNeighbour, b);
	EXPECT_EQ(portals[0].m_nReverseConnection, 0);

	// Both squares are in the one grid cell their 200 x 100 units make.
	EXPECT_EQ(m_pMesh->GetGrid().m_nSizeX, 1);
	EXPECT_EQ(m_pMesh->GetGrid().m_nSizeY, 1);
	EXPECT_EQ(m_pMesh->GetGrid().m_Layers[0][0].Count(), 2);

	ASSERT_EQ(m_pMesh->GetLadderCount(), version >= 6 ? 1 : 0);
	if (version >= 6)
	{
		const CNavLadder* ladder = m_pMesh->GetLadder(0);
		EXPECT_EQ(ladder->m_nID, 1);
		EXPECT_EQ(ladder->m_TopAreas[0], b);
		EXPECT_EQ(ladder->m_BottomAreas[0], a);
		EXPECT_EQ(ladder->m_vNormal, Vector(1, 0, 0));
		EXPECT_EQ(ladder->m_vTop, Vector(50, 50, 100));
	}
	const NavPlaceDirectory_t* places = m_pMesh->GetPlaceDirectory();
	ASSERT_NE(places, nullptr);
	EXPECT_EQ(places->m_Places.Count(), version >= 5 ? 1 : 0);
	if (version >= 5)
	{
		EXPECT_EQ(places->m_Places[0], 1); // "Kitchen" is the first known name
	}

	EXPECT_EQ(m_pMesh->GetGeneratedLinks().Count(), version >= 30 ? 1 : 0);
	if (version >= 30)
	{
		const NavGeneratedLink_t& link = m_pMesh->GetGeneratedLinks()[0];
		EXPECT_EQ(link.m_vStart, Vector(1, 2, 3));
		EXPECT_EQ(link.m_vEnd, Vector(4, 5, 6));
		EXPECT_EQ(link.m_Data[0], 0xAB);
		EXPECT_EQ(link.m_nIndex, 0xFFFF);
		EXPECT_EQ(link.m_bSkip, 0);
	}

	const CNavGenParams& params = m_pMesh->GetGenParams();
	ASSERT_EQ(params.m_Hulls.Count(), 1);
	const NavGenHull_t& hull = params.m_Hulls[0];
	EXPECT_EQ(hull.m_flRadius, 15.0f);
	EXPECT_EQ(hull.m_flHeight, 71.0f);
	if (version < 25)
	{
		// The old-file defaults, not the project defaults.
		EXPECT_FALSE(params.m_bUseProjectDefaults);
		EXPECT_EQ(hull.m_flCrawlHeight, 17.75f);
		EXPECT_EQ(hull.m_flMaxClimb, 20.0f);
	}
	else if (version < 28)
	{
		// A block of its own version 0: no use-defaults flag, short height from the old-block start.
		EXPECT_FALSE(params.m_bUseProjectDefaults);
		EXPECT_EQ(hull.m_flShortHeight, -1.0f);
		EXPECT_EQ(hull.m_flMaxClimb, 17.5f);
		EXPECT_EQ(params.m_nRegionMergeSize, 20);
		EXPECT_EQ(params.m_flDetailSampleMaxError, 2.0f);
	}
	else
	{
		EXPECT_TRUE(params.m_bUseProjectDefaults);
		EXPECT_TRUE(params.MatchesProjectDefaults());
	}
	EXPECT_EQ(m_pMesh->GetGrid().m_Layers.Count(), 1);
	EXPECT_EQ(m_pMesh->IsAnalyzed(), version >= 14);
	EXPECT_EQ(log.Has("The nav mesh needs a full nav_analyze\n"), version < 14);
	EXPECT_FALSE(log.Has("LoadNavMesh:")) << log.All();
	EXPECT_TRUE(log.Has("loaded with 2 nav areas for 1 hulls.\n"));
}

INSTANTIATE_TEST_SUITE_P(Versions, NavFileVersionTest,
	::testing::Values(5u, 12u, 13u, 20u, 24u, 25u, 27u, 30u, 31u, 35u, 36u),
	[](const ::testing::TestParamInfo<uint32>& info) { return "v" + std::to_string(info.param); });

// Destroying an area a ladder ends on clears the ladder's slot: the ladder outlives the area.
TEST_F(NavFileTest, ADestroyedAreaLeavesTheLaddersThatEndedOnIt)
{
	ASSERT_EQ(Load(navtest::MakeTwoSquareFile(36)), CNavMesh::LOAD_OK);
	ASSERT_EQ(m_pMesh->GetLadderCount(), 1);
	const CNavLadder* ladder = m_pMesh->GetLadder(0);
	CNavArea* a = Area(1);
	ASSERT_EQ(ladder->m_TopAreas[0], Area(2));
	m_pMesh->DestroyArea(Area(2));
	EXPECT_EQ(ladder->m_TopAreas[0], nullptr);
	EXPECT_EQ(ladder->m_BottomAreas[0], a);
	// Emptying the mesh disconnects the ladder from the areas it still names.
	m_pMesh->Reset();
	EXPECT_EQ(m_pMesh->GetLadderCount(), 0);
}

// Areas destroyed one after another, with ladders reconnected, set up afresh, destroyed and reloaded between them:
// after each destruction every ladder's links are what clearing that area from every link of every ladder gives,
// so links to living areas stay and none names a destroyed area.
TEST_F(NavFileTest, DestroyedAreasLeaveTheLadderLinksThatClearingEveryLadderLeaves)
{
	ASSERT_EQ(Load(navtest::MakeGridFile(400, 20)), CNavMesh::LOAD_OK);
	ASSERT_EQ(m_pMesh->GetLadderCount(), 20);
	const auto links = [this] {
		std::vector<CNavArea*> out;
		for (const CNavLadder* pLadder : m_pMesh->GetLadders())
			for (int slot = 0; slot < CNavLadder::SLOT_COUNT; ++slot)
				out.push_back(GetLadderArea(*pLadder, slot));
		return out;
	};
	const auto destroy = [&](CNavArea* pArea, const char* step) {
		ASSERT_NE(pArea, nullptr) << step;
		std::vector<CNavArea*> expected = links();
		for (CNavArea*& pLink : expected)
			pLink = pLink == pArea ? nullptr : pLink;
		m_pMesh->DestroyArea(pArea);
		EXPECT_EQ(links(), expected) << step;
	};
	const auto endOf = [this](int ladder, int slot) { return GetLadderArea(*m_pMesh->GetLadder(ladder), slot); };

	destroy(endOf(0, 0), "the top of a loaded ladder");
	destroy(endOf(3, CNavLadder::TOP_SLOTS), "the bottom of another");
	destroy(Area(399), "an area no ladder ends on");

	// A ladder connected to more areas ends on them too; an area it names twice loses both links.
	CNavLadder* pLadder = m_pMesh->GetLadder(5);
	const int32 more[CNavLadder::SLOT_COUNT] = {-1, 10, 11, 10, -1, 12, -1};
	ConnectGeneratedAreas(*pLadder, 0.0f, more);
	const auto meshIndexArea = [this](int index) { return m_pMesh->GetArea(index); };
	ASSERT_EQ(GetLadderArea(*pLadder, 1), meshIndexArea(10));
	CNavArea* pKept = meshIndexArea(11);
	destroy(meshIndexArea(10), "an area a reconnected ladder names twice");
	EXPECT_EQ(GetLadderArea(*pLadder, 2), pKept);
	destroy(pKept, "another area of the reconnected ladder");

	// Set up afresh: the old links go, the new ones count.
	const int32 fresh[CNavLadder::SLOT_COUNT] = {20, -1, -1, -1, 21, -1, -1};
	CNavArea* pOldEnd = GetLadderArea(*m_pMesh->GetLadder(7), CNavLadder::TOP_SLOTS);
	SetupFromGenerated(*m_pMesh, *m_pMesh->GetLadder(7), Vector(0, 0, 100), Vector(0, 0, 0), 10.0f, Vector2D(1, 0), 0.0f,
		fresh);
	destroy(meshIndexArea(21), "the new bottom of a ladder set up afresh");
	destroy(pOldEnd, "its old bottom");

	// A destroyed ladder leaves the list; the others keep theirs.
	m_pMesh->DestroyLadder(m_pMesh->GetLadder(1));
	destroy(endOf(1, CNavLadder::TOP_SLOTS), "the bottom of a ladder that moved up the list");

	// A mesh loaded again names the new areas.
	ASSERT_EQ(Load(navtest::MakeGridFile(400, 20)), CNavMesh::LOAD_OK);
	destroy(endOf(0, 0), "the top of a ladder of the reloaded mesh");
	destroy(endOf(0, CNavLadder::TOP_SLOTS), "its bottom");
}

// A damaged file may give a connection's two ends different edges, an edge beyond 0-3 that its target never hears
// of, or one connection twice: destroying the target must still leave no entry of it in the other area's lists.
TEST_F(NavFileTest, ADestroyedAreaLeavesNoEntryInTheListsOfDamagedNeighbours)
{
	struct Case_t
	{
		const char* m_pszName;
		void (*m_pfnEdit)(FileDesc_t&);
	};
	const Case_t cases[] = {
		// Area 1 reaches 2 through its edge 1, area 2 names edge 0 of area 1 on the way back.
		{"ends naming other edges", [](FileDesc_t& d) { d.m_Areas[1].m_Connections[3][0].m_nEdge = 0; }},
		{"an edge beyond 0-3", [](FileDesc_t& d) { d.m_Areas[0].m_Connections[2].push_back(navtest::Connection_t{2, 9}); }},
		// Area 1 lists area 2 twice on one edge: the pruning of the two overlapping portals drops one entry of area
		// 1 and area 2's only entry back, which leaves area 1 reaching area 2 one way, unknown to area 2.
		{"a connection listed twice", [](FileDesc_t& d) {
			d.m_Areas[0].m_Connections[1].push_back(d.m_Areas[0].m_Connections[1][0]); }},
	};
	for (const Case_t& c : cases)
	{
		FileDesc_t desc = navtest::MakeTwoSquareFile(36);
		c.m_pfnEdit(desc);
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK) << c.m_pszName;
		CNavArea* a = Area(1);
		ASSERT_NE(a, nullptr);
		int entries = 0;
		for (int e = 0; e < 4; ++e)
			entries += a->GetOutgoing(e).Count() + a->GetIncoming(e).Count();
		ASSERT_GT(entries, 0) << c.m_pszName;
		m_pMesh->DestroyArea(Area(2));
		for (int e = 0; e < 4; ++e)
		{
			EXPECT_EQ(a->GetOutgoing(e).Count(), 0) << c.m_pszName << ", edge " << e;
			EXPECT_EQ(a->GetIncoming(e).Count(), 0) << c.m_pszName << ", edge " << e;
		}
	}
}

// A corrupt file may give two areas one id: the later one takes it, so the neighbour's entry back names that one,
// and the earlier area's own entry to the neighbour looked two-way by id while the neighbour never knew of it.
TEST_F(NavFileTest, ADestroyedAreaLeavesNoEntryInTheListsOfAnAreaWhoseIdWasTaken)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	navtest::Area_t later = desc.m_Areas[0];
	// The same square (a polygon of its own on the same corners), with the same connection to area 2.
	later.m_nPolygon = int32(desc.m_Polygons.size());
	desc.m_Polygons.push_back(desc.m_Polygons[0]);
	desc.m_Areas.push_back(later);
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK);
	ASSERT_EQ(m_pMesh->GetAreaCount(), 3);
	CNavArea* earlier = m_pMesh->GetArea(0);
	ASSERT_NE(earlier, Area(1));
	ASSERT_EQ(earlier->GetOutgoing(1).Count(), 1);
	ASSERT_EQ(earlier->GetOutgoing(1)[0].m_pArea, Area(2));
	m_pMesh->DestroyArea(Area(2));
	for (CNavArea* pArea : {earlier, Area(1)})
	{
		for (int e = 0; e < 4; ++e)
		{
			EXPECT_EQ(pArea->GetOutgoing(e).Count(), 0) << "mesh index " << pArea->GetMeshIndex() << ", edge " << e;
			EXPECT_EQ(pArea->GetIncoming(e).Count(), 0) << "mesh index " << pArea->GetMeshIndex() << ", edge " << e;
		}
	}
}

TEST_F(NavFileTest, EveryVersionFromZeroLoads)
{
	for (uint32 version = 0; version <= 36; ++version)
	{
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(navtest::MakeTwoSquareFile(version)), CNavMesh::LOAD_OK) << version << "\n" << log.All();
		EXPECT_EQ(m_pMesh->GetAreaCount(), 2) << version;
		EXPECT_EQ(Area(1)->GetOutgoing(1).Count(), 1) << version;
	}
}

struct HeaderCase_t
{
	const char* m_pszName;
	std::string m_Bytes;
	int m_nResult;
	const char* m_pszMessage;
};

std::string Header(uint32 magic, uint32 version, uint32 subVersion, bool bSubVersion = true)
{
	std::string bytes(reinterpret_cast<const char*>(&magic), 4);
	bytes.append(reinterpret_cast<const char*>(&version), 4);
	if (bSubVersion)
		bytes.append(reinterpret_cast<const char*>(&subVersion), 4);
	return bytes;
}

TEST_F(NavFileTest, HeaderFailures)
{
	FileDesc_t v37 = navtest::MakeTwoSquareFile(36);
	v37.m_nVersion = 37;
	FileDesc_t sub1 = navtest::MakeTwoSquareFile(36);
	sub1.m_nSubVersion = 1;
	FileDesc_t badMagic = navtest::MakeTwoSquareFile(36);
	badMagic.m_nMagic = 0xFEEDFACF;
	const HeaderCase_t cases[] = {
		{"three bytes", std::string("\xCE\xFA\xED", 3), CNavMesh::LOAD_FAILED, "Invalid navigation file 'maps/x.nav'.\n"},
		{"bad magic", navtest::WriteNavFile(badMagic), CNavMesh::LOAD_FAILED, "Invalid navigation file 'maps/x.nav'.\n"},
		{"no version", Header(0xFEEDFACE, 0, 0).substr(0, 6), CNavMesh::LOAD_UNKNOWN_VERSION,
			"Unknown navigation file version.\n"},
		{"version 37", navtest::WriteNavFile(v37), CNavMesh::LOAD_UNKNOWN_VERSION, "Unknown navigation file version.\n"},
		{"sub-version 1", navtest::WriteNavFile(sub1), CNavMesh::LOAD_UNKNOWN_VERSION, "Unknown sub-version number\n"},
		{"no sub-version", Header(0xFEEDFACE, 10, 0, false), CNavMesh::LOAD_FAILED,
			"Error reading sub-version number.\n"},
	};
	m_pMesh->SetNavFileName("maps/x.nav");
	for (const HeaderCase_t& c : cases)
	{
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(c.m_Bytes), c.m_nResult) << c.m_pszName;
		EXPECT_EQ(log.All(), c.m_pszMessage) << c.m_pszName;
		EXPECT_EQ(m_pMesh->GetAreaCount(), 0) << c.m_pszName;
	}
}

TEST_F(NavFileTest, AFileWithoutAreasLoadsTheRestAndReturnsOne)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_Areas.clear();
	desc.m_Ladders[0].m_Areas[0] = desc.m_Ladders[0].m_Areas[4] = 0;
	testsupport::CLogCapture log;
	EXPECT_EQ(Load(desc), CNavMesh::LOAD_FAILED);
	EXPECT_EQ(m_pMesh->GetLadderCount(), 1);
	EXPECT_EQ(m_pMesh->GetGeneratedLinks().Count(), 1);
	EXPECT_EQ(m_pMesh->GetGrid().m_nSizeX, 1); // extents of (0, 0)-(0, 0)
	EXPECT_TRUE(log.Has("loaded with 0 nav areas for 1 hulls.\n"));
}

// Every prefix of a file is refused as a whole, with a message naming the block where it breaks off. (A cut in the
// last KeyValues3 block leaves the areas, unresolved, as a failure of that block does.)
TEST_F(NavFileTest, TruncatedFilesFailWithOne)
{
	for (const uint32 version : {12u, 20u, 30u, 36u})
	{
		const std::string bytes = navtest::WriteNavFile(navtest::MakeTwoSquareFile(version));
		for (size_t length = 12; length < bytes.size(); ++length)
		{
			testsupport::CLogCapture log;
			ASSERT_EQ(Load(bytes.substr(0, length)), CNavMesh::LOAD_FAILED) << version << " " << length;
			EXPECT_FALSE(m_pMesh->IsPostLoaded());
			if (version < 36)
			{
				EXPECT_EQ(m_pMesh->GetAreaCount(), 0);
				EXPECT_EQ(m_pMesh->GetLadderCount(), 0);
			}
			EXPECT_TRUE(log.Has("LoadNavMesh: ")) << version << " " << length << ": " << log.All();
		}
	}
}

TEST_F(NavFileTest, TruncationNamesTheBlock)
{
	const std::string bytes = navtest::WriteNavFile(navtest::MakeTwoSquareFile(20));
	// The file ends with its one ladder record (this version has no links and no parameters).
	{
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(bytes.substr(0, bytes.size() - 2)), CNavMesh::LOAD_FAILED);
		EXPECT_EQ(log.All(), "LoadNavMesh: ladders: ladder count 1 needs more than the 58 bytes left.\n");
	}
	// Cut inside the second area's connection lists: the count check of the areas passes, the record breaks off.
	{
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(bytes.substr(0, bytes.size() - 60 - 30)), CNavMesh::LOAD_FAILED);
		EXPECT_EQ(log.All(), "LoadNavMesh: area 1: read past the end of the file.\n");
	}
}

// A mesh that knows its file names it in every refusal, so a mod's many files can be told apart in one log.
TEST_F(NavFileTest, RefusalsNameTheFile)
{
	m_pMesh->SetNavFileName("maps/x.nav");
	const std::string bytes = navtest::WriteNavFile(navtest::MakeTwoSquareFile(20));
	{
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(bytes.substr(0, bytes.size() - 60 - 30)), CNavMesh::LOAD_FAILED);
		EXPECT_EQ(log.All(), "LoadNavMesh: maps/x.nav: area 1: read past the end of the file.\n");
	}
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_Vertices[3].y = std::numeric_limits<float>::quiet_NaN();
	{
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(desc), CNavMesh::LOAD_FAILED);
		EXPECT_EQ(log.All(), "LoadNavMesh: maps/x.nav: geometry: vertex 3 has a coordinate that is not a finite number.\n");
	}
}

// The same holds for a KeyValues3 block that does not load: damaged text, a document that breaks off, and a file
// that ends inside the padding before a block.
TEST_F(NavFileTest, AFailedKeyValues3BlockNamesTheFile)
{
	m_pMesh->SetNavFileName("maps/x.nav");
	FileDesc_t damaged = navtest::MakeTwoSquareFile(36);
	damaged.m_KV3[0] = std::string("{ name = \0", 10);
	FileDesc_t unended = navtest::MakeTwoSquareFile(36);
	unended.m_KV3[2] = std::string("{ name = ", 9); // no terminating zero before the file's end
	// Block C of one byte: cut with it, the last padding byte before it goes too.
	FileDesc_t padded = navtest::MakeTwoSquareFile(36);
	padded.m_KV3[2] = "x";
	const std::string paddedBytes = navtest::WriteNavFile(padded);
	struct Case_t
	{
		std::string m_Bytes;
		const char* m_pszLog; // what the log holds; the damaged text gets the loader's own words
	};
	const Case_t cases[] = {
		{navtest::WriteNavFile(damaged), "maps/x.nav"},
		{navtest::WriteNavFile(unended),
			"LoadNavMesh: maps/x.nav: KeyValues3 block C: the KeyValues3 document ends before it is complete.\n"},
		{paddedBytes.substr(0, paddedBytes.size() - 2),
			"LoadNavMesh: bad buffer alignment.\n"
			"LoadNavMesh: maps/x.nav: KeyValues3 block C: the file ends inside the padding before the block.\n"},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(c.m_Bytes), CNavMesh::LOAD_FAILED) << log.All();
		EXPECT_TRUE(log.Has(c.m_pszLog)) << log.All();
	}
}

// An area whose polygon in the geometry block has no area is reported with its centre, and loads.
TEST_F(NavFileTest, AnAreaOfADegeneratePolygonIsReported)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	for (const int32 corner : desc.m_Polygons[1].m_Corners)
		desc.m_Vertices[size_t(corner)] = Vector(100, 50, 0);
	testsupport::CLogCapture log;
	EXPECT_EQ(Load(desc), CNavMesh::LOAD_OK);
	EXPECT_TRUE(log.Has("Degenerate Navigation Area at ( 100.00, 50.00, 0.00 )\n")) << log.All();
	EXPECT_EQ(m_pMesh->GetAreaCount(), 2);
}

// Data that no mesh can hold fails the load as a whole; the message names the block.
struct CorruptCase_t
{
	const char* m_pszName;
	void (*m_pfnEdit)(FileDesc_t&);
	const char* m_pszMessage;
};

TEST_F(NavFileTest, CorruptFilesFailWithOne)
{
	const CorruptCase_t cases[] = {
		{"area count beyond the data",
			[](FileDesc_t& d) {
				d.m_nVersion = 20;
				d.m_Areas.clear();
				d.m_Ladders.clear();
				// 0x7FFFFFFF areas announced, none stored: nothing may be reserved for them.
				d.m_Places.clear();
				d.m_Areas.resize(1);
				d.m_Areas[0].m_nID = 1;
				d.m_Areas[0].m_nStoredCornerCount = 0;
			},
			nullptr},
		{"five corners", [](FileDesc_t& d) { d.m_Polygons[1].m_Corners.push_back(0); },
			"LoadNavMesh: geometry: polygon 1 has 5 corners (at most 4).\n"},
		{"corner count above 127",
			[](FileDesc_t& d) {
				d.m_Polygons[0].m_nStoredCornerCount = 200;
			},
			"LoadNavMesh: geometry: polygon 0 has 200 corners (at most 4).\n"},
		{"corner outside the vertices", [](FileDesc_t& d) { d.m_Polygons[0].m_Corners[2] = 8; },
			"LoadNavMesh: geometry: polygon 0 names vertex 8 of 8.\n"},
		{"negative corner", [](FileDesc_t& d) { d.m_Polygons[0].m_Corners[0] = -1; },
			"LoadNavMesh: geometry: polygon 0 names vertex -1 of 8.\n"},
		{"polygon index outside the geometry", [](FileDesc_t& d) { d.m_Areas[1].m_nPolygon = 2; },
			"LoadNavMesh: area 1: polygon 2 is not in the geometry.\n"},
		// Each area owns its polygon: destroying one of two areas that shared it would free the polygon under the
		// other, and the next polygon made would take its place.
		{"two areas naming one polygon", [](FileDesc_t& d) { d.m_Areas[1].m_nPolygon = 0; },
			"LoadNavMesh: area 1: polygon 0 is already the polygon of area 0.\n"},
		{"infinite vertex",
			[](FileDesc_t& d) { d.m_Vertices[3].y = std::numeric_limits<float>::infinity(); },
			"LoadNavMesh: geometry: vertex 3 has a coordinate that is not a finite number.\n"},
		{"NaN corner of an old area",
			[](FileDesc_t& d) {
				d.m_nVersion = 24;
				d = navtest::MakeTwoSquareFile(24);
				d.m_Areas[1].m_Corners[2].x = std::numeric_limits<float>::quiet_NaN();
			},
			"LoadNavMesh: area 1: a corner coordinate is not a finite number.\n"},
		{"five corners in an old area",
			[](FileDesc_t& d) {
				d = navtest::MakeTwoSquareFile(30);
				d.m_Areas[0].m_Corners.push_back(Vector(0, 50, 0));
			},
			"LoadNavMesh: area 0: 5 corners (at most 4).\n"},
		{"a grid wider than two areas may take",
			[](FileDesc_t& d) {
				// Ten million units apart in x and y: 33,334 x 33,334 cells.
				for (int v = 4; v < 8; ++v)
					d.m_Vertices[v] = d.m_Vertices[v] + Vector(1e7f, 1e7f, 0.0f);
			},
			"LoadNavMesh: areas: the areas span a grid of more than 262272 cells.\n"},
		{"grid layers beyond what two areas may take",
			[](FileDesc_t& d) {
				// 30,000,000 units apart make 100,001 x 1 cells, which one layer holds; the hull index 255 of
				// one area asks for 256 layers of them.
				for (int v = 4; v < 8; ++v)
					d.m_Vertices[v].x += 3e7f;
				d.m_Areas[1].m_nHull = 255;
			},
			"LoadNavMesh: areas: the areas span a grid of more than 262272 cells.\n"},
		{"a ladder with an infinite top",
			[](FileDesc_t& d) { d.m_Ladders[0].m_vTop.z = std::numeric_limits<float>::infinity(); },
			"LoadNavMesh: ladder 0: a point coordinate is not a finite number.\n"},
		{"a hull count beyond the data",
			[](FileDesc_t& d) {
				d.m_Params.m_Hulls.SetCount(3);
				d.m_nParamsVersion = 13;
			},
			nullptr},
	};
	for (const CorruptCase_t& c : cases)
	{
		FileDesc_t desc = navtest::MakeTwoSquareFile(36);
		c.m_pfnEdit(desc);
		std::string bytes = navtest::WriteNavFile(desc);
		if (std::strcmp(c.m_pszName, "area count beyond the data") == 0)
		{
			// The area count follows the place block of this version-20 file: magic, version, sub-version, one
			// unused word, the analysed byte and the place count.
			const size_t at = 4 + 4 + 4 + 4 + 1 + 2 + 1;
			const uint32 count = 0x7FFFFFFF;
			std::memcpy(&bytes[at], &count, 4);
		}
		if (std::strcmp(c.m_pszName, "a hull count beyond the data") == 0)
		{
			// The last three hulls' bytes and the KV3 block after them are cut, the count stays 3.
			bytes.resize(bytes.size() - 200);
		}
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(bytes), CNavMesh::LOAD_FAILED) << c.m_pszName;
		EXPECT_EQ(m_pMesh->GetAreaCount(), 0) << c.m_pszName;
		if (c.m_pszMessage)
			EXPECT_EQ(log.All(), c.m_pszMessage) << c.m_pszName;
		else
			EXPECT_TRUE(log.Has("LoadNavMesh: ")) << c.m_pszName << ": " << log.All();
	}
}

TEST_F(NavFileTest, APlaceNameStoredLongerThanTwoHundredFiftySixBytesConsumesOnly256)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(12);
	desc.m_Areas.clear();
	desc.m_Ladders.clear();
	// Built by hand: two names, the first stored with length 300 but only 256 bytes (no terminator among them)
	// before the second name's length.
	std::string place(256, 'x');
	std::string bytes;
	auto put16 = [&](uint16 v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
	auto put32 = [&](uint32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
	put32(0xFEEDFACE);
	put32(12);
	put32(0);
	put32(0);
	put16(2);
	put16(300);
	bytes += place;
	put16(7);
	bytes += std::string("Cellar\0", 7);
	bytes.push_back(0); // has-unnamed
	put32(0);           // no areas
	put32(0);           // no ladders
	testsupport::CLogCapture log;
	EXPECT_EQ(Load(bytes), CNavMesh::LOAD_FAILED); // no areas
	EXPECT_TRUE(log.Contains("Warning: NavMesh place " + place + " is undefined?\n")) << log.All();
	ASSERT_EQ(m_pMesh->GetPlaceDirectory()->m_Places.Count(), 1);
	EXPECT_EQ(m_pMesh->GetPlaceDirectory()->m_Places[0], 2); // "Cellar"
	// The version-12 byte overrides the flag the unknown name set.
	EXPECT_FALSE(m_pMesh->GetPlaceDirectory()->m_bHasUnnamedAreas);
}

TEST_F(NavFileTest, AttributesKeepTheirVersionsMask)
{
	struct Case_t
	{
		uint32 m_nVersion;
		uint64 m_nStored;
		uint64 m_nLoaded;
	} cases[] = {
		{8, 0xFF, 0xFF},
		{12, 0xFFFF, 0xFFFF},
		{13, 0xFFFFFFFF, 0x7F002},
		{22, ~0ull, 0x7F002},
		{36, ~0ull, 0x7F002},
	};
	for (const Case_t& c : cases)
	{
		FileDesc_t desc = navtest::MakeTwoSquareFile(c.m_nVersion);
		desc.m_Areas[0].m_nAttributes = c.m_nStored;
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK) << c.m_nVersion;
		EXPECT_EQ(Area(1)->GetAttributes(), c.m_nLoaded) << c.m_nVersion;
	}
}

TEST_F(NavFileTest, HullIndexByVersion)
{
	struct Case_t
	{
		uint32 m_nVersion;
		uint8 m_nStored;
		uint8 m_nLoaded;
	} cases[] = {
		{27, 5, 0}, // not stored
		{30, 5, 1}, // clamped to the two hulls the mesh held before the load
		{34, 5, 5},
	};
	for (const Case_t& c : cases)
	{
		CNavGenParams& params = m_pMesh->GetGenParams();
		SetUniformHulls(params, 2, NavGenHull_t());
		FileDesc_t desc = navtest::MakeTwoSquareFile(c.m_nVersion);
		desc.m_Areas[0].m_nHull = c.m_nStored;
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK) << c.m_nVersion;
		EXPECT_EQ(Area(1)->GetHullIndex(), c.m_nLoaded) << c.m_nVersion;
		// The area is in the grid layer of its hull.
		const NavAreaGrid_t& grid = m_pMesh->GetGrid();
		ASSERT_GT(grid.m_Layers.Count(), int(c.m_nLoaded));
		EXPECT_EQ(grid.m_Layers[c.m_nLoaded][0].Find(Area(1)) >= 0, true) << c.m_nVersion;
	}
}

TEST_F(NavFileTest, ConnectionToItselfDisappears)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_Areas[0].m_Connections[2].push_back(navtest::Connection_t{1, 0});
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK);
	EXPECT_EQ(Area(1)->GetOutgoing(2).Count(), 0);
}

// Entries that name no area, or an edge beyond 0-3 (stored as given from version 21 on), are not followed.
TEST_F(NavFileTest, UnresolvedTargetsAndEdgesOutsideZeroToThreeAreSkipped)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_Areas[0].m_Connections[0].push_back(navtest::Connection_t{99, 2});
	desc.m_Areas[0].m_Connections[2].push_back(navtest::Connection_t{2, 9});
	desc.m_Areas[1].m_Connections[0].push_back(navtest::Connection_t{1, 200});
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK);
	EXPECT_TRUE(log.Has("CNavArea::PostLoad: Corrupt navigation data. Cannot connect Navigation Areas.\n"));
	ASSERT_EQ(Area(1)->GetOutgoing(0).Count(), 1);
	EXPECT_EQ(Area(1)->GetOutgoing(0)[0].m_pArea, nullptr);
	EXPECT_EQ(Area(1)->GetOutgoing(2)[0].m_nEdge, 9);
	for (int e = 0; e < 4; ++e)
	{
		EXPECT_EQ(Area(1)->GetIncoming(e).Count(), 0) << e;
		EXPECT_EQ(Area(2)->GetIncoming(e).Count(), 0) << e;
	}
}

TEST_F(NavFileTest, MovableMeshesAndTheirAreas)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(35);
	navtest::MovableMesh_t door;
	door.m_sPath = "3:x:7";
	door.m_Transform[3] = 64.0f;
	navtest::MovableMesh_t broken;
	broken.m_sPath = "abc";
	desc.m_MovableMeshes = {door, broken};
	desc.m_Polygons[0].m_nOwner = 4;
	// A third area, without a polygon, past the two polygons.
	navtest::Area_t extra;
	extra.m_nID = 3;
	extra.m_nPolygon = -1;
	desc.m_Areas.push_back(extra);
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK);
	EXPECT_TRUE(log.Has("MovableMesh: Unable to parse mesh id string 'abc'. This movable mesh will probably not work.\n"));
	const CNavMovableMeshesManager& movables = m_pMesh->GetMovableMeshes();
	EXPECT_EQ(movables.GetMovableMeshCount(), 2);
	CUtlIntString<int, 6> path;
	path.AddToTail(3);
	path.AddToTail(7);
	const CNavMovableMeshesManager::MovableMeshContext_t* context = movables.FindContext(path.Hash());
	ASSERT_NE(context, nullptr);
	EXPECT_EQ(context->m_CurrentTransform[0][3], 64.0f);
	EXPECT_EQ(context->m_StartTransform[0][3], 64.0f);
	EXPECT_NE(movables.FindContext(CUtlIntString<int, 6>().Hash()), nullptr); // kept with an empty path
	EXPECT_EQ(Area(1)->GetMovableMeshIndex(), 4);
	EXPECT_TRUE(Area(1)->HasFlags(CNavArea::FLAG_ON_MOVABLE_MESH));
	EXPECT_EQ(Area(2)->GetMovableMeshIndex(), -1);
	EXPECT_EQ(Area(3)->GetMovableMeshIndex(), -1);
	EXPECT_FALSE(Area(3)->HasFlags(CNavArea::FLAG_ON_MOVABLE_MESH));
}

// A node path is read to its terminator or to the end of the data, never beyond.
TEST_F(NavFileTest, ANodePathThatRunsToTheEndOfTheFile)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(35);
	navtest::MovableMesh_t door;
	door.m_sPath = "3:7:" + std::string(100, '9');
	desc.m_MovableMeshes = {door};
	std::string bytes = navtest::WriteNavFile(desc);
	const size_t at = bytes.find(door.m_sPath);
	ASSERT_NE(at, std::string::npos);
	// Cut inside the path, past what the movable-mesh count needs: no terminator and no transform follow.
	testsupport::CLogCapture log;
	EXPECT_EQ(Load(bytes.substr(0, at + 80)), CNavMesh::LOAD_FAILED);
	EXPECT_EQ(m_pMesh->GetAreaCount(), 0);
	EXPECT_EQ(log.All(), "LoadNavMesh: geometry: read past the end of the file.\n");
}

TEST_F(NavFileTest, GravityOfTheGeometryBlock)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_nGeometryFlags = 1;
	desc.m_Gravity = {Vector(0, 0, -1), Vector(0, 0, -0.999f)};
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK);
	const CUtlVector<NavGravity_t>& gravity = m_pMesh->GetGeometry().GetGravity();
	ASSERT_EQ(gravity.Count(), 2);
	EXPECT_TRUE(gravity[0].m_bIsDefault);
	EXPECT_FALSE(gravity[1].m_bIsDefault);
	EXPECT_EQ(gravity[1].m_vGravity, Vector(0, 0, -0.999f));
	EXPECT_EQ(m_pMesh->GetGeometry().GetFlags(), 1);
	// Every corner of both squares is used once.
	for (int v = 0; v < 8; ++v)
		EXPECT_EQ(m_pMesh->GetGeometry().GetRefCount(v), 1);
}

TEST_F(NavFileTest, LadderRecordsByVersion)
{
	// Version 26 stores three floats and no area ids: no links and no message.
	{
		testsupport::CLogCapture log(testsupport::LogCaptureMode_t::Silenced, LS_DETAILED);
		ASSERT_EQ(Load(navtest::MakeTwoSquareFile(26)), CNavMesh::LOAD_OK);
		const CNavLadder* ladder = m_pMesh->GetLadder(0);
		for (int slot = 0; slot < CNavLadder::SLOT_COUNT; ++slot)
			EXPECT_EQ(GetLadderArea(*ladder, slot), nullptr);
		EXPECT_FALSE(log.Has("Unconnected ladder"));
	}
	// A ladder linked at the bottom and only at top slot 3 reports its top.
	{
		FileDesc_t desc = navtest::MakeTwoSquareFile(36);
		desc.m_Ladders[0].m_Areas[0] = 0;
		desc.m_Ladders[0].m_Areas[3] = 2;
		desc.m_Ladders[0].m_Areas[6] = 2;
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK);
		EXPECT_TRUE(log.Has("ERROR: Unconnected ladder #1 top at ( 50, 50, 100 )\n")) << log.All();
		EXPECT_TRUE(log.Has("nav_unmark; nav_mark ladder 1; nav_warp_to_mark\n"));
		EXPECT_EQ(m_pMesh->GetLadder(0)->m_BottomAreas[2], Area(2));
	}
	// Ids raise the next ladder id; a lower one leaves it.
	{
		FileDesc_t desc = navtest::MakeTwoSquareFile(36);
		desc.m_Ladders[0].m_nID = 40;
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK);
		EXPECT_EQ(GetNavNextLadderID(), 41);
	}
}

TEST_F(NavFileTest, ManyAreasListingManyLaddersConnectEachToTheLadderOfItsId)
{
	constexpr int kAreas = 3000;
	constexpr int kLadders = 2500;
	FileDesc_t desc = navtest::MakeGridFile(kAreas, kLadders);
	// Ids in file order are 1..kLadders; the areas list them scattered, and the last area names one that is missing.
	for (int i = 0; i < kAreas; ++i)
	{
		desc.m_Areas[size_t(i)].m_LaddersUp.push_back(uint32((i * 7) % kLadders + 1));
		if (i % 3 == 0)
			desc.m_Areas[size_t(i)].m_LaddersDown.push_back(uint32((i * 13 + 5) % kLadders + 1));
	}
	desc.m_Areas.back().m_LaddersDown.push_back(uint32(kLadders + 40));
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK);
	ASSERT_EQ(m_pMesh->GetLadderCount(), kLadders);
	const std::string corrupt = "CNavArea::PostLoad: Corrupt navigation ladder data. Cannot connect Navigation Areas.\n";
	const size_t first = log.All().find(corrupt);
	ASSERT_NE(first, std::string::npos) << log.All();
	EXPECT_EQ(log.All().find(corrupt, first + 1), std::string::npos) << "only the missing id is reported";
	for (int i = 0; i < kAreas; ++i)
	{
		const CNavArea* area = Area(uint32(i + 1));
		ASSERT_NE(area, nullptr);
		const CNavCountedList<NavLadderRef_t>* up = area->GetLadders(CNavArea::LADDER_UP);
		ASSERT_NE(up, nullptr) << i;
		ASSERT_EQ(up->Count(), 1);
		ASSERT_NE((*up)[0].m_pLadder, nullptr) << i;
		EXPECT_EQ((*up)[0].m_pLadder->m_nID, (i * 7) % kLadders + 1) << i;
		EXPECT_EQ((*up)[0].m_pLadder, m_pMesh->GetLadder((i * 7) % kLadders)) << i;
		if (i % 3 == 0)
		{
			const CNavCountedList<NavLadderRef_t>* down = area->GetLadders(CNavArea::LADDER_DOWN);
			ASSERT_NE(down, nullptr) << i;
			ASSERT_NE((*down)[0].m_pLadder, nullptr) << i;
			EXPECT_EQ((*down)[0].m_pLadder->m_nID, (i * 13 + 5) % kLadders + 1) << i;
		}
	}
	const CNavCountedList<NavLadderRef_t>* last = Area(kAreas)->GetLadders(CNavArea::LADDER_DOWN);
	ASSERT_NE(last, nullptr);
	EXPECT_EQ((*last)[last->Count() - 1].m_pLadder, nullptr) << "a missing id resolves to no ladder";
}

// A ladder keeps its stored id as a signed number: an area's entry of that id finds it however large the stored
// number is.
TEST_F(NavFileTest, AreasFindLaddersOfIdsWithTheTopBitSet)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_Ladders[0].m_nID = 0xFFFFFFF0u;
	desc.m_Areas[0].m_LaddersUp = {0xFFFFFFF0u};
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK) << log.All();
	EXPECT_FALSE(log.Has("Corrupt navigation ladder data")) << log.All();
	const CNavCountedList<NavLadderRef_t>* up = Area(desc.m_Areas[0].m_nID)->GetLadders(CNavArea::LADDER_UP);
	ASSERT_NE(up, nullptr);
	ASSERT_EQ(up->Count(), 1);
	EXPECT_EQ((*up)[0].m_pLadder, m_pMesh->GetLadder(0));
	EXPECT_EQ(m_pMesh->GetLadder(0)->m_nID, int32(0xFFFFFFF0u));
}

TEST_F(NavFileTest, KeyValues3BlocksReachTheirHooksInOrder)
{
	class CHookedMesh : public CNavMesh
	{
	public:
		void LoadPreGeometryKV3(KeyValues3* root) override { m_Seen += Name(root); }
		void LoadPreAreaKV3(KeyValues3* root) override { m_Seen += Name(root); }
		void LoadPostAreaKV3(KeyValues3* root) override { m_Seen += Name(root); }
		static std::string Name(KeyValues3* root)
		{
			return root ? std::string(root->GetMemberString("name", "?")) + ";" : "?;";
		}
		std::string m_Seen;
	};
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	for (int i = 0; i < 3; ++i)
	{
		KeyValues3 table;
		table.SetToEmptyTable();
		table.SetMemberString("name", i == 0 ? "A" : i == 1 ? "B" : "C");
		// Block B in the text encoding, the others binary.
		desc.m_KV3[i] = navtest::KV3BlockBytes(table, i != 1);
	}
	CHookedMesh mesh;
	const std::string bytes = navtest::WriteNavFile(desc);
	testsupport::CLogCapture log;
	ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK) << log.All();
	EXPECT_EQ(mesh.m_Seen, "A;B;C;");
}

TEST_F(NavFileTest, AFailedKeyValues3BlockEndsTheLoad)
{
	for (int which = 0; which < 3; ++which)
	{
		FileDesc_t desc = navtest::MakeTwoSquareFile(36);
		desc.m_KV3[which] = std::string("{ name = \0", 10); // a text document that does not end its table
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(desc), CNavMesh::LOAD_FAILED) << which;
		EXPECT_TRUE(log.Has("LoadNavMesh: ")) << which;
		// Block C fails after the areas: they stay, unresolved, and the post-load step has not run.
		EXPECT_EQ(m_pMesh->GetAreaCount(), which == 2 ? 2 : 0) << which;
		EXPECT_FALSE(m_pMesh->IsPostLoaded()) << which;
	}
}

// The areas a failed last block leaves hold their neighbours' ids, not the neighbours: the mesh's operations that
// read connection lists take them as ids (a save writes them, the checks and the purge leave them be) instead of
// following them as addresses.
TEST_F(NavFileTest, AreasLeftUnresolvedByAFailedLastBlockKeepTheirIds)
{
	FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_Areas[0].m_LaddersUp = {1};
	desc.m_Areas[1].m_LaddersDown = {1};
	std::string resolved[2];
	{
		ASSERT_EQ(Load(desc), CNavMesh::LOAD_OK);
		for (uint32 id = 1; id <= 2; ++id)
		{
			CUtlBuffer out;
			Area(id)->Save(out);
			resolved[id - 1].assign(static_cast<const char*>(out.Base()), size_t(out.TellPut()));
		}
	}
	desc.m_KV3[2] = std::string("{ name = \0", 10);
	ASSERT_EQ(Load(desc), CNavMesh::LOAD_FAILED);
	ASSERT_FALSE(m_pMesh->IsPostLoaded());
	{
		testsupport::CLogCapture log;
		m_pMesh->ValidateConnections();
		m_pMesh->NotifyAreasChanged();
		EXPECT_EQ(log.All(), "");
	}
	for (uint32 id = 1; id <= 2; ++id)
	{
		CUtlBuffer out;
		Area(id)->Save(out);
		EXPECT_EQ(std::string(static_cast<const char*>(out.Base()), size_t(out.TellPut())), resolved[id - 1]) << id;
	}
}
// A file buys at most NavAreaGrid_t::LoadCellLimit(areas) cells of grid, over all layers, and as many cell visits
// for putting its areas in: a few bytes of one huge area are refused instead of taking minutes and gigabytes.
TEST_F(NavFileTest, TheGridOfALoadIsBoundedByWhatItsAreasMayTake)
{
	// Version 24 keeps the old files' single hull, so the grid has one layer.
	const auto twoSquaresApart = [](int64 columns) {
		FileDesc_t d = navtest::MakeTwoSquareFile(24);
		d.m_Areas[1].m_Connections[3].clear();
		d.m_Areas[0].m_Connections[1].clear();
		for (Vector& corner : d.m_Areas[1].m_Corners)
			corner.x += float((columns - 1) * 300); // from a third into the last column to two thirds
		return d;
	};
	const auto squareArea = [](uint32 id, float x0, float side) {
		navtest::Area_t a;
		a.m_nID = id;
		a.m_Corners = {Vector(x0, 0, 0), Vector(x0 + side, 0, 0), Vector(x0 + side, side, 0), Vector(x0, side, 0)};
		return a;
	};
	struct Case_t
	{
		const char* m_pszName;
		FileDesc_t m_File;
		int m_nResult;
		int32 m_nSizeX; // when loaded
		std::string m_Message; // when refused
	};
	const int64 twoAreaLimit = NavAreaGrid_t::LoadCellLimit(2);
	FileDesc_t hugeArea; // 65 bytes: one 1,200,000-unit square, which a grid of 4001 x 4001 cells would hold
	hugeArea.m_nVersion = 0;
	hugeArea.m_Areas = {squareArea(1, 0.0f, 1.2e6f)};
	FileDesc_t wideAreas; // each of a hundred areas covers 401 x 401 cells of a grid that is small enough
	wideAreas.m_nVersion = 24;
	for (uint32 id = 1; id <= 100; ++id)
		wideAreas.m_Areas.push_back(squareArea(id, 0.0f, 1.2e5f));
	const Case_t cases[] = {
		{"two squares at the ends of the widest grid they may take", twoSquaresApart(twoAreaLimit), CNavMesh::LOAD_OK,
			int32(twoAreaLimit), ""},
		{"one column more", twoSquaresApart(twoAreaLimit + 1), CNavMesh::LOAD_FAILED, 0,
			"LoadNavMesh: areas: the areas span a grid of more than " + std::to_string(twoAreaLimit) + " cells.\n"},
		{"one huge area", hugeArea, CNavMesh::LOAD_FAILED, 0,
			"LoadNavMesh: areas: the areas span a grid of more than " +
				std::to_string(NavAreaGrid_t::LoadCellLimit(1)) + " cells.\n"},
		{"areas that together cover too many cells", wideAreas, CNavMesh::LOAD_FAILED, 0,
			"LoadNavMesh: areas: the areas cover more than " + std::to_string(NavAreaGrid_t::LoadCellLimit(100)) +
				" grid cells.\n"},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		EXPECT_EQ(Load(c.m_File), c.m_nResult) << c.m_pszName << ": " << log.All();
		const NavAreaGrid_t& grid = m_pMesh->GetGrid();
		EXPECT_EQ(grid.m_nSizeX, c.m_nSizeX) << c.m_pszName;
		if (c.m_nResult == CNavMesh::LOAD_OK)
		{
			EXPECT_EQ(grid.m_nSizeY, 1) << c.m_pszName;
			ASSERT_EQ(grid.m_Layers.Count(), 1) << c.m_pszName;
			// Each square sits in its own end cell only.
			const NavAreaGrid_t::Layer_t& layer = grid.m_Layers[0];
			ASSERT_EQ(layer.Count(), c.m_nSizeX) << c.m_pszName;
			ASSERT_EQ(layer[0].Count(), 1) << c.m_pszName;
			EXPECT_EQ(layer[0][0], Area(1)) << c.m_pszName;
			ASSERT_EQ(layer[c.m_nSizeX - 1].Count(), 1) << c.m_pszName;
			EXPECT_EQ(layer[c.m_nSizeX - 1][0], Area(2)) << c.m_pszName;
		}
		else
		{
			EXPECT_EQ(m_pMesh->GetAreaCount(), 0) << c.m_pszName;
			EXPECT_EQ(grid.m_Layers.Count(), 0) << c.m_pszName;
			EXPECT_TRUE(log.Contains(c.m_Message)) << c.m_pszName << ": " << log.All();
		}
	}
}
// Incoming lists follow the file: the one-way connections into one edge are entered in the order the areas and
// their lists are stored, whatever the order of the areas in memory.
TEST_F(NavFileTest, OneWayConnectionsIntoAnEdgeAreListedInFileOrder)
{
	const auto square = [](uint32 id, float x0, float y0, float width) {
		navtest::Area_t a;
		a.m_nID = id;
		a.m_Corners = {Vector(x0, y0, 0), Vector(x0 + width, y0, 0), Vector(x0 + width, y0 + 100, 0),
			Vector(x0, y0 + 100, 0)};
		return a;
	};
	constexpr uint32 kOrigins = 40;
	FileDesc_t d;
	d.m_nVersion = 24;
	d.m_Areas.push_back(square(1, 0.0f, 0.0f, 100.0f * kOrigins)); // a long strip; its edge 2 is its north side
	// Squares along the strip's north side, each leading one way through its south edge (0) into the strip's edge 2,
	// stored from east to west so that file order and position order differ.
	for (uint32 i = 0; i < kOrigins; ++i)
	{
		navtest::Area_t a = square(2 + i, 100.0f * float(kOrigins - 1 - i), 100.0f, 100.0f);
		a.m_Connections[0].push_back(navtest::Connection_t{1, 2});
		d.m_Areas.push_back(a);
	}
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(d), CNavMesh::LOAD_OK) << log.All();
	const CNavCountedList<NavConnection_t>& incoming = Area(1)->GetIncoming(2);
	ASSERT_EQ(incoming.Count(), int(kOrigins));
	for (uint32 i = 0; i < kOrigins; ++i)
	{
		EXPECT_EQ(incoming[int(i)].m_pArea, Area(2 + i)) << i;
		EXPECT_EQ(incoming[int(i)].m_nEdge, 0) << i;
	}
}
} // namespace

namespace
{
// Bytes of one area record laid out field by field from the format table, legacy lists filled, so that every
// skipped field has to be skipped by its own width.
struct NavRecordBytes_t
{
	std::string m_Bytes;
	template <class T>
	void Put(T value)
	{
		m_Bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
	}
	void PutFloats(int n)
	{
		for (int i = 0; i < n; ++i)
			Put(float(i) + 0.5f);
	}
};

std::string LegacyFilledAreaRecord(uint32 v)
{
	NavRecordBytes_t r;
	r.Put(uint32(7));
	if (v <= 8)
		r.Put(uint8(0x12));
	else if (v <= 12)
		r.Put(uint16(0x1234));
	else if (v <= 21)
		r.Put(uint32(0x2002));
	else
		r.Put(uint64(0x2002));
	if (v >= 28)
		r.Put(uint8(0));
	int lists = 4;
	if (v <= 19)
	{
		r.Put(Vector(0, 0, 0));
		r.Put(Vector(10, 10, 0));
		r.PutFloats(2);
	}
	else if (v <= 30)
	{
		lists = 3;
		r.Put(int32(3));
		r.Put(Vector(0, 0, 0));
		r.Put(Vector(10, 0, 0));
		r.Put(Vector(0, 10, 0));
		if (v >= 24)
			r.PutFloats(1);
	}
	else
	{
		r.Put(int32(-1));
		r.PutFloats(1);
	}
	for (int e = 0; e < lists; ++e)
	{
		r.Put(uint32(e == 0 ? 1 : 0));
		if (e == 0)
		{
			r.Put(uint32(9));
			if (v >= 21)
				r.Put(uint32(2));
		}
	}
	if (v >= 2)
	{
		r.Put(uint8(2));
		for (int i = 0; i < 2; ++i)
		{
			r.Put(uint32(100 + i));
			r.PutFloats(3);
			r.Put(uint8(1));
		}
	}
	if (v >= 2 && v <= 14)
	{
		r.Put(uint8(1));
		r.Put(uint32(1));
		r.Put(uint32(2));
		r.Put(uint8(3));
		r.Put(uint32(4));
		r.Put(uint8(5));
	}
	if (v >= 4)
	{
		r.Put(uint32(2));
		for (const uint8 n : {uint8(2), uint8(0)})
		{
			r.Put(uint32(1));
			r.Put(uint8(2));
			r.Put(uint32(3));
			r.Put(uint8(4));
			r.Put(n);
			for (int i = 0; i < n; ++i)
			{
				r.Put(uint32(50 + i));
				r.Put(uint8(6));
			}
		}
	}
	if (v >= 5 && v <= 22)
		r.Put(uint16(1));
	if (v >= 7)
	{
		r.Put(uint32(1));
		r.Put(uint32(11));
		r.Put(uint32(2));
		r.Put(uint32(12));
		r.Put(uint32(13));
	}
	if (v >= 8 && v <= 17)
		r.PutFloats(2);
	if (v == 16)
	{
		r.PutFloats(4);
		r.Put(uint32(2));
		for (int i = 0; i < 2; ++i)
		{
			r.Put(uint32(70 + i));
			r.Put(uint8(1));
		}
		r.Put(uint32(99));
	}
	if (v >= 19 && v <= 22)
		r.PutFloats(3);
	// What follows the record: the area must stop right before it.
	r.Put(uint32(0xFEEDC0DE));
	return r.m_Bytes;
}

TEST(NavAreaRecord, LegacyListsAreSkippedByTheirWidthsInEveryVersion)
{
	const uint32 versions[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 27, 28, 30, 31,
		33, 34, 36};
	for (const uint32 v : versions)
	{
		const std::string bytes = LegacyFilledAreaRecord(v);
		CNavMesh mesh;
		CNavArea* area = mesh.CreateArea(-1, nullptr);
		CNavFileReader in(bytes.data(), uint32(bytes.size()));
		NavAreaCornerInfo_t corners;
		const int result = area->Load(&mesh, in, int(v), 0, corners, 1);
		EXPECT_EQ(result, v < 4 ? CNavArea::LOAD_OLD_VERSION : CNavArea::LOAD_OK) << "version " << v;
		EXPECT_EQ(in.GetUInt32(), 0xFEEDC0DEu) << "version " << v;
		EXPECT_EQ(area->GetID(), 7u) << v;
		EXPECT_EQ(area->GetAttributes(), v <= 8 ? 0x12u : v <= 12 ? 0x1234u : 0x2002u) << v;
		EXPECT_EQ(corners.m_nCount, v <= 30 ? (v <= 19 ? 4 : 3) : 0) << v;
		ASSERT_EQ(area->GetOutgoing(0).Count(), 1) << v;
		EXPECT_EQ(area->GetOutgoing(0)[0].m_nAreaID, 9u) << v;
		EXPECT_EQ(area->GetOutgoing(0)[0].m_nEdge, v >= 21 ? 2 : 255) << v;
		const CNavCountedList<NavLadderRef_t>* up = area->GetLadders(CNavArea::LADDER_UP);
		const CNavCountedList<NavLadderRef_t>* down = area->GetLadders(CNavArea::LADDER_DOWN);
		if (v < 7)
		{
			EXPECT_TRUE(up == nullptr || up->Count() == 0) << v;
			continue;
		}
		ASSERT_TRUE(up && down) << v;
		ASSERT_EQ(up->Count(), 1) << v;
		EXPECT_EQ((*up)[0].m_nLadderID, 11u) << v;
		ASSERT_EQ(down->Count(), 2) << v;
		EXPECT_EQ((*down)[0].m_nLadderID, 12u) << v;
		EXPECT_EQ((*down)[1].m_nLadderID, 13u) << v;
	}
}
} // namespace
