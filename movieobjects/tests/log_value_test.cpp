// A layer's and a log's value at a time: interpolation of the blending types, steps of the others, the search hint,
// empty layers and their defaults, the value at a key as if that key were missing, and the writes into attributes.
#include "logtestlayers.h"

#include <mathlib/quaternion.h>

namespace
{
class LogValueTest : public LogTest
{
};

template <typename T>
CDmeTypedLogLayer<T>* BaseLayer(CDmeTypedLog<T>* pLog)
{
	return pLog->GetTypedLayer(0);
}
} // namespace

TEST_F(LogValueTest, FloatInterpolatesAndHoldsOutsideItsKeys)
{
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pLayer = BaseLayer(pLog);
	SetKeys<float>(pLayer, {{0, 1.0f}, {10000, 3.0f}});
	const std::pair<int, float> reads[] = {{5000, 2.0f}, {-5, 1.0f}, {10000, 3.0f}, {20000, 3.0f}, {2500, 1.5f}};
	for (const auto& [ticks, expected] : reads)
	{
		EXPECT_EQ(pLayer->GetValue(DmeTime_t(ticks)), expected) << ticks;
		EXPECT_EQ(pLog->GetValue(DmeTime_t(ticks)), expected) << ticks;
		EXPECT_EQ(pLayer->GetValueAt(DmeTime_t(ticks)), expected) << ticks;
	}
}

TEST_F(LogValueTest, SteppingTypesHoldTheKeyAtOrBefore)
{
	CDmeIntLogLayer* pInt = BaseLayer(NewLog<int>());
	SetKeys<int>(pInt, {{0, 4}, {10000, 9}});
	EXPECT_EQ(pInt->GetValue(DmeTime_t(5000)), 4);
	EXPECT_EQ(pInt->GetValue(DmeTime_t(9999)), 4);
	EXPECT_EQ(pInt->GetValue(DmeTime_t(10000)), 9);

	CDmeVector4LogLayer* pVec4 = BaseLayer(NewLog<Vec4D<float>>());
	SetKeys<Vec4D<float>>(pVec4, {{0, {0, 0, 0, 0}}, {100, {4, 4, 4, 4}}});
	EXPECT_EQ(pVec4->GetValue(DmeTime_t(99)), Vec4D<float>(0, 0, 0, 0));
}

TEST_F(LogValueTest, SearchHintFollowsReads)
{
	CDmeFloatLogLayer* pLayer = BaseLayer(NewLog<float>());
	SetKeys<float>(pLayer, {{0, 1.0f}, {10000, 3.0f}});
	const std::pair<int, int> reads[] = {{0, 0}, {5000, 0}, {10000, 1}, {0, 0}};
	for (const auto& [ticks, hint] : reads)
	{
		pLayer->GetValue(DmeTime_t(ticks));
		EXPECT_EQ(pLayer->GetLastKeyHint(), hint) << ticks;
	}
}

TEST_F(LogValueTest, BlendsOfEachInterpolatingType)
{
	CDmeColorLogLayer* pColor = BaseLayer(NewLog<Color>());
	SetKeys<Color>(pColor, {{0, Color(0, 0, 0, 255)}, {100, Color(255, 255, 255, 255)}});
	EXPECT_EQ(pColor->GetValue(DmeTime_t(50)), Color(128, 128, 128, 255)); // 127.5 rounds to the even 128

	CDmeTimeLogLayer* pTime = BaseLayer(NewLog<DmeTime_t>());
	SetKeys<DmeTime_t>(pTime, {{0, DmeTime_t(0)}, {100, DmeTime_t(3)}});
	EXPECT_EQ(pTime->GetValue(DmeTime_t(50)), DmeTime_t(1)); // 1.5 truncated

	CDmeVector2LogLayer* pVec2 = BaseLayer(NewLog<Vec2D<float>>());
	SetKeys<Vec2D<float>>(pVec2, {{0, {0, 10}}, {100, {2, 20}}});
	EXPECT_EQ(pVec2->GetValue(DmeTime_t(50)), Vec2D<float>(1, 15));

	// Two keys on opposite sides of the sphere blend along the shorter arc: the halfway rotation lies 45 degrees
	// from both, not 135 from one of them.
	CDmeQuaternionLogLayer* pQuat = BaseLayer(NewLog<QuaternionStorage>());
	const QuaternionStorage a(0, 0, 0, 1);
	const QuaternionStorage b(0, 0, -0.7071068f, -0.7071068f); // 90 degrees about z, stored negated
	SetKeys<QuaternionStorage>(pQuat, {{0, a}, {100, b}});
	const QuaternionStorage mid = pQuat->GetValue(DmeTime_t(50));
	EXPECT_NEAR(QuaternionAngleBetween(mid, a), 45.0f, 0.05f);
	EXPECT_NEAR(QuaternionAngleBetween(mid, b), 45.0f, 0.05f);
	EXPECT_GT(mid.w, 0.0f);

	// QAngle: between keys through quaternions; at the last key the stored angles as they are.
	CDmeQAngleLogLayer* pAngles = BaseLayer(NewLog<QAngle>());
	const QAngle first(0, 350, 0), last(0, 370, 0);
	SetKeys<QAngle>(pAngles, {{0, first}, {100, last}});
	EXPECT_EQ(pAngles->GetValue(DmeTime_t(100)), last);
	const QAngle atFirst = pAngles->GetValue(DmeTime_t(0));
	const QAngle roundTrip = QuaternionToAngles(AnglesToQuaternion(first));
	for (int c = 0; c < 3; ++c)
		EXPECT_NEAR(atFirst[c], roundTrip[c], 1e-4f) << c; // -10 degrees of yaw, not the stored 350
}

TEST_F(LogValueTest, EmptyLayersReadTheirLogsDefaultOrZero)
{
	CDmeFloatLog* pLog = NewLog<float>();
	pLog->SetDefaultValue(7.0f);
	pLog->SetUseDefaultValue(true);
	const float& value = BaseLayer(pLog)->GetValue(DmeTime_t(0));
	EXPECT_EQ(value, 7.0f);
	pLog->SetDefaultValue(8.0f);
	EXPECT_EQ(value, 8.0f); // a reference to the log's member itself

	VMatrix identity;
	SetIdentityVMatrix(identity);
	EXPECT_EQ(BaseLayer(NewLog<VMatrix>())->GetValue(DmeTime_t(5)), identity);
	EXPECT_EQ(BaseLayer(NewLog<Color>())->GetValue(DmeTime_t(5)), Color(0, 0, 0, 255));
	EXPECT_EQ(NewFreeLayer<QuaternionStorage>()->GetValue(DmeTime_t(5)), QuaternionStorage(0, 0, 0, 1));
}

TEST_F(LogValueTest, ValueSkippingKeyUsesTheNeighbours)
{
	CDmeFloatLogLayer* pFloat = BaseLayer(NewLog<float>());
	SetKeys<float>(pFloat, {{0, 0.0f}, {5000, 7.0f}, {10000, 2.0f}});
	EXPECT_EQ(pFloat->GetValueSkippingKey(1), 1.0f);
	CDmeIntLogLayer* pInt = BaseLayer(NewLog<int>());
	SetKeys<int>(pInt, {{0, 0}, {5000, 7}, {10000, 2}});
	EXPECT_EQ(pInt->GetValueSkippingKey(1), 0);

	// A free layer (no owner log) reads its real neighbours too: zeros there made a non-redundant key of value 0
	// look redundant.
	CDmeFloatLogLayer* pFree = NewFreeLayer<float>();
	SetKeys<float>(pFree, {{0, 4.0f}, {5000, 0.0f}, {10000, 4.0f}});
	EXPECT_EQ(pFree->GetValueSkippingKey(1), 4.0f);
}

TEST_F(LogValueTest, ValuesGoIntoAttributesThroughTheTypedSetters)
{
	CDmeFloatLog* pLog = NewLog<float>();
	SetKeys<float>(BaseLayer(pLog), {{0, 1.0f}, {10000, 3.0f}});
	CDmElement* pTarget = NewElement("DmElement", "target");
	pTarget->SetValue("f", 0.0f);
	pTarget->SetValue("i", 0);
	pTarget->SetValue("e", DMELEMENT_HANDLE_INVALID);
	CDmArrayRef<float> floats(pTarget, "fa", true);
	for (int i = 0; i < 4; ++i)
		floats.AddToTail(-1.0f);

	pLog->GetValueIntoAttribute(DmeTime_t(5000), pTarget->FindAttribute("f"), 0);
	EXPECT_EQ(pTarget->GetValue<float>("f"), 2.0f);
	pLog->GetValueIntoAttribute(DmeTime_t(10000), pTarget->FindAttribute("i"), 0);
	EXPECT_EQ(pTarget->GetValue<int>("i"), 3);
	pLog->GetValueIntoAttribute(DmeTime_t(5000), pTarget->FindAttribute("fa"), 2);
	EXPECT_EQ(floats[2], 2.0f);
	EXPECT_EQ(floats[1], -1.0f);
	EXPECT_EQ(floats[3], -1.0f);
	pLog->GetValueIntoAttribute(DmeTime_t(5000), pTarget->FindAttribute("e"), 0);
	EXPECT_EQ(pTarget->GetValue<DmElementHandle_t>("e"), DMELEMENT_HANDLE_INVALID);

	// A log without layers writes the zero value, and only into an attribute of its own type.
	pLog->RemoveTopLayer();
	ASSERT_EQ(pLog->GetNumLayers(), 0);
	pLog->GetValueIntoAttribute(DmeTime_t(5000), pTarget->FindAttribute("f"), 0);
	EXPECT_EQ(pTarget->GetValue<float>("f"), 0.0f);
	CDmArrayRef<CUtlSymbolLarge> strings(pTarget, "sa", true);
	strings.AddToTail(DmInternString("kept"));
	pLog->GetValueIntoAttribute(DmeTime_t(5000), pTarget->FindAttribute("sa"), 0);
	ASSERT_EQ(strings.Count(), 1);
	EXPECT_STREQ(strings[0].String(), "kept");
	EXPECT_EQ(pLog->GetValue(DmeTime_t(5000)), 0.0f);
}

TEST_F(LogValueTest, LogReadsTheTopmostLayerHoldingTheTime)
{
	CDmeFloatLog* pLog = NewLog<float>();
	SetKeys<float>(BaseLayer(pLog), {{0, 1.0f}, {100, 1.0f}});
	CDmeFloatLogLayer* pMiddle = static_cast<CDmeFloatLogLayer*>(pLog->AddNewLayer(true));
	CDmeFloatLogLayer* pTop = static_cast<CDmeFloatLogLayer*>(pLog->AddNewLayer(true));
	ASSERT_TRUE(pMiddle && pTop);
	SetKeys<float>(pMiddle, {{10, 2.0f}, {50, 2.0f}});
	SetKeys<float>(pTop, {{40, 3.0f}, {60, 3.0f}});
	CDmElement* pTarget = NewElement("DmElement", "target");
	pTarget->SetValue("f", 0.0f);
	CDmAttribute* pAttr = pTarget->FindAttribute("f");

	struct Read
	{
		int ticks;
		float value, skippingTop;
	};
	const Read reads[] = {
		{45, 3.0f, 2.0f}, // layers 1 and 2 hold it: without the top, layer 1
		{55, 3.0f, 1.0f}, // only the top holds it: without the top, the base
		{20, 2.0f, 2.0f}, // only layer 1 holds it, and it is not the top
		{200, 1.0f, 1.0f},  // none holds it: the base layer answers
	};
	for (const Read& r : reads)
	{
		EXPECT_EQ(pLog->GetValue(DmeTime_t(r.ticks)), r.value) << r.ticks;
		pLog->GetValueSkippingTopLayer(DmeTime_t(r.ticks), pAttr, 0);
		EXPECT_EQ(pTarget->GetValue<float>("f"), r.skippingTop) << r.ticks;
	}
}

TEST_F(LogValueTest, LayerOfAnotherTypeOnTheStackCountsAsMissing)
{
	// Files can put any layer into "layers"; a layer of another value type must not be read as this log's type.
	CDmeFloatLog* pLog = NewLog<float>();
	SetKeys<float>(BaseLayer(pLog), {{0, 1.0f}, {100, 1.0f}});
	CDmeVMatrixLogLayer* pForeign = NewFreeLayer<VMatrix>();
	VMatrix m;
	SetIdentityVMatrix(m);
	SetKeys<VMatrix>(pForeign, {{0, m}, {100, m}});
	CDmArrayAttributeOp<DmElementHandle_t>(pLog->FindAttribute("layers")).InsertBefore(1, pForeign->GetHandle());
	ASSERT_EQ(pLog->GetNumLayers(), 2);
	EXPECT_EQ(pLog->FindTopmostLayerAtTime(DmeTime_t(50)), 0);
	EXPECT_EQ(pLog->GetValue(DmeTime_t(50)), 1.0f);
	CUtlVector<int> covering;
	pLog->GatherLayersAtTime(DmeTime_t(50), covering);
	EXPECT_EQ(covering.Count(), 1);
}

TEST_F(LogValueTest, KeyArraysOfUnequalCountsUseTheKeysAllHold)
{
	// A file can bring more times than values or the reverse; reads stay on the keys that both arrays hold.
	CDmeFloatLogLayer* pMoreTimes = BaseLayer(NewLog<float>());
	SetKeys<float>(pMoreTimes, {{0, 1.0f}, {10, 2.0f}, {20, 3.0f}});
	CDmArrayAttributeOp<float>(pMoreTimes->FindAttribute("values")).RemoveMultiple(2, 1);
	EXPECT_EQ(pMoreTimes->GetValue(DmeTime_t(25)), 2.0f);
	EXPECT_EQ(pMoreTimes->GetValue(DmeTime_t(15)), 2.0f);
	EXPECT_EQ(pMoreTimes->GetValue(DmeTime_t(5)), 1.5f);
	EXPECT_TRUE(pMoreTimes->HasSingleValue() == false);
	pMoreTimes->SmoothByTimeRadius(DmeTime_t(10));
	EXPECT_EQ(pMoreTimes->Values().Count(), 2);

	CDmeFloatLogLayer* pMoreValues = BaseLayer(NewLog<float>());
	SetKeys<float>(pMoreValues, {{0, 1.0f}, {10, 2.0f}, {20, 3.0f}});
	CDmArrayAttributeOp<DmeTime_t>(pMoreValues->FindAttribute("times")).RemoveMultiple(1, 2);
	EXPECT_EQ(pMoreValues->GetValue(DmeTime_t(15)), 1.0f);
	EXPECT_TRUE(pMoreValues->HasSingleValue());
	pMoreValues->SmoothByTimeRadius(DmeTime_t(10));
	EXPECT_EQ(pMoreValues->Values().Count(), 3); // the values past the keys are kept as they were
	EXPECT_EQ(pMoreValues->Values()[2], 3.0f);
}
