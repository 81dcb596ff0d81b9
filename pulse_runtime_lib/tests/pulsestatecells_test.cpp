// The state and waiting cells on a small graph: Boolean Switch State (children by condition, re-arming), Wait For
// Observable (pass at once or wait for a change) and the cursor queue (one cursor through at a time).
#include "pulseinstancetestfixture.h"

#include <logtestsupport/logcapture.h>
#include <pulse_runtime_lib/pulsecyclecells.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <pulse_runtime_lib/pulsestatecells.h>

#include <cstddef>
#include <string>

using namespace pulseinstancetest;

namespace
{
struct CStateFixture
{
	CStateFixture() : m_Bound(ReadTestFile("state_cells_graph.kv3"), "pulse/state_cells.zpulse") {}
	std::unique_ptr<CTestPulseGraphInstance> Make(uint32 id)
	{
		auto instance = std::make_unique<CTestPulseGraphInstance>(&m_System);
		EXPECT_TRUE(instance->InitInstance(m_Bound.m_hGraph, nullptr, id));
		return instance;
	}
	CTestPulseSystem m_System;
	CBoundGraph m_Bound;
};

void SetFlag(CBasePulseGraphInstance& instance, bool value)
{
	const CPulseGraphDef* graph = instance.GetGraphDef();
	instance.WriteVariable(graph->FindVariableByName("Flag"), &value, nullptr);
}

bool Notify(CBasePulseGraphInstance& instance, int32 nodeId)
{
	CPulseVariant none;
	return instance.OnObservableVariableChanged(nodeId, none, none);
}

// The cursors parked at the cell with that editor node id.
std::vector<CPulseExecCursor*> ParkedAt(CBasePulseGraphInstance& instance, int32 node)
{
	std::vector<CPulseExecCursor*> out;
	for (CPulseExecCursor* cursor : instance.GetSuspendedCursors())
		if (cursor->IsYieldedAtCellId(node))
			out.push_back(cursor);
	return out;
}

TEST(PulseBooleanSwitchState, ChildrenFollowTheConditionUntilTheLastCursorLeaves)
{
	CStateFixture fixture;
	auto instance = fixture.Make(1);
	instance->RunEventHandler(Sym("Switch"), nullptr);
	EXPECT_EQ(IntVar(*instance, "SubStarted"), 1);
	EXPECT_EQ(IntVar(*instance, "FalseStarted"), 1);
	EXPECT_EQ(IntVar(*instance, "TrueStarted"), 0);
	EXPECT_EQ(ParkedAt(*instance, 302).size(), 2u); // the sub-graph and condition children
	// A second cursor only parks.
	instance->RunEventHandler(Sym("Switch"), nullptr);
	EXPECT_EQ(IntVar(*instance, "SubStarted"), 1);
	EXPECT_EQ(ParkedAt(*instance, 301).size(), 2u);

	EXPECT_FALSE(Notify(*instance, 501)); // not a dependency
	EXPECT_FALSE(Notify(*instance, 500)); // no change of the result
	SetFlag(*instance, true);
	EXPECT_TRUE(Notify(*instance, 500));
	fixture.m_System.DeliverDue();
	EXPECT_EQ(IntVar(*instance, "TrueStarted"), 1);
	EXPECT_EQ(ParkedAt(*instance, 302).size(), 2u); // the false child went, the true child came

	// Cancelling one parked cursor leaves the children; the last one ends the state and re-arms it.
	ParkedAt(*instance, 301)[0]->RequestCancel(PulseCursorCancelPriority_t::HardCancel);
	fixture.m_System.DeliverDue();
	EXPECT_EQ(ParkedAt(*instance, 302).size(), 2u);
	ParkedAt(*instance, 301)[0]->RequestCancel(PulseCursorCancelPriority_t::SoftCancel);
	fixture.m_System.DeliverDue();
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	instance->RunEventHandler(Sym("Switch"), nullptr);
	EXPECT_EQ(IntVar(*instance, "SubStarted"), 2);
	EXPECT_EQ(IntVar(*instance, "TrueStarted"), 2);
}

// The state graph with one child's wait replaced by a kill of every other cursor: that child ends the parked cursor
// while the cursor is still being activated.
std::string SwitchGraphWithKillingChild(int32 chunk, int32 binding)
{
	std::string text = ReadTestFile("state_cells_graph.kv3");
	const auto replace = [&](const std::string& from, const std::string& to)
	{
		const size_t at = text.find(from);
		EXPECT_NE(at, std::string::npos) << from;
		if (at != std::string::npos)
			text.replace(at, from.size(), to);
	};
	const std::string index = std::to_string(binding);
	replace("{ m_nCode = \"CELL_INVOKE\" m_nInvokeBindingIndex = " + index + " }",
		"{ m_nCode = \"LIBRARY_INVOKE\" m_nInvokeBindingIndex = " + index + " }");
	replace("m_FuncName = \"CPulseCell_Inflow_Yield::Pause\" m_nCellIndex = 2 m_nSrcChunk = " + std::to_string(chunk),
		"m_FuncName = \"CPulseCursorFuncs::KillAllOtherCursors\" m_nCellIndex = -1 m_nSrcChunk = " +
			std::to_string(chunk));
	return text;
}

TEST(PulseBooleanSwitchState, AChildThatEndsTheActivatingCursorLeavesTheStateReArmed)
{
	struct Case_t
	{
		const char* m_pszChild;
		int32 m_nChunk, m_nBinding;
		int32 m_nFalseAfterFirst; // condition children started by the first activation
	} cases[] = {
		{"sub-graph child", 2, 1, 0}, // the state ended before its condition was looked at
		{"condition child", 4, 3, 1},
	};
	for (const Case_t& c : cases)
	{
		CTestPulseSystem system;
		CBoundGraph bound(SwitchGraphWithKillingChild(c.m_nChunk, c.m_nBinding), "pulse/state_cells.zpulse");
		auto instance = std::make_unique<CTestPulseGraphInstance>(&system);
		ASSERT_TRUE(instance->InitInstance(bound.m_hGraph, nullptr, 9));
		for (int32 round = 1; round <= 2; ++round)
		{
			instance->RunEventHandler(Sym("Switch"), nullptr);
			system.DeliverDue();
			// Each activation finds the state inactive, starts it, and is ended by its child.
			EXPECT_EQ(IntVar(*instance, "SubStarted"), round) << c.m_pszChild;
			EXPECT_EQ(IntVar(*instance, "FalseStarted"), round * c.m_nFalseAfterFirst) << c.m_pszChild;
			EXPECT_EQ(instance->GetSuspendedCursorCount(), 0) << c.m_pszChild << " " << round;
		}
	}
}

TEST(PulseWaitForObservable, PassesAtOnceOrWaitsForTheChange)
{
	CStateFixture fixture;
	auto instance = fixture.Make(2);
	for (int i = 0; i < 3; ++i)
		instance->RunEventHandler(Sym("Observe"), nullptr);
	EXPECT_EQ(ParkedAt(*instance, 304).size(), 3u);
	EXPECT_FALSE(Notify(*instance, 501));
	EXPECT_FALSE(Notify(*instance, 500)); // still false
	SetFlag(*instance, true);
	EXPECT_TRUE(Notify(*instance, 500));
	fixture.m_System.DeliverDue();
	EXPECT_EQ(IntVar(*instance, "Passed"), 3);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	// Already true: no wait at all.
	instance->RunEventHandler(Sym("Observe"), nullptr);
	EXPECT_EQ(IntVar(*instance, "Passed"), 4);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
}

TEST(PulseCursorQueue, OneCursorThroughAtATime)
{
	CStateFixture fixture;
	auto instance = fixture.Make(3);
	for (int i = 0; i < 3; ++i)
		instance->RunEventHandler(Sym("Queue"), nullptr);
	EXPECT_EQ(IntVar(*instance, "QueueDone"), 1); // the first passed and now waits a second elsewhere
	EXPECT_EQ(ParkedAt(*instance, 306).size(), 2u);
	for (int32 expected : {2, 3})
	{
		fixture.m_System.AdvanceClock(1.0);
		EXPECT_EQ(IntVar(*instance, "QueueDone"), expected) << fixture.m_System.GetTime();
	}
	fixture.m_System.AdvanceClock(1.0);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
}
} // namespace

namespace
{
TEST(PulseWaitForCursorsWithTag, WaitsUntilNoOtherCursorCarriesTheTag)
{
	CStateFixture fixture;
	auto instance = fixture.Make(4);
	instance->RunEventHandler(Sym("Tagged"), nullptr);
	instance->RunEventHandler(Sym("Tagged"), nullptr);
	instance->RunEventHandler(Sym("TagWait"), nullptr);
	EXPECT_EQ(ParkedAt(*instance, 310).size(), 1u);
	EXPECT_EQ(IntVar(*instance, "TagDone"), 0);
	instance->RunEventHandler(Sym("Release"), nullptr); // both tagged cursors go on and end
	fixture.m_System.DeliverDue();
	EXPECT_EQ(IntVar(*instance, "TagDone"), 1);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	// Without tagged cursors the wait passes at once.
	instance->RunEventHandler(Sym("TagWait"), nullptr);
	EXPECT_EQ(IntVar(*instance, "TagDone"), 2);
}
} // namespace

namespace
{
// Saved instance state is outside data: a value that is no table leaves every cell's state as it was and is
// reported the same way by each of them, as a warning naming the load error.
TEST(PulseCellInstanceState, AValueThatIsNoTableIsWarnedAboutAndChangesNothing)
{
	CPulseCell_Outflow_CycleOrdered ordered;
	CPulseCell_Outflow_CycleShuffled shuffled;
	CPulseCell_LimitCount limit;
	CPulseCell_BooleanSwitchState switchState;
	const CPulseCell_Base* const cells[] = {&ordered, &shuffled, &limit, &switchState};
	const char* const values[] = {"\"not a table\"", "5", "[ 1, 2 ]"};
	for (const CPulseCell_Base* cell : cells)
		for (const char* text : values)
		{
			const PulseCellStateLayout_t layout = cell->GetInstanceStateLayout();
			ASSERT_GT(layout.m_nSize, 0) << cell->GetClassNameText();
			ASSERT_LE(layout.m_nSize, 64) << cell->GetClassNameText();
			alignas(std::max_align_t) unsigned char block[64];
			cell->ConstructInstanceState(block);
			KeyValues3 before;
			cell->SaveInstanceState(block, &before);
			KeyValues3 stored;
			CUtlString error;
			ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error, text)) << error.Get();
			testsupport::CLogCapture log;
			cell->LoadInstanceState(block, stored);
			const testsupport::LoggedLine_t* line = log.Find("LoadKV3ObjectInPlace error: ");
			ASSERT_NE(line, nullptr) << cell->GetClassNameText() << " " << text;
			EXPECT_EQ(line->m_Severity, LS_WARNING);
			EXPECT_NE(line->m_Text.find("not a table"), std::string::npos) << line->m_Text;
			KeyValues3 after;
			cell->SaveInstanceState(block, &after);
			EXPECT_TRUE(after.IsEqual(before)) << cell->GetClassNameText() << " " << text;
			cell->DestructInstanceState(block);
		}
}

// A stored number that does not fit its field is narrowed and reported as a load error, whatever the field's width.
TEST(PulseCellInstanceState, NumbersThatDoNotFitTheirFieldAreWarnedAbout)
{
	CPulseCell_Outflow_CycleOrdered ordered;
	CPulseCell_Outflow_CycleShuffled shuffled;
	CPulseCell_LimitCount limit;
	struct Case_t
	{
		const CPulseCell_Base* m_pCell;
		const char* m_pszStored;
		const char* m_pszReport;
	} cases[] = {
		{&ordered, "{ m_nNextIndex = 5000000000 }", "Cast of 5000000000 loses value information"},
		{&limit, "{ m_nCurrentCount = 2.5 }", "Cast of 2.5"},
		{&shuffled, "{ m_Shuffle = [ 2, 257, 0 ] m_nNextShuffle = 1 }", "Cast of 257 loses value information (returning 1)"},
		{&shuffled, "{ m_Shuffle = [ -1 ] }", "Cast of -1 loses value information (returning 255)"},
	};
	for (const Case_t& c : cases)
	{
		alignas(std::max_align_t) unsigned char block[64];
		ASSERT_LE(c.m_pCell->GetInstanceStateLayout().m_nSize, 64);
		c.m_pCell->ConstructInstanceState(block);
		KeyValues3 stored;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error, c.m_pszStored)) << error.Get();
		testsupport::CLogCapture log;
		c.m_pCell->LoadInstanceState(block, stored);
		const testsupport::LoggedLine_t* line = log.Find("LoadKV3ObjectInPlace error: ");
		ASSERT_NE(line, nullptr) << c.m_pszStored;
		EXPECT_EQ(line->m_Severity, LS_WARNING);
		EXPECT_NE(line->m_Text.find(c.m_pszReport), std::string::npos) << c.m_pszStored << "\n" << line->m_Text;
		c.m_pCell->DestructInstanceState(block);
	}
}
} // namespace
