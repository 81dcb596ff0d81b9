// A small graph instance for cursor tests: it holds the definition's instance data, hands out cursor ids, keeps the
// suspended cursors, a test clock and what the runtime told it.
#pragma once

#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphdef.h>

#include <string>
#include <vector>

namespace pulsetest
{
// Parses the text, loads the definition and prepares it, stopping at the first step that fails, so
// Prepare never runs on a graph that failed to load.
inline bool LoadGraph(CPulseGraphDef& graph, const char* text, CUtlString* error = nullptr)
{
	KeyValues3 stored;
	CUtlString problem;
	// The parser writes to a local string, so callers may leave error null.
	if (!LoadKV3Text_NoHeader(&stored, &problem, text))
	{
		if (error)
			*error = problem;
		return false;
	}
	return graph.LoadFromKV3(stored, error) && graph.Prepare(error);
}

class CTestCursorInstance final : public IPulseCursorInstance
{
public:
	explicit CTestCursorInstance(const CPulseGraphDef* graph, PulseGraphInstanceID_t id = 7u) : m_pGraph(graph), m_nID(id)
	{
		if (m_pGraph)
		{
			// The extra 16 bytes keep the vector non-empty even when the layout size is 0, so
			// Block() is null only without a graph.
			m_Data.resize(size_t(m_pGraph->GetInstanceDataLayout().m_nSize) + 16);
			m_pGraph->ConstructInstanceData(Block());
			const KeyValues3* const none[5] = {};
			CKV3TransferLoadContext context;
			// Loading comes after construction because it fills in values that must already exist;
			// the null entries mean no source data is supplied.
			m_pGraph->LoadInstanceData(Block(), none, &context);
		}
	}
	// Suspended cursors go first, while the list and the variable block still exist; only then is
	// the block's content destructed.
	~CTestCursorInstance()
	{
		// Deleting a suspended cursor takes it out of the list.
		while (!m_Suspended.IsEmpty())
			delete m_Suspended.Tail();
		if (m_pGraph)
			m_pGraph->DestructInstanceData(Block());
	}

	void* Block() { return m_Data.empty() ? nullptr : m_Data.data(); }

	CBasePulseGraphInstance* GetBaseGraphInstance() override { return nullptr; }
	const CPulseGraphDef* GetGraphDef() const override { return m_pGraph; }
	const void* GetDefinitionHandle() const override { return m_pGraph; }
	PulseGraphInstanceID_t GetInstanceID() const override { return m_nID; }
	PulseSymbol_t GetDomainIdentifier() override { return m_Domain; }
	// Ids count up from 1 and are not reused: the first cursor gets 1, the next 2.
	PulseCursorID_t AllocateCursorId() override { return m_nNextCursorId++; }
	CPulseExecCursor* CreateCursor(CPulseExecCursor* originator) override
	{
		return new CPulseExecCursor(this, originator);
	}
	void AddSuspendedCursor(CPulseExecCursor* cursor) override { m_Suspended.AddToTail(cursor); }
	// Drops the first matching entry and stops, since the removal changes the indices being
	// walked. A cursor that isn't listed is ignored.
	void RemoveSuspendedCursor(CPulseExecCursor* cursor) override
	{
		for (int32 i = 0; i < m_Suspended.Count(); ++i)
			if (m_Suspended[i] == cursor)
			{
				m_Suspended.Remove(i);
				return;
			}
	}
	CPulseExecCursor* FindSuspendedCursor(PulseCursorID_t id) const override
	{
		for (CPulseExecCursor* cursor : m_Suspended)
			if (cursor->GetCursorID() == id)
				return cursor;
		return nullptr;
	}
	IPulseDebugListener* GetDebugListener() const override { return m_pListener; }
	// Time stands still until a test changes m_flTime. The clock name is optional output.
	float GetCurrentTime(PulseSymbol_t* clockName) override
	{
		if (clockName)
			*clockName = MakePulseSymbol("TestClock");
		return m_flTime;
	}
	void OnRunawayCursorCreation(CPulseExecCursor*, int32 count) override
	{
		m_RunawayCounts.push_back(count);
		// Nothing in this class clears the flag again. OnInfiniteLoop, by contrast, only records
		// its count and leaves the instance unpoisoned.
		m_bPoisoned = true;
	}
	void OnInfiniteLoop(CPulseExecCursor*, int32 count) override { m_InfiniteLoopCounts.push_back(count); }
	bool IsPoisoned() const override { return m_bPoisoned; }

	// Yields null without a graph, for an unknown variable, for one that has no offset in the
	// block, or while m_bHideVariables is set. Otherwise the address is the block start plus the
	// offset, so offset 8 gives Block() + 8.
	void* GetVariableStorage(PulseRuntimeVarIndex_t var) override
	{
		const CPulse_Variable* v = m_pGraph ? m_pGraph->GetVariable(var) : nullptr;
		if (!v || v->m_nInstanceDataOffset.m_Value == PULSE_NO_STATE_OFFSET || m_bHideVariables)
			return nullptr;
		return static_cast<uint8*>(Block()) + v->m_nInstanceDataOffset.m_Value;
	}
	void WriteVariable(PulseRuntimeVarIndex_t var, const void* value, CPulseExecCursor*) override
	{
		// Non-null storage also proves that m_pGraph is set, so the type lookup needs no check of
		// its own.
		if (void* storage = GetVariableStorage(var))
			m_pGraph->GetVariableType(var)->CopyValue(value, storage);
		// Logged even when no storage was found, so m_Writes counts attempts and not just stored
		// values.
		m_Writes.push_back(var.m_Value);
	}
	void WriteVariableArrayElement(PulseRuntimeVarIndex_t var, const void*, int32 index, CPulseExecCursor*) override
	{
		// Records variable and index only; the array in the block stays unchanged.
		m_ArrayWrites.push_back({var.m_Value, index});
	}
	void DetachVariable(PulseRuntimeVarIndex_t var) override { m_Detached.push_back(var.m_Value); }
	bool ReadVariable(PulseRuntimeVarIndex_t var, CPulseVariant& out) override
	{
		const void* storage = GetVariableStorage(var);
		if (!storage)
		{
			// Clears the result so a failed read can't leave an earlier value in it.
			out.Reset();
			return false;
		}
		out.SetValue(*m_pGraph->GetVariableType(var), storage);
		return true;
	}
	void* GetDomainValueStorage(const CPulse_DomainValue&) override { return nullptr; }
	bool ResolveDomainValue(const CPulse_DomainValue&, void*) override { return false; }
	IPulseGameBlackboard* FindGameBlackboard(const PulseSymbol_t&) override { return m_pBlackboard; }

	// Keeps the id instead of the pointer, so tests can still check it once the cursor is deleted.
	void MarkCursorRetired(CPulseExecCursor* cursor) override { m_Retired.push_back(cursor->GetCursorID()); }
	void MarkTagAdded(CPulseExecCursor*, const char* tag) override { m_TagEvents.push_back(std::string("+") + tag); }
	void MarkTagRemoved(CPulseExecCursor*, const char* tag) override { m_TagEvents.push_back(std::string("-") + tag); }
	void MarkRequirementResult(CPulseExecCursor*, PulseDocNodeID_t node, bool passed) override
	{
		// A failed requirement at node 12 is stored as {12, 0}, a passed one as {12, 1}.
		m_Requirements.push_back({node.m_Value, passed ? 1 : 0});
	}

	// A variable's value, for checks.
	template <class T>
	T& Variable(int32 var)
	{
		// Refers straight into the block, so assigning through it bypasses m_Writes. The variable
		// must have storage and T must match its type.
		return *static_cast<T*>(GetVariableStorage(var));
	}

	const CPulseGraphDef* m_pGraph;
	PulseGraphInstanceID_t m_nID;
	PulseSymbol_t m_Domain = MakePulseSymbol("BaseDomain");
	std::vector<uint8> m_Data;
	int32 m_nNextCursorId = 1;
	CUtlVector<CPulseExecCursor*> m_Suspended;
	IPulseDebugListener* m_pListener = nullptr;
	IPulseGameBlackboard* m_pBlackboard = nullptr;
	float m_flTime = 0.0f;
	bool m_bPoisoned = false;
	bool m_bHideVariables = false;
	std::vector<int32> m_RunawayCounts, m_InfiniteLoopCounts, m_Writes, m_Detached, m_Retired;
	std::vector<std::pair<int32, int32>> m_ArrayWrites, m_Requirements;
	std::vector<std::string> m_TagEvents;
};
} // namespace pulsetest
