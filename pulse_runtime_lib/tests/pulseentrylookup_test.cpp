// Entry cells looked up by name, and the observable-variable listeners gathered, on a definition before and after
// Prepare: a prepared definition answers from what it indexed, and must answer as a walk of its cells does.
#include <gtest/gtest.h>
#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsequeuecells.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>

namespace
{
enum CellKind_t
{
	NONE,
	METHOD,
	EVENT,
	HOOK,
	LISTENER,
	WAIT,
};

struct CellSpec_t
{
	CellKind_t m_nKind;
	const char* m_pszName;
};

// Names shared across kinds and repeated in other letter case, a missing cell, cells of no entry kind, and an entry
// cell without a name (found by the empty name).
const CellSpec_t kCells[] = {
	{EVENT, "Spawn"},	// 0
	{METHOD, "spawn"},	// 1
	{NONE, nullptr},	// 2: no cell
	{EVENT, "SPAWN"},	// 3: the same event again, found after cell 0
	{HOOK, "OnTick"},	// 4
	{METHOD, "Use"},	// 5
	{METHOD, "use"},	// 6: the same method again
	{LISTENER, nullptr}, // 7
	{WAIT, nullptr},	// 8
	{LISTENER, nullptr}, // 9
	{METHOD, nullptr},	// 10: a method without a name
};

void Build(CPulseGraphDef& graph)
{
	LinkPulseBaseCells();
	for (const CellSpec_t& spec : kCells)
	{
		CPulseCell_Base* cell = nullptr;
		switch (spec.m_nKind)
		{
		case METHOD:
		{
			auto* method = new CPulseCell_Inflow_Method();
			MakePulseSymbol(method->m_MethodName, spec.m_pszName);
			cell = method;
			break;
		}
		case EVENT:
		{
			auto* handler = new CPulseCell_Inflow_EventHandler();
			MakePulseSymbol(handler->m_EventName, spec.m_pszName);
			cell = handler;
			break;
		}
		case HOOK:
		{
			auto* hook = new CPulseCell_Inflow_GraphHook();
			MakePulseSymbol(hook->m_HookName, spec.m_pszName);
			cell = hook;
			break;
		}
		case LISTENER: cell = new CPulseCell_Inflow_ObservableVariableListener(); break;
		case WAIT: cell = new CPulseCell_WaitForCursorsWithTag(); break;
		case NONE: break;
		}
		graph.m_Cells.AddToTail(cell);
	}
}

struct LookupCase_t
{
	CellKind_t m_nKind;
	const char* m_pszName;
	int32 m_nExpectedCell; // -1: none
};

const LookupCase_t kLookups[] = {
	{EVENT, "spawn", 0},
	{EVENT, "SpAwN", 0},
	{METHOD, "SPAWN", 1},
	{HOOK, "spawn", -1},
	{HOOK, "ontick", 4},
	{EVENT, "OnTick", -1},
	{METHOD, "USE", 5},
	{EVENT, "use", -1},
	{METHOD, "missing", -1},
	{METHOD, "", 10},
	{EVENT, "", -1},
};

const CPulseCell_Base* Lookup(const CPulseGraphDef& graph, const LookupCase_t& c)
{
	PulseSymbol_t name;
	MakePulseSymbol(name, c.m_pszName);
	switch (c.m_nKind)
	{
	case METHOD: return FindPulseMethodCell(graph, name);
	case EVENT: return FindPulseEventHandlerCell(graph, name);
	case HOOK: return FindPulseGraphHookCell(graph, name);
	default: return nullptr;
	}
}

void ExpectLookups(const CPulseGraphDef& graph, const char* when)
{
	for (const LookupCase_t& c : kLookups)
	{
		const CPulseCell_Base* expected = c.m_nExpectedCell >= 0 ? graph.m_Cells[c.m_nExpectedCell] : nullptr;
		EXPECT_EQ(Lookup(graph, c), expected) << when << ": kind " << int(c.m_nKind) << " '" << c.m_pszName << "'";
	}
}

TEST(PulseEntryLookup, NamesFindTheFirstCellOfTheirKindIgnoringCaseBeforeAndAfterPrepare)
{
	CPulseGraphDef graph;
	Build(graph);
	ExpectLookups(graph, "walked");
	CUtlString error;
	ASSERT_TRUE(graph.Prepare(&error)) << error.Get();
	ExpectLookups(graph, "prepared");
}

TEST(PulseEntryLookup, APreparedDefinitionKeepsItsListenersInCellOrder)
{
	CPulseGraphDef graph;
	Build(graph);
	EXPECT_EQ(graph.GetPreparedObservableListeners(), nullptr);
	CUtlString error;
	ASSERT_TRUE(graph.Prepare(&error)) << error.Get();
	const CUtlVector<CPulseCell_Base*>* kept = graph.GetPreparedObservableListeners();
	ASSERT_NE(kept, nullptr);
	ASSERT_EQ(kept->Count(), 2);
	EXPECT_EQ((*kept)[0], graph.m_Cells[7]);
	EXPECT_EQ((*kept)[1], graph.m_Cells[9]);
	CUtlVector<CPulseCell_Base*> walked;
	graph.FindCellsOfClass(kPulseObservableListenerClassName, walked);
	ASSERT_EQ(walked.Count(), kept->Count());
	for (int32 i = 0; i < walked.Count(); ++i)
		EXPECT_EQ(walked[i], (*kept)[i]);
}
} // namespace
