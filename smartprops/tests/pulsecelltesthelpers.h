// A cursor for the smart-prop cell tests: it records every child flow the cell starts (with the evaluation as it
// stands at that moment), how the calling cursor ends, and hands out the criteria records that the test attached
// to each outflow (keyed by the outflow's destination node).
#pragma once

#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulserequirementoutflow.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseinstance.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace celltests
{
struct ChildRun_t
{
	int32 m_nOutflowNode; // the instruction of the started connection: the test puts the node id there
	CTransform m_Transform;
	int32 m_nIndex;
	int32 m_nCount;
	float m_flPathParameter;
	float m_flLinearScale;
	float m_flLineLength;
	std::vector<int32> m_Path;
};

class CRecordingCursor final : public IPulseHost_YieldingCursor
{
public:
	CRecordingCursor(CBasePulseGraphInstance* instance, CSmartPropEvaluationContext* context)
	    : m_pInstance(instance), m_pContext(context)
	{
	}
	void EndFlow() override {}
	void CompleteCursor(PulseCursorExecResult_t result) override { m_nCompleted = int(result); }
	void AddTag(const char*, const CPulseVariant&, int32) override {}
	bool HasTag(const char*, const CPulseVariant&) override { return false; }
	void RemoveTag(const char*, const CPulseVariant&) override {}
	void TakeOutflow(const CPulse_OutflowConnection&, CPulseArgumentList*) override {}
	PulseCursorHandle StartCursorAtOutflow(const CPulse_OutflowConnection& at, CPulseArgumentList*,
	                                       PulseCursorID_t*) override
	{
		const SmartPropLayoutValues_t& layout = m_pContext->GetLayoutValues();
		ChildRun_t run{
		    at.m_nInstruction,        m_pContext->GetTransform(), layout.m_nInstanceIndex, layout.m_nInstanceCount,
		    layout.m_flPathParameter, layout.m_flLinearScale,     layout.m_flLineLength,   {}};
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
	void CollectRequirementCriteria(const OutflowWithRequirements_t& outflow, const char* typeName,
	                                CUtlVector<void*>* out) override
	{
		++m_nCriteriaQueries;
		auto it = m_Criteria.find(outflow.m_DestinationFlowNodeID.m_Value);
		if (it == m_Criteria.end())
			return;
		for (auto& record : it->second)
			if (record.first == typeName)
				out->AddToTail(record.second.get());
	}
	void* CreateRequirementCriteria(CPulseCell_BaseRequirement* cell) override
	{
		m_Created.push_back(cell->CreateCriteria());
		m_CreatedBy.push_back(cell);
		return m_Created.back();
	}
	void YieldAt(CPulseCell_BaseYieldingInflow*) override {}
	bool CompleteYield(PulseCursorExecResult_t, const CPulse_OutflowConnection&, CPulseArgumentList*) override
	{
		return false;
	}

	~CRecordingCursor()
	{
		for (size_t i = 0; i < m_Created.size(); ++i)
			m_CreatedBy[i]->DestroyCriteria(m_Created[i]);
	}

	// Attaches a record of the criteria class to the outflow leading to `node`.
	template <class Record> void Attach(int32 node, const char* typeName, const Record& record)
	{
		m_Criteria[node].emplace_back(
		    typeName, std::shared_ptr<void>(new Record(record), [](void* p) { delete static_cast<Record*>(p); }));
	}

	CBasePulseGraphInstance* m_pInstance;
	CSmartPropEvaluationContext* m_pContext;
	std::vector<ChildRun_t> m_Runs;
	int m_nCompleted = -1; // -1: still running
	int m_nCriteriaQueries = 0;
	std::map<int32, std::vector<std::pair<std::string, std::shared_ptr<void>>>> m_Criteria;
	std::vector<void*> m_Created;
	std::vector<CPulseCell_BaseRequirement*> m_CreatedBy;
};

// A fresh evaluation standing at element path (1), with its graph instance and the recording cursor.
struct Evaluation_t
{
	Evaluation_t()
	    : m_Context(nullptr, nullptr, &m_Parts), m_Instance(&m_Context, &m_Parts), m_Cursor(&m_Instance, &m_Context)
	{
		m_Context.PushElementId(1);
	}
	CSmartPropPartSet m_Parts;
	CSmartPropEvaluationContext m_Context;
	CPulseGraphInstance_SmartPropEval m_Instance;
	CRecordingCursor m_Cursor;
};

// An outflow leading to `node`; its connection's instruction is the node too, so a recorded run tells which one
// started.
inline OutflowWithRequirements_t OutflowTo(int32 node)
{
	OutflowWithRequirements_t outflow;
	outflow.m_Connection.m_nDestChunk = 0;
	outflow.m_Connection.m_nInstruction = node;
	outflow.m_DestinationFlowNodeID = node;
	return outflow;
}
} // namespace celltests
