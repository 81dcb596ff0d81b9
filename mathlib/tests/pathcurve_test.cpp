#include "mathtest.h"

#include <mathlib/pathcurve.h>
#include <mathlib/tubefill.h>
#include <plinth0/utlstring.h>

#include <cmath>

namespace
{
CPathCurve StraightCurve()
{
	const Vector p[3] = {Vector(0, 0, 0), Vector(10, 0, 0), Vector(20, 0, 0)};
	CPathCurve curve;
	EXPECT_TRUE(curve.BuildFromPositions(p, 3, 0));
	return curve;
}
} // namespace

TEST(PathCurve, TooFewPointsHaveNoSegment)
{
	CPathCurve curve;
	const Vector one(1, 2, 3);
	EXPECT_FALSE(curve.BuildFromPositions(&one, 1, 0));
	EXPECT_EQ(curve.GetPointCount(), 0);
	PathCurvePoint_t point;
	curve.SetPoints(&point, 1);
	EXPECT_EQ(curve.FindSegment(0.5f), -1);
	Vector pos(7, 7, 7);
	EXPECT_FALSE(curve.Evaluate(0.5f, &pos, nullptr));
	EXPECT_EQ(pos, Vector(7, 7, 7));
	EXPECT_EQ(curve.GetPointParameter(3), 0.0f);
}

TEST(PathCurve, StraightCurveFromPositions)
{
	const CPathCurve curve = StraightCurve();
	// Tangents a third of the way to the neighbours; the open ends have zero tangents.
	EXPECT_VEC_NEAR(curve.m_Points[0].m_vInTangent, Vector(0, 0, 0), 0);
	EXPECT_VEC_NEAR(curve.m_Points[0].m_vOutTangent, Vector(10.0f / 3, 0, 0), 1e-5f);
	EXPECT_VEC_NEAR(curve.m_Points[1].m_vInTangent, Vector(-10.0f / 3, 0, 0), 1e-5f);
	EXPECT_VEC_NEAR(curve.m_Points[2].m_vOutTangent, Vector(0, 0, 0), 0);
	EXPECT_NEAR(curve.GetTotalLength(), 20.0f, 1e-4f);
	EXPECT_NEAR(curve.GetPointParameter(1), 0.5f, 1e-6f);
	EXPECT_EQ(curve.GetPointParameter(0), 0.0f);
	EXPECT_EQ(curve.GetPointParameter(2), 1.0f);

	struct Case
	{
		float x;
		int mode;
		Vector expected;
	};
	// Controls 0, 10/3, 20/3, 10 are evenly spaced, so t maps linearly to x within a segment.
	const Case cases[] = {
	    {0.0f, 0, Vector(0, 0, 0)},    {1.0f, 0, Vector(20, 0, 0)},
	    {0.25f, 0, Vector(5, 0, 0)},   {0.5f, 0, Vector(10, 0, 0)},
	    {0.75f, 0, Vector(15, 0, 0)},  {1.5f, 1, Vector(30, 0, 0)}, // 20 + 0.5 * 20 along the end tangent
	    {-0.25f, 1, Vector(-5, 0, 0)},                              // 0 - 0.25 * 20 along the start tangent
	    {1.5f, 2, Vector(20, 0, 0)},                                // clamped, no extension
	};
	for (const Case& c : cases)
	{
		Vector pos, tangent;
		ASSERT_TRUE(curve.Evaluate(c.x, &pos, &tangent, c.mode)) << c.x;
		EXPECT_VEC_NEAR(pos, c.expected, 1e-4f) << c.x << " mode " << c.mode;
		EXPECT_VEC_NEAR(tangent, Vector(1, 0, 0), 1e-5f) << c.x;
	}
}

TEST(PathCurve, TangentIsUnsetWhenNotAskedInModeZero)
{
	const CPathCurve curve = StraightCurve();
	Vector pos;
	ASSERT_TRUE(curve.Evaluate(0.3f, &pos, nullptr, 0));
	EXPECT_NEAR(pos.x, 6.0f, 1e-4f);
}

TEST(PathCurve, SplineTangentsFollowNeighbourChord)
{
	const Vector p[3] = {Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0)};
	CPathCurve curve;
	ASSERT_TRUE(curve.BuildFromPositions(p, 3, PATH_INTERPOLATION_SPLINE));
	const float s = 10.0f / 3.0f / std::sqrt(2.0f);
	EXPECT_VEC_NEAR(curve.m_Points[1].m_vInTangent, Vector(-s, -s, 0), 1e-5f);
	EXPECT_VEC_NEAR(curve.m_Points[1].m_vOutTangent, Vector(s, s, 0), 1e-5f);
	// End points: chord from the point itself to its one neighbour.
	EXPECT_VEC_NEAR(curve.m_Points[0].m_vOutTangent, Vector(10.0f / 3, 0, 0), 1e-5f);
	EXPECT_VEC_NEAR(curve.m_Points[2].m_vInTangent, Vector(0, -10.0f / 3, 0), 1e-5f);
	Vector end;
	ASSERT_TRUE(curve.Evaluate(1.0f, &end, nullptr));
	EXPECT_VEC_NEAR(end, p[2], 1e-4f);
}

TEST(PathCurve, FindSegmentMatchesBruteForce)
{
	// 100 points (bisection range) and 10 points (linear range), with uneven parameters.
	for (int n : {10, 100})
	{
		CUtlVector<PathCurvePoint_t> points;
		CUtlVector<float> params;
		points.SetCount(n);
		params.SetCount(n);
		for (int i = 0; i < n; ++i)
			params[i] = float(i * i) / float((n - 1) * (n - 1));
		CPathCurve curve;
		curve.SetPoints(points.Base(), n, params.Base());
		// Sweep up, down and jump around: the hint must never change the answer.
		const float xs[] = {0.0f, 0.3f, 0.31f, 0.9f, 0.05f, 1.0f, 0.5f, 0.0001f, 0.99f, 0.25f, -3.0f, 4.0f};
		for (float x : xs)
		{
			const float clamped = std::fmin(std::fmax(x, 0.0f), 1.0f);
			int expected = 0;
			while (expected + 1 < n - 1 && clamped >= params[expected + 1])
				++expected;
			EXPECT_EQ(curve.FindSegment(x), expected) << "n " << n << " x " << x;
		}
		// A parameter equal to an interior point's parameter belongs to the segment that starts there.
		curve.FindSegment(params[3] * 0.5f + params[4] * 0.5f);
		EXPECT_EQ(curve.FindSegment(params[4]), 4);
	}
}

TEST(PathCurve, NodeTangents)
{
	const Vector a(0, -3, 0), b(0, 0, 0), c(3, 0, 0), stored(0, 0, 5);
	const float h = std::sqrt(0.5f);
	struct Case
	{
		int32 type;
		Vector expected;
	};
	const Case cases[] = {
	    {BEZIER_PATH_TANGENT_LINEAR, Vector(1, 0, 0)},     // towards C, |B-C|/3 = 1
	    {BEZIER_PATH_TANGENT_SPLINE, Vector(h, h, 0)},     // along C - A
	    {BEZIER_PATH_TANGENT_UNWEIGHTED, Vector(0, 0, 1)}, // stored direction, length from the neighbour
	    {BEZIER_PATH_TANGENT_WEIGHTED, stored},            // authored tangent as is
	    {7, Vector(0, 0, 0)},
	};
	for (const Case& cs : cases)
		EXPECT_VEC_NEAR(ComputeNodeTangent(cs.type, a, b, c, stored), cs.expected, 1e-6f) << cs.type;
	EXPECT_STREQ(BezierPathTangentTypeToString(2), "Unweighted");
	EXPECT_EQ(BezierPathTangentTypeToString(4), nullptr);
}

TEST(PathCurve, BezierDerivative)
{
	// (0,0) (0,1) (1,1) (1,0): derivative 3(P1-P0) = (0,3) at 0, (1.5,0) at 0.5, 3(P3-P2) = (0,-3) at 1.
	const Vector c[4] = {Vector(0, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0), Vector(1, 0, 0)};
	Vector d;
	EvaluateBezierDerivative(c, 0.0f, d);
	EXPECT_VEC_NEAR(d, Vector(0, 3, 0), 1e-6f);
	EvaluateBezierDerivative(c, 0.5f, d);
	EXPECT_VEC_NEAR(d, Vector(1.5f, 0, 0), 1e-6f);
	EvaluateBezierDerivative(c, 1.0f, d);
	EXPECT_VEC_NEAR(d, Vector(0, -3, 0), 1e-6f);
}

TEST(PathCurve, TessellationSampleCountsAndJoints)
{
	const CPathCurve curve = StraightCurve(); // two straight segments of length 10
	struct Case
	{
		bool fixed;
		float spacing;
		int perSegment;
	};
	const Case cases[] = {
	    {false, 1.0f, 10},                   // ceil(10 / 1)
	    {false, 2.5f, 4},                    // ceil(4) is below 5: the minimum of four
	    {false, 2.0f, 5},  {false, 0.0f, 4}, // no usable spacing: the minimum
	    {true, 1.0f, 4},                     // a straight segment converges at the first doubling
	    {false, 0.95f, 11},                  // ceil(10.53): 0.1f summed ten times ends just past 1
	};
	for (const Case& c : cases)
	{
		CUtlVector<Vector> positions;
		CUtlVector<float> params;
		CUtlVector<int> first;
		TessellatePathCurve(curve.m_Points.Base(), 3, c.fixed, c.spacing, positions, &params, &first);
		const int total = 2 * c.perSegment - 1;
		ASSERT_EQ(positions.Count(), total) << c.spacing;
		ASSERT_EQ(params.Count(), total);
		ASSERT_EQ(first.Count(), 3);
		EXPECT_EQ(first[0], 0);
		EXPECT_EQ(first[1], c.perSegment - 1);
		EXPECT_EQ(first[2], total - 1);
		EXPECT_VEC_NEAR(positions[first[1]], Vector(10, 0, 0), 1e-4f);
		EXPECT_VEC_NEAR(positions[total - 1], Vector(20, 0, 0), 1e-4f);
		// Parameters are the t values within each segment; the joint carries the next segment's t = 0.
		EXPECT_EQ(params[first[1]], 0.0f);
		// The sampler accumulates t in float: most counts end on 1 exactly, eleven samples one ulp above it.
		EXPECT_EQ(params[total - 1], c.perSegment == 11 ? 1.0f + std::ldexp(1.0f, -23) : 1.0f);
		for (int i = 1; i < total; ++i)
			EXPECT_GT(positions[i].x, positions[i - 1].x);
	}
	CUtlVector<Vector> positions;
	positions.AddToTail(Vector(1, 1, 1));
	TessellatePathCurve(curve.m_Points.Base(), 1, false, 1.0f, positions);
	EXPECT_EQ(positions.Count(), 0);
}

TEST(PathFrames, StraightAndBentPolylines)
{
	const Vector straight[4] = {Vector(0, 0, 0), Vector(5, 0, 0), Vector(9, 0, 0), Vector(20, 0, 0)};
	Vector n[4], t[4];
	ComputePathFrames(Vector(0, 0.5f, 3), 4, straight, n, t);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_VEC_NEAR(t[i], Vector(1, 0, 0), 1e-6f);
		EXPECT_VEC_NEAR(n[i], n[0], 1e-6f);
	}
	// The up hint's part along the path is removed.
	const float len = std::sqrt(0.25f + 9.0f);
	EXPECT_VEC_NEAR(n[0], Vector(0, 0.5f / len, 3.0f / len), 1e-6f);

	// Turning from +x to +z carries the up normal round to -x.
	const Vector bent[3] = {Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 0, 10)};
	Vector bn[3], bt[3];
	ComputePathFrames(Vector(0, 0, 1), 3, bent, bn, bt);
	EXPECT_VEC_NEAR(bn[0], Vector(0, 0, 1), 1e-6f);
	EXPECT_VEC_NEAR(bn[1], Vector(-1, 0, 0), 1e-5f);
	EXPECT_VEC_NEAR(bn[2], bn[1], 0);
	EXPECT_VEC_NEAR(bt[2], Vector(0, 0, 1), 1e-6f);

	// An up hint along the path falls back to some unit perpendicular.
	ComputePathFrames(Vector(2, 0, 0), 4, straight, n, t);
	EXPECT_NEAR(n[0].Length(), 1.0f, 1e-5f);
	EXPECT_NEAR(n[0].Dot(t[0]), 0.0f, 1e-6f);
}

TEST(PathFrames, RepeatedPointsTakeTheDirectionOfTheirNeighbours)
{
	// Repeats at the start, in a bend and at the end: each segment of no length takes the direction before it (a
	// leading one the first real direction), so every frame stays a unit normal across its tangent.
	const Vector pts[7] = {Vector(0, 0, 0),	 Vector(0, 0, 0),	Vector(10, 0, 0), Vector(10, 0, 0),
						   Vector(10, 0, 10), Vector(10, 0, 10), Vector(10, 0, 10)};
	Vector n[7], t[7];
	ComputePathFrames(Vector(0, 0, 1), 7, pts, n, t);
	const Vector wantT[7] = {Vector(1, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1),
							 Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
	for (int i = 0; i < 7; ++i)
	{
		EXPECT_VEC_NEAR(t[i], wantT[i], 1e-6f) << i;
		EXPECT_NEAR(n[i].Length(), 1.0f, 1e-5f) << i;
		EXPECT_NEAR(n[i].Dot(t[i]), 0.0f, 1e-5f) << i;
	}
	// The same turn as without the repeats carries the up normal round to -x.
	EXPECT_VEC_NEAR(n[0], Vector(0, 0, 1), 1e-6f);
	EXPECT_VEC_NEAR(n[6], Vector(-1, 0, 0), 1e-5f);
}

TEST(PathCurveText, RoundTripAndShortElements)
{
	PathCurvePoint_t pts[2];
	pts[0] = {Vector(1, 2, 3), Vector(-0.5f, 0.25f, 0), Vector(4, 5, 6.5f)};
	pts[1] = {Vector(-7, 8.125f, 9), Vector(10, 11, 12), Vector(0, -1e-3f, 1e5f)};
	CUtlString text;
	ASSERT_TRUE(PathCurvePointsToKV3Text(pts, 2, text));
	CUtlVector<PathCurvePoint_t> back;
	ASSERT_TRUE(PathCurvePointsFromKV3Text(text.Get(), back));
	ASSERT_EQ(back.Count(), 2);
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_EQ(back[i].m_vPosition, pts[i].m_vPosition);
		EXPECT_EQ(back[i].m_vInTangent, pts[i].m_vInTangent);
		EXPECT_EQ(back[i].m_vOutTangent, pts[i].m_vOutTangent);
	}

	// An element with only four numbers keeps them and reads the rest as 0; a non-array element is all 0.
	ASSERT_TRUE(PathCurvePointsFromKV3Text("[ [ 1.0, 2.0, 3.0, 4.0 ], \"x\" ]", back));
	ASSERT_EQ(back.Count(), 2);
	EXPECT_EQ(back[0].m_vPosition, Vector(1, 2, 3));
	EXPECT_EQ(back[0].m_vInTangent, Vector(4, 0, 0));
	EXPECT_EQ(back[0].m_vOutTangent, Vector(0, 0, 0));
	EXPECT_EQ(back[1].m_vPosition, Vector(0, 0, 0));

	EXPECT_FALSE(PathCurvePointsFromKV3Text("{ a = 1 }", back));
	EXPECT_EQ(back.Count(), 0);
	EXPECT_FALSE(PathCurvePointsFromKV3Text("[ 1, ", back));
}

namespace
{
struct TubeFixture_t
{
	Vector positions[4] = {Vector(0, 0, 0), Vector(10, 0, 0), Vector(20, 0, 0), Vector(30, 0, 0)};
	Vector normals[4] = {Vector(0, 0, 2), Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
	Vector tangents[4] = {Vector(1, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0)};
	float radii[4] = {1, 1, 1, 1};
};
} // namespace

TEST(TubeFill, AboveBelowAndHalfFull)
{
	TubeFixture_t f;
	CUtlVector<Vector> points;
	CUtlVector<TubeFillPolygon_t> polys;
	// Plane below every ring: nothing is wet.
	BuildTubeFill(3, f.positions, f.normals, f.tangents, f.radii, 4, 1, 5.0f, 0.0f, points, polys);
	EXPECT_EQ(polys.Count(), 0);
	EXPECT_EQ(points.Count(), 0);

	// Plane above every ring: one polygon per pair of rings, 2 (s + 1) points each.
	BuildTubeFill(3, f.positions, f.normals, f.tangents, f.radii, 4, 1, 0.0f, 5.0f, points, polys);
	ASSERT_EQ(polys.Count(), 2);
	EXPECT_EQ(polys[0].m_nFirstPoint, 0);
	EXPECT_EQ(polys[0].m_nPointCount, 10);
	EXPECT_EQ(polys[1].m_nFirstPoint, 10);
	EXPECT_EQ(points.Count(), 20);
	// Ring point k is at cos(k 90deg) along N and sin along N x T = +Y: top, +Y, bottom, -Y, top again.
	EXPECT_VEC_NEAR(points[0], Vector(10, 0, 1), 1e-6f);
	EXPECT_VEC_NEAR(points[1], Vector(10, 1, 0), 1e-6f);
	EXPECT_VEC_NEAR(points[3], Vector(10, -1, 0), 1e-6f);
	EXPECT_VEC_NEAR(points[4], Vector(10, 0, 1), 1e-6f);
	EXPECT_VEC_NEAR(points[5], Vector(0, 0, 1), 1e-6f); // previous ring follows

	// Plane half a radius below the axis: each list is crossing, bottom point, crossing.
	points.RemoveAll();
	polys.RemoveAll();
	BuildTubeFill(3, f.positions, f.normals, f.tangents, f.radii, 4, 1, 0.5f, 0.0f, points, polys);
	ASSERT_EQ(polys.Count(), 2);
	EXPECT_EQ(polys[0].m_nPointCount, 6);
	const Vector expected[6] = {Vector(10, 0.5f, -0.5f), Vector(10, 0, -1), Vector(10, -0.5f, -0.5f),
	                            Vector(0, 0.5f, -0.5f),  Vector(0, 0, -1),  Vector(0, -0.5f, -0.5f)};
	for (int i = 0; i < 6; ++i)
		EXPECT_VEC_NEAR(points[i], expected[i], 1e-5f) << i;
}

TEST(TubeFill, StepVisitsLastPointAndSideCrossings)
{
	TubeFixture_t f;
	CUtlVector<Vector> points;
	CUtlVector<TubeFillPolygon_t> polys;
	// Four points with step 2 visit 0, 2 and 3; step 0 is taken as 1.
	BuildTubeFill(4, f.positions, f.normals, f.tangents, f.radii, 4, 2, 0.0f, 5.0f, points, polys);
	EXPECT_EQ(polys.Count(), 2);
	polys.RemoveAll();
	BuildTubeFill(4, f.positions, f.normals, f.tangents, f.radii, 4, 0, 0.0f, 5.0f, points, polys);
	EXPECT_EQ(polys.Count(), 3);

	// Ring 0 (radius 1) lies wholly above the plane at -2, ring 1 (radius 3) dips below it: its list is
	// crossing, bottom point, crossing towards ring 0 (side list only), crossing.
	f.radii[1] = 3.0f;
	points.RemoveAll();
	polys.RemoveAll();
	BuildTubeFill(2, f.positions, f.normals, f.tangents, f.radii, 4, 1, 2.0f, 0.0f, points, polys);
	ASSERT_EQ(polys.Count(), 1);
	ASSERT_EQ(polys[0].m_nPointCount, 4);
	EXPECT_VEC_NEAR(points[0], Vector(10, 1, -2), 1e-5f);
	EXPECT_VEC_NEAR(points[1], Vector(10, 0, -3), 1e-5f);
	EXPECT_VEC_NEAR(points[2], Vector(5, 0, -2), 1e-5f);
	EXPECT_VEC_NEAR(points[3], Vector(10, -1, -2), 1e-5f);
}
