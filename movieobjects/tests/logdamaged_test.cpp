// Layers as a damaged file can bring them: times out of order or repeated, arrays of unequal counts, fewer curve
// types than keys. Reads stay among the keys' values and the operations that rebuild a layer leave it whole.
#include "logtestlayers.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
class LogDamagedTest : public LogTest
{
protected:
	// One damaged shape: key times as stored, values as stored (possibly fewer or more than times), and whether
	// the log has a curve info whose layer holds only two curve types.
	struct DamagedShape_t
	{
		const char* name;
		std::vector<int> ticks;
		std::vector<float> values;
		bool curveInfo;
	};
	static std::vector<DamagedShape_t> Shapes()
	{
		return {
			{"unsorted", {0, 300, 100, 100, 200, 50, 250, 250}, {1, 4, 5, 2, 3, 5, 1, 4}, false},
			{"repeated", {0, 100, 100, 100, 200, 200, 300, 400}, {1, 4, 5, 2, 3, 5, 1, 4}, false},
			{"fewer values", {0, 40, 100, 110, 200, 210, 250, 290}, {1, 4, 5, 2, 3}, false},
			{"more values", {0, 40, 100, 110, 200}, {1, 4, 5, 2, 3, 5, 1, 4}, false},
			{"unsorted, fewer values", {0, 300, 100, 100, 200, 50, 250, 250}, {1, 4, 5, 2}, false},
			{"fewer curve types", {0, 40, 100, 110, 200, 210, 250, 290}, {1, 4, 5, 2, 3, 5, 1, 4}, true},
		};
	}
	static CDmeFloatLog* MakeDamagedLog(const DamagedShape_t& shape)
	{
		CDmeFloatLog* pLog = NewLog<float>();
		if (shape.curveInfo)
			NewCurveInfo<float>(pLog);
		CDmeFloatLogLayer* pLayer = pLog->GetTypedLayer(0);
		StoreArrays(pLayer, shape);
		if (shape.curveInfo)
			SetCurveTypes(pLayer, {0x0101, 0x0f0f});
		return pLog;
	}
	static void StoreArrays(CDmeLogLayer* pLayer, const DamagedShape_t& shape)
	{
		std::vector<DmeTime_t> times;
		for (int t : shape.ticks)
			times.push_back(DmeTime_t(t));
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), static_cast<int>(times.size()));
		CDmArrayAttributeOp<float>(pLayer->FindAttribute("values"))
			.CopyArray(shape.values.data(), static_cast<int>(shape.values.size()));
	}
	static std::pair<float, float> RangeOf(const DamagedShape_t& shape)
	{
		const size_t n = std::min(shape.ticks.size(), shape.values.size());
		const auto [lo, hi] = std::minmax_element(shape.values.begin(), shape.values.begin() + static_cast<long>(n));
		return {*lo, *hi};
	}
	static void ExpectWhole(const CDmeFloatLogLayer* pLayer, const std::string& what)
	{
		EXPECT_EQ(pLayer->Values().Count(), pLayer->GetKeyCount()) << what;
		if (pLayer->IsUsingCurveTypes())
		{
			EXPECT_EQ(pLayer->CurveTypes().Count(), pLayer->GetKeyCount()) << what;
		}
	}
	static void ExpectAscending(const CDmeLogLayer* pLayer, const std::string& what)
	{
		for (int i = 1; i < pLayer->GetKeyCount(); ++i)
			EXPECT_LT(pLayer->GetKeyTime(i - 1), pLayer->GetKeyTime(i)) << what << " key " << i;
	}
};
} // namespace

TEST_F(LogDamagedTest, ReadsStayAmongTheValuesTheKeysHold)
{
	// Without a curve info a read is a key's value or a mix of two neighbouring keys, so it never leaves the range of
	// the values the keys hold (all above 0, so a read past the values shows), wherever the times lie.
	for (const DamagedShape_t& shape : Shapes())
	{
		if (shape.curveInfo)
			continue;
		CDmeFloatLog* pLog = MakeDamagedLog(shape);
		CDmeFloatLogLayer* pLayer = pLog->GetTypedLayer(0);
		const auto [lo, hi] = RangeOf(shape);
		for (int pass = 0; pass < 2; ++pass)
		{
			for (int i = 0; i <= 90; ++i)
			{
				const int t = pass == 0 ? -50 + 5 * i : 400 - 5 * i; // rising, then falling reads
				const float v = pLayer->GetValue(DmeTime_t(t));
				EXPECT_GE(v, lo) << shape.name << " at " << t;
				EXPECT_LE(v, hi) << shape.name << " at " << t;
				EXPECT_EQ(pLog->GetValue(DmeTime_t(t)), v) << shape.name << " at " << t;
			}
		}
	}
}

TEST_F(LogDamagedTest, FlatteningGivesAscendingKeysWithOneValueEach)
{
	// Every merged key goes in through the key writer that drops the keys at or after it, so the flattened base layer
	// is ordered and whole whatever its layers held.
	for (const DamagedShape_t& shape : Shapes())
	{
		for (const int flags : {0, 1})
		{
			CDmeFloatLog* pLog = MakeDamagedLog(shape);
			CDmeLogLayer* pTop = pLog->AddNewLayer(false);
			DamagedShape_t upper = shape;
			for (int& t : upper.ticks)
				t = t / 2 + 60;
			StoreArrays(pTop, upper);
			pLog->FlattenLayers(0.0f, flags);
			ASSERT_EQ(pLog->GetNumLayers(), 1) << shape.name;
			const CDmeFloatLogLayer* pBase = pLog->GetTypedLayer(0);
			const std::string what = std::string(shape.name) + (flags ? " without helper keys" : "");
			EXPECT_GT(pBase->GetKeyCount(), 0) << what;
			ExpectWhole(pBase, what);
			ExpectAscending(pBase, what);
		}
	}
}

TEST_F(LogDamagedTest, RebuildingOperationsLeaveOneValuePerKey)
{
	// The operations that rewrite a layer's arrays as a whole hand back as many values (and curve types, where the
	// log keeps them) as times, whatever counts they were given.
	LogTimeSelection selection;
	selection.SelectionTimes[0] = DmeTime_t(20);
	selection.SelectionTimes[1] = DmeTime_t(60);
	selection.SelectionTimes[2] = DmeTime_t(160);
	selection.SelectionTimes[3] = DmeTime_t(260);
	selection.FalloffInCurveType = 1;
	selection.FalloffOutCurveType = 2;
	selection.ResampleInterval = DmeTime_t(7);
	for (const DamagedShape_t& shape : Shapes())
	{
		const std::string name = shape.name;
		{
			CDmeFloatLog* pLog = MakeDamagedLog(shape);
			CDmeFloatLogLayer* pOutput = static_cast<CDmeFloatLogLayer*>(pLog->CreateDetachedLayer());
			CDmeFloatLogLayer* pTarget = static_cast<CDmeFloatLogLayer*>(pLog->CreateDetachedLayer());
			StoreArrays(pTarget, shape);
			pLog->BlendLayersUsingTimeSelection(selection, pLog->GetTypedLayer(0), pTarget, pOutput);
			EXPECT_EQ(pOutput->Values().Count(), pOutput->GetKeyCount()) << name << " blend";
			EXPECT_GT(pOutput->GetKeyCount(), 4) << name << " blend";
		}
		{
			CDmeFloatLog* pLog = MakeDamagedLog(shape);
			pLog->GetTypedLayer(0)->RemoveRedundantKeys(0.01f, false);
			ExpectWhole(pLog->GetTypedLayer(0), name + " redundant keys");
		}
		{
			CDmeFloatLog* pLog = MakeDamagedLog(shape);
			int first = -1, last = -1;
			pLog->GetTypedLayer(0)->ResampleAtInterval(0.0013, 0.0, true, DmeTime_t(0), DmeTime_t(300), &first, &last);
			ExpectWhole(pLog->GetTypedLayer(0), name + " resample");
			ExpectAscending(pLog->GetTypedLayer(0), name + " resample");
		}
		{
			CDmeFloatLog* pLog = MakeDamagedLog(shape);
			CDmeFloatLogLayer* pCopy = static_cast<CDmeFloatLogLayer*>(pLog->CreateDetachedLayer());
			pCopy->CopyPartialLayer(pLog->GetTypedLayer(0), DmeTime_t(50), DmeTime_t(250), true);
			EXPECT_EQ(pCopy->Values().Count(), pCopy->GetKeyCount()) << name << " partial copy";
			pCopy->CopyReversedLayer(pLog->GetTypedLayer(0), DmeTime_t(500));
			EXPECT_EQ(pCopy->Values().Count(), pCopy->GetKeyCount()) << name << " reversed copy";
		}
	}
}

TEST_F(LogDamagedTest, EditsOfPartOfALayerLeaveOneValuePerKey)
{
	// Resampling a stretch inside the keys, trimming to a range and resampling at a frame rate edit the arrays in
	// place; each key's time must keep its own value (and curve type), whatever counts the file gave. Where the
	// stored times ascend and no curve is read, the keys the edit leaves alone (outside the resampled stretch, inside
	// the trimmed range) also still play their own values.
	for (const DamagedShape_t& shape : Shapes())
	{
		const std::string name = shape.name;
		const bool bPlainRead = !shape.curveInfo && std::is_sorted(shape.ticks.begin(), shape.ticks.end()) &&
			std::adjacent_find(shape.ticks.begin(), shape.ticks.end()) == shape.ticks.end();
		const size_t keys = std::min(shape.ticks.size(), shape.values.size());
		const auto expectKeysPlayed = [&](const CDmeFloatLogLayer* pLayer, bool bInside, const std::string& what) {
			for (size_t k = 0; bPlainRead && k < keys; ++k)
			{
				const int t = shape.ticks[k];
				if ((t >= 30 && t <= 120) == bInside)
				{
					EXPECT_EQ(pLayer->GetValue(DmeTime_t(t)), shape.values[k]) << what << " at " << t;
				}
			}
		};
		{
			CDmeFloatLogLayer* pLayer = MakeDamagedLog(shape)->GetTypedLayer(0);
			int first = -1, last = -1;
			pLayer->ResampleAtInterval(0.0013, 0.0, true, DmeTime_t(30), DmeTime_t(120), &first, &last);
			ExpectWhole(pLayer, name + " partial resample");
			expectKeysPlayed(pLayer, false, name + " partial resample");
		}
		{
			CDmeFloatLogLayer* pLayer = MakeDamagedLog(shape)->GetTypedLayer(0);
			pLayer->TrimKeysToTimeRange(DmeTime_t(30), DmeTime_t(120));
			ExpectWhole(pLayer, name + " trim");
			expectKeysPlayed(pLayer, true, name + " trim");
		}
		{
			CDmeFloatLog* pLog = MakeDamagedLog(shape);
			pLog->GetTypedLayer(0)->ResampleAtFrameRate(TickFrameRate_t(3, 1000));
			ExpectWhole(pLog->GetTypedLayer(0), name + " frame rate");
		}
		{
			// A recorded key's curve type belongs to that key, not to the first key without one.
			CDmeFloatLogLayer* pLayer = MakeDamagedLog(shape)->GetTypedLayer(0);
			pLayer->SetKey(DmeTime_t(500), 9.0f, 0x0606, true);
			ExpectWhole(pLayer, name + " recording");
			if (pLayer->IsUsingCurveTypes())
			{
				EXPECT_EQ(pLayer->GetKeyCurveType(pLayer->GetKeyCount() - 1), 0x0606) << name << " recording";
			}
		}
	}
}

TEST_F(LogDamagedTest, BlendingSamplesIntoASelectionLeavesOneValuePerKeyInOrder)
{
	// Samples merged into the keys of a selection from 150 to 300: keys the file gave no value (or no curve type)
	// must not keep a place among the merged keys, where they would break the order of the times or leave the new
	// keys without their values.
	const DmeTime_t selection[4] = {DmeTime_t(150), DmeTime_t(205), DmeTime_t(260), DmeTime_t(300)};
	CUtlVector<DmeTime_t> sampleTimes;
	sampleTimes.AddToTail(DmeTime_t(220));
	sampleTimes.AddToTail(DmeTime_t(270));
	CUtlVector<float> sampleValues;
	sampleValues.AddToTail(9.0f);
	sampleValues.AddToTail(9.0f);
	for (const DamagedShape_t& shape : Shapes())
	{
		const std::string name = shape.name;
		CDmeFloatLogLayer* pLayer = MakeDamagedLog(shape)->GetTypedLayer(0);
		pLayer->BlendTypedValuesUsingTimeSelection(selection, sampleTimes, sampleValues, 1.0f, 7);
		ExpectWhole(pLayer, name);
		// Where the stored times rise, the merged ones rise too, and inside the hold a key takes the sample.
		if (std::adjacent_find(shape.ticks.begin(), shape.ticks.end(), std::greater_equal<>()) != shape.ticks.end())
			continue;
		ExpectAscending(pLayer, name);
		const int k = pLayer->FindKey(DmeTime_t(220));
		ASSERT_GE(k, 0) << name;
		EXPECT_EQ(pLayer->GetKeyTime(k), DmeTime_t(220)) << name;
		EXPECT_EQ(pLayer->Values()[k], 9.0f) << name;
	}
}

TEST_F(LogDamagedTest, AnExplicitResampleRangeWithAnOpenEndLeavesTheArraysAsTheyAre)
{
	// A resampling refused for its open range ends changes nothing, not even the entries past the keys.
	for (const DamagedShape_t& shape : Shapes())
	{
		for (const bool openStart : {true, false})
		{
			CDmeFloatLogLayer* pLayer = MakeDamagedLog(shape)->GetTypedLayer(0);
			const int times = pLayer->GetKeyCount(), values = pLayer->Values().Count();
			const int curveTypes = pLayer->CurveTypes().Count();
			int first = 17, last = 17;
			pLayer->ResampleAtInterval(0.0013, 0.0, true, openStart ? DMETIME_MINTIME : DmeTime_t(30),
				openStart ? DmeTime_t(120) : DMETIME_MAXTIME, &first, &last);
			const std::string what = std::string(shape.name) + (openStart ? " open start" : " open end");
			EXPECT_EQ(pLayer->GetKeyCount(), times) << what;
			EXPECT_EQ(pLayer->Values().Count(), values) << what;
			EXPECT_EQ(pLayer->CurveTypes().Count(), curveTypes) << what;
			EXPECT_EQ(first, 17) << what;
			EXPECT_EQ(last, 17) << what;
		}
	}
}
