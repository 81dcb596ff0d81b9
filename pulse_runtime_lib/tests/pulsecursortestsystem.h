// A Pulse system that records what cursors ask of it and delivers scheduled resumes only when the test says so;
// plus cells and library functions that let test graphs yield, take outflows and start children.
#pragma once

#include "pulsecursortestinstance.h"

#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsebreakpoints.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulseoutflow.h>

#include <functional>
#include <map>

namespace pulsetest
{
class CRecordingPulseSystem final : public IPulseSystem
{
public:
	CRecordingPulseSystem() : m_pPrevious(g_pPulseSystem) { g_pPulseSystem = this; }
	~CRecordingPulseSystem() { g_pPulseSystem = m_pPrevious; }

	void RegisterGraphInstance(CBasePulseGraphInstance*) override {}
	void UnregisterGraphInstance(CBasePulseGraphInstance*) override {}
	CBasePulseGraphInstance* FindGraphInstance(uint32) override { return nullptr; }
	int32 BeginCursorRun(CPulseExecCursor*, void** savedState) override
	{
		*savedState = &m_nBegun;
		++m_nBegun;
		return m_nBeginAnswer;
	}
	void EndCursorRun(CPulseExecCursor*, void* savedState) override
	{
		EXPECT_EQ(savedState, &m_nBegun);
		++m_nEnded;
	}
	void ScheduleCursorWake(CPulseExecCursor*, float) override {}
	void ScheduleCursorResume(CPulseExecCursor* cursor, const CPulse_ResumePoint& point) override
	{
		m_Resumes.push_back({cursor, point});
	}
	void NotifyCursorObserver(int32 subject, uint64 observer, int32 result) override
	{
		m_Notifications.push_back({subject, int32(observer & 0xFFFFFFFFu), result});
	}
	void OnCursorYieldEnded(CPulseExecCursor*) override { ++m_nYieldsEnded; }
	void NotifyObservableVariableChanged(const char* clock, CBasePulseGraphInstance*, int32 var, const void* previous,
		const void* current) override
	{
		m_Observed.push_back({clock, var, *static_cast<const float*>(previous), *static_cast<const float*>(current)});
	}
	void OnCursorInstruction(CPulseExecCursor*, int32, int32) override { ++m_nInstructions; }
	const void* FindBreakpoint(const void*, int32 node) override
	{
		auto it = m_Breakpoints.find(node);
		return it == m_Breakpoints.end() ? nullptr : &it->second;
	}
	IPulseExecLog* GetActiveExecLog() override { return m_pLog; }
	void LoadCursorSystemState(CPulseExecCursor*, KeyValues3* state) override
	{
		m_LoadedSystemState = state ? state->GetInt() : -1;
	}
	void SaveCursorSystemState(CPulseExecCursor*, KeyValues3* state) override
	{
		if (state)
			state->SetInt(m_nSavedSystemState);
	}
	void LoadSystemState(CBasePulseGraphInstance*, KeyValues3*) override {}
	void SaveSystemState(CBasePulseGraphInstance*, KeyValues3*) override {}
	PulseTypeServiceTable_t GetTypeServices() override { return {}; }
	const PulseOpaqueHandleTable_t* GetOpaqueHandleTable(const CPulseValueFullType&) override { return nullptr; }

	// Delivers the resumes scheduled so far (those scheduled while delivering wait for the next call).
	void DeliverResumes()
	{
		std::vector<std::pair<CPulseExecCursor*, CPulse_ResumePoint>> due;
		due.swap(m_Resumes);
		for (auto& [cursor, point] : due)
			cursor->Resume(point);
	}

	struct Notification_t
	{
		int32 m_nSubject, m_nObserver, m_nResult;
	};
	struct Observed_t
	{
		std::string m_Clock;
		int32 m_nVar;
		float m_flPrevious, m_flCurrent;
	};
	int32 m_nBeginAnswer = 0;
	int32 m_nBegun = 0, m_nEnded = 0, m_nYieldsEnded = 0, m_nInstructions = 0;
	int32 m_nSavedSystemState = 0;
	int64 m_LoadedSystemState = -2;
	IPulseExecLog* m_pLog = nullptr;
	std::map<int32, PulseBreakpoint_t> m_Breakpoints;
	std::vector<std::pair<CPulseExecCursor*, CPulse_ResumePoint>> m_Resumes;
	std::vector<Notification_t> m_Notifications;
	std::vector<Observed_t> m_Observed;

private:
	IPulseSystem* m_pPrevious;
};

// A yielding cell whose wake ends the suspension at its resume point (unconnected unless set).
class CTestYieldCell final : public CPulseCell_BaseYieldingInflow, public IPulseYieldingCellHooks
{
public:
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	void OnWake(CPulseExecCursor* cursor, int32, int32) override
	{
		cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, m_Resume, nullptr);
	}
	bool OnObservedCursorFinished(CPulseExecCursor*, PulseCursorID_t subject, PulseCursorExecResult_t result) override
	{
		m_Observed.push_back({subject.m_Value, int32(result)});
		return true;
	}
	void OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority) override
	{
		m_Aborts.push_back(int32(priority));
		IPulseYieldingCellHooks::OnCursorAbort(cursor, priority);
	}
	void* CreateCursorState() const override
	{
		++m_nStates;
		return new int32(7);
	}
	void DestroyCursorState(void* state) const override
	{
		--m_nStates;
		delete static_cast<int32*>(state);
	}
	bool SaveCursorState(CPulseExecCursor*, const void* state, CKV3TransferSaveContext* context) override;
	bool LoadCursorState(CPulseExecCursor*, void* state, CKV3TransferLoadContext* context) override;

	CPulse_ResumePoint m_Resume;
	std::vector<std::pair<int32, int32>> m_Observed;
	std::vector<int32> m_Aborts;
	mutable int32 m_nStates = 0;
	bool m_bFailLoad = false;
};

// A method cell with its entry register map.
class CTestMethodCell final : public CPulseCell_BaseFlow, public IPulseMethodCell
{
public:
	const PulseRegisterMap_t& GetMethodRegisterMap() const override { return m_Map; }
	PulseRegisterMap_t m_Map;
};

// A requirement cell that counts its criteria blocks.
class CTestRequirementCell final : public CPulseCell_BaseRequirement
{
public:
	void* CreateCriteria() const override
	{
		++m_nLive;
		return new int32(m_nEditorNodeID.m_Value);
	}
	const char* GetCriteriaClassName() const override { return "TestCriteria_t"; }
	void DestroyCriteria(void* criteria) const override
	{
		--m_nLive;
		delete static_cast<int32*>(criteria);
	}
	mutable int32 m_nLive = 0;
};

// Puts a test cell in place of the loaded one at that index (the definition owns and deletes it).
template <class T>
T* ReplaceCell(CPulseGraphDef& graph, int32 index)
{
	auto* cell = new T();
	cell->m_nEditorNodeID = graph.m_Cells[index] ? graph.m_Cells[index]->m_nEditorNodeID : PulseDocNodeID_t(-1);
	delete graph.m_Cells[index];
	graph.m_Cells[index] = cell;
	return cell;
}

// Graph-callable functions of the tests; each runs the test's own body for the calling cursor.
using LibBody_t = std::function<int32(CPulseExecCursor*, CPulseCell_Base*, CPulseArgumentList*, CPulseArgumentList*)>;
LibBody_t& LibBody(int32 which);
// "CTestCursorLib::Call0" .. "Call3" run LibBody(0..3).
void RegisterTestCursorLib();
void UnregisterTestCursorLib();
struct CTestCursorLibScope
{
	CTestCursorLibScope() { RegisterTestCursorLib(); }
	~CTestCursorLibScope()
	{
		UnregisterTestCursorLib();
		for (int32 i = 0; i < 4; ++i)
			LibBody(i) = nullptr;
	}
};
} // namespace pulsetest
