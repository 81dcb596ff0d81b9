// Undo of a log's layer stack: adding a layer makes one record that takes the top layer off and puts it back, the
// record owns a layer it took off, the flattening record puts the base keys and the upper layers back, and both
// records describe themselves in one line. A layer taken off the log by a plain removal under undo lives on for
// that removal's undo.
#include <movieobjects/dmelog.h>

#include "../src/dmelog_undo.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <dmxtestsupport/datamodeltest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class LogUndoTest : public DataModelTest
{
protected:
	void SetUp() override
	{
		DataModelTest::SetUp();
		m_File = g_pDataModel->FindOrCreateFileId("/tmp/logundo.dmx");
	}
	CDmeTypedLog<float>* NewFileLog()
	{
		return dynamic_cast<CDmeTypedLog<float>*>(NewElement("DmeFloatLog", "log", m_File));
	}
	CDmeLogLayer* AddLayerAsOneStep(CDmeLog* pLog)
	{
		g_pDataModel->SetUndoEnabled(true);
		g_pDataModel->PushUndo("add", "add");
		CDmeLogLayer* pLayer = pLog->AddNewLayer(false);
		g_pDataModel->PopUndo();
		g_pDataModel->SetUndoEnabled(false);
		return pLayer;
	}
	static std::string Text(const char* fmt, const void* a, int n, const void* b = nullptr)
	{
		char text[512];
		snprintf(text, sizeof(text), fmt, a, n, b);
		return text;
	}

	DmFileHandle_t m_File = DMFILEID_INVALID;
};

TEST_F(LogUndoTest, AddingALayerIsOneRecordThatUndoesAndRedoes)
{
	auto* pLog = NewFileLog();
	ASSERT_NE(pLog, nullptr);
	pLog->AddNewLayer(false);
	ASSERT_EQ(pLog->GetNumLayers(), 2);

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("add", "add");
	CDmeLogLayer* pLayer = pLog->AddNewLayer(false);
	// The one record stands for the creation and the append, which make none of their own.
	EXPECT_EQ(g_pDataModel->GetUndoManager().GetNesting(), 1);
	g_pDataModel->PopUndo();
	EXPECT_TRUE(g_pDataModel->IsUndoEnabled());
	ASSERT_NE(pLayer, nullptr);
	const DmElementHandle_t hLayer = pLayer->GetHandle();
	ASSERT_EQ(g_pDataModel->GetUndoManager().GetUndoElementCount(), 1);
	IUndoElement* pRecord = g_pDataModel->GetUndoManager().GetUndoElement(0);
	EXPECT_STREQ(pRecord->GetDesc(), "AddNewLayer");
	EXPECT_EQ(pLog->GetNumLayers(), 3);

	g_pDataModel->Undo();
	EXPECT_EQ(pLog->GetNumLayers(), 2);
	// The layer lives on in the record, but its handle resolves to nothing.
	EXPECT_EQ(g_pDataModel->GetElement(hLayer), nullptr);

	g_pDataModel->Redo();
	ASSERT_EQ(pLog->GetNumLayers(), 3);
	EXPECT_EQ(pLog->Layers().GetHandle(2), hLayer);
	EXPECT_EQ(pLog->GetTopLayer(), pLayer);
	EXPECT_EQ(pLayer->GetOwnerLog(), pLog);
	g_pDataModel->SetUndoEnabled(false);
}

TEST_F(LogUndoTest, NoRecordWithoutAFileOrWithUndoOff)
{
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("add", "add");
	auto* pLog = dynamic_cast<CDmeLog*>(NewElement("DmeFloatLog", "free"));
	const int before = g_pDataModel->GetUndoManager().GetNesting();
	pLog->AddNewLayer(false);
	EXPECT_EQ(g_pDataModel->GetUndoManager().GetNesting(), before);
	g_pDataModel->PopUndo();
	EXPECT_TRUE(g_pDataModel->IsUndoEnabled());
	// Only the free log's own creation was recorded, no layer record.
	for (int i = 0; i < g_pDataModel->GetUndoManager().GetUndoElementCount(); ++i)
	{
		EXPECT_STRNE(g_pDataModel->GetUndoManager().GetUndoElement(i)->GetDesc(), "AddNewLayer");
	}
	g_pDataModel->SetUndoEnabled(false);
	g_pDataModel->ClearUndo();

	auto* pFileLog = NewFileLog();
	pFileLog->AddNewLayer(false);
	EXPECT_FALSE(g_pDataModel->IsUndoEnabled());
	EXPECT_EQ(g_pDataModel->GetUndoManager().GetUndoElementCount(), 0);
}

TEST_F(LogUndoTest, ARecordDroppedWhileUndoneDestroysItsLayer)
{
	auto* pLog = NewFileLog();
	CDmeLogLayer* pLayer = AddLayerAsOneStep(pLog);
	ASSERT_NE(pLayer, nullptr);
	const DmElementHandle_t hLayer = pLayer->GetHandle();
	// Another element refers to the layer, so no orphan collection takes it when the record lets go of it.
	CDmElement* pKeeper = NewElement("DmElement", "keeper", m_File);
	pKeeper->SetValue("layer", hLayer);
	g_pDataModel->Undo();
	EXPECT_EQ(pLog->GetNumLayers(), 1);
	// Dropping the redo step drops the record, which owns the layer: the layer goes with it. (Destroying the handle
	// while it is still marked invalid would find nothing and leak the layer: made valid again, it would resolve.)
	g_pDataModel->ClearRedo();
	g_pDataModel->MarkHandleValid(hLayer);
	EXPECT_EQ(g_pDataModel->GetElement(hLayer), nullptr);

	// The same when the record is let go of outside the undo manager, which would not make the handle valid first.
	CDmeLogLayer* pSecond = pLog->AddNewLayer(false);
	const DmElementHandle_t hSecond = pSecond->GetHandle();
	pKeeper->SetValue("layer", hSecond);
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("add", "add");
	auto* pRecord = new CUndoLayerAdded<float>("AddNewLayer", pLog);
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);
	pRecord->Undo();
	EXPECT_EQ(g_pDataModel->GetElement(hSecond), nullptr);
	EXPECT_EQ(pLog->GetNumLayers(), 1);
	pRecord->Release();
	g_pDataModel->MarkHandleValid(hSecond);
	EXPECT_EQ(g_pDataModel->GetElement(hSecond), nullptr);
}

TEST_F(LogUndoTest, ARecordDroppedWhileDoneLeavesTheLayerToTheLog)
{
	auto* pLog = NewFileLog();
	CDmeLogLayer* pLayer = AddLayerAsOneStep(pLog);
	const DmElementHandle_t hLayer = pLayer->GetHandle();
	g_pDataModel->Undo();
	g_pDataModel->Redo();
	g_pDataModel->ClearUndo();
	EXPECT_EQ(g_pDataModel->GetElement(hLayer), pLayer);
	EXPECT_EQ(pLog->GetTopLayer(), pLayer);
}

TEST_F(LogUndoTest, RecordsDescribeThemselvesInOneLine)
{
	auto* pLog = NewFileLog();
	// Records take their descriptions from the open undo step.
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("describe", "describe");
	CUndoLayerAdded<float> added("AddNewLayer", pLog);
	EXPECT_EQ(added.GetDebugDesc(), Text("addlayer: log %p lc[%d], layer %p", pLog, 1, pLog->GetLayer(0)));
	CDmeLogLayer* pForeign = CreateLayer<int>(nullptr);
	pLog->AddLayer(pForeign);
	EXPECT_EQ(added.GetDebugDesc(), Text("addlayer: log %p lc[%d], layer %p", pLog, 2, pForeign));

	g_pDataModel->SetUnserializing(true);
	auto* pEmpty = dynamic_cast<CDmeLog*>(NewElement("DmeIntLog", "empty", m_File));
	g_pDataModel->SetUnserializing(false);
	CUndoLayerAdded<int> none("AddNewLayer", pEmpty);
	EXPECT_EQ(none.GetDebugDesc(), Text("addlayer: log %p lc[%d], layer NULL", pEmpty, 0));

	// The flatten record counts the layers it holds above the base, plus the base.
	pLog->AddNewLayer(false);
	CUndoFlattenLayers flatten("FlattenLayers", pLog, 0.0f, 0, 0);
	EXPECT_EQ(flatten.GetDebugDesc(), Text("flatten log %p lc[%d]", pLog, 3));
	// Every record has the line; a record that says nothing more gives "".
	IUndoElement& base = added;
	EXPECT_NE(std::string(base.GetDebugDesc()), "");
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);
}

TEST_F(LogUndoTest, FlattenRecordPutsTheBaseKeysAndUpperLayersBack)
{
	auto* pLog = NewFileLog();
	CDmeLogLayer* pBase = pLog->GetLayer(0);
	const DmeTime_t times[] = {DmeTime_t(0), DmeTime_t(10)};
	const float values[] = {1.0f, 2.0f};
	CDmArrayAttributeOp<DmeTime_t>(pBase->FindAttribute("times")).CopyArray(times, 2);
	CDmArrayAttributeOp<float>(pBase->FindAttribute("values")).CopyArray(values, 2);
	CDmeLogLayer* pUpper = pLog->AddNewLayer(false);
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("flatten", "flatten");
	auto* pRecord = new CUndoFlattenLayers("FlattenLayers", pLog, 0.0f, 0, 0);
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);

	// What a flattening leaves: the base rewritten, the upper layer off the stack.
	pBase->ClearKeys();
	CDmArrayAttributeOp<DmElementHandle_t>(pLog->FindAttribute("layers")).RemoveMultiple(1, pLog->GetNumLayers() - 1);
	ASSERT_EQ(pLog->GetNumLayers(), 1);

	pRecord->Undo();
	ASSERT_EQ(pLog->GetNumLayers(), 2);
	EXPECT_EQ(pLog->GetLayer(1), pUpper);
	EXPECT_EQ(pBase->GetKeyCount(), 2);
	EXPECT_EQ(pBase->GetKeyTime(1), DmeTime_t(10));

	// A stack that is not the one the flattening left is not touched.
	pRecord->Save();
	pLog->AddNewLayer(false);
	pRecord->Undo();
	EXPECT_EQ(pLog->GetNumLayers(), 3);
	pRecord->Release();
}

TEST_F(LogUndoTest, RecordsWhoseLogIsGoneDoNothing)
{
	auto* pLog = NewFileLog();
	pLog->AddNewLayer(false);
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("records", "records");
	auto* pAdded = new CUndoLayerAdded<float>("AddNewLayer", pLog);
	auto* pFlatten = new CUndoFlattenLayers("FlattenLayers", pLog, 0.0f, 0, 0);
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);
	const int live = g_pDataModel->GetLiveElementCount();
	g_pDataModel->DestroyElement(pLog->GetHandle());
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), live - 1);
	for (IUndoElement* pRecord : {static_cast<IUndoElement*>(pAdded), static_cast<IUndoElement*>(pFlatten)})
	{
		pRecord->Undo();
		pRecord->Redo();
		pRecord->Undo();
	}
	// The layers the log held are left as they were; a record let go of after an undo that found no log owns none.
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), live - 1);
	EXPECT_EQ(std::string(pFlatten->GetDebugDesc()), Text("flatten log %p lc[%d]", nullptr, 1));
	pAdded->Release();
	pFlatten->Release();
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), live - 1);
}
} // namespace

TEST_F(LogUndoTest, LayersTakenOffUnderUndoComeBackWhenTheRemovalIsUndone)
{
	auto* pLog = NewFileLog();
	ASSERT_NE(pLog, nullptr);
	// The log is what its file keeps; whatever the log holds is kept with it.
	g_pDataModel->SetFileRoot(m_File, pLog->GetHandle());
	const DmElementHandle_t hFirst = AddLayerAsOneStep(pLog)->GetHandle();
	const DmElementHandle_t hSecond = AddLayerAsOneStep(pLog)->GetHandle();
	ASSERT_EQ(pLog->GetNumLayers(), 3);
	for (int i = 0; i < 2; ++i)
	{
		g_pDataModel->SetUndoEnabled(true);
		g_pDataModel->PushUndo("remove", "remove");
		pLog->RemoveTopLayer();
		g_pDataModel->PopUndo();
		g_pDataModel->SetUndoEnabled(false);
	}
	ASSERT_EQ(pLog->GetNumLayers(), 1);
	AddLayerAsOneStep(pLog);

	// Undoing the last add runs a collection of unreferenced elements; the removal records still refer to the two
	// layers they took off, so both must live to be put back.
	g_pDataModel->Undo();
	g_pDataModel->Undo();
	ASSERT_EQ(pLog->GetNumLayers(), 2);
	EXPECT_EQ(pLog->Layers().GetHandle(1), hFirst);
	ASSERT_NE(pLog->GetLayer(1), nullptr);
	EXPECT_EQ(pLog->GetLayer(1)->GetHandle(), hFirst);
	g_pDataModel->Undo();
	ASSERT_EQ(pLog->GetNumLayers(), 3);
	ASSERT_NE(pLog->GetLayer(2), nullptr);
	EXPECT_EQ(pLog->GetLayer(2)->GetHandle(), hSecond);
	EXPECT_EQ(pLog->GetTopLayer()->GetOwnerLog(), pLog);
	// Back in the log, the layers are no longer kept by the history alone.
	g_pDataModel->FindAndDeleteOrphanedElements();
	EXPECT_FALSE(pLog->GetLayer(1)->IsDetached());
	EXPECT_FALSE(pLog->GetLayer(2)->IsDetached());
}

TEST_F(LogUndoTest, UndoingAFlattenGivesACompressedBaseItsValuesBack)
{
	// A compressed base keeps its values in its block, not in "values": the undo of a flattening must give the base
	// back the values it played before, in the form it stored them.
	auto* pLog = dynamic_cast<CDmeTypedLog<Vec3D<float>>*>(NewElement("DmeVector3Log", "log", m_File));
	ASSERT_NE(pLog, nullptr);
	CDmeTypedLogLayer<Vec3D<float>>* pBase = pLog->GetTypedLayer(0);
	const DmeTime_t times[] = {DmeTime_t(0), DmeTime_t(100), DmeTime_t(200), DmeTime_t(300)};
	const Vec3D<float> values[] = {
		Vec3D<float>(0.0f, 1.0f, 2.0f), Vec3D<float>(3.0f, -1.0f, 0.5f), Vec3D<float>(6.0f, 4.0f, -2.0f),
		Vec3D<float>(1.0f, 0.0f, 8.0f)};
	CDmArrayAttributeOp<DmeTime_t>(pBase->FindAttribute("times")).CopyArray(times, 4);
	CDmArrayAttributeOp<Vec3D<float>>(pBase->FindAttribute("values")).CopyArray(values, 4);
	pBase->Compress();
	ASSERT_TRUE(pBase->IsCompressed());
	const CUtlBinaryBlock block = pBase->CompressedBlock();
	std::vector<Vec3D<float>> played;
	for (int i = 0; i < 4; ++i)
		played.push_back(pBase->GetKeyValueAt(i));
	auto* pUpper = static_cast<CDmeTypedLogLayer<Vec3D<float>>*>(pLog->AddNewLayer(false));
	ASSERT_NE(pUpper, nullptr);
	pUpper->SetKey(DmeTime_t(150), Vec3D<float>(9.0f, 9.0f, 9.0f), 0, false);

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("flatten", "flatten");
	pLog->FlattenLayers(0.0f, 0);
	g_pDataModel->PopUndo();
	ASSERT_EQ(pLog->GetNumLayers(), 1);
	g_pDataModel->Undo();
	g_pDataModel->SetUndoEnabled(false);

	ASSERT_EQ(pLog->GetNumLayers(), 2);
	EXPECT_EQ(pLog->GetLayer(1), pUpper);
	ASSERT_EQ(pBase->GetKeyCount(), 4);
	// The stored form too: the same block, no plain values.
	EXPECT_TRUE(pBase->IsCompressed());
	EXPECT_EQ(pBase->Values().Count(), 0);
	ASSERT_EQ(pBase->CompressedBlock().Length(), block.Length());
	EXPECT_EQ(std::memcmp(pBase->CompressedBlock().Get(), block.Get(), block.Length()), 0);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(pBase->GetKeyTime(i), times[i]) << "key " << i;
		const Vec3D<float> v = pBase->GetValue(times[i]);
		for (int c = 0; c < 3; ++c)
			EXPECT_EQ(v[c], played[static_cast<size_t>(i)][c]) << "key " << i << " component " << c;
	}
}

TEST_F(LogUndoTest, UndoingAFlattenGivesTheBaseLayerItsSpanBack)
{
	// Flattening widens the base layer's span to the open ends of the layers merged into it; once they are back
	// above it, the base must cover what it covered before, or times between its keys and theirs read it instead of
	// the layer below.
	auto* pLog = NewFileLog();
	auto* pBottom = static_cast<CDmeTypedLogLayer<float>*>(pLog->GetLayer(0));
	pBottom->SetKey(DmeTime_t(0), 1.0f, 0, false);
	pBottom->SetKey(DmeTime_t(1000), 1.0f, 0, false);
	auto* pBase = static_cast<CDmeTypedLogLayer<float>*>(pLog->AddNewLayer(false));
	pBase->SetKey(DmeTime_t(100), 5.0f, 0, false);
	pBase->SetKey(DmeTime_t(200), 5.0f, 0, false);
	auto* pUpper = static_cast<CDmeTypedLogLayer<float>*>(pLog->AddNewLayer(false));
	pUpper->SetKey(DmeTime_t(300), 9.0f, 0, false);
	pUpper->SetKey(DmeTime_t(400), 9.0f, 0, false);
	pUpper->SetInfinite(false, true);
	ASSERT_EQ(pLog->GetValue(DmeTime_t(250)), 1.0f);

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("flatten", "flatten");
	pLog->FlattenLayers(0.0f, 0, 1);
	g_pDataModel->PopUndo();
	ASSERT_EQ(pLog->GetNumLayers(), 2);
	EXPECT_TRUE(pBase->IsRightInfinite());
	g_pDataModel->Undo();
	g_pDataModel->SetUndoEnabled(false);

	ASSERT_EQ(pLog->GetNumLayers(), 3);
	EXPECT_FALSE(pBase->IsLeftInfinite());
	EXPECT_FALSE(pBase->IsRightInfinite());
	EXPECT_EQ(pLog->FindTopmostLayerAtTime(DmeTime_t(250)), 0);
	EXPECT_EQ(pLog->GetValue(DmeTime_t(250)), 1.0f);
	EXPECT_EQ(pLog->GetValue(DmeTime_t(150)), 5.0f);
	EXPECT_EQ(pLog->GetValue(DmeTime_t(350)), 9.0f);
}
