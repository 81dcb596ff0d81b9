// Finding keys from the cached key, inserting them in time order within a tolerance, and the keys made at a time
// (or at a time selection's four times) without changing what the layer plays.
#include "logkeystest.h"

#include <movieobjects/dmecurveinfo.h>

namespace
{
class LogKeySearchTest : public LogKeysTest
{
};

TEST_F(LogKeySearchTest, FindKeyWalksFromTheCachedKeyBothWays)
{
	CDmeFloatLogLayer* pLayer = NewLayer<float>({0, 100, 200, 300}, {0, 1, 2, 3});
	const struct
	{
		int time;
		int key;
		int hintAfter;
	} rows[] = {
		{150, 1, 1},  // forward from 0
		{300, 3, 3},  // on to the last key
		{5000, 3, 3}, // after the last key: the last index
		{100, 1, 1},  // backwards from a later hint
		{-5, -1, 1},  // before the first key: none, the hint stays
		{0, 0, 0},
	};
	for (const auto& row : rows)
	{
		EXPECT_EQ(pLayer->FindKey(DmeTime_t(row.time)), row.key) << row.time;
		EXPECT_EQ(pLayer->GetLastKeyHint(), row.hintAfter) << row.time;
	}

	CDmeFloatLogLayer* pEmpty = NewLayer<float>({}, {});
	EXPECT_EQ(pEmpty->FindKey(DmeTime_t(0)), -1);
	EXPECT_EQ(pEmpty->GetLastKeyHint(), 0);
}

// Over rising times (some shared) the search finds the last key at or before the time whatever the distance from
// the cached key, and leaves the cache on it: reads hop far forward and back across 1,000 keys.
TEST_F(LogKeySearchTest, FindKeyFindsTheLastKeyAtOrBeforeTheTimeFromAnyCachedKey)
{
	std::vector<DmeTime_t> times;
	std::vector<int> values;
	for (int i = 0; i < 1000; ++i)
	{
		times.push_back(DmeTime_t(10 * (i / 3) + (i % 3 == 2 ? 5 : 0))); // 0 0 5 10 10 15 ...
		values.push_back(i);
	}
	CDmeIntLogLayer* pLayer = NewLayer<int>({}, {});
	CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), 1000);
	CDmArrayAttributeOp<int>(pLayer->FindAttribute("values")).CopyArray(values.data(), 1000);
	const auto lastAtOrBefore = [&](int ticks) {
		int k = -1;
		for (int i = 0; i < 1000; ++i)
			if (times[i].GetTenthsOfMS() <= ticks)
				k = i;
		return k;
	};
	int hint = pLayer->GetLastKeyHint();
	for (const int ticks : {3300, 3301, 3305, 10, 0, 4, 5, 3329, 3330, 99999, -1, 1700, 1695, 1690, 1689, 2, 3000, 5})
	{
		const int expected = lastAtOrBefore(ticks);
		EXPECT_EQ(pLayer->FindKey(DmeTime_t(ticks)), expected) << ticks;
		if (expected >= 0)
			hint = expected;
		EXPECT_EQ(pLayer->GetLastKeyHint(), hint) << ticks;
		EXPECT_EQ(pLayer->GetValue(DmeTime_t(ticks)), expected >= 0 ? expected : 0) << ticks;
	}
}

TEST_F(LogKeySearchTest, FindKeyTakesAnyHintEvenOneLeftOutsideTheKeys)
{
	CDmeIntLogLayer* pLayer = NewLayer<int>({0, 100, 200, 300, 400}, {0, 1, 2, 3, 4});
	EXPECT_EQ(pLayer->FindKey(DmeTime_t(400)), 4);
	// Keys removed behind the search's back leave the hint past the end: the search starts from the last key.
	CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).RemoveMultiple(2, 3);
	CDmArrayAttributeOp<int>(pLayer->FindAttribute("values")).RemoveMultiple(2, 3);
	EXPECT_EQ(pLayer->FindKey(DmeTime_t(150)), 1);
	EXPECT_EQ(pLayer->GetLastKeyHint(), 1);
}

TEST_F(LogKeySearchTest, FindOrAddKeyReturnsTheNearestKeyWithinToleranceElseInsertsInOrder)
{
	const struct
	{
		int time;
		int tolerance;
		int index;
		std::vector<int> times;
	} rows[] = {
		{100, 0, 0, {100, 120}},        // exact: found, nothing changes
		{104, 5, 0, {100, 120}},        // within 5 of 100
		{116, 5, 1, {100, 120}},        // within 5 of 120
		{110, 5, 1, {100, 110, 120}},   // 10 from both: inserted between
		{100, -1, 1, {100, 100, 120}},  // a negative tolerance always inserts, after the equal key
		{50, 0, 0, {50, 100, 120}},     // before the first
		{500, 0, 2, {100, 120, 500}},   // after the last
	};
	for (const auto& row : rows)
	{
		CDmeFloatLogLayer* pLayer = NewLayer<float>({100, 120}, {1.0f, 2.0f});
		EXPECT_EQ(pLayer->FindOrAddKey(DmeTime_t(row.time), row.tolerance, 9.0f, 0), row.index) << row.time;
		EXPECT_EQ(Times(pLayer), row.times) << row.time;
		// A found key keeps its value; a new one holds the given value.
		const bool bInserted = row.times.size() == 3;
		EXPECT_EQ(Values(pLayer)[row.index], bInserted ? 9.0f : (row.index == 0 ? 1.0f : 2.0f)) << row.time;
	}

	CDmeFloatLogLayer* pEmpty = NewLayer<float>({}, {});
	EXPECT_EQ(pEmpty->FindOrAddKey(DmeTime_t(7), 0, 3.0f, 0), 0);
	EXPECT_EQ(Times(pEmpty), std::vector<int>({7}));
}

TEST_F(LogKeySearchTest, FindOrAddKeyDecompressesFirstEvenWhenTheKeyIsThere)
{
	// Decompressed keys lie within one quantisation step (128 / 32767 here) of the plain values on every channel.
	const std::vector<Vec3D<float>> plain = {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}, {-4, 0, 8}};
	for (const bool bExisting : {true, false})
	{
		CDmeVector3LogLayer* pLayer = NewLayer<Vec3D<float>>({0, 100, 200, 300}, {});
		CDmArrayAttributeOp<Vec3D<float>>(pLayer->FindAttribute("values")).CopyArray(plain.data(), 4);
		pLayer->Compress();
		ASSERT_TRUE(pLayer->IsCompressed());
		const int time = bExisting ? 200 : 250;
		EXPECT_EQ(pLayer->FindOrAddKey(DmeTime_t(time), 0, Vec3D<float>(7, 7, 7), 0), bExisting ? 2 : 3);
		EXPECT_FALSE(pLayer->IsCompressed()) << time;
		std::vector<Vec3D<float>> expected = plain;
		if (!bExisting)
			expected.insert(expected.begin() + 3, Vec3D<float>(7, 7, 7));
		ASSERT_EQ(Values(pLayer).size(), expected.size()) << time;
		for (size_t i = 0; i < expected.size(); ++i)
		{
			for (int c = 0; c < 3; ++c)
				EXPECT_NEAR(Values(pLayer)[i][c], expected[i][c], 128.0f / 32767.0f) << time << " key " << i;
		}
	}
}

TEST_F(LogKeySearchTest, NewKeysGetCurveTypesOnlyWhileTheLogHasACurveInfo)
{
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pLayer = pLog->GetTypedTopLayer();
	pLayer->FindOrAddKey(DmeTime_t(0), 0, 1.0f, 5);
	EXPECT_TRUE(CurveTypes(pLayer).empty());

	pLog->GetOrCreateCurveInfo();
	pLayer->FindOrAddKey(DmeTime_t(100), 0, 1.0f, 5);
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({0, 5}));
	// StoreKey writes the caller's curve type on an existing key too.
	EXPECT_EQ(pLayer->StoreKey(DmeTime_t(0), 4.0f, 7, false), 0);
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({7, 5}));
	EXPECT_EQ(Values(pLayer), std::vector<float>({4.0f, 1.0f}));
}

TEST_F(LogKeySearchTest, StoreKeyOverwritesOrForcesASecondKeyAtTheSameTime)
{
	CDmeIntLogLayer* pLayer = NewLayer<int>({0, 100}, {1, 2});
	EXPECT_EQ(pLayer->StoreKey(DmeTime_t(100), 5, 0, false), 1);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 100}));
	EXPECT_EQ(Values(pLayer), std::vector<int>({1, 5}));
	EXPECT_EQ(pLayer->StoreKey(DmeTime_t(100), 6, 0, true), 2);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 100, 100}));
	EXPECT_EQ(Values(pLayer), std::vector<int>({1, 5, 6}));
}

// Many keys stored at once leave the layer as storing them one after the other does: in time order, a key at an
// existing time taking the value written last there and curve type 0, the untouched keys keeping theirs; a layer
// whose times do not rise takes them one by one.
TEST_F(LogKeySearchTest, StoringManyKeysAtOnceEqualsStoringThemInTurn)
{
	const std::vector<int> writeTimes = {150, 100, -50, 150, 300, 200, 100};
	const std::vector<int> writeValues = {1, 2, 3, 4, 5, 6, 7};
	CUtlVector<DmeTime_t> times;
	CUtlVector<int> values;
	for (size_t i = 0; i < writeTimes.size(); ++i)
	{
		times.AddToTail(DmeTime_t(writeTimes[i]));
		values.AddToTail(writeValues[i]);
	}
	const struct
	{
		const char* name;
		std::vector<int> times;
		std::vector<int> values;
	} rows[] = {
		{"ordered", {0, 100, 200}, {10, 20, 30}},
		{"empty", {}, {}},
		{"unsorted", {200, 0, 100, 100}, {30, 10, 20, 25}},
	};
	for (const auto& row : rows)
	{
		CDmeIntLogLayer* pAtOnce = nullptr;
		CDmeIntLogLayer* pInTurn = nullptr;
		for (CDmeIntLogLayer** ppLayer : {&pAtOnce, &pInTurn})
		{
			CDmeIntLog* pLog = NewLog<int>();
			pLog->GetOrCreateCurveInfo()->SetDefaultCurveType(9);
			*ppLayer = pLog->GetTypedTopLayer();
			std::vector<DmeTime_t> t;
			for (int ticks : row.times)
				t.push_back(DmeTime_t(ticks));
			CDmArrayAttributeOp<DmeTime_t>((*ppLayer)->FindAttribute("times")).CopyArray(t.data(), int(t.size()));
			CDmArrayAttributeOp<int>((*ppLayer)->FindAttribute("values")).CopyArray(row.values.data(), int(t.size()));
			std::vector<int> curveTypes;
			for (size_t i = 0; i < t.size(); ++i)
				curveTypes.push_back(5 + int(i));
			CDmArrayAttributeOp<int>((*ppLayer)->FindAttribute("curvetypes")).CopyArray(curveTypes.data(), int(t.size()));
		}
		pAtOnce->StoreKeys(times, values);
		for (int i = 0; i < times.Count(); ++i)
			pInTurn->StoreKey(times[i], values[i], 0, false);
		EXPECT_EQ(Times(pAtOnce), Times(pInTurn)) << row.name;
		EXPECT_EQ(Values(pAtOnce), Values(pInTurn)) << row.name;
		EXPECT_EQ(CurveTypes(pAtOnce), CurveTypes(pInTurn)) << row.name;
	}

	// In a layer of rising times, spelled out.
	CDmeIntLog* pLog = NewLog<int>();
	pLog->GetOrCreateCurveInfo();
	CDmeIntLogLayer* pLayer = pLog->GetTypedTopLayer();
	Fill(pLayer, {0, 100, 200, 250}, {10, 20, 30, 40});
	const int curveTypes[] = {5, 6, 7, 8};
	CDmArrayAttributeOp<int>(pLayer->FindAttribute("curvetypes")).CopyArray(curveTypes, 4);
	pLayer->StoreKeys(times, values);
	EXPECT_EQ(Times(pLayer), std::vector<int>({-50, 0, 100, 150, 200, 250, 300}));
	EXPECT_EQ(Values(pLayer), std::vector<int>({3, 10, 7, 4, 6, 40, 5}));
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({0, 5, 0, 0, 0, 8, 0}));
}

TEST_F(LogKeySearchTest, InsertedKeysHoldWhatTheLayerPlayedThere)
{
	CDmeFloatLogLayer* pFloats = NewLayer<float>({0, 10000}, {0.0f, 1.0f});
	EXPECT_EQ(pFloats->FindOrAddKeyAtTime(DmeTime_t(2500), 0), 1);
	EXPECT_EQ(Times(pFloats), std::vector<int>({0, 2500, 10000}));
	EXPECT_FLOAT_EQ(Values(pFloats)[1], 0.25f);
	for (int t : {0, 1000, 2500, 6000, 10000})
		EXPECT_FLOAT_EQ(pFloats->GetValue(DmeTime_t(t)), t / 10000.0f) << t;

	// Ints step: the new key holds the key before it.
	CDmeIntLogLayer* pInts = NewLayer<int>({0, 10000}, {3, 8});
	EXPECT_EQ(pInts->FindOrAddKeyAtTime(DmeTime_t(2500), 0), 1);
	EXPECT_EQ(Values(pInts), std::vector<int>({3, 3, 8}));

	// An existing key keeps its place and count and takes the curve type.
	CDmeFloatLog* pLog = NewLog<float>();
	pLog->GetOrCreateCurveInfo();
	Fill(pLog->GetTypedTopLayer(), {0, 100}, {1.0f, 2.0f});
	pLog->GetTypedTopLayer()->ResetCurveTypes(true, 0);
	EXPECT_EQ(pLog->FindOrAddKeyAtTime(DmeTime_t(100), 6), 1);
	EXPECT_EQ(Times(pLog->GetTypedTopLayer()).size(), 2u);
	EXPECT_EQ(CurveTypes(pLog->GetTypedTopLayer()), std::vector<int>({0, 6}));
}

TEST_F(LogKeySearchTest, TheLogInsertsIntoItsTopLayerOnly)
{
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pBase = pLog->GetTypedTopLayer();
	Fill(pBase, {0, 100}, {1.0f, 2.0f});
	auto* pTop = static_cast<CDmeFloatLogLayer*>(pLog->AddNewLayer(false));
	EXPECT_EQ(pLog->FindOrAddKeyAtTime(DmeTime_t(50), 0), 0);
	EXPECT_EQ(Times(pTop), std::vector<int>({50}));
	EXPECT_EQ(Times(pBase), std::vector<int>({0, 100}));

	pLog->RemoveTopLayer();
	pLog->RemoveTopLayer();
	EXPECT_EQ(pLog->FindOrAddKeyAtTime(DmeTime_t(50), 0), -1);
}

TEST_F(LogKeySearchTest, InsertKeyFromLayerTakesTheOtherLayersValueAtItsTime)
{
	CDmeFloatLogLayer* pSource = NewLayer<float>({0, 100}, {0.0f, 10.0f});
	CDmeFloatLogLayer* pLayer = NewLayer<float>({0}, {5.0f});
	pLayer->InsertKeyFromLayer(DmeTime_t(200), pSource, DmeTime_t(50));
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 200}));
	EXPECT_EQ(Values(pLayer), std::vector<float>({5.0f, 5.0f}));
	// A layer of another value type gives nothing.
	pLayer->InsertKeyFromLayer(DmeTime_t(300), NewLayer<int>({0}, {1}), DmeTime_t(0));
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 200}));
}

TEST_F(LogKeySearchTest, TimeSelectionKeysComeInTheOrderOfTheFourTimes)
{
	struct Case
	{
		const char* name;
		int times[4];
		std::vector<int> keysBefore;
		std::vector<int> keysAfter;
		int indices[4];
	};
	const int mn = -2147483647, mx = 2147483647;
	const Case cases[] = {
		{"inside", {1000, 2000, 3000, 4000}, {0, 5000}, {0, 1000, 2000, 3000, 4000, 5000}, {1, 2, 3, 4}},
		{"no left falloff", {2000, 2000, 3000, 4000}, {0, 5000}, {0, 1999, 2000, 3000, 4000, 5000}, {1, 2, 3, 4}},
		{"no right falloff", {1000, 2000, 3000, 3000}, {0, 5000}, {0, 1000, 2000, 2999, 3000, 5000}, {1, 2, 3, 4}},
		{"open left", {mn, mn, 3000, 4000}, {0, 5000}, {0, 3000, 4000, 5000}, {0, 0, 1, 2}},
		{"open right", {1000, 2000, mx, mx}, {0, 5000}, {0, 1000, 2000, 5000}, {1, 2, 3, 3}},
		{"open both, empty", {mn, mn, mx, mx}, {}, {0}, {0, 0, 0, 0}},
		{"open left, empty", {mn, mn, 3000, 4000}, {}, {3000, 4000}, {0, 0, 0, 1}},
		{"closed, empty", {1000, 2000, 3000, 4000}, {}, {1000, 2000, 3000, 4000}, {0, 1, 2, 3}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		CDmeFloatLogLayer* pLayer = NewLayer<float>({}, {});
		std::vector<DmeTime_t> before;
		for (int t : c.keysBefore)
			before.push_back(DmeTime_t(t));
		std::vector<float> values(before.size(), 1.0f);
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(before.data(), int(before.size()));
		CDmArrayAttributeOp<float>(pLayer->FindAttribute("values")).CopyArray(values.data(), int(values.size()));
		LogTimeSelection s;
		for (int i = 0; i < 4; ++i)
			s.SelectionTimes[i] = DmeTime_t(c.times[i]);
		int i0 = -9, i1 = -9, i2 = -9, i3 = -9;
		pLayer->InsertKeysForTimeSelection(&s, &i0, &i1, &i2, &i3, nullptr);
		EXPECT_EQ(Times(pLayer), c.keysAfter);
		EXPECT_EQ(i0, c.indices[0]);
		EXPECT_EQ(i1, c.indices[1]);
		EXPECT_EQ(i2, c.indices[2]);
		EXPECT_EQ(i3, c.indices[3]);
	}
}
} // namespace
