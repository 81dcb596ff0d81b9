// Curve segments between two keys by their packed curve types, vector curves over uneven key times, and the fast
// running mean of rotations.
#include "src/dmelog_curves.h"
#include "src/dmelog_evalmath.h"

#include <mathlib/curveinterpolation.h>

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
constexpr int Pair(int incoming, int outgoing)
{
	return PackCurveTypes(incoming, outgoing);
}

const DmeTime_t kTimes[4] = {DmeTime_t(0), DmeTime_t(10000), DmeTime_t(20000), DmeTime_t(30000)};
const float kValues[4] = {0.0f, 1.0f, 3.0f, 3.0f};
constexpr int LIN = INTERPOLATE_LINEAR_INTERP;
constexpr int HOLD = INTERPOLATE_HOLD;
constexpr int EASE = INTERPOLATE_EASE_INOUT;
} // namespace

TEST(LogCurveKeys, FloatGapFollowsOutgoingAndIncomingTypes)
{
	struct Case
	{
		const char* what;
		int key1, key2;
		float fraction;
		float expected;
	};
	const Case cases[] = {
		{"linear", Pair(0, LIN), Pair(LIN, 0), 0.25f, 1.5f},
		{"outgoing hold holds key 1 to the end", Pair(0, HOLD), Pair(LIN, 0), 1.0f, 1.0f},
		{"incoming hold jumps to key 2 at once", Pair(0, LIN), Pair(HOLD, 0), 0.0f, 3.0f},
		{"both hold: key 1", Pair(0, HOLD), Pair(HOLD, 0), 0.5f, 1.0f},
		{"types differ: the first curve at 0", Pair(0, LIN), Pair(EASE, 0), 0.0f, 1.0f},
		{"types differ: the second curve at 1", Pair(0, LIN), Pair(EASE, 0), 1.0f, 3.0f},
		{"linear middle", Pair(0, LIN), Pair(LIN, 0), 0.5f, 2.0f},
	};
	for (const Case& c : cases)
	{
		const int types[4] = {0, c.key1, c.key2, 0};
		EXPECT_FLOAT_EQ(InterpolateCurveKeys(c.fraction, kTimes, kValues, types, -FLT_MAX, FLT_MAX), c.expected)
			<< c.what;
	}

	// Types that differ blend the two curves by the fraction: at a quarter, linear 1.5 moves a quarter of the way
	// toward the ease curve's value.
	const int mixed[4] = {0, Pair(0, LIN), Pair(EASE, 0), 0};
	Vector ease;
	InterpolateCurveSegment(EASE, Vector(0, 0, 0), Vector(1, 1, 0), Vector(2, 3, 0), Vector(3, 3, 0), 0.25f, ease);
	EXPECT_FLOAT_EQ(InterpolateCurveKeys(0.25f, kTimes, kValues, mixed, -FLT_MAX, FLT_MAX),
		1.5f + (ease.y - 1.5f) * 0.25f);

	// Bounds: the result is held inside [min, max], hold included.
	const int linear[4] = {0, Pair(0, LIN), Pair(LIN, 0), 0};
	const int held[4] = {0, Pair(0, HOLD), 0, 0};
	EXPECT_EQ(InterpolateCurveKeys(0.5f, kTimes, kValues, linear, 0.0f, 0.25f), 0.25f);
	EXPECT_EQ(InterpolateCurveKeys(0.5f, kTimes, kValues, linear, 2.5f, 4.0f), 2.5f);
	EXPECT_EQ(InterpolateCurveKeys(0.5f, kTimes, kValues, held, 0.0f, 0.5f), 0.5f);
}

TEST(LogCurveKeys, QuaternionGapHoldsAsStoredAndBlendsNormalised)
{
	const QuaternionStorage unnormalised[4] = {
		{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0.7071068f, 0.7071068f}, {0, 0, 1, 0}};
	const int holdOut[4] = {0, Pair(0, HOLD), Pair(LIN, 0), 0};
	const int holdIn[4] = {0, Pair(0, LIN), Pair(HOLD, 0), 0};
	EXPECT_EQ(InterpolateCurveKeys(1.0f, kTimes, unnormalised, holdOut, 0, 0), unnormalised[1]);
	EXPECT_EQ(InterpolateCurveKeys(0.0f, kTimes, unnormalised, holdIn, 0, 0), unnormalised[2]);

	const QuaternionStorage unit[4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0.7071068f, 0.7071068f}, {0, 0, 1, 0}};
	const int linear[4] = {0, Pair(0, LIN), Pair(LIN, 0), 0};
	const QuaternionStorage mid = InterpolateCurveKeys(0.5f, kTimes, unit, linear, 0, 0);
	EXPECT_NEAR(QuaternionDot(mid, mid), 1.0f, 1e-6f);
	EXPECT_NEAR(QuaternionAngleBetween(mid, QuaternionStorage(0, 0, 0, 1)), 45.0f, 0.05f);

	// Two different curves whose candidates are opposite (B = -A) give A at every fraction: the weight on B is
	// negated, so the blend never crosses the long way round.
	const QuaternionStorage flip[4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, -1}};
	const int differ[4] = {0, Pair(0, LIN), Pair(EASE, 0), 0};
	for (float f : {0.0f, 0.3f, 1.0f})
	{
		const QuaternionStorage q = InterpolateCurveKeys(f, kTimes, flip, differ, 0, 0);
		EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-6f) << f;
	}
}

TEST(LogCurveKeys, VectorCatmullRomNormalisedRunsEachChannelOverTime)
{
	// Uneven spacing: the per-channel (time, value) curve differs from the value-only curve of the same type.
	const DmeTime_t uneven[4] = {DmeTime_t(0), DmeTime_t(1000), DmeTime_t(2000), DmeTime_t(12000)};
	const Vector values[4] = {{0, 0, 5}, {1, 10, 5}, {2, 20, 5}, {3, 30, 5}};
	Vector out;
	InterpolateVectorKeys(0.5f, uneven, values, INTERPOLATE_CATMULL_ROM_NORMALIZEX, &out);
	for (int c = 0; c < 3; ++c)
	{
		Vector expected;
		InterpolateCurveSegment(INTERPOLATE_CATMULL_ROM_NORMALIZEX, Vector(0.0f, values[0][c], 0),
			Vector(0.1f, values[1][c], 0), Vector(0.2f, values[2][c], 0), Vector(1.2f, values[3][c], 0), 0.5f, expected);
		EXPECT_FLOAT_EQ(out[c], expected.y) << c;
	}
	// Linear interpolation is componentwise over the values alone.
	InterpolateVectorKeys(0.25f, uneven, values, LIN, &out);
	EXPECT_EQ(out, Vector(1.25f, 12.5f, 5.0f));

	// Packed types: hold, and a blend of two differing curves.
	const int hold[4] = {0, Pair(0, HOLD), 0, 0};
	EXPECT_EQ(InterpolateVectorCurveKeys(0.9f, uneven, values, hold), values[1]);
	const int differ[4] = {0, Pair(0, LIN), Pair(INTERPOLATE_SIMPLE_CUBIC, 0), 0};
	const Vector blended = InterpolateVectorCurveKeys(0.25f, uneven, values, differ);
	Vector a, b;
	InterpolateVectorKeys(0.25f, uneven, values, LIN, &a);
	InterpolateVectorKeys(0.25f, uneven, values, INTERPOLATE_SIMPLE_CUBIC, &b);
	EXPECT_FLOAT_EQ(blended.y, a.y + (b.y - a.y) * 0.25f);
}

TEST(LogQuaternionAverage, RunningMeanOnTheSphere)
{
	QuaternionStorage out(9, 9, 9, 9);
	AverageQuaternionsFast(&out, nullptr, 0);
	EXPECT_EQ(out, QuaternionStorage(0, 0, 0, 1));

	const QuaternionStorage unnormalised(0, 0, 0, 3);
	AverageQuaternionsFast(&out, &unnormalised, 1);
	EXPECT_EQ(out, unnormalised);

	// q and -q are one rotation: the mean is q, normalised.
	const QuaternionStorage q(0.0f, 0.6f, 0.0f, 0.8f);
	const QuaternionStorage pair[2] = {q, -q};
	AverageQuaternionsFast(&out, pair, 2);
	EXPECT_NEAR(out.y, 0.6f, 1e-5f);
	EXPECT_NEAR(out.w, 0.8f, 1e-5f);

	// 0 and 90 degrees about z average to 45 degrees in either order.
	const QuaternionStorage turn(0, 0, 0.7071068f, 0.7071068f);
	const QuaternionStorage orders[2][2] = {{QuaternionStorage(), turn}, {turn, QuaternionStorage()}};
	for (const auto& list : orders)
	{
		AverageQuaternionsFast(&out, list, 2);
		EXPECT_NEAR(QuaternionAngleBetween(out, QuaternionStorage()), 45.0f, 0.01f);
		EXPECT_NEAR(QuaternionAngleBetween(out, turn), 45.0f, 0.01f);
	}
}
