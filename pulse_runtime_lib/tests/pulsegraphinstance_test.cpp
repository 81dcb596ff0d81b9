// Graph instances: lifecycle and guards, entry points, waits and yields delivered by the clock, cycles, cursor
// functions, external calls and variables.
#include "pulseinstancetestfixture.h"

#include <logtestsupport/logcapture.h>
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseexecutionhistory.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace pulseinstancetest;

namespace
{
// ---- lifecycle ----

TEST(PulseGraphInstance, FreshInstanceHasNoIdNoDataAndAnEmptyHistory)
{
	// Built without a system, a definition or an InitInstance call, so the checks below describe
	// the state the constructor alone leaves.
	CTestPulseGraphInstance instance;
	EXPECT_EQ(instance.GetInstanceID().m_Value, 0u);
	// Cursor ids start at 1 while the unset instance id is 0. The first cursor takes 1 and moves
	// this counter to 2, as the GetAnswer test further down checks.
	EXPECT_EQ(instance.GetNextCursorId().m_Value, 1);
	EXPECT_EQ(instance.GetInstanceDataSize(), 0);
	EXPECT_FALSE(instance.IsInitialized());
	EXPECT_TRUE(instance.GetExecutionHistory().m_vecHistory.IsEmpty());
	EXPECT_EQ(instance.GetGraphDef(), nullptr);
}

TEST(PulseGraphInstance, InitRegistersOnceAndShutdownUnregisters)
{
	CInstanceFixture fixture;
	// Read before Make, so the later comparisons measure what this one instance adds and not the
	// references the fixture already holds.
	const int32 references = fixture.m_Bound.m_hGraph->m_nRefCount.load();
	auto instance = fixture.Make(5);
	EXPECT_TRUE(instance->IsInitialized());
	EXPECT_TRUE(instance->IsRegistered());
	EXPECT_EQ(fixture.m_System.FindGraphInstance(5), instance.get());
	EXPECT_EQ(instance->GetExecutionHistory().m_nInstanceID.m_Value, 5u);
	EXPECT_STREQ(instance->GetExecutionHistory().m_strFileName.Get(), "instance_graph.zpulse");
	// Played starts at -1, which no cycle output writes (those give 0, 1 or 2), so a later test
	// can tell "nothing played yet" from "output 0 played".
	EXPECT_EQ(IntVar(*instance, "Played"), -1);
	// The definition handle is counted while the instance holds it.
	EXPECT_EQ(fixture.m_Bound.m_hGraph->m_nRefCount.load(), references + 1);

	// The argument decides how far the shutdown goes: true drops the variable data but keeps the
	// instance findable under its id, false also takes it out of the system. Calling it a second
	// time on an instance without data has to work.
	instance->Shutdown(true);
	EXPECT_TRUE(instance->IsRegistered());
	EXPECT_EQ(instance->GetInstanceDataSize(), 0);
	instance->Shutdown(false);
	EXPECT_FALSE(instance->IsRegistered());
	EXPECT_EQ(fixture.m_System.FindGraphInstance(5), nullptr);
	// Still 1 after both shutdowns, so neither of them registered the instance again on the way.
	EXPECT_EQ(fixture.m_System.m_nRegistrations, 1);
	// The reference count is compared only after the instance is destroyed, when its definition
	// handle must have been given back: the count rises by one in Make and is back at its start
	// here.
	instance.reset();
	EXPECT_EQ(fixture.m_Bound.m_hGraph->m_nRefCount.load(), references);
}

TEST(PulseGraphInstance, InitFailsWithoutALoadedDefinitionOrOnAnotherDomain)
{
	// The first case passes a null definition. It must be refused without leaving a registration
	// behind, since a later lookup by id would otherwise find an instance that has no data.
	CTestPulseSystem system;
	CTestPulseGraphInstance unbound(&system);
	EXPECT_FALSE(unbound.InitInstance(nullptr, nullptr, 3));
	EXPECT_FALSE(unbound.IsInitialized());
	EXPECT_FALSE(unbound.IsRegistered());

	std::string text = ReadTestFile("instance_graph.kv3");
	// The 12 is the length of the quoted name: ten letters plus two quotes. If the text were
	// absent, find would return npos and replace would throw, so the test cannot go on with an
	// unchanged domain.
	text.replace(text.find("\"BaseDomain\""), 12, "\"OtherDomain\"");
	CBoundGraph other(text, "pulse/other_domain.zpulse");
	CTestPulseGraphInstance instance(&system);
	EXPECT_FALSE(instance.InitInstance(other.m_hGraph, nullptr, 4));
	EXPECT_FALSE(instance.IsInitialized());
	// The handle and the id are kept even so.
	EXPECT_EQ(instance.GetDefinitionResource(), other.m_hGraph);
	EXPECT_EQ(instance.GetInstanceID().m_Value, 4u);
}

TEST(PulseGraphInstance, InitOnARunningInstanceShutsItDownFirst)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(6);
	// Leaves one cursor parked inside the running instance, which gives the second InitInstance
	// something to clean up.
	EXPECT_TRUE(instance->RunEventHandler(Sym("Pause"), nullptr));
	ASSERT_EQ(instance->GetSuspendedCursorCount(), 1);
	// Any value other than the default will do. Reading 0 after the second InitInstance then
	// proves the variables were built afresh and not carried over.
	SetIntVar(*instance, "Resumed", 9);
	// Initialising again must neither keep the old cursor nor construct over the live data (sanitizers watch).
	EXPECT_TRUE(instance->InitInstance(fixture.m_Bound.m_hGraph, nullptr, 6));
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	EXPECT_EQ(IntVar(*instance, "Resumed"), 0);
	// The same id is used for both initialisations, so the shutdown in between must not leave the
	// id unregistered or bound to something else.
	EXPECT_EQ(fixture.m_System.FindGraphInstance(6), instance.get());
}

// ---- guards and warnings ----

TEST(PulseGraphInstance, RunawayCreationPoisonsOnceAndPoisonedInstancesStartNothing)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(8);
	testsupport::CLogCapture log;
	// Called directly with a count, so the test needs no graph that really floods the instance
	// with cursors. The null cursor is accepted, as the report concerns the whole instance.
	instance->OnRunawayCursorCreation(nullptr, 100);
	instance->OnRunawayCursorCreation(nullptr, 200);
	EXPECT_TRUE(instance->IsPoisoned());
	int32 warnings = 0;
	// This message names the instance by its plain label. Messages written once it is poisoned put
	// POISONED in front of the graph name, as the checks below show.
	for (const auto& line : log.m_Lines)
		if (line.m_Text.find("Probable runaway cursor creation detected! Permanently disabling this graph instance "
							 "(instance_graph.zpulse (uid=8))") != std::string::npos)
			++warnings;
	EXPECT_EQ(warnings, 1);

	CPulseVariant result;
	PulseCursorHandle handle;
	// A stale id is planted so that the comparison with a default handle proves RunMethod cleared
	// it. Without this, an untouched handle would pass as well.
	handle.m_nCursorID = 77;
	// The result 1 says the method exists, not that it ran: the poisoned instance refuses the
	// cursor, yet the lookup succeeded. An unknown name gives 0, as tested below.
	EXPECT_EQ(instance->RunMethod(Sym("WaitAWhile"), nullptr, &result, &handle), 1);
	EXPECT_TRUE(log.Has("Preventing new cursor (POISONED instance_graph.zpulse (uid=8))"));
	EXPECT_EQ(handle, PulseCursorHandle());
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);

	// Reporting a loop still works on a poisoned instance. The message takes its count from the
	// argument, here 10001, and its label from the instance's present state.
	instance->OnInfiniteLoop(nullptr, 10001);
	EXPECT_TRUE(log.Has("Probable infinite loop detected! Terminating pulse cursor after 10001 consecutive instructions "
						"(POISONED instance_graph.zpulse (uid=8))"));
}

TEST(PulseGraphInstance, WarningsGoToTheActiveLogFirstElseTwoChannelLines)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(9);
	{
		// The inner scope ends this capture before the second one starts, so the lines of the
		// first warning cannot count against the check that nothing reaches the channel.
		testsupport::CLogCapture log;
		instance->OnInfiniteLoop(nullptr, 3);
		// Without an active log the message and its line break arrive as two separate entries,
		// hence two lines for one warning. ASSERT is needed because both are indexed next.
		ASSERT_EQ(log.m_Lines.size(), 2u);
		EXPECT_EQ(log.m_Lines[1].m_Text, "\n");
		EXPECT_EQ(log.m_Lines[0].m_Severity, LS_WARNING);
	}
	// Stands in for an active execution log. It copies each warning into a std::string, so the
	// text outlives the buffer it was passed in.
	struct CLog final : IPulseExecLog
	{
		void Warning(const char* text) override { m_Texts.push_back(text); }
		void Debug(const char*) override {}
		std::vector<std::string> m_Texts;
	} active;
	fixture.m_System.m_pExecLog = &active;
	testsupport::CLogCapture log;
	instance->OnInfiniteLoop(nullptr, 3);
	// With an active log set the channel stays silent: a warning goes to one place or the other,
	// not to both.
	EXPECT_TRUE(log.m_Lines.empty());
	ASSERT_EQ(active.m_Texts.size(), 1u);
	EXPECT_NE(active.m_Texts[0].find("after 3 consecutive"), std::string::npos);
	// The log object is declared after the fixture and so is destroyed before it. Clearing the
	// pointer keeps the system from holding a dangling one while the fixture is torn down.
	fixture.m_System.m_pExecLog = nullptr;
}

TEST(PulseGraphInstance, AnEndlessLoopEndsItsCursorWithAWarning)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(10);
	testsupport::CLogCapture log;
	// True means a handler was found for the event. It says nothing about how the cursor ended,
	// which here is by being cut off in the middle of its loop.
	EXPECT_TRUE(instance->RunEventHandler(Sym("Loop"), nullptr));
	EXPECT_TRUE(log.Has("Probable infinite loop detected! Terminating pulse cursor after 10001 consecutive"));
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	// A loop costs the one cursor that ran it. Poisoning is a separate state, set by runaway
	// cursor creation, so the instance can go on starting cursors here.
	EXPECT_FALSE(instance->IsPoisoned());
}

// ---- entry points ----

TEST(PulseGraphInstance, AMethodReturnsItsValueAndCompletesAtOnce)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(11);
	CPulseVariant result;
	PulseCursorHandle handle;
	// A stale id again, so an empty handle afterwards shows that a method which finishes at once
	// gives the caller nothing to wait for.
	handle.m_nCursorID = 5;
	// The name is written in lower case on purpose, while the next test spells it GetAnswer: entry
	// point names match without regard to case.
	EXPECT_EQ(instance->RunMethod(Sym("getanswer"), nullptr, &result, &handle), 1);
	ASSERT_TRUE(result.GetType().IsType(PVAL_INT));
	EXPECT_EQ(result.As<int32>(), 42);
	EXPECT_EQ(handle, PulseCursorHandle());
	// One call used one cursor, so the counter went from 1 to 2.
	EXPECT_EQ(instance->GetNextCursorId().m_Value, 2);
	EXPECT_EQ(instance->RunMethod(Sym("Missing"), nullptr, &result, &handle), 0);
}

TEST(PulseGraphInstance, EntryPointsWithoutCodeOrCellAnswerAsTheirTable)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(12);
	// Remembered so that the check after the four calls can prove none of them created a cursor:
	// an entry point without code must not use up an id.
	const PulseCursorID_t next = instance->GetNextCursorId();
	// A cell without code counts as handled for an event but not for a hook. With no matching cell
	// at all, both answer false.
	EXPECT_TRUE(instance->RunEventHandler(Sym("NoCode"), nullptr));
	EXPECT_FALSE(instance->RunGraphHook(Sym("NoCode"), nullptr, nullptr));
	EXPECT_FALSE(instance->RunEventHandler(Sym("Nothing"), nullptr));
	EXPECT_FALSE(instance->RunGraphHook(Sym("Nothing"), nullptr, nullptr));
	EXPECT_EQ(instance->GetNextCursorId(), next);

	// This instance has a system but was not initialised, so the lookups have no definition to
	// search and must report "not found" and not fail.
	CTestPulseGraphInstance empty(&fixture.m_System);
	CPulseVariant result;
	EXPECT_FALSE(empty.RunEventHandler(Sym("Pause"), nullptr));
	EXPECT_EQ(empty.RunMethod(Sym("GetAnswer"), nullptr, &result, nullptr), 0);
}

TEST(PulseGraphInstance, ASuspendedMethodHandleResolvesUntilTheCursorResumes)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(13);
	CPulseVariant result;
	PulseCursorHandle handle;
	// A method that suspends also returns 1. What tells it apart from a finished one is the
	// handle, which now resolves to a cursor.
	EXPECT_EQ(instance->RunMethod(Sym("WaitAWhile"), nullptr, &result, &handle), 1);
	ASSERT_NE(handle.ResolveCursor(), nullptr);
	// The handle carries the id of its graph instance besides the cursor id, because cursor ids
	// restart at 1 in each instance and would not be unique alone.
	EXPECT_EQ(handle.m_hGraph.m_nGraphID.m_Value, 13u);
	fixture.m_System.AdvanceClock(2.5);
	// Resolving looks the cursor up anew, so a handle kept past the end of its cursor yields null
	// and not a dangling pointer.
	EXPECT_EQ(handle.ResolveCursor(), nullptr);
	EXPECT_EQ(IntVar(*instance, "Woken"), 1);
}

// ---- waits and yields ----

TEST(PulseWaitCells, AHookWaitsTwoSecondsOnTheClock)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(20);
	EXPECT_TRUE(instance->RunGraphHook(Sym("OnStart"), nullptr, nullptr));
	ASSERT_EQ(instance->GetSuspendedCursorCount(), 1);
	// Take this pointer only while the cursor is suspended. It is not used after the clock passes
	// the wait, as the cursor has then run to its end.
	CPulseExecCursor* cursor = instance->GetSuspendedCursors()[0];
	float remaining = 0.0f;
	EXPECT_TRUE(fixture.m_System.IsWakePending(cursor, &remaining));
	EXPECT_FLOAT_EQ(remaining, 2.0f);
	// Stops just short of the two seconds: at 1.9 nothing may have run, and the next step of 0.2
	// brings the total to 2.1 and delivers the wake.
	fixture.m_System.AdvanceClock(1.9);
	EXPECT_EQ(IntVar(*instance, "Woken"), 0);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 1);
	fixture.m_System.AdvanceClock(0.2);
	EXPECT_EQ(IntVar(*instance, "Woken"), 1);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	// A delivered wake must leave the queue, or it would later refer to a cursor that has
	// finished.
	EXPECT_EQ(fixture.m_System.GetPendingWakeCount(), 0);
}

TEST(PulseWaitCells, ImmediateWakeResumesEveryWaiterOnlyWhenTheClockMoves)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(21);
	instance->RunGraphHook(Sym("OnStart"), nullptr, nullptr);
	// Starts the two waiters one second apart, so their timed wakes are due at 2 and 3 seconds and
	// neither is due yet when WakeNow runs at 1.
	fixture.m_System.AdvanceClock(1.0);
	instance->RunGraphHook(Sym("OnStart"), nullptr, nullptr);
	ASSERT_EQ(instance->GetSuspendedCursorCount(), 2);
	EXPECT_TRUE(instance->RunEventHandler(Sym("WakeNow"), nullptr));
	// Never inside the caller.
	EXPECT_EQ(IntVar(*instance, "Woken"), 0);
	// Delivers what is already due without letting time pass. Both waiters resume at 1 second, so
	// it was the immediate wake that reached them and not their timers.
	fixture.m_System.DeliverDue();
	EXPECT_EQ(IntVar(*instance, "Woken"), 2);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	// Their timed wakes went with their yields.
	EXPECT_EQ(fixture.m_System.GetPendingWakeCount(), 0);
	// Moves the clock to 6 seconds, past both original wake times. A timer left behind would run a
	// waiter again and raise the count above 2.
	fixture.m_System.AdvanceClock(5.0);
	EXPECT_EQ(IntVar(*instance, "Woken"), 2);
}

TEST(PulseWaitCells, ResumeSendsEveryPausedCursorOnAndEndsTheCallingFlow)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(22);
	instance->RunEventHandler(Sym("Pause"), nullptr);
	instance->RunEventHandler(Sym("Pause"), nullptr);
	// A pause sets no timed wake, so even a long stretch of time leaves both cursors parked until
	// another flow resumes or cancels them.
	fixture.m_System.AdvanceClock(100.0);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 2);
	instance->RunEventHandler(Sym("Resume"), nullptr);
	// AfterResume would be written by the node behind Resume in the calling flow. It stays 0
	// because the caller ends there and sends only the parked cursors on.
	EXPECT_EQ(IntVar(*instance, "AfterResume"), 0);
	fixture.m_System.DeliverDue();
	// Counts one per resumed cursor. It is read after DeliverDue because, as with WakeNow, resumed
	// cursors run when the system delivers them.
	EXPECT_EQ(IntVar(*instance, "Resumed"), 2);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);

	// With nobody paused, Resume only ends the calling flow.
	instance->RunEventHandler(Sym("Resume"), nullptr);
	fixture.m_System.DeliverDue();
	EXPECT_EQ(IntVar(*instance, "Resumed"), 2);
	EXPECT_EQ(IntVar(*instance, "AfterResume"), 0);
}

TEST(PulseWaitCells, AbortCancelsThePausedCursorsWithoutReachingTheResumePoint)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(23);
	instance->RunEventHandler(Sym("Pause"), nullptr);
	instance->RunEventHandler(Sym("Pause"), nullptr);
	instance->RunEventHandler(Sym("Abort"), nullptr);
	// No delivery is needed before this check: cancelling takes effect inside the Abort call,
	// unlike resuming.
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	// Gives any wake that survived the cancel a chance to be delivered, so the 0 below means the
	// cursors are really gone and not merely late.
	fixture.m_System.AdvanceClock(1.0);
	EXPECT_EQ(IntVar(*instance, "Resumed"), 0);
}

// ---- cycles ----

TEST(PulseCycleCells, OrderedPlaysInRotationPerInstance)
{
	CInstanceFixture fixture;
	auto first = fixture.Make(30);
	// Shares the definition with the first instance, so a position stored with the definition
	// would show up as a wrong first output here.
	auto second = fixture.Make(31);
	std::vector<int32> played;
	for (int32 i = 0; i < 4; ++i)
	{
		first->RunEventHandler(Sym("Cycle"), nullptr);
		played.push_back(IntVar(*first, "Played"));
	}
	// Four plays over three outputs show the wrap: after 2 the rotation starts over at 0.
	EXPECT_EQ(played, (std::vector<int32>{0, 1, 2, 0}));
	second->RunEventHandler(Sym("Cycle"), nullptr);
	EXPECT_EQ(IntVar(*second, "Played"), 0);
}

TEST(PulseCycleCells, ShuffledPlaysEachOutputOncePerPassAndNeverRepeatsAcrossPasses)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(32);
	std::vector<int32> played;
	// Sixty plays make twenty passes of three. The order is shuffled, so the test checks rules
	// that hold for any order and not one fixed sequence.
	for (int32 i = 0; i < 60; ++i)
	{
		instance->RunEventHandler(Sym("Shuffle"), nullptr);
		played.push_back(IntVar(*instance, "Played"));
	}
	for (size_t pass = 0; pass < played.size(); pass += 3)
	{
		// A set drops duplicates, so three plays equal {0, 1, 2} only if each output came exactly
		// once. A pass of 1, 1, 2 would give a set of two and fail.
		std::set<int32> outputs(played.begin() + long(pass), played.begin() + long(pass) + 3);
		EXPECT_EQ(outputs, (std::set<int32>{0, 1, 2})) << "pass " << pass / 3;
		if (pass > 0)
		{
			// Compares the first play of a pass with the last of the one before, for example play
			// 3 with play 2. A shuffle of each pass on its own would sometimes repeat here.
			EXPECT_NE(played[pass], played[pass - 1]) << "pass " << pass / 3;
		}
	}
}

// ---- cursor functions ----

TEST(PulseCursorFuncs, TagTestAndKillByTag)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(40);
	CPulseVariant result;
	EXPECT_EQ(instance->RunMethod(Sym("HasJobTag"), nullptr, &result, nullptr), 1);
	ASSERT_TRUE(result.GetType().IsType(PVAL_BOOL));
	EXPECT_TRUE(result.As<bool>());

	instance->RunEventHandler(Sym("Tag"), nullptr);
	instance->RunEventHandler(Sym("Tag"), nullptr);
	instance->RunEventHandler(Sym("Pause"), nullptr);
	// Two cursors carry the tag and the paused one does not, so the later checks can tell "all
	// cursors" from "the tagged ones".
	ASSERT_EQ(instance->GetSuspendedCursorCount(), 3);
	CPulseVariant job;
	CUtlString text("JOB");
	job.SetValue(CPulseValueFullType(PVAL_STRING), &text);
	CPulseVariant empty;
	CUtlString none;
	empty.SetValue(CPulseValueFullType(PVAL_STRING), &none);
	CUtlVector<PulseCursorHandle> tagged;
	// The tag is given in upper case here and in lower case below, yet means the same one: tag
	// names ignore case.
	instance->CollectTaggedCursorHandles("JOB", empty, -1, tagged);
	EXPECT_EQ(tagged.Count(), 2);
	tagged.RemoveAll();
	// Same tag, but now a value is asked for that neither cursor was tagged with, so nothing is
	// collected. The default-built string used above did not narrow the search.
	instance->CollectTaggedCursorHandles("job", job, -1, tagged);
	EXPECT_EQ(tagged.Count(), 0);

	// Priority None goes through the same path but must leave the tagged cursors alone.
	instance->CancelCursorsWithTag("job", empty, PulseCursorCancelPriority_t::None);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 3);
	instance->RunEventHandler(Sym("KillJobs"), nullptr);
	// Both tagged cursors are gone at once and the untagged one is still parked, so the event
	// reached its targets by tag and spared the rest.
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 1);
	fixture.m_System.DeliverDue();
	EXPECT_EQ(IntVar(*instance, "Resumed"), 0);
}

// The parameters the cursor functions publish: their types, defaults and editor metadata.
TEST(PulseCursorFuncs, ParametersCarryTheirTypesDefaultsAndMetadata)
{
	// No fixture is built in this test, so this call is made here before the functions are looked
	// up by name.
	LinkPulseBaseCells();
	struct Param_t
	{
		const char* m_pszName;
		const char* m_pszType; // the type's text form
		const char* m_pszDefault; // the stored default's text form; null: no default
		bool m_bAdvanced;
		bool m_bDescribed;
	};
	// The four descriptions are shared by the cases below, since functions that take the same
	// parameter must publish it identically.
	const Param_t tagName{"pTagName", "PVAL_STRING", nullptr, false, true};
	const Param_t tagValue{"tagValue", "PVAL_VARIANT", "\"\"", true, true};
	const Param_t inherit{"bInherit", "PVAL_BOOL", "false", true, true};
	const Param_t priority{"nKillPriority", "PVAL_SCHEMA_ENUM:PulseCursorCancelPriority_t", "\"HardCancel\"", true, false};
	struct Case_t
	{
		const char* m_pszFunction;
		std::vector<Param_t> m_Params;
	};
	// The order inside each list matters, as parameters are compared by position: a swapped pair
	// fails on its names.
	const Case_t cases[] = {
		{"CPulseCursorFuncs::TagCursor", {tagName, tagValue, inherit}},
		{"CPulseCursorFuncs::CursorHasTag", {tagName, tagValue}},
		{"CPulseCursorFuncs::AnyOtherCursorsHaveTag", {tagName, tagValue}},
		{"CPulseCursorFuncs::KillCursorsWithTag", {tagName, tagValue, priority}},
		{"CPulseCursorFuncs::KillAllOtherCursors", {priority}},
		{"CPulseCursorFuncs::RemoveTagFromCursor", {tagName, tagValue}},
	};
	// Walks the metadata by its count, so a parameter without any simply answers false. The keys
	// are compared as text, not as pointers.
	auto hasMeta = [](const PulseBindingParam_t& p, const char* key) {
		for (uint16 i = 0; i < p.m_nMetadataCount; ++i)
			if (std::string(p.m_pMetadata[i].m_pszKey) == key)
				return true;
		return false;
	};
	for (const Case_t& c : cases)
	{
		const PulseBindingFunction_t* f = FindPulseBindingFunction(c.m_pszFunction);
		ASSERT_NE(f, nullptr) << c.m_pszFunction;
		// Must stop the test on a mismatch, because the loop below indexes both lists with the
		// function's own count and could run past the end of the expected one.
		ASSERT_EQ(f->m_nParamCount, int32(c.m_Params.size())) << c.m_pszFunction;
		const PulseBindingParam_t* params = f->m_pfnGetParams();
		for (int32 i = 0; i < f->m_nParamCount; ++i)
		{
			const Param_t& want = c.m_Params[size_t(i)];
			const PulseBindingParam_t& p = params[i];
			const std::string where = std::string(c.m_pszFunction) + " " + want.m_pszName;
			EXPECT_STREQ(p.m_pszName, want.m_pszName) << where;
			CBufferString type;
			p.m_Type.GetTypeName(type);
			EXPECT_STREQ(type.Get(), want.m_pszType) << where;
			// A null expectation means the parameter must have no default at all, which differs
			// from having one whose value is empty.
			EXPECT_EQ(p.m_DefaultValue.IsValid(), want.m_pszDefault != nullptr) << where;
			// Both conditions are tested again so that a missing default, already reported above,
			// is not saved as well.
			if (want.m_pszDefault && p.m_DefaultValue.IsValid())
			{
				KeyValues3 stored;
				p.m_DefaultValue.SaveValueToKV3Standalone(&stored);
				CUtlString text;
				SaveKV3Text_NoHeader(&stored, nullptr, &text);
				// Compares just the leading characters, as the saved text may have more after the
				// value. For the expectation "false" that is the first five.
				EXPECT_EQ(std::string(text.Get()).substr(0, std::strlen(want.m_pszDefault)), want.m_pszDefault) << where;
			}
			EXPECT_EQ(hasMeta(p, "MPulseAdvanced"), want.m_bAdvanced) << where;
			EXPECT_EQ(hasMeta(p, "MPropertyDescription"), want.m_bDescribed) << where;
		}
	}
}

// The kill priority is a cancel-priority enumeration: a graph hands it over in a register of that type, and the
// cursors with the tag get exactly the cancel it names (none, after their current node, or at once).
TEST(PulseCursorFuncs, KillCursorsWithTagUsesThePriorityTheGraphPasses)
{
	// Chunk 0 tags its cursor "job" and pauses it in cell 1. Chunks 1 to 3 differ only in the
	// constant loaded into register 1 and in their binding. KillAfterNode, for example, enters
	// chunk 2, loads constant 2 (CancelOnSucceeded) and calls through binding 3. A binding's
	// source chunk and instruction must match the place of its invoke, and cell and constant
	// indices count from 0, so inserting an entry means renumbering.
	const char* const graph = R"({
	m_DomainIdentifier = "BaseDomain"
	m_Chunks = [
		{ m_Instructions = [ { m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 }, { m_nCode = "LIBRARY_INVOKE" m_nInvokeBindingIndex = 0 }, { m_nCode = "CELL_INVOKE" m_nInvokeBindingIndex = 1 }, { m_nCode = "RETURN_VOID" } ]
		  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_STRING" m_OriginName = "tag" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 1 } ] },
		{ m_Instructions = [ { m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 }, { m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 1 }, { m_nCode = "LIBRARY_INVOKE" m_nInvokeBindingIndex = 2 }, { m_nCode = "RETURN_VOID" } ]
		  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_STRING" m_OriginName = "tag" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 2 }, { m_nReg = 1 m_Type = "PVAL_SCHEMA_ENUM:PulseCursorCancelPriority_t" m_OriginName = "priority" m_nWrittenByInstruction = 1 m_nLastReadByInstruction = 2 } ] },
		{ m_Instructions = [ { m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 }, { m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 2 }, { m_nCode = "LIBRARY_INVOKE" m_nInvokeBindingIndex = 3 }, { m_nCode = "RETURN_VOID" } ]
		  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_STRING" m_OriginName = "tag" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 2 }, { m_nReg = 1 m_Type = "PVAL_SCHEMA_ENUM:PulseCursorCancelPriority_t" m_OriginName = "priority" m_nWrittenByInstruction = 1 m_nLastReadByInstruction = 2 } ] },
		{ m_Instructions = [ { m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 }, { m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 3 }, { m_nCode = "LIBRARY_INVOKE" m_nInvokeBindingIndex = 4 }, { m_nCode = "RETURN_VOID" } ]
		  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_STRING" m_OriginName = "tag" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 2 }, { m_nReg = 1 m_Type = "PVAL_SCHEMA_ENUM:PulseCursorCancelPriority_t" m_OriginName = "priority" m_nWrittenByInstruction = 1 m_nLastReadByInstruction = 2 } ] }
	]
	m_Cells = [
		{ _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 1 m_EntryChunk = 0 m_EventName = "Park" },
		{ _class = "CPulseCell_Inflow_Yield" m_nEditorNodeID = 2 },
		{ _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 3 m_EntryChunk = 1 m_EventName = "KillNone" },
		{ _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 4 m_EntryChunk = 2 m_EventName = "KillAfterNode" },
		{ _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 5 m_EntryChunk = 3 m_EventName = "KillSoftly" }
	]
	m_InvokeBindings = [
		{ m_RegisterMap = { m_Inparams = { pTagName = 0 } m_Outparams = { } } m_FuncName = "CPulseCursorFuncs::TagCursor" m_nCellIndex = -1 m_nSrcChunk = 0 m_nSrcInstruction = 1 },
		{ m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CPulseCell_Inflow_Yield::Pause" m_nCellIndex = 1 m_nSrcChunk = 0 m_nSrcInstruction = 2 },
		{ m_RegisterMap = { m_Inparams = { pTagName = 0 nKillPriority = 1 } m_Outparams = { } } m_FuncName = "CPulseCursorFuncs::KillCursorsWithTag" m_nCellIndex = -1 m_nSrcChunk = 1 m_nSrcInstruction = 2 },
		{ m_RegisterMap = { m_Inparams = { pTagName = 0 nKillPriority = 1 } m_Outparams = { } } m_FuncName = "CPulseCursorFuncs::KillCursorsWithTag" m_nCellIndex = -1 m_nSrcChunk = 2 m_nSrcInstruction = 2 },
		{ m_RegisterMap = { m_Inparams = { pTagName = 0 nKillPriority = 1 } m_Outparams = { } } m_FuncName = "CPulseCursorFuncs::KillCursorsWithTag" m_nCellIndex = -1 m_nSrcChunk = 3 m_nSrcInstruction = 2 }
	]
	m_Constants = [
		{ m_Type = "PVAL_STRING" m_Value = "job" },
		{ m_Type = "PVAL_SCHEMA_ENUM:PulseCursorCancelPriority_t" m_Value = "None" },
		{ m_Type = "PVAL_SCHEMA_ENUM:PulseCursorCancelPriority_t" m_Value = "CancelOnSucceeded" },
		{ m_Type = "PVAL_SCHEMA_ENUM:PulseCursorCancelPriority_t" m_Value = "SoftCancel" }
	]
	})";
	CBoundGraph bound(graph, "pulse/kill_priority.zpulse");
	CTestPulseSystem system;
	// Declared after the definition and the system, so it is destroyed first, while both still
	// exist.
	auto instance = std::make_unique<CTestPulseGraphInstance>(&system);
	ASSERT_TRUE(instance->InitInstance(bound.m_hGraph, nullptr, 41));
	instance->RunEventHandler(Sym("Park"), nullptr);
	instance->RunEventHandler(Sym("Park"), nullptr);
	ASSERT_EQ(instance->GetSuspendedCursorCount(), 2);

	instance->RunEventHandler(Sym("KillNone"), nullptr);
	system.DeliverDue();
	// Delivery runs before the count is read, so a cancel that was merely queued would be noticed
	// too.
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 2);
	for (CPulseExecCursor* parked : instance->GetSuspendedCursors())
		EXPECT_FALSE(parked->GetRequestedCancel(nullptr));

	// After their current node: recorded only, the paused cursors stay where they are.
	instance->RunEventHandler(Sym("KillAfterNode"), nullptr);
	system.DeliverDue();
	// The count is the same as after None, but now a request is recorded on both cursors. It would
	// take effect when their node finishes, and a pause does not finish by itself.
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 2);

	// A soft cancel reaches the pause cell, which ends each of them at once.
	instance->RunEventHandler(Sym("KillSoftly"), nullptr);
	system.DeliverDue();
	// The soft cancel ends them even though a different cancel was recorded first, so an earlier
	// request does not block a later one.
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
}

// ---- external calls ----

struct ExternalFixture_t
{
	// Sets up two instances of the same graph in one system and points the caller's blackboard at
	// the callee under the name "Other", which is how an external call finds its target.
	ExternalFixture_t()
	{
		m_pCaller = m_Fixture.Make(50);
		m_pCallee = m_Fixture.Make(51);
		m_pCaller->m_pBlackboard = m_pCallee.get();
		m_pCaller->m_BlackboardName.Set("Other");
	}
	// Must stay the first member: members are destroyed in reverse order, so both instances go
	// before the system they are registered with.
	CInstanceFixture m_Fixture;
	std::unique_ptr<CTestPulseGraphInstance> m_pCaller, m_pCallee;
};

TEST(PulseExternalCall, SyncCallWaitsForTheCalleeAndContinuesAtOnFinished)
{
	ExternalFixture_t f;
	f.m_pCaller->RunEventHandler(Sym("CallOther"), nullptr);
	// Two cursors are waiting: the callee's in its own timed wait, and the caller's until that one
	// finishes.
	ASSERT_EQ(f.m_pCaller->GetSuspendedCursorCount(), 1);
	ASSERT_EQ(f.m_pCallee->GetSuspendedCursorCount(), 1);
	f.m_Fixture.m_System.AdvanceClock(1.0);
	// One second is too short for the callee's wait, so the caller must not have continued yet.
	EXPECT_EQ(IntVar(*f.m_pCaller, "Resumed"), 0);
	// Brings the total to 2.5 seconds. The callee wakes and finishes, and the caller goes on
	// within the same advance, with no further delivery needed.
	f.m_Fixture.m_System.AdvanceClock(1.5);
	EXPECT_EQ(IntVar(*f.m_pCallee, "Woken"), 1);
	EXPECT_EQ(IntVar(*f.m_pCaller, "Resumed"), 1);
	EXPECT_EQ(f.m_pCaller->GetSuspendedCursorCount(), 0);
}

TEST(PulseExternalCall, FireAndForgetContinuesAtOnce)
{
	ExternalFixture_t f;
	f.m_pCaller->RunEventHandler(Sym("FireOther"), nullptr);
	EXPECT_EQ(f.m_pCaller->GetSuspendedCursorCount(), 0);
	// The caller has already run the node behind the call, while the callee checked next is still
	// in its wait.
	EXPECT_EQ(IntVar(*f.m_pCaller, "AfterResume"), 1);
	EXPECT_EQ(f.m_pCallee->GetSuspendedCursorCount(), 1);
}

TEST(PulseExternalCall, CancellingTheCallerCancelsItsTaggedCallee)
{
	ExternalFixture_t f;
	f.m_pCaller->RunEventHandler(Sym("CallOther"), nullptr);
	ASSERT_EQ(f.m_pCallee->GetSuspendedCursorCount(), 1);
	// Cancels only on the caller's side. That the callee loses its cursor as well shows the cancel
	// is passed on through the tag put on it by the call.
	f.m_pCaller->CancelAllCursors(PulseCursorCancelPriority_t::HardCancel);
	EXPECT_EQ(f.m_pCaller->GetSuspendedCursorCount(), 0);
	EXPECT_EQ(f.m_pCallee->GetSuspendedCursorCount(), 0);
	// Goes beyond the 2.5 seconds after which the uncancelled call had finished on both sides, so
	// two zeros prove that no wake was left over.
	f.m_Fixture.m_System.AdvanceClock(3.0);
	EXPECT_EQ(IntVar(*f.m_pCaller, "Resumed"), 0);
	EXPECT_EQ(IntVar(*f.m_pCallee, "Woken"), 0);
}

TEST(PulseExternalCall, NoTargetReportsAndContinues)
{
	CInstanceFixture fixture;
	// No blackboard is set on this instance, so the call has nowhere to go.
	auto caller = fixture.Make(52);
	testsupport::CLogCapture log;
	caller->RunEventHandler(Sym("CallOther"), nullptr);
	EXPECT_TRUE(log.Has("PulseDebugLog: Calling external method on non-existent entity or game blackboard"));
	// The caller must not stay suspended, as no callee exists whose end could ever wake it.
	EXPECT_EQ(caller->GetSuspendedCursorCount(), 0);
}

// ---- variables ----

TEST(PulseGraphInstance, ArrayElementWritesCheckTheIndex)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(60);
	const PulseRuntimeVarIndex_t scores = instance->GetGraphDef()->FindVariableByName("Scores");
	struct Case_t
	{
		int32 m_nIndex;
		bool m_bWritten;
	};
	// Covers both edges of an array of three: -1 and 3 lie just outside, 2 is the last valid
	// index.
	const Case_t cases[] = {{-1, false}, {3, false}, {2, true}};
	for (const Case_t& c : cases)
	{
		// A new cursor for each case, because the pending warning is kept on the cursor and would
		// otherwise carry over into the next check.
		CPulseExecCursor* cursor = instance->CreateCursor(nullptr);
		// Makes the value depend on the case: 69 and 73 for the rejected writes, 72 for the
		// accepted one. Finding 72 in the text later proves which write landed.
		const int32 value = 70 + c.m_nIndex;
		instance->WriteVariableArrayElement(scores, &value, c.m_nIndex, cursor);
		if (c.m_bWritten)
		{
			EXPECT_STREQ(cursor->GetPendingWarningText(), "");
		}
		else
		{
			CBufferString expected;
			expected.Format("Bad array index %d (array has 3 elements)", c.m_nIndex);
			EXPECT_STREQ(cursor->GetPendingWarningText(), expected.Get());
		}
		// This cursor was created by the test and not run, so the test frees it itself.
		delete cursor;
	}
	CBufferString text;
	EXPECT_TRUE(instance->GetVariableValueText("Scores", text));
	EXPECT_NE(std::string(text.Get()).find("72"), std::string::npos) << text.Get();
	EXPECT_FALSE(instance->GetVariableValueText("Nope", text));
}

// Each event moves the text into a register, appends a piece, stores it back and detaches the register; then moves
// it again, appends, and stores it twice from a register that stays live in between.
const char* kTextBuilderGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 0 },
		{ m_nCode = "GET_VAR_DETACH" m_nReg0 = 0 m_nVar = 0 },
		{ m_nCode = "ADD" m_nReg0 = 0 m_nReg1 = 0 m_nReg2 = 1 },
		{ m_nCode = "SET_VAR" m_nReg0 = 0 m_nVar = 0 },
		{ m_nCode = "DETACH_REGISTER" m_nReg0 = 0 },
		{ m_nCode = "GET_VAR_DETACH" m_nReg0 = 2 m_nVar = 0 },
		{ m_nCode = "ADD" m_nReg0 = 2 m_nReg1 = 2 m_nReg2 = 1 },
		{ m_nCode = "SET_VAR" m_nReg0 = 2 m_nVar = 0 },
		{ m_nCode = "SET_VAR" m_nReg0 = 2 m_nVar = 1 },
		{ m_nCode = "DETACH_REGISTER" m_nReg0 = 2 },
		{ m_nCode = "GET_VAR_DETACH" m_nReg0 = 3 m_nVar = 2 },
		{ m_nCode = "SET_VAR" m_nReg0 = 3 m_nVar = 3 },
		{ m_nCode = "RETURN_VOID" } ]
	m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_STRING" m_OriginName = "text" m_nWrittenByInstruction = 1 },
		{ m_nReg = 1 m_Type = "PVAL_STRING" m_OriginName = "piece" m_nWrittenByInstruction = 0 },
		{ m_nReg = 2 m_Type = "PVAL_STRING" m_OriginName = "again" m_nWrittenByInstruction = 5 },
		{ m_nReg = 3 m_Type = "PVAL_STRING" m_OriginName = "number" m_nWrittenByInstruction = 10 } ]
	m_InstructionEditorIDs = [ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 ] } ]
	m_Cells = [ { _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 20 m_EntryChunk = 0 m_EventName = "Build" } ]
	m_Vars = [ { m_Name = "Text" m_Type = "PVAL_STRING" m_DefaultValue = "" },
		{ m_Name = "Copy" m_Type = "PVAL_STRING" m_DefaultValue = "" },
		{ m_Name = "Count" m_Type = "PVAL_INT" m_DefaultValue = 42 },
		{ m_Name = "CountText" m_Type = "PVAL_STRING" m_DefaultValue = "" } ]
	m_Constants = [ { m_Type = "PVAL_STRING" m_Value = "ab" } ] })";

std::string TextVar(CBasePulseGraphInstance& instance, const char* name)
{
	CPulseVariant value;
	if (!instance.ReadVariableByName(name, value) || !value.GetType().IsType(PVAL_STRING))
		return "<none>";
	return value.As<CUtlString>().Get();
}

TEST(PulseGraphInstance, ATextMovedThroughRegistersKeepsEveryPieceAndLiveRegistersKeepTheirText)
{
	CBoundGraph bound(kTextBuilderGraph, "pulse/text_builder.zpulse");
	CTestPulseSystem system;
	CTestPulseGraphInstance instance(&system);
	ASSERT_TRUE(instance.InitInstance(bound.m_hGraph, nullptr, 62));
	// Each run appends "ab" twice, so the text grows by four characters a time: 4, 8, 12. A move
	// that lost the earlier pieces would show up from the second run on.
	const std::string expected[] = {"abab", "abababab", "abababababab"};
	for (const std::string& text : expected)
	{
		ASSERT_TRUE(instance.RunEventHandler(Sym("Build"), nullptr));
		EXPECT_EQ(TextVar(instance, "Text"), text);
		// Stored from a register that the next instruction still reads: both variables hold the whole text.
		EXPECT_EQ(TextVar(instance, "Copy"), text);
		// A move into a register of another type converts, and the variable is left at its type's zero value.
		EXPECT_EQ(IntVar(instance, "Count"), 0);
	}
	// The first run moves out the default 42 and leaves 0 behind. The later runs move that 0, so
	// after three runs the stored text is "0".
	EXPECT_EQ(TextVar(instance, "CountText"), "0");
}

// Records the text of register 0 when the instruction after its detach is reached.
class CRegisterWatcher final : public IPulseDebugListener
{
public:
	void OnNodeReached(CPulseExecCursor* cursor, PulseDocNodeID_t node) override
	{
		// Editor id 6 belongs to instruction 5, the one right after DETACH_REGISTER at instruction
		// 4, since the ids count from 1. The cast relies on register 0 being declared as a string,
		// and the text is copied at once because a later run writes the register again.
		if (node.m_Value == 6)
			m_Seen.push_back(static_cast<const CUtlString*>(cursor->GetActiveFrame().GetRegister(0))->Get());
	}
	void OnRequirementResult(CPulseExecCursor*, PulseDocNodeID_t, bool) override {}
	void OnCursorRunEnded(CPulseExecCursor*) override {}
	int32 OnBreak(CPulseExecCursor*, PulseDocNodeID_t, bool, const char*) override { return -1; }
	bool ShouldBreakOnWarnings() override { return false; }
	void OnDebugLog(CPulseExecCursor*, const char*) override {}
	void OnWarningLog(CPulseExecCursor*, const char*) override {}
	void OnGraphReloaded(CBasePulseGraphInstance*) override {}
	std::vector<std::string> m_Seen;
};

TEST(PulseGraphInstance, ADebuggerStillSeesTheTextOfADetachedRegister)
{
	CBoundGraph bound(kTextBuilderGraph, "pulse/text_builder.zpulse");
	CTestPulseSystem system;
	CTestPulseGraphInstance instance(&system);
	ASSERT_TRUE(instance.InitInstance(bound.m_hGraph, nullptr, 63));
	CRegisterWatcher watcher;
	// The instance is given a plain pointer to a local object, so it is reset after the two runs,
	// before the watcher goes out of scope.
	instance.SetDebugListener(&watcher);
	ASSERT_TRUE(instance.RunEventHandler(Sym("Build"), nullptr));
	ASSERT_TRUE(instance.RunEventHandler(Sym("Build"), nullptr));
	instance.SetDebugListener(nullptr);
	// Register 0 holds the text after the first of the two appends in a run. That is one piece in
	// the first run, and two stored pieces plus one in the second.
	EXPECT_EQ(watcher.m_Seen, (std::vector<std::string>{"ab", "ababab"}));
	// Two runs with two appends each make four pieces, so being watched does not change what the
	// graph stores.
	EXPECT_EQ(TextVar(instance, "Text"), "abababab");
}

TEST(PulseGraphInstance, ReadsLeaveTheOutputAloneWithoutAVariable)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(61);
	CPulseVariant value;
	const int32 seven = 7;
	// A known value is placed in the output first. Finding 7 after both failed reads shows that a
	// failure leaves the caller's variant as it was.
	value.SetValue(CPulseValueFullType(PVAL_INT), &seven);
	EXPECT_FALSE(instance->ReadVariableByName("Nope", value));
	EXPECT_EQ(value.As<int32>(), 7);
	// An index outside the definition's variables is answered with false, just like an unknown
	// name.
	EXPECT_FALSE(instance->ReadVariable(99, value));
	EXPECT_EQ(value.As<int32>(), 7);
}
} // namespace
