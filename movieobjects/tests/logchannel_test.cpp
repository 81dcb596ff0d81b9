// Channels and their logs: a channel's current value as a value of a layer's type and the first key an empty layer
// takes from it, the lazily made log, recording and playing at the current time, and the time and value edits that
// clips make through their channels.
#include "logkeystest.h"

#include <movieobjects/dmechannel.h>
#include <movieobjects/dmeclip.h>
#include <movieobjects/dmecurveinfo.h>
#include <movieobjects/dmedag.h>

#include <mathlib/vmatrix.h>

#include <cstring>

namespace
{
class LogChannelTest : public LogKeysTest
{
protected:
	void SetUp() override
	{
		LogKeysTest::SetUp();
		m_pData = NewElement("DmElement", "data");
		m_pChannel = New<CDmeChannel>("DmeChannel", "channel");
	}
	// An int array of three entries, a float and an int.
	void AddSources()
	{
		m_pData->SetValue("f", 2.5f);
		m_pData->SetValue("i", 7);
		m_pData->SetValue("g", 9.0f);
		const int ints[] = {1, 2, 3};
		CDmArrayAttributeOp<int>(m_pData->CreateAttribute("ints", AT_INT_ARRAY)).CopyArray(ints, 3);
	}

	CDmElement* m_pData = nullptr;
	CDmeChannel* m_pChannel = nullptr;
};

TEST_F(LogChannelTest, TheFromSideIsReadFirstAndTheToSideOnlyWhenItGivesNothing)
{
	AddSources();
	const struct
	{
		const char* from;
		int fromIndex;
		const char* to;
		float value;
	} rows[] = {
		{"f", 0, "g", 2.5f},     // the from side answers
		{"i", 0, "g", 7.0f},     // an int read as a float
		{"ints", 3, "g", 9.0f},  // past the end of the array: the to side
		{"ints", -1, "g", 9.0f}, // before it
		{"ints", 2, "g", 9.0f},  // an int array is no array of floats
		{"none", 0, "none", 0.0f},
	};
	for (const auto& row : rows)
	{
		CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel", row.from);
		pChannel->SetInput(m_pData, row.from, row.fromIndex);
		pChannel->SetOutput(m_pData, row.to);
		EXPECT_EQ(ReadChannelValue<float>(pChannel), row.value) << row.from << " " << row.fromIndex;
	}
	// The int array entry itself, read as ints.
	CDmeChannel* pInts = New<CDmeChannel>("DmeChannel", "ints");
	pInts->SetInput(m_pData, "ints", 2);
	EXPECT_EQ(ReadChannelValue<int>(pInts), 3);
}

TEST_F(LogChannelTest, WithNothingToReadEachTypeGetsItsZeroValue)
{
	m_pChannel->SetInput(m_pData, "missing");
	m_pChannel->SetOutput(m_pData, "missing");
	EXPECT_EQ(ReadChannelValue<Color>(m_pChannel), Color(0, 0, 0, 255));
	EXPECT_EQ(ReadChannelValue<QuaternionStorage>(m_pChannel), QuaternionStorage(0, 0, 0, 1));
	VMatrix identity;
	SetIdentityVMatrix(identity);
	const VMatrix m = ReadChannelValue<VMatrix>(m_pChannel);
	EXPECT_EQ(std::memcmp(&m, &identity, sizeof(VMatrix)), 0);
	EXPECT_EQ(ReadChannelValue<float>(nullptr), 0.0f);
	EXPECT_EQ(ReadChannelValue<Color>(nullptr), Color(0, 0, 0, 255));
}

TEST_F(LogChannelTest, AnEmptyLayerTakesItsFirstKeyFromTheChannel)
{
	m_pData->SetValue("f", 2.5f);
	m_pChannel->SetInput(m_pData, "f");
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pLayer = pLog->GetTypedTopLayer();
	pLayer->AddFirstKeyFromChannel(DmeTime_t(40), m_pChannel);
	EXPECT_EQ(Times(pLayer), std::vector<int>({40}));
	EXPECT_EQ(Values(pLayer), std::vector<float>({2.5f}));
	EXPECT_TRUE(CurveTypes(pLayer).empty());
	// A layer with a key keeps it.
	pLayer->AddFirstKeyFromChannel(DmeTime_t(80), nullptr);
	EXPECT_EQ(Times(pLayer), std::vector<int>({40}));

	CDmeFloatLog* pCurved = NewLog<float>();
	pCurved->GetOrCreateCurveInfo();
	pCurved->GetTypedTopLayer()->AddFirstKeyFromChannel(DmeTime_t(0), nullptr);
	EXPECT_EQ(Values(pCurved->GetTypedTopLayer()), std::vector<float>({0.0f}));
	EXPECT_EQ(CurveTypes(pCurved->GetTypedTopLayer()), std::vector<int>({0}));
}

// A layer from a file whose "times" are empty but whose "values" and "curvetypes" are not holds no key: the first
// key holds the channel's value and the default curve type, not the leftover entries at index 0.
TEST_F(LogChannelTest, AFirstKeyInALayerWithLeftoverValuesHoldsTheChannelsValue)
{
	m_pData->SetValue("f", 2.5f);
	m_pChannel->SetInput(m_pData, "f");
	CDmeFloatLog* pLog = NewLog<float>();
	pLog->GetOrCreateCurveInfo();
	CDmeFloatLogLayer* pLayer = pLog->GetTypedTopLayer();
	const float leftover[] = {9.0f, 8.0f};
	const int leftoverCurves[] = {3};
	CDmArrayAttributeOp<float>(pLayer->FindAttribute("values")).CopyArray(leftover, 2);
	CDmArrayAttributeOp<int>(pLayer->FindAttribute("curvetypes")).CopyArray(leftoverCurves, 1);
	pLayer->AddFirstKeyFromChannel(DmeTime_t(40), m_pChannel);
	EXPECT_EQ(Times(pLayer), std::vector<int>({40}));
	EXPECT_EQ(Values(pLayer), std::vector<float>({2.5f}));
	EXPECT_EQ(CurveTypes(pLayer), std::vector<int>({0}));
	EXPECT_FLOAT_EQ(pLog->GetValue(DmeTime_t(40)), 2.5f);
}

TEST_F(LogChannelTest, TheFirstKeyOfASelectionGoesToItsHoldStartOrHoldEndOrZero)
{
	const int mn = -2147483647, mx = 2147483647;
	const struct
	{
		int times[4];
		int key;
	} rows[] = {{{mn, 100, 200, 300}, 200}, {{mn, 100, 200, mx}, 0}, {{50, 100, 200, 300}, 100}, {{50, 100, 200, mx}, 100}};
	for (const auto& row : rows)
	{
		CDmeIntLogLayer* pLayer = NewLayer<int>({}, {});
		LogTimeSelection s;
		for (int i = 0; i < 4; ++i)
			s.SelectionTimes[i] = DmeTime_t(row.times[i]);
		pLayer->AddFirstKeyInTimeSelection(s, nullptr);
		EXPECT_EQ(Times(pLayer), std::vector<int>({row.key})) << row.times[0] << " " << row.times[3];
	}
}

TEST_F(LogChannelTest, TheLogFollowsTheValueTypeOfWhatTheChannelRecords)
{
	m_pData->SetValue("f", 1.0f);
	m_pData->SetValue("v", Vector(1, 2, 3));
	m_pChannel->SetInput(m_pData, "v");
	CDmeLog* pVectors = m_pChannel->GetLog();
	ASSERT_NE(pVectors, nullptr);
	EXPECT_TRUE(pVectors->IsA(CDmeVector3Log::GetStaticTypeSymbol()));
	EXPECT_STREQ(pVectors->GetName(), "vector3 log");

	// A from-attribute of another type replaces the log; a to-attribute keeps the one there is.
	m_pChannel->SetInput(m_pData, "f");
	CDmeLog* pFloats = m_pChannel->GetLog();
	ASSERT_NE(pFloats, nullptr);
	EXPECT_TRUE(pFloats->IsA(CDmeFloatLog::GetStaticTypeSymbol()));
	EXPECT_NE(g_pDataModel->GetElement(pVectors->GetHandle()), nullptr);
	m_pChannel->SetOutput(m_pData, "v");
	m_pChannel->GetToAttribute();
	EXPECT_EQ(m_pChannel->GetLog(), pFloats);

	// A channel without a log gets one from its to-attribute.
	CDmeChannel* pOut = New<CDmeChannel>("DmeChannel", "out");
	pOut->SetOutput(m_pData, "v");
	ASSERT_NE(pOut->GetLog(), nullptr);
	EXPECT_TRUE(pOut->GetLog()->IsA(CDmeVector3Log::GetStaticTypeSymbol()));
	// Element attributes have no log.
	CDmeChannel* pElements = New<CDmeChannel>("DmeChannel", "elements");
	m_pData->SetValue("e", m_pData->GetHandle());
	pElements->CreateLog(AT_FLOAT);
	pElements->SetInput(m_pData, "e");
	EXPECT_EQ(pElements->GetLog(), nullptr);
}

// Recording keeps every key it makes: the value held at the previous recording time is the one keyed there.
TEST_F(LogChannelTest, RecordingKeysTheSourceAtEachTimeAndPlaysItBack)
{
	m_pData->SetValue("in", 0.0f);
	m_pData->SetValue("out", -1.0f);
	m_pChannel->SetInput(m_pData, "in");
	m_pChannel->SetOutput(m_pData, "out");
	m_pChannel->SetMode(CHANNEL_MODE_RECORD);
	const float recorded[] = {1.0f, 2.0f, 5.0f, 3.0f};
	for (int i = 0; i < 4; ++i)
	{
		m_pData->SetValue("in", recorded[i]);
		m_pChannel->SetCurrentTime(DmeTime_t(i * 100));
		m_pChannel->Operate();
		EXPECT_EQ(m_pData->GetValue<float>("out"), recorded[i]) << i;
	}
	auto* pLog = static_cast<CDmeFloatLog*>(m_pChannel->GetLog());
	ASSERT_NE(pLog, nullptr);
	EXPECT_EQ(Times(pLog->GetTypedTopLayer()), std::vector<int>({0, 100, 200, 300}));
	EXPECT_EQ(Values(pLog->GetTypedTopLayer()), std::vector<float>({1.0f, 2.0f, 5.0f, 3.0f}));

	// Played between keys the log interpolates; the source no longer matters.
	m_pChannel->SetMode(CHANNEL_MODE_PLAY);
	m_pData->SetValue("in", 100.0f);
	m_pChannel->SetCurrentTime(DmeTime_t(250));
	m_pChannel->Operate();
	EXPECT_FLOAT_EQ(m_pData->GetValue<float>("out"), 4.0f);
}

TEST_F(LogChannelTest, AnEmptyLogPassesTheSourceUnlessItHasADefault)
{
	m_pData->SetValue("in", 3.0f);
	m_pData->SetValue("out", 0.0f);
	m_pChannel->SetInput(m_pData, "in");
	m_pChannel->SetOutput(m_pData, "out");
	m_pChannel->SetMode(CHANNEL_MODE_PLAY);
	m_pChannel->SetCurrentTime(DmeTime_t(0));
	m_pChannel->Operate();
	EXPECT_EQ(m_pData->GetValue<float>("out"), 3.0f);

	auto* pLog = static_cast<CDmeFloatLog*>(m_pChannel->GetLog());
	ASSERT_NE(pLog, nullptr);
	pLog->SetDefaultValue(8.0f);
	pLog->SetUseDefaultValue(true);
	m_pChannel->Operate();
	EXPECT_EQ(m_pData->GetValue<float>("out"), 8.0f);
}

TEST_F(LogChannelTest, ShiftingAndScalingReachTheGraphCurve)
{
	m_pData->SetValue("in", 1.0f);
	m_pChannel->SetInput(m_pData, "in");
	auto* pLog = static_cast<CDmeFloatLog*>(m_pChannel->GetLog());
	ASSERT_NE(pLog, nullptr);
	Fill(pLog->GetTypedTopLayer(), {100, 200}, {1.0f, 2.0f});
	CDmeFloatLog* pEditLog = NewLog<float>();
	Fill(pEditLog->GetTypedTopLayer(), {10}, {1.0f});
	CDmElement* pCurve = NewElement("DmElement", "curve");
	pCurve->SetValue("editLog", pEditLog->GetHandle());
	const DmeTime_t keys[] = {DmeTime_t(3), DmeTime_t(5)};
	CDmArrayAttributeOp<DmeTime_t>(pCurve->CreateAttribute("keysTime_0", AT_TIME_ARRAY)).CopyArray(keys, 2);
	CDmArrayAttributeOp<DmeTime_t>(pCurve->CreateAttribute("keysInTime_0", AT_TIME_ARRAY)).CopyArray(keys, 2);
	m_pChannel->SetValue("graphCurve", pCurve->GetHandle());

	m_pChannel->ShiftSampleTimes(DmeTime_t(1000));
	EXPECT_EQ(Times(pLog->GetTypedTopLayer()), std::vector<int>({1100, 1200}));
	EXPECT_EQ(Times(pEditLog->GetTypedTopLayer()), std::vector<int>({1010}));
	const CUtlVector<DmeTime_t>& times = pCurve->FindAttribute("keysTime_0")->ArrayStorage<DmeTime_t>();
	const CUtlVector<DmeTime_t>& inTimes = pCurve->FindAttribute("keysInTime_0")->ArrayStorage<DmeTime_t>();
	EXPECT_EQ(times[0], DmeTime_t(1003));
	EXPECT_EQ(inTimes[0], DmeTime_t(3)); // tangent times stay

	m_pChannel->ScaleSampleTimes(0.5f);
	EXPECT_EQ(Times(pLog->GetTypedTopLayer()), std::vector<int>({550, 600}));
	EXPECT_EQ(Times(pEditLog->GetTypedTopLayer()), std::vector<int>({505}));
	EXPECT_EQ(inTimes[0], DmeTime_t(2)); // floor(1.5 + 0.5)
	EXPECT_EQ(inTimes[1], DmeTime_t(3));

	// The channel's own log as its edit log is scaled once.
	pCurve->SetValue("editLog", pLog->GetHandle());
	m_pChannel->ScaleSampleTimes(2.0f);
	EXPECT_EQ(Times(pLog->GetTypedTopLayer()), std::vector<int>({1100, 1200}));
}

TEST_F(LogChannelTest, ValuesOfAFloatChannelScaleAndOffset)
{
	m_pData->SetValue("in", 1.0f);
	m_pChannel->SetInput(m_pData, "in");
	auto* pLog = static_cast<CDmeFloatLog*>(m_pChannel->GetLog());
	ASSERT_NE(pLog, nullptr);
	Fill(pLog->GetTypedTopLayer(), {0, 100}, {1.0f, -2.0f});
	ScaleAndOffsetChannelValues(m_pChannel, 1.0f, 3.0f);
	EXPECT_EQ(Values(pLog->GetTypedTopLayer()), std::vector<float>({4.0f, -5.0f}));

	m_pData->SetValue("v", Vector(1, 1, 1));
	CDmeChannel* pVectors = New<CDmeChannel>("DmeChannel", "vectors");
	pVectors->SetInput(m_pData, "v");
	auto* pVectorLog = static_cast<CDmeVector3Log*>(pVectors->GetLog());
	Fill(pVectorLog->GetTypedTopLayer(), {0}, {Vector(1, 1, 1)});
	ScaleAndOffsetChannelValues(pVectors, 1.0f, 3.0f);
	EXPECT_EQ(Values(pVectorLog->GetTypedTopLayer()), std::vector<Vector>({Vector(1, 1, 1)}));
	ScaleAndOffsetChannelValues(nullptr, 1.0f, 3.0f);
}

TEST_F(LogChannelTest, ClipsShiftAndScaleTheirChannelsAndParticleTimeScales)
{
	m_pData->SetValue("in", 1.0f);
	m_pChannel->SetInput(m_pData, "in");
	auto* pLog = static_cast<CDmeFloatLog*>(m_pChannel->GetLog());
	Fill(pLog->GetTypedTopLayer(), {100, 200}, {1.0f, 2.0f});
	CDmeChannelsClip* pClip = New<CDmeChannelsClip>("DmeChannelsClip", "clip");
	pClip->Channels().AddToTail(m_pChannel);
	pClip->SetTimeOffsetValue(DmeTime_t(10));
	pClip->SetTimeScale(2.0f);
	pClip->BakeTimeOffset(false);
	EXPECT_EQ(Times(pLog->GetTypedTopLayer()), std::vector<int>({80, 180}));
	pClip->BakeTimeScale(false);
	EXPECT_EQ(Times(pLog->GetTypedTopLayer()), std::vector<int>({40, 90}));

	// A film clip's particle systems run at the scale it folds away.
	CDmeFilmClip* pFilm = New<CDmeFilmClip>("DmeFilmClip", "film");
	CDmeDag* pScene = New<CDmeDag>("DmeDag", "scene");
	pFilm->SetScene(pScene);
	g_pDataModel->SetDefaultElementFactory(nullptr, true);
	CDmElement* pParticles = NewElement("DmeGameParticleSystem", "sparks");
	pParticles->SetValue("simulationTimeScale", 1.0f);
	pScene->FindAttribute("children")->SetElementTypeSymbol(CUtlSymbolLarge());
	CDmArrayAttributeOp<DmElementHandle_t>(pScene->FindAttribute("children")).InsertBefore(0, pParticles->GetHandle());
	CDmeChannel* pRate = New<CDmeChannel>("DmeChannel", "rate");
	pRate->SetInput(m_pData, "in");
	pRate->SetOutput(pParticles, "simulationTimeScale");
	auto* pRateLog = static_cast<CDmeFloatLog*>(pRate->GetLog());
	Fill(pRateLog->GetTypedTopLayer(), {0, 100}, {1.0f, 0.5f});
	pFilm->SetTimeScale(2.0f);
	pFilm->BakeTimeScale(false);
	EXPECT_EQ(Values(pRateLog->GetTypedTopLayer()), std::vector<float>({2.0f, 1.0f}));
}
} // namespace
