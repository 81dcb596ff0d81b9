// Resampling a layer puts one key on each end of its range and never two keys on one time: a range of one instant
// off the grid, grids finer than a tick, ranges at late times where seconds in single precision drift, and frame
// starts at late times.
#include "logtestlayers.h"

#include <vector>

namespace
{
class LogLayerResampleTest : public LogTest
{
protected:
	static std::vector<int> ResampledTimes(const CDmeLogLayer* pLayer)
	{
		std::vector<int> out;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			out.push_back(pLayer->GetKeyTime(i).GetTenthsOfMS());
		return out;
	}
	static void ExpectAscendingResampledTimes(const CDmeLogLayer* pLayer)
	{
		for (int i = 1; i < pLayer->GetKeyCount(); ++i)
			EXPECT_LT(pLayer->GetKeyTime(i - 1).GetTenthsOfMS(), pLayer->GetKeyTime(i).GetTenthsOfMS()) << i;
	}
};
} // namespace

TEST_F(LogLayerResampleTest, ARangeOfOneInstantMakesOneKey)
{
	// Off the grid, the grid points on both sides clamp onto the instant: one key there, not two at one time.
	CDmeFloatLogLayer* pSingle = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pSingle, {{5001, 3.0f}});
	int first = -5, last = -5;
	pSingle->ResampleAtInterval(0.25, 0.0, false, DMETIME_MINTIME, DMETIME_MAXTIME, &first, &last);
	EXPECT_EQ(ResampledTimes(pSingle), std::vector<int>({5001}));
	EXPECT_EQ(pSingle->GetValue(DmeTime_t(5001)), 3.0f);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(last, 0);

	CDmeFloatLogLayer* pInside = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pInside, {{0, 0.0f}, {1000, 10.0f}, {2000, 0.0f}});
	pInside->ResampleAtInterval(0.25, 0.0, true, DmeTime_t(1001), DmeTime_t(1001), &first, &last);
	EXPECT_EQ(ResampledTimes(pInside), std::vector<int>({0, 1000, 1001, 2000}));
	EXPECT_FLOAT_EQ(pInside->GetValue(DmeTime_t(1001)), 9.99f);
	EXPECT_EQ(first, 2);
	EXPECT_EQ(last, 2);
}

TEST_F(LogLayerResampleTest, LateRangesKeepKeysOnBothEnds)
{
	// An hour into the layer, at 30 frames a second: the end (or the start) of the range lies a few ticks past
	// (before) a grid point, and the grid estimate from seconds in single precision stopped at that grid point. The
	// old key on the range end was then replaced by nothing, and the layer played another value there.
	const struct
	{
		const char* name;
		int start, end;
	} rows[] = {
		{"end past a grid point", 37140000, 37140336},
		{"start before a grid point", 38541999, 38545000},
	};
	for (const auto& row : rows)
	{
		CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
		SetKeys<float>(pLayer, {{row.start - 5000, 0.0f}, {row.start, 4.0f}, {row.end, 10.0f}, {row.end + 5000, 0.0f}});
		int first = -5, last = -5;
		pLayer->ResampleAtInterval(1.0 / 30.0, 0.0, true, DmeTime_t(row.start), DmeTime_t(row.end), &first, &last);
		ExpectAscendingResampledTimes(pLayer);
		ASSERT_GE(first, 0) << row.name;
		ASSERT_LT(last, pLayer->GetKeyCount()) << row.name;
		EXPECT_EQ(pLayer->GetKeyTime(first).GetTenthsOfMS(), row.start) << row.name;
		EXPECT_EQ(pLayer->GetKeyTime(last).GetTenthsOfMS(), row.end) << row.name;
		EXPECT_EQ(pLayer->GetValue(DmeTime_t(row.start)), 4.0f) << row.name;
		EXPECT_EQ(pLayer->GetValue(DmeTime_t(row.end)), 10.0f) << row.name;
	}
}

TEST_F(LogLayerResampleTest, FrameStartsAtLateTimesNeverRepeatATime)
{
	// Frame numbers past 2^24 have no exact float, and the frame after a late time could round back onto it: the
	// keys stop there instead of repeating that time.
	const struct
	{
		const char* name;
		int firstKey, lastKey;
		TickFrameRate_t rate;
	} rows[] = {
		{"300 a second near the largest time", 2147483547, 2147483633, {3, 100}},
		{"120 a second, late", 2000000000, 2000001000, {120, 10000}},
	};
	for (const auto& row : rows)
	{
		CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
		SetKeys<float>(pLayer, {{row.firstKey, 1.0f}, {row.lastKey, 2.0f}});
		pLayer->ResampleAtFrameRate(row.rate);
		ASSERT_GE(pLayer->GetKeyCount(), 2) << row.name;
		EXPECT_EQ(pLayer->GetKeyTime(0).GetTenthsOfMS(), row.firstKey) << row.name;
		ExpectAscendingResampledTimes(pLayer);
	}
}

TEST_F(LogLayerResampleTest, GridsFinerThanATickGiveOneKeyPerTick)
{
	// Many grid points fall on each tick: one key per tick. A grid so fine that its point count is no number is
	// refused, and the layer keeps its keys.
	CDmeFloatLogLayer* pFine = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pFine, {{0, 1.0f}, {3, 2.5f}});
	int first = -5, last = -5;
	pFine->ResampleAtInterval(1.0e-6, 0.0, true, DmeTime_t(0), DmeTime_t(3), &first, &last);
	EXPECT_EQ(ResampledTimes(pFine), std::vector<int>({0, 1, 2, 3}));
	EXPECT_FLOAT_EQ(pFine->GetValue(DmeTime_t(2)), 2.0f);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(last, 3);

	CDmeFloatLogLayer* pTooFine = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pTooFine, {{0, 1.0f}, {3, 2.5f}});
	first = last = -5;
	pTooFine->ResampleAtInterval(1.0e-300, 0.0, true, DmeTime_t(0), DmeTime_t(3), &first, &last);
	EXPECT_EQ(ResampledTimes(pTooFine), std::vector<int>({0, 3}));
	EXPECT_EQ(first, -5);
	EXPECT_EQ(last, -5);
}
