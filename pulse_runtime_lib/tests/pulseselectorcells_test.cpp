// Requirement and selector cells on the worked examples, per-instance limit counts, pending criteria, and the
// dispatch of observable-variable changes to listener cells.
#include "pulseinstancetestfixture.h"

#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <schemasystem/schemaregistration.h>

#include <map>
#include <string>
#include <vector>

using namespace pulseinstancetest;

namespace
{
const char* kSelectorGraph = R"({ m_DomainIdentifier = "BaseDomain"
	m_Chunks = [
		{ m_Instructions = [ { m_nCode = "RETURN_VOID" } ] },
		{ m_Instructions = [ { m_nCode = "RETURN_VOID" } ] },
		{ m_Instructions = [ { m_nCode = "RETURN_VOID" } ] },
		{ m_Instructions = [ { m_nCode = "RETURN_VOID" } ] },
		{ m_Instructions = [ { m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 }, { m_nCode = "SET_VAR" m_nReg0 = 0 m_nVar = 0 }, { m_nCode = "RETURN_VOID" } ]
		  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "k" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 1 } ] },
		{ m_Instructions = [ { m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 1 }, { m_nCode = "SET_VAR" m_nReg0 = 0 m_nVar = 0 }, { m_nCode = "RETURN_VOID" } ]
		  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "k" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 1 } ] },
		{ m_Instructions = [ { m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 2 }, { m_nCode = "SET_VAR" m_nReg0 = 0 m_nVar = 0 }, { m_nCode = "RETURN_VOID" } ]
		  m_Registers = [ { m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "k" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 1 } ] } ]
	m_Cells = [
		{ _class = "CPulseCell_IsRequirementValid" m_nEditorNodeID = 201 },
		{ _class = "CPulseCell_IsRequirementValid" m_nEditorNodeID = 202 },
		{ _class = "CPulseCell_IsRequirementValid" m_nEditorNodeID = 203 },
		{ _class = "CPulseCell_IsRequirementValid" m_nEditorNodeID = 204 },
		{ _class = "CPulseCell_IsRequirementValid" m_nEditorNodeID = 205 },
		{ _class = "CPulseCell_IsRequirementValid" m_nEditorNodeID = 206 },
		{ _class = "CPulseCell_IsRequirementValid" m_nEditorNodeID = 207 },
		{ _class = "CPulseCell_IsRequirementValid" m_nEditorNodeID = 208 },
		{ _class = "CPulseCell_LimitCount" m_nEditorNodeID = 209 },
		{ _class = "CPulseCell_PickBestOutflowSelector" m_nEditorNodeID = 210 m_OutflowList = { m_Outflows = [
			{ m_Connection = { m_nDestChunk = 1 m_nInstruction = 0 } m_RequirementNodeIDs = [ 201, 202 ] m_nCursorStateBlockIndex = [ 0, 1 ] },
			{ m_Connection = { m_nDestChunk = 2 m_nInstruction = 0 } m_RequirementNodeIDs = [ 203, 204, 205 ] m_nCursorStateBlockIndex = [ 2, 3, 4 ] },
			{ m_Connection = { m_nDestChunk = 3 m_nInstruction = 0 } m_RequirementNodeIDs = [ 206, 207, 208 ] m_nCursorStateBlockIndex = [ 5, 6, 7 ] } ] } },
		{ _class = "CPulseCell_InlineNodeSkipSelector" m_nEditorNodeID = 211 m_nFlowNodeID = 250 m_PassOutflow = { m_Outflows = [
			{ m_Connection = { m_nDestChunk = 1 m_nInstruction = 0 } m_RequirementNodeIDs = [ 201, 202 ] m_nCursorStateBlockIndex = [ 0, 1 ] },
			{ m_Connection = { m_nDestChunk = 2 m_nInstruction = 0 } m_RequirementNodeIDs = [ 209 ] m_nCursorStateBlockIndex = [ 8 ] } ] }
		  m_FailOutflow = { m_nDestChunk = 3 m_nInstruction = 0 } },
		{ _class = "CPulseCell_PickBestOutflowSelector" m_nEditorNodeID = 212 m_nCheckType = 1 m_OutflowList = { m_Outflows = [
			{ m_Connection = { m_nDestChunk = 1 m_nInstruction = 0 } m_RequirementNodeIDs = [ 201, 209 ] m_nCursorStateBlockIndex = [ 0, 8 ] },
			{ m_Connection = { m_nDestChunk = 2 m_nInstruction = 0 } m_RequirementNodeIDs = [ 202, 203 ] m_nCursorStateBlockIndex = [ 1, 99 ] } ] } },
		{ _class = "CPulseCell_Inflow_ObservableVariableListener" m_nEditorNodeID = 213 m_EntryChunk = 4 m_nBlackboardReference = 0 },
		{ _class = "CPulseCell_Inflow_ObservableVariableListener" m_nEditorNodeID = 214 m_EntryChunk = 5 m_nBlackboardReference = 1 },
		{ _class = "CPulseCell_Inflow_ObservableVariableListener" m_nEditorNodeID = 215 m_EntryChunk = 6 m_nBlackboardReference = 2 },
		{ _class = "CPulseCell_InlineNodeSkipSelector" m_nEditorNodeID = 216 m_nFlowNodeID = 251 } ]
	m_Vars = [ { m_Name = "Heard" m_Type = "PVAL_INT" m_DefaultValue = 0 } ]
	m_BlackboardReferences = [ { m_BlackboardResource = "" m_nNodeID = 5 }, { m_BlackboardResource = "other/board.zpulse" m_nNodeID = 5 },
		{ m_BlackboardResource = "" m_nNodeID = 6 } ]
	m_Constants = [ { m_Type = "PVAL_INT" m_Value = 1 }, { m_Type = "PVAL_INT" m_Value = 2 }, { m_Type = "PVAL_INT" m_Value = 3 } ] })";

class CRecordingListener final : public IPulseDebugListener
{
public:
	void OnNodeReached(CPulseExecCursor*, PulseDocNodeID_t) override {}
	void OnRequirementResult(CPulseExecCursor*, PulseDocNodeID_t node, bool passed) override
	{
		m_Results.push_back({node.m_Value, passed});
	}
	void OnCursorRunEnded(CPulseExecCursor*) override {}
	int32 OnBreak(CPulseExecCursor*, PulseDocNodeID_t, bool, const char*) override { return -1; }
	bool ShouldBreakOnWarnings() override { return false; }
	void OnDebugLog(CPulseExecCursor*, const char*) override {}
	void OnWarningLog(CPulseExecCursor*, const char*) override {}
	void OnGraphReloaded(CBasePulseGraphInstance*) override {}
	std::vector<std::pair<int32, bool>> m_Results;
};

struct SelectorFixture_t
{
	SelectorFixture_t() : m_Bound(kSelectorGraph, "pulse/selectors.zpulse")
	{
		m_pInstance = std::make_unique<CTestPulseGraphInstance>(&m_System);
		EXPECT_TRUE(m_pInstance->InitInstance(m_Bound.m_hGraph, nullptr, 90));
		m_pInstance->SetDebugListener(&m_Listener);
	}
	~SelectorFixture_t() { m_pInstance->SetDebugListener(nullptr); }

	template <class T>
	T* Cell(int32 index)
	{
		return dynamic_cast<T*>(m_Bound.m_Graph.m_Cells[index]);
	}

	// Runs the eight validity checks and the limit check on a fresh cursor, then the selector; answers the chunk the
	// cursor was sent to, or -1 when its flow ended.
	template <class Selector>
	int32 Select(int32 selector, const std::vector<bool>& valid)
	{
		CPulseExecCursor* cursor = m_pInstance->CreateCursor(nullptr);
		for (int32 i = 0; i < 8; ++i)
			Cell<CPulseCell_IsRequirementValid>(i)->CheckRequirement(cursor, i < int32(valid.size()) && valid[i]);
		Cell<CPulseCell_LimitCount>(8)->CheckRequirement(cursor);
		m_Listener.m_Results.clear();
		Cell<Selector>(selector)->ProcessSelector(cursor);
		const PulseCursorRequirementCriteria* pending = cursor->GetRequirementCriteria();
		EXPECT_TRUE(!pending || pending->m_Blocks.IsEmpty());
		const int32 chunk = cursor->IsCompleted() ? -1 : cursor->GetActiveFrame().m_nChunkIndex.m_Value;
		delete cursor;
		return chunk;
	}

	CTestPulseSystem m_System;
	CBoundGraph m_Bound;
	CRecordingListener m_Listener;
	std::unique_ptr<CTestPulseGraphInstance> m_pInstance;
};

const std::vector<bool> kAllValid(8, true);

TEST(PulseSelectorCells, BestExitTakesTheMostSpecificOrTheFirstQualifyingOutflow)
{
	SelectorFixture_t f;
	auto* best = f.Cell<CPulseCell_PickBestOutflowSelector>(9);
	EXPECT_EQ(f.Select<CPulseCell_PickBestOutflowSelector>(9, kAllValid), 2);
	// Every block is reported, and then the selector's own result under its node id.
	EXPECT_EQ(f.m_Listener.m_Results.size(), 9u);
	EXPECT_EQ(f.m_Listener.m_Results.back(), (std::pair<int32, bool>{210, true}));
	best->m_nCheckType = PulseBestOutflowRules_t::SORT_BY_OUTFLOW_INDEX;
	EXPECT_EQ(f.Select<CPulseCell_PickBestOutflowSelector>(9, kAllValid), 1);
	best->m_nCheckType = PulseBestOutflowRules_t::SORT_BY_NUMBER_OF_VALID_CRITERIA;

	// An outflow with one false validity requirement is never taken, however many others pass.
	std::vector<bool> valid = kAllValid;
	valid[4] = false;
	EXPECT_EQ(f.Select<CPulseCell_PickBestOutflowSelector>(9, valid), 3);
	// None qualifies: the flow ends and the selector reports false.
	EXPECT_EQ(f.Select<CPulseCell_PickBestOutflowSelector>(9, std::vector<bool>(8, false)), -1);
	EXPECT_EQ(f.m_Listener.m_Results.back(), (std::pair<int32, bool>{210, false}));
}

TEST(PulseSelectorCells, InlineSelectorTakesTheFirstPassingOutflowElseTheFailOutflow)
{
	SelectorFixture_t f;
	struct Case_t
	{
		bool m_bAnd;
		std::vector<bool> m_Valid;
		int32 m_nCommits;
		int32 m_nChunk;
	};
	const Case_t cases[] = {
		{false, {true, false}, 0, 1},  // one of two suffices without "and"
		{true, {true, false}, 0, 2},   // with "and" the next outflow (a limit at 0 of 1) is tried
		{true, {true, false}, 1, 3},   // the limit reached: the fail outflow
		{false, {false, false}, 0, 2}, //
	};
	for (const Case_t& c : cases)
	{
		SelectorFixture_t fresh;
		auto* cell = fresh.Cell<CPulseCell_InlineNodeSkipSelector>(10);
		cell->m_bAnd = c.m_bAnd;
		for (int32 i = 0; i < c.m_nCommits; ++i)
		{
			CPulseExecCursor* cursor = fresh.m_pInstance->CreateCursor(nullptr);
			fresh.Cell<CPulseCell_LimitCount>(8)->CommitStep(cursor);
			delete cursor;
		}
		EXPECT_EQ(fresh.Select<CPulseCell_InlineNodeSkipSelector>(10, c.m_Valid), c.m_nChunk)
			<< c.m_bAnd << " " << c.m_nCommits;
		EXPECT_EQ(fresh.m_Listener.m_Results.back().first, 250);
	}
	// No guarded outflow at all: false under the flow node id, and the unconnected fail outflow ends the flow.
	EXPECT_EQ(f.Select<CPulseCell_InlineNodeSkipSelector>(15, {}), -1);
	EXPECT_EQ(f.m_Listener.m_Results.back(), (std::pair<int32, bool>{251, false}));
}

TEST(PulseSelectorCells, ALimitReachedSkipsTheOutflowAndBlockPositionsOutsideThePendingListAreSkipped)
{
	SelectorFixture_t f;
	// Outflow 0: valid + limit (0 of 1); outflow 1 names block 99, which no check made.
	EXPECT_EQ(f.Select<CPulseCell_PickBestOutflowSelector>(11, kAllValid), 1);
	CPulseExecCursor* cursor = f.m_pInstance->CreateCursor(nullptr);
	f.Cell<CPulseCell_LimitCount>(8)->CommitStep(cursor);
	delete cursor;
	EXPECT_EQ(f.Select<CPulseCell_PickBestOutflowSelector>(11, kAllValid), 2);
}

TEST(PulseSelectorCells, CommitStepCountsPerInstanceAndLimitsCompareSigned)
{
	SelectorFixture_t f;
	auto second = std::make_unique<CTestPulseGraphInstance>(&f.m_System);
	ASSERT_TRUE(second->InitInstance(f.m_Bound.m_hGraph, nullptr, 91));
	auto* limit = f.Cell<CPulseCell_LimitCount>(8);
	for (CBasePulseGraphInstance* instance : {static_cast<CBasePulseGraphInstance*>(f.m_pInstance.get()),
			 static_cast<CBasePulseGraphInstance*>(f.m_pInstance.get()), static_cast<CBasePulseGraphInstance*>(second.get())})
	{
		CPulseExecCursor* cursor = instance->CreateCursor(nullptr);
		limit->CommitStep(cursor);
		delete cursor;
	}
	EXPECT_EQ(static_cast<CPulseCell_LimitCount::InstanceState_t*>(f.m_pInstance->GetCellInstanceState(limit))->m_nCurrentCount, 2);
	EXPECT_EQ(static_cast<CPulseCell_LimitCount::InstanceState_t*>(second->GetCellInstanceState(limit))->m_nCurrentCount, 1);

	for (int32 limitCount : {0, -3})
	{
		limit->m_nLimitCount = limitCount;
		CPulseExecCursor* cursor = second->CreateCursor(nullptr);
		static_cast<CPulseCell_LimitCount::InstanceState_t*>(second->GetCellInstanceState(limit))->m_nCurrentCount = -5;
		auto* criteria = static_cast<CPulseCell_LimitCount::Criteria_t*>(cursor->CreateRequirementCriteria(limit));
		ASSERT_NE(criteria, nullptr);
		EXPECT_TRUE(criteria->m_bLimitCountPasses);
		limit->CheckRequirement(cursor);
		const PulseCursorRequirementCriteria* pending = cursor->GetRequirementCriteria();
		ASSERT_EQ(pending->m_Blocks.Count(), 2);
		EXPECT_EQ(static_cast<CPulseCell_LimitCount::Criteria_t*>(pending->m_Blocks[1])->m_bLimitCountPasses,
			-5 < limitCount);
		// Pending blocks go back to their cells when the cursor goes (the sanitizer sees a leak otherwise).
		delete cursor;
	}
	limit->m_nLimitCount = 1;
}

// Requirement cells with criteria records of their own sizes, counting which class frees a block.
template <int32 Size>
class CTestSizedRequirement : public CPulseCell_BaseRequirement
{
public:
	struct Criteria_t
	{
		uint8 m_Bytes[Size] = {};
	};
	void* CreateCriteria() const override { return new Criteria_t(); }
	void DestroyCriteria(void* criteria) const override
	{
		++s_nDestroyed;
		delete static_cast<Criteria_t*>(criteria);
	}
	static inline int32 s_nDestroyed = 0;
};

class CTestSmallRequirement : public CTestSizedRequirement<1>
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestSmallRequirement);
	const char* GetClassNameText() const override { return "CTestSmallRequirement"; }
	const char* GetCriteriaClassName() const override { return "CTestSmallRequirement::Criteria_t"; }
};

class CTestLargeRequirement : public CTestSizedRequirement<64>
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestLargeRequirement);
	const char* GetClassNameText() const override { return "CTestLargeRequirement"; }
	const char* GetCriteriaClassName() const override { return "CTestLargeRequirement::Criteria_t"; }
};
} // namespace

SCHEMA_BEGIN_CLASS(CTestSmallRequirement)
SCHEMA_BASE(CPulseCell_BaseRequirement)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CTestLargeRequirement)
SCHEMA_BASE(CPulseCell_BaseRequirement)
SCHEMA_END_CLASS()

namespace
{
// Block positions and node ids come from the stored graph: a position holding another cell's block (of another
// criteria type) is not read as the named cell's, and a block goes back to the cell that made it, also when two
// cells share an editor node id.
TEST(PulseSelectorCells, CriteriaBlocksAreReadAndFreedAsTheirOwnCellsMadeThem)
{
	const char* graph = R"({ m_DomainIdentifier = "BaseDomain"
		m_Chunks = [ { m_Instructions = [ { m_nCode = "RETURN_VOID" } ] }, { m_Instructions = [ { m_nCode = "RETURN_VOID" } ] } ]
		m_Cells = [
			{ _class = "CPulseCell_IsRequirementValid" m_nEditorNodeID = 301 },
			{ _class = "CPulseCell_LimitCount" m_nEditorNodeID = 302 },
			{ _class = "CPulseCell_PickBestOutflowSelector" m_nEditorNodeID = 310 m_OutflowList = { m_Outflows = [
				{ m_Connection = { m_nDestChunk = 1 m_nInstruction = 0 } m_RequirementNodeIDs = [ 302 ] m_nCursorStateBlockIndex = [ 0 ] } ] } },
			{ _class = "CTestSmallRequirement" m_nEditorNodeID = 400 },
			{ _class = "CTestLargeRequirement" m_nEditorNodeID = 400 } ] })";
	CTestPulseSystem system;
	CBoundGraph bound(graph, "pulse/criteria.zpulse");
	CTestPulseGraphInstance instance(&system);
	ASSERT_TRUE(instance.InitInstance(bound.m_hGraph, nullptr, 91));
	const CUtlVector<CPulseCell_Base*>& cells = bound.m_Graph.m_Cells;

	// Block 0 is the validity check's (false); the outflow names the limit cell at that position.
	CPulseExecCursor* cursor = instance.CreateCursor(nullptr);
	dynamic_cast<CPulseCell_IsRequirementValid*>(cells[0])->CheckRequirement(cursor, false);
	dynamic_cast<CPulseCell_LimitCount*>(cells[1])->CheckRequirement(cursor);
	CUtlVector<void*> limits;
	cursor->CollectRequirementCriteria(
		dynamic_cast<CPulseCell_PickBestOutflowSelector*>(cells[2])->m_OutflowList.m_Outflows[0], "CPulseCell_LimitCount::Criteria_t",
		&limits);
	EXPECT_EQ(limits.Count(), 0);
	// So the limit passes and the outflow is taken.
	dynamic_cast<CPulseCell_PickBestOutflowSelector*>(cells[2])->ProcessSelector(cursor);
	EXPECT_FALSE(cursor->IsCompleted());
	EXPECT_EQ(cursor->GetActiveFrame().m_nChunkIndex.m_Value, 1);
	delete cursor;

	CTestSmallRequirement::s_nDestroyed = 0;
	CTestLargeRequirement::s_nDestroyed = 0;
	cursor = instance.CreateCursor(nullptr);
	ASSERT_NE(cursor->CreateRequirementCriteria(dynamic_cast<CPulseCell_BaseRequirement*>(cells[4])), nullptr);
	cursor->ReleaseRequirementCriteria();
	EXPECT_EQ(CTestSmallRequirement::s_nDestroyed, 0);
	EXPECT_EQ(CTestLargeRequirement::s_nDestroyed, 1);
	delete cursor;
}

TEST(PulseSelectorCells, StoredCheckTypeReadsByNameOrNumber)
{
	LinkPulseBaseCells();
	for (const char* text : {R"({ _class = "CPulseCell_PickBestOutflowSelector" m_nCheckType = "SORT_BY_OUTFLOW_INDEX" })",
			 R"({ _class = "CPulseCell_PickBestOutflowSelector" m_nCheckType = 1 })"})
	{
		KeyValues3 stored;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error, text));
		CKV3TransferLoadContext context;
		context.PushValue(&stored);
		CPulseCell_Base* cell = CreatePulseCellFromKV3(&context);
		context.PopValue();
		auto* selector = dynamic_cast<CPulseCell_PickBestOutflowSelector*>(cell);
		ASSERT_NE(selector, nullptr) << text;
		EXPECT_EQ(selector->m_nCheckType, PulseBestOutflowRules_t::SORT_BY_OUTFLOW_INDEX) << text;
		delete cell;
	}
}

// A host that drives a selector outside a graph run: it has no executing cursor, hands out the criteria blocks
// it was given per destination chunk, and records where the flow went.
class CSelectorHostWithoutCursor final : public IPulseHost_YieldingCursor
{
public:
	void EndFlow() override { m_nTaken = -1; }
	void CompleteCursor(PulseCursorExecResult_t) override {}
	void AddTag(const char*, const CPulseVariant&, int32) override {}
	bool HasTag(const char*, const CPulseVariant&) override { return false; }
	void RemoveTag(const char*, const CPulseVariant&) override {}
	void TakeOutflow(const CPulse_OutflowConnection& to, CPulseArgumentList*) override
	{
		m_nTaken = to.m_nDestChunk.m_Value;
	}
	PulseCursorHandle StartCursorAtOutflow(const CPulse_OutflowConnection&, CPulseArgumentList*,
		PulseCursorID_t*) override
	{
		return PulseCursorHandle();
	}
	CBasePulseGraphInstance* GetGraphInstance() override { return nullptr; }
	CBasePulseGraphInstance* GetOwningGraphInstance() override { return nullptr; }
	CPulseExecCursor* GetExecCursor() override { return nullptr; }
	CPulseExecCursor* GetYieldingExecCursor() override { return nullptr; }
	void CollectRequirementCriteria(const OutflowWithRequirements_t& outflow, const char* typeName,
		CUtlVector<void*>* out) override
	{
		const int32 chunk = outflow.m_Connection.m_nDestChunk.m_Value;
		if (std::string(typeName) == "CPulseCell_LimitCount::Criteria_t" && m_Limits.count(chunk))
			out->AddToTail(&m_Limits[chunk]);
		if (std::string(typeName) == "CPulseCell_IsRequirementValid::Criteria_t" && m_Valid.count(chunk))
			out->AddToTail(&m_Valid[chunk]);
	}
	void* CreateRequirementCriteria(CPulseCell_BaseRequirement*) override { return nullptr; }
	void YieldAt(CPulseCell_BaseYieldingInflow*) override {}
	bool CompleteYield(PulseCursorExecResult_t, const CPulse_OutflowConnection&, CPulseArgumentList*) override
	{
		return false;
	}

	std::map<int32, CPulseCell_LimitCount::Criteria_t> m_Limits;
	std::map<int32, CPulseCell_IsRequirementValid::Criteria_t> m_Valid;
	int32 m_nTaken = -2;
};

// Without an executing cursor there is nobody to report verdicts to, but the selection itself still runs on the
// blocks the host hands out: a spent limit skips its outflow, a failed validity skips it too.
TEST(PulseSelectorCells, SelectorsDecideWithoutAnExecutingCursorToReportTo)
{
	SelectorFixture_t f;
	struct Case_t
	{
		int32 m_nSelector;
		bool m_bFirstLimitPasses, m_bFirstValid, m_bSecondValid;
		int32 m_nTaken;
	};
	const Case_t cases[] = {
		{9, false, true, true, 2}, // best exit: the spent limit skips outflow 1 (chunk 1), the next one qualifies
		{9, true, true, false, 1},
		{9, false, true, false, 3},
		{11, false, true, true, 2}, // first qualifying: outflow 0 is out by its limit
		{11, true, false, true, 2},
		{11, false, false, false, -1}, // nothing qualifies: the flow ends
	};
	for (const Case_t& c : cases)
	{
		CSelectorHostWithoutCursor host;
		host.m_Limits[1].m_bLimitCountPasses = c.m_bFirstLimitPasses;
		host.m_Valid[1].m_bIsValid = c.m_bFirstValid;
		host.m_Valid[2].m_bIsValid = c.m_bSecondValid;
		if (auto* best = f.Cell<CPulseCell_PickBestOutflowSelector>(c.m_nSelector))
			best->ProcessSelector(&host);
		else
			ADD_FAILURE() << "cell " << c.m_nSelector << " is no best-exit selector";
		EXPECT_EQ(host.m_nTaken, c.m_nTaken) << c.m_nSelector << " " << c.m_bFirstLimitPasses << c.m_bFirstValid
											 << c.m_bSecondValid;
	}
	// The inline selector: its second outflow (chunk 2) carries the limit, a spent one sends the flow to the fail
	// outflow (chunk 3).
	for (const bool passes : {true, false})
	{
		CSelectorHostWithoutCursor host;
		host.m_Valid[1].m_bIsValid = false;
		host.m_Limits[2].m_bLimitCountPasses = passes;
		f.Cell<CPulseCell_InlineNodeSkipSelector>(10)->ProcessSelector(&host);
		EXPECT_EQ(host.m_nTaken, passes ? 2 : 3) << passes;
	}
}

// ---- observable notifications ----

TEST(PulseObservableDispatch, ListenersStartOnlyForTheirBoardAndVariable)
{
	SelectorFixture_t f;
	CBasePulseGraphInstance& instance = *f.m_pInstance;
	CPulseVariant previous, current;
	const int32 zero = 0, one = 1;
	previous.SetValue(CPulseValueFullType(PVAL_INT), &zero);
	current.SetValue(CPulseValueFullType(PVAL_INT), &one);
	// A listener id nobody knows is skipped; the instance's own listeners still hear.
	instance.GetObservableListeners().AddToTail(999u);
	struct Case_t
	{
		const char* m_pszBoard; // null: through OnObservableVariableChanged
		int32 m_nVariable;
		bool m_bReacted;
		int32 m_nHeard;
	};
	const Case_t cases[] = {{nullptr, 5, true, 1}, {nullptr, 7, false, 0}, {"other/board.zpulse", 5, true, 2},
		{"OTHER/board.zpulse", 6, false, 0}, {nullptr, 6, true, 3}};
	for (const Case_t& c : cases)
	{
		SetIntVar(instance, "Heard", 0);
		const bool reacted = c.m_pszBoard
			? instance.NotifyObservableListeners(Sym(c.m_pszBoard), c.m_nVariable, previous, current)
			: instance.OnObservableVariableChanged(c.m_nVariable, previous, current);
		EXPECT_EQ(reacted, c.m_bReacted) << (c.m_pszBoard ? c.m_pszBoard : "self") << " " << c.m_nVariable;
		EXPECT_EQ(IntVar(instance, "Heard"), c.m_nHeard) << (c.m_pszBoard ? c.m_pszBoard : "self") << " " << c.m_nVariable;
	}
}
} // namespace
