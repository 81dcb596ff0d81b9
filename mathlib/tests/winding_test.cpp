#include "mathtest.h"

#include <mathlib/stocksolid.h>
#include <mathlib/winding.h>

#include <plinth0/strtools_math.h>

namespace
{
Winding* Square(float z = 0.0f)
{
	Winding* w = NewWinding(4);
	w->m_pPoints[0] = Vector(-1, -1, z);
	w->m_pPoints[1] = Vector(1, -1, z);
	w->m_pPoints[2] = Vector(1, 1, z);
	w->m_pPoints[3] = Vector(-1, 1, z);
	w->m_nNumPoints = 4;
	return w;
}
} // namespace

TEST(Winding, BasePolyCoversTheWorldOnItsPlane)
{
	Winding* w = BasePolyForPlane(Vector(0, 0, 1), 64);
	ASSERT_EQ(w->m_nNumPoints, 4);
	const float half = 2.0f * g_flConfigMaxCoord * 1.7320508f;
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(w->m_pPoints[i].z, 64.0f);
		EXPECT_FLOAT_EQ(std::fabs(w->m_pPoints[i].x), half);
		EXPECT_FLOAT_EQ(std::fabs(w->m_pPoints[i].y), half);
	}
	// up = (1, 0, 0) for a Z plane, right = up x n = (0, -1, 0): point 0 = -right + up.
	EXPECT_VEC_NEAR(w->m_pPoints[0], Vector(half, half, 64), 1.0f);
	FreeWinding(w);

	w = BasePolyForPlane(Vector(0.6f, 0.8f, 0), 10);
	for (int i = 0; i < 4; ++i)
		EXPECT_NEAR(Vector(0.6f, 0.8f, 0).Dot(w->m_pPoints[i]), 10.0f, 0.01f);
	FreeWinding(w);
}

TEST(Winding, ClipKeepsTheFrontPart)
{
	// Plane x = 0 keeps the half with x >= 0; new points land exactly on x = 0.
	Winding* w = ClipWinding(Square(), Vector(1, 0, 0), 0);
	ASSERT_NE(w, nullptr);
	ASSERT_EQ(w->m_nNumPoints, 4);
	const Vector expected[4] = {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(w->m_pPoints[i], expected[i]) << i;
	FreeWinding(w);

	// A diagonal cut through two edges drops one corner: five points.
	const float k = 0.70710678f;
	w = ClipWinding(Square(), Vector(k, k, 0), -0.5f * k);
	ASSERT_NE(w, nullptr);
	EXPECT_EQ(w->m_nNumPoints, 5);
	for (int i = 0; i < w->m_nNumPoints; ++i)
		EXPECT_GE(w->m_pPoints[i].x + w->m_pPoints[i].y, -0.5f - 1e-5f);
	EXPECT_VEC_NEAR(w->m_pPoints[0], Vector(0.5f, -1, 0), 1e-6f);
	EXPECT_VEC_NEAR(w->m_pPoints[4], Vector(-1, 0.5f, 0), 1e-6f);
	FreeWinding(w);
}

TEST(Winding, ClipThroughVertices)
{
	// Planes that pass exactly through corners of the square: corners on the plane are kept as they are and no new
	// point is made next to them.
	const float k = 0.70710678f;
	struct Case
	{
		Vector normal;
		float d;
		int count; // points of the result, 0 for null
		Vector points[5];
	};
	const Case cases[] = {
		// The diagonal through (1, -1) and (-1, 1): the triangle on the (1, 1) side.
		{{k, k, 0}, 0, 3, {{1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
		// The same diagonal facing the other way keeps the (-1, -1) triangle.
		{{-k, -k, 0}, 0, 3, {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}},
		// Through the corner (1, 1) with every other corner behind: nothing in front.
		{{0.4472136f, 0.8944272f, 0}, 1.3416408f, 0, {}},
		// Through the corner (-1, -1) with every other corner in front: the square unchanged.
		{{0.4472136f, 0.8944272f, 0}, -1.3416408f, 4, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
		// Through the corner (-1, -1) and across the edge from (1, 1) to (-1, 1) at x = 0.
		{{0.8944272f, -0.4472136f, 0}, -0.4472136f, 4, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}}},
	};
	for (const Case& c : cases)
	{
		Winding* square = Square();
		Winding* w = ClipWinding(square, c.normal, c.d);
		if (c.count == 0)
		{
			EXPECT_EQ(w, nullptr);
			continue;
		}
		ASSERT_NE(w, nullptr);
		ASSERT_EQ(w->m_nNumPoints, c.count) << c.normal.x << "," << c.normal.y;
		for (int i = 0; i < c.count; ++i)
			EXPECT_VEC_NEAR(w->m_pPoints[i], c.points[i], 1e-5f) << i;
		FreeWinding(w);
	}
}

TEST(Winding, ClipAtTheOnEpsilon)
{
	struct Case
	{
		Vector normal;
		float d;
		int result; // 0 null, 1 same winding, 2 new winding
	} cases[] = {
		{{0, 0, 1}, -5, 1},			// all in front
		{{0, 0, 1}, 5, 0},			// all behind
		{{1, 0, 0}, 1.005f, 0},		// through an edge (within 0.01), rest behind
		{{1, 0, 0}, -1.005f, 1},	// through an edge, rest in front
		{{0, 0, 1}, 0.009f, 1},		// every point on the plane
		{{1, 0, 0}, 0.989f, 2},		// just beyond the band: cut
	};
	for (const Case& c : cases)
	{
		Winding* w = Square();
		Winding* r = ClipWinding(w, c.normal, c.d);
		if (c.result == 0)
			EXPECT_EQ(r, nullptr);
		else if (c.result == 1)
			EXPECT_EQ(r, w);
		else
			EXPECT_TRUE(r != nullptr && r != w);
		if (r)
			FreeWinding(r);
	}
}

TEST(Winding, FatalErrors)
{
	EXPECT_EXIT(NewWinding(129), ::testing::ExitedWithCode(1), "NewWinding: 129 points");
	// The marker a release leaves behind is recognised (read here without a real release).
	EXPECT_EXIT(
		{
			Winding* w = Square();
			w->m_nNumPoints = static_cast<int32>(WindingFreedMarker);
			FreeWinding(w);
		},
		::testing::ExitedWithCode(1), "FreeWinding: freed a freed winding");
	EXPECT_EXIT(
		{
			Winding* w = NewWinding(128);
			for (int i = 0; i < 125; ++i)
				w->m_pPoints[i] = Vector(float(i % 2), float(i), 0);
			w->m_nNumPoints = 125;
			ClipWinding(w, Vector(1, 0, 0), 0.5f);
		},
		::testing::ExitedWithCode(1), "NewWinding: 129 points");
	// A self-crossing input needs more new points than the room allows: stopped before writing past it.
	EXPECT_EXIT(
		{
			// Ten zigzag points: five front points and ten crossings exceed the room of 14.
			Winding* w = NewWinding(10);
			for (int i = 0; i < 10; ++i)
				w->m_pPoints[i] = Vector(float(i % 2), float(i), 0);
			w->m_nNumPoints = 10;
			ClipWinding(w, Vector(1, 0, 0), 0.5f);
		},
		::testing::ExitedWithCode(1), "ClipWinding: points exceeded estimate");
}

TEST(Winding, RemoveDuplicatesAndPlaneNormal)
{
	Winding* w = NewWinding(4);
	const Vector a(1, 2, 3), b(5, 5, 5);
	w->m_pPoints[0] = a;
	w->m_pPoints[1] = a + Vector(0.05f, 0, 0);
	w->m_pPoints[2] = a + Vector(0.08f, 0, 0);
	w->m_pPoints[3] = b;
	w->m_nNumPoints = 4;
	RemoveDuplicateWindingPoints(w, 0.1f);
	ASSERT_EQ(w->m_nNumPoints, 2);
	EXPECT_EQ(w->m_pPoints[0], a);
	EXPECT_EQ(w->m_pPoints[1], b);
	FreeWinding(w);

	EXPECT_VEC_NEAR(PlaneNormalFromPoints(Vector(0, 1, 0), Vector(0, 0, 0), Vector(1, 0, 0)), Vector(0, 0, -1), 0);
	EXPECT_VEC_NEAR(PlaneNormalFromPoints(Vector(0, 0, 0), Vector(0, 0, 0), Vector(1, 0, 0)), Vector(0, 0, 0), 0);
}

TEST(SolidFaceList, AppendOrderAndCounts)
{
	const Vector pts[4] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
	SolidFaceList_t faces;
	AppendSolidFace(faces, pts, 4);
	AppendSolidFace(faces, pts, -4);
	AppendSolidFace(faces, pts, 0);
	AppendSolidFace(faces, pts, 1);
	AddSolidFace(faces, pts, -1);
	ASSERT_EQ(faces.Count(), 5);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(faces[0][i], pts[i]);
		EXPECT_EQ(faces[1][i], pts[3 - i]);
	}
	EXPECT_EQ(faces[2].Count(), 0);
	ASSERT_EQ(faces[3].Count(), 1);
	ASSERT_EQ(faces[4].Count(), 1);
	EXPECT_EQ(faces[3][0], faces[4][0]);

	// Earlier faces keep their points while the list grows.
	for (int i = 0; i < 40; ++i)
		AppendSolidFace(faces, pts, 3);
	EXPECT_EQ(faces[1][0], pts[3]);
	EXPECT_EQ(faces[44][2], pts[2]);
}

TEST(StockBlock, SixOutwardFaces)
{
	BoundingBox_t box{Vector(-1, -3, -2), Vector(1, 3, 2)};
	Vector centre;
	box.GetCenter(centre);
	EXPECT_EQ(centre, Vector(0, 0, 0));

	StockBlock block;
	block.SetFromBounds(box);
	EXPECT_EQ(block.m_flSizeX, 2.0f);
	EXPECT_EQ(block.m_flSizeY, 6.0f);
	EXPECT_EQ(block.m_flSizeZ, 4.0f);

	SolidList_t solids;
	block.CreateMapSolid(solids);
	ASSERT_EQ(solids.Count(), 1);
	const SolidFaceList_t& faces = solids[0];
	ASSERT_EQ(faces.Count(), 6);
	const Vector outward[6] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
	const float planeDist[6] = {2, 2, 1, 1, 3, 3};
	for (int f = 0; f < 6; ++f)
	{
		ASSERT_EQ(faces[f].Count(), 4);
		// Right-hand rule over the stored points.
		const Vector n = (faces[f][1] - faces[f][0]).Cross(faces[f][2] - faces[f][0]);
		EXPECT_VEC_NEAR(n / n.Length(), outward[f], 1e-6f) << "face " << f;
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(faces[f][i].Dot(outward[f]), planeDist[f]);
	}
}
