#include "mathtest.h"

#include <mathlib/boxqueries.h>

TEST(OrientedBoxes, SeparatingAxes)
{
	const Vector unitMin(0, 0, 0), unitMax(1, 1, 1);
	struct Case
	{
		const char* what;
		Vector origin2;
		QAngle angles2;
		float tolerance;
		bool expect;
	};
	const Case cases[] = {
		{"touching faces", {1, 0, 0}, {0, 0, 0}, 0.0f, true},
		{"overlapping", {0.5f, 0.5f, 0}, {0, 0, 0}, 0.0f, true},
		{"apart on x", {1.01f, 0, 0}, {0, 0, 0}, 0.0f, false},
		{"touching needs overlap with a tolerance", {1, 0, 0}, {0, 0, 0}, 0.01f, false},
		// Turned 45 degrees about its corner at (2, 0.5, 0): it reaches back only to x = 2 - 0.7071 > 1.
		{"turned, gap", {2, 0.5f, 0}, {0, 45, 0}, 0.0f, false},
		// Corner at (1.4, 0.4): box 1's corner (1, 1) lies inside the turned box.
		{"turned, overlap", {1.4f, 0.4f, 0}, {0, 45, 0}, 0.0f, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(OrientedBoxesIntersect({0, 0, 0}, {0, 0, 0}, unitMin, unitMax, c.origin2, c.angles2, unitMin, unitMax,
										 c.tolerance),
				  c.expect)
			<< c.what;
}

TEST(OrientedBoxes, EdgeAxisSeparatesWhereFaceAxesDoNot)
{
	// Unit cubes about their centres: box 1 rolled 45 degrees (a top edge along X at z = 0.7071), box 2 pitched 45
	// degrees and lifted by h (a bottom edge along Y at z = h - 0.7071). The edges cross, skewed, so they touch at
	// h = 1.4142; the face axes only separate above h = 1.914 (0.5 + 0.8536 over 0.7071), so between the two only
	// the cross axis X x Y separates.
	const Vector mins(-0.5f, -0.5f, -0.5f), maxs(0.5f, 0.5f, 0.5f);
	const QAngle rolled(0, 0, 45), pitched(45, 0, 0);
	struct Case
	{
		float h;
		bool expect;
	};
	for (const Case c : {Case{1.3f, true}, Case{1.6f, false}, Case{2.0f, false}})
	{
		EXPECT_EQ(OrientedBoxesIntersect({0, 0, 0}, rolled, mins, maxs, {0, 0, c.h}, pitched, mins, maxs, 0.0f), c.expect)
			<< c.h;
		// The order of the boxes does not matter.
		EXPECT_EQ(OrientedBoxesIntersect({0, 0, c.h}, pitched, mins, maxs, {0, 0, 0}, rolled, mins, maxs, 0.0f), c.expect)
			<< c.h;
	}
}

TEST(QuadMapping, InverseBilinear)
{
	float u = 0, v = 0;
	const Vector s0(0, 0, 0), s1(1, 0, 0), s2(1, 1, 0), s3(0, 1, 0);
	EXPECT_EQ(InverseBilinearInQuad(s0, s1, s2, s3, {0.5f, 0.5f, 0}, u, v), 1);
	EXPECT_NEAR(u, 0.5f, 1e-6f);
	EXPECT_NEAR(v, 0.5f, 1e-6f);
	EXPECT_EQ(InverseBilinearInQuad(s0, s1, s2, s3, {1.5f, 0.25f, 0}, u, v), 0);
	EXPECT_NEAR(u, 1.5f, 1e-6f);
	EXPECT_NEAR(v, 0.25f, 1e-6f);

	// A trapezoid (not a parallelogram): P(u, v) = p0 + u E + v G + u v H with E = (4, 0), G = (1, 2), H = (-2, 0);
	// (0.25, 0.75) maps to (1.375, 1.5).
	const Vector t0(0, 0, 0), t1(4, 0, 0), t2(3, 2, 0), t3(1, 2, 0);
	EXPECT_EQ(InverseBilinearInQuad(t0, t1, t2, t3, {1.375f, 1.5f, 0}, u, v), 1);
	EXPECT_NEAR(u, 0.25f, 1e-5f);
	EXPECT_NEAR(v, 0.75f, 1e-5f);
	EXPECT_EQ(InverseBilinearInQuad(t0, t1, t2, t3, {5, 1, 0}, u, v), 0);

	// The same trapezoid standing in the XZ plane (the dropped axis is Y).
	const Vector x0(0, 0, 0), x1(4, 0, 0), x2(3, 0, 2), x3(1, 0, 2);
	EXPECT_EQ(InverseBilinearInQuad(x0, x1, x2, x3, {1.375f, 0, 1.5f}, u, v), 1);
	EXPECT_NEAR(u, 0.25f, 1e-5f);
	EXPECT_NEAR(v, 0.75f, 1e-5f);

	// A slanted parallelogram: E = (2, 0, 0), G = (1, 1, 1); (0.2, 0.6) -> (1.0, 0.6, 0.6).
	EXPECT_EQ(InverseBilinearInQuad({0, 0, 0}, {2, 0, 0}, {3, 1, 1}, {1, 1, 1}, {1.0f, 0.6f, 0.6f}, u, v), 1);
	EXPECT_NEAR(u, 0.2f, 1e-5f);
	EXPECT_NEAR(v, 0.6f, 1e-5f);

	// Forward mapping agrees with the inverse.
	const Vector2D uv = BilinearInterpolate2D({0, 0}, {4, 0}, {1, 2}, {3, 2}, {0.25f, 0.75f});
	EXPECT_NEAR(uv.x, 1.375f, 1e-6f);
	EXPECT_NEAR(uv.y, 1.5f, 1e-6f);
}

TEST(QuadMapping, DegenerateQuadHasNoSolution)
{
	float u = 0, v = 0;
	// All corners on one line.
	EXPECT_EQ(InverseBilinearInQuad({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 1, 0}, u, v), 2);
	EXPECT_EQ(u, -99999.0f);
	EXPECT_EQ(v, -99999.0f);
}
