#include "mathtest.h"

#include <mathlib/pickqueries.h>

TEST(PickQueriesRayTriangle, FractionsMissesAndBackFaces)
{
	// The triangle lies in z = 0 with its normal along +z (counter-clockwise seen from above).
	const Vector a(0, 0, 0), b(10, 0, 0), c(0, 10, 0);
	struct Case
	{
		const char* m_pszWhat;
		Vector m_vStart;
		Vector m_vDelta;
		bool m_bCull;
		float m_flExpected;
	};
	const Case cases[] = {
		{"down through the middle", Vector(2, 2, 10), Vector(0, 0, -20), false, 0.5f},
		{"down, culled: a front face still hits", Vector(2, 2, 10), Vector(0, 0, -20), true, 0.5f},
		{"up from below, not culled", Vector(2, 2, -5), Vector(0, 0, 20), false, 0.25f},
		{"up from below, culled as a back face", Vector(2, 2, -5), Vector(0, 0, 20), true, -1.0f},
		{"outside the triangle", Vector(8, 8, 10), Vector(0, 0, -20), false, 0.0f},
		{"segment ends above the plane", Vector(2, 2, 10), Vector(0, 0, -5), false, 0.0f},
		{"parallel to the plane", Vector(-5, 2, 0), Vector(20, 0, 0), false, 0.0f},
		{"on the edge a b", Vector(5, 0, 4), Vector(0, 0, -8), false, 0.5f},
	};
	for (const Case& t : cases)
		EXPECT_NEAR(IntersectRayTriangle(t.m_vStart, t.m_vDelta, a, b, c, t.m_bCull), t.m_flExpected, 1e-5f)
			<< t.m_pszWhat;
}

TEST(PickQueriesDistanceToLine2D, DistanceAndUnclampedParameter)
{
	struct Case
	{
		Vector2D m_vPoint, m_vA, m_vB;
		float m_flDistance, m_flT;
	};
	const Case cases[] = {
		{Vector2D(5, 3), Vector2D(0, 0), Vector2D(10, 0), 3.0f, 0.5f},
		// Beyond b: the line is infinite, t runs past 1 and the distance is to the line, not to b.
		{Vector2D(20, -4), Vector2D(0, 0), Vector2D(10, 0), 4.0f, 2.0f},
		{Vector2D(-5, 0), Vector2D(0, 0), Vector2D(10, 0), 0.0f, -0.5f},
		// A line shorter than sqrt(1e-5) stands for the point a.
		{Vector2D(3, 4), Vector2D(0, 0), Vector2D(0.001f, 0), 5.0f, 0.0f},
		{Vector2D(0, 2), Vector2D(-1, -1), Vector2D(1, 1), 1.4142135f, 1.0f},
	};
	for (const Case& c : cases)
	{
		float t = -99.0f;
		EXPECT_NEAR(DistanceToLine2D(c.m_vPoint, c.m_vA, c.m_vB, &t), c.m_flDistance, 1e-5f);
		EXPECT_NEAR(t, c.m_flT, 1e-5f);
		EXPECT_NEAR(DistanceToLine2D(c.m_vPoint, c.m_vA, c.m_vB), c.m_flDistance, 1e-5f);
	}
}
