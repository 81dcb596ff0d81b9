// Keys in a time range: the samples of a range with values at its ends, and the straightening of a range between
// the layer's values at its ends.
#include "logtestlayers.h"

#include <vector>

namespace
{
// Checks two layer operations against small hand-computed key sets: reading the samples of a time
// range, and rewriting the keys inside a range onto the line between the layer's values at its
// ends. Each test builds its layers through the base fixture, and the static helpers turn the
// engine's arrays into std::vector so that whole sequences compare in one EXPECT_EQ.
class LogRangeTest : public LogTest
{
protected:
	// Times become plain integer ticks, so the expected lists can be written as integer literals.
	static std::vector<int> Ticks(const CUtlVector<DmeTime_t>& times)
	{
		std::vector<int> out;
		for (int i = 0; i < times.Count(); ++i)
			out.push_back(times[i].GetTenthsOfMS());
		return out;
	}
	template <typename T>
	static std::vector<T> List(const CUtlVector<T>& values)
	{
		return std::vector<T>(values.Base(), values.Base() + values.Count());
	}
	// Reads through GetKeyValueAt in index order, so the result also shows that no key was added
	// or dropped.
	template <typename T>
	static std::vector<T> ValuesOf(const CDmeTypedLogLayer<T>* pLayer)
	{
		std::vector<T> out;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			out.push_back(pLayer->GetKeyValueAt(i));
		return out;
	}
};
} // namespace

TEST_F(LogRangeTest, SamplesInTimeRange)
{
	CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pLayer, {{0, 0.0f}, {10, 1.0f}, {20, 4.0f}});
	struct Case
	{
		DmeTime_t start, end;
		bool bounds;
		std::vector<int> times;
		std::vector<float> values;
	};
	// With bounds on, the ends are sampled from the layer: at 5 it reads 0.5, halfway from 0 to 1,
	// and at 15 it reads 2.5, halfway from 1 to 4. An end that falls on a key is not listed twice,
	// the extreme times add no samples, and past the last key both ends read its value, 4. A
	// reversed range yields nothing even with bounds.
	const Case cases[] = {
		{DmeTime_t(5), DmeTime_t(15), false, {10}, {1.0f}},
		{DmeTime_t(5), DmeTime_t(15), true, {5, 10, 15}, {0.5f, 1.0f, 2.5f}},
		{DmeTime_t(10), DmeTime_t(20), true, {10, 20}, {1.0f, 4.0f}},
		{DMETIME_MINTIME, DMETIME_MAXTIME, true, {0, 10, 20}, {0.0f, 1.0f, 4.0f}},
		{DmeTime_t(30), DmeTime_t(40), true, {30, 40}, {4.0f, 4.0f}},
		{DmeTime_t(30), DmeTime_t(40), false, {}, {}},
		{DmeTime_t(15), DmeTime_t(5), true, {}, {}},
	};
	// Both arrays are shared by all cases, so each call has to replace the earlier contents;
	// appending would fail from the second case on.
	CUtlVector<DmeTime_t> times;
	CUtlVector<float> values;
	for (const Case& c : cases)
	{
		pLayer->GetSamplesInTimeRange(c.start, c.end, times, values, c.bounds);
		EXPECT_EQ(Ticks(times), c.times) << c.start.GetTenthsOfMS() << ".." << c.end.GetTenthsOfMS();
		EXPECT_EQ(List(values), c.values) << c.start.GetTenthsOfMS() << ".." << c.end.GetTenthsOfMS();
	}

	CDmeFloatLogLayer* pEmpty = NewLog<float>()->GetTypedLayer(0);
	// A layer without keys still yields a sample at each end when bounds are requested, and none
	// otherwise.
	pEmpty->GetSamplesInTimeRange(DmeTime_t(1), DmeTime_t(2), times, values, true);
	EXPECT_EQ(Ticks(times), (std::vector<int>{1, 2}));
	pEmpty->GetSamplesInTimeRange(DmeTime_t(1), DmeTime_t(2), times, values, false);
	EXPECT_TRUE(times.IsEmpty());
}

TEST_F(LogRangeTest, SamplesOfACompressedLayerReadThroughTheBlock)
{
	CDmeVector3LogLayer* pLayer = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pLayer, {{0, {0, 0, 0}}, {10, {1, 1, 1}}, {20, {2, 2, 2}}, {30, {3, 3, 3}}});
	pLayer->Compress();
	// Without this the test could pass on a plain layer and never reach the compressed read.
	ASSERT_TRUE(pLayer->IsCompressed());
	CUtlVector<DmeTime_t> times;
	CUtlVector<Vec3D<float>> values;
	// The end at 25 lies between keys and bounds are off, so only 10 and 20 come back.
	pLayer->GetSamplesInTimeRange(DmeTime_t(10), DmeTime_t(25), times, values, false);
	EXPECT_EQ(Ticks(times), (std::vector<int>{10, 20}));
	// Stops the test here on a wrong count, because the next lines index both entries.
	ASSERT_EQ(values.Count(), 2);
	EXPECT_NEAR(values[0].x, 1.0f, 0.004f);
	EXPECT_NEAR(values[1].z, 2.0f, 0.004f);
	// Reading samples must leave the layer compressed.
	EXPECT_TRUE(pLayer->IsCompressed());
}

TEST_F(LogRangeTest, UntypedSamplesRetypeTheHolder)
{
	CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pLayer, {{0, 0.0f}, {10, 1.0f}, {20, 4.0f}});
	TypedAttributeValue holder(AT_STRING_ARRAY);
	// The holder starts with the wrong type and one entry; both must be gone after the call,
	// leaving exactly three floats.
	holder.As<CUtlVector<CUtlSymbolLarge>>().AddToTail(CUtlSymbolLarge());
	CUtlVector<DmeTime_t> times;
	pLayer->GetSamplesInTimeRangeUntyped(DmeTime_t(5), DmeTime_t(15), times, &holder, true);
	EXPECT_EQ(holder.GetType(), AT_FLOAT_ARRAY);
	EXPECT_EQ(List(holder.As<CUtlVector<float>>()), (std::vector<float>{0.5f, 1.0f, 2.5f}));
	EXPECT_EQ(Ticks(times), (std::vector<int>{5, 10, 15}));
}

TEST_F(LogRangeTest, InterpolateKeysInTimeRange)
{
	struct Case
	{
		int start, end, mask;
		bool holdEnd, holdStart, result;
		std::vector<float> values;
	};
	// The result tells whether a key was in a usable range, not whether a value changed: mask 0
	// returns true and leaves 7 alone. 0..4 holds just the key at 0, which already has the start
	// value, while 1..4 holds no key. 5..5 fails although a key sits at 5, as does a reversed
	// range. Holding the start gives 0 everywhere, holding the end gives 10, and the start wins
	// when both are set.
	const Case cases[] = {
		{0, 10, 1, false, false, true, {0.0f, 5.0f, 10.0f}},
		{0, 4, 1, false, false, true, {0.0f, 7.0f, 10.0f}},
		{1, 4, 1, false, false, false, {0.0f, 7.0f, 10.0f}},
		{5, 5, 1, false, false, false, {0.0f, 7.0f, 10.0f}},
		{10, 0, 1, false, false, false, {0.0f, 7.0f, 10.0f}},
		{0, 10, 0, false, false, true, {0.0f, 7.0f, 10.0f}},
		{0, 10, 1, false, true, true, {0.0f, 0.0f, 0.0f}},
		{0, 10, 1, true, false, true, {10.0f, 10.0f, 10.0f}},
		{0, 10, 1, true, true, true, {0.0f, 0.0f, 0.0f}},
	};
	for (const Case& c : cases)
	{
		// The call rewrites keys in place, so every case needs a fresh layer.
		CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
		SetKeys<float>(pLayer, {{0, 0.0f}, {5, 7.0f}, {10, 10.0f}});
		EXPECT_EQ(pLayer->InterpolateKeysInTimeRange(DmeTime_t(c.start), DmeTime_t(c.end), c.mask, c.holdEnd,
					  c.holdStart),
			c.result)
			<< c.start << ".." << c.end << " mask " << c.mask;
		EXPECT_EQ(ValuesOf(pLayer), c.values) << c.start << ".." << c.end << " mask " << c.mask;
	}
}

TEST_F(LogRangeTest, InterpolateKeysOverARangeLongerThanHalfTheTimeLine)
{
	// Spans of more than 2^31 ticks: the whole time line and one between keys far apart.
	// The layer reads 0 up to its first key and 10 from its last, so each key takes 10 x its share of the range.
	struct Case
	{
		int start, end;
	};
	const Case cases[] = {
		{DMETIME_MINTIME.GetTenthsOfMS(), DMETIME_MAXTIME.GetTenthsOfMS()},
		{-2000000000, 2000000000},
	};
	const int keyTicks[] = {-2000000000, 0, 2000000000};
	for (const Case& c : cases)
	{
		CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
		SetKeys<float>(pLayer, {{keyTicks[0], 0.0f}, {keyTicks[1], 7.0f}, {keyTicks[2], 10.0f}});
		EXPECT_TRUE(pLayer->InterpolateKeysInTimeRange(DmeTime_t(c.start), DmeTime_t(c.end), 1, false, false))
			<< c.start << ".." << c.end;
		for (int i = 0; i < 3; ++i)
		{
			// Converting to double before subtracting matters: 2000000000 - (-2000000000) is
			// 4000000000, which overflows a 32-bit int. For that range the shares are 0, 0.5 and
			// 1, giving 0, 5 and 10.
			const double share = (double(keyTicks[i]) - c.start) / (double(c.end) - c.start);
			EXPECT_NEAR(pLayer->GetKeyValueAt(i), 10.0 * share, 1e-3) << c.start << ".." << c.end << " key " << i;
		}
	}
}

TEST_F(LogRangeTest, InterpolateKeysPerType)
{
	// Vectors: only the masked components change.
	CDmeVector3LogLayer* pVector = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pVector, {{0, {0, 0, 0}}, {5, {9, 9, 9}}, {10, {10, 10, 10}}});
	// Mask 4 is the third bit and selects z alone. At time 5 z becomes 5, halfway from 0 to 10,
	// while x and y keep 9.
	EXPECT_TRUE(pVector->InterpolateKeysInTimeRange(DmeTime_t(0), DmeTime_t(10), 4, false, false));
	EXPECT_EQ(pVector->GetKeyValueAt(1), Vec3D<float>(9, 9, 5));
	// Runs on the layer as the first call left it. Holding the start sets z of the last key to 0,
	// the value at time 0.
	EXPECT_TRUE(pVector->InterpolateKeysInTimeRange(DmeTime_t(0), DmeTime_t(10), 4, false, true));
	EXPECT_EQ(pVector->GetKeyValueAt(2), Vec3D<float>(10, 10, 0));

	// Stepping types take the start value everywhere.
	CDmeIntLogLayer* pInt = NewLog<int>()->GetTypedLayer(0);
	SetKeys<int>(pInt, {{0, 3}, {5, 8}, {10, 100}});
	EXPECT_TRUE(pInt->InterpolateKeysInTimeRange(DmeTime_t(0), DmeTime_t(10), 1, false, false));
	EXPECT_EQ(ValuesOf(pInt), (std::vector<int>{3, 3, 3}));

	// Times truncate toward zero: halfway between 0 and 3 ticks is 1.
	CDmeTimeLogLayer* pTime = NewLog<DmeTime_t>()->GetTypedLayer(0);
	SetKeys<DmeTime_t>(pTime, {{0, DmeTime_t(0)}, {5, DmeTime_t(50)}, {10, DmeTime_t(3)}});
	EXPECT_TRUE(pTime->InterpolateKeysInTimeRange(DmeTime_t(0), DmeTime_t(10), 1, false, false));
	EXPECT_EQ(pTime->GetKeyValueAt(1), DmeTime_t(1));

	// A compressed layer is decompressed once a key lies in the range; the log form acts on its top layer.
	CDmeVector3Log* pLog = NewLog<Vec3D<float>>();
	SetKeys<Vec3D<float>>(pLog->GetTypedLayer(0), {{0, {0, 0, 0}}, {5, {9, 9, 9}}, {10, {10, 10, 10}}});
	pLog->GetTypedLayer(0)->Compress();
	ASSERT_TRUE(pLog->GetTypedLayer(0)->IsCompressed());
	// Mask 7 is 1 + 2 + 4, so all three components change.
	EXPECT_TRUE(pLog->InterpolateKeysInTimeRange(DmeTime_t(0), DmeTime_t(10), 7, false, false));
	EXPECT_FALSE(pLog->GetTypedLayer(0)->IsCompressed());
	// Halfway from 0 to 10 is 5; the tolerance leaves room for precision lost in compression.
	EXPECT_NEAR(pLog->GetTypedLayer(0)->Values()[1].y, 5.0f, 0.01f);

	CDmeFloatLog* pBare = NewLog<float>();
	// Destroying the only layer leaves the log nothing to forward to, so the log form must report
	// false.
	g_pDataModel->DestroyElement(pBare->GetTypedLayer(0)->GetHandle());
	EXPECT_FALSE(pBare->InterpolateKeysInTimeRange(DmeTime_t(0), DmeTime_t(10), 1, false, false));
}
