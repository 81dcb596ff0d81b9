// The layer stack of a log and the layers themselves: owners wired as layers enter the stack, lookups by index,
// key times, curve infos and the rebuild of the layers' curve types, layer creation, copies, sample data, the key
// hash, and the typed value holder.
#include <movieobjects/dmelog.h>

#include <datamodel/dmarrayattributeop.h>
#include <dmxtestsupport/datamodeltest.h>
#include <plinth0/crc32.h>

#include <vector>

namespace
{
class LogLayersTest : public DataModelTest
{
protected:
	template <typename T>
	CDmeTypedLog<T>* NewLog(const char* type, DmFileHandle_t file = DMFILEID_INVALID)
	{
		return dynamic_cast<CDmeTypedLog<T>*>(NewElement(type, "log", file));
	}
	// Keys written straight into the layer's arrays.
	static void SetTimes(CDmeLogLayer* pLayer, const std::vector<int>& ticks)
	{
		std::vector<DmeTime_t> times;
		for (int t : ticks)
			times.push_back(DmeTime_t(t));
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), int(times.size()));
	}
	template <typename T>
	static void SetValues(CDmeLogLayer* pLayer, const std::vector<T>& values)
	{
		CDmArrayAttributeOp<T>(pLayer->FindAttribute("values")).CopyArray(values.data(), int(values.size()));
	}
	static void SetCurveTypes(CDmeLogLayer* pLayer, const std::vector<int>& types)
	{
		CDmArrayAttributeOp<int>(pLayer->FindAttribute("curvetypes")).CopyArray(types.data(), int(types.size()));
	}
	static std::vector<int> CurveTypes(const CDmeLogLayer* pLayer)
	{
		const auto& types = pLayer->CurveTypes().Get();
		return std::vector<int>(types.Base(), types.Base() + types.Count());
	}
};

TEST_F(LogLayersTest, LayersEnteringTheStackGetTheLogAsOwner)
{
	auto* pLog = NewLog<float>("DmeFloatLog");
	ASSERT_NE(pLog, nullptr);
	auto* pA = CreateLayer<float>(nullptr);
	auto* pB = CreateLayer<float>(nullptr);
	ASSERT_TRUE(pA && pB);
	EXPECT_EQ(pA->GetOwnerLog(), nullptr);
	// Two handles appended in one array operation: both get their owner.
	const DmElementHandle_t handles[] = {pLog->GetLayer(0)->GetHandle(), pA->GetHandle(), pB->GetHandle()};
	CDmArrayAttributeOp<DmElementHandle_t>(pLog->FindAttribute("layers")).CopyArray(handles, 3);
	EXPECT_EQ(pA->GetOwnerLog(), pLog);
	EXPECT_EQ(pB->GetOwnerLog(), pLog);
	EXPECT_EQ(pLog->GetTopLayerIndex(), 2);
	EXPECT_EQ(pLog->GetTopLayer(), pB);
	EXPECT_EQ(pLog->GetTypedLayer(1), pA);

	// Outside the array, or an entry that is no live layer: no layer.
	EXPECT_EQ(pLog->GetLayer(-1), nullptr);
	EXPECT_EQ(pLog->GetLayer(3), nullptr);
	g_pDataModel->DestroyElement(pB->GetHandle());
	EXPECT_EQ(pLog->GetLayer(2), nullptr);
	EXPECT_EQ(pLog->GetTopLayer(), nullptr);
}

TEST_F(LogLayersTest, AnEntryOfAnotherValueTypeIsNoTypedLayer)
{
	auto* pLog = NewLog<float>("DmeFloatLog");
	CDmeLogLayer* pIntLayer = CreateLayer<int>(nullptr);
	ASSERT_EQ(pLog->AddLayer(pIntLayer), 1);
	// The stack accepts any layer, but the typed lookup counts a foreign one as missing instead of casting it.
	EXPECT_EQ(pLog->GetLayer(1), pIntLayer);
	EXPECT_EQ(pLog->GetTypedLayer(1), nullptr);
	EXPECT_EQ(pLog->GetTypedTopLayer(), nullptr);
	EXPECT_EQ(pLog->GetKeyValueAt(0), 0.0f);
	EXPECT_NE(pLog->GetTypedLayer(0), nullptr);
}

TEST_F(LogLayersTest, ALogReadFromAFileStartsWithoutLayers)
{
	g_pDataModel->SetUnserializing(true);
	auto* pLog = NewLog<Vec3D<float>>("DmeVector3Log");
	g_pDataModel->SetUnserializing(false);
	ASSERT_NE(pLog, nullptr);
	EXPECT_EQ(pLog->GetNumLayers(), 0);
	EXPECT_EQ(pLog->GetTopLayerIndex(), -1);
	EXPECT_EQ(pLog->GetLayer(0), nullptr);
	EXPECT_EQ(pLog->GetKeyTime(0), DMETIME_MINTIME);
	EXPECT_TRUE(pLog->HasSingleValue());
	// The top-layer operations find nothing to act on.
	pLog->SetKeyTime(0, DmeTime_t(5));
	pLog->ClearTopLayerKeys();
	pLog->ResetTopLayerToSingleKey(DmeTime_t(5), nullptr);
	EXPECT_EQ(pLog->GetNumLayers(), 0);
}

TEST_F(LogLayersTest, KeyTimesReadTheTopLayerAndOutsideTheKeysAreInvalid)
{
	auto* pLog = NewLog<int>("DmeIntLog");
	CDmeLogLayer* pLayer = pLog->GetLayer(0);
	SetTimes(pLayer, {0, 100, 200});
	SetValues<int>(pLayer, {1, 2, 3});
	struct Row
	{
		int m_nIndex;
		DmeTime_t m_Time;
	};
	const Row rows[] = {{0, DmeTime_t(0)}, {2, DmeTime_t(200)}, {-1, DMETIME_INVALID}, {3, DMETIME_INVALID}};
	for (const Row& row : rows)
	{
		EXPECT_EQ(pLayer->GetKeyTime(row.m_nIndex), row.m_Time) << row.m_nIndex;
		EXPECT_EQ(pLog->GetKeyTime(row.m_nIndex), row.m_Time) << row.m_nIndex;
	}
	// A time set out of order is stored as given: the caller keeps the order.
	pLog->SetKeyTime(1, DmeTime_t(500));
	EXPECT_EQ(pLayer->GetKeyTime(1), DmeTime_t(500));
	pLog->SetKeyTime(7, DmeTime_t(1));
	EXPECT_EQ(pLayer->GetKeyCount(), 3);
	EXPECT_EQ(pLayer->GetBeginTime(), DmeTime_t(0));
	EXPECT_EQ(pLayer->GetEndTime(), DmeTime_t(200));
	pLayer->SetInfinite(true, true);
	EXPECT_EQ(pLayer->GetBeginTime(), DMETIME_MINTIME);
	EXPECT_EQ(pLayer->GetEndTime(), DMETIME_MAXTIME);
}

TEST_F(LogLayersTest, CurveInfoIsMadeOnceAndRebuildsEveryLayersCurveTypes)
{
	auto* pLog = NewLog<float>("DmeFloatLog");
	CDmeLogLayer* pBase = pLog->GetLayer(0);
	SetTimes(pBase, {0, 10, 20, 30, 40});
	SetValues<float>(pBase, {0, 1, 2, 3, 4});
	CDmeLogLayer* pTop = pLog->AddNewLayer(false);
	SetTimes(pTop, {5, 6});
	SetValues<float>(pTop, {7, 8});
	EXPECT_TRUE(CurveTypes(pBase).empty());

	CDmeCurveInfo* pInfo = pLog->GetOrCreateCurveInfo();
	ASSERT_NE(pInfo, nullptr);
	EXPECT_EQ(pLog->GetOrCreateCurveInfo(), pInfo);
	EXPECT_EQ(CurveTypes(pBase), (std::vector<int>{0, 0, 0, 0, 0}));
	EXPECT_EQ(CurveTypes(pTop), (std::vector<int>{0, 0}));
	EXPECT_TRUE(pBase->IsUsingCurveTypes());

	// Relinking gives every key the curve info's default, over what the keys held.
	pInfo->SetDefaultCurveType(0x0303);
	SetCurveTypes(pBase, {1, 2, 3, 4, 5});
	pLog->SetCurveInfo(pInfo);
	EXPECT_EQ(CurveTypes(pBase), std::vector<int>(5, 0x0303));
	EXPECT_EQ(pBase->GetDefaultCurveType(), 0x0303);

	// Unlinking through the attribute itself drops them.
	pLog->FindAttribute("curveinfo")->SetValue(DMELEMENT_HANDLE_INVALID);
	EXPECT_TRUE(CurveTypes(pBase).empty());
	EXPECT_TRUE(CurveTypes(pTop).empty());
	EXPECT_FALSE(pBase->IsUsingCurveTypes());

	// A curve info that no longer exists counts as none: a new one is made.
	pLog->SetCurveInfo(pInfo);
	g_pDataModel->DestroyElement(pInfo->GetHandle());
	CDmeCurveInfo* pNew = pLog->GetOrCreateCurveInfo();
	ASSERT_NE(pNew, nullptr);
	EXPECT_STREQ(pNew->GetTypeString(), "DmeFloatCurveInfo");
	EXPECT_EQ(CurveTypes(pTop), (std::vector<int>{0, 0}));
}

TEST_F(LogLayersTest, NewLayersAreNamedOwnedAndFiledAsAsked)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/layers.dmx");
	auto* pLog = NewLog<float>("DmeFloatLog", file);
	ASSERT_NE(pLog, nullptr);
	EXPECT_EQ(pLog->GetLayer(0)->GetFileId(), file);

	CDmeTypedLogLayer<float>* pFree = CreateLayer<float>(nullptr);
	EXPECT_STREQ(pFree->GetName(), "float log");
	EXPECT_EQ(pFree->GetFileId(), DMFILEID_INVALID);
	EXPECT_EQ(pFree->GetOwnerLog(), nullptr);

	CDmeTypedLogLayer<float>* pOwned = CreateLayer<float>(pLog);
	EXPECT_EQ(pOwned->GetFileId(), file);
	EXPECT_EQ(pOwned->GetOwnerLog(), pLog);
	EXPECT_EQ(pLog->GetNumLayers(), 1);

	CDmeLogLayer* pDetached = pLog->CreateDetachedLayer();
	ASSERT_NE(pDetached, nullptr);
	EXPECT_STREQ(pDetached->GetTypeString(), "DmeFloatLogLayer");
	EXPECT_STREQ(pDetached->GetName(), "float log");
	EXPECT_EQ(pDetached->GetOwnerLog(), pLog);
	EXPECT_EQ(pDetached->GetFileId(), DMFILEID_INVALID);
	EXPECT_EQ(pLog->GetNumLayers(), 1);

	CDmeLogLayer* pNoFile = pLog->AddNewLayer(true);
	ASSERT_NE(pNoFile, nullptr);
	EXPECT_EQ(pNoFile->GetFileId(), DMFILEID_INVALID);
	EXPECT_EQ(pNoFile->GetOwnerLog(), pLog);
	EXPECT_EQ(pLog->GetTopLayer(), pNoFile);

	// A null layer appends the invalid handle, which reads as no layer.
	EXPECT_EQ(pLog->AddLayer(nullptr), 2);
	EXPECT_EQ(pLog->Layers().GetHandle(2), DMELEMENT_HANDLE_INVALID);
	EXPECT_EQ(pLog->GetTopLayer(), nullptr);
}

TEST_F(LogLayersTest, CopyLayerTakesKeysFlagsAndBlockButNotTheOwner)
{
	auto* pLog = NewLog<Vec3D<float>>("DmeVector3Log");
	CDmeTypedLogLayer<Vec3D<float>>* pSource = CreateLayer<Vec3D<float>>(nullptr);
	SetTimes(pSource, {0, 100, 200});
	SetValues<Vec3D<float>>(pSource, {Vec3D<float>(1, 2, 3), Vec3D<float>(4, 5, 6), Vec3D<float>(7, 8, 9)});
	SetCurveTypes(pSource, {1, 2, 3});
	pSource->SetInfinite(false, true);

	auto* pCopy = pLog->GetTypedLayer(0);
	pCopy->CopyLayer(pSource);
	EXPECT_EQ(pCopy->GetKeyCount(), 3);
	EXPECT_EQ(pCopy->GetKeyTime(2), DmeTime_t(200));
	EXPECT_TRUE(pCopy->GetKeyValueAt(1) == Vec3D<float>(4, 5, 6));
	EXPECT_EQ(CurveTypes(pCopy), (std::vector<int>{1, 2, 3}));
	EXPECT_FALSE(pCopy->IsLeftInfinite());
	EXPECT_TRUE(pCopy->IsRightInfinite());
	EXPECT_EQ(pCopy->GetOwnerLog(), pLog);

	// A compressed source gives a compressed copy: same block, no values.
	const unsigned char block[] = {1, 2, 3, 4};
	pSource->FindAttribute("compressed")->SetValue(CUtlBinaryBlock(block, 4));
	SetValues<Vec3D<float>>(pSource, {});
	pCopy->CopyLayer(pSource);
	EXPECT_TRUE(pCopy->IsCompressed());
	EXPECT_EQ(pCopy->GetCompressedSize(), 4);
	EXPECT_EQ(pCopy->Values().Count(), 0);

	// A layer of another value type is no source.
	CDmeTypedLogLayer<float>* pFloat = CreateLayer<float>(nullptr);
	SetTimes(pFloat, {9});
	SetValues<float>(pFloat, {9.0f});
	pCopy->CopyLayer(pFloat);
	EXPECT_EQ(pCopy->GetKeyCount(), 3);
}

TEST_F(LogLayersTest, KeyHashCoversTimesAndValuesOnly)
{
	CDmeTypedLogLayer<float>* pLayer = CreateLayer<float>(nullptr);
	EXPECT_EQ(pLayer->ComputeKeyHash(), 0u);

	SetTimes(pLayer, {0, 100});
	SetValues<float>(pLayer, {1.0f, 2.0f});
	const int32 ticks[] = {0, 100};
	const float values[] = {1.0f, 2.0f};
	CRC32_t crc;
	CRC32_Init(&crc);
	CRC32_ProcessBuffer(&crc, ticks, sizeof(ticks));
	CRC32_ProcessBuffer(&crc, values, sizeof(values));
	CRC32_Final(&crc);
	EXPECT_EQ(pLayer->ComputeKeyHash(), crc);

	// Curve types and the infinite flags are not part of it.
	SetCurveTypes(pLayer, {5, 6});
	pLayer->SetInfinite(true, true);
	EXPECT_EQ(pLayer->ComputeKeyHash(), crc);

	// A compressed layer has no values: its hash is that of its times.
	const unsigned char block[] = {9, 9};
	pLayer->FindAttribute("compressed")->SetValue(CUtlBinaryBlock(block, 2));
	SetValues<float>(pLayer, {});
	EXPECT_EQ(pLayer->ComputeKeyHash(), CRC32_ProcessSingleBuffer(ticks, sizeof(ticks)));
}

TEST_F(LogLayersTest, SampleDataIsADetachedCopy)
{
	CDmeTypedLogLayer<int>* pLayer = CreateLayer<int>(nullptr);
	SetTimes(pLayer, {0, 100, 200});
	SetValues<int>(pLayer, {4, 5, 6});
	SetCurveTypes(pLayer, {1, 2, 3});
	CLogLayerSampleData* pData = pLayer->CreateSampleData();
	ASSERT_NE(pData, nullptr);
	EXPECT_EQ(pData->GetDataType(), AT_INT);
	SetTimes(pLayer, {7});
	SetValues<int>(pLayer, {8});
	auto* pTyped = static_cast<CTypedLogLayerSampleData<int>*>(pData);
	ASSERT_EQ(pTyped->m_Times.Count(), 3);
	EXPECT_EQ(pTyped->m_Times[2], DmeTime_t(200));
	ASSERT_EQ(pTyped->m_Values.Count(), 3);
	EXPECT_EQ(pTyped->m_Values[0], 4);
	ASSERT_EQ(pTyped->m_CurveTypes.Count(), 3);
	EXPECT_EQ(pTyped->m_CurveTypes[1], 2);
	delete pData;
}

TEST_F(LogLayersTest, DestroyingTheLogsTreeTakesItsLayersAndCurveInfo)
{
	auto* pLog = NewLog<float>("DmeFloatLog");
	const DmElementHandle_t hBase = pLog->GetLayer(0)->GetHandle();
	const DmElementHandle_t hTop = pLog->AddNewLayer(false)->GetHandle();
	const DmElementHandle_t hInfo = pLog->GetOrCreateCurveInfo()->GetHandle();
	pLog->DestroyElementTree(TD_ALL);
	for (DmElementHandle_t h : {hBase, hTop, hInfo})
	{
		EXPECT_EQ(g_pDataModel->GetElement(h), nullptr);
	}
}

TEST_F(LogLayersTest, ALayerThatOutlivesItsLogHasNoOwner)
{
	// Destroying a log alone leaves its layers alive: one still in its stack, one taken off it, one made detached.
	// Each then reads and edits as a layer no log holds, never through the destroyed log.
	auto* pLog = NewLog<float>("DmeFloatLog");
	pLog->GetOrCreateCurveInfo();
	CDmeFloatLogLayer* pInStack = pLog->GetTypedLayer(0);
	auto* pTakenOff = static_cast<CDmeFloatLogLayer*>(pLog->AddNewLayer(true));
	pLog->RemoveTopLayer();
	auto* pDetached = static_cast<CDmeFloatLogLayer*>(pLog->CreateDetachedLayer());
	CDmeFloatLogLayer* layers[] = {pInStack, pTakenOff, pDetached};
	for (CDmeFloatLogLayer* pLayer : layers)
	{
		ASSERT_EQ(pLayer->GetOwnerLog(), pLog);
		SetTimes(pLayer, {0, 10, 20});
		SetValues<float>(pLayer, {1.0f, 2.0f, 2.0f});
		SetCurveTypes(pLayer, {5, 5, 5});
	}
	g_pDataModel->DestroyElement(pLog->GetHandle());
	for (CDmeFloatLogLayer* pLayer : layers)
	{
		EXPECT_EQ(pLayer->GetOwnerLog(), nullptr);
		EXPECT_EQ(pLayer->GetTypedOwnerLog(), nullptr);
		EXPECT_FALSE(pLayer->IsUsingCurveTypes());
		EXPECT_EQ(pLayer->GetDefaultCurveType(), 0);
		EXPECT_EQ(pLayer->GetValue(DmeTime_t(5)), 1.5f);
		// Without an owner there is no pruning: all three keys stay.
		pLayer->RemoveRedundantKeys(1.0f, false);
		EXPECT_EQ(pLayer->GetKeyCount(), 3);
		pLayer->ResetCurveTypes();
		EXPECT_TRUE(CurveTypes(pLayer).empty());
	}
}

TEST_F(LogLayersTest, TypedValueHolderStartsAndFreesByType)
{
	TypedAttributeValue time(AT_TIME);
	EXPECT_EQ(time.As<DmeTime_t>(), DMETIME_INVALID);
	TypedAttributeValue color(AT_COLOR);
	EXPECT_TRUE(color.As<Color>() == Color(0, 0, 0, 0));
	TypedAttributeValue text(AT_STRING);
	EXPECT_FALSE(text.As<CUtlSymbolLarge>().IsValid());

	// A float holder keeps what it holds across InitStorage.
	TypedAttributeValue number(AT_FLOAT);
	number.As<float>() = 2.5f;
	number.InitStorage();
	EXPECT_EQ(number.As<float>(), 2.5f);

	// Arrays start empty; changing the type frees the old storage and starts the new.
	TypedAttributeValue values(AT_FLOAT_ARRAY);
	EXPECT_EQ(values.As<CUtlVector<float>>().Count(), 0);
	values.As<CUtlVector<float>>().AddToTail(1.0f);
	values.As<CUtlVector<float>>().AddToTail(2.0f);
	values.SetType(AT_VOID_ARRAY);
	EXPECT_EQ(values.GetType(), AT_VOID_ARRAY);
	values.As<CUtlVector<CUtlBinaryBlock>>().AddToTail(CUtlBinaryBlock("abc", 3));
	values.FreeStorage();
	EXPECT_EQ(values.As<CUtlVector<CUtlBinaryBlock>>().Count(), 0);
	values.SetType(AT_VOID);
	values.As<CUtlBinaryBlock>().Set("xy", 2);
	values.FreeStorage();
	EXPECT_EQ(values.As<CUtlBinaryBlock>().Length(), 0);
}

TEST_F(LogLayersTest, ClearKeysEmptiesACompressedLayerAndKeepsItsFlags)
{
	CDmeTypedLogLayer<Vec3D<float>>* pLayer = CreateLayer<Vec3D<float>>(nullptr);
	SetTimes(pLayer, {0, 100, 200});
	// One channel stream per axis, each a run of three keys.
	const unsigned char block[] = {0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
		0, 36, 0, 0, 0, 40, 0, 0, 0, 1, 3, 1, 0, 1, 3, 2, 0, 1, 3, 3, 0};
	pLayer->FindAttribute("compressed")->SetValue(CUtlBinaryBlock(block, sizeof(block)));
	SetCurveTypes(pLayer, {1, 1, 1});
	pLayer->SetInfinite(true, false);
	ASSERT_TRUE(pLayer->IsCompressed());
	pLayer->ClearKeys();
	EXPECT_EQ(pLayer->GetKeyCount(), 0);
	EXPECT_EQ(pLayer->Values().Count(), 0);
	EXPECT_EQ(pLayer->CurveTypes().Count(), 0);
	EXPECT_FALSE(pLayer->IsCompressed());
	EXPECT_EQ(pLayer->GetLastKeyHint(), 0);
	EXPECT_TRUE(pLayer->IsLeftInfinite());
	EXPECT_FALSE(pLayer->IsRightInfinite());
}

TEST_F(LogLayersTest, ResetToSingleKeyKeepsTheValueShownThere)
{
	auto* pLog = NewLog<float>("DmeFloatLog");
	CDmeTypedLogLayer<float>* pBase = pLog->GetTypedLayer(0);
	SetTimes(pBase, {0, 100});
	SetValues<float>(pBase, {2.0f, 4.0f});
	CDmeTypedLogLayer<float>* pTop = static_cast<CDmeTypedLogLayer<float>*>(pLog->AddNewLayer(false));
	SetTimes(pTop, {0, 100});
	SetValues<float>(pTop, {10.0f, 20.0f});
	// Linear curves clamped to [0, 100]: the top layer shows 15 halfway.
	CDmeCurveInfo* pInfo = pLog->GetOrCreateCurveInfo();
	pInfo->SetDefaultCurveType(0x0606);
	pInfo->SetMaxValue(100.0f);
	pLog->SetCurveInfo(pInfo);
	EXPECT_EQ(CurveTypes(pTop), (std::vector<int>{0x0606, 0x0606}));
	// Only the top layer is reset: one key, of curve type 0, where the layer showed 15.
	pLog->ResetTopLayerToSingleKey(DmeTime_t(50), nullptr);
	ASSERT_EQ(pTop->GetKeyCount(), 1);
	EXPECT_EQ(pTop->GetKeyTime(0), DmeTime_t(50));
	EXPECT_EQ(pTop->GetKeyValueAt(0), 15.0f);
	EXPECT_EQ(CurveTypes(pTop), std::vector<int>{0});
	EXPECT_EQ(pBase->GetKeyCount(), 2);

	// An empty layer without a channel takes the zero value of its type.
	CDmeTypedLogLayer<QuaternionStorage>* pEmpty = CreateLayer<QuaternionStorage>(nullptr);
	pEmpty->ResetToSingleKey(DmeTime_t(10), nullptr);
	ASSERT_EQ(pEmpty->GetKeyCount(), 1);
	EXPECT_TRUE(pEmpty->GetKeyValueAt(0) == QuaternionStorage(0, 0, 0, 1));

	pLog->ClearTopLayerKeys();
	EXPECT_EQ(pTop->GetKeyCount(), 0);
	EXPECT_EQ(pBase->GetKeyCount(), 2);
}
} // namespace
