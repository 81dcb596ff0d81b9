// Which key of the top layer lies near a time, which layers of the stack hold a time, and the key-state questions:
// does a layer hold a single value, does a log hold no key at all.
#include "logtestlayers.h"

#include <mathlib/quaternion.h>

#include <vector>

namespace
{
class LogFindTest : public LogTest
{
};

std::vector<int> Gather(const CDmeLog* pLog, int ticks)
{
	CUtlVector<int> list;
	pLog->GatherLayersAtTime(DmeTime_t(ticks), list);
	return std::vector<int>(list.Base(), list.Base() + list.Count());
}
} // namespace

TEST_F(LogFindTest, KeyWithinToleranceOfTheTopLayer)
{
	CDmeFloatLog* pLog = NewLog<float>();
	struct Case
	{
		std::vector<std::pair<int, float>> keys;
		int time, tolerance, expected;
	};
	const Case cases[] = {
		{{{0, 0}, {20, 0}, {40, 0}}, 10, 10, 1}, // the search meets the key at 20 before the one at 0
		{{{0, 0}, {20, 0}}, 10, 10, 0},
		{{{0, 0}, {20, 0}}, 20, -5, 1},          // exact: found whatever the tolerance
		{{{0, 0}, {100, 0}}, 40, 39, -1},
		{{{0, 0}, {100, 0}}, 40, 40, 0},
		{{}, 0, 1000, -1},
		{{{-2147483647, 0}, {100, 0}}, 2147483647, 2147483647, 1}, // distances beyond 32 bits do not wrap
	};
	for (const Case& c : cases)
	{
		SetKeys<float>(pLog->GetTypedLayer(0), c.keys);
		EXPECT_EQ(pLog->FindKeyWithinTolerance(DmeTime_t(c.time), DmeTime_t(c.tolerance)), c.expected) << c.time;
	}
	pLog->RemoveTopLayer();
	EXPECT_EQ(pLog->FindKeyWithinTolerance(DmeTime_t(0), DmeTime_t(10)), -1);
}

TEST_F(LogFindTest, LayersHoldingATime)
{
	CDmeFloatLog* pLog = NewLog<float>();
	SetKeys<float>(pLog->GetTypedLayer(0), {{100, 0}, {200, 0}});
	EXPECT_EQ(pLog->FindTopmostLayerAtTime(DmeTime_t(50)), 0);
	EXPECT_EQ(Gather(pLog, 50), std::vector<int>{0});

	CDmeLogLayer* pOne = pLog->AddNewLayer(true);
	CDmeLogLayer* pTwo = pLog->AddNewLayer(true);
	CDmeLogLayer* pThree = pLog->AddNewLayer(true);
	SetKeys<float>(pOne, {{0, 0}, {150, 0}});
	SetKeys<float>(pTwo, {{120, 0}, {300, 0}});
	// Layer 3: its first key holds the invalid time, so it has no span unless left-infinite.
	SetKeys<float>(pThree, {{static_cast<int32>(0x80000000u), 0}, {400, 0}});
	EXPECT_EQ(pLog->FindTopmostLayerAtTime(DmeTime_t(130)), 2);
	EXPECT_EQ(Gather(pLog, 130), (std::vector<int>{0, 1, 2}));
	EXPECT_EQ(Gather(pLog, 250), (std::vector<int>{0, 2}));
	EXPECT_EQ(pLog->FindTopmostLayerAtTime(DmeTime_t(350)), 0); // nobody holds it: the base

	// Infinite sides hold every time with or without keys; one infinite side without keys holds nothing.
	pThree->SetInfinite(true, true);
	EXPECT_EQ(pLog->FindTopmostLayerAtTime(DmeTime_t(-5000)), 3);
	SetKeys<float>(pThree, {});
	EXPECT_EQ(pLog->FindTopmostLayerAtTime(DmeTime_t(999999)), 3);
	pThree->SetInfinite(true, false);
	EXPECT_EQ(pLog->FindTopmostLayerAtTime(DmeTime_t(130)), 2);

	while (pLog->GetNumLayers() > 0)
		pLog->RemoveTopLayer();
	EXPECT_EQ(pLog->FindTopmostLayerAtTime(DmeTime_t(0)), -1);
	EXPECT_TRUE(Gather(pLog, 0).empty());
}

TEST_F(LogFindTest, SingleValueByTypeRule)
{
	auto two = [this](auto a, auto b) {
		using T = decltype(a);
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>()->GetTypedLayer(0);
		SetKeys<T>(pLayer, {{0, a}, {10, b}});
		return pLayer->HasSingleValue();
	};
	EXPECT_TRUE(two(1.0f, 1.0f));
	EXPECT_FALSE(two(1.0f, 1.0f + 1e-6f));
	EXPECT_TRUE(two(Vec3D<float>(0, 0, 0), Vec3D<float>(0.01f, 0, 0)));
	EXPECT_FALSE(two(Vec3D<float>(0, 0, 0), Vec3D<float>(0.02f, 0, 0)));
	EXPECT_FALSE(two(Vec2D<float>(0, 0), Vec2D<float>(0.001f, 0)));
	EXPECT_FALSE(two(QAngle(0, 0, 0), QAngle(0, 360, 0)));
	EXPECT_TRUE(two(QAngle(0, 0, 0), QAngle(0, 0.005f, 0)));
	const QuaternionStorage near = AnglesToQuaternion(QAngle(0, 0.005f, 0));
	EXPECT_TRUE(two(QuaternionStorage(0, 0, 0, 1), near));
	EXPECT_FALSE(two(QuaternionStorage(0, 0, 0, 1), AnglesToQuaternion(QAngle(0, 0.02f, 0))));
	EXPECT_TRUE(two(Color(1, 2, 3, 4), Color(1, 2, 3, 4)));
	EXPECT_FALSE(two(Color(1, 2, 3, 4), Color(1, 2, 3, 5)));
	EXPECT_TRUE(two(DmInternString("a"), DmInternString("a")));
	EXPECT_FALSE(two(DmInternString("a"), DmInternString("b")));
	EXPECT_TRUE(two(true, true));
	EXPECT_FALSE(two(uint64(1), uint64(2)));

	CDmeFloatLogLayer* pThree = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pThree, {{0, 1.0f}, {10, 1.0f}, {20, 1.0f}});
	EXPECT_FALSE(pThree->HasSingleValue());
	SetKeys<float>(pThree, {{0, 1.0f}});
	EXPECT_TRUE(pThree->HasSingleValue());
	SetKeys<float>(pThree, {});
	EXPECT_TRUE(pThree->HasSingleValue());
}

TEST_F(LogFindTest, NoKeysInAnyLayer)
{
	CDmeFloatLog* pLog = NewLog<float>();
	EXPECT_TRUE(pLog->HasNoKeys());
	CDmeLogLayer* pTop = pLog->AddNewLayer(true);
	SetKeys<float>(pTop, {{5, 1.0f}});
	EXPECT_FALSE(pLog->HasNoKeys());
	SetKeys<float>(pTop, {});
	SetKeys<float>(pLog->GetTypedLayer(0), {{5, 1.0f}});
	EXPECT_FALSE(pLog->HasNoKeys());
	while (pLog->GetNumLayers() > 0)
		pLog->RemoveTopLayer();
	EXPECT_TRUE(pLog->HasNoKeys());
}
