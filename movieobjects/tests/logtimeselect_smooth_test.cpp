// Binomial smoothing of a run of keys mixed back by a weight that follows a time selection.
#include "logstacktest.h"

#include <logtestsupport/logcapture.h>

#include <vector>

namespace
{
class LogSmoothKeysTest : public LogStackTest
{
protected:
	// Keys 10 ticks apart.
	template <typename T>
	CDmeTypedLogLayer<T>* Layer(const std::vector<T>& values)
	{
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>()->GetTypedLayer(0);
		for (size_t i = 0; i < values.size(); ++i)
			pLayer->SetKey(DmeTime_t(static_cast<int>(i) * 10), values[i], 0, false);
		return pLayer;
	}
	template <typename T>
	static std::vector<T> Values(const CDmeTypedLogLayer<T>* pLayer)
	{
		std::vector<T> out;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			out.push_back(pLayer->GetKeyValueAt(i));
		return out;
	}
	const DmeTime_t m_Everything[4] = {DMETIME_MINTIME, DMETIME_MINTIME, DMETIME_MAXTIME, DMETIME_MAXTIME};
};
} // namespace

TEST_F(LogSmoothKeysTest, KernelsFoldAtTheEndsOfTheRun)
{
	struct Row
	{
		std::vector<float> in;
		int first, last, halfWidth;
		std::vector<float> out;
	};
	const Row rows[] = {
		{{0, 8}, 0, 1, 1, {2, 6}},
		{{0, 4, 8, 4, 0}, 0, 4, 0, {0, 4, 8, 4, 0}},
		{{0, 0, 16, 0, 0}, 0, 4, 1, {0, 4, 8, 4, 0}},
		{{0, 0, 16, 0, 0}, 0, 4, 2, {1, 4, 6, 4, 1}},
		{{7}, 0, 0, 4, {7}},
		{{3, 3, 3, 3}, 0, 3, 3, {3, 3, 3, 3}},
		// Keys outside the run are neither read nor written.
		{{100, 0, 8, 100}, 1, 2, 1, {100, 2, 6, 100}},
		// The run is held to the layer's keys; an empty run changes nothing.
		{{0, 8}, -5, 40, 1, {2, 6}},
		{{0, 8}, 1, 0, 1, {0, 8}},
	};
	for (const Row& row : rows)
	{
		CDmeFloatLogLayer* pLayer = Layer<float>(row.in);
		pLayer->SmoothKeys(row.first, row.last, row.halfWidth, m_Everything, 1.0f, 7);
		EXPECT_EQ(Values(pLayer), row.out) << row.halfWidth << " " << row.first << ".." << row.last;
	}

	// Half width 5 builds C(10, k) / 1024.
	std::vector<float> impulse(11, 0.0f);
	impulse[5] = 1024.0f;
	CDmeFloatLogLayer* pWide = Layer<float>(impulse);
	pWide->SmoothKeys(0, 10, 5, m_Everything, 1.0f, 7);
	EXPECT_EQ(Values(pWide)[5], 252.0f);
	EXPECT_EQ(Values(pWide)[4], 210.0f);
}

TEST_F(LogSmoothKeysTest, WeightFollowsTheSelectionLinearly)
{
	// Keys at 0 .. 70; falloff 0..20, hold 20..40, falloff 40..60.
	const DmeTime_t selection[4] = {DmeTime_t(0), DmeTime_t(20), DmeTime_t(40), DmeTime_t(60)};
	CDmeFloatLogLayer* pLayer = Layer<float>({8, 8, 8, 8, 8, 8, 8, 40});
	pLayer->SmoothKeys(0, 7, 1, selection, 1.0f, 7);
	// Filtered values: 8 everywhere but 16 at key 6 and 32 at key 7 (outside the selection: untouched).
	// Key 6 at 60 sits on the falloff end (weight 0); key 5 at 50 has weight 0.5 toward 8.
	EXPECT_EQ(Values(pLayer), (std::vector<float>{8, 8, 8, 8, 8, 8, 8, 40}));

	CDmeFloatLogLayer* pRamp = Layer<float>({0, 0, 0, 0, 0, 0, 16, 0});
	pRamp->SmoothKeys(0, 7, 1, selection, 2.0f, 7);
	// Filtered: key 5 -> 4, key 6 -> 8. Key 5 (t 50): s = 2 x 0.5 = 1 -> 4. Key 6 (t 60): s = 0 -> 16. Key 7 outside.
	EXPECT_EQ(Values(pRamp), (std::vector<float>{0, 0, 0, 0, 0, 4, 16, 0}));
}

TEST_F(LogSmoothKeysTest, PerTypeAveragesAndMasks)
{
	CDmeTypedLogLayer<Color>* pColors = Layer<Color>({Color(0, 0, 0, 0), Color(255, 0, 0, 0), Color(0, 0, 0, 0)});
	pColors->SmoothKeys(0, 2, 1, m_Everything, 1.0f, 7);
	EXPECT_EQ(Values(pColors), (std::vector<Color>{Color(64, 0, 0, 0), Color(128, 0, 0, 0), Color(64, 0, 0, 0)}));

	using V = Vec3D<float>;
	for (const auto& [mask, expected] : std::vector<std::pair<int, V>>{{0, V(0, 0, 0)}, {2, V(0, 2, 0)}, {7, V(2, 2, 2)}})
	{
		CDmeTypedLogLayer<V>* pVectors = Layer<V>({V(0, 0, 0), V(8, 8, 8)});
		pVectors->SmoothKeys(0, 1, 1, m_Everything, 1.0f, mask);
		EXPECT_EQ(Values(pVectors)[0], expected) << mask;
	}

	CDmeTypedLogLayer<DmeTime_t>* pTimes = Layer<DmeTime_t>({DmeTime_t(0), DmeTime_t(800)});
	pTimes->SmoothKeys(0, 1, 1, m_Everything, 1.0f, 7);
	EXPECT_EQ(Values(pTimes), (std::vector<DmeTime_t>{DmeTime_t(200), DmeTime_t(600)}));

	CDmeTypedLogLayer<int>* pInts = Layer<int>({0, 100, 0});
	pInts->SmoothKeys(0, 2, 1, m_Everything, 1.0f, 7);
	EXPECT_EQ(Values(pInts), (std::vector<int>{0, 100, 0})) << "stepping types are not filtered";

	CDmeTypedLogLayer<QuaternionStorage>* pTurns =
		Layer<QuaternionStorage>({AnglesToQuaternion(QAngle(0, 0, 0)), AnglesToQuaternion(QAngle(0, 80, 0))});
	pTurns->SmoothKeys(0, 1, 1, m_Everything, 1.0f, 7);
	EXPECT_LT(QuaternionAngleBetween(Values(pTurns)[0], AnglesToQuaternion(QAngle(0, 20, 0))), 0.1f);
}

TEST_F(LogSmoothKeysTest, TooWideAKernelWarnsAndLeavesTheKeys)
{
	CDmeFloatLogLayer* pLayer = Layer<float>({0, 16, 0});
	testsupport::CLogCapture capture;
	pLayer->SmoothKeys(0, 2, 1025, m_Everything, 1.0f, 7);
	EXPECT_EQ(Values(pLayer), (std::vector<float>{0, 16, 0}));
	EXPECT_NE(capture.All().find("half width 1025"), std::string::npos) << capture.All();
	pLayer->SmoothKeys(0, 2, 1024, m_Everything, 1.0f, 7);
	// 1024 still smooths: nearly all of the wide kernel folds onto the end keys, little weight stays on the middle.
	EXPECT_LT(Values(pLayer)[1], 1.0f);
	EXPECT_GT(Values(pLayer)[0], 0.0f);
}
