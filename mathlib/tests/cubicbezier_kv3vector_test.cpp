#include <mathlib/cubicbezier.h>
#include <mathlib/kv3vectorhelpers.h>
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlstring.h>

#include <cmath>
#include <vector>

TEST(CubicBezier, SamplesPointsDerivativesAndT)
{
	// Controls on the x axis at 0, 1, 2, 3: the curve is x = 3t, derivative 3 everywhere.
	const Vector c[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(3, 0, 0)};
	Vector pos[5], der[5];
	float t[5];
	SampleCubicBezier(c, 5, pos, der, t);
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_FLOAT_EQ(t[i], i * 0.25f);
		EXPECT_FLOAT_EQ(pos[i].x, 3.0f * i * 0.25f);
		EXPECT_FLOAT_EQ(der[i].x, 3.0f);
		EXPECT_EQ(pos[i].y, 0.0f);
	}
	// A bent curve: (0,0) (0,1) (1,1) (1,0) at t = 0.5 is (0.5, 0.75); derivative (1.5, 0).
	const Vector b[4] = {Vector(0, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0), Vector(1, 0, 0)};
	Vector p3[3], d3[3];
	SampleCubicBezier(b, 3, p3, d3);
	EXPECT_FLOAT_EQ(p3[1].x, 0.5f);
	EXPECT_FLOAT_EQ(p3[1].y, 0.75f);
	EXPECT_FLOAT_EQ(d3[1].x, 1.5f);
	EXPECT_NEAR(d3[1].y, 0.0f, 1e-6f);
	EXPECT_EQ(p3[0], b[0]);
	EXPECT_EQ(p3[2], b[3]);

	Vector untouched(7, 7, 7);
	SampleCubicBezier(c, 1, &untouched);
	EXPECT_EQ(untouched, Vector(7, 7, 7));
}

TEST(CubicBezier, ArcLength)
{
	const Vector line[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(4, 0, 0)};
	int samples = 0;
	// A straight segment: the 2- and 4-point polylines agree, so the second pass stops.
	EXPECT_FLOAT_EQ(CubicBezierArcLength(line, 1.0f, &samples), 4.0f);
	EXPECT_EQ(samples, 4);

	// Quarter-circle approximation of radius 1: true arc length about 1.5708.
	const float k = 0.5522847f;
	const Vector arc[4] = {Vector(1, 0, 0), Vector(1, k, 0), Vector(k, 1, 0), Vector(0, 1, 0)};
	const float coarse = CubicBezierArcLength(arc, 10.0f, &samples);
	const int coarseSamples = samples;
	const float fine = CubicBezierArcLength(arc, 0.001f, &samples);
	EXPECT_GT(samples, coarseSamples);
	EXPECT_NEAR(fine, 1.5708f, 0.001f);
	EXPECT_LE(coarse, fine); // polylines only grow towards the arc
}

TEST(CubicBezier, ArcLengthPassLimits)
{
	const float k = 0.5522847f;
	const Vector arc[4] = {Vector(1, 0, 0), Vector(1, k, 0), Vector(k, 1, 0), Vector(0, 1, 0)};
	const Vector point[4] = {Vector(3, 3, 3), Vector(3, 3, 3), Vector(3, 3, 3), Vector(3, 3, 3)};
	const Vector line[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(4, 0, 0)};
	int samples = 0;

	// Accuracy 0 is never met: the count reported past the last pass is 256, while the length is the
	// 128-sample polyline's.
	const float capped = CubicBezierArcLength(arc, 0.0f, &samples);
	EXPECT_EQ(samples, 256);
	// A hairpin bends hard enough that the 128- and 256-sample polylines differ clearly.
	const Vector hairpin[4] = {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 10, 0), Vector(0, 10, 0)};
	const float hairpinLength = CubicBezierArcLength(hairpin, 0.0f, &samples);
	EXPECT_EQ(samples, 256);
	const auto polyline = [&hairpin](int n) {
		std::vector<Vector> pts(n);
		SampleCubicBezier(hairpin, n, pts.data());
		float length = 0.0f;
		for (int i = 1; i < n; ++i)
			length += (pts[i] - pts[i - 1]).Length();
		return length;
	};
	EXPECT_NEAR(hairpinLength, polyline(128), 4e-4f);
	EXPECT_LT(hairpinLength, polyline(256) - 1e-3f);
	EXPECT_NEAR(capped, 1.5710f, 1e-4f);

	// A zero-length curve gives 0 / 0 in the relative test and so runs every pass.
	EXPECT_EQ(CubicBezierArcLength(point, 1.0f, &samples), 0.0f);
	EXPECT_EQ(samples, 256);

	// Above 100 percent the first pass (measured against 0) already stops; at exactly 100 it does not.
	EXPECT_FLOAT_EQ(CubicBezierArcLength(arc, 100.5f, &samples), std::sqrt(2.0f));
	EXPECT_EQ(samples, 2);
	CubicBezierArcLength(line, 100.0f, &samples);
	EXPECT_EQ(samples, 4);
}

TEST(KV3VectorHelpers, SaveMemberVectorAndLoadVectorArray)
{
	KeyValues3 table;
	table.SetToEmptyTable();
	const float v[3] = {1.5f, -2.0f, 3.25f};
	CUtlString error;
	ASSERT_TRUE(KV3SaveMemberVector(&table, "origin", v, &error));
	EXPECT_FALSE(KV3SaveMemberVector(&table, "origin", v, &error));
	EXPECT_STREQ(error.Get(), "Double-save to Member 'origin'");
	KeyValues3* member = table.FindMemberNoHint("origin");
	ASSERT_NE(member, nullptr);
	float back[3] = {};
	ASSERT_TRUE(member->GetFloatArray(3, back));
	EXPECT_EQ(back[0], 1.5f);
	EXPECT_EQ(back[2], 3.25f);

	KeyValues3 parsed;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&parsed, &error, "[ [ 1.0, 2.0, 3.0 ], [ -4.0, 5.5, 6.0 ], \"bad\" ]"))
		<< error.Get();
	CUtlVector<Vector> out;
	KV3LoadVectorArray(&parsed, out);
	ASSERT_EQ(out.Count(), 3);
	EXPECT_EQ(out[0], Vector(1, 2, 3));
	EXPECT_EQ(out[1], Vector(-4, 5.5f, 6));
	EXPECT_EQ(out[2], Vector(0, 0, 0));
	KeyValues3 notArray;
	notArray.SetInt(3);
	KV3LoadVectorArray(&notArray, out);
	EXPECT_EQ(out.Count(), 0);
}
