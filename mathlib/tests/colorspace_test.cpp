#include "mathtest.h"

#include <mathlib/colorspace.h>
#include <mathlib/quadratic.h>
#include <mathlib/scalarcurves.h>

#include <cmath>
#include <limits>

TEST(ColorSpace, RGBToHSL)
{
	struct Case
	{
		Vector rgb, hsl;
	};
	const Case cases[] = {
		{{1, 0, 0}, {0, 1, 0.5f}},		{{0, 0, 1}, {240, 1, 0.5f}},	  {{0, 1, 0}, {120, 1, 0.5f}},
		{{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}}, {{1, 0, 1}, {300, 1, 0.5f}},	  {{0.2f, 0.4f, 0.6f}, {210, 0.5f, 0.4f}},
		{{1, 0.8f, 0.6f}, {30, 1, 0.8f}},
	};
	for (const Case& c : cases)
		EXPECT_VEC_NEAR(RGBToHSL(c.rgb), c.hsl, 1e-4f);
}

TEST(ColorSpace, HSLToRGBWrapsHue)
{
	struct Case
	{
		Vector hsl, rgb;
	};
	const Case cases[] = {
		{{120, 1, 0.5f}, {0, 1, 0}},		{{480, 1, 0.5f}, {0, 1, 0}},	  {{300, 1, 0.5f}, {1, 0, 1}},
		{{-60, 1, 0.5f}, {1, 0, 1}},		{{210, 0.5f, 0.4f}, {0.2f, 0.4f, 0.6f}}, {{0, 0, 0.3f}, {0.3f, 0.3f, 0.3f}},
		{{30, 1, 0.8f}, {1, 0.8f, 0.6f}},
	};
	for (const Case& c : cases)
		EXPECT_VEC_NEAR(HSLToRGB(c.hsl), c.rgb, 1e-5f) << c.hsl.x;
}

TEST(ColorSpace, HSVToRGB)
{
	struct Case
	{
		Vector hsv, rgb;
	};
	const Case cases[] = {
		{{360, 1, 1}, {1, 0, 0}},		 {{0, 1, 1}, {1, 0, 0}},		 {{120, 1, 1}, {0, 1, 0}},
		{{30, 0.5f, 0.8f}, {0.8f, 0.6f, 0.4f}}, {{200, 1, 1}, {0, 2.0f / 3, 1}}, {{90, 0, 0.25f}, {0.25f, 0.25f, 0.25f}},
		{{330, 1, 1}, {1, 0, 0.5f}},
	};
	for (const Case& c : cases)
		EXPECT_VEC_NEAR(HSVToRGB(c.hsv), c.rgb, 1e-5f) << c.hsv.x;
}

// A damaged colour's hue (no number, or infinite) still gives a colour without NaN: the one of hue 0.
TEST(ColorSpace, HueWithoutAPlaceOnTheCircleCountsAsZero)
{
	const float hues[] = {std::nanf(""), -std::nanf(""), std::numeric_limits<float>::infinity(),
	                      -std::numeric_limits<float>::infinity()};
	for (float h : hues)
	{
		EXPECT_VEC_NEAR(HSLToRGB({h, 1, 0.5f}), HSLToRGB({0, 1, 0.5f}), 0.0f) << h;
		EXPECT_VEC_NEAR(HSLToRGB({h, 0.5f, 0.4f}), Vector(0.6f, 0.2f, 0.2f), 1e-6f) << h;
		EXPECT_VEC_NEAR(HSVToRGB({h, 1, 1}), Vector(1, 0, 0), 0.0f) << h;
		EXPECT_VEC_NEAR(HSVToRGB({h, 0.5f, 0.8f}), Vector(0.8f, 0.4f, 0.4f), 1e-6f) << h;
	}
}

TEST(ScalarCurves, BiasCurve)
{
	EXPECT_FLOAT_EQ(BiasCurve(0.5f, 0.25f), 0.25f);
	EXPECT_FLOAT_EQ(BiasCurve(0.25f, 0.75f), 0.5f);
	EXPECT_FLOAT_EQ(BiasCurve(0.3f, 0.5f), 0.3f);
	EXPECT_EQ(BiasCurve(2.0f, 0.3f), 1.0f);
	EXPECT_EQ(BiasCurve(-1.0f, 0.3f), 0.0f);
	// A bias of 0 is taken as the smallest normal float: the curve hugs 0 but still ends at 1.
	EXPECT_EQ(BiasCurve(1.0f, 0.0f), 1.0f);
	EXPECT_LT(BiasCurve(0.5f, 0.0f), 1e-37f);
	EXPECT_GT(BiasCurve(0.5f, 0.0f), 0.0f);
}

TEST(ScalarCurves, ClampAngleToRange)
{
	struct Case
	{
		float a, lo, hi, expect;
	};
	const Case cases[] = {
		{5, 350, 370, 365},	 {180, -10, 10, 10}, {20, 0, 360, 20}, {-30, 0, 90, 0},
		{100, 0, 90, 90},	 {45, 0, 90, 45},	 {5, 10, 0, 5},	   {400, 0, 90, 40},
	};
	for (const Case& c : cases)
		EXPECT_NEAR(ClampAngleToRange(c.a, c.lo, c.hi), c.expect, 1e-4f) << c.a << " in " << c.lo << ".." << c.hi;
}

TEST(Quadratic, SolveRoots)
{
	struct Case
	{
		float a, b, c;
		bool ok;
		float r1, r2;
	};
	const Case cases[] = {
		{1, -3, 2, true, 2, 1}, {2, 0, -8, true, 2, -2}, {0, 2, -4, true, 2, 2},
		{0, 0, 0, true, 0, 0},	{1, 0, 1, false, 0, 0},	 {0, 0, 3, false, 0, 0},
	};
	for (const Case& c : cases)
	{
		float r1 = 99, r2 = 99;
		EXPECT_EQ(SolveQuadratic(c.a, c.b, c.c, r1, r2), c.ok);
		EXPECT_FLOAT_EQ(r1, c.ok ? c.r1 : 99.0f);
		EXPECT_FLOAT_EQ(r2, c.ok ? c.r2 : 99.0f);
	}
}

TEST(Quadratic, MonotonicFit)
{
	float A, B, C;
	// Collinear: the straight line at m = 0, whatever the input order.
	ASSERT_TRUE(FitMonotonicQuadratic({2, 2}, {0, 0}, {1, 1}, A, B, C));
	EXPECT_NEAR(A, 0.0f, 1e-6f);
	EXPECT_NEAR(B, 1.0f, 1e-6f);
	EXPECT_NEAR(C, 0.0f, 1e-6f);

	// Rising data whose parabola through the raw middle point falls at x = 1: the middle value is pulled down to
	// 0.74 (m = 0.4), the first step where 2A + B = 3 - 4 y1' is no longer negative.
	ASSERT_TRUE(FitMonotonicQuadratic({0, 0}, {0.5f, 0.9f}, {1, 1}, A, B, C));
	EXPECT_NEAR(A, -0.96f, 1e-4f);
	EXPECT_NEAR(B, 1.96f, 1e-4f);
	EXPECT_NEAR(C, 0.0f, 1e-6f);

	// The fit through the raw points when the slope already agrees: (0,0), (1,0.1), (2,10).
	ASSERT_TRUE(FitMonotonicQuadratic({0, 0}, {1, 0.1f}, {2, 10}, A, B, C));
	EXPECT_NEAR(A, 4.9f, 1e-5f);
	EXPECT_NEAR(B, -4.8f, 1e-5f);

	// Falling data that only the straight line itself keeps falling at x = 1: the last step reaches it.
	struct LineCase_t
	{
		Vector2D p0, p1, p2;
		float slope; // of the line through the outer points
	};
	const LineCase_t lines[] = {
		{{0, 1}, {0.01f, 0.901f}, {0.02f, 0.9f}, -5.0f},
		{{0, 0}, {0.01f, 0.099f}, {0.02f, 0.1f}, 5.0f},
	};
	for (const LineCase_t& c : lines)
	{
		ASSERT_TRUE(FitMonotonicQuadratic(c.p0, c.p1, c.p2, A, B, C));
		EXPECT_NEAR(A, 0.0f, 0.05f) << c.slope;
		EXPECT_NEAR(B, c.slope, 0.01f) << c.slope;
		EXPECT_NEAR(C, c.p0.y, 1e-5f) << c.slope;
	}

	A = B = C = 7;
	EXPECT_FALSE(FitMonotonicQuadratic({1, 0}, {1, 2}, {3, 4}, A, B, C));
	EXPECT_EQ(A, 7.0f);
	EXPECT_EQ(B, 7.0f);
	EXPECT_EQ(C, 7.0f);
}
