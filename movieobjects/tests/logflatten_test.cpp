// Flattening a log's layer stack: the merged keys span by span with and without helper keys, the trace, what is
// refused, entries of another type, layers whose edges share a tick, compressed layers, the restored switches, and
// undo and redo.
#include "logblockbuilder.h"
#include "logstacktest.h"

#include <logtestsupport/logcapture.h>

#include <datamodel/dmarrayattributeop.h>

namespace
{
constexpr float kNoThinning = -1.0f; // a negative threshold leaves the merged keys as they are

class LogFlattenTest : public LogStackTest
{
protected:
	// Base keys 0, 100, 200, 300 under a layer keyed at 120 and 180.
	CDmeFloatLog* MakeExample(DmFileHandle_t file = DMFILEID_INVALID)
	{
		CDmeFloatLog* pLog = NewLog<float>(file);
		Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {100, 5.0f}, {200, -3.0f}, {300, 7.0f}});
		PushLayer(pLog, {{120, 10.0f}, {180, 20.0f}});
		return pLog;
	}
};

TEST_F(LogFlattenTest, MergesSpanBySpanWithHelperKeys)
{
	CDmeFloatLog* pLog = MakeExample();
	CDmeFloatLogLayer* pBase = pLog->GetTypedLayer(0);
	pLog->FlattenLayers(kNoThinning, 0, 0);

	ASSERT_EQ(pLog->GetNumLayers(), 1);
	EXPECT_EQ(pLog->GetTypedLayer(0), pBase); // the base keeps its identity
	// 119 and 181 hold the base's value one tick outside the layer (5 - 8 * 0.19 and 5 - 8 * 0.81); 120 is the
	// layer's own key copied over the start helper; 180 is the end helper with the layer's value there.
	ExpectKeys(pBase,
		{{0, 0.0f}, {100, 5.0f}, {119, 3.48f}, {120, 10.0f}, {180, 20.0f}, {181, -1.48f}, {200, -3.0f}, {300, 7.0f}});
}

TEST_F(LogFlattenTest, WithoutHelperKeysTheLayersLastKeyDoesNotReachTheResult)
{
	CDmeFloatLog* pLog = MakeExample();
	pLog->FlattenLayers(kNoThinning, FLATTEN_NO_HELPER_KEYS, 0);
	ASSERT_EQ(pLog->GetNumLayers(), 1);
	ExpectKeys(pLog->GetTypedLayer(0), {{0, 0.0f}, {100, 5.0f}, {120, 10.0f}, {200, -3.0f}, {300, 7.0f}});
}

TEST_F(LogFlattenTest, ThinsTheMergedKeysWithTheCallersThreshold)
{
	// A layer that repeats the base's line: with threshold 0 every key the line reproduces goes, the ends stay.
	CDmeFloatLog* pLog = NewLog<float>();
	Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {400, 40.0f}});
	PushLayer(pLog, {{100, 10.0f}, {200, 20.0f}, {300, 30.0f}});
	pLog->FlattenLayers(0.0f, FLATTEN_NO_HELPER_KEYS, 0);
	ExpectKeys(pLog->GetTypedLayer(0), {{0, 0.0f}, {400, 40.0f}});
}

TEST_F(LogFlattenTest, VerboseTraceListsEventsStackChangesCopiesAndHelperKeys)
{
	CDmeFloatLog* pLog = MakeExample();
	testsupport::CLogCapture capture;
	pLog->FlattenLayers(kNoThinning, FLATTEN_VERBOSE, 0);
	EXPECT_EQ(capture.All(),
		"Event 0 layer 0 at time -2147483647 type start\n"
		"Event 2 layer 1 at time 120 type start\n"
		"Event 3 layer 1 at time 180 type end\n"
		"Event 1 layer 0 at time 2147483647 type end\n"
		"adding layer 0 to stack\n"
		"Layer 0:  adding key at time 0 [-2147483647 -> 2147483647], value 0.000000\n"
		"Layer 0:  adding key at time 100 [-2147483647 -> 2147483647], value 5.000000\n"
		"adding layer 1 to stack\n"
		"Adding start helper key at 119 value 3.480000\n"
		"Adding start helper key at 120 value 10.000000\n"
		"Layer 1:  adding key at time 120 [120 -> 180], value 10.000000\n"
		"removing layer 1 from stack\n"
		"Adding end helper key at 180 value 20.000000\n"
		"Adding end helper key at 181 value -1.480000\n"
		"Layer 0:  adding key at time 200 [-2147483647 -> 2147483647], value -3.000000\n"
		"Layer 0:  adding key at time 300 [-2147483647 -> 2147483647], value 7.000000\n"
		"removing layer 0 from stack\n");
}

TEST_F(LogFlattenTest, NothingToMergeChangesNothingAndRecordsNothing)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("flatten.dmx");
	struct Row
	{
		const char* what;
		int layers;
		int baseLayer;
	};
	const Row rows[] = {
		{"one layer", 1, 0},
		{"base is the top layer", 3, 2},
		{"base beyond the top", 2, 5},
		{"negative base", 2, -1},
	};
	for (const Row& row : rows)
	{
		CDmeFloatLog* pLog = NewLog<float>(file);
		Fill(pLog->GetTypedLayer(0), {{0, 1.0f}, {10, 2.0f}});
		for (int i = 1; i < row.layers; ++i)
			PushLayer(pLog, {{5, 9.0f}});
		g_pDataModel->SetUndoEnabled(true);
		g_pDataModel->PushUndo("flatten", "flatten");
		pLog->FlattenLayers(0.0f, 0, row.baseLayer);
		EXPECT_FALSE(g_pDataModel->HasUndoElementsInOperation()) << row.what;
		g_pDataModel->PopUndo();
		g_pDataModel->SetUndoEnabled(false);
		EXPECT_EQ(pLog->GetNumLayers(), row.layers) << row.what;
		ExpectKeys(pLog->GetTypedLayer(0), {{0, 1.0f}, {10, 2.0f}});
	}
}

TEST_F(LogFlattenTest, EntriesThatAreNoLayerOfTheLogsTypeCountAsMissing)
{
	// An int layer and a plain element on a float log's stack: neither is read as float keys, both leave the stack.
	CDmeFloatLog* pLog = NewLog<float>();
	Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {300, 3.0f}});
	CDmeIntLog* pIntLog = NewLog<int>();
	CDmeIntLogLayer* pIntLayer = pIntLog->GetTypedLayer(0);
	Fill(pIntLayer, {{50, 1000}, {250, 2000}});
	ASSERT_GE(pLog->AddLayer(pIntLayer), 0);
	PushLayer(pLog, {{100, 10.0f}, {200, 20.0f}});
	pLog->FlattenLayers(kNoThinning, FLATTEN_NO_HELPER_KEYS, 0);
	EXPECT_EQ(pLog->GetNumLayers(), 1);
	ExpectKeys(pLog->GetTypedLayer(0), {{0, 0.0f}, {100, 10.0f}, {300, 3.0f}});

	// A base entry of another type: nothing happens.
	CDmeFloatLog* pOther = NewLog<float>();
	pOther->RemoveTopLayer();
	ASSERT_GE(pOther->AddLayer(pIntLayer), 0);
	PushLayer(pOther, {{100, 10.0f}});
	pOther->FlattenLayers(0.0f, 0, 0);
	EXPECT_EQ(pOther->GetNumLayers(), 2);
	EXPECT_EQ(pIntLayer->GetKeyCount(), 2);
}

TEST_F(LogFlattenTest, ALayerWithFewerValuesThanTimesGivesOnlyTheKeysAllArraysHold)
{
	// As a damaged file may hold it: three times, one value.
	CDmeFloatLog* pLog = NewLog<float>();
	Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {300, 3.0f}});
	CDmeFloatLogLayer* pTop = PushLayer(pLog, {{100, 10.0f}, {150, 15.0f}, {200, 20.0f}});
	ASSERT_TRUE(CDmArrayAttributeOp<float>(pTop->FindAttribute("values")).RemoveMultiple(1, 2));
	pLog->FlattenLayers(kNoThinning, FLATTEN_NO_HELPER_KEYS, 0);
	ExpectKeys(pLog->GetTypedLayer(0), {{0, 0.0f}, {100, 10.0f}, {300, 3.0f}});
}

// A damaged layer whose first key lies after its last covers no time when the log is read, so flattening keeps the
// curve the log showed: the base keys stay, and nothing of that layer nor a helper key of it reaches the result.
TEST_F(LogFlattenTest, ALayerWhoseFirstKeyLiesAfterItsLastTakesNoPart)
{
	for (const int flags : {0, int(FLATTEN_NO_HELPER_KEYS)})
	{
		CDmeFloatLog* pLog = NewLog<float>();
		Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {300, 30.0f}});
		CDmeFloatLogLayer* pTop = PushLayer(pLog, {{100, 10.0f}, {200, 20.0f}});
		ASSERT_TRUE(CDmArrayAttributeOp<DmeTime_t>(pTop->FindAttribute("times")).Set(0, DmeTime_t(250)));
		ASSERT_EQ(pLog->GetValue(DmeTime_t(275)), 27.5f) << "the log reads the base there";
		pLog->FlattenLayers(kNoThinning, flags, 0);
		ASSERT_EQ(pLog->GetNumLayers(), 1) << flags;
		ExpectKeys(pLog->GetTypedLayer(0), {{0, 0.0f}, {300, 30.0f}});
	}
}

// Layers whose events share a tick: each event takes effect, so every layer is merged over its whole span.
TEST_F(LogFlattenTest, LayersWhoseEdgesShareATickAllTakePart)
{
	{
		// A layer with a single key: its start and end fall on one tick.
		CDmeFloatLog* pLog = NewLog<float>();
		Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {300, 30.0f}});
		PushLayer(pLog, {{150, 99.0f}});
		pLog->FlattenLayers(kNoThinning, 0, 0);
		ExpectKeys(pLog->GetTypedLayer(0), {{0, 0.0f}, {149, 14.9f}, {150, 99.0f}, {151, 15.1f}, {300, 30.0f}});
	}
	{
		// Two layers that start and end on the same ticks: the higher one shows, the lower one still steps in and
		// out beneath it.
		CDmeFloatLog* pLog = NewLog<float>();
		Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {300, 30.0f}});
		PushLayer(pLog, {{100, 50.0f}, {200, 60.0f}});
		PushLayer(pLog, {{100, 70.0f}, {200, 80.0f}});
		pLog->FlattenLayers(kNoThinning, FLATTEN_NO_HELPER_KEYS, 0);
		ExpectKeys(pLog->GetTypedLayer(0), {{0, 0.0f}, {100, 70.0f}, {300, 30.0f}});
	}
	{
		// Layer 1 ends on the tick where layer 2 begins, both under layer 3: after the end the copy resumes a tick
		// later, and once layer 2 has started, layer 3's key on that tick is copied after all.
		CDmeFloatLog* pLog = NewLog<float>();
		Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {400, 40.0f}});
		PushLayer(pLog, {{100, 1.0f}, {180, 2.0f}});
		PushLayer(pLog, {{180, 3.0f}, {250, 4.0f}});
		PushLayer(pLog, {{150, 5.0f}, {180, 6.0f}, {300, 7.0f}});
		pLog->FlattenLayers(kNoThinning, FLATTEN_NO_HELPER_KEYS, 0);
		ExpectKeys(pLog->GetTypedLayer(0), {{0, 0.0f}, {100, 1.0f}, {150, 5.0f}, {180, 6.0f}, {400, 40.0f}});
	}
	{
		// A left-infinite layer starts at the minimum time together with the base: it covers everything up to its
		// last key.
		CDmeFloatLog* pLog = NewLog<float>();
		Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {300, 30.0f}});
		CDmeFloatLogLayer* pLayer = PushLayer(pLog, {{100, 50.0f}, {200, 60.0f}});
		pLayer->SetInfinite(true, false);
		pLog->FlattenLayers(kNoThinning, FLATTEN_NO_HELPER_KEYS, 0);
		CDmeFloatLogLayer* pBase = pLog->GetTypedLayer(0);
		ExpectKeys(pBase, {{100, 50.0f}, {300, 30.0f}});
		EXPECT_TRUE(pBase->IsLeftInfinite());
		EXPECT_FALSE(pBase->IsRightInfinite());
	}
}

// Packs the layer's values into a block of three run streams (step 1, origin 0): each stream one run of the given
// integers.
void CompressInto(CDmeVector3LogLayer* pLayer, const std::vector<int16>& x, const std::vector<int16>& y,
	const std::vector<int16>& z)
{
	LogBlockBuilder builder;
	const std::vector<int16>* channels[3] = {&x, &y, &z};
	for (int c = 0; c < 3; ++c)
	{
		std::vector<uint8>& stream = builder.m_Streams[c];
		stream = {static_cast<uint8>(channels[c]->size()), static_cast<uint8>(channels[c]->size())};
		for (int16 v : *channels[c])
		{
			stream.push_back(static_cast<uint8>(v & 0xFF));
			stream.push_back(static_cast<uint8>((v >> 8) & 0xFF));
		}
	}
	ASSERT_TRUE(CDmArrayAttributeOp<Vec3D<float>>(pLayer->FindAttribute("values")).RemoveAll());
	ASSERT_TRUE(pLayer->FindAttribute("compressed")->SetValue(builder.Build()));
	ASSERT_TRUE(pLayer->IsCompressed());
}

TEST_F(LogFlattenTest, CompressedLayersGiveTheirDecodedKeysAndTheBaseEndsPlain)
{
	using V = Vec3D<float>;
	CDmeVector3Log* pLog = NewLog<V>();
	CDmeVector3LogLayer* pBase = pLog->GetTypedLayer(0);
	Fill(pBase, {{0, V()}, {300, V()}});
	CompressInto(pBase, {0, 30}, {0, 30}, {0, 30});
	CDmeVector3LogLayer* pTop = PushLayer(pLog, {{100, V()}, {150, V()}});
	CompressInto(pTop, {4, 6}, {1, 1}, {2, 3});
	pLog->FlattenLayers(kNoThinning, FLATTEN_NO_HELPER_KEYS, 0);

	ASSERT_EQ(pLog->GetNumLayers(), 1);
	EXPECT_FALSE(pBase->IsCompressed());
	const Keys<V> expected = {{0, V(0, 0, 0)}, {100, V(4, 1, 2)}, {300, V(30, 30, 30)}};
	EXPECT_EQ(KeysOf(pBase), expected);
}

TEST_F(LogFlattenTest, LayersAboveTheBaseWithoutKeysTakeNoPartButLeaveTheStack)
{
	CDmeFloatLog* pLog = NewLog<float>();
	Fill(pLog->GetTypedLayer(0), {{0, 1.0f}, {100, 2.0f}});
	PushLayer<float>(pLog, {});
	PushLayer(pLog, {{50, 9.0f}});
	PushLayer<float>(pLog, {});
	pLog->FlattenLayers(kNoThinning, 0, 0);
	EXPECT_EQ(pLog->GetNumLayers(), 1);
	ExpectKeys(pLog->GetTypedLayer(0), {{0, 1.0f}, {49, 1.49f}, {50, 9.0f}, {51, 1.51f}, {100, 2.0f}});
}

TEST_F(LogFlattenTest, MergesOntoABaseAboveTheBottomAndLeavesTheLayersBelow)
{
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pBottom = pLog->GetTypedLayer(0);
	Fill(pBottom, {{0, 1.0f}, {100, 2.0f}});
	CDmeFloatLogLayer* pMiddle = PushLayer(pLog, {{10, 3.0f}, {90, 4.0f}});
	PushLayer(pLog, {{40, 8.0f}, {60, 8.0f}});
	pLog->FlattenLayers(kNoThinning, FLATTEN_NO_HELPER_KEYS, 1);
	ASSERT_EQ(pLog->GetNumLayers(), 2);
	EXPECT_EQ(pLog->GetTypedLayer(1), pMiddle);
	ExpectKeys(pBottom, {{0, 1.0f}, {100, 2.0f}});
	ExpectKeys(pMiddle, {{10, 3.0f}, {40, 8.0f}, {90, 4.0f}});
}

TEST_F(LogFlattenTest, RestoresTheThresholdAndTheUndoSwitchAndUnitesTheInfiniteFlags)
{
	const float threshold = CDmeVector3LogLayer::s_threshold;
	CDmeVector3Log* pLog = NewLog<Vec3D<float>>();
	Fill(pLog->GetTypedLayer(0), {{0, Vec3D<float>(0, 0, 0)}, {100, Vec3D<float>(1, 1, 1)}});
	CDmeVector3LogLayer* pTop = PushLayer(pLog, {{40, Vec3D<float>(5, 5, 5)}, {60, Vec3D<float>(6, 6, 6)}});
	pTop->SetInfinite(false, true);
	for (bool bUndo : {false, true})
	{
		g_pDataModel->SetUndoEnabled(bUndo);
		if (pLog->GetNumLayers() < 2)
			PushLayer(pLog, {{40, Vec3D<float>(5, 5, 5)}})->SetInfinite(false, true);
		pLog->FlattenLayers(0.5f, 0, 0);
		EXPECT_EQ(g_pDataModel->IsUndoEnabled(), bUndo);
		EXPECT_EQ(CDmeVector3LogLayer::s_threshold, threshold);
		EXPECT_EQ(pLog->GetNumLayers(), 1);
		EXPECT_FALSE(pLog->GetTypedLayer(0)->IsLeftInfinite());
		EXPECT_TRUE(pLog->GetTypedLayer(0)->IsRightInfinite());
	}
	g_pDataModel->SetUndoEnabled(false);
}

TEST_F(LogFlattenTest, KeysKeepTheirCurveTypesAndHelperKeysTakeTheDefault)
{
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeCurveInfo* pInfo = pLog->GetOrCreateCurveInfo();
	ASSERT_NE(pInfo, nullptr);
	pInfo->SetDefaultCurveType(0x0606);
	CDmeFloatLogLayer* pBase = pLog->GetTypedLayer(0);
	// Linear between the base keys (outgoing 6 of the first, incoming 6 of the second).
	pBase->SetKey(DmeTime_t(0), 0.0f, 0x0206, false);
	pBase->SetKey(DmeTime_t(100), 1.0f, 0x0603, false);
	CDmeFloatLogLayer* pTop = PushLayer<float>(pLog, {});
	pTop->SetKey(DmeTime_t(40), 0.5f, 0x0F0F, false);
	pTop->SetKey(DmeTime_t(60), 0.25f, 0x0404, false);
	pLog->FlattenLayers(kNoThinning, 0, 0);

	ExpectKeys(pBase, {{0, 0.0f}, {39, 0.39f}, {40, 0.5f}, {60, 0.25f}, {61, 0.61f}, {100, 1.0f}});
	ASSERT_EQ(pBase->CurveTypes().Count(), 6);
	const int expected[] = {0x0206, 0x0606, 0x0F0F, 0x0606, 0x0606, 0x0603};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(pBase->CurveTypes()[i], expected[i]) << "key " << i;
}

TEST_F(LogFlattenTest, OneUndoStepTakesTheFlatteningBackAndRedoRepeatsIt)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("flatten.dmx");
	CDmeFloatLog* pLog = MakeExample(file);
	CDmeFloatLogLayer* pBase = pLog->GetTypedLayer(0);
	const DmElementHandle_t hTop = pLog->Layers().GetHandle(1);
	const Keys<float> before = KeysOf(pBase);

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("flatten", "flatten");
	pLog->FlattenLayers(kNoThinning, 0, 0);
	g_pDataModel->PopUndo();
	ASSERT_EQ(pLog->GetNumLayers(), 1);
	const Keys<float> flattened = KeysOf(pBase);
	ASSERT_EQ(flattened.size(), 8u);

	g_pDataModel->Undo();
	ASSERT_EQ(pLog->GetNumLayers(), 2);
	EXPECT_EQ(pLog->Layers().GetHandle(1), hTop);
	EXPECT_EQ(pLog->GetTypedLayer(0), pBase);
	ExpectKeys(pBase, before);
	ExpectKeys(pLog->GetTypedLayer(1), {{120, 10.0f}, {180, 20.0f}});

	g_pDataModel->Redo();
	ASSERT_EQ(pLog->GetNumLayers(), 1);
	ExpectKeys(pBase, flattened);

	g_pDataModel->Undo();
	EXPECT_EQ(pLog->GetNumLayers(), 2);
	ExpectKeys(pBase, before);
	g_pDataModel->SetUndoEnabled(false);
}

TEST_F(LogFlattenTest, AStackBeyondWhatTheLayerTreesHoldIsLeftUnchangedWithAWarning)
{
	// 16,384 listed layers need 32,768 event nodes, one more than 16-bit trees address. Layer i holds ticks 2i and
	// 2i + 1 with values alternating in sign, so that each lends the merge one key the redundancy test keeps.
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("deep.dmx");
	CDmeIntLog* pLog = NewLog<int>(file);
	Fill(pLog->GetTypedLayer(0), {{0, 1}});
	for (int i = 1; i < 16384; ++i)
	{
		const int value = i % 2 ? 5 : -5;
		ASSERT_NE(PushLayer(pLog, {{2 * i, value}, {2 * i + 1, value}}), nullptr);
	}
	ASSERT_EQ(pLog->GetNumLayers(), 16384);

	testsupport::CLogCapture capture;
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("flatten", "flatten");
	pLog->FlattenLayers(0.0f, FLATTEN_NO_HELPER_KEYS, 0);
	EXPECT_FALSE(g_pDataModel->HasUndoElementsInOperation());
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);
	EXPECT_EQ(pLog->GetNumLayers(), 16384);
	EXPECT_EQ(pLog->GetTypedLayer(0)->GetKeyCount(), 1);
	EXPECT_TRUE(capture.Has("16384 layers")) << capture.All();

	// One layer fewer fits.
	pLog->RemoveTopLayer();
	pLog->FlattenLayers(-1.0f, FLATTEN_NO_HELPER_KEYS, 0);
	EXPECT_EQ(pLog->GetNumLayers(), 1);
	const CDmeIntLogLayer* pBase = pLog->GetTypedLayer(0);
	ASSERT_EQ(pBase->GetKeyCount(), 16383);
	EXPECT_EQ(pBase->GetKeyTime(16382).GetTenthsOfMS(), 2 * 16382);
	EXPECT_EQ(pBase->GetKeyValueAt(16382), -5);
}
} // namespace
