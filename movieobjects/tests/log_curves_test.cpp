// Layers of a log with a curve info read as curves: the default curve type, per-key curve types and hold, the
// float bounds, and the edge keys at time 0 and at the right edge time.
#include "logtestlayers.h"

#include <mathlib/curveinterpolation.h>

namespace
{
constexpr int kCurvesLinear = PackCurveTypes(INTERPOLATE_LINEAR_INTERP, INTERPOLATE_LINEAR_INTERP);

class LogCurvesTest : public LogTest
{
protected:
	void SetUp() override
	{
		LogTest::SetUp();
		m_pLog = NewLog<float>();
		m_pInfo = NewCurveInfo(m_pLog);
		m_pInfo->SetDefaultCurveType(kCurvesLinear);
		m_pLayer = m_pLog->GetTypedLayer(0);
	}

	float Read(int ticks) { return m_pLayer->GetValue(DmeTime_t(ticks)); }

	CDmeFloatLog* m_pLog = nullptr;
	CDmeFloatCurveInfo* m_pInfo = nullptr;
	CDmeFloatLogLayer* m_pLayer = nullptr;
};
} // namespace

TEST_F(LogCurvesTest, DefaultCurveTypeAndBounds)
{
	SetKeys<float>(m_pLayer, {{0, 0.0f}, {10000, 1.0f}});
	SetCurveTypes(m_pLayer, {0, 0});
	EXPECT_FLOAT_EQ(Read(5000), 0.5f);
	m_pInfo->SetMaxValue(0.25f);
	EXPECT_EQ(Read(5000), 0.25f);
	m_pInfo->SetMinValue(0.4f);
	m_pInfo->SetMaxValue(1.0f);
	EXPECT_EQ(Read(1000), 0.4f);
}

TEST_F(LogCurvesTest, HoldAndDifferingTypesPerKey)
{
	SetKeys<float>(m_pLayer, {{0, 0.0f}, {10000, 1.0f}, {20000, 0.0f}});
	SetCurveTypes(m_pLayer, {PackCurveTypes(0, INTERPOLATE_HOLD), 0, 0});
	for (int ticks : {0, 3000, 9999})
		EXPECT_EQ(Read(ticks), 0.0f) << ticks;
	EXPECT_EQ(Read(10000), 1.0f);

	// Outgoing linear and incoming ease: A + (B - A) x f of the two curves.
	SetCurveTypes(m_pLayer, {PackCurveTypes(0, INTERPOLATE_LINEAR_INTERP), PackCurveTypes(INTERPOLATE_EASE_IN, 0), 0});
	const float f = 0.25f;
	Vector ease;
	InterpolateCurveSegment(INTERPOLATE_EASE_IN, Vector(0, 0, 0), Vector(0, 0, 0), Vector(1, 1, 0), Vector(2, 0, 0),
		f, ease);
	EXPECT_FLOAT_EQ(Read(2500), f + (ease.y - f) * f);
}

TEST_F(LogCurvesTest, EdgesBeyondTheKeys)
{
	SetKeys<float>(m_pLayer, {{10000, 0.5f}, {20000, 0.5f}});
	SetCurveTypes(m_pLayer, {0, 0});
	// Right edge time 0: after the last key the last key holds.
	EXPECT_EQ(Read(30000), 0.5f);

	// Before the first key the curve runs from the left edge sample at time 0 (edge info off: value 0).
	EXPECT_FLOAT_EQ(Read(5000), 0.25f);
	// A negative time lies on the same segment with a negative fraction.
	EXPECT_EQ(Read(-10000), 0.0f); // clamped by minvalue 0
	m_pInfo->SetMinValue(-1.0f);
	EXPECT_FLOAT_EQ(Read(-10000), -0.5f);

	// A right edge beyond the last key: the curve runs on toward it, and past it gives the right edge value.
	m_pInfo->SetRightEdgeTime(DmeTime_t(30000));
	m_pInfo->SetUseEdgeInfo(true);
	m_pInfo->SetDefaultEdgeZeroValue(0.75f);
	EXPECT_FLOAT_EQ(Read(25000), 0.625f);
	EXPECT_EQ(Read(40000), 0.75f);
	m_pInfo->SetEdgeInfo(1, true, 0.125f, 0);
	EXPECT_EQ(Read(40000), 0.125f);
	m_pInfo->SetUseEdgeInfo(false);
	EXPECT_EQ(Read(40000), 0.0f);
}

TEST_F(LogCurvesTest, VectorAndRotationLayersPastTheRightEdge)
{
	CDmeVector3Log* pVecLog = NewLog<Vec3D<float>>();
	CDmeVector3CurveInfo* pVecInfo = NewCurveInfo(pVecLog);
	pVecInfo->SetDefaultCurveType(kCurvesLinear);
	pVecInfo->SetRightEdgeTime(DmeTime_t(100));
	CDmeVector3LogLayer* pVec = pVecLog->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pVec, {{0, {2, 2, 2}}, {50, {4, 4, 4}}});
	SetCurveTypes(pVec, {0, 0});
	EXPECT_EQ(pVec->GetValue(DmeTime_t(25)), Vec3D<float>(3, 3, 3));
	EXPECT_EQ(pVec->GetValue(DmeTime_t(150)), Vec3D<float>(0, 0, 0));

	CDmeQuaternionLog* pRotLog = NewLog<QuaternionStorage>();
	CDmeQuaternionCurveInfo* pRotInfo = NewCurveInfo(pRotLog);
	pRotInfo->SetRightEdgeTime(DmeTime_t(100));
	CDmeQuaternionLogLayer* pRot = pRotLog->GetTypedLayer(0);
	SetKeys<QuaternionStorage>(pRot, {{0, {0, 0, 0.6f, 0.8f}}, {50, {0, 0, 0.6f, 0.8f}}});
	EXPECT_EQ(pRot->GetValue(DmeTime_t(150)), QuaternionStorage(0, 0, 0, 1));
}

TEST_F(LogCurvesTest, ReadsWithoutACurveForm)
{
	// A layer of a type without curves under a curve info reads as without one: int steps, and time interpolates
	// (the invalid time, which a curve branch without a time curve gave, must not reach playback).
	CDmeIntLog* pIntLog = NewLog<int>();
	NewCurveInfo(pIntLog);
	SetKeys<int>(pIntLog->GetTypedLayer(0), {{0, 1}, {100, 5}});
	EXPECT_EQ(pIntLog->GetValue(DmeTime_t(50)), 1);

	CDmeTimeLog* pTimeLog = NewLog<DmeTime_t>();
	NewCurveInfo(pTimeLog);
	CDmeTimeLogLayer* pTime = pTimeLog->GetTypedLayer(0);
	SetKeys<DmeTime_t>(pTime, {{0, DmeTime_t(0)}, {100, DmeTime_t(40)}, {200, DmeTime_t(0)}});
	EXPECT_EQ(pTime->GetValue(DmeTime_t(50)), DmeTime_t(20));
	EXPECT_EQ(pTime->GetValueSkippingKey(1), DmeTime_t(0));

	// An empty float layer under a curve info with right edge time 0 reads as the plain read does.
	SetKeys<float>(m_pLayer, {});
	m_pLog->SetDefaultValue(6.0f);
	m_pLog->SetUseDefaultValue(true);
	EXPECT_EQ(Read(500), 6.0f);
	m_pLog->SetUseDefaultValue(false);
	EXPECT_EQ(Read(500), 0.0f);
}

TEST_F(LogCurvesTest, ValueSkippingKeyFollowsTheCurveWithoutIt)
{
	SetKeys<float>(m_pLayer, {{0, 0.0f}, {10000, 0.9f}, {20000, 0.5f}});
	SetCurveTypes(m_pLayer, {0, 0, 0});
	EXPECT_FLOAT_EQ(m_pLayer->GetValueSkippingKey(1), 0.25f);
	m_pInfo->SetRightEdgeTime(DmeTime_t(5000));
	m_pInfo->SetUseEdgeInfo(true);
	m_pInfo->SetEdgeInfo(1, true, 0.875f, 0);
	EXPECT_EQ(m_pLayer->GetValueSkippingKey(1), 0.875f); // the key lies past the right edge
}
