// Areas: polygon values, edge normals, degeneracy, box overlap, connections, the record they save, the attribute
// merge and the purge of removed neighbours.
#include <navlib/navarea.h>

#include <navlib/nav_mesh.h>
#include <navlib/navarealinks.h>
#include <navlib/navladder.h>

#include <logtestsupport/logcapture.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
CNavArea* Polygon(CNavMesh& mesh, std::initializer_list<Vector> corners)
{
	const std::vector<Vector> c(corners);
	return mesh.CreateArea(mesh.AddGeometryPolygon(int(c.size()), c.data(), nullptr), nullptr);
}

TEST(NavAreaGeometry, ASquareOfSideTen)
{
	CNavMesh mesh;
	CNavArea* a = Polygon(mesh, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
	EXPECT_EQ(a->GetCenter(), Vector(5, 5, 0));
	EXPECT_EQ(a->GetNormal(), Vector(0, 0, 1));
	EXPECT_TRUE(a->IsFlat());
	EXPECT_EQ(a->GetMins(), Vector(0, 0, 0));
	EXPECT_EQ(a->GetMaxs(), Vector(10, 10, 0));
	EXPECT_FALSE(a->IsDegenerate());
	// Edge normals point into the area.
	EXPECT_EQ(a->GetEdgeNormal(0), Vector(0, 1, 0));
	EXPECT_EQ(a->GetEdgeNormal(1), Vector(-1, 0, 0));
	EXPECT_EQ(a->GetEdgeNormal(3), Vector(1, 0, 0));
	// Clockwise seen from above: the normal points down.
	CNavArea* cw = Polygon(mesh, {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}});
	EXPECT_EQ(cw->GetNormal(), Vector(0, 0, -1));
}

TEST(NavAreaGeometry, CentreIsAreaWeightedAndSlopesAreNotFlat)
{
	CNavMesh mesh;
	// A right triangle: the centroid, not the mean of a square's corners.
	CNavArea* t = Polygon(mesh, {{0, 0, 0}, {30, 0, 0}, {0, 30, 0}});
	EXPECT_FLOAT_EQ(t->GetCenter().x, 10.0f);
	EXPECT_FLOAT_EQ(t->GetCenter().y, 10.0f);
	CNavArea* slope = Polygon(mesh, {{0, 0, 0}, {10, 0, 0.05f}, {10, 10, 0.05f}, {0, 10, 0}});
	EXPECT_FALSE(slope->IsFlat());
	CNavArea* nearlyFlat = Polygon(mesh, {{0, 0, 0}, {10, 0, 0.04f}, {10, 10, 0.04f}, {0, 10, 0}});
	EXPECT_TRUE(nearlyFlat->IsFlat());
}

TEST(NavAreaGeometry, DegeneratePolygons)
{
	CNavMesh mesh;
	EXPECT_TRUE(Polygon(mesh, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}})->IsDegenerate());
	EXPECT_TRUE(Polygon(mesh, {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {0, 10, 0}})->IsDegenerate());
	// A collinear polygon has no area: its centre is its first corner and its normal up.
	CNavArea* line = Polygon(mesh, {{2, 3, 0}, {5, 3, 0}, {9, 3, 0}});
	EXPECT_EQ(line->GetCenter(), Vector(2, 3, 0));
	EXPECT_EQ(line->GetNormal(), Vector(0, 0, 1));
}

// Degeneracy as first written: the fan's area as a sum of halved roots.
bool PlainIsDegenerate(const CNavArea* pArea)
{
	Vector c[CNavPoly::MAX_EDGES];
	const int n = pArea->GetCorners(c);
	float totalArea = 0.0f;
	for (int k = n - 1; k >= 2; --k)
		totalArea += 0.5f * CrossProduct(c[k - 1] - c[0], c[k] - c[0]).Length();
	if (totalArea == 0.0f)
		return true;
	for (int i = 0; i < n; ++i)
		for (int j = i + 1; j < n; ++j)
			if ((c[i] - c[j]).LengthSqr() < 1e-10f)
				return true;
	return false;
}

// The area test takes no root; it decides as the sum of roots does, down to the smallest floats.
TEST(NavAreaGeometry, DegeneracyMatchesTheSumOfTriangleAreas)
{
	const float kTiny = std::numeric_limits<float>::denorm_min();
	const float kInf = std::numeric_limits<float>::infinity();
	const float kNaN = std::numeric_limits<float>::quiet_NaN();
	const std::vector<std::vector<Vector>> table = {
		{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
		{{0, 0, 0}, {kTiny, 0, 0}, {0, kTiny, 0}}, // a cross product that underflows to zero
		{{0, 0, 0}, {1e-20f, 0, 0}, {0, 1e-20f, 0}},
		{{0, 0, 0}, {1e-19f, 0, 0}, {0, 1e-19f, 0}, {1e-19f, 1e-19f, 0}},
		{{0, 0, 0}, {1e20f, 0, 0}, {0, 1e20f, 0}}, // one that overflows
		{{0, 0, 0}, {kInf, 0, 0}, {0, 1, 0}},
		{{0, 0, 0}, {kNaN, 0, 0}, {0, 1, 0}},
		{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, // one triangle of zero area, one not
		{{0, 0, 0}, {1, 0, 0}},
	};
	CNavMesh mesh;
	for (size_t i = 0; i < table.size(); ++i)
	{
		const CNavArea* pArea = mesh.CreateArea(
			mesh.AddGeometryPolygon(int(table[i].size()), table[i].data(), nullptr), nullptr);
		EXPECT_EQ(pArea->IsDegenerate(), PlainIsDegenerate(pArea)) << i;
	}
	std::mt19937 random(5);
	std::uniform_int_distribution<int> exponent(-140, 40);
	std::uniform_int_distribution<int> pick(0, 5);
	for (int i = 0; i < 4000; ++i)
	{
		// Corners on a few points of one scale, so that coincident, collinear and tiny polygons come up.
		const float scale = std::ldexp(1.0f, exponent(random));
		const Vector points[6] = {{0, 0, 0}, {scale, 0, 0}, {0, scale, 0}, {scale, scale, 0}, {2 * scale, 0, 0},
			{scale, 0, scale}};
		std::vector<Vector> corners;
		for (int c = 0; c < 3 + i % 2; ++c)
			corners.push_back(points[pick(random)]);
		const CNavArea* pArea = mesh.CreateArea(mesh.AddGeometryPolygon(int(corners.size()), corners.data(), nullptr),
			nullptr);
		ASSERT_EQ(pArea->IsDegenerate(), PlainIsDegenerate(pArea)) << i;
	}
}

TEST(NavAreaGeometry, BoxOverlapIsByThePolygonNotItsBox)
{
	CNavMesh mesh;
	CNavArea* t = Polygon(mesh, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
	EXPECT_TRUE(t->OverlapsBox2D(1, 1, 2, 2));
	EXPECT_FALSE(t->OverlapsBox2D(8, 8, 9, 9));   // inside the box, outside the triangle
	EXPECT_TRUE(t->OverlapsBox2D(5, 5, 9, 9));    // touches the hypotenuse at (5, 5)
	EXPECT_TRUE(t->OverlapsBox2D(10, -5, 20, 0)); // touches the corner (10, 0)
	EXPECT_FALSE(t->OverlapsBox2D(11, 0, 20, 5));
	EXPECT_TRUE(t->OverlapsBox2D(-3.4e38f, -3.4e38f, 3.4e38f, 3.4e38f));
}

TEST(NavAreaGeometry, ClosestPointOnPolygon)
{
	const Vector square[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
	EXPECT_EQ(CNavPoly::ClosestPointOnPolygon(square, 4, Vector(5, 5, 7)), Vector(5, 5, 0));
	EXPECT_EQ(CNavPoly::ClosestPointOnPolygon(square, 4, Vector(15, 5, 0)), Vector(10, 5, 0));
	EXPECT_EQ(CNavPoly::ClosestPointOnPolygon(square, 2, Vector(15, 5, 0)), Vector(0, 0, 0));
}

TEST(NavAreaConnections, IsConnected)
{
	CNavMesh mesh;
	CNavArea* a = Polygon(mesh, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
	CNavArea* b = Polygon(mesh, {{10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}});
	int edge = 0;
	EXPECT_TRUE(a->IsConnected(a, 2, &edge));
	EXPECT_EQ(edge, -1);
	EXPECT_FALSE(a->IsConnected(b, 1));
	a->AddOutgoingConnection(1, b, 3);
	EXPECT_TRUE(a->IsConnected(b, 1, &edge));
	EXPECT_EQ(edge, 3);
	EXPECT_FALSE(a->IsConnected(b, 0));
	EXPECT_FALSE(a->IsConnected(b, 9));
	a->AddIncomingConnection(b, 0, 2);
	a->AddIncomingConnection(b, 0, 2);
	EXPECT_EQ(a->GetIncoming(0).Count(), 1);
}

uint32 ReadU32(const std::string& bytes, size_t at)
{
	uint32 v;
	std::memcpy(&v, bytes.data() + at, 4);
	return v;
}

TEST(NavAreaSave, AnAreaWithoutPolygonWritesFourConnectionCounts)
{
	CNavMesh mesh;
	CNavArea* a = mesh.CreateArea(-1, nullptr);
	CNavArea* b = mesh.CreateArea(-1, nullptr);
	a->SetID(7);
	b->SetID(8);
	a->SetAttributes(0xFFFFFFFFFFFFFFFFull);
	a->SetHullIndex(2);
	a->AddOutgoingConnection(2, b, 255);
	CUtlBuffer out;
	a->Save(out);
	const std::string bytes(static_cast<const char*>(out.Base()), size_t(out.TellMaxPut()));
	// id, attributes, hull, polygon, float, 4 lists (one entry in list 2), two legacy counts, two ladder counts.
	ASSERT_EQ(bytes.size(), 4u + 8 + 1 + 4 + 4 + 4 * 4 + 8 + 1 + 4 + 8);
	EXPECT_EQ(ReadU32(bytes, 0), 7u);
	uint64 attributes;
	std::memcpy(&attributes, bytes.data() + 4, 8);
	EXPECT_EQ(attributes, 0x7F002u);
	EXPECT_EQ(uint8(bytes[12]), 2);
	EXPECT_EQ(int32(ReadU32(bytes, 13)), -1);
	EXPECT_EQ(ReadU32(bytes, 21), 0u);          // list 0
	EXPECT_EQ(ReadU32(bytes, 25), 0u);          // list 1
	EXPECT_EQ(ReadU32(bytes, 29), 1u);          // list 2
	EXPECT_EQ(ReadU32(bytes, 33), 8u);          // target id
	EXPECT_EQ(ReadU32(bytes, 37), 0xFFFFFFFFu); // edge 255, sign-extended
	EXPECT_EQ(ReadU32(bytes, 41), 0u);          // list 3
}

TEST(NavAreaMerge, AttributesAndMovableFlags)
{
	CNavMesh mesh;
	CNavArea* a = mesh.CreateArea(-1, nullptr);
	CNavArea* b = mesh.CreateArea(-1, nullptr);
	CNavArea* target = mesh.CreateArea(-1, nullptr);
	a->SetAttributes(0x1);
	b->SetAttributes(0x4);
	b->SetFlags(CNavArea::FLAG_ON_MOVABLE_MESH | CNavArea::FLAG_MOVABLE_CONNECTIONS);
	target->MergeAttributes(a, b);
	EXPECT_EQ(target->GetAttributes(), 0x5u);
	EXPECT_TRUE(target->HasFlags(CNavArea::FLAG_ON_MOVABLE_MESH));
	EXPECT_TRUE(target->HasFlags(CNavArea::FLAG_MOVABLE_CONNECTIONS));
	target->SetAttributes(0x10);
	target->MergeAttributes(a, nullptr);
	EXPECT_EQ(target->GetAttributes(), 0x11u);
	EXPECT_FALSE(target->HasFlags(CNavArea::FLAG_ON_MOVABLE_MESH));
	EXPECT_FALSE(target->HasFlags(CNavArea::FLAG_MOVABLE_CONNECTIONS));
}

TEST(NavAreaConnections, PurgeDropsEntriesOfAreasOutsideTheMesh)
{
	CNavMesh mesh;
	CNavArea* a = mesh.CreateArea(-1, nullptr);
	CNavArea* b = mesh.CreateArea(-1, nullptr);
	CNavArea* c = mesh.CreateArea(-1, nullptr);
	a->AddOutgoingConnection(0, b, 2);
	a->AddOutgoingConnection(0, c, 2);
	a->AddOutgoingConnection(0, nullptr, 2);
	a->AddIncomingConnection(c, 1, 3);
	c->SetMeshIndex(&mesh, -1);
	a->PurgeRemovedConnections();
	ASSERT_EQ(a->GetOutgoing(0).Count(), 1);
	EXPECT_EQ(a->GetOutgoing(0)[0].m_pArea, b);
	EXPECT_EQ(a->GetIncoming(1).Count(), 0);
	EXPECT_EQ(a->GetIncoming(1).Block(), nullptr); // an emptied list is freed
	c->SetMeshIndex(&mesh, 2);
}

TEST(NavAreaPortal, SharedSegmentInThePlaneAndInXY)
{
	CNavMesh mesh;
	CNavArea* a = Polygon(mesh, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
	CNavArea* b = Polygon(mesh, {{10, 2, 5}, {20, 2, 5}, {20, 8, 5}, {10, 8, 5}});
	CNavArea::Portal_t portal;
	a->ComputePortal(b, 1, 3, portal);
	// This area's edge 1 runs from (10, 0) to (10, 10); the other's edge 3 covers y 2 to 8.
	EXPECT_EQ(portal.m_vLeft, Vector(10, 8, 0));
	EXPECT_EQ(portal.m_vRight, Vector(10, 2, 0));
	EXPECT_FLOAT_EQ(portal.m_flWidth, 6.0f);
	// Edge 7 stands for edge 0 here and edge 2 there.
	a->ComputePortal(b, 7, 0, portal);
	EXPECT_FLOAT_EQ(portal.m_flWidth, 0.0f);
}

// Worked by hand: this area's edge, the part of it the other area's edge covers, in xy or in the areas' plane.
TEST(NavAreaPortal, PortalEndsAndWidthsByCase)
{
	struct Case_t
	{
		const char* m_pszName;
		std::vector<Vector> m_Mine, m_Other;
		int m_nEdge, m_nOtherEdge;
		uint64 m_nOtherAttributes;
		Vector m_vLeft, m_vRight;
		float m_flWidth;
	};
	const std::vector<Vector> flat = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
	// A slope rising 5 over its 10 units of y; its edge 1 runs from (10, 0, 0) to (10, 10, 5).
	const std::vector<Vector> slope = {{0, 0, 0}, {10, 0, 0}, {10, 10, 5}, {0, 10, 5}};
	const uint64 plane = CNavArea::ATTR_PLANE_PORTALS;
	const Case_t cases[] = {
		{"part of the edge", flat, {{10, 2, 0}, {20, 2, 0}, {20, 6, 0}, {10, 6, 0}}, 1, 3, 0, {10, 6, 0}, {10, 2, 0}, 4.0f},
		{"clamped to the edge", flat, {{10, -5, 0}, {20, -5, 0}, {20, 15, 0}, {10, 15, 0}}, 1, 3, 0, {10, 10, 0},
			{10, 0, 0}, 10.0f},
		{"edge 7 is edge 0 here and 2 there", flat, {{0, -10, 0}, {10, -10, 0}, {10, 0, 0}, {0, 0, 0}}, 7, 5, 0,
			{10, 0, 0}, {0, 0, 0}, 10.0f},
		{"a slope measured in xy", slope, {{10, 0, 0}, {20, 0, 0}, {20, 10, 5}, {10, 10, 5}}, 1, 3, 0, {10, 10, 5},
			{10, 0, 0}, 10.0f},
		{"a slope measured in its plane", slope, {{10, 0, 0}, {20, 0, 0}, {20, 10, 5}, {10, 10, 5}}, 1, 3, plane,
			{10, 10, 5}, {10, 0, 0}, std::sqrt(125.0f)},
		{"part of a slope in its plane", slope, {{10, 0, 0}, {20, 0, 0}, {20, 4, 2}, {10, 4, 2}}, 1, 3, plane,
			{10, 4, 2}, {10, 0, 0}, std::sqrt(20.0f)},
		{"an edge of no length", {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {0, 10, 0}},
			{{10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}}, 1, 3, 0, {10, 0, 0}, {10, 0, 0}, 0.0f},
	};
	for (const Case_t& c : cases)
	{
		CNavMesh mesh;
		CNavArea* a = mesh.CreateArea(mesh.AddGeometryPolygon(int(c.m_Mine.size()), c.m_Mine.data(), nullptr), nullptr);
		CNavArea* b =
			mesh.CreateArea(mesh.AddGeometryPolygon(int(c.m_Other.size()), c.m_Other.data(), nullptr), nullptr);
		b->SetAttributes(c.m_nOtherAttributes);
		CNavArea::Portal_t portal;
		a->ComputePortal(b, c.m_nEdge, c.m_nOtherEdge, portal);
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_NEAR(portal.m_vLeft[i], c.m_vLeft[i], 1e-5f) << c.m_pszName << ", left " << i;
			EXPECT_NEAR(portal.m_vRight[i], c.m_vRight[i], 1e-5f) << c.m_pszName << ", right " << i;
		}
		EXPECT_NEAR(portal.m_flWidth, c.m_flWidth, 1e-5f) << c.m_pszName;
	}
}

// A link record's points are in the local frame of an area: origin at its centre, z its normal, x the normal of its
// edge 0; in the other area's frame when the first area has the link bit 0x200.
TEST(NavAreaPortal, ALinkRecordGivesItsPointsInTheFrameOfAnArea)
{
	CNavMesh mesh;
	CNavArea* a = Polygon(mesh, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
	CNavArea* b = Polygon(mesh, {{50, 0, 0}, {60, 0, 0}, {60, 10, 0}, {50, 10, 0}});
	// a's frame: x (0, 1, 0), the inward normal of its edge 0; y = z x x = (-1, 0, 0); origin (5, 5, 0).
	CNavAreaLinkRegistry::Get().AddLink(a, b, Vector(1, 2, 3), Vector(0, 0, 0), false);
	CNavArea::Portal_t portal;
	a->ComputePortal(b, 8, 0, portal);
	EXPECT_NEAR(portal.m_vLeft.x, 3.0f, 1e-5f);
	EXPECT_NEAR(portal.m_vLeft.y, 6.0f, 1e-5f);
	EXPECT_NEAR(portal.m_vLeft.z, 3.0f, 1e-5f);
	EXPECT_EQ(portal.m_vRight, Vector(5, 5, 0));
	EXPECT_NEAR(portal.m_flWidth, std::sqrt(14.0f), 1e-5f);
	// Asked from b, the record a -> b is found the other way round and still read in a's frame.
	b->ComputePortal(a, 8, 0, portal);
	EXPECT_NEAR(portal.m_vLeft.x, 3.0f, 1e-5f);
	EXPECT_NEAR(portal.m_vLeft.y, 6.0f, 1e-5f);

	// A record b -> a whose points are in a's frame (0x200 on b), asked from a: no record a -> b any more.
	CNavArea* c = Polygon(mesh, {{0, 20, 0}, {10, 20, 0}, {10, 30, 0}, {0, 30, 0}});
	CNavAreaLinkRegistry::Get().AddLink(c, a, Vector(0, 0, 1), Vector(1, 0, 0), true);
	a->ComputePortal(c, 8, 0, portal);
	EXPECT_EQ(portal.m_vLeft, Vector(5, 5, 1));
	EXPECT_NEAR(portal.m_vRight.x, 5.0f, 1e-5f);
	EXPECT_NEAR(portal.m_vRight.y, 6.0f, 1e-5f);
}

TEST(NavAreaPortal, ALinkWithoutRecordGivesTheOtherCentre)
{
	CNavMesh mesh;
	CNavArea* a = Polygon(mesh, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
	CNavArea* b = Polygon(mesh, {{50, 0, 0}, {60, 0, 0}, {60, 10, 0}, {50, 10, 0}});
	CNavArea::Portal_t portal;
	a->ComputePortal(b, 8, 0, portal);
	EXPECT_EQ(portal.m_vLeft, Vector(55, 5, 0));
	EXPECT_EQ(portal.m_vRight, Vector(55, 5, 0));
}

TEST(NavAreaLadders, ListsPerDirection)
{
	CNavMesh mesh;
	CNavArea* a = mesh.CreateArea(-1, nullptr);
	CNavLadder up(&mesh), down(&mesh);
	EXPECT_EQ(a->GetLadders(CNavArea::LADDER_UP), nullptr);
	a->AddLadder(&up, CNavArea::LADDER_UP);
	a->AddLadder(&down, CNavArea::LADDER_DOWN);
	EXPECT_TRUE(a->HasFlags(CNavArea::FLAG_HAS_LADDERS));
	// Adding again moves the ladder to the given direction.
	a->AddLadder(&up, CNavArea::LADDER_DOWN);
	EXPECT_EQ(a->GetLadders(CNavArea::LADDER_UP), nullptr);
	ASSERT_NE(a->GetLadders(CNavArea::LADDER_DOWN), nullptr);
	EXPECT_EQ(a->GetLadders(CNavArea::LADDER_DOWN)->Count(), 2);
	CNavArea::RemoveLadderFromAllAreas(&down);
	EXPECT_EQ(a->GetLadders(CNavArea::LADDER_DOWN)->Count(), 1);
	a->RemoveLadder(&up);
	EXPECT_EQ(a->GetLadders(CNavArea::LADDER_DOWN), nullptr);
}

// The ladder lists of areas with equal ids in two meshes stay apart.
TEST(NavAreaLadders, MeshesWithTheSameIdsKeepTheirLaddersApart)
{
	CNavMesh first;
	CNavArea* a = first.CreateArea(-1, nullptr);
	CNavLadder ladder(&first);
	a->AddLadder(&ladder, CNavArea::LADDER_UP);
	{
		CNavMesh second; // its reset numbers areas from 1 again
		CNavArea* b = second.CreateArea(-1, nullptr);
		ASSERT_EQ(b->GetID(), a->GetID());
		EXPECT_EQ(b->GetLadders(CNavArea::LADDER_UP), nullptr);
		CNavLadder other(&second);
		b->AddLadder(&other, CNavArea::LADDER_UP);
		EXPECT_EQ(a->GetLadders(CNavArea::LADDER_UP)->Count(), 1);
		EXPECT_EQ((*a->GetLadders(CNavArea::LADDER_UP))[0].m_pLadder, &ladder);
	}
	ASSERT_NE(a->GetLadders(CNavArea::LADDER_UP), nullptr);
	EXPECT_EQ((*a->GetLadders(CNavArea::LADDER_UP))[0].m_pLadder, &ladder);
}
} // namespace
