// The weight of a time selection: 0 outside, 1 over the hold (both ends), and each falloff shaped by its own curve.
#include <movieobjects/dmelog.h>

#include <mathlib/curveinterpolation.h>

#include <gtest/gtest.h>

namespace
{
// Pins down the weight a LogTimeSelection gives at chosen ticks. Selection packs four ticks, outer
// start, hold start, hold end and outer end, together with a curve type for each falloff, both
// linear unless told otherwise. Each test builds selections with it and compares WeightAtTime with
// expected weights. The cases go from plain ramps to falloffs of no length and ticks near the
// integer limits, then to curves other than linear.
LogTimeSelection Selection(int t0, int t1, int t2, int t3, int in = INTERPOLATE_LINEAR_INTERP,
	int out = INTERPOLATE_LINEAR_INTERP)
{
	LogTimeSelection s;
	s.SelectionTimes[0] = DmeTime_t(t0);
	s.SelectionTimes[1] = DmeTime_t(t1);
	s.SelectionTimes[2] = DmeTime_t(t2);
	s.SelectionTimes[3] = DmeTime_t(t3);
	s.FalloffInCurveType = in;
	s.FalloffOutCurveType = out;
	return s;
}

TEST(LogTimeSelectionTest, LinearFalloffsRiseAndFallWithTheFraction)
{
	const LogTimeSelection s = Selection(0, 100, 200, 300);
	// Going in, the weight is the distance from the outer start over the falloff length: 25 / 100
	// = 0.25. Going out it is the distance left to the outer end: (300 - 275) / 100 = 0.25.
	const struct
	{
		int t;
		float weight;
	} rows[] = {{-1, 0.0f}, {0, 0.0f}, {25, 0.25f}, {50, 0.5f}, {100, 1.0f}, {150, 1.0f}, {200, 1.0f},
		{250, 0.5f}, {275, 0.25f}, {300, 0.0f}, {301, 0.0f}};
	for (const auto& row : rows)
		EXPECT_FLOAT_EQ(s.WeightAtTime(DmeTime_t(row.t)), row.weight) << row.t;
}

TEST(LogTimeSelectionTest, FalloffsOfNoLengthStepAndASingleInstantHoldsAlone)
{
	// Tick 100 is both the outer start, which weighs 0 in a real falloff, and the hold start,
	// which weighs 1. The hold must win, with no division by the zero length.
	const LogTimeSelection noFalloffIn = Selection(100, 100, 200, 300);
	EXPECT_EQ(noFalloffIn.WeightAtTime(DmeTime_t(99)), 0.0f);
	EXPECT_EQ(noFalloffIn.WeightAtTime(DmeTime_t(100)), 1.0f);

	const LogTimeSelection instant = Selection(100, 100, 100, 100);
	EXPECT_EQ(instant.WeightAtTime(DmeTime_t(99)), 0.0f);
	EXPECT_EQ(instant.WeightAtTime(DmeTime_t(100)), 1.0f);
	EXPECT_EQ(instant.WeightAtTime(DmeTime_t(101)), 0.0f);

	// Open ends reach the ends of the tick range without overflowing the differences.
	const LogTimeSelection open = Selection(-2147483647, -2147483647, 2147483647, 2147483647);
	EXPECT_EQ(open.WeightAtTime(DmeTime_t(-2147483647)), 1.0f);
	EXPECT_EQ(open.WeightAtTime(DmeTime_t(2147483647)), 1.0f);
	const LogTimeSelection wide = Selection(-2147483647, 0, 0, 2147483647);
	// The distance from the outer start is 1073741823 of 2147483647, a hair under one half, hence
	// the tolerance.
	EXPECT_NEAR(wide.WeightAtTime(DmeTime_t(-1073741824)), 0.5f, 1e-6f);
	EXPECT_NEAR(wide.WeightAtTime(DmeTime_t(1073741823)), 0.5f, 1e-6f);
}

TEST(LogTimeSelectionTest, EachFalloffUsesItsOwnCurveAndStaysInsideZeroToOne)
{
	// Ease-in on the way in, linear on the way out.
	const LogTimeSelection s = Selection(0, 100, 200, 300, INTERPOLATE_EASE_IN, INTERPOLATE_LINEAR_INTERP);
	EXPECT_NE(s.WeightAtTime(DmeTime_t(50)), 0.5f);
	EXPECT_FLOAT_EQ(s.WeightAtTime(DmeTime_t(250)), 0.5f);
	const LogTimeSelection mirrored = Selection(0, 100, 200, 300, INTERPOLATE_LINEAR_INTERP, INTERPOLATE_EASE_IN);
	EXPECT_FLOAT_EQ(mirrored.WeightAtTime(DmeTime_t(50)), 0.5f);
	// Both ticks lie halfway through an ease-in falloff. Equal weights mean the way out feeds the
	// remaining fraction to the curve; one minus the curve would differ, since the value at one
	// half is not 0.5.
	EXPECT_EQ(mirrored.WeightAtTime(DmeTime_t(250)), s.WeightAtTime(DmeTime_t(50)));

	for (int type = 0; type <= 16; ++type)
	{
		const LogTimeSelection curved = Selection(0, 1000, 2000, 3000, type, type);
		for (int t = 0; t <= 3000; t += 37)
		{
			const float w = curved.WeightAtTime(DmeTime_t(t));
			// A NaN weight fails here too, because both comparisons are then false.
			EXPECT_TRUE(w >= 0.0f && w <= 1.0f) << "type " << type << " at " << t << ": " << w;
		}
	}
}
} // namespace
