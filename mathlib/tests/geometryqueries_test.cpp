/*
 * Tests closest points and distances for lines, segments and boxes, then triangle and polygon
 * measures, and finally random unit vectors. Most expectations are small hand-worked figures, with
 * degenerate shapes included to pin down what comes back when there is no length or area to divide
 * by. The random test runs two equally seeded streams side by side to show that the sequence is
 * repeatable.
 */
#include "mathtest.h"

#include <mathlib/geometryqueries.h>

#include <plinth0/uniformrandomstream.h>

#include <cmath>

TEST(ClosestPoint, LineAndSegmentParameters)
{
	struct Case
	{
		Vector p, a, b;
		Vector onLine;
		// The parameter is the fraction of the way from a to b. It is unbounded for the line and
		// clamped to 0..1 for the segment.
		float tLine;
		Vector onSegment;
		float tSegment;
	};
	const Case cases[] = {
		// Degenerate segment: the point a and t = 0.
		{{5, 5, 5}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0.0f, {1, 2, 3}, 0.0f},
		// Beyond b: the line goes on, the segment stops at b.
		{{3, 1, 0}, {0, 0, 0}, {2, 0, 0}, {3, 0, 0}, 1.5f, {2, 0, 0}, 1.0f},
		// Before a.
		{{-1, 2, 0}, {0, 0, 0}, {2, 0, 0}, {-1, 0, 0}, -0.5f, {0, 0, 0}, 0.0f},
		{{1, 4, 0}, {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, 0.5f, {1, 0, 0}, 0.5f},
	};
	for (const Case& c : cases)
	{
		// No case expects -7, so a parameter that is never written makes the check fail.
		float tl = -7, ts = -7;
		EXPECT_VEC_NEAR(ClosestPointOnLine(c.p, c.a, c.b, &tl), c.onLine, 1e-6f);
		EXPECT_FLOAT_EQ(tl, c.tLine);
		EXPECT_VEC_NEAR(ClosestPointOnSegment(c.p, c.a, c.b, &ts), c.onSegment, 1e-6f);
		EXPECT_FLOAT_EQ(ts, c.tSegment);
		// A null parameter output is allowed.
		EXPECT_VEC_NEAR(ClosestPointOnSegment(c.p, c.a, c.b), c.onSegment, 1e-6f);
	}
}

TEST(ClosestPoint, Distances)
{
	float t = 0;
	EXPECT_FLOAT_EQ(PointLineDistanceSqr({1, 4, 0}, {0, 0, 0}, {2, 0, 0}, &t), 16.0f);
	EXPECT_FLOAT_EQ(t, 0.5f);
	// The line distance ignores the segment's end; the segment distance does not.
	EXPECT_FLOAT_EQ(PointLineDistanceSqr({5, 3, 0}, {0, 0, 0}, {2, 0, 0}), 9.0f);
	// The nearest point is the end (2, 0, 0), giving a 3-4-5 triangle and a parameter clamped to
	// 1.
	EXPECT_FLOAT_EQ(PointSegmentDistance({5, 4, 0}, {0, 0, 0}, {2, 0, 0}, &t), 5.0f);
	EXPECT_FLOAT_EQ(t, 1.0f);
	EXPECT_FLOAT_EQ(PointLineDistance2D({1, 2}, {0, 0}, {4, 0}, &t), 2.0f);
	EXPECT_FLOAT_EQ(t, 0.25f);

	const Vector mins(-1, -1, -1), maxs(1, 1, 1);
	EXPECT_EQ(PointAABBDistanceSqr(mins, maxs, {0.5f, -0.5f, 1.0f}), 0.0f);
	EXPECT_FLOAT_EQ(PointAABBDistanceSqr(mins, maxs, {3, 0, 0}), 4.0f);
	// Only the excess on each axis counts: 1 in x, 2 in y and none in z, so 1 + 4 = 5.
	EXPECT_FLOAT_EQ(PointAABBDistanceSqr(mins, maxs, {2, -3, 0.5f}), 5.0f);
}

TEST(ClosestPoint, BoxCornersFollowIndexBits)
{
	Vector c[8];
	// Bit 2 of the index picks max x, bit 1 max y and bit 0 max z, so corner 5 (binary 101) is (1,
	// 0, 3).
	AABBCorners({0, 0, 0}, {1, 2, 3}, c);
	EXPECT_EQ(c[0], Vector(0, 0, 0));
	EXPECT_EQ(c[1], Vector(0, 0, 3));
	EXPECT_EQ(c[2], Vector(0, 2, 0));
	EXPECT_EQ(c[4], Vector(1, 0, 0));
	EXPECT_EQ(c[5], Vector(1, 0, 3));
	EXPECT_EQ(c[6], Vector(1, 2, 0));
	EXPECT_EQ(c[7], Vector(1, 2, 3));
}

TEST(Triangle, AreaAndBarycentricWeights)
{
	EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {2, 0, 0}, {0, 3, 0}), 3.0f);

	// The whole triangle has area 4.5. Each weight is the area of the triangle p forms with one
	// edge, divided by that: for (3, 3, 0) all three are 4.5, so the weights sum to 3 and the
	// point is outside.
	const Vector a(0, 0, 0), b(3, 0, 0), c(0, 3, 0);
	struct Case
	{
		Vector p;
		float u, v, w;
		bool inside;
	};
	const Case cases[] = {
		{a, 1, 0, 0, true},
		{{1, 1, 0}, 1.0f / 3, 1.0f / 3, 1.0f / 3, true},
		{{1.5f, 0, 0}, 0.5f, 0.5f, 0.0f, true},
		// Outside: unsigned areas sum above 1.
		{{3, 3, 0}, 1, 1, 1, false},
	};
	for (const Case& k : cases)
	{
		float u, v, w;
		EXPECT_EQ(BarycentricFromAreas(a, b, c, k.p, u, v, w), k.inside);
		EXPECT_NEAR(u, k.u, 1e-6f);
		EXPECT_NEAR(v, k.v, 1e-6f);
		EXPECT_NEAR(w, k.w, 1e-6f);
	}
	float u = 9, v = 9, w = 9;
	// A triangle without area must report failure and overwrite the 9s with zeros rather than
	// divide by zero.
	EXPECT_FALSE(BarycentricFromAreas(a, a, a, {1, 0, 0}, u, v, w));
	EXPECT_EQ(u, 0.0f);
	EXPECT_EQ(v, 0.0f);
	EXPECT_EQ(w, 0.0f);
}

TEST(Triangle, TangentSpaceFollowsTextureAxes)
{
	const Vector p0(0, 0, 0), p1(2, 0, 0), p2(0, 4, 0);
	Vector t, b;
	TriangleTangentSpace(p0, p1, p2, {0, 0}, {1, 0}, {0, 1}, t, b);
	// The edges are 2 and 4 long, yet the results have unit length: only the directions in which
	// the texture coordinates grow are kept.
	EXPECT_VEC_NEAR(t, Vector(1, 0, 0), 1e-6f);
	EXPECT_VEC_NEAR(b, Vector(0, 1, 0), 1e-6f);
	// Swapped texture axes (negative determinant) swap the frame.
	TriangleTangentSpace(p0, p1, p2, {0, 0}, {0, 1}, {1, 0}, t, b);
	EXPECT_VEC_NEAR(t, Vector(0, 1, 0), 1e-6f);
	EXPECT_VEC_NEAR(b, Vector(1, 0, 0), 1e-6f);
	// A degenerate mapping leaves both zero.
	TriangleTangentSpace(p0, p1, p2, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, t, b);
	// Both vectors still held the previous frame, so zeros here show that they are written even
	// when no direction exists.
	EXPECT_EQ(t, Vector(0, 0, 0));
	EXPECT_EQ(b, Vector(0, 0, 0));
}

TEST(Polygon, NewellNormalAndPlaneConstant)
{
	const Vector square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	Vector n;
	float d;
	PolygonNormalAndArea(square, 4, n, d);
	EXPECT_VEC_NEAR(n, Vector(0, 0, 1), 1e-7f);
	EXPECT_NEAR(d, 0.0f, 1e-7f);

	const Vector raised[4] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
	PolygonNormalAndArea(raised, 4, n, d);
	// The constant is -(n . centroid), so points on the plane satisfy n . p + d = 0. At height 5
	// with an upward normal that gives -5.
	EXPECT_NEAR(d, -5.0f, 1e-5f);

	// Clockwise seen from +Z: the normal points down, and -(n . centroid) = -(-5) for the raised square.
	const Vector clockwise[4] = {{0, 1, 5}, {1, 1, 5}, {1, 0, 5}, {0, 0, 5}};
	PolygonNormalAndArea(clockwise, 4, n, d);
	EXPECT_VEC_NEAR(n, Vector(0, 0, -1), 1e-6f);
	EXPECT_NEAR(d, 5.0f, 1e-5f);

	// Degenerate input stays finite.
	const Vector line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
	// Collinear points enclose no area, so the normal is exactly zero instead of a NaN from
	// normalising.
	PolygonNormalAndArea(line, 3, n, d);
	EXPECT_EQ(n, Vector(0, 0, 0));
	PolygonNormalAndArea(square, 0, n, d);
	EXPECT_EQ(n, Vector(0, 0, 0));
	EXPECT_EQ(d, 0.0f);
}

TEST(RandomDirections, UnitLengthSeededAndSpread)
{
	// Each pass draws once from both streams, which keeps them in step; an extra draw from one
	// would break the equality below.
	CUniformRandomStreamImpl a(1234), b(1234);
	Vector sum(0, 0, 0);
	const int n = 4000;
	for (int i = 0; i < n; ++i)
	{
		const Vector v = RandomUnitVector(a);
		EXPECT_NEAR(v.Length(), 1.0f, 1e-5f);
		EXPECT_EQ(v, RandomUnitVector(b));
		sum += v;
	}
	// Uniform on the sphere: the mean direction is near the centre (3 sigma is about 0.027 per axis).
	EXPECT_LT(std::fabs(sum.x / n), 0.05f);
	// The fixed seed makes the outcome repeatable, and 0.05 is over five standard deviations, as
	// one axis of the mean has a sigma of about 0.009.
	EXPECT_LT(std::fabs(sum.y / n), 0.05f);
	EXPECT_LT(std::fabs(sum.z / n), 0.05f);
}
