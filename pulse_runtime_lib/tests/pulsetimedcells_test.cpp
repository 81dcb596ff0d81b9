// The timed cells under the test clock (interval timer, timeline, fire cursors), the curve and gradient value cells
// through graph methods, and the timeline's restored-state clamp.
#include "pulseinstancetestfixture.h"

#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourceloadinterface.h>
#include <logtestsupport/logcapture.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsetimedcells.h>

#include <vector>

using namespace pulseinstancetest;

namespace
{
// One test clock and one bound graph for the instances of a test. Members are destroyed in reverse
// order, so the graph goes before the system, and an instance declared after the fixture goes
// before both.
struct CTimedFixture
{
	CTimedFixture() : m_Bound(ReadTestFile("timed_cells_graph.kv3"), "pulse/timed_cells.zpulse") {}
	// EXPECT_TRUE and not ASSERT_TRUE, because gtest's fatal assertions return without a value and
	// cannot stand in a function that returns one.
	std::unique_ptr<CTestPulseGraphInstance> Make(uint32 id)
	{
		auto instance = std::make_unique<CTestPulseGraphInstance>(&m_System);
		EXPECT_TRUE(instance->InitInstance(m_Bound.m_hGraph, nullptr, id));
		return instance;
	}
	CTestPulseSystem m_System;
	CBoundGraph m_Bound;
};

// A variable that is missing or not a float reads as -9999, a value no test expects, so a wrong
// name fails the comparison. The -1 the timer test expects before the first interval stays
// distinct from it.
float FloatVar(CBasePulseGraphInstance& instance, const char* name)
{
	CPulseVariant value;
	if (!instance.ReadVariableByName(name, value) || !value.GetType().IsType(PVAL_FLOAT))
		return -9999.0f;
	return value.As<float>();
}

TEST(PulseIntervalTimer, ChildrenAtEachIntervalThenCompletedAtTheDuration)
{
	CTimedFixture fixture;
	// Starting at 10 and not at the clock's first value keeps absolute time and elapsed time
	// apart: the timer runs from 10 to 13, and at 11 the elapsed value must be 1.
	fixture.m_System.AdvanceClock(10.0);
	auto instance = fixture.Make(1);
	EXPECT_TRUE(instance->RunEventHandler(Sym("Timer"), nullptr)); // duration 3, interval 1, fixed
	ASSERT_EQ(instance->GetSuspendedCursorCount(), 1);
	EXPECT_EQ(IntVar(*instance, "Intervals"), 0); // nothing at Start itself

	// Advances are relative to the step before, while the expected values are the totals so far.
	// At time 12 the timer has run 2 of its 3 seconds, so the second child sees elapsed 2 and
	// percentage 2/3. Times 10.5 and 12.9 lie just short of a wake and must change nothing.
	struct Step_t
	{
		double m_flAdvance;
		int32 m_nIntervals;
		float m_flElapsed, m_flPercentage;
		int32 m_nCompleted;
	} steps[] = {
		{0.5, 0, -1.0f, -1.0f, 0}, // time 10.5
		{0.5, 1, 1.0f, 1.0f / 3.0f, 0}, // 11
		{1.0, 2, 2.0f, 2.0f / 3.0f, 0}, // 12
		{0.9, 2, 2.0f, 2.0f / 3.0f, 0}, // 12.9
		{0.1, 2, 2.0f, 2.0f / 3.0f, 1}, // 13: completed, no child
	};
	for (const Step_t& s : steps)
	{
		fixture.m_System.AdvanceClock(s.m_flAdvance);
		const double t = fixture.m_System.GetTime();
		EXPECT_EQ(IntVar(*instance, "Intervals"), s.m_nIntervals) << t;
		EXPECT_NEAR(FloatVar(*instance, "LastElapsed"), s.m_flElapsed, 1e-4f) << t;
		EXPECT_NEAR(FloatVar(*instance, "LastPercentage"), s.m_flPercentage, 1e-4f) << t;
		EXPECT_EQ(IntVar(*instance, "Completed"), s.m_nCompleted) << t;
	}
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	// A wake left over after completion would start another child here.
	fixture.m_System.AdvanceClock(5.0);
	EXPECT_EQ(IntVar(*instance, "Intervals"), 2);
}

TEST(PulseIntervalTimer, StopTimerResumesEveryWaiterAtCompleted)
{
	CTimedFixture fixture;
	auto instance = fixture.Make(2);
	// Two runs of the same event leave two cursors waiting in one cell, each with its own wait.
	instance->RunEventHandler(Sym("Timer"), nullptr);
	instance->RunEventHandler(Sym("Timer"), nullptr);
	ASSERT_EQ(instance->GetSuspendedCursorCount(), 2);
	instance->RunEventHandler(Sym("StopTimer"), nullptr);
	// Runs what is due without moving the clock, so the cursors cannot have left because their 3
	// seconds were over.
	fixture.m_System.DeliverDue();
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	// Two cursors left but the variable reads 1, so it cannot be taken as a count of the waiters.
	EXPECT_EQ(IntVar(*instance, "Completed"), 1);
	EXPECT_EQ(fixture.m_System.GetPendingWakeCount(), 0); // their wakes went with their yields
	// Five seconds would cover several intervals of 1 second, so a wake that outlived its yield
	// would show in Intervals.
	fixture.m_System.AdvanceClock(5.0);
	EXPECT_EQ(IntVar(*instance, "Intervals"), 0);
}

TEST(PulseIntervalTimer, HardCancelLeavesThroughCompleted)
{
	CTimedFixture fixture;
	auto instance = fixture.Make(3);
	instance->RunEventHandler(Sym("Timer"), nullptr);
	// For this cell even a hard cancel continues at the completed outflow. The fire cell differs:
	// a hard cancel there skips its finished outflow.
	instance->CancelAllCursors(PulseCursorCancelPriority_t::HardCancel);
	fixture.m_System.DeliverDue();
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	EXPECT_EQ(IntVar(*instance, "Completed"), 1);
}

TEST(PulseTimeline, EventsAtTheirDelaysThenFinished)
{
	CTimedFixture fixture;
	fixture.m_System.AdvanceClock(5.0);
	auto instance = fixture.Make(4);
	instance->RunEventHandler(Sym("Timeline"), nullptr); // delays 1, 0, 2 from time 5
	// Each delay counts from the event before it, so from time 5 the events fall at 6, 6 and 8.
	// The steps stand at 5.9, 6.0, 7.9 and 8.0: the zero delay makes two events start in one wake,
	// and the third event and the finish come together.
	struct Step_t
	{
		double m_flAdvance;
		int32 m_nEvents;
		int32 m_nDone;
	} steps[] = {{0.9, 0, 0}, {0.1, 2, 0}, {1.9, 2, 0}, {0.1, 3, 1}};
	for (const Step_t& s : steps)
	{
		fixture.m_System.AdvanceClock(s.m_flAdvance);
		EXPECT_EQ(IntVar(*instance, "Events"), s.m_nEvents) << fixture.m_System.GetTime();
		EXPECT_EQ(IntVar(*instance, "TimelineDone"), s.m_nDone) << fixture.m_System.GetTime();
	}
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
}

TEST(PulseTimeline, StopCancelsThePlayersAndLaterEventsNeverStart)
{
	CTimedFixture fixture;
	auto instance = fixture.Make(5);
	instance->RunEventHandler(Sym("Timeline"), nullptr);
	// The first two events are due at 1 second and the third 2 seconds later, so the stop falls
	// between them and the 5 seconds below pass the third one's time.
	fixture.m_System.AdvanceClock(1.0);
	EXPECT_EQ(IntVar(*instance, "Events"), 2);
	instance->RunEventHandler(Sym("StopTimeline"), nullptr);
	fixture.m_System.AdvanceClock(5.0);
	EXPECT_EQ(IntVar(*instance, "Events"), 2);
	EXPECT_EQ(IntVar(*instance, "TimelineDone"), 0); // left through the unset m_OnCanceled
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
}

TEST(PulseTimeline, ARestoredIndexIsClampedToTheEvents)
{
	CTimedFixture fixture;
	const CPulseCell_Timeline* cell = nullptr;
	for (CPulseCell_Base* each : fixture.m_Bound.m_Graph.m_Cells)
		if (auto* timeline = dynamic_cast<const CPulseCell_Timeline*>(each))
			cell = timeline;
	ASSERT_NE(cell, nullptr);
	// The index is held between 0 and the number of events, which is 3. The upper bound itself is
	// allowed and stands for no event left: 99 becomes 3, -4 becomes 0, and 2 is kept as it is.
	for (const std::pair<int32, int32>& c : {std::pair{99, 3}, std::pair{-4, 0}, std::pair{2, 2}})
	{
		KeyValues3 info(KV3_TYPE_TABLE);
		info.SetMemberInt("m_nCurrentWakeIndex", c.first);
		CKV3TransferLoadContext context;
		context.PushValue(&info);
		CPulseCell_Timeline::CursorState_t state;
		// The cell was found through a pointer to const, and loading a state is not a const
		// method, hence the cast.
		EXPECT_TRUE(const_cast<CPulseCell_Timeline*>(cell)->LoadCursorState(nullptr, &state, &context));
		EXPECT_EQ(state.m_nCurrentWakeIndex, c.second) << c.first;
	}
}

TEST(PulseFireCursors, WaitsForItsWaitingChildren)
{
	CTimedFixture fixture;
	auto instance = fixture.Make(6);
	instance->RunEventHandler(Sym("Fire"), nullptr); // two children that wait 2 s, one unset outflow
	// The two children and the parent that waits for them; the unset outflow adds no cursor.
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 3);
	fixture.m_System.AdvanceClock(1.0);
	EXPECT_EQ(IntVar(*instance, "FireDone"), 0);
	// The children's 2 seconds are over. The parent must notice the last of them leaving and
	// finish within this same advance, as no further delivery follows.
	fixture.m_System.AdvanceClock(1.0);
	EXPECT_EQ(IntVar(*instance, "ChildrenDone"), 2);
	EXPECT_EQ(IntVar(*instance, "FireDone"), 1);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
}

// A fire whose outflow leads back to the cell that fires it starts a cursor inside every run it makes: the
// nesting is refused as run-away cursor creation, which poisons the instance, instead of overflowing the stack.
TEST(PulseFireCursors, FiringItselfIsRefusedAsRunawayCreation)
{
	// Chunk 0 is at once the handler's entry and the target of both outflows, and its first
	// instruction invokes the fire cell at cell index 1. Each child therefore runs the same invoke
	// again before the fire that started it has returned.
	const char* const graph = R"({
	m_DomainIdentifier = "BaseDomain"
	m_Chunks = [ { m_Instructions = [ { m_nCode = "CELL_INVOKE" m_nInvokeBindingIndex = 0 }, { m_nCode = "RETURN_VOID" } ] } ]
	m_Cells = [
		{ _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 1 m_EntryChunk = 0 m_EventName = "Loop" },
		{ _class = "CPulseCell_FireCursors" m_nEditorNodeID = 2 m_Outflows = [ { m_nDestChunk = 0 m_nInstruction = 0 }, { m_nDestChunk = 0 m_nInstruction = 0 } ] }
	]
	m_InvokeBindings = [ { m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CPulseCell_FireCursors::Start" m_nCellIndex = 1 m_nSrcChunk = 0 m_nSrcInstruction = 0 } ]
	})";
	CBoundGraph bound(graph, "pulse/fire_loop.zpulse");
	CTestPulseSystem system;
	auto instance = std::make_unique<CTestPulseGraphInstance>(&system);
	ASSERT_TRUE(instance->InitInstance(bound.m_hGraph, nullptr, 3));
	// Has to exist before the event runs, since the warning is logged during that call.
	testsupport::CLogCapture log;
	instance->RunEventHandler(Sym("Loop"), nullptr);
	EXPECT_TRUE(instance->IsPoisoned());
	// The fires made before the refusal wait for their children; the poisoned instance runs none of them again.
	EXPECT_LE(instance->GetSuspendedCursorCount(), CPulseExecCursor::kMaxNestedRuns);
	// The warning must come exactly once, although every fire in the nest has a second outflow
	// that leads to the same loop.
	int32 warnings = 0;
	for (const auto& line : log.m_Lines)
		if (line.m_Text.find("Probable runaway cursor creation detected! Permanently disabling this graph instance") !=
			std::string::npos)
			++warnings;
	EXPECT_EQ(warnings, 1);
}

TEST(PulseValueCells, CurveAndGradientThroughGraphMethods)
{
	CTimedFixture fixture;
	auto instance = fixture.Make(7);
	for (CPulseCell_Base* each : fixture.m_Bound.m_Graph.m_Cells)
		if (auto* curve = dynamic_cast<const CPulseCell_Value_Curve*>(each))
		{
			// With flat tangents the Hermite weight at the middle is 3 * 0.25 - 2 * 0.125 = 0.5,
			// which gives half of the rise from 0 to 10. Inputs outside the points take the value
			// of the nearest end and are not extrapolated.
			EXPECT_NEAR(curve->Eval(0.5f), 5.0f, 1e-4f);
			EXPECT_NEAR(curve->Eval(-3.0f), 0.0f, 1e-4f); // before the first point
			EXPECT_NEAR(curve->Eval(1.0f), 10.0f, 1e-4f); // on a point
			EXPECT_NEAR(curve->Eval(4.0f), 10.0f, 1e-4f); // beyond the last
		}
	CPulseVariant result;
	EXPECT_EQ(instance->RunMethod(Sym("EvalCurve"), nullptr, &result, nullptr), 1);
	ASSERT_TRUE(result.GetType().IsType(PVAL_FLOAT));
	EXPECT_NEAR(result.As<float>(), 5.0f, 1e-4f); // flat ends: the Hermite midpoint
	// The same variant is used again, so its type changes from float to colour; the type is
	// asserted before each As, which reads the value as the type it is told.
	EXPECT_EQ(instance->RunMethod(Sym("EvalGradient"), nullptr, &result, nullptr), 1);
	ASSERT_TRUE(result.GetType().IsType(PVAL_COLOR_RGB));
	const Color c = result.As<Color>();
	EXPECT_EQ(c.r(), 100);
	EXPECT_EQ(c.g(), 50);
	EXPECT_EQ(c.b(), 50);

	// Without a cell the methods answer -2.
	const PulseBindingFunction_t* eval = FindPulseBindingFunction("CPulseCell_Value_Curve::Eval");
	ASSERT_NE(eval, nullptr);
	// Every pointer is null here, so the function has to answer before it reads through any of
	// them.
	EXPECT_EQ(eval->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), -2);
	// Cells made without any stored data must still evaluate: the curve gives 0 and the gradient
	// opaque white.
	CPulseCell_Value_Curve empty;
	EXPECT_EQ(empty.Eval(7.0f), 0.0f); // the default domain (0, 0)-(0, 0)
	CPulseCell_Value_Gradient white;
	EXPECT_EQ(white.Eval(0.3f), Color(255, 255, 255, 255));
}
} // namespace

namespace
{
// The timer's cursor state goes into the saved instance and comes back with it.
TEST(PulseIntervalTimer, CursorStateSurvivesASavedInstance)
{
	CTimedFixture fixture;
	fixture.m_System.AdvanceClock(10.0);
	auto instance = fixture.Make(8);
	instance->RunEventHandler(Sym("Timer"), nullptr);
	// Time 11.5 lies between the wakes at 11 and 12, so one interval has been counted and the
	// cursor is in the middle of its second wait when it is saved.
	fixture.m_System.AdvanceClock(1.5);
	KeyValues3 table(KV3_TYPE_TABLE);
	{
		CKV3TransferSaveContext context;
		context.PushValue(&table);
		instance->SaveInstance(&context);
		context.PopValue();
		EXPECT_TRUE(context.IsOk()) << context.GetErrorText().Get();
	}
	CUtlString text;
	SaveKV3Text_NoHeader(&table, nullptr, &text);
	const std::string saved = text.Get();
	// The timer began at 10 and lasts 3 seconds, hence 13. The interval is fixed, and its high
	// bound is stored as -1. Completion is not next, because a child is still due at 12.
	for (const char* member : {"m_StartTime = 10.0", "m_EndTime = 13.0", "m_flWaitInterval = 1.0",
			 "m_flWaitIntervalHigh = -1.0", "m_bCompleteOnNextWake = false"})
		EXPECT_NE(saved.find(member), std::string::npos) << member << "\n" << saved;

	// The first instance stays alive on the same system and moves on with the clock too, so the
	// checks below read only the restored one.
	auto restored = std::make_unique<CTestPulseGraphInstance>(&fixture.m_System);
	{
		CKV3TransferLoadContext context;
		CKV3Transfer_EmptyResourceLoadInterface loader(&fixture.m_Bound.m_Resources, "test");
		// Added before the load, which gets at resources through the context it is handed.
		context.AddInterface(KV3TI_ResourceLoad, &loader);
		context.PushValue(&table);
		restored->LoadInstance(&context, false);
		context.PopValue();
		EXPECT_TRUE(context.IsOk()) << context.GetErrorText().Get();
	}
	ASSERT_EQ(restored->GetSuspendedCursorCount(), 1);
	CPulseExecCursor* cursor = restored->GetSuspendedCursors()[0];
	// The cast is unchecked. It holds because the timer's cursor is the only one suspended in this
	// instance.
	const auto* state = static_cast<const CPulseCell_IntervalTimer::CursorState_t*>(cursor->GetYieldCursorState());
	ASSERT_NE(state, nullptr);
	EXPECT_EQ(state->m_StartTime, 10.0f);
	EXPECT_EQ(state->m_EndTime, 13.0f);
	EXPECT_EQ(state->m_flWaitIntervalHigh, -1.0f);
	// The next wake of the restored cursor starts the second interval's child (the first one's count came back with
	// the variables).
	EXPECT_EQ(IntVar(*restored, "Intervals"), 1);
	// The clock goes to 12 before the cursor is woken by hand, as the percentage comes from the
	// time of the wake: (12 - 10) / (13 - 10) = 2/3.
	fixture.m_System.AdvanceClock(0.5);
	cursor->WakeYieldingCell(0, 0);
	EXPECT_EQ(IntVar(*restored, "Intervals"), 2);
	EXPECT_NEAR(FloatVar(*restored, "LastPercentage"), 2.0f / 3.0f, 1e-4f);
}
} // namespace

namespace
{
// Stored forms: a cell saved and loaded again equals itself; a member that is not a table is reported and the
// member falls back to its default.
TEST(PulseTimedCellsStoredForm, SaveLoadAndBadMembers)
{
	// Comes before the first cell is created, since the factory picks the class by the name stored
	// in _class.
	LinkPulseBaseCells();
	// m_bOk tells whether the load must end without an error. A cell must come back in both cases:
	// a bad member is reported but does not stop the cell from being made.
	struct Case_t
	{
		const char* m_pszStored;
		bool m_bOk;
	} cases[] = {
		{R"({ _class = "CPulseCell_Timeline" m_nEditorNodeID = 4 m_bWaitForChildOutflows = false m_TimelineEvents = [ { m_flTimeFromPrevious = 2.5 m_EventOutflow = { m_nDestChunk = 1 m_nInstruction = 0 } }, { } ] })", true},
		{R"({ _class = "CPulseCell_FireCursors" m_Outflows = [ { m_nDestChunk = 3 m_nInstruction = 1 } ] m_OnCanceled = { m_nDestChunk = 2 m_nInstruction = 0 } })", true},
		{R"({ _class = "CPulseCell_Value_Curve" m_Curve = 5 })", false},
		{R"({ _class = "CPulseCell_WaitForCursorsWithTag" m_nDesiredKillPriority = "SoftCancel" m_bTagSelfWhenComplete = true })", true},
		{R"({ _class = "CPulseCell_BooleanSwitchState" m_Condition = { m_DependentObservableVars = [ 3 ] m_DependentObservableBlackboardReferences = [ 1, 70000 ] } })", false},
	};
	for (const Case_t& c : cases)
	{
		KeyValues3 stored;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, nullptr, c.m_pszStored));
		CKV3TransferLoadContext load;
		load.PushValue(&stored);
		std::unique_ptr<CPulseCell_Base> cell(CreatePulseCellFromKV3(&load));
		load.PopValue();
		ASSERT_NE(cell, nullptr) << c.m_pszStored;
		EXPECT_EQ(bool(load.IsOk()), c.m_bOk) << c.m_pszStored << " " << load.GetErrorText().Get();

		// Saved, loaded and saved again: the same text.
		auto saveText = [](const CPulseCell_Base& each) {
			// Comparing saved text lets one check serve every cell class, with no need to know its
			// members.
			KeyValues3 table(KV3_TYPE_TABLE);
			CKV3TransferSaveContext save;
			save.PushValue(&table);
			SavePulseCellToKV3(each, &save);
			save.PopValue();
			CUtlString text;
			SaveKV3Text_NoHeader(&table, nullptr, &text);
			return std::string(text.Get());
		};
		// The comparison starts from the first save and not from the case's text, because a save
		// also writes out members the text left at their defaults, and a bad member has already
		// been replaced by then.
		const std::string first = saveText(*cell);
		KeyValues3 again;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&again, nullptr, first.c_str()));
		// A new context, because the first one still carries the errors of the cases that are
		// meant to fail.
		CKV3TransferLoadContext reload;
		reload.PushValue(&again);
		std::unique_ptr<CPulseCell_Base> copy(CreatePulseCellFromKV3(&reload));
		reload.PopValue();
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(saveText(*copy), first);
	}
	// The curve that was not a table took the default (empty) curve: the value of every input is 0.
	KeyValues3 stored;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, nullptr, R"({ _class = "CPulseCell_Value_Curve" m_Curve = 5 })"));
	CKV3TransferLoadContext load;
	load.PushValue(&stored);
	std::unique_ptr<CPulseCell_Base> cell(CreatePulseCellFromKV3(&load));
	load.PopValue();
	EXPECT_NE(std::string(load.GetErrorText().Get()).find("Class data is a 'int', not a table"), std::string::npos)
		<< load.GetErrorText().Get();
	// The cast relies on the _class given above. The result must be 0 and not the stored 5, which
	// shows that the bad value was not taken as a constant curve.
	EXPECT_EQ(static_cast<CPulseCell_Value_Curve*>(cell.get())->Eval(3.0f), 0.0f);
}
} // namespace

namespace
{
// A hard cancel of the waiting parent kills its tagged children and never takes m_OnFinished.
TEST(PulseFireCursors, HardCancelKillsTheChildrenAndSkipsFinished)
{
	CTimedFixture fixture;
	auto instance = fixture.Make(9);
	instance->RunEventHandler(Sym("Fire"), nullptr);
	// The parents are gathered first and cancelled afterwards, so the list of suspended cursors is
	// not being walked while a cancel may change it.
	std::vector<CPulseExecCursor*> parents;
	for (CPulseExecCursor* cursor : instance->GetSuspendedCursors())
		if (cursor->IsYieldedAtCellId(205))
			parents.push_back(cursor);
	// One parent among the three cursors; the other two are its children and wait at another cell.
	ASSERT_EQ(parents.size(), 1u);
	parents[0]->RequestCancel(PulseCursorCancelPriority_t::HardCancel);
	// The clock has not moved since the fire, so the children cannot have left by finishing their
	// 2 seconds.
	fixture.m_System.DeliverDue();
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	// Goes well past those 2 seconds, so a child's wake that survived the cancel would raise
	// ChildrenDone.
	fixture.m_System.AdvanceClock(5.0);
	EXPECT_EQ(IntVar(*instance, "ChildrenDone"), 0); // the children never woke
	EXPECT_EQ(IntVar(*instance, "FireDone"), 0);
}
} // namespace
