#include "mathtest.h"

#include <mathlib/boxqueries.h>
#include <mathlib/geometryqueries.h>
#include <mathlib/intersection.h>

#include <algorithm>

TEST(RaySphere, HitsMissesAndDegenerateDelta)
{
	float t1 = 7, t2 = 7;
	// From (-3, 0, 0) along +X through the unit sphere: enters at 2/6, leaves at 4/6.
	ASSERT_TRUE(IntersectRayWithSphere(Vector(-3, 0, 0), Vector(6, 0, 0), Vector(0, 0, 0), 1, t1, t2));
	EXPECT_NEAR(t1, 1.0f / 3.0f, 1e-6f);
	EXPECT_NEAR(t2, 2.0f / 3.0f, 1e-6f);

	t1 = t2 = 7;
	EXPECT_FALSE(IntersectRayWithSphere(Vector(-3, 2, 0), Vector(6, 0, 0), Vector(0, 0, 0), 1, t1, t2));
	EXPECT_EQ(t1, 7.0f); // untouched on a miss

	EXPECT_TRUE(IntersectRayWithSphere(Vector(0.5f, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0), 1, t1, t2));
	EXPECT_EQ(t1, 0.0f);
	EXPECT_EQ(t2, 0.0f);
	EXPECT_FALSE(IntersectRayWithSphere(Vector(2, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0), 1, t1, t2));

	// Starting inside: t1 < 0 < t2, and the segment form clamps t1 to 0.
	ASSERT_TRUE(IntersectRayWithSphere(Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 0, 0), 1, t1, t2));
	EXPECT_FLOAT_EQ(t1, -0.5f);
	EXPECT_FLOAT_EQ(t2, 0.5f);
	ASSERT_TRUE(IntersectSegmentWithSphere(Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 0, 0), 1, t1, t2));
	EXPECT_EQ(t1, 0.0f);
	EXPECT_FLOAT_EQ(t2, 0.5f);
	// A segment that ends before the sphere.
	EXPECT_FALSE(IntersectSegmentWithSphere(Vector(-5, 0, 0), Vector(1, 0, 0), Vector(0, 0, 0), 1, t1, t2));
	EXPECT_FALSE(IntersectSegmentWithSphere(Vector(5, 0, 0), Vector(1, 0, 0), Vector(0, 0, 0), 1, t1, t2));
}

TEST(RaySphere, EntryPoint)
{
	Vector entry;
	ASSERT_TRUE(IntersectSegmentWithSphereEntry(Vector(-3, 0, 0), Vector(6, 0, 0), Vector(0, 0, 0), 1, &entry));
	EXPECT_VEC_NEAR(entry, Vector(-1, 0, 0), 1e-6f);
	ASSERT_TRUE(IntersectSegmentWithSphereEntry(Vector(-3, 0.6f, 0), Vector(6, 0, 0), Vector(0, 0, 0), 1, &entry));
	EXPECT_VEC_NEAR(entry, Vector(-0.8f, 0.6f, 0), 1e-6f);
	ASSERT_TRUE(IntersectSegmentWithSphereEntry(Vector(0.2f, 0, 0), Vector(6, 0, 0), Vector(0, 0, 0), 1, &entry));
	EXPECT_EQ(entry, Vector(0.2f, 0, 0));
	// Pointing away: the line crosses the sphere behind the start, the segment does not.
	EXPECT_FALSE(IntersectSegmentWithSphereEntry(Vector(3, 0, 0), Vector(6, 0, 0), Vector(0, 0, 0), 1, &entry));
	// Too short to reach.
	EXPECT_FALSE(IntersectSegmentWithSphereEntry(Vector(-3, 0, 0), Vector(1, 0, 0), Vector(0, 0, 0), 1, nullptr));
	EXPECT_FALSE(IntersectSegmentWithSphereEntry(Vector(-3, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0), 1, nullptr));
	EXPECT_TRUE(IntersectSegmentWithSphereEntry(Vector(-3, 0, 0), Vector(2.5f, 0, 0), Vector(0, 0, 0), 1, nullptr));
}

TEST(RayBox, SlabClippingTable)
{
	const Vector mins(-1, -1, -1), maxs(1, 1, 1);
	struct Case
	{
		Vector start, delta;
		float tolerance;
		bool hit;
		float enter, exit;
		int plane;
		bool inside;
	} cases[] = {
		{{-2, 0, 0}, {4, 0, 0}, 0.0f, true, 0.25f, 0.75f, 0, false},
		{{0, 3, 0}, {0, -4, 0}, 0.0f, true, 0.5f, 1.0f, 4, false},
		{{-2, 0, 0}, {4, 0, 0}, 0.4f, true, 0.15f, 0.85f, 0, false},   // tolerance widens both ends
		{{-1.2f, 0, 0}, {4, 0, 0}, 0.5f, true, 0.0f, 0.675f, 0, false}, // never below 0
		{{0, 0, 0}, {4, 0, 0}, 0.0f, true, -1.0f, 0.25f, 3, true},
		{{-2, 2, 0}, {4, 0, 0}, 0.0f, false, 0.25f, 0.75f, -1, false}, // parallel to the top face, outside it
		{{-3, 0, 0}, {1, 0, 0}, 0.0f, false, -1.0f, 1.0f, 0, false},  // ends before the box
	};
	for (const Case& c : cases)
	{
		BoxTraceResult r;
		EXPECT_EQ(IntersectRayWithAABB(c.start, c.delta, mins, maxs, c.tolerance, r), c.hit) << c.start.x << "," << c.start.y;
		EXPECT_NEAR(r.m_flEnterFraction, c.enter, 1e-6f);
		EXPECT_NEAR(r.m_flExitFraction, c.exit, 1e-6f);
		if (c.hit)
		{
			EXPECT_EQ(r.m_nHitPlane, c.plane);
		}
		EXPECT_EQ(r.m_bStartsInside, c.inside);
	}
}

TEST(TriangleBox, OverlapTable)
{
	const Vector centre(0, 0, 0), h(1, 1, 1);
	struct Case
	{
		Vector a, b, c;
		float tolerance;
		bool overlaps;
	} cases[] = {
		{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, 0, true},   // inside
		{{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}, 0, true},					// box inside the triangle
		{{2, 2, 2}, {3, 2, 2}, {2, 3, 2}, 0, false},					// off on the box axes
		{{-1, -1, 1}, {1, -1, 1}, {0, 1, 1}, 0, true},					// in the top face plane
		{{-1, -1, 1.05f}, {1, -1, 1.05f}, {0, 1, 1.05f}, 0, false},
		{{-1, -1, 1.05f}, {1, -1, 1.05f}, {0, 1, 1.05f}, 0.1f, true},
		// Passes the box axes; the plane x + y = 2.3 (also an edge axis) separates it from the corner (1, 1, *).
		{{1.5f, 0.8f, -5}, {0.8f, 1.5f, -5}, {1.15f, 1.15f, 5}, 0, false},
		// Plane misses the corner: x + y + z = 3.5 cuts the bounds but not the box.
		{{3.5f, 0, 0}, {0, 3.5f, 0}, {0, 0, 3.5f}, 0, false},
		{{2.5f, 0, 0}, {0, 2.5f, 0}, {0, 0, 2.5f}, 0, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(TriangleOverlapsBox(centre, h, c.a, c.b, c.c, c.tolerance), c.overlaps)
			<< c.a.x << " " << c.a.y << " " << c.a.z;
}

// Triangles whose corners all lie in the box overlap it, on its faces and corners too and in a box without extent;
// a negative tolerance shrinks the box, so corners near its faces may then lie outside.
TEST(TriangleBox, CornersInsideTheBox)
{
	struct Case
	{
		Vector centre, h, a, b, c;
		float tolerance;
		bool overlaps;
	} cases[] = {
		{{0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, 1}, 0, true},
		{{0, 0, 0}, {1, 1, 1}, {0.2f, 0.3f, 0.4f}, {0.2f, 0.3f, 0.4f}, {0.2f, 0.3f, 0.4f}, 0, true},
		{{5, -3, 2}, {0, 0, 0}, {5, -3, 2}, {5, -3, 2}, {5, -3, 2}, 0, true},
		{{1, 2, 3}, {4, 0, 4}, {-3, 2, -1}, {5, 2, 7}, {1, 2, 3}, 0, true},
		{{0, 0, 0}, {1, 1, 1}, {0.9f, 0, 0}, {0.95f, 0.1f, 0}, {0.9f, 0.1f, 0.1f}, -0.2f, false},
		{{0, 0, 0}, {1, 1, 1}, {0.5f, 0, 0}, {0.6f, 0.1f, 0}, {0.5f, 0.1f, 0.1f}, -0.2f, true},
		{{0, 0, 0}, {1, 1, 1}, {0.5f, 0, 0}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.1f, 0.1f}, -0.2f, true},
		{{0, 0, 0}, {1, 1, 1}, {0.85f, 0.85f, 0.85f}, {0.9f, 0.85f, 0.85f}, {0.85f, 0.9f, 0.85f}, -0.1f, false},
	};
	for (const Case& k : cases)
	{
		EXPECT_EQ(TriangleOverlapsBox(k.centre, k.h, k.a, k.b, k.c, k.tolerance), k.overlaps)
			<< k.a.x << " " << k.b.x << " " << k.tolerance;
	}
}

// Slivers whose third corner lies on the line of the other two (up to rounding): their corner normal is noise,
// so the plane test cannot decide; the box and edge axes still do, since such a triangle is a segment.
TEST(TriangleBox, CollinearCornersActAsTheirSegment)
{
	const Vector centre(0.1f, 0, 0), h(1, 0.7f, 0.5f);
	struct Case
	{
		Vector a, b, c;
		bool overlaps;
	} cases[] = {
		{{1.09327745f, -0.344658375f, -1.857584f}, {-1.25019205f, 0.824774504f, 0.0609412193f},
		 {5.74074125f, -2.66382527f, -5.66231728f}, true},
		{{0.541765213f, 1.2137816f, 1.08564806f}, {1.76299763f, -1.98790145f, -0.208883524f},
		 {2.87315893f, -4.89839172f, -1.38567734f}, true},
		{{2.18762112f, 1.60435963f, -0.114868641f}, {-1.24806893f, -2.34094954f, 1.63434315f},
		 {-4.71959066f, -6.32740593f, 3.40179825f}, true},
		{{1.67745018f, -0.199703932f, -2.02275085f}, {1.07939506f, 0.43542099f, -0.186207294f},
		 {1.49887311f, -0.0100579262f, -1.47436559f}, true},
		{{-1.66771746f, -0.871977568f, -0.552514315f}, {1.21317482f, 0.885105371f, 1.25291538f},
		 {2.97086143f, 1.95713472f, 2.35444212f}, true},
		// Lines that pass the box by: a box axis or an edge axis still separates them.
		{{-3, 0.9f, 0.2f}, {3, 0.9f, 0.4f}, {0, 0.9f, 0.3f}, false},
		{{2.0f, -1.5f, 0}, {3.5f, 0.2f, 0}, {2.75f, -0.65f, 0}, false},
		{{-2, 1, 0}, {2, 3, 0}, {0, 2, 0}, false},
	};
	for (const Case& k : cases)
	{
		EXPECT_EQ(TriangleOverlapsBox(centre, h, k.a, k.b, k.c, 0.0f), k.overlaps) << k.a.x << " " << k.a.y;
		EXPECT_EQ(TriangleOverlapsBox(centre, h, k.c, k.a, k.b, 0.0f), k.overlaps) << k.a.x << " " << k.a.y;
	}
}

TEST(BoxQueries, ClosestPointOnTriangleRegions)
{
	const Vector a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
	struct Case
	{
		Vector p, expected;
	} cases[] = {
		{{1, 1, 5}, {1, 1, 0}},	  // interior: projection
		{{-1, -1, 0}, {0, 0, 0}}, // vertex a
		{{6, -1, 0}, {4, 0, 0}},  // beyond b
		{{-1, 6, 2}, {0, 4, 0}},  // beyond c
		{{2, -3, 0}, {2, 0, 0}},  // edge ab
		{{-3, 2, 0}, {0, 2, 0}},  // edge ac
		{{3, 3, 0}, {2, 2, 0}},	  // edge bc
	};
	for (const Case& k : cases)
		EXPECT_VEC_NEAR(ClosestPointOnTriangle(k.p, a, b, c), k.expected, 1e-6f);
	// Degenerate ab (a == b): the edge case is skipped, no division by zero.
	const Vector r = ClosestPointOnTriangle(Vector(0, -1, 0), a, a, c);
	EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
}

// Corners on one line (up to rounding) leave no interior: the closest point is the closest point of the three
// edges, wherever the point lies around the line.
TEST(BoxQueries, ClosestPointOnCollinearTriangle)
{
	struct Case
	{
		Vector a, b, c, p;
	} cases[] = {
		{{0.573414564f, -1.37456203f, -1.57397139f}, {-1.38101602f, -1.97783875f, -1.52976751f},
		 {4.37849236f, -0.20004344f, -1.6600318f}, {1.61944413f, -0.448970437f, 0.681831837f}},
		{{-1.29424286f, -0.202243209f, 0.443992615f}, {-0.232042789f, 0.95396924f, -0.9683249f},
		 {-2.6053133f, -1.62935293f, 2.18721199f}, {1.13947415f, -0.0834540129f, 0.73295784f}},
		{{1.77440166f, 0.387892008f, -0.720765591f}, {-0.232263446f, 1.34611201f, -1.13257372f},
		 {1.10202956f, 0.708962202f, -0.858749866f}, {1.03059006f, -0.228414774f, -0.964089036f}},
		{{-1.01837945f, 0.0243411064f, -0.858378887f}, {-1.31054616f, -1.63360655f, 0.833739996f},
		 {-1.39196432f, -2.09562731f, 1.30528331f}, {-0.984263897f, 0.933692217f, 1.12793636f}},
		{{1.29328394f, 0.589735508f, 1.8268702f}, {-0.121171951f, 0.346057653f, -0.882112622f},
		 {1.56142986f, 0.635930836f, 2.34042645f}, {1.87135506f, 0.48611331f, 0.100782633f}},
		// Exactly collinear, the point beside the middle corner and beside each end.
		{{0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {2, 3, 1}},
		{{0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {-1, 3, 1}},
		{{2, 0, 0}, {0, 0, 0}, {4, 0, 0}, {5, -2, 0}},
	};
	for (const Case& k : cases)
	{
		const Vector edges[3] = {ClosestPointOnSegment(k.p, k.a, k.b), ClosestPointOnSegment(k.p, k.b, k.c),
								 ClosestPointOnSegment(k.p, k.c, k.a)};
		float best = 3.4e38f;
		for (const Vector& e : edges)
			best = std::min(best, (e - k.p).Length());
		const Vector q = ClosestPointOnTriangle(k.p, k.a, k.b, k.c);
		EXPECT_NEAR((q - k.p).Length(), best, 1e-4f) << k.p.x << " " << k.p.y << " " << k.p.z;
		// And the answer lies on the line of the corners, between its ends.
		EXPECT_NEAR(std::min({(q - edges[0]).Length(), (q - edges[1]).Length(), (q - edges[2]).Length()}), 0.0f,
					2e-4f);
	}
}

TEST(BoxQueries, OverlapAndOrientedPoint)
{
	EXPECT_TRUE(BoxesOverlap(Vector(0, 0, 0), Vector(1, 1, 1), Vector(1, 0, 0), Vector(2, 1, 1))); // share a face
	EXPECT_FALSE(BoxesOverlap(Vector(0, 0, 0), Vector(1, 1, 1), Vector(1.01f, 0, 0), Vector(2, 1, 1)));
	EXPECT_FALSE(BoxesOverlap(Vector(0, 0, 0), Vector(1, 1, 1), Vector(0, 0, -3), Vector(1, 1, -2)));

	// A box 4 long in X turned by yaw 90 lies along Y.
	EXPECT_TRUE(IsPointInOrientedBox(Vector(10, 13.5f, 0), Vector(10, 10, 0), QAngle(0, 90, 0), Vector(0, -1, -1),
									 Vector(4, 1, 1)));
	EXPECT_FALSE(IsPointInOrientedBox(Vector(13.5f, 10, 0), Vector(10, 10, 0), QAngle(0, 90, 0), Vector(0, -1, -1),
									  Vector(4, 1, 1)));
}

TEST(BoxQueries, ClipRayToBox)
{
	SweptRay ray;
	RayBoxTrace tr;
	ray.Init(Vector(-3, 0, 0), Vector(3, 0, 0));
	ASSERT_TRUE(ClipRayToBox(ray, Vector(-1, -1, -1), Vector(1, 1, 1), 0, tr));
	EXPECT_FLOAT_EQ(tr.m_flFraction, 1.0f / 3.0f);
	EXPECT_VEC_NEAR(tr.m_vEndPos, Vector(-1, 0, 0), 1e-6f);
	EXPECT_EQ(tr.m_vPlaneNormal, Vector(-1, 0, 0));
	EXPECT_EQ(tr.m_flPlaneDist, 1.0f);
	EXPECT_EQ(tr.m_nHit, 1);
	EXPECT_EQ(tr.m_nPlaneIndex, 0);

	// From inside: fraction 0, the start moved to the exit point.
	ray.Init(Vector(0, 0, 0), Vector(0, 0, 4));
	float exitFraction = -1;
	ASSERT_TRUE(ClipRayToBox(ray, Vector(-1, -1, -1), Vector(1, 1, 1), 0, tr, &exitFraction));
	EXPECT_EQ(tr.m_flFraction, 0.0f);
	EXPECT_EQ(tr.m_bStartInSolid, 1);
	EXPECT_FLOAT_EQ(exitFraction, 0.25f);
	EXPECT_VEC_NEAR(tr.m_vStartPos, Vector(0, 0, 1), 1e-6f);

	// A swept box grows the target by its extents and adds the start offset back.
	ray.Init(Vector(-5, 0, 0), Vector(5, 0, 0));
	ray.m_IsRay = false;
	ray.m_Extents = Vector(1, 1, 1);
	ray.m_StartOffset = Vector(0, 0, 10);
	ASSERT_TRUE(ClipRayToBox(ray, Vector(-1, -1, -1), Vector(1, 1, 1), 0, tr));
	EXPECT_FLOAT_EQ(tr.m_flFraction, 0.3f);
	EXPECT_VEC_NEAR(tr.m_vEndPos, Vector(-2, 0, 10), 1e-6f);

	ray.Init(Vector(-5, 5, 0), Vector(5, 5, 0));
	EXPECT_FALSE(ClipRayToBox(ray, Vector(-1, -1, -1), Vector(1, 1, 1), 0, tr));
}

TEST(BoxQueries, RayTriangleHitsAndMisses)
{
	const Vector v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0); // normal +Z
	SweptRay ray;
	struct Case
	{
		Vector start, end;
		bool cull;
		float expected;
	} cases[] = {
		{{0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, true, 0.5f},  // front face
		{{0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, true, -1.0f}, // back face culled
		{{0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, false, 0.5f},
		{{0.8f, 0.8f, 1}, {0.8f, 0.8f, -1}, false, -1.0f}, // outside u + v <= 1
		{{0.25f, 0.25f, 3}, {0.25f, 0.25f, 2}, false, -1.0f}, // ends before the plane
		{{0, 0, 1}, {2, 0, 1}, false, -1.0f},				 // parallel
	};
	for (const Case& c : cases)
	{
		ray.Init(c.start, c.end);
		EXPECT_FLOAT_EQ(IntersectRayWithTriangle(ray, v0, v1, v2, c.cull), c.expected);
	}
	// A swept box reaching the plane just after the end still hits, clamped to 1.
	ray.Init(Vector(0.25f, 0.25f, 2), Vector(0.25f, 0.25f, 0.5f));
	EXPECT_EQ(IntersectRayWithTriangle(ray, v0, v1, v2, false), -1.0f);
	ray.m_IsRay = false;
	ray.m_Extents = Vector(1, 1, 1);
	EXPECT_EQ(IntersectRayWithTriangle(ray, v0, v1, v2, false), 1.0f);
}

TEST(BoxQueries, SegmentBoxLinesAndBilinear)
{
	EXPECT_TRUE(SegmentIntersectsBox(Vector(-1, -1, -1), Vector(1, 1, 1), Vector(-3, 0, 0), Vector(6, 0, 0)));
	EXPECT_FALSE(SegmentIntersectsBox(Vector(-1, -1, -1), Vector(1, 1, 1), Vector(-3, 0, 0), Vector(1, 0, 0)));
	EXPECT_FALSE(SegmentIntersectsBox(Vector(-1, -1, -1), Vector(1, 1, 1), Vector(-3, 3, 0), Vector(6, 0, 0)));
	EXPECT_TRUE(SegmentIntersectsBox(Vector(-1, -1, -1), Vector(1, 1, 1), Vector(-3, -3, 0), Vector(6, 6, 0)));
	EXPECT_FALSE(SegmentIntersectsBox(Vector(-1, -1, -1), Vector(1, 1, 1), Vector(-3, 0, 0), Vector(2, 3, 0)));

	float s, t;
	ASSERT_TRUE(IntersectLinesExact(Vector(0, 0, 0), Vector(2, 0, 0), Vector(3, -4, 0), Vector(0, 1, 0), s, t));
	EXPECT_EQ(s, 3.0f);
	EXPECT_EQ(t, 4.0f);
	EXPECT_FALSE(IntersectLinesExact(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(3, 0, 0), s, t));
	EXPECT_EQ(s, 0.0f);
	EXPECT_FALSE(IntersectLinesExact(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, 1, 0), s, t)); // skew

	const Vector2D r = BilinearInterpolate2D(Vector2D(0, 0), Vector2D(4, 0), Vector2D(0, 8), Vector2D(4, 8),
											  Vector2D(0.25f, 0.5f));
	EXPECT_EQ(r, Vector2D(1, 4));
}
