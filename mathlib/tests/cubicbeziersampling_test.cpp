// Cubic Bezier sampling in the power basis with an accumulated float parameter, bit for bit.
#include <mathlib/cubicbezier.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
float LastT(int n)
{
	const Vector c[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(3, 0, 0)};
	std::vector<Vector> p(static_cast<size_t>(n));
	std::vector<float> t(static_cast<size_t>(n));
	SampleCubicBezier(c, n, p.data(), nullptr, t.data());
	return t.back();
}
} // namespace

TEST(CubicBezierSampling, TheParameterIsAccumulatedInFloat)
{
	struct Case_t
	{
		int n;
		float last;
	};
	const Case_t cases[] = {
		{2, 1.0f}, {3, 1.0f}, {4, 1.0f}, {5, 1.0f}, {7, 1.0f}, {10, 1.0f},
		{11, 1.0f + std::ldexp(1.0f, -23)},       // 0.1f summed ten times passes 1
		{24, 1.0f - 3.0f * std::ldexp(1.0f, -24)}, // the path nodes' count stops short of 1
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(LastT(c.n), c.last) << c.n;
}

TEST(CubicBezierSampling, PowerBasisValuesAndDerivatives)
{
	const Vector c[4] = {Vector(1, 2, 3), Vector(4, -1, 0.5f), Vector(-2, 5, 1), Vector(3, 3, -4)};
	Vector p[11], d[11];
	float t[11];
	SampleCubicBezier(c, 11, p, d, t);
	EXPECT_EQ(p[0], c[0]);
	EXPECT_EQ(d[0], c[1] * 3.0f - c[0] * 3.0f);
	EXPECT_EQ(t[0], 0.0f);
	// Every sample is the term-by-term power form at its own accumulated t, in float.
	const Vector c3 = ((c[1] * 3.0f - c[0]) - c[2] * 3.0f) + c[3];
	const Vector c2 = (c[0] * 3.0f - c[1] * 6.0f) + c[2] * 3.0f;
	const Vector c1 = c[1] * 3.0f - c[0] * 3.0f;
	for (int i = 0; i < 11; ++i)
	{
		const float s = t[i];
		const Vector expected = ((c3 * s * s * s + c2 * s * s) + c1 * s) + c[0];
		EXPECT_EQ(std::memcmp(&p[i], &expected, sizeof(Vector)), 0) << i;
		const Vector slope = ((c3 * 3.0f) * s * s + (c2 + c2) * s) + c1;
		EXPECT_EQ(std::memcmp(&d[i], &slope, sizeof(Vector)), 0) << i;
	}
	// Against the Bernstein form the values agree closely; the last sample sits just past the end.
	EXPECT_NEAR(p[10].x, c[3].x, 1e-5f);
	EXPECT_NEAR(p[10].z, c[3].z, 1e-5f);
}

TEST(CubicBezierSampling, OutputsAreWrittenOnlyAsAsked)
{
	const Vector line[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(3, 0, 0)};
	Vector p[4] = {}, d[4];
	float t[4];
	for (int n : {1, 0, -3})
	{
		Vector untouched(7, 7, 7);
		float tUntouched = 5.0f;
		Vector dUntouched(6, 6, 6);
		SampleCubicBezier(line, n, &untouched, &dUntouched, &tUntouched);
		EXPECT_EQ(untouched, Vector(7, 7, 7)) << n;
		EXPECT_EQ(dUntouched, Vector(6, 6, 6)) << n;
		EXPECT_EQ(tUntouched, 5.0f) << n;
	}
	SampleCubicBezier(line, 4, p, d, t);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_FLOAT_EQ(p[i].x, float(i)) << "evenly spaced along the line";
		EXPECT_EQ(d[i], Vector(3, 0, 0));
	}
	const Vector point[4] = {Vector(2, 3, 4), Vector(2, 3, 4), Vector(2, 3, 4), Vector(2, 3, 4)};
	SampleCubicBezier(point, 4, p, d);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(p[i], Vector(2, 3, 4));
		EXPECT_EQ(d[i], Vector(0, 0, 0));
	}
}
