// Keys pulled toward a spline through the layer's values at reference times, and toward the two Bezier curves of a
// time selection.
#include "logstacktest.h"

#include <datamodel/dmarrayattributeop.h>
#include <logtestsupport/logcapture.h>
#include <mathlib/quaternion.h>

#include <vector>

namespace
{
class LogSplineTest : public LogStackTest
{
protected:
	template <typename T>
	CDmeTypedLogLayer<T>* Layer(const Keys<T>& keys)
	{
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>()->GetTypedLayer(0);
		Fill(pLayer, keys);
		return pLayer;
	}
	static CUtlVector<DmeTime_t> Times(std::initializer_list<int> ticks)
	{
		CUtlVector<DmeTime_t> out;
		for (int t : ticks)
			out.AddToTail(DmeTime_t(t));
		return out;
	}
	static std::vector<float> Values(const CDmeFloatLogLayer* pLayer)
	{
		std::vector<float> out;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			out.push_back(pLayer->GetKeyValueAt(i));
		return out;
	}
	const DmeTime_t m_Selection[4] = {DmeTime_t(0), DmeTime_t(100), DmeTime_t(300), DmeTime_t(400)};
};
} // namespace

TEST_F(LogSplineTest, KeysFollowTheSplineThroughReferenceValues)
{
	const Keys<float> zigzag = {{0, 0}, {100, 10}, {200, 0}, {300, 10}, {400, 0}};
	CDmeFloatLogLayer* pLayer = Layer<float>(zigzag);
	pLayer->SplineToTimesUsingTimeSelection(0, 5, Times({0, 200, 400}), m_Selection, 1.0f, 7);
	ExpectKeys(pLayer, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}});

	// Half the weight: half way.
	CDmeFloatLogLayer* pHalf = Layer<float>(zigzag);
	pHalf->SplineToTimesUsingTimeSelection(0, 5, Times({0, 200, 400}), m_Selection, 0.5f, 7);
	ExpectKeys(pHalf, {{0, 0}, {100, 5}, {200, 0}, {300, 5}, {400, 0}});

	// No reference times, keys outside the reference span, keys outside the selection: nothing moves.
	for (const auto& refs : {Times({}), Times({150, 160}), Times({300, 400})})
	{
		CDmeFloatLogLayer* pSame = Layer<float>({{0, 0}, {100, 10}, {200, 0}});
		pSame->SplineToTimesUsingTimeSelection(0, 3, refs, m_Selection, 1.0f, 7);
		ExpectKeys(pSame, {{0, 0}, {100, 10}, {200, 0}});
	}
	// A compressed layer is expanded before its keys are read by index.
	using V = Vec3D<float>;
	CDmeTypedLogLayer<V>* pPacked =
		Layer<V>({{0, V(0, 0, 0)}, {100, V(10, 10, 10)}, {200, V(0, 0, 0)}, {300, V(10, 10, 10)}, {400, V(0, 0, 0)}});
	pPacked->Compress();
	ASSERT_TRUE(pPacked->IsCompressed());
	pPacked->SplineToTimesUsingTimeSelection(0, 5, Times({0, 200, 400}), m_Selection, 1.0f, 7);
	EXPECT_FALSE(pPacked->IsCompressed());
	ASSERT_EQ(pPacked->Values().Count(), 5);
	EXPECT_NEAR(pPacked->GetKeyValueAt(1).y, 0.0f, 0.01f);

	// The key range is held to the layer's keys.
	CDmeFloatLogLayer* pClipped = Layer<float>(zigzag);
	pClipped->SplineToTimesUsingTimeSelection(-3, 99, Times({0, 200, 400}), m_Selection, 1.0f, 7);
	ExpectKeys(pClipped, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}});
}

// Keys stored out of time order (a damaged file): each key still takes the reference segment that holds its own
// time, as when the keys are pulled one call each.
TEST_F(LogSplineTest, KeysOutOfOrderEachFindTheirOwnReferenceSegment)
{
	const Keys<float> shuffled = {{0, 0}, {300, 10}, {100, 10}, {200, 20}, {400, 0}, {50, 10}};
	// Stored as they are: recording them would cut the layer at each earlier time.
	const auto stored = [&] {
		CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
		std::vector<DmeTime_t> times;
		std::vector<float> values;
		for (const auto& [tick, value] : shuffled)
		{
			times.push_back(DmeTime_t(tick));
			values.push_back(value);
		}
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), int(times.size()));
		CDmArrayAttributeOp<float>(pLayer->FindAttribute("values")).CopyArray(values.data(), int(values.size()));
		return pLayer;
	};
	const CUtlVector<DmeTime_t> refs = Times({0, 200, 400});
	CDmeFloatLogLayer* pWhole = stored();
	ASSERT_EQ(KeysOf(pWhole), shuffled);
	pWhole->SplineToTimesUsingTimeSelection(0, 6, refs, m_Selection, 1.0f, 7);
	CDmeFloatLogLayer* pOneByOne = stored();
	for (int i = 0; i < 6; ++i)
		pOneByOne->SplineToTimesUsingTimeSelection(i, i + 1, refs, m_Selection, 1.0f, 7);
	EXPECT_EQ(KeysOf(pWhole), KeysOf(pOneByOne));
	EXPECT_NE(KeysOf(pWhole), shuffled) << "the keys inside the selection move";
}

TEST_F(LogSplineTest, TypesWithoutACurveTakeTheSegmentStartOnceWarned)
{
	using V2 = Vec2D<float>;
	CDmeTypedLogLayer<V2>* pLayer = Layer<V2>({{0, V2(4, 4)}, {100, V2(0, 0)}, {200, V2(8, 8)}});
	testsupport::CLogCapture capture;
	pLayer->SplineToTimesUsingTimeSelection(0, 3, Times({0, 200}), m_Selection, 1.0f, 7);
	EXPECT_EQ(pLayer->GetKeyValueAt(1), V2(4, 4));
	EXPECT_EQ(capture.All(), "CDmeLog: interpolable type vector2 doesn't have an interpolation function!\n");
	pLayer->SplineToTimesUsingTimeSelection(0, 3, Times({0, 200}), m_Selection, 1.0f, 7);
	EXPECT_EQ(capture.All(), "CDmeLog: interpolable type vector2 doesn't have an interpolation function!\n")
		<< "once per type";

	CDmeTypedLogLayer<int>* pInts = Layer<int>({{0, 4}, {100, 0}, {200, 8}});
	pInts->SplineToTimesUsingTimeSelection(0, 3, Times({0, 200}), m_Selection, 1.0f, 7);
	EXPECT_EQ(KeysOf(pInts), (Keys<int>{{0, 4}, {100, 0}, {200, 8}}));
}

TEST_F(LogSplineTest, BezierSmoothingEasesIntoTheHold)
{
	// A step: 0 outside [100, 300], 10 inside; keys every 10 ticks.
	Keys<float> step;
	for (int t = 0; t <= 500; t += 10)
		step.emplace_back(t, (t >= 100 && t <= 300) ? 10.0f : 0.0f);
	CDmeFloatLogLayer* pLayer = Layer<float>(step);
	pLayer->BezierSmoothUsingTimeSelection(0, pLayer->GetKeyCount() - 1, DmeTime_t(10), m_Selection, 1.0f, 7);
	const std::vector<float> v = Values(pLayer);
	EXPECT_NEAR(v[0], 0.0f, 0.01f) << "the curve starts near the layer's value at the selection's start";
	for (int i = 1; i <= 10; ++i)
		EXPECT_GE(v[i], v[i - 1]) << "rising over the falloff, key " << i;
	EXPECT_GT(v[3], 0.0f);
	EXPECT_LT(v[7], 10.0f);
	EXPECT_NEAR(v[20], 10.0f, 1e-4f) << "the middle of the hold";
	for (int i = 41; i < 51; ++i)
		EXPECT_EQ(v[i], 0.0f) << "after the selection, key " << i;

	// A constant layer stays constant.
	CDmeFloatLogLayer* pFlat = Layer<float>({{0, 3}, {50, 3}, {150, 3}, {350, 3}, {400, 3}});
	pFlat->BezierSmoothUsingTimeSelection(0, 4, DmeTime_t(10), m_Selection, 1.0f, 7);
	for (float value : Values(pFlat))
		EXPECT_NEAR(value, 3.0f, 1e-5f);
}

TEST_F(LogSplineTest, BezierSmoothingRefusals)
{
	const Keys<float> keys = {{0, 0}, {50, 10}, {150, 0}, {250, 10}};
	CDmeFloatLogLayer* pLayer = Layer<float>(keys);
	pLayer->BezierSmoothUsingTimeSelection(0, 1, DmeTime_t(10), m_Selection, 1.0f, 7);
	const DmeTime_t open[4] = {DMETIME_MINTIME, DmeTime_t(100), DmeTime_t(200), DMETIME_MAXTIME};
	pLayer->BezierSmoothUsingTimeSelection(0, 3, DmeTime_t(10), open, 1.0f, 7);
	ExpectKeys(pLayer, keys);

	for (int stepTicks : {0, -10})
	{
		testsupport::CLogCapture capture;
		pLayer->BezierSmoothUsingTimeSelection(0, 3, DmeTime_t(stepTicks), m_Selection, 1.0f, 7);
		ExpectKeys(pLayer, keys);
		EXPECT_NE(capture.All().find("is not positive"), std::string::npos) << capture.All();
	}

	// Only the selected component of a vector moves.
	using V = Vec3D<float>;
	CDmeTypedLogLayer<V>* pVectors = Layer<V>({{0, V(0, 0, 0)}, {50, V(9, 9, 9)}, {150, V(0, 0, 0)}, {400, V(0, 0, 0)}});
	pVectors->BezierSmoothUsingTimeSelection(0, 3, DmeTime_t(10), m_Selection, 1.0f, 2);
	EXPECT_EQ(pVectors->GetKeyValueAt(1).x, 9.0f);
	EXPECT_EQ(pVectors->GetKeyValueAt(1).z, 9.0f);
	EXPECT_NE(pVectors->GetKeyValueAt(1).y, 9.0f);
}

TEST_F(LogSplineTest, FalloffKeysMoveByTheStraightRampOfTheSelection)
{
	// Every reference value is the rest value, so the spline is flat at it: keys of the hold reach it, keys half way
	// down a falloff go half way, and the keys at the selection's outer edges stay.
	const int ticks[6] = {0, 50, 100, 200, 350, 400};
	const bool raised[6] = {false, true, true, false, true, false};
	const CUtlVector<DmeTime_t> refs = Times({0, 200, 400});

	Keys<float> floats;
	for (int i = 0; i < 6; ++i)
		floats.emplace_back(ticks[i], raised[i] ? 10.0f : 0.0f);
	CDmeFloatLogLayer* pFloats = Layer<float>(floats);
	pFloats->SplineToTimesUsingTimeSelection(0, 6, refs, m_Selection, 1.0f, 7);
	ExpectKeys(pFloats, {{0, 0}, {50, 5}, {100, 0}, {200, 0}, {350, 5}, {400, 0}});

	// The mask keeps y of a vector where it was.
	using V = Vec3D<float>;
	Keys<V> vectors;
	for (int i = 0; i < 6; ++i)
		vectors.emplace_back(ticks[i], raised[i] ? V(10, 10, 10) : V(0, 0, 0));
	CDmeTypedLogLayer<V>* pVectors = Layer<V>(vectors);
	pVectors->SplineToTimesUsingTimeSelection(0, 6, refs, m_Selection, 1.0f, 5);
	const float expectedX[6] = {0, 5, 0, 0, 5, 0};
	for (int i = 0; i < 6; ++i)
	{
		const V v = pVectors->GetKeyValueAt(i);
		EXPECT_NEAR(v.x, expectedX[i], 1e-4f) << "key " << i;
		EXPECT_EQ(v.y, raised[i] ? 10.0f : 0.0f) << "key " << i;
		EXPECT_NEAR(v.z, expectedX[i], 1e-4f) << "key " << i;
	}

	// A rotation half way down a falloff turns half way back.
	Keys<QuaternionStorage> rotations;
	for (int i = 0; i < 6; ++i)
		rotations.emplace_back(ticks[i], AnglesToQuaternion(QAngle(0, raised[i] ? 40.0f : 0.0f, 0)));
	CDmeTypedLogLayer<QuaternionStorage>* pRotations = Layer<QuaternionStorage>(rotations);
	pRotations->SplineToTimesUsingTimeSelection(0, 6, refs, m_Selection, 1.0f, 7);
	const float expectedYaw[6] = {0, 20, 0, 0, 20, 0};
	for (int i = 0; i < 6; ++i)
		EXPECT_LT(
			QuaternionAngleBetween(pRotations->GetKeyValueAt(i), AnglesToQuaternion(QAngle(0, expectedYaw[i], 0))), 0.05f)
			<< "key " << i;
}
