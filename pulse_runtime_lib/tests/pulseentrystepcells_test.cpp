// Entry-point cells (descriptions and interface entries) and the one-method step cells: debug log, public output,
// random values.
#include "pulseinstancetestfixture.h"

#include <keyvalues3/kv3transfercontext.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsestepcells.h>

#include <memory>
#include <set>
#include <string>

using namespace pulseinstancetest;

namespace
{
// Parses the text, puts the value on a load context and lets the cell factory choose the class
// from `_class`. The caller owns the result, which can be null after a failed load. The checks are
// EXPECTs because GoogleTest's ASSERT forms need a function returning void, so a caller still gets
// control after a failure.
std::unique_ptr<CPulseCell_Base> LoadCell(const char* text)
{
	LinkPulseBaseCells();
	KeyValues3 stored;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&stored, &error, text)) << error.Get();
	CKV3TransferLoadContext context;
	// The value is pushed by address. `stored` is declared before the context and is therefore
	// destroyed after it, and the push is matched by a pop once the cell has been made.
	context.PushValue(&stored);
	std::unique_ptr<CPulseCell_Base> cell(CreatePulseCellFromKV3(&context));
	context.PopValue();
	EXPECT_TRUE(context.IsOk()) << context.GetErrorText().Get();
	return cell;
}

// The blackboard index of a listener is a 16-bit number: a stored value that does not fit is narrowed with the cast
// report, like every other short index, rather than silently naming another reference.
TEST(PulseEntryPointCells, AListenerReadsItsBlackboardIndexAsAShortNumber)
{
	LinkPulseBaseCells();
	struct Case_t
	{
		const char* m_pszStored;
		int16 m_nExpected;
		const char* m_pszError; // "" when the load reports nothing
	};
	// Narrowing keeps the low 16 bits. 70000 - 65536 = 4464, and -40000 + 65536 = 25536, so a
	// negative stored number can come out positive. -1 fits and passes without a report.
	const Case_t cases[] = {
		{"5", 5, ""},
		{"-1", -1, ""},
		{"70000", 4464, "Cast of 70000 loses value information (returning 4464)"},
		{"-40000", 25536, "Cast of -40000 loses value information (returning 25536)"},
	};
	for (const Case_t& c : cases)
	{
		// The number is spliced in without quotes, so the parser sees a number and not a string.
		const std::string text = std::string(R"({ _class = "CPulseCell_Inflow_ObservableVariableListener" )") +
			"m_nBlackboardReference = " + c.m_pszStored + " }";
		// The load is written out here because LoadCell expects a context without errors, which
		// would fail the two narrowing cases.
		KeyValues3 stored;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error, text.c_str())) << error.Get();
		CKV3TransferLoadContext context;
		context.PushValue(&stored);
		std::unique_ptr<CPulseCell_Base> cell(CreatePulseCellFromKV3(&context));
		context.PopValue();
		// The dynamic_cast gives null both for a missing cell and for a cell of another class, so
		// the one assertion below covers both.
		const auto* listener = dynamic_cast<const CPulseCell_Inflow_ObservableVariableListener*>(cell.get());
		ASSERT_NE(listener, nullptr) << c.m_pszStored;
		EXPECT_EQ(listener->m_nBlackboardReference.m_Value, c.m_nExpected) << c.m_pszStored;
		if (*c.m_pszError)
			EXPECT_NE(std::string(context.GetErrorText().Get()).find(c.m_pszError), std::string::npos)
				<< c.m_pszStored << ": " << context.GetErrorText().Get();
		else
			EXPECT_TRUE(context.IsOk()) << c.m_pszStored << ": " << context.GetErrorText().Get();
	}
}

// Members left out of the stored text show their defaults: an unset entry chunk prints as -1 and
// an unset name as ''. Only the start of each description is compared, as rfind with position 0
// can match nowhere but at index 0.
TEST(PulseEntryPointCells, DescribeThemselves)
{
	struct Case_t
	{
		const char* m_pszStored;
		const char* m_pszText;
	};
	const Case_t cases[] = {
		{R"({ _class = "CPulseCell_Inflow_EventHandler" })", "CPulseCell_Inflow_EventHandler '' --> Chunk-1: "},
		{R"({ _class = "CPulseCell_Inflow_Method" m_MethodName = "Go" m_EntryChunk = 3 })",
			"CPulseCell_Inflow_Method 'Go' --> Chunk3: "},
		{R"({ _class = "CPulseCell_Inflow_GraphHook" m_HookName = "Tick" m_EntryChunk = 1 })",
			"CPulseCell_Inflow_GraphHook 'Tick' --> Chunk1: "},
		{R"({ _class = "CPulseCell_Inflow_EntOutputHandler" m_SourceEntity = "door" m_SourceOutput = "OnOpen" })",
			"CPulseCell_Inflow_EntOutputHandler 'door'.'OnOpen' --> Chunk-1: "},
		{R"({ _class = "CPulseCell_Inflow_ObservableVariableListener" m_bSelfReference = true })",
			"CPulseCell_Inflow_ObservableVariableListener 'self'.' (0)' --> Chunk-1: "},
	};
	for (const Case_t& c : cases)
	{
		std::unique_ptr<CPulseCell_Base> cell = LoadCell(c.m_pszStored);
		ASSERT_NE(cell, nullptr) << c.m_pszStored;
		CBufferString text;
		cell->GetDebugDescription(nullptr, text);
		// The register-map text follows; its form belongs to the definition dump.
		EXPECT_EQ(std::string(text.Get()).rfind(c.m_pszText, 0), 0u) << text.Get();
	}
}

// Both cells append to the same list, so the order of the two calls fixes the order of the
// entries: the method is entry 0 and the output handler entry 1.
TEST(PulseEntryPointCells, MethodsAndOutputHandlersJoinTheInterface)
{
	// The second argument has an empty name on purpose of the checks below: it must keep its place
	// between "a" and "c", with a name token of 0, instead of being dropped.
	std::unique_ptr<CPulseCell_Base> method = LoadCell(R"({ _class = "CPulseCell_Inflow_Method" m_MethodName = "Go"
		m_Description = "goes" m_bIsPublic = true m_ReturnType = "PVAL_INT"
		m_Args = [ { m_Name = "a" m_Type = "PVAL_INT" }, { m_Name = "" m_Type = "PVAL_FLOAT" }, { m_Name = "c" m_Type = "PVAL_BOOL" } ] })");
	std::unique_ptr<CPulseCell_Base> handler = LoadCell(
		R"({ _class = "CPulseCell_Inflow_EntOutputHandler" m_SourceEntity = "door" m_SourceOutput = "OnOpen" })");
	CUtlVector<PulseGraphInterfaceEntry_t> entries;
	method->AddGraphInterfaceEntries(entries);
	handler->AddGraphInterfaceEntries(entries);
	ASSERT_EQ(entries.Count(), 2);
	EXPECT_EQ(entries[0].m_nKind, 0);
	EXPECT_STREQ(entries[0].m_Name.Get(), "Go");
	EXPECT_STREQ(entries[0].m_pszDescription, "goes");
	EXPECT_TRUE(entries[0].m_bIsPublic);
	ASSERT_EQ(entries[0].m_Args.Count(), 3);
	EXPECT_STREQ(entries[0].m_Args[2].m_Name.Get(), "c");
	EXPECT_EQ(entries[0].m_Args[1].m_Name.GetToken(), 0u);
	// The handler has no name member of its own, so its entry is named from the source entity and
	// output joined by "::" plus a fixed suffix, and the description repeats that text.
	EXPECT_EQ(entries[1].m_nKind, 4);
	EXPECT_STREQ(entries[1].m_Name.Get(), "door::OnOpen (Entity Output Handler)");
	EXPECT_STREQ(entries[1].m_pszDescription, "door::OnOpen (Entity Output Handler)");
}

TEST(PulseStepCells, DebugLogWritesTheTextThenALineEnd)
{
	{
		// Lives in its own block so that this capture has ended before the next one starts. Text
		// and line end arrive as two entries of different severity, which a filter on severity
		// would separate.
		testsupport::CLogCapture log;
		CPulseCell_Step_DebugLog::Run("hello");
		ASSERT_EQ(log.m_Lines.size(), 2u);
		EXPECT_EQ(log.m_Lines[0].m_Text, "hello");
		EXPECT_EQ(log.m_Lines[0].m_Severity, LS_MESSAGE);
		EXPECT_EQ(log.m_Lines[1].m_Text, "\n");
		EXPECT_EQ(log.m_Lines[1].m_Severity, LS_WARNING);
	}
	// An empty message still writes its (empty) text and the line end.
	testsupport::CLogCapture log;
	CPulseCell_Step_DebugLog::Run("");
	ASSERT_EQ(log.m_Lines.size(), 2u);
	EXPECT_EQ(log.m_Lines[0].m_Text, "");
	EXPECT_EQ(log.m_Lines[1].m_Text, "\n");
}

// The host's active execution log takes the text, whatever kind of log it is, and the channel gets nothing.
TEST(PulseStepCells, DebugLogGoesToAnyActiveExecutionLog)
{
	// Records the two kinds of call in separate lists, so the test can tell that the text came
	// through Debug and not through Warning.
	struct CStepCellsHostLog final : IPulseExecLog
	{
		void Warning(const char* text) override { m_Warnings.push_back(text); }
		void Debug(const char* text) override { m_Debug.push_back(text); }
		std::vector<std::string> m_Warnings, m_Debug;
	} host;
	CTestPulseSystem system;
	// Run takes no log argument; the host's log is offered through the system object, which stays
	// alive for both calls below.
	system.m_pExecLog = &host;
	testsupport::CLogCapture log;
	CPulseCell_Step_DebugLog::Run("to the host");
	// A null text must reach the host as an empty string. Handing the null on would break the
	// recorder above, which builds a std::string from what it gets.
	CPulseCell_Step_DebugLog::Run(nullptr);
	EXPECT_TRUE(log.m_Lines.empty());
	EXPECT_EQ(host.m_Debug, (std::vector<std::string>{"to the host", ""}));
	EXPECT_TRUE(host.m_Warnings.empty());
}

// The record field after the host mask marks the methods that take open arguments: the public output's and the
// external call's "Run" pass on whatever values the graph hands them, and the validity check takes its verdict so.
// No library function and no other method carries it.
TEST(PulseStepCells, OnlyTheOpenArgumentMethodsCarryTheirRecordMark)
{
	LinkPulseBaseCells();
	const std::set<std::string> open = {"CPulseCell_Step_PublicOutput::Run", "CPulseCell_Step_CallExternalMethod::Run",
		"CPulseCell_IsRequirementValid::CheckRequirement"};
	std::set<std::string> marked;
	// Counts what the walk visits. The lower bound checked below shows that the absence of other
	// marks was established over a large set of functions.
	int32 functions = 0;
	for (const PulseBindingClass_t* c = GetPulseBindingRegistry(); c; c = c->m_pNext)
		for (int32 i = 0; i < c->m_nFunctionCount; ++i)
		{
			++functions;
			const PulseBindingFunction_t& f = c->m_pFunctions[i];
			EXPECT_LE(f.m_nMethodFlag, 1) << f.m_pszQualifiedName;
			if (f.m_nMethodFlag)
				marked.insert(f.m_pszQualifiedName);
		}
	EXPECT_GT(functions, 100);
	// Comparing whole sets fails in both directions: on a listed method that lost its mark and on
	// an unlisted one that gained it.
	EXPECT_EQ(marked, open);
}

// Both ends belong to the range, so a range of one value, 4 to 4, must give that value.
TEST(PulseStepCells, RandomValuesStayInTheirClosedRange)
{
	EXPECT_EQ(CPulseCell_Value_RandomInt::Eval(4, 4), 4);
	bool seen[2] = {};
	for (int32 i = 0; i < 200; ++i)
	{
		const int32 value = CPulseCell_Value_RandomInt::Eval(0, 1);
		// An ASSERT, since the value is used as an index into the two-element array right after
		// it.
		ASSERT_TRUE(value == 0 || value == 1);
		seen[value] = true;
		const float f = CPulseCell_Value_RandomFloat::Eval(-1.0f, 2.0f);
		EXPECT_GE(f, -1.0f);
		EXPECT_LE(f, 2.0f);
	}
	// Both ends must turn up within the 200 draws. With a fair draw, the chance of missing one of
	// them is 2 in 2^200.
	EXPECT_TRUE(seen[0] && seen[1]);
}

// The first run uses a new cell, whose output index is still -1. That index arrives at the
// instance as it is, so the cell does no range check of its own before it passes the index on.
TEST(PulseStepCells, PublicOutputReachesTheInstanceUnchanged)
{
	CTestPulseGraphInstance instance;
	CPulseCell_Step_PublicOutput cell;
	cell.Run(&instance, nullptr);
	cell.m_OutputIndex = 2;
	cell.Run(&instance, nullptr);
	ASSERT_EQ(instance.m_FiredOutputs.Count(), 2);
	EXPECT_EQ(instance.m_FiredOutputs[0], -1);
	EXPECT_EQ(instance.m_FiredOutputs[1], 2);
}
} // namespace
