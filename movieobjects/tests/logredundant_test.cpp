// Rebuilding a layer without its redundant keys: end runs kept or trimmed, float keys refined to a tolerance, the
// other types pruned in one pass; kept keys keep their times and values.
#include "logkeystest.h"

#include <movieobjects/dmecurveinfo.h>

#include <cmath>
#include <limits>

namespace
{
class LogRedundantTest : public LogKeysTest
{
};

TEST_F(LogRedundantTest, EndRunsAreTrimmedOrKept)
{
	const struct
	{
		bool keepEnds;
		std::vector<int> times;
		std::vector<uint8> values;
	} rows[] = {
		{false, {2, 3, 4}, {5, 7, 9}},
		{true, {0, 3, 4, 5}, {5, 7, 9, 9}},
	};
	for (const auto& row : rows)
	{
		CDmeUint8LogLayer* pLayer = NewLayer<uint8>({0, 1, 2, 3, 4, 5}, {5, 5, 5, 7, 9, 9});
		pLayer->RemoveRedundantKeys(row.keepEnds);
		EXPECT_EQ(Times(pLayer), row.times) << row.keepEnds;
		EXPECT_EQ(Values(pLayer), row.values) << row.keepEnds;
	}
}

TEST_F(LogRedundantTest, OneValueThroughoutLeavesOneOrTwoKeys)
{
	// Without kept ends: one key at the first key's time, with curve type 0 when the log has a curve info.
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pLayer = pLog->GetTypedTopLayer();
	Fill(pLayer, {10, 20, 30, 40}, {2.0f, 2.0f, 2.0f, 2.0f});
	pLog->GetOrCreateCurveInfo()->SetDefaultCurveType(6);
	pLayer->ResetCurveTypes(true, 5);
	pLayer->RemoveRedundantKeys(false);
	EXPECT_EQ(Times(pLayer), std::vector<int>({10}));
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({0}));

	// With kept ends the first and the last stay, for float and the others alike.
	CDmeFloatLogLayer* pFloats = NewLayer<float>({10, 20, 30}, {2.0f, 2.0f, 2.0f});
	pFloats->RemoveRedundantKeys(true);
	EXPECT_EQ(Times(pFloats), std::vector<int>({10, 30}));
	CDmeColorLogLayer* pColors = NewLayer<Color>({10, 20, 30}, {Color(1, 2, 3, 4), Color(1, 2, 3, 4), Color(1, 2, 3, 4)});
	pColors->RemoveRedundantKeys(true);
	EXPECT_EQ(Times(pColors), std::vector<int>({10, 30}));
}

TEST_F(LogRedundantTest, FloatKeysAreRefinedToTheThreshold)
{
	CDmeFloatLogLayer* pRamp = NewLayer<float>({0, 100, 200, 300, 400}, {0, 1, 2, 3, 4});
	pRamp->RemoveRedundantKeys(0.0f, true);
	EXPECT_EQ(Times(pRamp), std::vector<int>({0, 400}));

	// Squared error 1 exceeds 0.5 squared.
	CDmeFloatLogLayer* pPeak = NewLayer<float>({0, 100, 200}, {0, 1, 0});
	pPeak->RemoveRedundantKeys(0.5f, true);
	EXPECT_EQ(Times(pPeak), std::vector<int>({0, 100, 200}));

	// Every dropped key lies within the threshold of the line its kept neighbours draw.
	CDmeFloatLogLayer* pWave = NewLayer<float>({}, {});
	std::vector<DmeTime_t> times;
	std::vector<float> values;
	for (int i = 0; i < 50; ++i)
	{
		times.push_back(DmeTime_t(i * 100));
		values.push_back(std::sin(i * 0.2f));
	}
	CDmArrayAttributeOp<DmeTime_t>(pWave->FindAttribute("times")).CopyArray(times.data(), 50);
	CDmArrayAttributeOp<float>(pWave->FindAttribute("values")).CopyArray(values.data(), 50);
	pWave->RemoveRedundantKeys(0.05f, true);
	EXPECT_LT(Times(pWave).size(), 50u);
	EXPECT_GT(Times(pWave).size(), 4u);
	for (int i = 0; i < 50; ++i)
		EXPECT_LE(std::fabs(pWave->GetValue(times[i]) - values[i]), 0.05f + 1e-6f) << i;
}

TEST_F(LogRedundantTest, InnerKeysDropByTheRuleOfTheirType)
{
	// Under the start-up threshold 0.01 the middle key at distance 0.01 goes, at 0.02 it stays.
	CDmeVector3LogLayer* pNear = NewLayer<Vector>({0, 100, 200}, {Vector(0, 0, 0), Vector(0.01f, 0, 0), Vector(0, 0, 0)});
	pNear->RemoveRedundantKeys(true);
	EXPECT_EQ(Times(pNear), std::vector<int>({0, 200}));
	CDmeVector3LogLayer* pFar = NewLayer<Vector>({0, 100, 200}, {Vector(0, 0, 0), Vector(0.02f, 0, 0), Vector(0, 0, 0)});
	pFar->RemoveRedundantKeys(true);
	EXPECT_EQ(Times(pFar), std::vector<int>({0, 100, 200}));

	// A rotation within 0.01 degrees of the blend of its neighbours goes.
	const QuaternionStorage a = AnglesToQuaternion(QAngle(0, 0, 0));
	const QuaternionStorage b = AnglesToQuaternion(QAngle(0, 40, 0));
	const QuaternionStorage middle = AnglesToQuaternion(QAngle(0, 20.005f, 0));
	CDmeQuaternionLogLayer* pTurn = NewLayer<QuaternionStorage>({0, 100, 200}, {a, middle, b});
	pTurn->RemoveRedundantKeys(true);
	EXPECT_EQ(Times(pTurn), std::vector<int>({0, 200}));

	// Vec2D and time layers drop only exact matches, whatever the threshold.
	CDmeVector2LogLayer::s_threshold = 1.0f;
	CDmeVector2LogLayer* pPairs =
		NewLayer<Vec2D<float>>({0, 100, 200}, {Vec2D<float>(0, 0), Vec2D<float>(0.5f, 0), Vec2D<float>(0, 0)});
	pPairs->RemoveRedundantKeys(true);
	CDmeVector2LogLayer::s_threshold = 0.0f;
	EXPECT_EQ(Times(pPairs), std::vector<int>({0, 100, 200}));
	CDmeTimeLogLayer* pTimes = NewLayer<DmeTime_t>({0, 100, 200}, {DmeTime_t(0), DmeTime_t(50), DmeTime_t(100)});
	pTimes->RemoveRedundantKeys(true);
	EXPECT_EQ(Times(pTimes), std::vector<int>({0, 200}));

	// A NaN component never matches, so it ends a flat run.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	CDmeVector4LogLayer* pQuads = NewLayer<Vec4D<float>>(
		{0, 1, 2, 3}, {Vec4D<float>(1, 1, 1, 1), Vec4D<float>(1, 1, 1, 1), Vec4D<float>(nan, 1, 1, 1),
						  Vec4D<float>(1, 1, 1, 1)});
	pQuads->RemoveRedundantKeys(false);
	EXPECT_EQ(Times(pQuads), std::vector<int>({1, 2, 3}));
}

TEST_F(LogRedundantTest, KeysSharingATimeCollapseToTheLaterValue)
{
	CDmeIntLogLayer* pLayer = NewLayer<int>({0, 100, 100, 200}, {1, 2, 3, 4});
	pLayer->RemoveRedundantKeys(true);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 100, 200}));
	EXPECT_EQ(Values(pLayer), std::vector<int>({1, 3, 4}));
}

// Keys a file stores out of time order are judged by their neighbours in time: the key at 100 repeats the value
// of the key at 0 before it and goes, as it would in a layer stored in order.
TEST_F(LogRedundantTest, KeysOutOfOrderAreJudgedInTimeOrder)
{
	CDmeIntLogLayer* pInts = NewLayer<int>({300, 0, 200, 100}, {2, 1, 2, 1});
	pInts->RemoveRedundantKeys(true);
	EXPECT_EQ(Times(pInts), std::vector<int>({0, 200, 300}));
	EXPECT_EQ(Values(pInts), std::vector<int>({1, 2, 2}));

	// Shared times still collapse to the value stored later; a ramp stored backwards keeps its two ends.
	CDmeIntLogLayer* pShared = NewLayer<int>({200, 0, 100, 100}, {7, 1, 2, 3});
	pShared->RemoveRedundantKeys(true);
	EXPECT_EQ(Times(pShared), std::vector<int>({0, 100, 200}));
	EXPECT_EQ(Values(pShared), std::vector<int>({1, 3, 7}));
	CDmeFloatLogLayer* pRamp = NewLayer<float>({400, 300, 200, 100, 0}, {4, 3, 2, 1, 0});
	pRamp->RemoveRedundantKeys(0.0f, true);
	EXPECT_EQ(Times(pRamp), std::vector<int>({0, 400}));
	EXPECT_EQ(Values(pRamp), std::vector<float>({0, 4}));
}

TEST_F(LogRedundantTest, NothingChangesWithoutAnOwnerFewKeysOrANegativeThreshold)
{
	CDmeUint8LogLayer* pFree = NewFreeLayer<uint8>();
	Fill(pFree, {0, 1, 2}, {5, 5, 5});
	pFree->RemoveRedundantKeys(false);
	pFree->RemoveRedundantKeys(1.0f, false);
	EXPECT_EQ(Times(pFree), std::vector<int>({0, 1, 2}));

	CDmeUint8LogLayer* pTwo = NewLayer<uint8>({0, 1}, {5, 5});
	pTwo->RemoveRedundantKeys(false);
	EXPECT_EQ(Times(pTwo), std::vector<int>({0, 1}));

	CDmeUint8LogLayer* pOff = NewLayer<uint8>({0, 1, 2}, {5, 5, 5});
	pOff->RemoveRedundantKeys(-1.0f, false);
	EXPECT_EQ(Times(pOff), std::vector<int>({0, 1, 2}));
	// The threshold of one call goes back afterwards.
	EXPECT_EQ(CDmeUint8LogLayer::s_threshold, 0.0f);
	CDmeVector3LogLayer* pVectors = NewLayer<Vector>({0, 1, 2}, {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 0)});
	pVectors->RemoveRedundantKeys(0.5f, true);
	EXPECT_EQ(CDmeVector3LogLayer::s_threshold, 0.01f);
}

// The rebuild needs a scratch layer; when the data model makes none of the layer's type, the layer stays as it was.
TEST_F(LogRedundantTest, WithoutAScratchLayerTheKeysStay)
{
	CDmeUint8LogLayer* pLayer = NewLayer<uint8>({0, 1, 2, 3}, {5, 5, 5, 7});
	CDmeFloatLogLayer* pFloats = NewLayer<float>({0, 1, 2}, {1.0f, 1.0f, 1.0f});
	g_pDataModel->SetOnlyCreateUntypedElements(true, true);
	EXPECT_EQ(NewFreeLayer<uint8>(), nullptr);
	pLayer->RemoveRedundantKeys(false);
	pFloats->RemoveRedundantKeys(0.5f, true);
	g_pDataModel->SetOnlyCreateUntypedElements(false, true);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 1, 2, 3}));
	EXPECT_EQ(Times(pFloats), std::vector<int>({0, 1, 2}));
}

TEST_F(LogRedundantTest, UndoBringsTheKeysBackAndTheScratchLayerLeavesNoTrace)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("keys.dmx");
	CDmeUint8Log* pLog = NewLog<uint8>(file);
	CDmeUint8LogLayer* pLayer = pLog->GetTypedTopLayer();
	Fill(pLayer, {0, 1, 2, 3, 4, 5}, {5, 5, 5, 7, 9, 9});
	const int elementsBefore = g_pDataModel->GetLiveElementCount();
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("prune", "prune");
	pLayer->RemoveRedundantKeys(false);
	g_pDataModel->PopUndo();
	EXPECT_EQ(Times(pLayer), std::vector<int>({2, 3, 4}));
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), elementsBefore);
	ASSERT_TRUE(g_pDataModel->CanUndo());
	g_pDataModel->Undo();
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 1, 2, 3, 4, 5}));
	EXPECT_EQ(Values(pLayer), std::vector<uint8>({5, 5, 5, 7, 9, 9}));
	g_pDataModel->Redo();
	EXPECT_EQ(Times(pLayer), std::vector<int>({2, 3, 4}));
	g_pDataModel->SetUndoEnabled(false);
}
} // namespace
