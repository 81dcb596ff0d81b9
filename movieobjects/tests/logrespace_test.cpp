// Respacing keys by value change inside a time selection, and the step measure of each value type.
#include "logtestlayers.h"

#include <mathlib/quaternion.h>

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

	// A flag counts a change either way: false to true moves key 1 to half the span, true to false the rest; the
	// keys that land on the end are repaired (one removed, one moved a tick earlier).
	EXPECT_EQ(Respaced<bool>({false, true, false, false, false}, 1.0f), (std::vector<int>{0, 2000, 3999, 4000}));
	EXPECT_EQ(Respaced<bool>({false, false, false, false, false}, 1.0f), unchanged);

	// A colour that only brightens still moves the keys: each channel's change counts whichever way it goes.
	const std::vector<Color> brighter = {{0, 0, 0, 255}, {10, 0, 0, 255}, {30, 0, 0, 255}, {35, 0, 0, 255}, {40, 0, 0, 255}};
	EXPECT_EQ(Respaced(brighter, 1.0f), (std::vector<int>{0, 1000, 3000, 3500, 4000}));

	// Rotations measure the angle between neighbours (degrees about Z: 0, 10, 30, 35, 40).
	std::vector<QuaternionStorage> turns;
	for (float yaw : {0.0f, 10.0f, 30.0f, 35.0f, 40.0f})
		turns.push_back(AnglesToQuaternion(QAngle(0, yaw, 0)));
	const std::vector<int> turned = Respaced(turns, 1.0f);
	const std::vector<int> expected = {0, 1000, 3000, 3500, 4000};
	ASSERT_EQ(turned.size(), expected.size());
	for (size_t i = 0; i < turned.size(); ++i)
		EXPECT_NEAR(turned[i], expected[i], 1) << i;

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
