// An area with many neighbours on one edge: its long connection lists are looked into through an index, and every
// result must be the one a scan of the list gives. Each case runs with a short row and with a row far past the
// length at which lists stop being scanned.
#include <navlib/nav_mesh.h>
#include <navlib/navportals.h>

#include <logtestsupport/logcapture.h>
#include <navtestsupport/navfilewriter.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace navhubtest
{
constexpr float kCell = 25.0f;
constexpr uint32 kHub = 1;

// Id of the i-th small area of the row.
uint32 RowID(int i)
{
	return uint32(i + 2);
}

// The hub spans x 0 to n cells below y = 0; small area i stands on cell i above it. The hub's edge 2 runs along
// y = 0 and faces each small area's edge 0. Small areas connect to the hub; the hub back to them when two-way.
// With an extra area, one more small area (id n + 2) covers cells 0 and 1 just above the row's first two, so its
// portal on the hub's edge overlaps theirs.
navtest::FileDesc_t HubFile(int n, bool bTwoWay, bool bOverlapping)
{
	navtest::FileDesc_t desc;
	desc.m_Params = GetProjectDefaultNavGenParams();
	auto quad = [&desc](float x0, float y0, float x1, float y1) {
		navtest::Polygon_t polygon;
		const Vector corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
		for (const Vector& c : corners)
		{
			polygon.m_Corners.push_back(int32(desc.m_Vertices.size()));
			desc.m_Vertices.push_back(c);
		}
		desc.m_Polygons.push_back(polygon);
		return int32(desc.m_Polygons.size() - 1);
	};
	navtest::Area_t hub;
	hub.m_nID = kHub;
	hub.m_nPolygon = quad(0, -kCell, float(n) * kCell, 0);
	desc.m_Areas.push_back(hub);
	const int small = bOverlapping ? n + 1 : n;
	for (int i = 0; i < small; ++i)
	{
		navtest::Area_t a;
		a.m_nID = RowID(i);
		// The overlapping area stands 1 unit off the edge, so the pruning drops it, not the row's areas.
		a.m_nPolygon = i < n ? quad(float(i) * kCell, 0, float(i + 1) * kCell, kCell) : quad(0, 1, 2 * kCell, kCell);
		a.m_Connections[0].push_back(navtest::Connection_t{kHub, 2});
		desc.m_Areas.push_back(a);
		if (bTwoWay)
			desc.m_Areas[0].m_Connections[2].push_back(navtest::Connection_t{a.m_nID, 0});
	}
	return desc;
}

std::unique_ptr<CNavMesh> LoadHub(const navtest::FileDesc_t& desc)
{
	const std::string bytes = navtest::WriteNavFile(desc);
	auto mesh = std::make_unique<CNavMesh>();
	EXPECT_EQ(mesh->LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK);
	return mesh;
}

const int kRowLengths[] = {3, 40};

// Two-way: no incoming entries, one portal per neighbour on the hub's edge, each naming where the hub stands in the
// neighbour's list and the neighbour in the hub's; no message.
TEST(NavHubAreas, TwoWayNeighboursGetPortalsBothWaysAndNoIncomingEntries)
{
	for (const int n : kRowLengths)
	{
		testsupport::CLogCapture log;
		const auto mesh = LoadHub(HubFile(n, true, false));
		EXPECT_EQ(log.All().find("Area "), std::string::npos) << n << log.All();
		CNavArea* hub = mesh->FindAreaByID(kHub);
		ASSERT_NE(hub, nullptr);
		EXPECT_EQ(hub->GetIncoming(2).Count(), 0) << n;
		CUtlVector<NavPortal_t> portals;
		ComputeEdgePortals(hub, 2, portals);
		ASSERT_EQ(portals.Count(), n);
		for (const NavPortal_t& p : portals)
		{
			EXPECT_EQ(hub->GetOutgoing(2)[p.m_nConnection].m_pArea, p.m_pNeighbour) << n;
			EXPECT_EQ(p.m_nReverseConnection, 0) << n;
		}
		for (int i = 0; i < n; ++i)
		{
			CNavArea* a = mesh->FindAreaByID(RowID(i));
			EXPECT_EQ(a->GetIncoming(0).Count(), 0) << n << " " << i;
			ComputeEdgePortals(a, 0, portals);
			ASSERT_EQ(portals.Count(), 1) << n << " " << i;
			EXPECT_EQ(portals[0].m_pNeighbour, hub);
			EXPECT_EQ(portals[0].m_nReverseConnection, i) << n;
		}
	}
}

// Every second neighbour one-way into the hub (the hub lists only the others back): the hub's incoming list of that
// edge holds each of those once, in file order, with the neighbour's edge; one listing the hub twice still enters
// once. No portal for them, and no message about the hub's lists.
TEST(NavHubAreas, OneWayNeighboursEnterTheHubsIncomingListOnceEachInFileOrder)
{
	for (const int n : kRowLengths)
	{
		navtest::FileDesc_t desc = HubFile(n, true, false);
		std::vector<navtest::Connection_t>& back = desc.m_Areas[0].m_Connections[2];
		std::vector<navtest::Connection_t> kept;
		for (int i = 0; i < n; i += 2)
			kept.push_back(back[size_t(i)]);
		back = kept;
		desc.m_Areas[2].m_Connections[0].push_back(navtest::Connection_t{kHub, 2});
		testsupport::CLogCapture log;
		const auto mesh = LoadHub(desc);
		CNavArea* hub = mesh->FindAreaByID(kHub);
		ASSERT_NE(hub, nullptr);
		const CNavCountedList<NavConnection_t>& incoming = hub->GetIncoming(2);
		ASSERT_EQ(incoming.Count(), n / 2) << n;
		for (int i = 1; i < n; i += 2)
		{
			EXPECT_EQ(incoming[i / 2].m_pArea, mesh->FindAreaByID(RowID(i))) << n << " " << i;
			EXPECT_EQ(incoming[i / 2].m_nEdge, 0) << n;
		}
		CUtlVector<NavPortal_t> portals;
		ComputeEdgePortals(mesh->FindAreaByID(RowID(1)), 0, portals);
		EXPECT_EQ(portals.Count(), 0) << n;
		ComputeEdgePortals(mesh->FindAreaByID(RowID(0)), 0, portals);
		EXPECT_EQ(portals.Count(), 1) << n;
		// The doubled entry is the one thing the checks find.
		EXPECT_EQ(log.All().find("Area 1 "), std::string::npos) << n << log.All();
		EXPECT_NE(
			log.All().find("Area 3 has multiple outgoing connections to area 1 in direction 0\n"), std::string::npos)
			<< n << log.All();
	}
}

// An area whose portal overlaps two of the row's loses its connection in both lists; the row keeps theirs, and the
// portals left name the right entries on both sides.
TEST(NavHubAreas, AnOverlappingNeighbourOfALongEdgeIsPrunedFromBothLists)
{
	for (const int n : kRowLengths)
	{
		const auto mesh = LoadHub(HubFile(n, true, true));
		CNavArea* hub = mesh->FindAreaByID(kHub);
		CNavArea* extra = mesh->FindAreaByID(RowID(n));
		ASSERT_NE(hub, nullptr);
		ASSERT_NE(extra, nullptr);
		EXPECT_FALSE(hub->IsConnected(extra, 2)) << n;
		EXPECT_FALSE(extra->IsConnected(hub, 0)) << n;
		EXPECT_EQ(hub->GetOutgoing(2).Count(), n);
		for (int i = 0; i < n; ++i)
			EXPECT_TRUE(hub->IsConnected(mesh->FindAreaByID(RowID(i)), 2)) << n << " " << i;
		CUtlVector<NavPortal_t> portals;
		ComputeEdgePortals(hub, 2, portals);
		ASSERT_EQ(portals.Count(), n);
		for (const NavPortal_t& p : portals)
		{
			EXPECT_EQ(hub->GetOutgoing(2)[p.m_nConnection].m_pArea, p.m_pNeighbour) << n;
			EXPECT_EQ(p.m_pNeighbour->GetOutgoing(0)[p.m_nReverseConnection].m_pArea, hub) << n;
		}
	}
}

// The hub drops a neighbour from the front of its long list while pruning its own edge; an area after it in the mesh
// then prunes its connection to the hub, which it finds at its new place in the hub's list. The hub's edge stands 1
// unit below the row, so the thin area filling that gap under the row's last area (its edge on the row's) is the
// nearer of the two portals there, and the hub's connection goes.
TEST(NavHubAreas, ANeighbourFindsItsEntryInAHubListThatPruningShifted)
{
	for (const int n : kRowLengths)
	{
		navtest::FileDesc_t desc;
		desc.m_Params = GetProjectDefaultNavGenParams();
		auto add = [&desc](uint32 id, float x0, float y0, float x1, float y1) {
			navtest::Polygon_t polygon;
			const Vector corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
			for (const Vector& c : corners)
			{
				polygon.m_Corners.push_back(int32(desc.m_Vertices.size()));
				desc.m_Vertices.push_back(c);
			}
			navtest::Area_t a;
			a.m_nID = id;
			a.m_nPolygon = int32(desc.m_Polygons.size());
			desc.m_Polygons.push_back(polygon);
			desc.m_Areas.push_back(a);
			return &desc.m_Areas.back();
		};
		const uint32 extra = RowID(n), gap = RowID(n) + 1;
		desc.m_Areas.reserve(size_t(n) + 3);
		add(RowID(0), 0, 0, kCell, kCell);
		navtest::Area_t* hub = add(kHub, 0, -kCell - 1, float(n) * kCell, -1);
		add(extra, 0, 2, 2 * kCell, kCell);
		for (int i = 1; i < n; ++i)
			add(RowID(i), float(i) * kCell, 0, float(i + 1) * kCell, kCell);
		add(gap, float(n - 1) * kCell, -1, float(n) * kCell, 0);
		// The extra area heads the hub's list.
		hub->m_Connections[2].push_back(navtest::Connection_t{extra, 0});
		for (int i = 0; i < n; ++i)
			hub->m_Connections[2].push_back(navtest::Connection_t{RowID(i), 0});
		for (navtest::Area_t& a : desc.m_Areas)
		{
			if (a.m_nID != kHub && a.m_nID != gap)
				a.m_Connections[0].push_back(navtest::Connection_t{kHub, 2});
		}
		desc.m_Areas.back().m_Connections[2].push_back(navtest::Connection_t{RowID(n - 1), 0});
		for (navtest::Area_t& a : desc.m_Areas)
		{
			if (a.m_nID == RowID(n - 1))
				a.m_Connections[0].push_back(navtest::Connection_t{gap, 2});
		}
		const auto mesh = LoadHub(desc);
		CNavArea* pHub = mesh->FindAreaByID(kHub);
		CNavArea* pLast = mesh->FindAreaByID(RowID(n - 1));
		ASSERT_NE(pHub, nullptr);
		ASSERT_NE(pLast, nullptr);
		EXPECT_FALSE(pHub->IsConnected(mesh->FindAreaByID(extra), 2)) << n;
		EXPECT_FALSE(pHub->IsConnected(pLast, 2)) << n;
		EXPECT_FALSE(pLast->IsConnected(pHub, 0)) << n;
		EXPECT_TRUE(pLast->IsConnected(mesh->FindAreaByID(gap), 0)) << n;
		EXPECT_EQ(pHub->GetOutgoing(2).Count(), n - 1) << n;
		for (int i = 0; i + 1 < n; ++i)
			EXPECT_TRUE(pHub->IsConnected(mesh->FindAreaByID(RowID(i)), 2)) << n << " " << i;
	}
}

// A damaged file gives every small area one id, and the hub lists that id back: the id names only the last of them,
// so the others hold entries the hub never learns of (each twice here). Destroying the hub must still clear every
// one of them, and the small areas can be destroyed after it.
TEST(NavHubAreas, AreasSharingAnIdLoseTheirEntriesToADestroyedHub)
{
	for (const int n : kRowLengths)
	{
		navtest::FileDesc_t desc = HubFile(n, false, false);
		for (size_t i = 1; i < desc.m_Areas.size(); ++i)
		{
			desc.m_Areas[i].m_nID = RowID(0);
			desc.m_Areas[i].m_Connections[0].push_back(navtest::Connection_t{kHub, 2});
		}
		desc.m_Areas[0].m_Connections[2].push_back(navtest::Connection_t{RowID(0), 0});
		testsupport::CLogCapture log;
		const auto mesh = LoadHub(desc);
		ASSERT_EQ(mesh->GetAreaCount(), n + 1);
		CNavArea* hub = mesh->FindAreaByID(kHub);
		ASSERT_NE(hub, nullptr);
		mesh->DestroyArea(hub);
		ASSERT_EQ(mesh->GetAreaCount(), n);
		for (int i = 0; i < n; ++i)
		{
			const CNavArea* a = mesh->GetArea(i);
			for (int e = 0; e < 4; ++e)
			{
				EXPECT_EQ(a->GetOutgoing(e).Count(), 0) << n << " area " << i << " edge " << e;
				EXPECT_EQ(a->GetIncoming(e).Count(), 0) << n << " area " << i << " edge " << e;
			}
		}
		while (mesh->GetAreaCount() > 0)
			mesh->DestroyArea(mesh->GetArea(0));
	}
}

// A damaged file lists one neighbour twice on the hub's edge: the two portals overlap wholly, and the pruning drops
// one entry of the hub with the neighbour's only entry back. The hub is left with an entry the neighbour does not
// know of, so destroying the neighbour must take that entry out too.
TEST(NavHubAreas, ANeighbourListedTwiceLeavesNoEntryWhenDestroyedAfterThePruning)
{
	for (const int n : kRowLengths)
	{
		navtest::FileDesc_t desc = HubFile(n, true, false);
		std::vector<navtest::Connection_t>& hubList = desc.m_Areas[0].m_Connections[2];
		hubList.insert(hubList.begin() + 2, navtest::Connection_t{RowID(1), 0});
		testsupport::CLogCapture log;
		const auto mesh = LoadHub(desc);
		CNavArea* hub = mesh->FindAreaByID(kHub);
		CNavArea* twice = mesh->FindAreaByID(RowID(1));
		ASSERT_NE(hub, nullptr);
		ASSERT_NE(twice, nullptr);
		ASSERT_EQ(hub->GetOutgoing(2).Count(), n) << n;
		EXPECT_TRUE(hub->IsConnected(twice, 2)) << n;
		EXPECT_FALSE(twice->IsConnected(hub, 0)) << n;
		mesh->DestroyArea(twice);
		EXPECT_EQ(hub->GetOutgoing(2).Count(), n - 1) << n;
	}
}

// The checks over long lists print what they print over short ones: for each entry, one message per later entry to
// the same area, and the entries back looked up in the neighbours' lists.
TEST(NavHubAreas, ChecksOfALongListReportEachLaterDuplicateAndEachMissingEntryBack)
{
	for (const int n : kRowLengths)
	{
		CNavMesh mesh;
		const Vector hubCorners[4] = {{0, -10, 0}, {1000, -10, 0}, {1000, 0, 0}, {0, 0, 0}};
		CNavArea* hub = mesh.CreateArea(mesh.AddGeometryPolygon(4, hubCorners, nullptr), nullptr);
		CNavArea* row[40] = {};
		for (int i = 0; i < n; ++i)
		{
			const Vector c[4] = {{float(i) * 10, 0, 0}, {float(i + 1) * 10, 0, 0}, {float(i + 1) * 10, 10, 0},
				{float(i) * 10, 10, 0}};
			row[i] = mesh.CreateArea(mesh.AddGeometryPolygon(4, c, nullptr), nullptr);
		}
		const int hubID = int(hub->GetID());
		const int a = int(row[0]->GetID()), b = int(row[1]->GetID()), c = int(row[2]->GetID());
		// The hub lists a three times and b twice among the rest; all but c list the hub back, and c is on the
		// hub's incoming list as well, twice.
		hub->AddOutgoingConnection(2, row[0], 0);
		hub->AddOutgoingConnection(2, row[1], 0);
		hub->AddOutgoingConnection(2, row[0], 0);
		for (int i = 2; i < n; ++i)
			hub->AddOutgoingConnection(2, row[i], 0);
		hub->AddOutgoingConnection(2, row[1], 0);
		hub->AddOutgoingConnection(2, row[0], 0);
		for (int i = 0; i < n; ++i)
		{
			if (i != 2)
				row[i]->AddOutgoingConnection(0, hub, 2);
		}
		hub->AddIncomingConnection(row[2], 2, 0);
		hub->GetIncoming(2).AddToTail(hub->GetIncoming(2)[0]);
		testsupport::CLogCapture log;
		mesh.ValidateConnections();
		auto line = [](const char* fmt, int x, int y, int z = -1) {
			char text[160];
			snprintf(text, sizeof(text), fmt, x, y, z);
			return std::string(text);
		};
		const char* const multipleOut = "Area %d has multiple outgoing connections to area %d in direction %d\n";
		const std::string dupA = line(multipleOut, hubID, a, 2);
		const std::string dupB = line(multipleOut, hubID, b, 2);
		const std::string both = line("Area %d has area %d on both 2-way and incoming list, should only be on one\n",
			hubID, c);
		const char* const oneWayText =
			"Area %d has one-way connect to area %d but does not appear on the latter's incoming list\n";
		const std::string oneWay = line(oneWayText, hubID, c);
		const std::string dupIn = line("Area %d has multiple incoming connections to area %d in direction %d\n", hubID,
			c, 2);
		const std::string noOut = line(
			"Area %d has incoming connection from area %d but does not appear on latter's outgoing connection list\n",
			hubID, c);
		const std::string cBack = line(oneWayText, c, hubID);
		// Hub entries in order: a, b, a, row 2..n-1 (c first), b, a; then its two incoming entries from c.
		std::string expected = dupA + dupA + dupB + dupA + both + oneWay;
		expected += dupIn + noOut + noOut;
		EXPECT_EQ(log.All().substr(0, expected.size()), expected) << n;
		// The row's own lists are consistent except that c does not list the hub, which the hub's entry above
		// reports; nothing else follows.
		EXPECT_EQ(log.All().size(), expected.size()) << n << log.All();
		EXPECT_EQ(log.All().find(cBack), std::string::npos) << n;
	}
}
} // namespace navhubtest
