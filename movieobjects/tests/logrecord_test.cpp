// Recording keys into a layer: cutting at a time, appending with the key before pruned when it adds nothing,
// holding the value up to a time, keys taken from attributes, and the log's edits of its top layer.
#include "logkeystest.h"

#include <movieobjects/dmecurveinfo.h>

#include <cmath>

namespace
{
class LogRecordTest : public LogKeysTest
{
};

TEST_F(LogRecordTest, RemoveKeysFromTimeCutsAtOrAfterTheTime)
{
	const struct
	{
		int time;
		std::vector<int> left;
	} rows[] = {
		{100, {0}},             // a key at the time goes too
		{150, {0, 100}},
		{500, {0, 100, 200}},   // after the last key: nothing changes
		{-1, {}},               // before the first key: the layer is emptied
	};
	for (const auto& row : rows)
	{
		CDmeFloatLog* pLog = NewLog<float>();
		pLog->GetOrCreateCurveInfo();
		CDmeFloatLogLayer* pLayer = pLog->GetTypedTopLayer();
		Fill(pLayer, {0, 100, 200}, {1.0f, 2.0f, 3.0f});
		pLayer->ResetCurveTypes(true, 0);
		pLayer->RemoveKeysFromTime(DmeTime_t(row.time));
		EXPECT_EQ(Times(pLayer), row.left) << row.time;
		EXPECT_EQ(Values(pLayer).size(), row.left.size()) << row.time;
		EXPECT_EQ(CurveTypes(pLayer).size(), row.left.size()) << row.time;
	}
}

TEST_F(LogRecordTest, RecordingOneValueKeepsTheFirstAndTheLatestKey)
{
	CDmeFloatLogLayer* pLayer = NewLayer<float>({}, {});
	for (int t = 0; t <= 500; t += 100)
		pLayer->SetKey(DmeTime_t(t), 2.0f);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 500}));

	// Without pruning every key stays.
	CDmeFloatLogLayer* pAll = NewLayer<float>({}, {});
	for (int t = 0; t <= 200; t += 100)
		pAll->SetKey(DmeTime_t(t), 2.0f, 0, false);
	EXPECT_EQ(Times(pAll), std::vector<int>({0, 100, 200}));

	// A changing value keeps its keys; a key at an existing time replaces it and everything after.
	CDmeFloatLogLayer* pRamp = NewLayer<float>({}, {});
	pRamp->SetKey(DmeTime_t(0), 0.0f);
	pRamp->SetKey(DmeTime_t(100), 1.0f);
	pRamp->SetKey(DmeTime_t(200), 4.0f);
	pRamp->SetKey(DmeTime_t(300), 9.0f);
	EXPECT_EQ(Times(pRamp), std::vector<int>({0, 100, 200, 300}));
	pRamp->SetKey(DmeTime_t(100), 5.0f);
	EXPECT_EQ(Times(pRamp), std::vector<int>({0, 100}));
	EXPECT_EQ(Values(pRamp), std::vector<float>({0.0f, 5.0f}));
}

TEST_F(LogRecordTest, PruningFollowsTheTypesTest)
{
	// The middle key lies on the line its neighbours draw for the interpolating types.
	CDmeVector3LogLayer* pNear = NewLayer<Vector>({}, {});
	pNear->SetKey(DmeTime_t(0), Vector(0, 0, 0));
	pNear->SetKey(DmeTime_t(100), Vector(0.01f, 0, 0));
	pNear->SetKey(DmeTime_t(200), Vector(0, 0, 0));
	EXPECT_EQ(Times(pNear), std::vector<int>({0, 200})) << "within 0.01 of the line";

	CDmeVector3LogLayer* pFar = NewLayer<Vector>({}, {});
	pFar->SetKey(DmeTime_t(0), Vector(0, 0, 0));
	pFar->SetKey(DmeTime_t(100), Vector(0.02f, 0, 0));
	pFar->SetKey(DmeTime_t(200), Vector(0, 0, 0));
	EXPECT_EQ(Times(pFar), std::vector<int>({0, 100, 200}));

	// Vec2D compares exactly whatever the threshold.
	CDmeVector2LogLayer* pPair = NewLayer<Vec2D<float>>({}, {});
	pPair->SetKey(DmeTime_t(0), Vec2D<float>(0, 0));
	pPair->SetKey(DmeTime_t(100), Vec2D<float>(0.001f, 0));
	pPair->SetKey(DmeTime_t(200), Vec2D<float>(0, 0));
	EXPECT_EQ(Times(pPair), std::vector<int>({0, 100, 200}));

	// Float with threshold 0: only exact; a ramp's middle key lies on the line.
	CDmeFloatLogLayer* pRamp = NewLayer<float>({}, {});
	pRamp->SetKey(DmeTime_t(0), 0.0f);
	pRamp->SetKey(DmeTime_t(100), 1.0f);
	pRamp->SetKey(DmeTime_t(200), 2.0f);
	EXPECT_EQ(Times(pRamp), std::vector<int>({0, 200}));

	// Ints step: the key before is compared with its predecessor.
	CDmeIntLogLayer* pSteps = NewLayer<int>({}, {});
	for (int v : {1, 2, 2})
		pSteps->SetKey(DmeTime_t(int(Times(pSteps).size()) * 100), v);
	EXPECT_EQ(Times(pSteps), std::vector<int>({0, 100, 200}));
	pSteps->SetKey(DmeTime_t(300), 2);
	EXPECT_EQ(Times(pSteps), std::vector<int>({0, 100, 300}));
}

TEST_F(LogRecordTest, AKeyWithAnotherCurveTypeIsNotPruned)
{
	CDmeFloatLog* pLog = NewLog<float>();
	pLog->GetOrCreateCurveInfo();
	CDmeFloatLogLayer* pLayer = pLog->GetTypedTopLayer();
	pLayer->SetKey(DmeTime_t(0), 1.0f, 6);
	pLayer->SetKey(DmeTime_t(100), 1.0f, 6);
	pLayer->SetKey(DmeTime_t(200), 1.0f, 15);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 100, 200}));
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({6, 6, 15}));
}

TEST_F(LogRecordTest, CurveTypesStayOnePerKeyWhenAKeyIsPruned)
{
	// An int log with a curve info: only the key before the new one must share its curve type.
	CDmeIntLog* pLog = NewLog<int>();
	pLog->GetOrCreateCurveInfo();
	CDmeIntLogLayer* pLayer = pLog->GetTypedTopLayer();
	pLayer->SetKey(DmeTime_t(0), 1, 5);
	pLayer->SetKey(DmeTime_t(100), 1, 3);
	pLayer->SetKey(DmeTime_t(200), 1, 3);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 200}));
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({5, 3}));
	pLayer->SetKey(DmeTime_t(300), 1, 4);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 200, 300}));
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({5, 3, 4}));
	pLayer->SetKey(DmeTime_t(400), 1, 4);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 200, 400}));
	EXPECT_EQ(Values(pLayer), std::vector<int>({1, 1, 1}));
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({5, 3, 4}));
}

// A free layer has no log to read curves or defaults from, but its keys still say what it plays: a key of value 0
// between other values is not redundant just because the zero value is 0.
TEST_F(LogRecordTest, AFreeLayerKeepsAZeroKeyItsNeighboursDoNotReproduce)
{
	CDmeFloatLogLayer* pLayer = NewFreeLayer<float>();
	ASSERT_NE(pLayer, nullptr);
	pLayer->SetKey(DmeTime_t(0), 5.0f);
	pLayer->SetKey(DmeTime_t(100), 0.0f);
	pLayer->SetKey(DmeTime_t(200), 5.0f);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 100, 200}));
	EXPECT_EQ(Values(pLayer), std::vector<float>({5.0f, 0.0f, 5.0f}));
}

TEST_F(LogRecordTest, HoldValueUntilEndsTheLayerWithItsValueThere)
{
	CDmeFloatLogLayer* pLayer = NewLayer<float>({0, 100, 200}, {0.0f, 10.0f, 0.0f});
	EXPECT_TRUE(pLayer->HoldValueUntil(DmeTime_t(150)));
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 100, 150}));
	EXPECT_FLOAT_EQ(Values(pLayer)[2], 5.0f);

	EXPECT_FALSE(pLayer->HoldValueUntil(DmeTime_t(150)));
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 100, 150}));
	CDmeFloatLogLayer* pEmpty = NewLayer<float>({}, {});
	EXPECT_FALSE(pEmpty->HoldValueUntil(DmeTime_t(10)));
	EXPECT_TRUE(Times(pEmpty).empty());
}

TEST_F(LogRecordTest, KeysFromAttributesConvertSingleValuesAndTakeExistingArrayEntries)
{
	CDmElement* pData = NewElement("DmElement", "data");
	pData->SetValue("count", 3);
	pData->SetValue("angles", QAngle(0, 90, 0));
	pData->SetValue("name", "x");
	CDmAttribute* pFloats = pData->CreateAttribute("floats", AT_FLOAT_ARRAY);
	const float floats[] = {1.5f, 2.5f};
	CDmArrayAttributeOp<float>(pFloats).CopyArray(floats, 2);
	CDmAttribute* pInts = pData->CreateAttribute("ints", AT_INT_ARRAY);
	const int ints[] = {7};
	CDmArrayAttributeOp<int>(pInts).CopyArray(ints, 1);

	CDmeFloatLogLayer* pLayer = NewLayer<float>({}, {});
	pLayer->SetKey(DmeTime_t(0), pData->FindAttribute("count"), 0, 0);
	pLayer->SetKey(DmeTime_t(100), pFloats, 1, 0);
	EXPECT_EQ(Values(pLayer), std::vector<float>({3.0f, 2.5f}));

	// No attribute, an index outside the array, or an array of another type: nothing is recorded.
	pLayer->SetKey(DmeTime_t(200), nullptr, 0, 0);
	pLayer->SetKey(DmeTime_t(200), pFloats, 2, 0);
	pLayer->SetKey(DmeTime_t(200), pFloats, -1, 0);
	pLayer->SetKey(DmeTime_t(200), pInts, 0, 0);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 100}));

	// A string does not convert to a float: the default is recorded.
	pLayer->SetKey(DmeTime_t(300), pData->FindAttribute("name"), 0, 0);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 100, 300}));
	EXPECT_EQ(Values(pLayer)[2], 0.0f);

	// Angles read as a rotation.
	CDmeQuaternionLogLayer* pRotations = NewLayer<QuaternionStorage>({}, {});
	pRotations->SetKey(DmeTime_t(0), pData->FindAttribute("angles"), 0, 0);
	ASSERT_EQ(Values(pRotations).size(), 1u);
	EXPECT_NEAR(std::fabs(Values(pRotations)[0].z), 0.70710678f, 1e-5f);
}

TEST_F(LogRecordTest, RecordedKeysUndoAndRedoAsOneStep)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("take.dmx");
	CDmeFloatLog* pLog = NewLog<float>(file);
	CDmeFloatLogLayer* pLayer = pLog->GetTypedTopLayer();
	pLayer->SetKey(DmeTime_t(0), 1.0f);
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("take", "take");
	for (int t = 100; t <= 500; t += 100)
		pLayer->SetKey(DmeTime_t(t), t == 300 ? 4.0f : 1.0f);
	pLayer->HoldValueUntil(DmeTime_t(450));
	g_pDataModel->PopUndo();
	const std::vector<int> recorded = Times(pLayer);
	const std::vector<float> values = Values(pLayer);
	EXPECT_EQ(recorded, std::vector<int>({0, 200, 300, 400, 450}));
	g_pDataModel->Undo();
	EXPECT_EQ(Times(pLayer), std::vector<int>({0}));
	EXPECT_EQ(Values(pLayer), std::vector<float>({1.0f}));
	g_pDataModel->Redo();
	EXPECT_EQ(Times(pLayer), recorded);
	EXPECT_EQ(Values(pLayer), values);
	g_pDataModel->SetUndoEnabled(false);
}

// A file can bring more times than values or the reverse: the keys are what both hold, and a new key lands right
// after them with its time and value at one index.
TEST_F(LogRecordTest, KeysGoInAfterTheKeysBothArraysHold)
{
	CDmeFloatLogLayer* pMoreTimes = NewLayer<float>({0, 100, 200, 300}, {1.0f, 2.0f});
	pMoreTimes->SetKey(DmeTime_t(400), 7.0f);
	EXPECT_EQ(Times(pMoreTimes), std::vector<int>({0, 100, 400}));
	EXPECT_EQ(Values(pMoreTimes), std::vector<float>({1.0f, 2.0f, 7.0f}));

	CDmeFloatLogLayer* pMoreValues = NewLayer<float>({0, 100}, {1.0f, 2.0f, 3.0f, 4.0f});
	EXPECT_EQ(pMoreValues->FindOrAddKey(DmeTime_t(50), 0, 9.0f, 0), 1);
	EXPECT_EQ(Times(pMoreValues), std::vector<int>({0, 50, 100}));
	EXPECT_EQ(Values(pMoreValues), std::vector<float>({1.0f, 9.0f, 2.0f}));

	CDmeFloatLogLayer* pShort = NewLayer<float>({0, 100, 200, 300}, {1.0f, 5.0f, 1.0f});
	pShort->RemoveRedundantKeys(0.0f, true);
	EXPECT_EQ(Times(pShort), std::vector<int>({0, 100, 200}));
	EXPECT_EQ(Values(pShort), std::vector<float>({1.0f, 5.0f, 1.0f}));
}

TEST_F(LogRecordTest, RemoveKeyRemovesARunByIndex)
{
	CDmeIntLogLayer* pLayer = NewLayer<int>({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
	pLayer->RemoveKey(1, 2);
	EXPECT_EQ(Times(pLayer), std::vector<int>({0, 3, 4}));
	EXPECT_EQ(Values(pLayer), std::vector<int>({0, 3, 4}));
}

TEST_F(LogRecordTest, TheLogEditsOnlyItsTopLayer)
{
	CDmElement* pData = NewElement("DmElement", "data");
	pData->SetValue("v", 4.0f);
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pBase = pLog->GetTypedTopLayer();
	Fill(pBase, {0, 100}, {1.0f, 2.0f});
	auto* pTop = static_cast<CDmeFloatLogLayer*>(pLog->AddNewLayer(false));

	pLog->SetKey(DmeTime_t(0), pData->FindAttribute("v"));
	pLog->SetKey(DmeTime_t(100), 6.0f);
	pLog->SetKey(DmeTime_t(200), 9.0f);
	EXPECT_EQ(Times(pTop), std::vector<int>({0, 100, 200}));
	EXPECT_TRUE(pLog->HoldValueUntil(DmeTime_t(150)));
	EXPECT_EQ(Times(pTop), std::vector<int>({0, 100, 150}));
	pLog->RemoveKey(0, 1);
	EXPECT_EQ(Times(pTop), std::vector<int>({100, 150}));
	pLog->SetKeyValue(0, 3.0f);
	EXPECT_EQ(Values(pTop), std::vector<float>({3.0f, 7.5f}));
	EXPECT_EQ(Times(pBase), std::vector<int>({0, 100}));
	EXPECT_EQ(Values(pBase), std::vector<float>({1.0f, 2.0f}));

	// Dropping the top layer leaves the element alive.
	pLog->RemoveTopLayer();
	EXPECT_EQ(pLog->GetNumLayers(), 1);
	EXPECT_NE(g_pDataModel->GetElement(pTop->GetHandle()), nullptr);
}

TEST_F(LogRecordTest, WithoutALiveTopLayerTheForwardersDoNothing)
{
	CDmElement* pData = NewElement("DmElement", "data");
	pData->SetValue("v", 4.0f);
	CDmeFloatLog* pLog = NewLog<float>();
	pLog->RemoveTopLayer();
	pLog->RemoveTopLayer(); // nothing left to remove
	EXPECT_EQ(pLog->GetNumLayers(), 0);
	pLog->SetKey(DmeTime_t(0), pData->FindAttribute("v"));
	EXPECT_FALSE(pLog->HoldValueUntil(DmeTime_t(0)));
	pLog->RemoveKey(0, 1);
	pLog->RemoveRedundantKeys(0.0f, true);
	pLog->RemoveRedundantKeys(true);
	EXPECT_EQ(pLog->GetNumLayers(), 0);

	// A top entry whose element was destroyed behind the log's back, and one of another value type.
	CDmeFloatLog* pStale = NewLog<float>();
	CDmeFloatLogLayer* pBase = pStale->GetTypedTopLayer();
	auto* pDoomed = static_cast<CDmeFloatLogLayer*>(pStale->AddNewLayer(false));
	g_pDataModel->DestroyElement(pDoomed->GetHandle());
	pStale->SetKey(DmeTime_t(0), pData->FindAttribute("v"));
	EXPECT_FALSE(pStale->HoldValueUntil(DmeTime_t(0)));
	EXPECT_EQ(pStale->FindOrAddKeyAtTime(DmeTime_t(0), 0), -1);
	EXPECT_TRUE(Times(pBase).empty());

	CDmeFloatLog* pMixed = NewLog<float>();
	CDmeIntLogLayer* pInts = NewLayer<int>({0}, {1});
	pMixed->AddLayer(pInts);
	pMixed->SetKey(DmeTime_t(100), pData->FindAttribute("v"));
	pMixed->RemoveKey(0, 1);
	EXPECT_EQ(Times(pInts), std::vector<int>({0}));
}

TEST_F(LogRecordTest, OnEvaluatedMakesTheLogOwnerOfEveryLayer)
{
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLog* pOther = NewLog<float>();
	CDmeFloatLogLayer* pLayer = pLog->GetTypedTopLayer();
	pLayer->SetOwnerLog(pOther);
	CDmeFloatLogLayer* pFree = NewFreeLayer<float>();
	pLog->AddLayer(pFree);
	pFree->SetOwnerLog(nullptr);
	pLog->AddLayer(nullptr); // an entry that resolves to nothing is skipped
	pLog->OnEvaluated();
	EXPECT_EQ(pLayer->GetOwnerLog(), pLog);
	EXPECT_EQ(pFree->GetOwnerLog(), pLog);
}
} // namespace
