// The debugger hooks: breakpoints with conditions and log texts, steps, ending a flow from a stop, and stops after
// warnings and data breakpoints.
#include "pulsecursortestsystem.h"

#include <logtestsupport/logcapture.h>

using namespace pulsetest;

namespace
{
// Chunk 0 calls chunk 1 (a method doubling its argument) and stores the sum; chunk 2 has one node over two
// instructions and divides by zero.
const char* kDebugGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [
	{ m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 },
		{ m_nCode = "PULSE_CALL_SYNC" m_nChunk = 1 m_nDestInstruction = 0 m_nCallInfoIndex = 0 },
		{ m_nCode = "ADD_INT" m_nReg0 = 2 m_nReg1 = 1 m_nReg2 = 0 },
		{ m_nCode = "SET_VAR" m_nReg0 = 2 m_nVar = 0 },
		{ m_nCode = "RETURN_VOID" } ]
	  m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "n" m_nWrittenByInstruction = 0 },
		{ m_nReg = 1 m_Type = "PVAL_INT" m_OriginName = "result" m_nWrittenByInstruction = 1 },
		{ m_nReg = 2 m_Type = "PVAL_INT" m_OriginName = "total" m_nWrittenByInstruction = 2 } ]
	  m_InstructionEditorIDs = [ 30, 31, 32, 33, 34 ] },
	{ m_Instructions = [
		{ m_nCode = "ADD_INT" m_nReg0 = 1 m_nReg1 = 0 m_nReg2 = 0 },
		{ m_nCode = "RETURN_VALUE" m_nReg0 = 1 } ]
	  m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "a" m_nWrittenByInstruction = -1 },
		{ m_nReg = 1 m_Type = "PVAL_INT" m_OriginName = "twice" m_nWrittenByInstruction = 0 } ]
	  m_InstructionEditorIDs = [ 20, 21 ] },
	{ m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 1 },
		{ m_nCode = "DIV_FLOAT" m_nReg0 = 1 m_nReg1 = 0 m_nReg2 = 2 },
		{ m_nCode = "RETURN_VOID" } ]
	  m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_FLOAT" m_OriginName = "x" m_nWrittenByInstruction = 0 },
		{ m_nReg = 1 m_Type = "PVAL_FLOAT" m_OriginName = "q" m_nWrittenByInstruction = 1 },
		{ m_nReg = 2 m_Type = "PVAL_FLOAT" m_OriginName = "zero" m_nWrittenByInstruction = -1 } ]
	  m_InstructionEditorIDs = [ 5, 5, 6 ] } ]
	m_Cells = [ { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 61 } ]
	m_Vars = [ { m_Name = "Total" m_Type = "PVAL_INT" m_DefaultValue = 0 } ]
	m_CallInfos = [ { m_PortName = "Double" m_nEditorNodeID = 31 m_RegisterMap = { m_Inparams = { a = 0 } m_Outparams = { retval = 1 } } m_CallMethodID = 61 m_nSrcChunk = 0 m_nSrcInstruction = 1 } ]
	m_Constants = [ { m_Type = "PVAL_INT" m_Value = 21 }, { m_Type = "PVAL_FLOAT" m_Value = 3.0 } ] })";

class CRecordingListener final : public IPulseDebugListener
{
public:
	void OnNodeReached(CPulseExecCursor*, PulseDocNodeID_t node) override { m_Reached.push_back(node.m_Value); }
	void OnRequirementResult(CPulseExecCursor*, PulseDocNodeID_t, bool) override {}
	void OnCursorRunEnded(CPulseExecCursor*) override { ++m_nRunsEnded; }
	int32 OnBreak(CPulseExecCursor*, PulseDocNodeID_t node, bool afterEvent, const char* text) override
	{
		m_Breaks.push_back(node.m_Value);
		m_AfterEvent.push_back(afterEvent);
		m_Texts.push_back(text ? text : "<none>");
		const size_t i = m_Breaks.size() - 1;
		return i < m_Answers.size() ? m_Answers[i] : -1;
	}
	bool ShouldBreakOnWarnings() override { return m_bBreakOnWarnings; }
	void OnDebugLog(CPulseExecCursor*, const char* text) override { m_DebugLogs.push_back(text); }
	void OnWarningLog(CPulseExecCursor*, const char* text) override { m_WarningLogs.push_back(text); }
	void OnGraphReloaded(CBasePulseGraphInstance*) override {}

	std::vector<int32> m_Answers, m_Reached, m_Breaks;
	std::vector<bool> m_AfterEvent;
	std::vector<std::string> m_Texts, m_DebugLogs, m_WarningLogs;
	bool m_bBreakOnWarnings = false;
	int32 m_nRunsEnded = 0;
};

struct DebugFixture_t
{
	DebugFixture_t()
	{
		CUtlString error;
		EXPECT_TRUE(LoadGraph(m_Graph, kDebugGraph, &error)) << error.Get();
		ReplaceCell<CTestMethodCell>(m_Graph, 0)->m_Map.m_Outparams.SetToEmptyTable();
		static_cast<CTestMethodCell*>(m_Graph.m_Cells[0])->m_Map.m_Outparams.SetMemberInt("a", 0);
		m_Instance.m_pListener = &m_Listener;
	}
	// Runs chunk 0 to its end; answers the variable it stored.
	// The host's active log is the running cursor unless a log of the host's own is given.
	int32 Run(int32 chunk = 0, IPulseExecLog* hostLog = nullptr)
	{
		auto* cursor = new CPulseExecCursor(&m_Instance);
		m_System.m_pLog = hostLog ? hostLog : cursor;
		cursor->RunCursor(chunk, 0);
		m_System.m_pLog = nullptr;
		EXPECT_TRUE(cursor->IsCompleted());
		EXPECT_TRUE(cursor->ReleaseIfFinished());
		return m_Instance.Variable<int32>(0);
	}
	void Break(int32 node, const char* condition = "", const char* log = "", bool enabled = true)
	{
		PulseBreakpoint_t& breakpoint = m_System.m_Breakpoints[node];
		breakpoint.m_nId = uint32(node);
		breakpoint.m_Condition = condition;
		breakpoint.m_LogText = log;
		breakpoint.m_bEnabled = enabled;
	}

	CRecordingPulseSystem m_System;
	CRecordingListener m_Listener;
	CPulseGraphDef m_Graph;
	CTestCursorInstance m_Instance{&m_Graph};
};
} // namespace

TEST(PulseBreakpoints, ConditionsAndLogTexts)
{
	struct Case_t
	{
		const char* m_pszCondition;
		const char* m_pszLog;
		bool m_bEnabled;
		bool m_bStops;
		const char* m_pszLogged; // null: nothing logged
	};
	const Case_t cases[] = {
		{"", "", true, true, nullptr},
		{"Total == 0", "", true, true, nullptr},
		{"Total == 5", "", true, false, nullptr},
		{"Total ==", "", true, false, nullptr},		// does not parse: counts as false
		{"", "", false, false, nullptr},			// disabled
		{"Total == 0", "Total + 1", true, false, "Breakpoint Log [31] - 1"}, // a log breakpoint only logs
		{"", "Total +", true, false, "Breakpoint Log [31]"},
	};
	for (const Case_t& c : cases)
	{
		DebugFixture_t f;
		f.Break(31, c.m_pszCondition, c.m_pszLog, c.m_bEnabled);
		testsupport::CLogCapture log;
		EXPECT_EQ(f.Run(), 63);
		SCOPED_TRACE(std::string(c.m_pszCondition) + " / " + c.m_pszLog);
		EXPECT_EQ(f.m_Listener.m_Breaks, c.m_bStops ? std::vector<int32>{31} : std::vector<int32>{});
		if (c.m_pszLogged)
		{
			ASSERT_EQ(f.m_Listener.m_DebugLogs.size(), size_t(1));
			EXPECT_EQ(f.m_Listener.m_DebugLogs[0], c.m_pszLogged);
			EXPECT_TRUE(log.Has(c.m_pszLogged)) << log.All();
		}
		else
		{
			EXPECT_TRUE(f.m_Listener.m_DebugLogs.empty());
		}
	}
}

// A log breakpoint writes to whatever execution log the host has made active, a log of the host's own included.
TEST(PulseBreakpoints, LogTextsGoToTheHostsActiveLog)
{
	struct CBreakpointHostLog final : IPulseExecLog
	{
		void Warning(const char* text) override { m_Warnings.push_back(text); }
		void Debug(const char* text) override { m_Debug.push_back(text); }
		std::vector<std::string> m_Warnings, m_Debug;
	} host;
	DebugFixture_t f;
	f.Break(31, "", "Total + 1");
	testsupport::CLogCapture log;
	EXPECT_EQ(f.Run(0, &host), 63);
	EXPECT_EQ(host.m_Debug, std::vector<std::string>{"Breakpoint Log [31] - 1"});
	EXPECT_TRUE(host.m_Warnings.empty());
	EXPECT_FALSE(log.Has("Breakpoint Log")) << log.All();
}

TEST(PulseBreakpoints, StepsFollowTheCallDepth)
{
	struct Case_t
	{
		int32 m_nFirstAnswer;
		std::vector<int32> m_Expected;
	};
	// A breakpoint on the call node; the listener answers the first stop and then runs on... except that each
	// later stop answers the same as the first.
	const Case_t cases[] = {
		{0, {31, 20, 21, 32, 33, 34}}, // into: every new node
		{1, {31, 32, 33, 34}},		   // over: the same depth only
		{3, {31}},					   // run until a breakpoint
	};
	for (const Case_t& c : cases)
	{
		DebugFixture_t f;
		f.Break(31);
		f.m_Listener.m_Answers.assign(8, c.m_nFirstAnswer);
		EXPECT_EQ(f.Run(), 63);
		EXPECT_EQ(f.m_Listener.m_Breaks, c.m_Expected) << "answer " << c.m_nFirstAnswer;
	}

	// Out: from inside the call the next stop is back in the caller.
	DebugFixture_t f;
	f.Break(20);
	f.m_Listener.m_Answers = {2, -1};
	EXPECT_EQ(f.Run(), 63);
	EXPECT_EQ(f.m_Listener.m_Breaks, (std::vector<int32>{20, 32}));
}

TEST(PulseBreakpoints, EndingTheFlowFromAStop)
{
	// Inside the call: back to the caller without a return value, which then goes on after the call.
	DebugFixture_t inside;
	inside.Break(20);
	inside.m_Listener.m_Answers = {4};
	EXPECT_EQ(inside.Run(), 21);
	EXPECT_EQ(inside.m_Listener.m_Reached, (std::vector<int32>{30, 31, 20, 32, 33, 34}));

	// At the outermost frame the cursor completes: nothing after the stop runs.
	DebugFixture_t outer;
	outer.Break(30);
	outer.m_Listener.m_Answers = {4};
	EXPECT_EQ(outer.Run(), 0);
	EXPECT_EQ(outer.m_Listener.m_Reached, std::vector<int32>{30});
}

TEST(PulseBreakpoints, OneNodeOverTwoInstructionsStopsOnceAndWarningsStopAfterTheirInstruction)
{
	DebugFixture_t f;
	f.Break(5);
	f.m_Listener.m_bBreakOnWarnings = true;
	f.Run(2);
	EXPECT_EQ(f.m_Listener.m_Reached, (std::vector<int32>{5, 5, 6}));
	// The breakpoint once, then the warning of the division (after its instruction, with its text).
	EXPECT_EQ(f.m_Listener.m_Breaks, (std::vector<int32>{5, 5}));
	EXPECT_EQ(f.m_Listener.m_AfterEvent, (std::vector<bool>{false, true}));
	EXPECT_EQ(f.m_Listener.m_Texts[1], "Divide by zero!");
	EXPECT_EQ(f.m_Listener.m_WarningLogs, std::vector<std::string>{"Divide by zero!"});
	EXPECT_EQ(f.m_Listener.m_nRunsEnded, 1);
}

TEST(PulseBreakpoints, DataBreakpoints)
{
	DebugFixture_t f;
	f.m_Instance.Variable<int32>(0) = 5;
	auto* cursor = new CPulseExecCursor(&f.m_Instance);
	PulseBreakpoint_t breakpoint;
	breakpoint.m_LogText = "Total * 2";
	// A log text without a condition logs and stops.
	EXPECT_TRUE(cursor->EvaluateDataBreakpoint(breakpoint, 0));
	ASSERT_EQ(f.m_Listener.m_DebugLogs.size(), size_t(0)); // no active execution log: the channel has it
	breakpoint.m_LogText = "";
	breakpoint.m_Condition = "Total > 3";
	EXPECT_TRUE(cursor->EvaluateDataBreakpoint(breakpoint, 0));
	breakpoint.m_Condition = "Total > 7";
	EXPECT_FALSE(cursor->EvaluateDataBreakpoint(breakpoint, 0));
	breakpoint.m_Condition = "Total >";
	EXPECT_FALSE(cursor->EvaluateDataBreakpoint(breakpoint, 0));
	breakpoint.m_bEnabled = false;
	breakpoint.m_Condition = "";
	EXPECT_FALSE(cursor->EvaluateDataBreakpoint(breakpoint, 0));
	EXPECT_TRUE(cursor->ReleaseIfFinished());

	// A pending data breakpoint stops after the instruction that set it.
	CTestCursorLibScope lib;
	LibBody(0) = [](CPulseExecCursor* c, CPulseCell_Base*, CPulseArgumentList*, CPulseArgumentList*) {
		c->SetPendingDataBreakpoint(77);
		return 0;
	};
	const char* text = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "LIBRARY_INVOKE" m_nInvokeBindingIndex = 0 }, { m_nCode = "RETURN_VOID" } ]
		m_InstructionEditorIDs = [ 1, 2 ] } ]
		m_InvokeBindings = [ { m_FuncName = "CTestCursorLib::Call0" m_nSrcChunk = 0 m_nSrcInstruction = 0 } ] })";
	CPulseGraphDef graph;
	CUtlString error;
	ASSERT_TRUE(LoadGraph(graph, text, &error)) << error.Get();
	CTestCursorInstance instance(&graph);
	instance.m_pListener = &f.m_Listener;
	auto* data = new CPulseExecCursor(&instance);
	data->RunCursor(0, 0);
	ASSERT_EQ(f.m_Listener.m_Breaks, std::vector<int32>{77});
	EXPECT_EQ(f.m_Listener.m_Texts[0], "Data breakpoint hit");
	EXPECT_TRUE(data->ReleaseIfFinished());
}
