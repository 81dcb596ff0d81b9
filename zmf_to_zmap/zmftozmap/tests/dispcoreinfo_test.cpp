// The displacement grid laid over its base quadrilateral: positions, normals, tangent frames, texture coordinates,
// the triangle list, and the start corner.
#include <gtest/gtest.h>

#include <zmftozmap/dispcoreinfo.h>
#include <zmftozmap/dispgridtables.h>

#include <cmath>

namespace
{
// A flat 64-unit square in the z = 0 plane: p0 (0,0), p1 (0,64), p2 (64,64), p3 (64,0).
void DispCoreFlatQuad(CCoreDispInfo& disp)
{
	DispBaseQuad_t& quad = disp.GetBaseQuad();
	quad.m_nPointCount = 4;
	quad.m_Points[0] = Vector(0, 0, 0);
	quad.m_Points[1] = Vector(0, 64, 0);
	quad.m_Points[2] = Vector(64, 64, 0);
	quad.m_Points[3] = Vector(64, 0, 0);
	quad.m_TexCoords[0] = Vector2D(0, 0);
	quad.m_TexCoords[1] = Vector2D(0, 1);
	quad.m_TexCoords[2] = Vector2D(2, 1);
	quad.m_TexCoords[3] = Vector2D(2, 0);
	quad.m_vSAxis = Vector(1, 0, 0);
	quad.m_vTAxis = Vector(0, -1, 0);
}

void DispCoreExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f)
{
	EXPECT_NEAR(a.x, b.x, tolerance);
	EXPECT_NEAR(a.y, b.y, tolerance);
	EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace

TEST(DispCoreInfo, SetupAllocatesClearedArraysForThePower)
{
	CCoreDispInfo disp;
	EXPECT_EQ(disp.GetBaseQuad().m_nPointCount, 0);
	EXPECT_EQ(disp.GetBaseQuad().m_nStartCorner, -1);
	EXPECT_EQ(disp.GetBaseQuad().m_SideLinks[2].m_Parts[1].m_nNeighbour, DISP_NO_NEIGHBOUR);
	ASSERT_TRUE(disp.Setup(2, DISP_FLAG_MULTIBLEND | 0x4));
	EXPECT_EQ(disp.GetVertices().Count(), 25);
	EXPECT_EQ(disp.GetTriangles().Count(), 32);
	EXPECT_EQ(disp.GetIndices().Count(), 6 * 25);
	// No multiblend data comes with a set-up: the flag is cleared, the other bits kept.
	EXPECT_FALSE(disp.IsMultiblend());
	EXPECT_EQ(disp.GetFlags(), 0x4u);
	const DispVertex_t& v = disp.GetVertices()[24];
	EXPECT_EQ(v.m_flAlpha, 0.0f);
	EXPECT_EQ(v.m_vPosition, Vector(0, 0, 0));
	EXPECT_EQ(v.m_Colors[3], Vector(1, 1, 1));
	ASSERT_NE(disp.GridTables(), nullptr);
	EXPECT_EQ(disp.GridTables()->power, 2);

	ASSERT_TRUE(disp.Setup(4, 0));
	EXPECT_EQ(disp.GetVertices().Count(), 289);
	EXPECT_EQ(disp.GetTriangles().Count(), 512);
}

TEST(DispCoreInfo, PowersOutsideTwoToFourAreRefused)
{
	for (int power : {0, 1, 5, 7, 8, 30, -3})
	{
		CCoreDispInfo disp;
		EXPECT_FALSE(disp.Setup(power, 0)) << power;
		EXPECT_EQ(disp.GetVertices().Count(), 0);
		DispCoreFlatQuad(disp);
		EXPECT_FALSE(disp.Build()) << power;
		EXPECT_EQ(disp.GridTables(), nullptr);
	}
}

TEST(DispCoreInfo, BuildMakesTheCheckerboardIndexList)
{
	CCoreDispInfo disp;
	ASSERT_TRUE(disp.Setup(2, 0));
	DispCoreFlatQuad(disp);
	ASSERT_TRUE(disp.Build());
	EXPECT_EQ(disp.GetIndexCount(), 96);
	const uint16 first[12] = {0, 5, 6, 0, 6, 1, 1, 6, 2, 2, 6, 7};
	for (int i = 0; i < 12; ++i)
		EXPECT_EQ(disp.GetIndices()[i], first[i]) << i;
	const DispTriangle_t& t0 = disp.GetTriangles()[0];
	EXPECT_EQ(t0.m_nIndices[0], 0);
	EXPECT_EQ(t0.m_nIndices[1], 5);
	EXPECT_EQ(t0.m_nIndices[2], 6);
	const DispTriangle_t& last = disp.GetTriangles()[31];
	for (int k = 0; k < 3; ++k)
		EXPECT_EQ(last.m_nIndices[k], disp.GetIndices()[93 + k]);
	// The second row starts on an odd vertex (5): its first cell takes the other diagonal.
	EXPECT_EQ(disp.GetIndices()[24], 5);
	EXPECT_EQ(disp.GetIndices()[25], 10);
	EXPECT_EQ(disp.GetIndices()[26], 6);
}

TEST(DispCoreInfo, PositionsAreFlatPlusOffsetPlusFieldAndTexCoordsInterpolate)
{
	CCoreDispInfo disp;
	ASSERT_TRUE(disp.Setup(2, 0));
	DispCoreFlatQuad(disp);
	for (DispVertex_t& v : disp.GetVertices())
	{
		v.m_vOffset = Vector(0, 0, 1);
		v.m_vFieldDirection = Vector(0, 0, 1);
		v.m_flFieldDistance = 8.0f;
	}
	ASSERT_TRUE(disp.Build());
	// Row r runs from p0 towards p1, column c from the left edge towards the right one (p3 side).
	const DispVertex_t& v = disp.GetVertices()[1 * 5 + 3];
	DispCoreExpectNear(v.m_vFlatPosition, Vector(48, 16, 0));
	DispCoreExpectNear(v.m_vPosition, Vector(48, 16, 9));
	EXPECT_NEAR(v.m_vTexCoord.x, 1.5f, 1e-5f);
	EXPECT_NEAR(v.m_vTexCoord.y, 0.25f, 1e-5f);
	// A raised flat grid still faces the same way everywhere: rows run along +y, columns along +x.
	for (const DispVertex_t& w : disp.GetVertices())
		DispCoreExpectNear(w.m_vNormal, Vector(0, 0, 1));

	// Without offsets the grid lies on the base quadrilateral.
	CCoreDispInfo flat;
	ASSERT_TRUE(flat.Setup(3, 0));
	DispCoreFlatQuad(flat);
	ASSERT_TRUE(flat.Build());
	for (const DispVertex_t& w : flat.GetVertices())
		EXPECT_EQ(w.m_vPosition, w.m_vFlatPosition);
}

TEST(DispCoreInfo, NormalsAverageEveryTriangleTouchingTheVertex)
{
	// One raised vertex in the middle of the grid: a corner vertex sees two triangles, an edge vertex four, an
	// inner vertex eight, each counted even when flat, so the average shrinks where tilted triangles join in.
	CCoreDispInfo disp;
	ASSERT_TRUE(disp.Setup(2, 0));
	DispCoreFlatQuad(disp);
	disp.GetVertices()[12].m_vOffset = Vector(0, 0, 16);
	ASSERT_TRUE(disp.Build());
	const CUtlVector<DispVertex_t>& v = disp.GetVertices();
	// Corner 0 is away from the bump: its two triangles are flat.
	DispCoreExpectNear(v[0].m_vNormal, Vector(0, 0, 1));
	// Vertex 6 (inner) touches the bump through some of its eight triangles: shorter than one and tilted.
	EXPECT_LT(v[6].m_vNormal.Length(), 0.999f);
	EXPECT_GT(std::fabs(v[6].m_vNormal.x) + std::fabs(v[6].m_vNormal.y), 0.01f);
	// Vertex 12 sits on the bump: its eight triangles tilt symmetrically, only z remains.
	EXPECT_NEAR(v[12].m_vNormal.x, 0.0f, 1e-5f);
	EXPECT_NEAR(v[12].m_vNormal.y, 0.0f, 1e-5f);
	EXPECT_GT(v[12].m_vNormal.z, 0.5f);
	EXPECT_LT(v[12].m_vNormal.z, 0.999f);

	// A zero-size triangle adds a zero normal but still counts: a grid collapsed to one point averages to zero.
	CCoreDispInfo point;
	ASSERT_TRUE(point.Setup(2, 0));
	point.GetBaseQuad().m_nPointCount = 4;
	ASSERT_TRUE(point.Build());
	EXPECT_EQ(point.GetVertices()[7].m_vNormal, Vector(0, 0, 0));
}

TEST(DispCoreInfo, TangentFramesFollowTheTextureAxes)
{
	CCoreDispInfo disp;
	ASSERT_TRUE(disp.Setup(2, 0));
	DispCoreFlatQuad(disp);
	// Face normal (0, 0, 1); s x t = (1,0,0) x (0,-1,0) = (0,0,-1) points away from it: s = n x t stays.
	ASSERT_TRUE(disp.Build());
	const DispVertex_t& v = disp.GetVertices()[0];
	DispCoreExpectNear(v.m_vTangentT, Vector(0, -1, 0));
	DispCoreExpectNear(v.m_vTangentS, Vector(1, 0, 0));

	// With t = (0,1,0), n x t = (-1,0,0) and s x t = (0,0,1) agrees with the face: the s tangent is negated.
	disp.GetBaseQuad().m_vTAxis = Vector(0, 1, 0);
	ASSERT_TRUE(disp.Build());
	const DispVertex_t& w = disp.GetVertices()[0];
	DispCoreExpectNear(w.m_vTangentT, Vector(0, 1, 0));
	DispCoreExpectNear(w.m_vTangentS, Vector(1, 0, 0));
}

TEST(DispCoreInfo, BuildNeedsFourPointsAndChangesNothingWithout)
{
	CCoreDispInfo disp;
	ASSERT_TRUE(disp.Setup(2, 0));
	DispCoreFlatQuad(disp);
	disp.GetBaseQuad().m_nPointCount = 3;
	disp.GetVertices()[4].m_vOffset = Vector(1, 2, 3);
	EXPECT_FALSE(disp.Build());
	EXPECT_EQ(disp.GetVertices()[4].m_vPosition, Vector(0, 0, 0));
	EXPECT_EQ(disp.GetIndexCount(), 0);
}

TEST(DispCoreInfo, StartCornerIsTheNearestAndRotatesToTheFront)
{
	struct Case_t
	{
		Vector m_vStart;
		int m_nCorner;
	};
	const Case_t cases[] = {
		{Vector(1, 1, 0), 0},
		{Vector(60, 60, 5), 2},
		{Vector(64, -3, 0), 3},
		// Nothing nearer than 1e9 squared: no start corner.
		{Vector(1e5f, 0, 0), -1},
	};
	for (const Case_t& c : cases)
	{
		CCoreDispInfo disp;
		ASSERT_TRUE(disp.Setup(2, 0));
		DispCoreFlatQuad(disp);
		disp.GetBaseQuad().m_vStartPosition = c.m_vStart;
		disp.FindStartCorner();
		EXPECT_EQ(disp.GetBaseQuad().m_nStartCorner, c.m_nCorner) << c.m_vStart.x;
	}

	// A rhombus with corners 1 and 3 equally near the start and 0 and 2 farther: the earlier corner wins.
	{
		CCoreDispInfo rhombus;
		DispBaseQuad_t& q = rhombus.GetBaseQuad();
		q.m_Points[0] = Vector(0, 0, 0);
		q.m_Points[1] = Vector(10, 50, 0);
		q.m_Points[2] = Vector(0, 100, 0);
		q.m_Points[3] = Vector(-10, 50, 0);
		q.m_vStartPosition = Vector(0, 50, 0);
		rhombus.FindStartCorner();
		EXPECT_EQ(q.m_nStartCorner, 1);
	}

	CCoreDispInfo disp;
	ASSERT_TRUE(disp.Setup(2, 0));
	DispCoreFlatQuad(disp);
	disp.GetBaseQuad().m_Normals[2] = Vector(0, 0, 1);
	disp.GetBaseQuad().m_vStartPosition = Vector(63, 63, 0);
	disp.FindStartCorner();
	disp.RotateCornersToStart();
	const DispBaseQuad_t& q = disp.GetBaseQuad();
	EXPECT_EQ(q.m_Points[0], Vector(64, 64, 0));
	EXPECT_EQ(q.m_Points[1], Vector(64, 0, 0));
	EXPECT_EQ(q.m_Points[2], Vector(0, 0, 0));
	EXPECT_EQ(q.m_Points[3], Vector(0, 64, 0));
	EXPECT_EQ(q.m_Normals[0], Vector(0, 0, 1));
	EXPECT_EQ(q.m_TexCoords[0], Vector2D(2, 1));
	// Once found, the start corner stays.
	disp.GetBaseQuad().m_vStartPosition = Vector(0, 0, 0);
	disp.FindStartCorner();
	EXPECT_EQ(q.m_nStartCorner, 2);
}

TEST(DispCoreInfo, NeighboursResolveThroughTheDisplacementList)
{
	CCoreDispInfo a, b;
	CCoreDispInfo* list[2] = {&a, &b};
	EXPECT_EQ(a.DispByIndex(1), nullptr);
	a.SetDispList(list, 2);
	EXPECT_EQ(a.DispByIndex(1), &b);
	EXPECT_EQ(a.DispByIndex(DISP_NO_NEIGHBOUR), nullptr);
	EXPECT_EQ(a.DispByIndex(2), nullptr);
	EXPECT_EQ(a.SideLink(3), &a.GetBaseQuad().m_SideLinks[3]);
	EXPECT_EQ(a.SideLink(4), nullptr);
	EXPECT_EQ(a.CornerLinks(0)->m_nCount, 0);
	EXPECT_EQ(a.CornerLinks(-1), nullptr);
}
