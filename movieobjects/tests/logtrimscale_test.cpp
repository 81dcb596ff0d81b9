// Where keys lie in time (a layer trimmed to a range, a log's times scaled or shifted) and whole key sets put into
// a layer (sample data taken back, all keys replaced).
#include "logkeystest.h"

#include <movieobjects/dmecurveinfo.h>

namespace
{
// Runs edits that touch many keys at once on small hand-filled layers and compares the times and
// values left behind. The fixture adds nothing to LogKeysTest but a name for the group. Trimming,
// adopting sample data and replacing all keys are called on a layer, while scaling and shifting
// are called on the log, which passes them to its layers and bookmarks. The tests also check what
// must stay as it was when an edit is refused.
class LogTrimScaleTest : public LogKeysTest
{
};

TEST_F(LogTrimScaleTest, TrimmingPutsKeysOnTheBoundsHoldingWhatTheLayerPlayedThere)
{
	// A bound between two keys gets the interpolated value: 50 lies halfway from 0 to 100, so it
	// holds 5. Bounds beyond the keys add none at -100 or 1000. Keys that all end before the start
	// become one key on the start with the last value, 30, while keys that all come after the end
	// are left alone.
	const struct
	{
		const char* name;
		int start;
		int end;
		std::vector<int> times;
		std::vector<float> values;
	} rows[] = {
		{"all inside", -100, 1000, {0, 100, 200, 300}, {0, 10, 20, 30}},
		{"both bounds between keys", 50, 250, {50, 100, 200, 250}, {5, 10, 20, 25}},
		{"keys on the bounds stay", 100, 200, {100, 200}, {10, 20}},
		{"all before the start", 500, 600, {500}, {30}},
		{"all after the end", -600, -500, {0, 100, 200, 300}, {0, 10, 20, 30}},
	};
	for (const auto& row : rows)
	{
		// Trimming changes the layer in place, so each row needs a new one.
		CDmeFloatLogLayer* pLayer = NewLayer<float>({0, 100, 200, 300}, {0, 10, 20, 30});
		pLayer->TrimKeysToTimeRange(DmeTime_t(row.start), DmeTime_t(row.end));
		EXPECT_EQ(Times(pLayer), row.times) << row.name;
		EXPECT_EQ(Values(pLayer), row.values) << row.name;
	}
}

TEST_F(LogTrimScaleTest, ScalingRoundsAndSettlesCollidingKeys)
{
	// Halves round up, and keys landing on one tick are then spread or dropped. In "room after", 3
	// and 4 both become 2, and the later moves to 3 because the next key is at 5. In "room
	// before", 7 and 8 both become 4 with nothing following, so the earlier moves back to 3. In
	// "halved", 0 1 1 has no free tick and loses a key. A negative scale would reverse the order,
	// so only the first key stays. 8388608 is 2^23, where a float stops holding fractions.
	const struct
	{
		const char* name;
		std::vector<int> before;
		float scale;
		std::vector<int> after;
	} rows[] = {
		{"halved", {0, 1, 2}, 0.5f, {0, 1}},
		{"doubled", {0, 10, 20}, 2.0f, {0, 20, 40}},
		{"zero", {0, 10, 20}, 0.0f, {0}},
		{"reversed", {0, 10, 20}, -1.0f, {0}},
		{"room after", {0, 3, 4, 10}, 0.5f, {0, 2, 3, 5}},
		{"room before", {0, 4, 7, 8}, 0.5f, {0, 2, 3, 4}},
		{"unit", {-8388608, 8388608}, 1.0f, {-8388608, 8388608}},
	};
	for (const auto& row : rows)
	{
		CDmeIntLog* pLog = NewLog<int>();
		CDmeIntLogLayer* pLayer = pLog->GetTypedTopLayer();
		std::vector<DmeTime_t> times;
		for (int t : row.before)
			times.push_back(DmeTime_t(t));
		std::vector<int> values(times.size(), 1);
		// The arrays are written directly, so the layer has exactly these times before scaling.
		// Key i is times[i] with values[i], so both arrays must have the same length.
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), int(times.size()));
		CDmArrayAttributeOp<int>(pLayer->FindAttribute("values")).CopyArray(values.data(), int(values.size()));
		pLog->ScaleTimes(row.scale);
		EXPECT_EQ(Times(pLayer), row.after) << row.name;
		EXPECT_EQ(Values(pLayer).size(), row.after.size()) << row.name;
	}
}

// A compressed layer keeps its block while scaling moves no key onto another; once keys collide it is decompressed
// before any key goes, so each kept key holds the value it decoded to.
TEST_F(LogTrimScaleTest, ScalingACompressedLayerDecompressesOnlyToRemoveKeys)
{
	CDmeVector3Log* pLog = NewLog<Vector>();
	CDmeVector3LogLayer* pLayer = pLog->GetTypedTopLayer();
	Fill(pLayer, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
		{Vector(0, 0, 1), Vector(1, 2, 1), Vector(2, 4, 1), Vector(3, 6, 1), Vector(4, 8, 1), Vector(5, 10, 1),
			Vector(6, 12, 1), Vector(7, 14, 1), Vector(8, 16, 1), Vector(9, 18, 1)});
	pLayer->Compress();
	ASSERT_TRUE(pLayer->IsCompressed());
	// Read before any scaling, so that the last check compares with what the block yields and not
	// with the vectors filled in.
	std::vector<Vector> decoded;
	for (int i = 0; i < 10; ++i)
		decoded.push_back(pLayer->GetKeyValueAt(i));

	pLog->ScaleTimes(2.0f);
	EXPECT_TRUE(pLayer->IsCompressed());
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));

	// 0 1 1 2 2 3 3 4 4 5: each later key of a pair finds no room and goes.
	pLog->ScaleTimes(0.25f);
	EXPECT_FALSE(pLayer->IsCompressed());
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 1, 2, 3, 4, 5}));
	// Keys 1 and 2 stood at 2 and 4, which scale to 0.5 and 1 and both round to 1. Key 1 stays and
	// key 2 goes; keys 4, 6 and 8 go the same way.
	EXPECT_EQ(Values(pLayer),
		std::vector<Vector>({decoded[0], decoded[1], decoded[3], decoded[5], decoded[7], decoded[9]}));
}

TEST_F(LogTrimScaleTest, ScalingAndShiftingMoveEveryLayerAndEveryBookmark)
{
	CDmeVector2Log* pLog = NewLog<Vec2D<float>>();
	Fill(pLog->GetTypedTopLayer(), {0, 100}, {Vec2D<float>(0, 0), Vec2D<float>(1, 1)});
	auto* pTop = static_cast<CDmeVector2LogLayer*>(pLog->AddNewLayer(false));
	Fill(pTop, {50, 300}, {Vec2D<float>(0, 0), Vec2D<float>(1, 1)});
	const DmeTime_t marks[] = {DmeTime_t(10), DmeTime_t(20)};
	CDmArrayAttributeOp<DmeTime_t>(pLog->FindAttribute("bookmarksX")).CopyArray(marks, 2);
	// Y gets just the first mark, so the two components have lists of different lengths and each
	// must be scaled by its own count.
	CDmArrayAttributeOp<DmeTime_t>(pLog->FindAttribute("bookmarksY")).CopyArray(marks, 1);

	pLog->ScaleTimes(3.0f);
	EXPECT_EQ(Times(pLog->GetTypedLayer(0)), std::vector<int>({0, 300}));
	EXPECT_EQ(Times(pTop), std::vector<int>({150, 900}));
	EXPECT_EQ(pLog->GetBookmarks(0)[1], DmeTime_t(60));
	EXPECT_EQ(pLog->GetBookmarks(1)[0], DmeTime_t(30));

	pLog->ShiftKeyTimes(DmeTime_t(10000));
	EXPECT_EQ(Times(pLog->GetTypedLayer(0)), std::vector<int>({10000, 10300}));
	EXPECT_EQ(Times(pTop), std::vector<int>({10150, 10900}));
	EXPECT_EQ(pLog->GetBookmarks(0)[0], DmeTime_t(10030));
	EXPECT_EQ(pLog->GetBookmarks(1)[0], DmeTime_t(10030));
	// A two-component log has no third or fourth bookmark list; asking for one gives an empty
	// list.
	EXPECT_EQ(pLog->GetBookmarks(2).Count(), 0);
	EXPECT_EQ(pLog->GetBookmarks(3).Count(), 0);
}

TEST_F(LogTrimScaleTest, AdoptSampleDataSwapsOrCopiesAndTakesTheSampleData)
{
	for (const bool swap : {true, false})
	{
		CDmeFloatLogLayer* pSource = NewLayer<float>({5, 6}, {50.0f, 60.0f});
		CDmeFloatLogLayer* pLayer = NewLayer<float>({1, 2, 3}, {1.0f, 2.0f, 3.0f});
		CLogLayerSampleData* pData = pSource->CreateSampleData();
		pLayer->AdoptSampleData(&pData, swap);
		// Adopting takes ownership in both modes and clears the caller's pointer, so the caller
		// has nothing left to delete.
		EXPECT_EQ(pData, nullptr) << swap;
		EXPECT_EQ(Times(pLayer), std::vector<int>({5, 6})) << swap;
		EXPECT_EQ(Values(pLayer), std::vector<float>({50.0f, 60.0f})) << swap;
	}

	CDmeFloatLogLayer* pLayer = NewLayer<float>({1}, {1.0f});
	CLogLayerSampleData* pNone = nullptr;
	pLayer->AdoptSampleData(&pNone, true);
	// Integer samples do not fit a float layer. The refusal leaves the pointer set and the keys as
	// they were, so the caller still owns the data and deletes it below.
	CLogLayerSampleData* pInts = NewLayer<int>({9}, {9})->CreateSampleData();
	pLayer->AdoptSampleData(&pInts, true);
	ASSERT_NE(pInts, nullptr);
	EXPECT_EQ(Times(pLayer), std::vector<int>({1}));
	delete pInts;
}

TEST_F(LogTrimScaleTest, SetAllKeysReplacesEveryKeyWhenTheCountsAgree)
{
	CDmeQuaternionLog* pLog = NewLog<QuaternionStorage>();
	CDmeQuaternionLogLayer* pLayer = pLog->GetTypedTopLayer();
	Fill(pLayer, {0, 10, 20}, {QuaternionStorage(0, 0, 0, 1), QuaternionStorage(0, 0, 0, 1), QuaternionStorage(0, 0, 0, 1)});
	// Moves the key hint to index 2, so that the checks below can tell a kept hint from a reset
	// one.
	pLayer->FindKey(DmeTime_t(20));
	CUtlVector<DmeTime_t> times;
	times.AddToTail(DmeTime_t(1));
	times.AddToTail(DmeTime_t(2));
	times.AddToTail(DmeTime_t(3));
	CUtlVector<QuaternionStorage> two;
	two.AddToTail(QuaternionStorage(1, 0, 0, 0));
	two.AddToTail(QuaternionStorage(0, 1, 0, 0));
	// Three times against two values is refused as a whole: neither the keys nor the hint change.
	pLayer->SetAllKeys(times, two);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 10, 20}));
	EXPECT_EQ(pLayer->GetLastKeyHint(), 2);

	two.AddToTail(QuaternionStorage(0, 0, 1, 0));
	pLayer->SetAllKeys(times, two);
	EXPECT_EQ(Times(pLayer), std::vector<int>({1, 2, 3}));
	EXPECT_EQ(pLayer->GetLastKeyHint(), 0);
	EXPECT_TRUE(CurveTypes(pLayer).empty());

	// Curve types are stored per key once the log has a curve info, and each replaced key then
	// takes the default, here 6. Without one the list stayed empty.
	pLog->GetOrCreateCurveInfo()->SetDefaultCurveType(6);
	pLayer->SetAllKeys(times, two);
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({6, 6, 6}));

	// Every value type has it.
	CDmeStringLogLayer* pStrings = NewLayer<CUtlSymbolLarge>({}, {});
	CUtlVector<DmeTime_t> one;
	one.AddToTail(DmeTime_t(7));
	CUtlVector<CUtlSymbolLarge> names;
	names.AddToTail(DmInternString("seven"));
	pStrings->SetAllKeys(one, names);
	EXPECT_EQ(Times(pStrings), std::vector<int>({7}));
}
} // namespace
