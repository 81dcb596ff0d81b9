// Areas: polygon values, edge normals, degeneracy, box overlap, connections, the record they save, the attribute
// merge and the purge of removed neighbours.
#include <navlib/navarea.h>

#include <navlib/nav_mesh.h>
#include <navlib/navladder.h>

#include <logtestsupport/logcapture.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <cstring>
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
