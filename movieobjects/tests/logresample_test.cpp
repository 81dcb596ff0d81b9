// Resampling layers: samples of another layer at a step, a time grid over a range, the frame starts of a frame
// rate, repairs of key times, and the steps that would never end.
#include "logtestlayers.h"

#include <logtestsupport/logcapture.h>

#include <vector>

namespace
{
class LogResampleTest : public LogTest
{
protected:
	static std::vector<int> TimesOf(const CDmeLogLayer* pLayer)
	{
		std::vector<int> out;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			out.push_back(pLayer->GetKeyTime(i).GetTenthsOfMS());
		return out;
	}
	// Eleven keys at 0, 1000, ..., 10000 holding their time / 1000.
	static CDmeFloatLogLayer* ElevenKeys(CDmeFloatLog* pLog)
	{
		CDmeFloatLogLayer* pLayer = pLog->GetTypedLayer(0);
		std::vector<std::pair<int, float>> keys;
		for (int i = 0; i <= 10; ++i)
			keys.emplace_back(1000 * i, static_cast<float>(i));
		SetKeys<float>(pLayer, keys);
		return pLayer;
	}
};
} // namespace

TEST_F(LogResampleTest, FromLayerSamplesAtTheStep)
{
	CDmeFloatLogLayer* pInput = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pInput, {{0, 0.0f}, {100, 100.0f}});
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pOut = pLog->GetTypedLayer(0);

	pOut->ResampleFromLayer(pInput, DmeTime_t(0), DmeTime_t(100), false, DmeTime_t(30));
	EXPECT_EQ(TimesOf(pOut), (std::vector<int>{0, 30, 60, 90}));
	EXPECT_EQ(pOut->GetLastKeyHint(), 3);

	pOut->ResampleFromLayer(pInput, DmeTime_t(10), DmeTime_t(100), true, DmeTime_t(30));
	EXPECT_EQ(TimesOf(pOut), (std::vector<int>{0, 30, 60}));
	ASSERT_EQ(pOut->Values().Count(), 3);
	EXPECT_EQ(pOut->Values()[0], 10.0f);
	EXPECT_EQ(pOut->Values()[2], 70.0f);

	pOut->ResampleFromLayer(pInput, DmeTime_t(50), DmeTime_t(50), false, DmeTime_t(30));
	EXPECT_EQ(pOut->GetKeyCount(), 0);
	EXPECT_EQ(pOut->GetLastKeyHint(), -1);

	// Curve types: this layer's default when both layers use curves, 0 when only this one does.
	CDmeFloatCurveInfo* pInfo = NewCurveInfo(pLog);
	pInfo->SetDefaultCurveType(5);
	pOut->ResampleFromLayer(pInput, DmeTime_t(0), DmeTime_t(60), false, DmeTime_t(30));
	ASSERT_EQ(pOut->CurveTypes().Count(), 2);
	EXPECT_EQ(pOut->CurveTypes()[1], 0);
	CDmeFloatLog* pInputLog = NewLog<float>();
	SetKeys<float>(pInputLog->GetTypedLayer(0), {{0, 0.0f}, {100, 100.0f}});
	NewCurveInfo(pInputLog);
	pOut->ResampleFromLayer(pInputLog->GetTypedLayer(0), DmeTime_t(0), DmeTime_t(60), false, DmeTime_t(30));
	ASSERT_EQ(pOut->CurveTypes().Count(), 2);
	EXPECT_EQ(pOut->CurveTypes()[0], 5);
	EXPECT_EQ(pOut->CurveTypes()[1], 5);
}

TEST_F(LogResampleTest, FromLayerRefusesStepsThatNeverEnd)
{
	CDmeFloatLogLayer* pInput = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pInput, {{0, 0.0f}, {100, 100.0f}});
	CDmeFloatLogLayer* pOut = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pOut, {{7, 7.0f}});
	for (const int step : {0, -30})
	{
		testsupport::CLogCapture log;
		pOut->ResampleFromLayer(pInput, DmeTime_t(0), DmeTime_t(100), false, DmeTime_t(step));
		EXPECT_TRUE(log.Has("ResampleFromLayer: step")) << step;
		EXPECT_EQ(TimesOf(pOut), (std::vector<int>{7})) << step;
	}
	// Samples near the largest time stop before passing it.
	pOut->ResampleFromLayer(pInput, DmeTime_t(2147483547), DMETIME_MAXTIME, false, DmeTime_t(60));
	EXPECT_EQ(TimesOf(pOut), (std::vector<int>{2147483547, 2147483607}));
}

TEST_F(LogResampleTest, RepairKeyTimes)
{
	struct Case
	{
		std::vector<int> times;
		int first, last;
		std::vector<int> repaired;
	};
	const Case cases[] = {
		{{0, 10, 10, 20}, 0, 3, {0, 10, 11, 20}},
		{{0, 10, 10, 11}, 0, 3, {0, 9, 10, 11}},
		{{10, 10, 11}, 0, 2, {10, 11}},
		{{1, 5, 3, 4}, 0, 3, {1, 5, 4}},
		{{5, 5}, 1, 1, {5, 5}},
		{{5}, 0, -1, {5}},
		// Moves are bounded by the range's end times as they stood before the repair: a key out of order at the end
		// goes first, and its time still bounds the later move (5 may not become 6 past the old end time 4) ...
		{{0, 5, 5, 20, 4}, 0, 4, {0, 4, 5, 20}},
		// ... and either end time itself may be reached.
		{{0, 5, 5, 20, 3, 6}, 0, 5, {0, 5, 6, 20, 6}},
		{{10, 8, 11, 11, 12}, 0, 4, {10, 10, 11, 12}},
		// Ranges from callers are held to the keys.
		{{0, 10, 10, 20}, -4, 99, {0, 10, 11, 20}},
	};
	for (const Case& c : cases)
	{
		CDmeFloatLogLayer* pLayer = NewFreeLayer<float>();
		std::vector<std::pair<int, float>> keys;
		for (int t : c.times)
			keys.emplace_back(t, static_cast<float>(t));
		SetKeys<float>(pLayer, keys);
		pLayer->MakeKeyTimesUnique(c.first, c.last);
		EXPECT_EQ(TimesOf(pLayer), c.repaired) << c.times.size() << " keys, " << c.first << ".." << c.last;
		EXPECT_EQ(pLayer->Values().Count(), pLayer->GetKeyCount());
	}
}

// Runs of three keys on one tick keep one key each: the removed keys take their values and curve types with them,
// the moved keys keep theirs, and one undo brings every key back as it was.
TEST_F(LogResampleTest, RepairKeyTimesRemovesWholeKeysAndUndoes)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/logrepair.dmx");
	CDmeFloatLog* pLog = NewLog<float>(file);
	NewCurveInfo(pLog);
	CDmeFloatLogLayer* pLayer = pLog->GetTypedLayer(0);
	// Times 0 0 0 1 1 1 2 2 2 5 5; each key's value and curve type is its index.
	const std::vector<int> times = {0, 0, 0, 1, 1, 1, 2, 2, 2, 5, 5};
	std::vector<std::pair<int, float>> keys;
	for (size_t i = 0; i < times.size(); ++i)
		keys.emplace_back(times[i], static_cast<float>(i));
	SetKeys<float>(pLayer, keys);
	SetCurveTypes(pLayer, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("repair", "repair");
	pLayer->MakeKeyTimesUnique(0, -1);
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);

	// From the end: 5 5 has room below (key 9 to 4), which leaves room above the last 2 (key 8 to 3); the other
	// keys on 2 and on 1 find no room and go, and each is compared with the key kept after it, not the one removed.
	EXPECT_EQ(TimesOf(pLayer), (std::vector<int>{0, 1, 2, 3, 4, 5}));
	std::vector<float> values;
	std::vector<int> curveTypes;
	for (int i = 0; i < pLayer->GetKeyCount(); ++i)
	{
		values.push_back(pLayer->Values()[i]);
		curveTypes.push_back(pLayer->CurveTypes()[i]);
	}
	EXPECT_EQ(values, (std::vector<float>{0, 3, 6, 8, 9, 10}));
	EXPECT_EQ(curveTypes, (std::vector<int>{0, 3, 6, 8, 9, 10}));

	g_pDataModel->Undo();
	EXPECT_EQ(TimesOf(pLayer), times);
	ASSERT_EQ(pLayer->Values().Count(), 11);
	ASSERT_EQ(pLayer->CurveTypes().Count(), 11);
	for (int i = 0; i < 11; ++i)
	{
		EXPECT_EQ(pLayer->Values()[i], static_cast<float>(i)) << i;
		EXPECT_EQ(pLayer->CurveTypes()[i], i) << i;
	}
}

// A layer read with fewer values than times loses only the values it holds at removed keys.
TEST_F(LogResampleTest, RepairKeyTimesOnShortValues)
{
	CDmeFloatLogLayer* pLayer = NewFreeLayer<float>();
	const DmeTime_t times[] = {DmeTime_t(0), DmeTime_t(0), DmeTime_t(0), DmeTime_t(1), DmeTime_t(1), DmeTime_t(1)};
	const float values[] = {10, 11, 12, 13};
	CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times, 6);
	CDmArrayAttributeOp<float>(pLayer->FindAttribute("values")).CopyArray(values, 4);
	pLayer->MakeKeyTimesUnique(0, -1);
	EXPECT_EQ(TimesOf(pLayer), (std::vector<int>{0, 1}));
	ASSERT_EQ(pLayer->Values().Count(), 2);
	EXPECT_EQ(pLayer->Values()[0], 10.0f);
	EXPECT_EQ(pLayer->Values()[1], 13.0f);
}

TEST_F(LogResampleTest, IntervalGridOverARange)
{
	struct Case
	{
		double interval, offset;
		bool explicitRange;
		DmeTime_t start, end;
		std::vector<int> times;
		int first, last;
	};
	const DmeTime_t openStart = DMETIME_MINTIME, openEnd = DMETIME_MAXTIME;
	const Case cases[] = {
		{0.25, 0, false, DmeTime_t(2500), DmeTime_t(7500), {0, 1000, 2000, 2500, 5000, 7500, 8000, 9000, 10000}, 3, 5},
		{0.25, 0, false, openStart, openEnd, {0, 2500, 5000, 7500, 10000}, 0, 4},
		{0.3, 0.05, false, DmeTime_t(2500), DmeTime_t(7500),
			{0, 1000, 2000, 2500, 3500, 6500, 7500, 8000, 9000, 10000}, 3, 6},
		{0.1, 0, false, DmeTime_t(2000), DmeTime_t(3000), {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000,
			10000}, 2, 3},
		{0.25, 0, false, DmeTime_t(12000), DmeTime_t(13000),
			{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 12000, 12500, 13000}, 11, 13},
		{0.25, 0, false, DmeTime_t(-3000), DmeTime_t(-1000),
			{-3000, -2500, -1000, 0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}, 0, 2},
	};
	for (const Case& c : cases)
	{
		CDmeFloatLog* pLog = NewLog<float>();
		CDmeFloatLogLayer* pLayer = ElevenKeys(pLog);
		int first = -7, last = -7;
		pLayer->ResampleAtInterval(c.interval, c.offset, c.explicitRange, c.start, c.end, &first, &last);
		EXPECT_EQ(TimesOf(pLayer), c.times) << c.interval << " " << c.start.GetTenthsOfMS();
		EXPECT_EQ(first, c.first) << c.interval << " " << c.start.GetTenthsOfMS();
		EXPECT_EQ(last, c.last) << c.interval << " " << c.start.GetTenthsOfMS();
		// Values are the layer's own curve at the new times.
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
		{
			const int t = pLayer->GetKeyTime(i).GetTenthsOfMS();
			const float expected = t < 0 ? 0.0f : t > 10000 ? 10.0f : static_cast<float>(t) / 1000.0f;
			EXPECT_FLOAT_EQ(pLayer->Values()[i], expected) << t;
		}
	}
}

TEST_F(LogResampleTest, IntervalEdgesAndRefusals)
{
	CDmeFloatLogLayer* pEmpty = NewLog<float>()->GetTypedLayer(0);
	int first = -7, last = -7;
	pEmpty->ResampleAtInterval(0.25, 0, false, DmeTime_t(0), DmeTime_t(10000), &first, &last);
	EXPECT_EQ(pEmpty->GetKeyCount(), 0);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(last, -1);
	pEmpty->ResampleAtInterval(0.25, 0, true, DmeTime_t(0), DmeTime_t(10000), &first, &last);
	EXPECT_EQ(TimesOf(pEmpty), (std::vector<int>{0, 2500, 5000, 7500, 10000}));

	CDmeFloatLogLayer* pSingle = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pSingle, {{5000, 3.0f}});
	pSingle->ResampleAtInterval(0.25, 0, false, DMETIME_MINTIME, DMETIME_MAXTIME, &first, &last);
	EXPECT_EQ(TimesOf(pSingle), (std::vector<int>{5000}));
	EXPECT_EQ(first, 0);
	EXPECT_EQ(last, 0);

	// An open bound with an explicit range: only decompressed, outputs untouched.
	first = last = -7;
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pLayer = ElevenKeys(pLog);
	pLayer->ResampleAtInterval(0.25, 0, true, DMETIME_MINTIME, DmeTime_t(5000), &first, &last);
	EXPECT_EQ(pLayer->GetKeyCount(), 11);
	EXPECT_EQ(first, -7);

	// A grid that is none, or a range backwards: the layer keeps its keys, with a warning.
	struct Refusal
	{
		double interval;
		int start, end;
	};
	for (const Refusal& r : {Refusal{0.0, 0, 10000}, Refusal{-0.5, 0, 10000}, Refusal{0.25, 9000, 1000}})
	{
		testsupport::CLogCapture log;
		pLayer->ResampleAtInterval(r.interval, 0, false, DmeTime_t(r.start), DmeTime_t(r.end), nullptr, nullptr);
		EXPECT_TRUE(log.Has("ResampleAtInterval:")) << r.interval;
		EXPECT_EQ(pLayer->GetKeyCount(), 11) << r.interval;
	}
}

TEST_F(LogResampleTest, FrameRateRows)
{
	struct Case
	{
		uint16 frames, ticks;
		std::vector<int> keys, resampled;
	};
	std::vector<int> twentyFour;
	for (int k = 0; k <= 25; ++k)
		twentyFour.push_back(k == 0 ? 0 : static_cast<int>(k * 10000.0 / 24.0 + 0.5));
	const Case cases[] = {
		{3, 1000, {0, 1000}, {0, 333, 667, 1000, 1333}},
		{3, 1000, {100, 1100}, {100, 333, 667, 1000, 1333}},
		{3, 1000, {332, 667}, {332, 333, 667}},
		{3, 1000, {250}, {250, 333}},
		{24, 10000, {0, 10000}, twentyFour},
	};
	for (const Case& c : cases)
	{
		CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
		std::vector<std::pair<int, float>> keys;
		for (int t : c.keys)
			keys.emplace_back(t, static_cast<float>(t));
		SetKeys<float>(pLayer, keys);
		pLayer->ResampleAtFrameRate(TickFrameRate_t{c.frames, c.ticks});
		EXPECT_EQ(TimesOf(pLayer), c.resampled) << c.frames << "/" << c.ticks << " from " << c.keys[0];
	}

	// A zero in the rate: the layer keeps its keys, with a warning.
	CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pLayer, {{0, 0.0f}, {1000, 1.0f}});
	for (const TickFrameRate_t rate : {TickFrameRate_t{0, 1000}, TickFrameRate_t{3, 0}})
	{
		testsupport::CLogCapture log;
		pLayer->ResampleAtFrameRate(rate);
		EXPECT_TRUE(log.Has("ResampleAtFrameRate:"));
		EXPECT_EQ(TimesOf(pLayer), (std::vector<int>{0, 1000}));
	}
}

TEST_F(LogResampleTest, LogResamplesEveryLayer)
{
	CDmeFloatLog* pLog = NewLog<float>();
	SetKeys<float>(pLog->GetTypedLayer(0), {{0, 0.0f}, {1000, 1.0f}});
	CDmeFloatLogLayer* pTop = static_cast<CDmeFloatLogLayer*>(pLog->AddNewLayer(true));
	ASSERT_NE(pTop, nullptr);
	SetKeys<float>(pTop, {{100, 0.0f}, {1100, 1.0f}});
	pLog->ResampleAtFrameRate(TickFrameRate_t{3, 1000});
	EXPECT_EQ(TimesOf(pLog->GetTypedLayer(0)), (std::vector<int>{0, 333, 667, 1000, 1333}));
	EXPECT_EQ(TimesOf(pTop), (std::vector<int>{100, 333, 667, 1000, 1333}));
	pLog->ResampleAtInterval(0.05, 0);
	EXPECT_EQ(TimesOf(pTop), (std::vector<int>{100, 500, 1000, 1333}));
}
