// Ladders (facing, generated set-up with and without a world to trace) and places (the two name files, the place
// directory of a file).
#include "navtestmod.h"

#include <navlib/nav_mesh.h>
#include <navlib/navfilereader.h>
#include <navlib/navladder.h>
#include <navlib/navplaces.h>

#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
TEST(NavLadders, TheFacingSetsTheNormal)
{
	const struct
	{
		int m_nDirection;
		Vector m_vNormal;
	} cases[] = {{0, {0, -1, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {-1, 0, 0}}, {5, {0, 0, 0}}, {-1, {0, 0, 0}}};
	CNavMesh mesh;
	for (const auto& c : cases)
	{
		CNavLadder ladder(&mesh);
		SetFacing(ladder, c.m_nDirection);
		EXPECT_EQ(ladder.m_nDirection, c.m_nDirection);
		EXPECT_EQ(ladder.m_vNormal, c.m_vNormal) << c.m_nDirection;
	}
}

TEST(NavLadders, LoadedIdsOnlyRaiseTheCounter)
{
	CNavMesh mesh;
	const struct
	{
		uint32 m_nID;
		int32 m_nNext;
	} cases[] = {{40, 41}, {3, 7}, {0x7FFFFFFF, std::numeric_limits<int32>::min()}};
	for (const auto& c : cases)
	{
		std::string record(4 + 4 + 12 + 12 + 4 + 4 + 28, '\0');
		std::memcpy(&record[0], &c.m_nID, 4);
		CNavFileReader reader(record.data(), uint32(record.size()));
		CNavLadder ladder(&mesh);
		SetNavNextLadderID(7);
		testsupport::CLogCapture log;
		ASSERT_TRUE(LoadLadder(ladder, reader, 36));
		EXPECT_EQ(ladder.m_nID, int32(c.m_nID));
		EXPECT_EQ(GetNavNextLadderID(), c.m_nNext);
		EXPECT_EQ(reader.Remaining(), 0u);
	}
}

TEST(NavLadders, TheCounterWrapsAfterTheLargestId)
{
	CNavMesh mesh;
	SetNavNextLadderID(std::numeric_limits<int32>::max());
	CNavLadder last(&mesh);
	EXPECT_EQ(last.m_nID, std::numeric_limits<int32>::max());
	EXPECT_EQ(GetNavNextLadderID(), std::numeric_limits<int32>::min());
	CNavLadder next(&mesh);
	EXPECT_EQ(next.m_nID, std::numeric_limits<int32>::min());
	SetNavNextLadderID(1);
}

class CFakeTrace : public INavWorldTrace
{
public:
	void TraceRay(const Vector& start, const Vector& end, uint32 mask, NavTraceResult_t& out) override
	{
		m_Rays.push_back({start, end});
		EXPECT_EQ(mask, 0x3021u);
		out = NavTraceResult_t();
		// The wall is the plane y = 0, its ladder surface marked; points below z = 20 and above z = 80 are open.
		if (start.z < 20.0f || start.z > 80.0f)
			return;
		out.m_flFraction = 0.5f;
		out.m_nHitFlags = m_nHitFlags;
		out.m_vPlaneNormal = Vector(0, 0.6f, 0.8f);
	}
	void ReleaseTraceHandle(uint64 handle) override { m_Released.push_back(handle); }
	std::vector<std::pair<Vector, Vector>> m_Rays;
	std::vector<uint64> m_Released;
	uint32 m_nHitFlags = INavWorldTrace::HIT_FLAG_LADDER_SURFACE;
};

TEST(NavLadders, AWorldTraceRefinesTheNormal)
{
	CNavMesh mesh;
	CFakeTrace* trace = new CFakeTrace;
	mesh.SetWorldTrace(trace, 11, 22);
	CNavLadder ladder(&mesh);
	ladder.m_vBottom = Vector(0, 0, 0);
	ladder.m_vTop = Vector(0, 0, 100);
	SetFacing(ladder, 2);
	ASSERT_EQ(trace->m_Rays.size(), 1u);
	// From the middle moved 5 along the normal, 32 back against it.
	EXPECT_EQ(trace->m_Rays[0].first, Vector(0, 5, 50));
	EXPECT_EQ(trace->m_Rays[0].second, Vector(0, -27, 50));
	EXPECT_EQ(ladder.m_vNormal, Vector(0, 0.6f, 0.8f));
	trace->m_nHitFlags = 0;
	SetFacing(ladder, 2);
	EXPECT_EQ(ladder.m_vNormal, Vector(0, 1, 0));
}

// The mesh releases the trace handles, the second first, and deletes the service.
TEST(NavLadders, TheMeshReleasesItsTraceService)
{
	static std::vector<uint64> s_Released;
	class CCountingTrace : public CFakeTrace
	{
	public:
		~CCountingTrace() override { s_Released = m_Released; }
	};
	{
		CNavMesh mesh;
		mesh.SetWorldTrace(new CCountingTrace, 11, 22);
	}
	EXPECT_EQ(s_Released, (std::vector<uint64>{22, 11}));
}

CNavArea* Square(CNavMesh& mesh, float x0, float z)
{
	const Vector c[4] = {{x0, 0, z}, {x0 + 50, 0, z}, {x0 + 50, 50, z}, {x0, 50, z}};
	CNavArea* pArea = mesh.CreateArea(mesh.AddGeometryPolygon(4, c, nullptr), nullptr);
	mesh.AddArea(pArea, false);
	return pArea;
}

TEST(NavLadders, GeneratedLaddersWithoutATraceKeepTheirEnds)
{
	CNavMesh mesh;
	testsupport::CLogCapture log;
	CNavArea* bottom = Square(mesh, 0, 0);
	CNavArea* top = Square(mesh, 100, 60);
	CNavLadder ladder(&mesh);
	const int32 areas[7] = {1, -1, -1, -1, 0, -1, -1};
	SetupFromGenerated(mesh, ladder, Vector(25, 25, 100), Vector(25, 25, 0), 16.0f, Vector2D(0.2f, -0.9f), 0.0f,
		areas);
	EXPECT_EQ(ladder.m_vBottom, Vector(25, 25, 0));
	EXPECT_EQ(ladder.m_flWidth, 16.0f);
	EXPECT_EQ(ladder.m_nDirection, 0); // |fy| wins, fy < 0
	EXPECT_EQ(ladder.m_flLength, 100.0f);
	EXPECT_EQ(ladder.m_TopAreas[0], top);
	EXPECT_EQ(ladder.m_BottomAreas[0], bottom);
	// The top comes down to the top area's surface: the point of its polygon closest to the top, z 60.
	EXPECT_EQ(ladder.m_vTop, Vector(25, 25, 60));
	ASSERT_NE(bottom->GetLadders(CNavArea::LADDER_UP), nullptr);
	EXPECT_EQ((*bottom->GetLadders(CNavArea::LADDER_UP))[0].m_pLadder, &ladder);
	ASSERT_NE(top->GetLadders(CNavArea::LADDER_DOWN), nullptr);
	DisconnectLadder(ladder);
	EXPECT_EQ(ladder.m_TopAreas[0], nullptr);
	EXPECT_EQ(bottom->GetLadders(CNavArea::LADDER_UP), nullptr);
	EXPECT_EQ(top->GetLadders(CNavArea::LADDER_DOWN), nullptr);
}

TEST(NavLadders, GeneratedLaddersWithATraceWalkToOpenPoints)
{
	CNavMesh mesh;
	CFakeTrace* trace = new CFakeTrace;
	trace->m_nHitFlags = 0;
	mesh.SetWorldTrace(trace);
	CNavLadder ladder(&mesh);
	const int32 none[7] = {-1, -1, -1, -1, -1, -1, -1};
	// Facing +x; the fake world is solid from z 20 to 80 except where the walk finds the first open point.
	SetupFromGenerated(mesh, ladder, Vector(0, 0, 100), Vector(0, 0, 30), 10.0f, Vector2D(1, 0), 0.0f, none);
	EXPECT_EQ(ladder.m_nDirection, 1);
	// From the bottom (30) upwards in steps of 10: 30..80 hit, 90 is open. From the top downwards: 100 is open.
	EXPECT_EQ(ladder.m_vBottom, Vector(0, 0, 90));
	EXPECT_EQ(ladder.m_vTop, Vector(0, 0, 100));
	EXPECT_FLOAT_EQ(ladder.m_flLength, 10.0f);
}

// Ends whose distance is no finite number leave no step of the walk to take: the walk along them would never
// reach its end. The fake world is solid everywhere until its ray budget is spent, then open everywhere, so a walk
// that keeps going ends up moving the ends.
class CSolidUntilSpentTrace : public INavWorldTrace
{
public:
	void TraceRay(const Vector& /*start*/, const Vector& /*end*/, uint32 /*mask*/, NavTraceResult_t& out) override
	{
		++m_nRays;
		out = NavTraceResult_t();
		if (m_nRays > kBudget)
			return;
		out.m_flFraction = 0.5f;
		out.m_bStartSolid = true;
	}
	void ReleaseTraceHandle(uint64 /*handle*/) override {}
	static constexpr int kBudget = 1000;
	int m_nRays = 0;
};

TEST(NavLadders, GeneratedLadderEndsTooFarApartForAWalkStayAsGiven)
{
	const float inf = std::numeric_limits<float>::infinity();
	const struct
	{
		const char* m_pszName;
		Vector m_vTop, m_vBottom;
	} cases[] = {
		{"finite ends whose distance overflows", Vector(0, 0, 3e38f), Vector(0, 0, -3e38f)},
		{"an infinite top", Vector(0, 0, inf), Vector(0, 0, 0)},
		{"an infinite bottom", Vector(0, 0, 10), Vector(0, 0, -inf)},
		// A walk up a billion units in steps of ten would stop moving once its float passed 2^28.
		{"finite ends a billion units apart", Vector(0, 0, 5e8f), Vector(0, 0, -5e8f)},
	};
	const int32 none[7] = {-1, -1, -1, -1, -1, -1, -1};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CNavMesh mesh;
		CSolidUntilSpentTrace* trace = new CSolidUntilSpentTrace;
		mesh.SetWorldTrace(trace);
		CNavLadder ladder(&mesh);
		SetupFromGenerated(mesh, ladder, c.m_vTop, c.m_vBottom, 10.0f, Vector2D(1, 0), 0.0f, none);
		// Only the two facing traces.
		EXPECT_EQ(trace->m_nRays, 2);
		EXPECT_EQ(ladder.m_vTop, c.m_vTop);
		EXPECT_EQ(ladder.m_vBottom, c.m_vBottom);
		EXPECT_EQ(ladder.m_nDirection, 1);
	}
}

TEST(NavLadders, SlotsAndAreas)
{
	CNavMesh mesh;
	CNavLadder ladder(&mesh);
	CNavArea* a = mesh.CreateArea(-1, nullptr);
	ladder.m_TopAreas[3] = a;
	ladder.m_BottomAreas[2] = a;
	EXPECT_EQ(GetLadderArea(ladder, 3), a);
	EXPECT_EQ(GetLadderArea(ladder, 6), a);
	EXPECT_EQ(GetLadderArea(ladder, 7), nullptr);
	EXPECT_EQ(GetLadderArea(ladder, -1), nullptr);
}

class NavPlacesTest : public ::testing::Test
{
protected:
	std::vector<std::string> Names(bool bPopulation = true)
	{
		NavPlaceNameTable_t table;
		LoadPlaceNames(table, bPopulation);
		std::vector<std::string> names;
		for (uint32 i = 0; i < table.m_nCount; ++i)
			names.push_back(table.m_ppNames[i]);
		return names;
	}
	navtest::CNavScratchMod m_Mod;
};

TEST_F(NavPlacesTest, PopulationFileBlocksExceptDefault)
{
	m_Mod.Write("scripts/population.txt",
		"\"population\"\n{\n\t\"default\" { \"a\" \"1\" }\n\t\"Market\" { \"b\" \"2\" }\n\t\"value\" \"3\"\n"
		"\t\"Docks\" { }\n}\n");
	m_Mod.Write("navplace.db", "NotRead\n");
	EXPECT_EQ(Names(), (std::vector<std::string>{"Market", "Docks"}));
}

TEST_F(NavPlacesTest, APopulationFileOfOnlyDefaultGivesNoNamesAndNavplaceIsNotRead)
{
	m_Mod.Write("scripts/population.txt", "\"population\"\n{\n\t\"default\" { \"a\" \"1\" }\n}\n");
	m_Mod.Write("navplace.db", "NotRead\n");
	EXPECT_TRUE(Names().empty());
}

TEST_F(NavPlacesTest, NavplaceLines)
{
	// A line break ends a name, "\r\n" too; a line shorter than two characters is skipped; a long line is read
	// in pieces of 127 characters.
	const std::string longLine(130, 'L');
	m_Mod.Write("navplace.db", "Kitchen\r\nA\n\nHall\n" + longLine + "\nLast");
	EXPECT_EQ(Names(), (std::vector<std::string>{"Kitchen", "A", "Hall", std::string(127, 'L'), "LLL", "Last"}));
	EXPECT_EQ(Names(false), Names(true));
}

TEST_F(NavPlacesTest, NoFilesGiveNoNames)
{
	EXPECT_TRUE(Names().empty());
}

std::string PlaceBlock(const std::vector<std::string>& names, int hasUnnamed)
{
	std::string bytes;
	const uint16 count = uint16(names.size());
	bytes.append(reinterpret_cast<const char*>(&count), 2);
	for (const std::string& n : names)
	{
		const uint16 length = uint16(n.size() + 1);
		bytes.append(reinterpret_cast<const char*>(&length), 2);
		bytes.append(n.c_str(), n.size() + 1);
	}
	if (hasUnnamed >= 0)
		bytes.push_back(char(hasUnnamed));
	return bytes;
}

TEST(NavPlaceDirectory, NamesBecomeTheirPlacesOnce)
{
	NavPlaceNameTable_t table;
	table.Add("Kitchen");
	table.Add("Cellar");
	struct Case_t
	{
		std::vector<std::string> m_Names;
		int m_nVersion;
		int m_nByte;
		std::vector<int32> m_Places;
		bool m_bUnnamed;
		const char* m_pszWarning;
	} cases[] = {
		{{"Cellar", "Kitchen", "Cellar"}, 12, 0, {2, 1}, false, ""},
		{{"Attic", "Kitchen"}, 11, -1, {1}, true, "Warning: NavMesh place Attic is undefined?\n"},
		// From version 12 the stored byte decides the flag.
		{{"Attic"}, 12, 0, {}, false, "Warning: NavMesh place Attic is undefined?\n"},
		{{"kitchen"}, 12, 1, {}, true, "Warning: NavMesh place kitchen is undefined?\n"},
	};
	for (const Case_t& c : cases)
	{
		const std::string bytes = PlaceBlock(c.m_Names, c.m_nByte);
		CNavFileReader reader(bytes.data(), uint32(bytes.size()));
		NavPlaceDirectory_t directory;
		directory.m_Places.AddToTail(77);
		testsupport::CLogCapture log;
		ASSERT_TRUE(LoadPlaceDirectory(directory, table, reader, c.m_nVersion));
		std::vector<int32> places(directory.m_Places.begin(), directory.m_Places.end());
		EXPECT_EQ(places, c.m_Places);
		EXPECT_EQ(directory.m_bHasUnnamedAreas, c.m_bUnnamed);
		EXPECT_EQ(log.All(), c.m_pszWarning);
		EXPECT_EQ(reader.Remaining(), 0u);
	}
}

// Many names against a long table: each still becomes the first table position of its name, once, in file order.
TEST(NavPlaceDirectory, ManyNamesAgainstALongTableBecomeTheirFirstPlacesOnce)
{
	NavPlaceNameTable_t table;
	for (int i = 0; i < 40; ++i)
		table.Add(("P" + std::to_string(i)).c_str());
	table.Add("P5"); // a second entry of a name: its first position is the place
	std::vector<std::string> names = {"P5", "P5", "P39", "p1", "Nowhere", "P0"};
	std::vector<int32> expected = {6, 40, 1};
	for (int i = 10; i < 30; ++i)
	{
		names.push_back("P" + std::to_string(i));
		expected.push_back(i + 1);
	}
	names.push_back("P39");
	names.push_back("P0");
	const std::string bytes = PlaceBlock(names, -1);
	CNavFileReader reader(bytes.data(), uint32(bytes.size()));
	NavPlaceDirectory_t directory;
	testsupport::CLogCapture log;
	ASSERT_TRUE(LoadPlaceDirectory(directory, table, reader, 11));
	EXPECT_EQ(std::vector<int32>(directory.m_Places.begin(), directory.m_Places.end()), expected);
	EXPECT_TRUE(directory.m_bHasUnnamedAreas);
	EXPECT_EQ(log.All(), "Warning: NavMesh place p1 is undefined?\nWarning: NavMesh place Nowhere is undefined?\n");
	EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(NavPlaceDirectory, EntriesToPlaces)
{
	NavPlaceDirectory_t directory;
	directory.m_Places.AddToTail(5);
	directory.m_Places.AddToTail(9);
	EXPECT_EQ(EntryToPlace(directory, 0), 0);
	EXPECT_EQ(EntryToPlace(directory, 1), 5);
	EXPECT_EQ(EntryToPlace(directory, 2), 9);
	EXPECT_EQ(EntryToPlace(directory, 3), 0);
	directory.m_bHasUnnamedAreas = true;
	ResetPlaceDirectory(directory);
	EXPECT_EQ(directory.m_Places.Count(), 0);
	EXPECT_FALSE(directory.m_bHasUnnamedAreas);
}
} // namespace
