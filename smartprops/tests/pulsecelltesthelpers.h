// A cursor for the smart-prop cell tests: it records every child flow a cell starts (with the evaluation as it stands
// at that moment) and how the calling cursor ends, and hands out criteria records two ways: those the test attached
// to an outflow (keyed by the outflow's destination node) and those the outflow's requirement cells left on it.
#pragma once

#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulserequirementoutflow.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseinstance.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace celltests
{
struct ChildRun_t
{
	int32 m_nOutflowNode; // the instruction of the started connection: OutflowTo puts the node id there
	int32 m_nDestChunk;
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
	~CRecordingCursor() { Release(); }

	void EndFlow() override { ++m_nEndFlows; }
	void CompleteCursor(PulseCursorExecResult_t result) override { m_nCompleted = int(result); }
	void AddTag(const char*, const CPulseVariant&, int32) override {}
	bool HasTag(const char*, const CPulseVariant&) override { return false; }
	void RemoveTag(const char*, const CPulseVariant&) override {}
	void TakeOutflow(const CPulse_OutflowConnection&, CPulseArgumentList*) override {}
	PulseCursorHandle StartCursorAtOutflow(const CPulse_OutflowConnection& at, CPulseArgumentList*,
	                                       PulseCursorID_t*) override
	{
		const SmartPropLayoutValues_t& layout = m_pContext->GetLayoutValues();
		ChildRun_t run{at.m_nInstruction,        at.m_nDestChunk.m_Value,  m_pContext->GetTransform(),
		               layout.m_nInstanceIndex,  layout.m_nInstanceCount,  layout.m_flPathParameter,
		               layout.m_flLinearScale,   layout.m_flLineLength,    {}};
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
		if (it != m_Criteria.end())
		{
			for (auto& record : it->second)
				if (record.first == typeName)
					out->AddToTail(record.second.get());
		}
		// Records of the outflow's requirement cells, matched by editor node id and criteria class.
		for (int32 i = 0; i < outflow.m_RequirementNodeIDs.Count(); ++i)
			for (const Pending_t& p : m_Pending)
				if (p.m_nNode == outflow.m_RequirementNodeIDs[i].m_Value &&
				    std::strcmp(p.m_pCell->GetCriteriaClassName(), typeName) == 0)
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

	// Gives back the records the requirement cells made.
	void Release()
	{
		for (const Pending_t& p : m_Pending)
			p.m_pCell->DestroyCriteria(p.m_pRecord);
		m_Pending.clear();
	}

	// Attaches a record of the criteria class to the outflow leading to `node`.
	template <class Record> void Attach(int32 node, const char* typeName, const Record& record)
	{
		m_Criteria[node].emplace_back(
		    typeName, std::shared_ptr<void>(new Record(record), [](void* p) { delete static_cast<Record*>(p); }));
	}

	struct Pending_t
	{
		int32 m_nNode;
		CPulseCell_BaseRequirement* m_pCell;
		void* m_pRecord;
	};
	CBasePulseGraphInstance* m_pInstance;
	CSmartPropEvaluationContext* m_pContext;
	std::vector<ChildRun_t> m_Runs;
	int m_nEndFlows = 0;
	int m_nCompleted = -1; // -1: still running
	int m_nCriteriaQueries = 0;
	std::map<int32, std::vector<std::pair<std::string, std::shared_ptr<void>>>> m_Criteria;
	std::vector<Pending_t> m_Pending;
};

// A fresh evaluation (context, output and the smart-prop instance serving both) standing at element path
// (elementId), with the recording cursor.
struct Evaluation_t
{
	explicit Evaluation_t(const CUtlVector<SmartPropElementAction_t>* actions = nullptr, int32 elementId = 1)
	    : m_Context(nullptr, actions, &m_Parts), m_Instance(&m_Context, &m_Parts), m_Cursor(&m_Instance, &m_Context)
	{
		m_Context.PushElementId(elementId);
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
} // namespace celltests
