// Respacing keys by value change inside a time selection, and the step measure of each value type.
#include "logtestlayers.h"

#include <mathlib/quaternion.h>

#include <cmath>
#include <vector>

namespace
{
class LogRespaceTest : public LogTest
{
protected:
	static std::vector<int> TimesOf(const CDmeLogLayer* pLayer)
	{
		std::vector<int> out;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			out.push_back(pLayer->GetKeyTime(i).GetTenthsOfMS());
		return out;
	}
	static LogTimeSelection Selection(int a, int b, int c, int d)
	{
		LogTimeSelection s;
		s.SelectionTimes[0] = DmeTime_t(a);
		s.SelectionTimes[1] = DmeTime_t(b);
		s.SelectionTimes[2] = DmeTime_t(c);
		s.SelectionTimes[3] = DmeTime_t(d);
		return s;
	}
	// Keys at 0, 1000, ..., 4000 with the given values, respaced over the selection on those keys.
	template <typename T>
	static std::vector<int> Respaced(const std::vector<T>& values, float strength)
	{
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>()->GetTypedLayer(0);
		std::vector<std::pair<int, T>> keys;
		for (size_t i = 0; i < values.size(); ++i)
			keys.emplace_back(static_cast<int>(1000 * i), values[i]);
		SetKeys<T>(pLayer, keys);
		const LogTimeSelection s = Selection(0, 1000, 3000, 4000);
		pLayer->RespaceKeysByValueChange(&s, strength, nullptr);
		return TimesOf(pLayer);
	}
};
} // namespace

TEST_F(LogRespaceTest, KeysMoveWithTheValueChange)
{
	const std::vector<float> values = {0, 1, 3, 3.5f, 4};
	EXPECT_EQ(Respaced(values, 1.0f), (std::vector<int>{0, 1000, 3000, 3500, 4000}));
	EXPECT_EQ(Respaced(values, 0.5f), (std::vector<int>{0, 1000, 2500, 3250, 4000}));
	EXPECT_EQ(Respaced(values, 0.0f), (std::vector<int>{0, 1000, 2000, 3000, 4000}));
	// A run of equal values collapses onto the first key's time; the repair moves the last of the run a tick later
	// and removes the others, which have no free tick left.
	EXPECT_EQ(Respaced<float>({0, 0, 0, 0, 4}, 1.0f), (std::vector<int>{0, 1, 4000}));
}

TEST_F(LogRespaceTest, StepMeasureByType)
{
	const std::vector<int> unchanged = {0, 1000, 2000, 3000, 4000};
	// Types without a measure only get the selection's keys.
	EXPECT_EQ(Respaced<uint8>({0, 9, 1, 7, 2}, 1.0f), unchanged);
	EXPECT_EQ(Respaced<uint64>({0, 9, 1, 7, 2}, 1.0f), unchanged);

	// A flag counts a step when the earlier key is set, whatever the later one: a run that is set until its last key
	// measures evenly and keeps its spacing, and one that is never set measures nothing.
	EXPECT_EQ(Respaced<bool>({true, true, true, true, false}, 1.0f), unchanged);
	EXPECT_EQ(Respaced<bool>({false, false, true, true, false}, 1.0f), (std::vector<int>{0, 1, 2000, 4000}));
	EXPECT_EQ(Respaced<bool>({false, false, false, false, false}, 1.0f), unchanged);

	// A colour counts only the channels that fall from one key to the next: one that only brightens measures
	// nothing and keeps its keys; a dimming run shares the selection by how much each step darkens.
	const std::vector<Color> brighter = {{0, 0, 0, 255}, {10, 0, 0, 255}, {30, 0, 0, 255}, {35, 0, 0, 255}, {40, 0, 0, 255}};
	EXPECT_EQ(Respaced(brighter, 1.0f), unchanged);
	const std::vector<Color> darker = {{40, 0, 0, 255}, {30, 5, 0, 255}, {10, 9, 0, 255}, {5, 9, 0, 255}, {0, 9, 0, 255}};
	EXPECT_EQ(Respaced(darker, 1.0f), (std::vector<int>{0, 1000, 3000, 3500, 4000}));

	// A rotation step measures the length of the earlier key's (x, y, z): here 0.25, 0.5, 0.125 and 0.125.
	std::vector<QuaternionStorage> turns;
	for (float z : {0.25f, 0.5f, 0.125f, 0.125f, 0.0f})
		turns.emplace_back(0.0f, 0.0f, z, std::sqrt(1.0f - z * z));
	EXPECT_EQ(Respaced(turns, 1.0f), (std::vector<int>{0, 1000, 3000, 3500, 4000}));

	// Increasing times give negative steps and a negative total: the ratios stay between 0 and 1.
	EXPECT_EQ(Respaced<DmeTime_t>({DmeTime_t(0), DmeTime_t(10), DmeTime_t(30), DmeTime_t(35), DmeTime_t(40)}, 1.0f),
		(std::vector<int>{0, 1000, 3000, 3500, 4000}));
}

TEST_F(LogRespaceTest, TooFewKeysMoveNothing)
{
	CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pLayer, {{0, 0.0f}, {1000, 5.0f}});
	const LogTimeSelection s = Selection(0, 0, 1000, 1000);
	pLayer->RespaceKeysByValueChange(&s, 1.0f, nullptr);
	const std::vector<int> times = TimesOf(pLayer);
	ASSERT_GE(times.size(), 2u);
	EXPECT_EQ(times.front(), -1);
	EXPECT_EQ(times.back(), 1000);
}
