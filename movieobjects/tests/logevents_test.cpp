// The pieces of a flattening: the layer list and event tree, the value the listed layers show at a time, and the
// end-of-span step with its helper keys and the time copying resumes from.
#include "logstacktest.h"

#include "src/dmelog_flatten.h"

#include <logtestsupport/logcapture.h>

#include <vector>

namespace
{
using FloatList = CUtlVector<ActiveLayer_t<float>>;

struct EventRow
{
	int type;
	int listIndex;
	int time;
	float value;
};

std::vector<EventRow> EventsInOrder(const CLayerEventTree<float>& events)
{
	std::vector<EventRow> rows;
	for (unsigned short i = events.FirstInorder(); i != events.InvalidIndex(); i = events.NextInorder(i))
		rows.push_back({events[i].Type, events[i].ListIndex, events[i].Time.GetTenthsOfMS(), events[i].Value});
	return rows;
}

void ExpectEvents(const CLayerEventTree<float>& events, const std::vector<EventRow>& expected)
{
	const std::vector<EventRow> actual = EventsInOrder(events);
	ASSERT_EQ(actual.size(), expected.size());
	for (size_t i = 0; i < actual.size(); ++i)
	{
		EXPECT_EQ(actual[i].type, expected[i].type) << "event " << i;
		EXPECT_EQ(actual[i].listIndex, expected[i].listIndex) << "event " << i;
		EXPECT_EQ(actual[i].time, expected[i].time) << "event " << i;
		EXPECT_NEAR(actual[i].value, expected[i].value, 1e-4f) << "event " << i;
	}
}

constexpr int kMin = -2147483647;
constexpr int kMax = 2147483647;

class LogEventsTest : public LogStackTest
{
protected:
	void Build(CDmeFloatLog* pLog, int baseLayer = 0)
	{
		m_List.RemoveAll();
		m_Events.RemoveAll();
		BuildLayerEvents(pLog, m_List, m_Events, baseLayer);
	}

	FloatList m_List;
	CLayerEventTree<float> m_Events = MakeLayerEventTree<float>();
};

TEST_F(LogEventsTest, TheBaseAloneSpansAllTimeWithTheDefaultOrZeroBeyond)
{
	CDmeFloatLog* pLog = NewLog<float>();
	Fill(pLog->GetTypedLayer(0), {{100, 4.0f}});
	Build(pLog);
	ASSERT_EQ(m_List.Count(), 1);
	EXPECT_EQ(m_List[0].LayerIndex, 0);
	EXPECT_EQ(m_List[0].StartTime.GetTenthsOfMS(), kMin);
	EXPECT_EQ(m_List[0].EndTime.GetTenthsOfMS(), kMax);
	ExpectEvents(m_Events, {{0, 0, kMin, 0.0f}, {1, 0, kMax, 0.0f}});

	pLog->SetDefaultValue(2.5f);
	pLog->SetUseDefaultValue(true);
	Build(pLog);
	ExpectEvents(m_Events, {{0, 0, kMin, 2.5f}, {1, 0, kMax, 2.5f}});
}

TEST_F(LogEventsTest, LayersAboveTheBaseTakePartOverTheirSpans)
{
	CDmeFloatLog* pLog = NewLog<float>();
	Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {1000, 100.0f}});
	PushLayer<float>(pLog, {}); // no keys, no infinite side: not listed
	PushLayer(pLog, {{100, 7.0f}, {200, 8.0f}});
	PushLayer<float>(pLog, {})->SetInfinite(true, true); // no keys but spans all time
	PushLayer(pLog, {{300, 1.0f}})->SetInfinite(false, true);
	Build(pLog);

	struct ListRow
	{
		int layerIndex;
		int start;
		int end;
	};
	const ListRow list[] = {{0, kMin, kMax}, {2, 100, 200}, {3, kMin, kMax}, {4, 300, kMax}};
	ASSERT_EQ(m_List.Count(), 4);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(m_List[i].LayerIndex, list[i].layerIndex) << "entry " << i;
		EXPECT_EQ(m_List[i].StartTime.GetTenthsOfMS(), list[i].start) << "entry " << i;
		EXPECT_EQ(m_List[i].EndTime.GetTenthsOfMS(), list[i].end) << "entry " << i;
	}
	// Values beneath one tick outside each span: the base at 99 and 201; the all-time layer reads the base at the
	// open ends themselves (clamped to its first and last keys); layer 4's start reads the all-time layer, which has
	// no keys and so gives the zero value. Equal times keep insertion order: bottom up, start before end.
	ExpectEvents(m_Events, {
							   {0, 0, kMin, 0.0f},
							   {0, 2, kMin, 0.0f},
							   {0, 1, 100, 9.9f},
							   {1, 1, 200, 20.1f},
							   {0, 3, 300, 0.0f},
							   {1, 0, kMax, 0.0f},
							   {1, 2, kMax, 100.0f},
							   {1, 3, kMax, 0.0f},
						   });
}

TEST_F(LogEventsTest, ASingleKeyLayerKeepsBothItsEventsOnOneTick)
{
	CDmeFloatLog* pLog = NewLog<float>();
	Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {100, 10.0f}});
	PushLayer(pLog, {{50, 3.0f}});
	PushLayer(pLog, {{50, 4.0f}, {70, 4.0f}});
	Build(pLog);
	ExpectEvents(m_Events, {
							   {0, 0, kMin, 0.0f},
							   {0, 1, 50, 4.9f},
							   {1, 1, 50, 5.1f},
							   {0, 2, 50, 4.9f},
							   {1, 2, 70, 7.1f},
							   {1, 0, kMax, 0.0f},
						   });
	EXPECT_TRUE(m_Events.IsValid());
}

TEST_F(LogEventsTest, EntriesOfAnotherTypeAreNotListed)
{
	CDmeFloatLog* pLog = NewLog<float>();
	Fill(pLog->GetTypedLayer(0), {{0, 0.0f}});
	CDmeIntLog* pIntLog = NewLog<int>();
	Fill(pIntLog->GetTypedLayer(0), {{10, 1}, {20, 2}});
	ASSERT_GE(pLog->AddLayer(pIntLog->GetTypedLayer(0)), 0);
	PushLayer(pLog, {{30, 1.0f}, {40, 2.0f}});
	Build(pLog);
	ASSERT_EQ(m_List.Count(), 2);
	EXPECT_EQ(m_List[1].LayerIndex, 2);
	EXPECT_EQ(CountLayersToFlatten(pLog, 0), 2);
}

TEST_F(LogEventsTest, LayeredValueSearchesDownFromTheGivenEntry)
{
	CDmeFloatLog* pLog = NewLog<float>();
	Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {1000, 100.0f}});
	PushLayer(pLog, {{100, 7.0f}, {200, 8.0f}});
	Build(pLog);

	struct Row
	{
		int time;
		int top;
		float expected;
	};
	const Row rows[] = {
		{200, 1, 8.0f}, // the span's last tick still belongs to the layer
		{201, 1, 20.1f}, // one tick later the base answers
		{150, 0, 15.0f}, // from entry 0 only the base counts
		{150, 5, 7.5f}, // a top past the list starts at its last entry
	};
	for (const Row& row : rows)
		EXPECT_NEAR(GetLayeredValue(m_List, DmeTime_t(row.time), row.top), row.expected, 1e-4f) << row.time;
}

TEST_F(LogEventsTest, LayeredValueBelowTheListIsTheDefaultOrTheZeroValue)
{
	CDmeFloatLog* pFloatLog = NewLog<float>();
	FloatList floats;
	floats.AddToTail({0, DMETIME_MINTIME, DMETIME_MAXTIME, pFloatLog->GetTypedLayer(0)});
	EXPECT_EQ(GetLayeredValue(floats, DmeTime_t(0), -1), 0.0f);
	pFloatLog->SetDefaultValue(3.0f);
	pFloatLog->SetUseDefaultValue(true);
	EXPECT_EQ(GetLayeredValue(floats, DmeTime_t(0), -1), 3.0f);
	EXPECT_EQ(GetLayeredValue(FloatList(), DmeTime_t(0), 0), 0.0f);

	CDmeColorLog* pColorLog = NewLog<Color>();
	CUtlVector<ActiveLayer_t<Color>> colors;
	colors.AddToTail({0, DMETIME_MINTIME, DMETIME_MAXTIME, pColorLog->GetTypedLayer(0)});
	EXPECT_EQ(GetLayeredValue(colors, DmeTime_t(0), -1), Color(0, 0, 0, 255));

	CDmeQuaternionLog* pQuatLog = NewLog<QuaternionStorage>();
	CUtlVector<ActiveLayer_t<QuaternionStorage>> quats;
	quats.AddToTail({0, DMETIME_MINTIME, DMETIME_MAXTIME, pQuatLog->GetTypedLayer(0)});
	EXPECT_EQ(GetLayeredValue(quats, DmeTime_t(0), -1), QuaternionStorage(0, 0, 0, 1));
}

// The end of a span: a base keyed 0..1000, layer 1 keyed 100..500 (3.01 at 301), layer 2 keyed 200..300, ending at
// 300 (or at the maximum time), with the given layers active.
TEST_F(LogEventsTest, EndOfSpanWritesHelperKeysByHowManyLayersAreActive)
{
	struct Row
	{
		const char* what;
		std::vector<int> active; // list entries on the active tree before the step
		bool helperKeys;
		bool atMaxTime;
		Keys<float> keys; // what the output receives
		int resume;
		int activeAfter;
	};
	const std::vector<Row> rows = {
		{"only the ending layer", {2}, true, false, {{300, 12.0f}}, 300, 0},
		{"the ending layer and one other", {0, 2}, true, false, {{300, 12.0f}, {301, 3.01f}}, 300, 1},
		{"three active", {0, 1, 2}, true, false, {{300, 12.0f}, {301, 3.01f}}, 301, 2},
		{"at the maximum time", {0, 1, 2}, true, true, {}, kMax, 2},
		{"without helper keys", {0, 1, 2}, false, false, {}, 301, 2},
		{"the ending layer not active", {0, 1}, true, false, {{300, 12.0f}, {301, 3.01f}}, 301, 2},
	};
	for (const Row& row : rows)
	{
		CDmeFloatLog* pLog = NewLog<float>();
		Fill(pLog->GetTypedLayer(0), {{0, 0.0f}, {1000, 100.0f}});
		PushLayer(pLog, {{100, 1.0f}, {500, 5.0f}});
		CDmeFloatLogLayer* pEnding = PushLayer(pLog, {{200, 11.0f}, {300, 12.0f}});
		if (row.atMaxTime)
			pEnding->SetInfinite(false, true);
		Build(pLog);
		ASSERT_EQ(m_List.Count(), 3);

		CActiveLayerTree<float> active = MakeActiveLayerTree<float>();
		for (int entry : row.active)
			active.Insert(&m_List[entry]);
		const LayerEvent_t<float>* pEnd = nullptr;
		for (unsigned short i = m_Events.FirstInorder(); i != m_Events.InvalidIndex(); i = m_Events.NextInorder(i))
		{
			if (m_Events[i].Type == 1 && m_Events[i].ListIndex == 2)
				pEnd = &m_Events[i];
		}
		ASSERT_NE(pEnd, nullptr);

		CDmeFloatLogLayer* pOutput = CreateLayer<float>(nullptr);
		pOutput->SetOwnerLog(pLog);
		testsupport::CLogCapture capture;
		const DmeTime_t resume =
			RemoveLayerFromStack(true, row.helperKeys, pLog, *pEnd, m_List, active, pOutput);
		EXPECT_EQ(resume.GetTenthsOfMS(), row.resume) << row.what;
		EXPECT_EQ(active.Count(), row.activeAfter) << row.what;
		EXPECT_EQ(active.Find(&m_List[2]), active.InvalidIndex()) << row.what;
		EXPECT_TRUE(capture.Has("removing layer 2 from stack\n")) << row.what;
		EXPECT_EQ(capture.Has("Adding end helper key"), !row.keys.empty()) << row.what;
		ExpectKeys(pOutput, row.keys);
		g_pDataModel->DestroyElement(pOutput->GetHandle());
	}
}
} // namespace
