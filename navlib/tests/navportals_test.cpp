// Edge portals, the pruning of overlapping connections and the connection-list checks.
#include <navlib/navportals.h>

#include <navlib/nav_mesh.h>

#include <logtestsupport/logcapture.h>
#include <navtestsupport/navfilewriter.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct Quad_t
{
	uint32 m_nID;
	Vector m_Corners[4];
	uint64 m_nAttributes = 0;
};

struct Link_t
{
	uint32 m_nFrom;
	int m_nEdge;
	uint32 m_nTo;
	int m_nToEdge;
};

// A mesh loaded from a version-36 file of the quads and the connections (from, edge) -> (to, edge).
std::unique_ptr<CNavMesh> BuildMesh(const std::vector<Quad_t>& quads, const std::vector<Link_t>& links)
{
	navtest::FileDesc_t desc;
	desc.m_Params = GetProjectDefaultNavGenParams();
	for (const Quad_t& q : quads)
	{
		navtest::Polygon_t polygon;
		for (const Vector& c : q.m_Corners)
		{
			polygon.m_Corners.push_back(int32(desc.m_Vertices.size()));
			desc.m_Vertices.push_back(c);
		}
		navtest::Area_t area;
		area.m_nID = q.m_nID;
		area.m_nAttributes = q.m_nAttributes;
		area.m_nPolygon = int32(desc.m_Polygons.size());
		desc.m_Polygons.push_back(polygon);
		for (const Link_t& l : links)
			if (l.m_nFrom == q.m_nID)
				area.m_Connections[l.m_nEdge].push_back(navtest::Connection_t{l.m_nTo, uint32(l.m_nToEdge)});
		desc.m_Areas.push_back(area);
	}
	const std::string bytes = navtest::WriteNavFile(desc);
	auto mesh = std::make_unique<CNavMesh>();
	EXPECT_EQ(mesh->LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK);
	return mesh;
}

Quad_t Box(uint32 id, float x0, float y0, float x1, float y1)
{
	return Quad_t{id, {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}};
}

// Both ways between edge 1 (east) of area 1 and edge 3 (west) of the other.
std::vector<Link_t> EastWest(uint32 other)
{
	return {{1, 1, other, 3}, {other, 3, 1, 1}};
}

struct GapCase_t
{
	float m_flGap;
	int m_nPortals;
};

TEST(NavPortals, ANeighbourFartherThanTheMaximumGapHasNoPortal)
{
	const GapCase_t cases[] = {{0.0f, 1}, {17.9f, 1}, {18.0f, 1}, {18.1f, 0}, {40.0f, 0}};
	for (const GapCase_t& c : cases)
	{
		testsupport::CLogCapture log;
		auto mesh = BuildMesh({Box(1, 0, 0, 100, 100), Box(2, 100 + c.m_flGap, 0, 200 + c.m_flGap, 100)}, EastWest(2));
		CUtlVector<NavPortal_t> portals;
		ComputeEdgePortals(mesh->FindAreaByID(1), 1, portals);
		EXPECT_EQ(portals.Count(), c.m_nPortals) << c.m_flGap;
		// The connection itself stays; only its portal is missing.
		EXPECT_EQ(mesh->FindAreaByID(1)->GetOutgoing(1).Count(), 1);
	}
}

TEST(NavPortals, APortalCoversTheSharedPartOfTheEdge)
{
	testsupport::CLogCapture log;
	auto mesh = BuildMesh({Box(1, 0, 0, 100, 100), Box(2, 100, 25, 200, 75)}, EastWest(2));
	CUtlVector<NavPortal_t> portals;
	ComputeEdgePortals(mesh->FindAreaByID(1), 1, portals);
	ASSERT_EQ(portals.Count(), 1);
	// Parameters run from corner 2 (100, 100) at 0 to corner 1 (100, 0) at 1.
	EXPECT_FLOAT_EQ(portals[0].m_flStart, 0.25f);
	EXPECT_FLOAT_EQ(portals[0].m_flEnd, 0.75f);
	EXPECT_EQ(portals[0].m_nConnection, 0);
	EXPECT_EQ(portals[0].m_nReverseConnection, 0);
	EXPECT_EQ(portals[0].m_nEdge, 1);
	EXPECT_EQ(portals[0].m_nNeighbourEdge, 3);
}

TEST(NavPortals, AreasDifferingInThePlaneBitShareNoPortal)
{
	testsupport::CLogCapture log;
	std::vector<Quad_t> quads = {Box(1, 0, 0, 100, 100), Box(2, 100, 0, 200, 100)};
	quads[1].m_nAttributes = CNavArea::ATTR_PLANE_PORTALS;
	auto mesh = BuildMesh(quads, EastWest(2));
	CUtlVector<NavPortal_t> portals;
	ComputeEdgePortals(mesh->FindAreaByID(1), 1, portals);
	EXPECT_EQ(portals.Count(), 0);
	quads[0].m_nAttributes = CNavArea::ATTR_PLANE_PORTALS;
	mesh = BuildMesh(quads, EastWest(2));
	ComputeEdgePortals(mesh->FindAreaByID(1), 1, portals);
	EXPECT_EQ(portals.Count(), 1);
}

TEST(NavPortals, AOneWayConnectionHasNoPortal)
{
	testsupport::CLogCapture log;
	auto mesh = BuildMesh({Box(1, 0, 0, 100, 100), Box(2, 100, 0, 200, 100)}, {{1, 1, 2, 3}});
	CUtlVector<NavPortal_t> portals;
	ComputeEdgePortals(mesh->FindAreaByID(1), 1, portals);
	EXPECT_EQ(portals.Count(), 0);
	// The one-way connection is entered in the target's incoming list of its edge.
	ASSERT_EQ(mesh->FindAreaByID(2)->GetIncoming(3).Count(), 1);
	EXPECT_EQ(mesh->FindAreaByID(2)->GetIncoming(3)[0].m_pArea, mesh->FindAreaByID(1));
	EXPECT_EQ(mesh->FindAreaByID(2)->GetIncoming(3)[0].m_nEdge, 1);
}

// A neighbour edge of a few millionths of a unit projects onto one parameter of a 100-unit edge.
TEST(NavPortals, APortalWhoseEndsProjectToOneParameterWarnsAndHasLengthZero)
{
	testsupport::CLogCapture log;
	const Quad_t sliver{2, {{100, 1e-6f, 0}, {200, 1e-6f, 0}, {200, 1.5e-6f, 0}, {100, 1.5e-6f, 0}}};
	auto mesh = BuildMesh({Box(1, 0, 0, 100, 100), sliver}, EastWest(2));
	CUtlVector<NavPortal_t> portals;
	log.m_Text.clear();
	ComputeEdgePortals(mesh->FindAreaByID(1), 1, portals);
	ASSERT_EQ(portals.Count(), 1);
	EXPECT_EQ(portals[0].m_flStart, portals[0].m_flEnd);
	EXPECT_EQ(log.All(), "Navmesh poly 1 connected to 2 with zero-width portal\n");
}

struct PruneCase_t
{
	const char* m_pszName;
	Quad_t m_First;  // area 2
	Quad_t m_Second; // area 3
	bool m_bKeepsSecond;
	bool m_bKeepsFirst;
};

// Two neighbours on the east edge of a 100 x 100 square. Portals sort from (100, 100) downwards.
TEST(NavPortals, OverlappingPortalsLoseTheConnectionFartherFromTheOverlap)
{
	const PruneCase_t cases[] = {
		// Both neighbour edges lie on the edge: a tie drops the second portal (the lower one).
		{"tie", Box(2, 100, 40, 200, 100), Box(3, 100, 0, 200, 60), false, true},
		// The upper neighbour stands off by 5 units: it goes.
		{"farther first", Box(2, 105, 40, 200, 100), Box(3, 100, 0, 200, 60), true, false},
		{"farther second", Box(2, 100, 40, 200, 100), Box(3, 105, 0, 200, 60), false, true},
		// Portals that only touch are both kept.
		{"touching", Box(2, 100, 50, 200, 100), Box(3, 100, 0, 200, 50), true, true},
	};
	for (const PruneCase_t& c : cases)
	{
		testsupport::CLogCapture log;
		std::vector<Link_t> links = EastWest(2);
		for (const Link_t& l : EastWest(3))
			links.push_back(l);
		auto mesh = BuildMesh({Box(1, 0, 0, 100, 100), c.m_First, c.m_Second}, links);
		CNavArea* a = mesh->FindAreaByID(1);
		CNavArea* first = mesh->FindAreaByID(2);
		CNavArea* second = mesh->FindAreaByID(3);
		EXPECT_EQ(a->IsConnected(first, 1), c.m_bKeepsFirst) << c.m_pszName;
		EXPECT_EQ(a->IsConnected(second, 1), c.m_bKeepsSecond) << c.m_pszName;
		// Removed from both areas.
		EXPECT_EQ(first->IsConnected(a, 3), c.m_bKeepsFirst) << c.m_pszName;
		EXPECT_EQ(second->IsConnected(a, 3), c.m_bKeepsSecond) << c.m_pszName;
		CUtlVector<NavPortal_t> portals;
		ComputeEdgePortals(a, 1, portals);
		EXPECT_EQ(portals.Count(), int(c.m_bKeepsFirst) + int(c.m_bKeepsSecond)) << c.m_pszName;
		for (const NavPortal_t& p : portals)
			EXPECT_EQ(a->GetOutgoing(1)[p.m_nConnection].m_pArea, p.m_pNeighbour) << c.m_pszName;
	}
}

// The checks report inconsistent lists and change nothing; the lists are made directly.
TEST(NavPortals, ValidateConnectionsReportsEachInconsistency)
{
	CNavMesh mesh;
	auto square = [&](float x) {
		const Vector c[4] = {{x, 0, 0}, {x + 10, 0, 0}, {x + 10, 10, 0}, {x, 10, 0}};
		return mesh.CreateArea(mesh.AddGeometryPolygon(4, c, nullptr), nullptr);
	};
	CNavArea* a = square(0);  // id 1
	CNavArea* b = square(10); // id 2
	CNavArea* c = square(20); // id 3
	CNavArea* d = square(30); // id 4
	// a: b both as two-way and incoming on edge 1; two outgoing entries to c on edge 2.
	a->AddOutgoingConnection(1, b, 3);
	b->AddOutgoingConnection(3, a, 1);
	a->AddIncomingConnection(b, 1, 3);
	a->AddOutgoingConnection(2, c, 0);
	a->AddOutgoingConnection(2, c, 0);
	c->AddIncomingConnection(a, 0, 2);
	// d: one-way to c that c does not know of; incoming from b twice, which b's lists do not hold.
	d->AddOutgoingConnection(0, c, 1);
	d->AddIncomingConnection(b, 2, 0);
	d->GetIncoming(2).AddToTail(d->GetIncoming(2)[0]);
	testsupport::CLogCapture log;
	mesh.ValidateConnections();
	EXPECT_EQ(log.All(),
		"Area 1 has area 2 on both 2-way and incoming list, should only be on one\n"
		"Area 1 has multiple outgoing connections to area 3 in direction 2\n"
		"Area 4 has one-way connect to area 3 but does not appear on the latter's incoming list\n"
		"Area 4 has multiple incoming connections to area 2 in direction 2\n"
		"Area 4 has incoming connection from area 2 but does not appear on latter's outgoing connection list\n"
		"Area 4 has incoming connection from area 2 but does not appear on latter's outgoing connection list\n");
	EXPECT_EQ(a->GetOutgoing(2).Count(), 2);
}
} // namespace

namespace
{
// A connection to or from an edge the other area does not have finds no entry back: it is reported like any other.
TEST(NavPortals, ValidateConnectionsReportsAConnectionThroughAnEdgeTheOtherAreaLacks)
{
	CNavMesh mesh;
	auto square = [&](float x) {
		const Vector c[4] = {{x, 0, 0}, {x + 10, 0, 0}, {x + 10, 10, 0}, {x, 10, 0}};
		return mesh.CreateArea(mesh.AddGeometryPolygon(4, c, nullptr), nullptr);
	};
	CNavArea* a = square(0);  // id 1
	CNavArea* b = square(10); // id 2
	a->AddOutgoingConnection(1, b, 7);
	b->AddOutgoingConnection(3, a, 1);
	a->AddIncomingConnection(b, 2, 200);
	testsupport::CLogCapture log;
	mesh.ValidateConnections();
	EXPECT_EQ(log.All(),
		"Area 1 has one-way connect to area 2 but does not appear on the latter's incoming list\n"
		"Area 1 has incoming connection from area 2 but does not appear on latter's outgoing connection list\n");
}

// A file may store any neighbour edge; the load's checks report one that leads nowhere.
TEST(NavPortals, ALoadedConnectionToAMissingNeighbourEdgeIsReported)
{
	testsupport::CLogCapture log;
	const auto mesh = BuildMesh({Box(1, 0, 0, 10, 10), Box(2, 10, 0, 20, 10)}, {{1, 1, 2, 9}, {2, 3, 1, 1}});
	EXPECT_NE(log.All().find("Area 1 has one-way connect to area 2 but does not appear on the latter's incoming list\n"),
		std::string::npos)
		<< log.All();
}
} // namespace
