// Respacing keys by value change keeps every moved key inside the selection and in time order: time values that
// rise and fall, values that are no number, and selections longer than a float counts ticks exactly.
#include "logtestlayers.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
class LogLayerRespaceTest : public LogTest
{
protected:
	static LogTimeSelection SelectionOnRespaceKeys(int a, int b, int c, int d)
	{
		LogTimeSelection s;
		s.SelectionTimes[0] = DmeTime_t(a);
		s.SelectionTimes[1] = DmeTime_t(b);
		s.SelectionTimes[2] = DmeTime_t(c);
		s.SelectionTimes[3] = DmeTime_t(d);
		return s;
	}
	static std::vector<int> RespacedTimes(const CDmeLogLayer* pLayer)
	{
		std::vector<int> out;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			out.push_back(pLayer->GetKeyTime(i).GetTenthsOfMS());
		return out;
	}
	// Keys at the given times and values, respaced at full strength over the selection.
	template <typename T>
	std::vector<int> Respace(const std::vector<int>& times, const std::vector<T>& values, const LogTimeSelection& s)
	{
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>()->GetTypedLayer(0);
		std::vector<std::pair<int, T>> keys;
		for (size_t i = 0; i < times.size(); ++i)
			keys.emplace_back(times[i], values[i]);
		SetKeys<T>(pLayer, keys);
		pLayer->RespaceKeysByValueChange(&s, 1.0f, nullptr);
		return RespacedTimes(pLayer);
	}
};

DmeTime_t TicksAsTimeValue(int ticks)
{
	return DmeTime_t(ticks);
}
} // namespace

TEST_F(LogLayerRespaceTest, TimeValuesShareTheSelectionByTheSizeOfEachChange)
{
	// Steps are measured by their size: a run that only rises or only falls respaces as before, and one that rises
	// and falls keeps its keys inside the selection (signed steps summed to a small total there and threw the key
	// after the first one to 24000, past the key after the selection, losing the others).
	const LogTimeSelection s = SelectionOnRespaceKeys(0, 1000, 3000, 4000);
	const std::vector<int> times = {0, 1000, 2000, 3000, 4000, 5000};
	const struct
	{
		const char* name;
		std::vector<int> values;
		std::vector<int> expected;
	} rows[] = {
		{"rising", {0, 10, 30, 35, 40, 45}, {0, 1000, 3000, 3500, 4000, 5000}},
		{"falling", {40, 30, 10, 5, 0, 0}, {0, 1000, 3000, 3500, 4000, 5000}},
		{"rising and falling", {0, 30, 20, 10, 5, 7}, {0, 2182, 2909, 3636, 4000, 5000}},
	};
	for (const auto& row : rows)
	{
		std::vector<DmeTime_t> values;
		for (int v : row.values)
			values.push_back(TicksAsTimeValue(v));
		EXPECT_EQ(Respace<DmeTime_t>(times, values, s), row.expected) << row.name;
	}
}

TEST_F(LogLayerRespaceTest, ValuesThatAreNoNumberLeaveTheKeysWhereTheyAre)
{
	// A total that is no number has no shares: the keys keep their times (they were all sent to the start of time,
	// out of order).
	const LogTimeSelection s = SelectionOnRespaceKeys(0, 1000, 3000, 4000);
	const std::vector<int> times = {0, 1000, 2000, 3000, 4000, 5000};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const std::vector<float> rows[] = {
		{0, 1, nan, 3, 4, 5},
		{0, 1, inf, 3, 4, 5},
		{0, -inf, 2, inf, 4, 5},
	};
	for (const std::vector<float>& values : rows)
		EXPECT_EQ(Respace<float>(times, values, s), times) << values[2];
}

TEST_F(LogLayerRespaceTest, LongSelectionsMoveNeighbouringKeysInOrder)
{
	// An hour-long selection: the key pair one tick apart at 38000001 moves by more ticks than a float holds
	// exactly. Both keys share one target (no value change between them), so the tie is spread a tick apart; moves
	// rounded in single precision crossed them instead, and the repair dropped the later key.
	const LogTimeSelection s = SelectionOnRespaceKeys(0, 1, 39999999, 40000000);
	const std::vector<int> times = {0, 1, 38000001, 38000002, 39999999, 40000000};
	const std::vector<float> values = {0, 1, 2, 2, 3, 4};
	EXPECT_EQ(Respace<float>(times, values, s),
		(std::vector<int>{0, 10000000, 20000000, 20000001, 30000000, 40000000}));
}
