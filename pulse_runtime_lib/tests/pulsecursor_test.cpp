// Cursors: calls and returns, suspension and resumption, cancellation, tags, observers, child cursors, the run
// guards, and places that do not exist.
#include "pulsecursortestsystem.h"

#include <cstdlib>
#include <fstream>
#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <logtestsupport/logcapture.h>
#include <sstream>
#include <pulse_runtime_lib/pulserequirementoutflow.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>

using namespace pulsetest;

namespace
{
// Chunk 0 loads 5, invokes cell 0 and returns twice the seed. Chunk 1 is the method that doubles
// its argument, and chunk 2 calls it with 21. Chunk 3 jumps to itself. Chunk 4 stores 100 in
// variable 0. Chunk 5 makes three invokes, the last on the null cell, before it would store 100.
// Chunk 6 doubles like chunk 1 but invokes cell 4 first, and chunk 7 calls it and stores the sum.
// Tests depend on these indices, editor ids and register names, so a change here ripples through
// them.
const char* kFlowGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [
	{ m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 },
		{ m_nCode = "CELL_INVOKE" m_nInvokeBindingIndex = 0 },
		{ m_nCode = "ADD_INT" m_nReg0 = 1 m_nReg1 = 0 m_nReg2 = 0 },
		{ m_nCode = "RETURN_VALUE" m_nReg0 = 1 } ]
	  m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "seed" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 2 },
		{ m_nReg = 1 m_Type = "PVAL_INT" m_OriginName = "sum" m_nWrittenByInstruction = 2 m_nLastReadByInstruction = 3 } ]
	  m_InstructionEditorIDs = [ 10, 11, 12, 13 ] },
	{ m_Instructions = [
		{ m_nCode = "ADD_INT" m_nReg0 = 1 m_nReg1 = 0 m_nReg2 = 0 },
		{ m_nCode = "RETURN_VALUE" m_nReg0 = 1 } ]
	  m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "a" m_nWrittenByInstruction = -1 m_nLastReadByInstruction = 0 },
		{ m_nReg = 1 m_Type = "PVAL_INT" m_OriginName = "twice" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 1 } ]
	  m_InstructionEditorIDs = [ 20, 21 ] },
	{ m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 1 },
		{ m_nCode = "PULSE_CALL_SYNC" m_nChunk = 1 m_nDestInstruction = 0 m_nCallInfoIndex = 0 },
		{ m_nCode = "ADD_INT" m_nReg0 = 2 m_nReg1 = 1 m_nReg2 = 0 },
		{ m_nCode = "RETURN_VALUE" m_nReg0 = 2 } ]
	  m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "n" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 2 },
		{ m_nReg = 1 m_Type = "PVAL_INT" m_OriginName = "result" m_nWrittenByInstruction = 1 m_nLastReadByInstruction = 2 },
		{ m_nReg = 2 m_Type = "PVAL_INT" m_OriginName = "total" m_nWrittenByInstruction = 2 m_nLastReadByInstruction = 3 } ]
	  m_InstructionEditorIDs = [ 30, 31, 32, 33 ] },
	{ m_Instructions = [ { m_nCode = "JUMP" m_nDestInstruction = 0 } ] m_InstructionEditorIDs = [ 40 ] },
	{ m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 2 },
		{ m_nCode = "SET_VAR" m_nReg0 = 0 m_nVar = 0 },
		{ m_nCode = "RETURN_VOID" } ]
	  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "landed" m_nWrittenByInstruction = 0 } ]
	  m_InstructionEditorIDs = [ 50, 51, 52 ] },
	{ m_Instructions = [
		{ m_nCode = "LIBRARY_INVOKE" m_nInvokeBindingIndex = 1 },
		{ m_nCode = "LIBRARY_INVOKE" m_nInvokeBindingIndex = 2 },
		{ m_nCode = "CELL_INVOKE" m_nInvokeBindingIndex = 3 },
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 2 },
		{ m_nCode = "SET_VAR" m_nReg0 = 0 m_nVar = 0 },
		{ m_nCode = "RETURN_VOID" } ]
	  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "after" m_nWrittenByInstruction = 3 } ]
	  m_InstructionEditorIDs = [ 70, 71, 72, 73, 74, 75 ] },
	{ m_Instructions = [
		{ m_nCode = "CELL_INVOKE" m_nInvokeBindingIndex = 4 },
		{ m_nCode = "ADD_INT" m_nReg0 = 1 m_nReg1 = 0 m_nReg2 = 0 },
		{ m_nCode = "RETURN_VALUE" m_nReg0 = 1 } ]
	  m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "a" m_nWrittenByInstruction = -1 m_nLastReadByInstruction = 1 },
		{ m_nReg = 1 m_Type = "PVAL_INT" m_OriginName = "twice" m_nWrittenByInstruction = 1 m_nLastReadByInstruction = 2 } ]
	  m_InstructionEditorIDs = [ 80, 81, 82 ] },
	{ m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 1 },
		{ m_nCode = "PULSE_CALL_SYNC" m_nChunk = 6 m_nDestInstruction = 0 m_nCallInfoIndex = 1 },
		{ m_nCode = "ADD_INT" m_nReg0 = 2 m_nReg1 = 1 m_nReg2 = 0 },
		{ m_nCode = "SET_VAR" m_nReg0 = 2 m_nVar = 0 },
		{ m_nCode = "RETURN_VOID" } ]
	  m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "n" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 2 },
		{ m_nReg = 1 m_Type = "PVAL_INT" m_OriginName = "result" m_nWrittenByInstruction = 1 m_nLastReadByInstruction = 2 },
		{ m_nReg = 2 m_Type = "PVAL_INT" m_OriginName = "total" m_nWrittenByInstruction = 2 m_nLastReadByInstruction = 3 } ]
	  m_InstructionEditorIDs = [ 90, 91, 92, 93, 94 ] } ]
	m_Cells = [ { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 60 }, { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 61 },
		null, { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 63 }, { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 64 } ]
	m_Vars = [ { m_Name = "Landed" m_Type = "PVAL_INT" m_DefaultValue = 0 } ]
	m_InvokeBindings = [
		{ m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CTestCursorLib::Call0" m_nCellIndex = 0 m_nSrcChunk = 0 m_nSrcInstruction = 1 },
		{ m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CTestCursorLib::Call3" m_nCellIndex = -1 m_nSrcChunk = 5 m_nSrcInstruction = 0 },
		{ m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CTestCursorLib::Call1" m_nCellIndex = -1 m_nSrcChunk = 5 m_nSrcInstruction = 1 },
		{ m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CTestCursorLib::Call2" m_nCellIndex = 2 m_nSrcChunk = 5 m_nSrcInstruction = 2 },
		{ m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CTestCursorLib::Call0" m_nCellIndex = 4 m_nSrcChunk = 6 m_nSrcInstruction = 0 } ]
	m_CallInfos = [
		{ m_PortName = "Double" m_nEditorNodeID = 31 m_RegisterMap = { m_Inparams = { a = 0 } m_Outparams = { retval = 1 } } m_CallMethodID = 61 m_nSrcChunk = 2 m_nSrcInstruction = 1 },
		{ m_PortName = "Park" m_nEditorNodeID = 91 m_RegisterMap = { m_Inparams = { a = 0 } m_Outparams = { retval = 1 } } m_CallMethodID = 61 m_nSrcChunk = 7 m_nSrcInstruction = 1 } ]
	m_Constants = [ { m_Type = "PVAL_INT" m_Value = 5 }, { m_Type = "PVAL_INT" m_Value = 21 }, { m_Type = "PVAL_INT" m_Value = 100 } ] })";

// Indices into m_Chunks of the graph above. Chunks 1 and 6 have no name here because the tests
// enter them through the calls in chunks 2 and 7, or through a resume point.
constexpr int32 kEntryChunk = 0, kCallerChunk = 2, kLoopChunk = 3, kLandingChunk = 4, kInvokeChunk = 5, kParkChunk = 7;

// Members are built in declaration order and destroyed in reverse: m_Lib comes before the graph is
// loaded and outlasts everything else, and m_Instance comes last because it keeps working on
// m_Graph, whose address it receives.
struct FlowFixture_t
{
	explicit FlowFixture_t(const char* graph = kFlowGraph)
	{
		CUtlString error;
		// EXPECT is used because gtest's ASSERT macros return from the function, which a
		// constructor does not allow. A graph that fails to load is therefore reported, and
		// construction still goes on.
		EXPECT_TRUE(LoadGraph(m_Graph, graph, &error)) << error.Get();
		// The plain cells in the graph text are exchanged for test cells that record what happens
		// to them. Cells 0 and 4 are the ones the two Call0 bindings name, and cell 1 has editor
		// id 61, the m_CallMethodID of both call infos.
		m_pYield = ReplaceCell<CTestYieldCell>(m_Graph, 0);
		m_pMethod = ReplaceCell<CTestMethodCell>(m_Graph, 1);
		m_pPark = ReplaceCell<CTestYieldCell>(m_Graph, 4);
		m_pMethod->m_Map.m_Outparams.SetToEmptyTable();
		// The method hands its argument "a" to register 0 of the called chunk. That matches the
		// register there which no instruction writes (m_nWrittenByInstruction = -1), so without
		// this entry the ADD_INT would have no argument to double.
		m_pMethod->m_Map.m_Outparams.SetMemberInt("a", 0);
		// The default body of Call0 suspends the cursor at the invoked cell. The downcast holds
		// because both bindings of Call0 name cells that were replaced by yielding test cells just
		// above; a binding to another kind of cell would make it invalid.
		LibBody(0) = [](CPulseExecCursor* cursor, CPulseCell_Base* cell, CPulseArgumentList*, CPulseArgumentList*) {
			cursor->YieldAt(static_cast<CPulseCell_BaseYieldingInflow*>(cell));
			return 0;
		};
	}
	// The returned cursor is still allocated even when its run has completed, so the caller ends
	// it with ReleaseIfFinished. One that yielded is found in the instance's m_Suspended instead,
	// and is deleted once a delivered resume completes it, after which the pointer must not be
	// used.
	CPulseExecCursor* Start(int32 chunk)
	{
		auto* cursor = new CPulseExecCursor(&m_Instance);
		cursor->RunCursor(chunk, 0);
		return cursor;
	}

	CTestCursorLibScope m_Lib;
	CPulseGraphDef m_Graph;
	CTestYieldCell* m_pYield = nullptr;
	CTestMethodCell* m_pMethod = nullptr;
	CTestYieldCell* m_pPark = nullptr;
	CTestCursorInstance m_Instance{&m_Graph};
};

// Leaves the register map at its default, so the connection passes no values into the destination
// chunk unless the caller fills the map in.
CPulse_OutflowConnection Connection(int32 chunk, int32 instruction)
{
	CPulse_OutflowConnection connection;
	connection.m_nDestChunk = chunk;
	connection.m_nInstruction = instruction;
	return connection;
}
} // namespace

// Follows a value through a synchronous call: the caller loads 21, the call info maps it to "a",
// the method returns 42 through "retval" into register 1, and the caller goes on after the call to
// add 42 + 21 = 63.
TEST(PulseCursor, CallDeliversRetvalAndContinuesAfterTheCall)
{
	FlowFixture_t f;
	CPulseVariant result;
	PulseCursorRunArgs args;
	args.m_pReturnValue = &result;
	auto* cursor = new CPulseExecCursor(&f.m_Instance);
	cursor->RunCursor(kCallerChunk, 0, &args);
	EXPECT_TRUE(cursor->IsCompleted());
	// Both the method's frame and the caller's own are gone by now; a frame left on the stack
	// would mean a return did not unwind it.
	EXPECT_EQ(cursor->GetFrameStack().Count(), 0);
	ASSERT_TRUE(result.GetType().IsType(PVAL_INT));
	EXPECT_EQ(result.As<int32>(), 21 * 2 + 21);
	EXPECT_TRUE(cursor->ReleaseIfFinished());
}

// A wait ends in two steps: waking the cell schedules a resume with the pulse system, and
// delivering that resume runs the cursor on. Variable 0 tells the two apart, since the landing
// chunk sets it to 100 and it must still be 0 between them.
TEST(PulseCursor, YieldWaitsUntilTheResumeIsDeliveredAndGoesOnAtTheResumePoint)
{
	FlowFixture_t f;
	CRecordingPulseSystem system;
	f.m_pYield->m_Resume.m_nDestChunk = kLandingChunk;
	f.m_pYield->m_Resume.m_nInstruction = 0;
	CPulseExecCursor* cursor = f.Start(kEntryChunk);
	ASSERT_TRUE(cursor->IsYielded());
	EXPECT_EQ(f.m_Instance.m_Suspended.Count(), 1);
	EXPECT_EQ(f.m_pYield->m_nStates, 1);
	// The test cell's state for a new yield holds 7. The graph id checked below is also 7, but
	// that one is the id of the fixture's instance; the two values are unrelated.
	EXPECT_EQ(*static_cast<int32*>(cursor->GetYieldCursorState()), 7);
	// Taken before the wake because a handle includes the yield token, and the wake changes it.
	// The copy lets the test show that a handle from before the wake no longer names the cursor's
	// current wait.
	const PulseCursorHandle before = PulseCursorHandle::Make(cursor);
	EXPECT_EQ(before.m_hGraph.m_nGraphID.m_Value, 7u);
	EXPECT_EQ(before.m_nCursorID.m_Value, 1);
	// Tokens are counted for the whole process, so the value depends on which tests ran earlier
	// and just a lower bound can be checked.
	EXPECT_GE(before.m_nYieldToken.m_Value, 1);

	cursor->WakeYieldingCell(0, 0);
	// Scheduled, not delivered: the cursor is still suspended, under a new token.
	EXPECT_TRUE(cursor->IsYielded());
	EXPECT_NE(PulseCursorHandle::Make(cursor), before);
	EXPECT_EQ(f.m_Instance.Variable<int32>(0), 0);
	ASSERT_EQ(system.m_Resumes.size(), size_t(1));

	system.DeliverResumes();
	EXPECT_EQ(f.m_Instance.Variable<int32>(0), 100);
	EXPECT_EQ(f.m_Instance.m_Suspended.Count(), 0);
	// Ending the wait also gave the cell its state back; a count above 0 here would be a state
	// that nobody frees.
	EXPECT_EQ(f.m_pYield->m_nStates, 0);
	EXPECT_EQ(system.m_nYieldsEnded, 1);
	EXPECT_EQ(system.m_nBegun, system.m_nEnded);
}

// m_Resume of the yield cell is left unconnected here. Waking still schedules a resume, but its
// delivery has no place to go on at, so it acts as a return from the current frame.
TEST(PulseCursor, ResumeAtAnUnconnectedPointEndsTheFlow)
{
	FlowFixture_t f;
	CRecordingPulseSystem system;
	CPulseExecCursor* cursor = f.Start(kEntryChunk);
	ASSERT_TRUE(cursor->IsYielded());
	cursor->WakeYieldingCell(0, 0);
	system.DeliverResumes();
	// The outermost frame returned: the cursor completed and was deleted without running the rest of its chunk.
	EXPECT_EQ(f.m_Instance.m_Suspended.Count(), 0);
	EXPECT_EQ(f.m_pYield->m_nStates, 0);
}

// Three suspended cursors meet a cancel in different situations: marked for later, cancelled at
// once, and cancelled after a successful resume was already scheduled. They share one observer and
// one recording system, so the counts checked in a later part build on the earlier ones.
TEST(PulseCursor, CancellationByPriority)
{
	FlowFixture_t f;
	CRecordingPulseSystem system;
	// Never run; it exists to be named in the notifications. A cursor that has not started counts
	// as finished for ReleaseIfFinished, which is why the last check of the test can expect true.
	auto* observer = new CPulseExecCursor(&f.m_Instance);

	// CancelOnSucceeded only marks: the cell hears nothing, and the wait that succeeds ends as Canceled.
	CPulseExecCursor* marked = f.Start(kEntryChunk);
	marked->RegisterObserver(*observer);
	marked->RequestCancel(PulseCursorCancelPriority_t::CancelOnSucceeded);
	EXPECT_TRUE(f.m_pYield->m_Aborts.empty());
	EXPECT_TRUE(marked->IsYielded());
	// The mark is not reported as a requested cancel while the cursor waits, so code that polls
	// for cancellation sees nothing until the wait succeeds.
	EXPECT_FALSE(marked->GetRequestedCancel(nullptr));
	// Read now because the wake ends this cursor, and the pointer is not to be used after that.
	const int32 markedId = marked->GetCursorID();
	marked->WakeYieldingCell(0, 0);
	// No resume was scheduled: with the mark set, the successful wake finishes the cursor directly
	// and the observer hears of it right away, without waiting for a delivery.
	EXPECT_TRUE(system.m_Resumes.empty());
	ASSERT_EQ(system.m_Notifications.size(), size_t(1));
	EXPECT_EQ(system.m_Notifications[0].m_nSubject, markedId);
	EXPECT_EQ(system.m_Notifications[0].m_nObserver, observer->GetCursorID());
	EXPECT_EQ(system.m_Notifications[0].m_nResult, int32(PulseCursorExecResult_t::Canceled));

	// SoftCancel reaches the cell at once; a lower priority afterwards does nothing.
	CPulseExecCursor* soft = f.Start(kEntryChunk);
	PulseCursorCancelPriority_t priority = PulseCursorCancelPriority_t::None;
	soft->RequestCancel(PulseCursorCancelPriority_t::SoftCancel);
	// The cell's abort hook receives the priority as a number, and SoftCancel is 2. The one entry
	// also confirms that the marked cursor before it never reached the hook.
	EXPECT_EQ(f.m_pYield->m_Aborts, std::vector<int32>{2});
	EXPECT_EQ(f.m_Instance.m_Suspended.Count(), 0);

	// A pending successful resume is turned into a cancellation.
	CPulseExecCursor* pending = f.Start(kEntryChunk);
	pending->WakeYieldingCell(0, 0);
	ASSERT_EQ(system.m_Resumes.size(), size_t(1));
	EXPECT_TRUE(pending->GetRequestedCancel(&priority) == false);
	// The cursor is between wake and delivery, so it is still in the suspended list and can still
	// be cancelled. Had the cancel been ignored, the count below would be 1.
	pending->RequestCancel(PulseCursorCancelPriority_t::HardCancel);
	EXPECT_EQ(f.m_Instance.m_Suspended.Count(), 0);
	// The recorded resume belongs to a wait that has ended, so it is dropped instead of delivered.
	system.m_Resumes.clear();
	EXPECT_TRUE(observer->ReleaseIfFinished());
}

// A tag is identified by its name, compared without regard to case, together with its value.
// Adding the same pair again updates the existing entry, and removing it notifies the observers
// while the cursor goes on waiting.
TEST(PulseCursor, TagsAreKeptOnceAndRemovingOneTellsTheObservers)
{
	FlowFixture_t f;
	CRecordingPulseSystem system;
	struct CListener final : IPulseDebugListener
	{
		void OnNodeReached(CPulseExecCursor*, PulseDocNodeID_t) override {}
		void OnRequirementResult(CPulseExecCursor*, PulseDocNodeID_t, bool) override {}
		void OnCursorRunEnded(CPulseExecCursor*) override {}
		int32 OnBreak(CPulseExecCursor*, PulseDocNodeID_t, bool, const char*) override { return -1; }
		bool ShouldBreakOnWarnings() override { return false; }
		void OnDebugLog(CPulseExecCursor*, const char*) override {}
		void OnWarningLog(CPulseExecCursor*, const char*) override {}
		void OnGraphReloaded(CBasePulseGraphInstance*) override {}
	} listener;
	// The listener is a local declared after the fixture, so it is destroyed first. The pointer is
	// cleared at the end of the test so that the instance does not hold a dangling listener while
	// it is torn down.
	f.m_Instance.m_pListener = &listener;
	CPulseExecCursor* cursor = f.Start(kEntryChunk);
	auto* observer = new CPulseExecCursor(&f.m_Instance);
	cursor->RegisterObserver(*observer);
	cursor->RegisterObserver(*observer);
	cursor->RegisterObserver(*cursor);
	// Three registrations leave one entry: the second was a duplicate, and a cursor does not
	// observe itself.
	EXPECT_EQ(cursor->GetControlStorage()->m_ObserverCursors.Count(), 1);

	CPulseVariant one;
	const int32 value = 1;
	one.SetValue(CPulseValueFullType(PVAL_INT), &value);
	cursor->AddTag("Group", one, 0);
	// The same tag in another spelling: no second entry is made, but the inherit flag of the first
	// goes from 0 to 1. The first spelling is kept, as the single "+Group" event below shows.
	cursor->AddTag("GROUP", one, 1);
	ASSERT_EQ(cursor->GetControlStorage()->m_Tags.Count(), 1);
	EXPECT_TRUE(cursor->GetControlStorage()->m_Tags[0].m_bChildCursorsShouldInherit);
	EXPECT_TRUE(cursor->HasTag("group", one));
	// The name matches but the empty variant is not the value 1, so this is another tag.
	EXPECT_FALSE(cursor->HasTag("group", CPulseVariant()));

	cursor->RemoveTag("group", one);
	EXPECT_FALSE(cursor->HasTag("Group", one));
	EXPECT_TRUE(cursor->IsYielded());
	ASSERT_EQ(system.m_Notifications.size(), size_t(1));
	// OngoingNotify tells the observer that something about the cursor changed although it has not
	// finished; the cursor is still yielded at this point.
	EXPECT_EQ(system.m_Notifications[0].m_nResult, int32(PulseCursorExecResult_t::OngoingNotify));
	EXPECT_EQ(f.m_Instance.m_TagEvents, (std::vector<std::string>{"+Group", "-Group"}));
	// Removing a tag that is not there tells nobody.
	cursor->RemoveTag("group", one);
	EXPECT_EQ(system.m_Notifications.size(), size_t(1));
	observer->ReleaseIfFinished();
	f.m_Instance.m_pListener = nullptr;
}

// An observer must belong to the same domain as the cursor it watches. The refusal is logged with
// the observed cursor's domain first and the observer's second.
TEST(PulseCursor, ObserversOfAnotherDomainAreRefused)
{
	FlowFixture_t f;
	CTestCursorInstance other(&f.m_Graph, 8u);
	// Both instances use the same graph, so the domain has to be changed on the instance itself to
	// make the two differ.
	other.m_Domain = MakePulseSymbol("OtherDomain");
	auto* a = new CPulseExecCursor(&f.m_Instance);
	auto* b = new CPulseExecCursor(&other);
	testsupport::CLogCapture log;
	a->RegisterObserver(*b);
	EXPECT_TRUE(log.Has("Cannot reference domain 'BaseDomain' from 'OtherDomain'")) << log.All();
	// The refusal comes before anything is allocated: control storage is created on demand, and a
	// refused registration must not leave an empty one behind.
	EXPECT_EQ(a->GetControlStorage(), nullptr);
	a->ReleaseIfFinished();
	b->ReleaseIfFinished();
}

// Starts a child that finishes at once, one that yields and one with no destination from the same
// parent. What the caller gets back differs: the empty handle with a stored result, a handle to
// the waiting child, or the empty handle and no child at all.
TEST(PulseCursor, ChildCursors)
{
	FlowFixture_t f;
	CRecordingPulseSystem system;
	auto* parent = new CPulseExecCursor(&f.m_Instance);
	CPulseVariant tag;
	// The last argument says whether children inherit the tag, so "kept" is to reach the yielding
	// child below and "own" is not.
	parent->AddTag("kept", tag, 1);
	parent->AddTag("own", tag, 0);

	// A child that finishes at once leaves the empty handle and its result in the parent's result set.
	PulseCursorID_t childId = -1;
	const PulseCursorHandle done = parent->StartCursorAtOutflow(Connection(kLandingChunk, 0), nullptr, &childId);
	// The child is already done when the call returns, so there is no wait to refer to. The caller
	// learns which child it was through childId, which matches the entry in the result set.
	EXPECT_EQ(done, PulseCursorHandle());
	EXPECT_EQ(done.m_hGraph.m_nGraphID.m_Value, 0u);
	EXPECT_EQ(f.m_Instance.Variable<int32>(0), 100);
	ASSERT_EQ(parent->GetResultSet().m_Results.Count(), 1);
	EXPECT_EQ(parent->GetResultSet().m_Results[0].m_nCursorID, childId);
	EXPECT_EQ(parent->GetResultSet().m_Results[0].m_nResult, PulseCursorExecResult_t::Succeeded);

	// A child that yields answers its handle, inherits only inheritable tags and is observed by the parent.
	const PulseCursorHandle waiting = parent->StartCursorAtOutflow(Connection(kEntryChunk, 0), nullptr, &childId);
	ASSERT_EQ(f.m_Instance.m_Suspended.Count(), 1);
	CPulseExecCursor* child = f.m_Instance.m_Suspended[0];
	EXPECT_EQ(waiting, PulseCursorHandle::Make(child));
	EXPECT_EQ(child->GetParentCursorID(), parent->GetCursorID());
	EXPECT_TRUE(child->HasTag("kept", tag));
	EXPECT_FALSE(child->HasTag("own", tag));
	ASSERT_NE(child->GetControlStorage(), nullptr);
	ASSERT_EQ(child->GetControlStorage()->m_ObserverCursors.Count(), 1);
	EXPECT_EQ(child->GetControlStorage()->m_ObserverCursors[0].m_nCursorID, parent->GetCursorID());

	// An unconnected outflow starts nothing.
	EXPECT_EQ(parent->StartCursorAtOutflow(CPulse_OutflowConnection(), nullptr, &childId), PulseCursorHandle());
	// Ids are handed out in order: the parent took 1 and the two children 2 and 3. The next is
	// still 4, so the unconnected outflow did not even create a cursor.
	EXPECT_EQ(f.m_Instance.m_nNextCursorId, 4);
	parent->ReleaseIfFinished();
}

// The loop chunk jumps to itself, so nothing but the instruction limit can end the run. The check
// comes before execution: instruction 10001 is counted and reported but not run, which is why the
// two numbers below differ by one.
TEST(PulseCursor, TheTenThousandAndFirstInstructionNeverRuns)
{
	FlowFixture_t f;
	CRecordingPulseSystem system;
	CPulseExecCursor* cursor = f.Start(kLoopChunk);
	EXPECT_TRUE(cursor->IsCompleted());
	EXPECT_EQ(f.m_Instance.m_InfiniteLoopCounts, std::vector<int32>{10001});
	EXPECT_EQ(system.m_nInstructions, 10000);
	// A run stopped by the limit is still closed with the pulse system, so begins and ends stay
	// paired.
	EXPECT_EQ(system.m_nEnded, 1);
	EXPECT_TRUE(cursor->ReleaseIfFinished());

	// Every run has its own budget.
	CPulseExecCursor* again = f.Start(kLoopChunk);
	EXPECT_EQ(f.m_Instance.m_InfiniteLoopCounts, (std::vector<int32>{10001, 10001}));
	again->ReleaseIfFinished();
}

// Both halves depend on the same instance. The first start is refused by the pulse system, which
// leaves the instance poisoned; the second is refused because of that, although the system no
// longer objects.
TEST(PulseCursor, RunawayCreationAndPoisonedInstancesEndCursorsBeforeTheyRun)
{
	FlowFixture_t f;
	CRecordingPulseSystem system;
	// The answer the recording system gives when a run begins. A nonzero answer is taken as a
	// count of cursors that ran away; it refuses the run and is passed on to the instance, here as
	// 3.
	system.m_nBeginAnswer = 3;
	CPulseExecCursor* refused = f.Start(kLandingChunk);
	EXPECT_TRUE(refused->IsCompleted());
	EXPECT_EQ(f.m_Instance.m_RunawayCounts, std::vector<int32>{3});
	// A refused run never began, so no end is reported for it either.
	EXPECT_EQ(system.m_nEnded, 0);
	EXPECT_EQ(system.m_nInstructions, 0);
	EXPECT_EQ(f.m_Instance.Variable<int32>(0), 0);
	refused->ReleaseIfFinished();

	system.m_nBeginAnswer = 0;
	CPulseExecCursor* poisoned = f.Start(kLandingChunk);
	EXPECT_TRUE(poisoned->IsCompleted());
	EXPECT_EQ(system.m_nInstructions, 0);
	EXPECT_EQ(f.m_Instance.Variable<int32>(0), 0);
	poisoned->ReleaseIfFinished();
}

// A destination is checked before the cursor goes there, both for a cell's outflow and for a
// resume. The graph has chunks 0 to 7, so chunk 9 does not exist, and the landing chunk has 3
// instructions, so instruction 50 lies past its end.
TEST(PulseCursor, PlacesThatDoNotExistFailTheCursor)
{
	FlowFixture_t f;
	CRecordingPulseSystem system;
	testsupport::CLogCapture log;
	// A cell's outflow to a chunk the graph lacks.
	LibBody(0) = [](CPulseExecCursor* cursor, CPulseCell_Base*, CPulseArgumentList*, CPulseArgumentList*) {
		cursor->TakeOutflow(Connection(9, 0), nullptr);
		return 0;
	};
	CPulseExecCursor* lost = f.Start(kEntryChunk);
	EXPECT_TRUE(lost->IsCompleted());
	EXPECT_TRUE(log.Has("cannot continue at C9:I0")) << log.All();
	lost->ReleaseIfFinished();

	// A resume point past the end of its chunk.
	LibBody(0) = [](CPulseExecCursor* cursor, CPulseCell_Base* cell, CPulseArgumentList*, CPulseArgumentList*) {
		cursor->YieldAt(static_cast<CPulseCell_BaseYieldingInflow*>(cell));
		return 0;
	};
	f.m_pYield->m_Resume.m_nDestChunk = kLandingChunk;
	f.m_pYield->m_Resume.m_nInstruction = 50;
	CPulseExecCursor* waiting = f.Start(kEntryChunk);
	waiting->WakeYieldingCell(0, 0);
	system.DeliverResumes();
	EXPECT_TRUE(log.Has("cannot continue at C4:I50")) << log.All();
	// The cursor was deleted when its resume failed, so the checks look at the instance and not at
	// the pointer.
	EXPECT_EQ(f.m_Instance.m_Suspended.Count(), 0);
	EXPECT_EQ(f.m_Instance.Variable<int32>(0), 0);
}

// A register map may name registers that the destination chunk does not have. Such an entry is
// skipped and the ones after it are still applied, which is why the bad entry "far" comes first.
TEST(PulseCursor, RegisterMapsSkipRegistersTheChunkLacks)
{
	FlowFixture_t f;
	LibBody(0) = [](CPulseExecCursor* cursor, CPulseCell_Base*, CPulseArgumentList*, CPulseArgumentList*) {
		// Enters at instruction 1 to leave out the GET_CONST at 0, which would overwrite the
		// register with 100. SET_VAR then stores the mapped value, so variable 0 shows 64 if the
		// map was applied.
		CPulse_OutflowConnection to = Connection(kLandingChunk, 1);
		to.m_OutflowRegisterMap.m_Outparams.SetToEmptyTable();
		to.m_OutflowRegisterMap.m_Outparams.SetMemberInt("far", 40);
		to.m_OutflowRegisterMap.m_Outparams.SetMemberInt("landed", 0);
		CPulseArgumentList values;
		values.Init(nullptr);
		CPulseVariant v;
		const int32 n = 64;
		v.SetValue(CPulseValueFullType(PVAL_INT), &n);
		values.SetSlotFromVariant("far", 0, v);
		values.SetSlotFromVariant("landed", 1, v);
		cursor->TakeOutflow(to, &values);
		return 0;
	};
	CPulseExecCursor* cursor = f.Start(kEntryChunk);
	EXPECT_TRUE(cursor->IsCompleted());
	EXPECT_EQ(f.m_Instance.Variable<int32>(0), 64);
	cursor->ReleaseIfFinished();
}

// The invokes of this chunk fail in different ways. A missing host and a failing function are
// logged and the cursor goes on to the next instruction; a missing cell ends the cursor, so the
// final store of 100 never happens.
TEST(PulseCursor, InvocationsReportWhatWentWrong)
{
	FlowFixture_t f;
	testsupport::CLogCapture log;
	// Result -2 has a meaning of its own, a missing target object, and gets its own message.
	// Another nonzero result, such as the 5 used below, is logged as a plain failure with its
	// code.
	LibBody(1) = [](CPulseExecCursor*, CPulseCell_Base*, CPulseArgumentList*, CPulseArgumentList*) { return -2; };
	CPulseExecCursor* cursor = f.Start(kInvokeChunk);
	EXPECT_TRUE(log.Has("Could not execute 'CTestCursorLib::Call3' because this graph domain does not support the "
						"required IPulseHost"))
		<< log.All();
	EXPECT_TRUE(log.Has("Did not execute 'CTestCursorLib::Call1' because the 'Target' object was missing"));
	// The cell of the third invoke is missing: the cursor fails there and the rest never runs.
	EXPECT_TRUE(cursor->IsCompleted());
	EXPECT_EQ(f.m_Instance.Variable<int32>(0), 0);
	cursor->ReleaseIfFinished();

	LibBody(1) = [](CPulseExecCursor*, CPulseCell_Base*, CPulseArgumentList*, CPulseArgumentList*) { return 5; };
	f.Start(kInvokeChunk)->ReleaseIfFinished();
	EXPECT_TRUE(log.Has("Invoke 'CTestCursorLib::Call1' failed with code 5"));
}

// Requirement cells create criteria blocks that stay pending on the cursor until an outflow
// collects them. Collecting looks them up by cell and stored position, and the cursor returns
// whatever is still pending when it is destroyed.
TEST(PulseCursor, PendingRequirementCriteriaGoBackToTheirCells)
{
	FlowFixture_t f;
	CTestRequirementCell* requirement = ReplaceCell<CTestRequirementCell>(f.m_Graph, 3);
	auto* cursor = new CPulseExecCursor(&f.m_Instance);
	void* first = cursor->CreateRequirementCriteria(requirement);
	void* second = cursor->CreateRequirementCriteria(requirement);
	EXPECT_EQ(requirement->m_nLive, 2);

	OutflowWithRequirements_t outflow;
	// The same cell is listed three times, each time with a different position: 1 finds the second
	// block, 5 lies outside the two pending blocks and is skipped, and the third id has no
	// position and is skipped too. So one block is found.
	outflow.m_RequirementNodeIDs.AddToTail(63);
	outflow.m_RequirementNodeIDs.AddToTail(63);
	outflow.m_RequirementNodeIDs.AddToTail(63);
	// Positions from stored data: one past the pending list, and a third id without a position.
	outflow.m_nCursorStateBlockIndex.AddToTail(1);
	outflow.m_nCursorStateBlockIndex.AddToTail(5);
	CUtlVector<void*> found;
	cursor->CollectRequirementCriteria(outflow, "testcriteria_t", &found);
	ASSERT_EQ(found.Count(), 1);
	EXPECT_EQ(found[0], second);
	found.RemoveAll();
	// The criteria type must match as well: the same outflow asked for another type yields
	// nothing, even though position 1 holds a block.
	cursor->CollectRequirementCriteria(outflow, "OtherCriteria_t", &found);
	EXPECT_EQ(found.Count(), 0);
	(void)first;

	// Destroyed while still pending: both blocks are given back.
	cursor->ReleaseIfFinished();
	EXPECT_EQ(requirement->m_nLive, 0);
}

namespace
{
// Returns the text even when nothing was saved, in which case it is that of an empty table; the
// result of SaveCursor goes to the caller through `saved`. The root must be a table because the
// cursor writes its members into it.
std::string SavedText(const CPulseExecCursor& cursor, bool* saved)
{
	KeyValues3 root;
	root.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&root);
	*saved = cursor.SaveCursor(&context);
	context.PopValue();
	CUtlString text, error;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&root, &error, &text)) << error.Get();
	return text.Get();
}

// Returns what LoadCursor answers. Damage that does not stop the load shows up in `errors` alone,
// so a true result does not mean the text was read without complaints.
bool LoadText(CPulseExecCursor& cursor, const std::string& text, IPulseReloadListener* listener = nullptr,
	std::string* errors = nullptr)
{
	KeyValues3 root;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&root, &error, text.c_str())) << error.Get();
	CKV3TransferLoadContext context;
	if (listener)
		context.AddInterface(KV3TI_PulseReloadListener, listener);
	context.PushValue(&root);
	const bool loaded = cursor.LoadCursor(&context);
	context.PopValue();
	if (errors)
		*errors = context.GetErrorText().Get() ? context.GetErrorText().Get() : "";
	return loaded;
}

// Binary mode keeps line endings as stored, which matters because the text is compared exactly. A
// file that cannot be opened gives an empty string, which the callers notice through their
// comparison or search.
std::string ReadData(const char* name)
{
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR "/data/") + name, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}
} // namespace

// Covers the whole round trip: a cursor waits inside a called method with a caller frame, an
// observer, a tag, a child result and a cancel mark, is saved, loaded into a second instance,
// saved again, and then both are resumed and must reach the same value.
TEST(PulseCursorState, ASuspendedCursorSavesLoadsAndResumesTheSame)
{
	FlowFixture_t f;
	CRecordingPulseSystem system;
	system.m_nSavedSystemState = 12;
	// Resuming at instruction 1 of the method continues just after the invoke that suspended it.
	// The argument 21 must have survived in its register for the ADD_INT there to give 42.
	f.m_pPark->m_Resume.m_nDestChunk = 6;
	f.m_pPark->m_Resume.m_nInstruction = 1;
	CPulseExecCursor* cursor = f.Start(kParkChunk);
	ASSERT_TRUE(cursor->IsYielded());
	ASSERT_EQ(cursor->GetFrameStack().Count(), 1);
	auto* observer = new CPulseExecCursor(&f.m_Instance);
	cursor->RegisterObserver(*observer);
	CPulseVariant tagValue;
	const float where = 2.5f;
	tagValue.SetValue(CPulseValueFullType(PVAL_FLOAT), &where);
	cursor->AddTag("Patrol", tagValue, 1);
	cursor->GetResultSet().Add(9, PulseCursorExecResult_t::Failed);
	// This priority marks the wait without ending it, so it can be saved as part of the suspended
	// state.
	cursor->RequestCancel(PulseCursorCancelPriority_t::CancelOnSucceeded);
	cursor->EditYieldState()->m_nYieldToken = 41; // tokens are process-wide; fix it for the expected text

	bool saved = false;
	const std::string text = SavedText(*cursor, &saved);
	ASSERT_TRUE(saved);
	// QUARN_REGENERATE_EXPECTED=1 rewrites the expected file (review the difference before committing it).
	if (getenv("QUARN_REGENERATE_EXPECTED"))
		std::ofstream(std::string(QUARN_TEST_SOURCE_DIR "/data/cursor_saved.kv3"), std::ios::binary) << text;
	EXPECT_EQ(text, ReadData("cursor_saved.kv3"));

	CTestCursorInstance fresh(&f.m_Graph, 7u);
	// A new cursor here would be numbered 50, so finding the original id on the restored one shows
	// that it came from the text. The instance keeps graph id 7, so handles saved with that id
	// still fit.
	fresh.m_nNextCursorId = 50;
	auto* restored = new CPulseExecCursor(&fresh);
	ASSERT_TRUE(LoadText(*restored, text));
	EXPECT_EQ(restored->GetCursorID(), cursor->GetCursorID());
	EXPECT_TRUE(restored->IsYieldedAtCell(f.m_pPark));
	EXPECT_EQ(restored->GetYieldToken().m_Value, 41);
	EXPECT_EQ(restored->GetYieldState()->m_nRequestedCancel, PulseCursorCancelPriority_t::CancelOnSucceeded);
	EXPECT_EQ(system.m_LoadedSystemState, 12);
	ASSERT_NE(restored->GetControlStorage(), nullptr);
	EXPECT_TRUE(restored->HasTag("patrol", tagValue));
	EXPECT_EQ(restored->GetControlStorage()->m_ObserverCursors[0], cursor->GetControlStorage()->m_ObserverCursors[0]);
	ASSERT_EQ(restored->GetResultSet().m_Results.Count(), 1);
	EXPECT_EQ(restored->GetResultSet().m_Results[0].m_nResult, PulseCursorExecResult_t::Failed);
	bool again = false;
	// Saving the restored cursor must give the very same text; a member that is written but not
	// read back would show up here as a difference.
	EXPECT_EQ(SavedText(*restored, &again), text);

	// Both go on alike: the parked method returns twice its argument to the caller, which stores the sum.
	cursor->RequestCancel(PulseCursorCancelPriority_t::None);
	// The marks are cleared directly in the yield state of both cursors. With CancelOnSucceeded
	// still set, the wakes below would end them as canceled instead of resuming them.
	cursor->EditYieldState()->m_nRequestedCancel = PulseCursorCancelPriority_t::None;
	restored->EditYieldState()->m_nRequestedCancel = PulseCursorCancelPriority_t::None;
	cursor->WakeYieldingCell(0, 0);
	restored->WakeYieldingCell(0, 0);
	system.DeliverResumes();
	EXPECT_EQ(f.m_Instance.Variable<int32>(0), 21 * 2 + 21);
	// In each instance the method returns 42 to its caller frame and the caller adds its own 21,
	// so 63 also proves that the saved frame kept both its register and its place after the call.
	EXPECT_EQ(fresh.Variable<int32>(0), 21 * 2 + 21);
	observer->ReleaseIfFinished();
}

// A cursor keeps each observer once, in the order they registered, however many there are; a loaded state
// replaces the list, and what registers after it is checked against the loaded list, not the one it replaced.
TEST(PulseCursorState, ObserversRegisterOnceInOrderAndALoadedListReplacesTheOld)
{
	FlowFixture_t f;
	CPulseExecCursor* cursor = f.Start(kParkChunk);
	CPulseExecCursor* other = f.Start(kParkChunk);
	ASSERT_TRUE(cursor->IsYielded() && other->IsYielded());
	std::vector<CPulseExecCursor*> watchers;
	for (int i = 0; i < 40; ++i)
		watchers.push_back(new CPulseExecCursor(&f.m_Instance));
	// The first round adds all 40; the second finds each one already registered and must change
	// neither the count nor the order.
	for (int round = 0; round < 2; ++round)
		for (CPulseExecCursor* watcher : watchers)
			cursor->RegisterObserver(*watcher);
	ASSERT_EQ(cursor->GetControlStorage()->m_ObserverCursors.Count(), 40);
	for (int i = 0; i < 40; ++i)
		EXPECT_EQ(cursor->GetControlStorage()->m_ObserverCursors[i].m_nCursorID, watchers[size_t(i)]->GetCursorID());

	// The same cursor waiting anew is another handle (a new token) and registers again.
	watchers[3]->YieldAt(f.m_pPark);
	cursor->RegisterObserver(*watchers[3]);
	cursor->RegisterObserver(*watchers[3]);
	ASSERT_EQ(cursor->GetControlStorage()->m_ObserverCursors.Count(), 41);
	EXPECT_EQ(cursor->GetControlStorage()->m_ObserverCursors[40], PulseCursorHandle::Make(watchers[3]));

	// Load a list of one into a ready cursor that had one: the place now holds the loaded observer.
	auto* first = new CPulseExecCursor(&f.m_Instance);
	auto* second = new CPulseExecCursor(&f.m_Instance);
	auto* target = new CPulseExecCursor(&f.m_Instance);
	// The target starts with `first` as its observer, while the text loaded into it lists
	// `second`. Afterwards `second` must count as known and `first` as new; a lookup still based
	// on the old list would get both wrong.
	target->RegisterObserver(*first);
	other->RegisterObserver(*second);
	bool saved = false;
	const std::string text = SavedText(*other, &saved);
	ASSERT_TRUE(saved);
	ASSERT_TRUE(LoadText(*target, text));
	ASSERT_EQ(target->GetControlStorage()->m_ObserverCursors.Count(), 1);
	target->RegisterObserver(*second);
	EXPECT_EQ(target->GetControlStorage()->m_ObserverCursors.Count(), 1);
	target->RegisterObserver(*first);
	ASSERT_EQ(target->GetControlStorage()->m_ObserverCursors.Count(), 2);
	EXPECT_EQ(target->GetControlStorage()->m_ObserverCursors[0].m_nCursorID, second->GetCursorID());
	EXPECT_EQ(target->GetControlStorage()->m_ObserverCursors[1].m_nCursorID, first->GetCursorID());

	// This watcher is still waiting, so its yield has to be ended before ReleaseIfFinished can
	// free it with the others.
	watchers[3]->EndYield();
	for (CPulseExecCursor* watcher : watchers)
		watcher->ReleaseIfFinished();
	first->ReleaseIfFinished();
	second->ReleaseIfFinished();
}

// A caller frame only ever waits at a call site. A damaged saved stack whose frame names a yielding cell (another
// one, or the very cell the cursor waits at) drops the stack and keeps the suspension the active frame restored:
// its cell, its token and its cell state.
TEST(PulseCursorState, ACallerFrameAtAYieldingCellKeepsTheActiveSuspension)
{
	const std::string text = ReadData("cursor_saved.kv3");
	const std::string caller = "node_id = 91\n\t\t\tport_name = \"Park\"";
	ASSERT_NE(text.find(caller), std::string::npos);
	// Editor ids of the two yielding cells: 60 is the other one, and 64 is the cell at which the
	// saved cursor waits.
	const char* stackedAt[] = {"60", "64"};
	for (const char* node : stackedAt)
	{
		SCOPED_TRACE(node);
		FlowFixture_t f;
		std::string damaged = text;
		// The false frame brings its own token 3 and state 5. If loading it touched the active
		// wait, these would appear in place of 41 and 8. It also contains no "cell_info = 7", so
		// the search that follows still finds the entry of the active frame.
		damaged.replace(damaged.find(caller), caller.size(),
			std::string("node_id = ") + node + " port_name = \"CTestCursorLib::Call0\" yield_token = 3 cell_info = 5");
		damaged.replace(damaged.find("cell_info = 7"), 13, "cell_info = 8"); // not the state a new yield makes
		auto* restored = new CPulseExecCursor(&f.m_Instance);
		ASSERT_TRUE(LoadText(*restored, damaged));
		EXPECT_TRUE(restored->IsYieldedAtCell(f.m_pPark));
		EXPECT_EQ(restored->GetYieldToken().m_Value, 41);
		ASSERT_NE(restored->GetYieldCursorState(), nullptr);
		EXPECT_EQ(*static_cast<const int32*>(restored->GetYieldCursorState()), 8);
		EXPECT_EQ(restored->GetFrameStack().Count(), 0);
		EXPECT_EQ(f.m_Instance.m_Suspended.Count(), 1);
		// Counts the states of both cells together: one for the active wait and none left over
		// from the dropped frame, whichever cell it named.
		EXPECT_EQ(f.m_pYield->m_nStates + f.m_pPark->m_nStates, 1);
		restored->CompleteCursor(PulseCursorExecResult_t::Canceled);
	}
}

TEST(PulseCursorState, WhatIsNotSavedOrLoaded)
{
	FlowFixture_t f;
	// Only a suspended cursor saves.
	auto* ready = new CPulseExecCursor(&f.m_Instance);
	// Starts as true so that the false expected below must have been written by the save.
	bool saved = true;
	EXPECT_EQ(SavedText(*ready, &saved), "{}\n");
	EXPECT_FALSE(saved);

	CPulseExecCursor* parked = f.Start(kEntryChunk);
	const std::string text = SavedText(*parked, &saved);
	ASSERT_TRUE(saved);
	// No tags, observers or child results: no control storage.
	EXPECT_EQ(text.find("control_storage"), std::string::npos);
	// Loading into a cursor that is already suspended is refused.
	EXPECT_FALSE(LoadText(*parked, text));

	// A frame whose place the graph no longer has: the listener is told and the load fails.
	struct CListener final : IPulseReloadListener
	{
		void OnCursorRestoreFailed(CBasePulseGraphInstance*, PulseDocNodeID_t node) override { m_Nodes.push_back(node); }
		std::vector<int32> m_Nodes;
	} listener;
	std::string moved = text;
	// No cell in the graph has editor id 66, so the saved place cannot be found. The replacement
	// covers the 12 characters of "node_id = 60".
	moved.replace(moved.find("node_id = 60"), 12, "node_id = 66");
	auto* lost = new CPulseExecCursor(&f.m_Instance);
	testsupport::CLogCapture log;
	EXPECT_FALSE(LoadText(*lost, moved, &listener));
	EXPECT_EQ(listener.m_Nodes, std::vector<int32>{66});
	EXPECT_TRUE(log.Has("no yielding cell or landing pad (66:CTestCursorLib::Call0)")) << log.All();
	// The failed load left the cursor without a suspension, so it can be released like one that
	// never ran.
	EXPECT_TRUE(lost->ReleaseIfFinished());

	// A cell that cannot read its state ends the suspension it began.
	f.m_pYield->m_bFailLoad = true;
	auto* refused = new CPulseExecCursor(&f.m_Instance);
	EXPECT_FALSE(LoadText(*refused, text, &listener));
	EXPECT_FALSE(refused->IsYielded());
	// The one still listed is `parked`; the refused cursor was taken out again when its suspension
	// ended.
	EXPECT_EQ(f.m_Instance.m_Suspended.Count(), 1);
	EXPECT_TRUE(log.Has("error with cell state (60:CPulseCell_BaseYieldingInflow)")) << log.All();
	EXPECT_TRUE(refused->ReleaseIfFinished());
	f.m_pYield->m_bFailLoad = false;
	EXPECT_TRUE(ready->ReleaseIfFinished());
}

// A frame's register table that is no table is damaged: each live register read from it is reported (the load goes
// on with the registers at their zero values), so the caller's context does not answer success.
TEST(PulseCursorState, ARegisterTableThatIsNoTableIsReported)
{
	FlowFixture_t f;
	CPulseExecCursor* parked = f.Start(kEntryChunk);
	bool saved = false;
	const std::string text = SavedText(*parked, &saved);
	ASSERT_TRUE(saved);
	const size_t at = text.find("registers =");
	ASSERT_NE(at, std::string::npos);
	// The register table holds plain values, so the first closing brace after its opening one ends
	// it. The positions stay valid for each case because every case damages a fresh copy of the
	// text.
	const size_t open = text.find('{', at);
	const size_t close = text.find('}', open);
	ASSERT_NE(close, std::string::npos);
	// Guards the test itself: with no live register in the table there would be nothing to report,
	// and the cases below would prove nothing. Register 0 is live here, as it was written before
	// the invoke and is read after it.
	ASSERT_NE(text.substr(open, close - open).find('='), std::string::npos) << "the frame saves a live register";

	struct Case_t
	{
		const char* m_pszRegisters;
		const char* m_pszError; // "" when the load is clean
	};
	// Null counts as a table that is not there and raises no error, while an array or a number in
	// its place is reported with its type.
	const Case_t cases[] = {
		{"[ 1, 2 ]", "Class data is a 'array', not a table"},
		{"5", "Class data is a 'int', not a table"},
		{"null", ""},
	};
	for (const Case_t& c : cases)
	{
		std::string damaged = text;
		damaged.replace(open, close - open + 1, c.m_pszRegisters);
		auto* cursor = new CPulseExecCursor(&f.m_Instance);
		std::string errors;
		EXPECT_TRUE(LoadText(*cursor, damaged, nullptr, &errors)) << c.m_pszRegisters;
		if (*c.m_pszError)
			EXPECT_NE(errors.find(c.m_pszError), std::string::npos) << c.m_pszRegisters << ": " << errors;
		else
			EXPECT_EQ(errors, "") << c.m_pszRegisters;
		EXPECT_TRUE(cursor->IsYielded()) << c.m_pszRegisters;
		cursor->CompleteCursor(PulseCursorExecResult_t::Canceled);
	}
	parked->CompleteCursor(PulseCursorExecResult_t::Canceled);
}

namespace
{
// The flow graph with the caller chunk of "Park" widened by `extra` int registers that nothing reads.
std::string GraphWithWideCaller(int32 extra)
{
	std::string graph = kFlowGraph;
	const size_t ids = graph.find("m_InstructionEditorIDs = [ 90");
	// The last " ]" before the chunk's editor ids closes its register list, so the new entries are
	// inserted at the end of that list.
	const size_t close = graph.rfind(" ]", ids);
	std::string registers;
	for (int32 r = 3; r < 3 + extra; ++r)
		registers += ", { m_nReg = " + std::to_string(r) + " m_Type = \"PVAL_INT\" m_OriginName = \"w" +
			std::to_string(r) + "\" m_nWrittenByInstruction = 3 m_nLastReadByInstruction = 3 }";
	graph.insert(close, registers);
	return graph;
}

// The saved cursor with its stack replaced by `frames` (the text of its elements).
std::string WithStack(const std::string& text, const std::string& frames)
{
	// Relies on "system_state" following the stack directly in the saved text: everything between
	// the two keys is replaced. Text that lacks either key is not handled.
	const size_t from = text.find("stack =");
	const size_t to = text.find("system_state =");
	std::string out = text;
	out.replace(from, to - from, "stack = [ " + frames + " ]\n\t");
	return out;
}

// Leaves a comma after the last frame, which the KV3 reader accepts before the closing bracket and
// which lets callers append more frames directly.
std::string Repeated(const char* frame, int32 count)
{
	std::string out;
	for (int32 i = 0; i < count; ++i)
		out += std::string(frame) + ", ";
	return out;
}
} // namespace

// A stored caller frame is a few bytes, but it sets up its chunk's whole register block: a saved stack that repeats
// a frame of a wide chunk is refused once its frames would hold more than the load allows, and leaves no frame;
// stacks far deeper than any real call chain, or of a wide chunk a few frames deep, still load.
TEST(PulseCursorState, ALoadedStackIsBoundedByTheRegisterMemoryItsFramesHold)
{
	// A valid caller frame: 91 is the editor id of the call to "Park", and n = 21 is the register
	// that the caller reads after the call returns.
	const char* park = "{ node_id = 91 port_name = \"Park\" registers = { n = 21 } }";
	const char* atCell = "{ node_id = 64 port_name = \"CTestCursorLib::Call0\" }"; // drops the stack read so far
	const std::string saved = ReadData("cursor_saved.kv3");
	ASSERT_NE(saved.find("stack ="), std::string::npos);
	const std::string wide = GraphWithWideCaller(16000); // about 128 KB per frame
	struct Case_t
	{
		const char* m_pszName;
		bool m_bWide;
		std::string m_Frames;
		int32 m_nLoadedDepth; // -1: the load is refused
	};
	// At about 128 KB a frame, 600 frames need roughly 77 MB and exceed the limit of 64 MB, while
	// 4 need half a megabyte. In the third case 800 frames would be too many, but the one at a
	// cell drops the first 400 and their memory no longer counts, so 400 remain at about 51 MB.
	// The small chunk has 3 registers, so even 10000 of its frames stay far below the limit.
	const Case_t cases[] = {
		{"wide chunk, 600 frames", true, Repeated(park, 600), -1},
		{"wide chunk, 4 frames", true, Repeated(park, 4), 4},
		{"wide chunk, dropped in between", true, Repeated(park, 400) + atCell + ", " + Repeated(park, 400), 400},
		{"small chunk, 10000 frames", false, Repeated(park, 10000), 10000},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		FlowFixture_t f(c.m_bWide ? wide.c_str() : kFlowGraph);
		testsupport::CLogCapture log;
		auto* restored = new CPulseExecCursor(&f.m_Instance);
		const bool loaded = LoadText(*restored, WithStack(saved, c.m_Frames));
		EXPECT_EQ(loaded, c.m_nLoadedDepth >= 0);
		EXPECT_EQ(restored->GetFrameStack().Count(), c.m_nLoadedDepth < 0 ? 0 : c.m_nLoadedDepth);
		EXPECT_EQ(log.Has("WARNING: Pulse failed to restore yielded cursor - stack frames need more than 64 MB of "
						  "registers"),
			c.m_nLoadedDepth < 0)
			<< log.All();
		// A loaded cursor is suspended and has to be completed. A refused one must have no
		// suspension left, so that it can be released directly.
		if (restored->IsYielded())
			restored->CompleteCursor(PulseCursorExecResult_t::Canceled);
		else
			EXPECT_TRUE(restored->ReleaseIfFinished());
	}
}

TEST(PulseCursorState, CancelPrioritiesByNameOrNumber)
{
	struct Case_t
	{
		const char* m_pszText;
		PulseCursorCancelPriority_t m_nExpected;
	};
	// Names match without regard to case. Numbers are cut to an integer, so 3.9 gives 3, which is
	// HardCancel; true counts as 1, which is CancelOnSucceeded; null gives None.
	const Case_t cases[] = {{"\"SoftCancel\"", PulseCursorCancelPriority_t::SoftCancel},
		{"2", PulseCursorCancelPriority_t::SoftCancel}, {"3.9", PulseCursorCancelPriority_t::HardCancel},
		{"true", PulseCursorCancelPriority_t::CancelOnSucceeded}, {"null", PulseCursorCancelPriority_t::None},
		{"\"hardcancel\"", PulseCursorCancelPriority_t::HardCancel}};
	for (const Case_t& c : cases)
	{
		KeyValues3 value;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&value, &error, c.m_pszText)) << c.m_pszText;
		PulseCursorCancelPriority_t out = PulseCursorCancelPriority_t::None;
		LoadCancelPriority(value, &out);
		EXPECT_EQ(out, c.m_nExpected) << c.m_pszText;
	}
}

// Results of child cursors are stored as (subject id, result number) tables. On load every element makes an entry:
// a table reads its members (absent ones as 0), anything else keeps an entry for no subject; tables in the form
// of earlier saves (a cursor id and a result by name) still read.
TEST(PulseCursorState, ResultListsStoreSubjectAndResultNumber)
{
	PulseCursorResultSet results;
	results.Add(9, PulseCursorExecResult_t::Failed);
	results.Add(4, PulseCursorExecResult_t::Canceled);
	KeyValues3 stored(KV3_TYPE_TABLE);
	CKV3TransferSaveContext save;
	save.PushValue(&stored);
	results.Save(&save);
	save.PopValue();
	CUtlString text;
	SaveKV3Text_NoHeader(&stored, nullptr, &text);
	// Results are written as numbers, Failed as 2 and Canceled as 1, in the order in which they
	// were added.
	EXPECT_STREQ(text.Get(), "{\n\tm_Results =\n\t[\n\t\t{\n\t\t\tm_nSubjectID = 9\n\t\t\tm_nResult = 2\n\t\t},\n"
							 "\t\t{\n\t\t\tm_nSubjectID = 4\n\t\t\tm_nResult = 1\n\t\t},\n\t]\n}\n");

	KeyValues3 loadedText;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&loadedText, &error,
		"{ m_Results = [ { m_nSubjectID = 5 m_nResult = 1 }, { m_nResult = 2 }, 7, { m_nCursorID = 3 m_nResult = "
		"\"Failed\" }, { m_nSubjectID = 6 } ] }"))
		<< error.Get();
	PulseCursorResultSet loaded;
	loaded.Add(1, PulseCursorExecResult_t::Succeeded); // replaced by what is read
	CKV3TransferLoadContext load;
	load.PushValue(&loadedText);
	loaded.Load(&load);
	load.PopValue();
	// In the order of the elements: a complete table; one without a subject, which reads 0; the
	// bare 7, which keeps an entry for subject -1 with result 0; the earlier form with a name; and
	// one without a result, where 0 means Succeeded.
	const std::pair<int32, PulseCursorExecResult_t> expected[] = {{5, PulseCursorExecResult_t::Canceled},
		{0, PulseCursorExecResult_t::Failed}, {-1, PulseCursorExecResult_t::Succeeded},
		{3, PulseCursorExecResult_t::Failed}, {6, PulseCursorExecResult_t::Succeeded}};
	ASSERT_EQ(loaded.m_Results.Count(), 5);
	for (int32 i = 0; i < 5; ++i)
	{
		EXPECT_EQ(loaded.m_Results[i].m_nCursorID.m_Value, expected[i].first) << i;
		EXPECT_EQ(loaded.m_Results[i].m_nResult, expected[i].second) << i;
	}
}

// The instance is checked between instructions and not just at the start of a run. The function
// itself succeeds, so the poisoned flag is the one thing that can keep the chunk from returning 5
// + 5 = 10.
TEST(PulseCursor, AnInstancePoisonedDuringACallStopsTheRunBeforeTheNextInstruction)
{
	FlowFixture_t f;
	CTestCursorInstance* instance = &f.m_Instance;
	LibBody(0) = [instance](CPulseExecCursor*, CPulseCell_Base*, CPulseArgumentList*, CPulseArgumentList*) {
		instance->m_bPoisoned = true;
		return 0;
	};
	CPulseVariant result;
	PulseCursorRunArgs args;
	args.m_pReturnValue = &result;
	auto* cursor = new CPulseExecCursor(&f.m_Instance);
	cursor->RunCursor(kEntryChunk, 0, &args);
	EXPECT_TRUE(cursor->IsCompleted());
	// RETURN_VALUE would have set the result.
	EXPECT_FALSE(result.IsValid());
	cursor->ReleaseIfFinished();
}

namespace
{
// Stands in for both the saving and the loading interface. They declare the same method, so the
// single override serves both, and the direction is chosen by the factor or the divisor.
struct CIdMap final : IPulseInstanceSaveAPI, IPulseInstanceLoadAPI
{
	PulseGraphInstanceID_t MapGraphInstanceID(PulseGraphInstanceID_t id) override
	{
		// Integer arithmetic: with factor 10 the live id 7 is stored as 70, and with divisor 10
		// the stored 70 becomes 7 again. The divisor must not be 0.
		return id.m_Value * m_nFactor / m_nDivisor;
	}
	uint32 m_nFactor = 1, m_nDivisor = 1;
};
} // namespace

TEST(PulseCursorState, GraphInstanceHandlesGoThroughTheInstanceApis)
{
	CIdMap toStored;
	toStored.m_nFactor = 10;
	KeyValues3 root;
	root.SetToEmptyTable();
	CKV3TransferSaveContext save;
	// The class has two interface bases that can lie at different addresses, so the cast selects
	// the one that belongs to this key.
	save.AddInterface(KV3TI_PulseInstanceSave, static_cast<IPulseInstanceSaveAPI*>(&toStored));
	save.PushValue(&root);
	PulseCursorHandle handle;
	handle.m_hGraph.m_nGraphID = 7u;
	handle.m_nCursorID = 3;
	handle.m_nYieldToken = 12;
	SaveCursorHandle(handle, &save);
	save.PopValue();
	CUtlString text, error;
	ASSERT_TRUE(SaveKV3Text_NoHeader(&root, &error, &text));
	// The graph id is mapped on its way out, while the cursor id and the token are stored as they
	// are.
	EXPECT_STREQ(text.Get(), "{\n\tm_hGraph =\n\t{\n\t\tm_nGraphID = 70\n\t}\n\tm_nCursorID = 3\n\tm_nYieldToken = 12\n}\n");

	CIdMap toLive;
	toLive.m_nDivisor = 10;
	CKV3TransferLoadContext load;
	load.AddInterface(KV3TI_PulseInstanceLoad, static_cast<IPulseInstanceLoadAPI*>(&toLive));
	load.PushValue(&root);
	PulseCursorHandle loaded;
	LoadCursorHandle(loaded, &load);
	load.PopValue();
	EXPECT_EQ(loaded, handle);

	// A graph handle that is no table reads 0 and is reported.
	KeyValues3 number;
	number.SetInt(5);
	CKV3TransferLoadContext odd;
	odd.PushValue(&number);
	PulseGraphInstanceHandle graph;
	// Set to something other than 0 first, so the 0 expected below must come from the load and not
	// from a handle left untouched.
	graph.m_nGraphID = 9u;
	LoadGraphInstanceHandle(graph, &odd);
	EXPECT_EQ(graph.m_nGraphID.m_Value, 0u);
	EXPECT_NE(std::string(odd.GetErrorText().Get()).find("not a table"), std::string::npos) << odd.GetErrorText().Get();
}

namespace
{
// An array variable's elements as numbers (int or float elements).
std::vector<double> ArrayVariableValues(CTestCursorInstance& instance, const CPulseGraphDef& graph, int32 var)
{
	std::vector<double> out;
	auto* holder = static_cast<CPulseArrayBlock* const*>(instance.GetVariableStorage(var));
	const CPulseValueFullType* element = graph.GetVariableType(var)->GetElementType();
	if (!holder || !element || !(element->IsType(PVAL_INT) || element->IsType(PVAL_FLOAT)))
		return out;
	for (int32 i = 0; i < CPulseArrayBlock::Count(holder); ++i)
	{
		// The 4 is the size of one element and is right for both types let through above, int32
		// and float.
		const void* value = CPulseArrayBlock::GetElement(holder, i, 4);
		out.push_back(element->IsType(PVAL_INT) ? double(*static_cast<const int32*>(value))
												: double(*static_cast<const float*>(value)));
	}
	return out;
}
} // namespace

// The array library declares its arrays as arrays of any element: an array register reaches such a parameter as it
// is, so the function sees its elements and their type, and a result of the same array type comes back.
TEST(PulseCursor, ArrayRegistersReachParametersOfAnyArray)
{
	LinkPulseBaseCells();
	struct Case_t
	{
		const char* m_pszElement;
		const char* m_pszValues; // the variable's three elements
		const char* m_pszAppended;
		std::vector<double> m_Expected; // after the append
	};
	const Case_t cases[] = {
		{"PVAL_INT", "[ 1, 2, 3 ]", "9", {1, 2, 3, 9}},
		{"PVAL_FLOAT", "[ 1.5, 2.5, 3.5 ]", "9.5", {1.5, 2.5, 3.5, 9.5}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszElement);
		const std::string array = std::string("PVAL_ARRAY:") + c.m_pszElement;
		// The program reads A, stores its count in N, appends a constant to it and stores the
		// result in B. N starts at -1 and B empty, so neither expected value can be left over from
		// the defaults.
		const std::string text = std::string(R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
			{ m_nCode = "GET_VAR" m_nReg0 = 0 m_nVar = 0 },
			{ m_nCode = "LIBRARY_INVOKE" m_nInvokeBindingIndex = 0 },
			{ m_nCode = "SET_VAR" m_nReg0 = 1 m_nVar = 1 },
			{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 0 },
			{ m_nCode = "LIBRARY_INVOKE" m_nInvokeBindingIndex = 1 },
			{ m_nCode = "SET_VAR" m_nReg0 = 3 m_nVar = 2 },
			{ m_nCode = "RETURN_VOID" } ]
		  m_Registers = [ { m_nReg = 0 m_Type = ")") + array + R"(" m_OriginName = "a" },
			{ m_nReg = 1 m_Type = "PVAL_INT" m_OriginName = "n" },
			{ m_nReg = 2 m_Type = ")" + c.m_pszElement + R"(" m_OriginName = "e" },
			{ m_nReg = 3 m_Type = ")" + array + R"(" m_OriginName = "b" } ]
		  m_InstructionEditorIDs = [ 1, 2, 3, 4, 5, 6, 7 ] } ]
		m_Vars = [ { m_Name = "A" m_Type = ")" + array + R"(" m_DefaultValue = )" + c.m_pszValues + R"( },
			{ m_Name = "N" m_Type = "PVAL_INT" m_DefaultValue = -1 },
			{ m_Name = "B" m_Type = ")" + array + R"(" m_DefaultValue = [ ] } ]
		m_InvokeBindings = [
			{ m_RegisterMap = { m_Inparams = { a = 0 } m_Outparams = { retval = 1 } } m_FuncName = "CPulseArraylib::ArrayCount" m_nCellIndex = -1 m_nSrcChunk = 0 m_nSrcInstruction = 1 },
			{ m_RegisterMap = { m_Inparams = { a = 0 element = 2 } m_Outparams = { retval = 3 } } m_FuncName = "CPulseArraylib::ArrayAppend" m_nCellIndex = -1 m_nSrcChunk = 0 m_nSrcInstruction = 4 } ]
		m_Constants = [ { m_Type = ")" + c.m_pszElement + R"(" m_Value = )" + c.m_pszAppended + R"( } ] })";
		CPulseGraphDef graph;
		CUtlString error;
		ASSERT_TRUE(LoadGraph(graph, text.c_str(), &error)) << error.Get();
		CTestCursorInstance instance(&graph);
		auto* cursor = new CPulseExecCursor(&instance);
		cursor->RunCursor(0, 0);
		EXPECT_TRUE(cursor->ReleaseIfFinished());
		// The count is taken before the append, so it is 3. The cursor is already released here;
		// the results are read from the instance's variables.
		EXPECT_EQ(instance.Variable<int32>(1), 3);
		EXPECT_EQ(ArrayVariableValues(instance, graph, 2), c.m_Expected);
		// The variable's own array is shared with the register, not changed by the append.
		EXPECT_EQ(ArrayVariableValues(instance, graph, 0),
			std::vector<double>(c.m_Expected.begin(), c.m_Expected.end() - 1));
	}
}

// An array's block is laid out by its element type: an entry value of another element type reaches an array
// register converted element by element, or not at all, never as the other type's block read with this one's size.
TEST(PulseCursor, EntryArraysOfAnotherElementTypeAreConvertedIntoTheRegister)
{
	// No instruction writes register 0, so the array stored in the variable can come from the
	// entry arguments alone.
	const char* graphText = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "SET_VAR" m_nReg0 = 0 m_nVar = 0 },
		{ m_nCode = "RETURN_VOID" } ]
	  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_ARRAY:PVAL_INT" m_OriginName = "a" m_nLastReadByInstruction = 0 } ]
	  m_InstructionEditorIDs = [ 1, 2 ] } ]
	m_Vars = [ { m_Name = "A" m_Type = "PVAL_ARRAY:PVAL_INT" m_DefaultValue = [ ] } ] })";
	struct Case_t
	{
		const char* m_pszValue; // the entry value in its stored variant form
		std::vector<double> m_Expected;
	};
	// Each element is converted to int: booleans become 1 or 0, floats are cut toward zero (1.5 to
	// 1, -2.5 to -2), and a string that is no number gives 0 without affecting its neighbours.
	const Case_t cases[] = {
		{R"([ "PVAL_ARRAY:PVAL_INT", [ 4, 5 ] ])", {4, 5}},
		{R"([ "PVAL_ARRAY:PVAL_BOOL", [ true, false, true ] ])", {1, 0, 1}},
		{R"([ "PVAL_ARRAY:PVAL_FLOAT", [ 1.5, -2.5 ] ])", {1, -2}},
		{R"([ "PVAL_ARRAY:PVAL_STRING", [ "7", "x" ] ])", {7, 0}},
		{R"([ "PVAL_ARRAY:PVAL_VEC3", [ [ 1.0, 2.0, 3.0 ] ] ])", {}}, // no conversion: the register stays empty
	};
	PulseRegisterMap_t map;
	map.m_Outparams.SetToEmptyTable();
	// Connects the argument named "a" to register 0, the same name the argument list uses for its
	// slot below.
	map.m_Outparams.SetMemberInt("a", 0);
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszValue);
		CPulseGraphDef graph;
		CUtlString error;
		ASSERT_TRUE(LoadGraph(graph, graphText, &error)) << error.Get();
		KeyValues3 stored;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error, c.m_pszValue)) << error.Get();
		CPulseVariant value;
		// The stored form is a pair of type name and value, so the variant takes its element type
		// from the text and not from the register it will end up in.
		value.LoadFromKV3Standalone(stored);
		ASSERT_TRUE(value.GetType().IsType(PVAL_ARRAY));
		CPulseArgumentList args;
		args.Init(nullptr);
		ASSERT_TRUE(args.SetSlotFromVariant("a", 0, value));
		CTestCursorInstance instance(&graph);
		auto* cursor = new CPulseExecCursor(&instance);
		PulseCursorRunArgs run;
		run.m_pArgs = &args;
		run.m_pRegisterMap = &map;
		cursor->RunCursor(0, 0, &run);
		EXPECT_TRUE(cursor->ReleaseIfFinished());
		EXPECT_EQ(ArrayVariableValues(instance, graph, 0), c.m_Expected);
		// The run arguments point to this list, so it is released after the run has finished and
		// the cursor is gone.
		args.Release();
	}
}
