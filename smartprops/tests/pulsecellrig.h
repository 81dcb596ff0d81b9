// A cursor for the smart-prop cell methods: it keeps the criteria records requirement cells leave for it, and
// records the evaluation state whenever a child flow starts and how the calling flow ends.
#pragma once

#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulserequirementoutflow.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseinstance.h>

#include <cstring>
#include <vector>

namespace smartproppulsetest
{
struct ChildRun_t
{
	int32 m_nDestChunk;
	std::vector<int32> m_Path;
	CTransform m_Transform;
	int32 m_nIndex;
	int32 m_nCount;
	float m_flPathParameter;
};

class CCellCursor final : public IPulseHost_YieldingCursor
{
public:
	explicit CCellCursor(CBasePulseGraphInstance* instance, CSmartPropEvaluationContext* context)
		: m_pInstance(instance), m_pContext(context)
	{
	}
	~CCellCursor() { Release(); }

	void EndFlow() override { ++m_nEndFlows; }
	void CompleteCursor(PulseCursorExecResult_t result) override { m_nCompleted = int(result); }
	void AddTag(const char*, const CPulseVariant&, int32) override {}
	bool HasTag(const char*, const CPulseVariant&) override { return false; }
	void RemoveTag(const char*, const CPulseVariant&) override {}
	void TakeOutflow(const CPulse_OutflowConnection&, CPulseArgumentList*) override {}
	PulseCursorHandle StartCursorAtOutflow(const CPulse_OutflowConnection& at, CPulseArgumentList*, PulseCursorID_t*) override
	{
		ChildRun_t run{at.m_nDestChunk.m_Value, {}, m_pContext->GetTransform(),
			m_pContext->GetLayoutValues().m_nInstanceIndex, m_pContext->GetLayoutValues().m_nInstanceCount,
			m_pContext->GetLayoutValues().m_flPathParameter};
		const SmartPropElementPath_t& path = m_pContext->GetElementPath();
		for (int i = 0; i < path.Count(); ++i)
			run.m_Path.push_back(path[i]);
		m_Runs.push_back(run);
		return PulseCursorHandle();
	}
	CBasePulseGraphInstance* GetGraphInstance() override { return m_pInstance; }
	CBasePulseGraphInstance* GetOwningGraphInstance() override { return m_pInstance; }
	CPulseExecCursor* GetExecCursor() override { return nullptr; }
	CPulseExecCursor* GetYieldingExecCursor() override { return nullptr; }
	// Records of the outflow's requirement cells, matched by editor node id and criteria class.
	void CollectRequirementCriteria(const OutflowWithRequirements_t& outflow, const char* criteriaTypeName,
		CUtlVector<void*>* out) override
	{
		for (int32 i = 0; i < outflow.m_RequirementNodeIDs.Count(); ++i)
			for (const Pending_t& p : m_Pending)
				if (p.m_nNode == outflow.m_RequirementNodeIDs[i].m_Value
					&& std::strcmp(p.m_pCell->GetCriteriaClassName(), criteriaTypeName) == 0)
					out->AddToTail(p.m_pRecord);
	}
	void* CreateRequirementCriteria(CPulseCell_BaseRequirement* cell) override
	{
		void* record = cell->CreateCriteria();
		m_Pending.push_back({cell->m_nEditorNodeID.m_Value, cell, record});
		return record;
	}
	void YieldAt(CPulseCell_BaseYieldingInflow*) override {}
	bool CompleteYield(PulseCursorExecResult_t, const CPulse_OutflowConnection&, CPulseArgumentList*) override
	{
		return false;
	}

	void Release()
	{
		for (const Pending_t& p : m_Pending)
			p.m_pCell->DestroyCriteria(p.m_pRecord);
		m_Pending.clear();
	}

	struct Pending_t
	{
		int32 m_nNode;
		CPulseCell_BaseRequirement* m_pCell;
		void* m_pRecord;
	};
	CBasePulseGraphInstance* m_pInstance;
	CSmartPropEvaluationContext* m_pContext;
	std::vector<Pending_t> m_Pending;
	std::vector<ChildRun_t> m_Runs;
	int m_nEndFlows = 0;
	int m_nCompleted = -1;
};

// A context, its output and a smart-prop instance serving both, with the cell's own element id on the path.
struct CellRig_t
{
	explicit CellRig_t(const CUtlVector<SmartPropElementAction_t>* actions = nullptr, int32 elementId = 1)
		: m_Context(nullptr, actions, &m_Parts), m_Instance(&m_Context, &m_Parts), m_Cursor(&m_Instance, &m_Context)
	{
		m_Context.PushElementId(elementId);
	}
	CSmartPropPartSet m_Parts;
	CSmartPropEvaluationContext m_Context;
	CPulseGraphInstance_SmartPropEval m_Instance;
	CCellCursor m_Cursor;
};

// Appends an outflow to chunk `chunk` placing element `destination`, guarded by the requirement cells of the given
// editor node ids.
template <class List>
void AddOutflow(List& list, int32 chunk, int32 destination, std::vector<int32> requirements = {})
{
	OutflowWithRequirements_t& outflow = list.m_Outflows[list.m_Outflows.AddToTail()];
	outflow.m_Connection.m_nDestChunk = chunk;
	outflow.m_Connection.m_nInstruction = 0;
	outflow.m_DestinationFlowNodeID = destination;
	for (int32 node : requirements)
	{
		outflow.m_RequirementNodeIDs.AddToTail(node);
		outflow.m_nCursorStateBlockIndex.AddToTail(-1);
	}
}
} // namespace smartproppulsetest
