// A Pulse system for tests: records what the runtime tells it, answers from tables the test fills, and installs
// itself as the process-wide Pulse system for its lifetime.
#pragma once

#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulsesystem.h>

class CTestPulseSystem final : public IPulseSystem
{
public:
	CTestPulseSystem();
	~CTestPulseSystem();
	CTestPulseSystem(const CTestPulseSystem&) = delete;
	CTestPulseSystem& operator=(const CTestPulseSystem&) = delete;

	void RegisterGraphInstance(CBasePulseGraphInstance* instance) override;
	void UnregisterGraphInstance(CBasePulseGraphInstance* instance) override;
	CBasePulseGraphInstance* FindGraphInstance(uint32 instanceId) override;
	int32 BeginCursorRun(CPulseExecCursor* cursor, void** savedState) override;
	void EndCursorRun(CPulseExecCursor* cursor, void* savedState) override;
	void ScheduleCursorWake(CPulseExecCursor* cursor, float delaySeconds) override;
	void ScheduleCursorResume(CPulseExecCursor* cursor, const CPulse_ResumePoint& point) override;
	void NotifyCursorObserver(int32 subjectCursorId, uint64 observerHandle, int32 result) override;
	void OnCursorYieldEnded(CPulseExecCursor* cursor) override;
	void NotifyObservableVariableChanged(const char* clockName, CBasePulseGraphInstance* instance,
		int32 variableIndex, const void* previous, const void* current) override;
	void OnCursorInstruction(CPulseExecCursor* cursor, int32 code, int32 editorNodeId) override;
	const void* FindBreakpoint(const void* definitionHandle, int32 editorNodeId) override;
	IPulseExecLog* GetActiveExecLog() override { return m_pExecLog; }
	void LoadCursorSystemState(CPulseExecCursor*, KeyValues3*) override {}
	void SaveCursorSystemState(CPulseExecCursor*, KeyValues3*) override {}
	void LoadSystemState(CBasePulseGraphInstance*, KeyValues3*) override {}
	void SaveSystemState(CBasePulseGraphInstance*, KeyValues3*) override {}
	PulseTypeServiceTable_t GetTypeServices() override;
	const PulseOpaqueHandleTable_t* GetOpaqueHandleTable(const CPulseValueFullType& type) override;

	// ---- what tests set ----
	static constexpr int32 kTypeServiceCount = 32;
	IPulseTypeService* m_TypeServices[kTypeServiceCount] = {};
	PulseOpaqueHandleTable_t m_OpaqueHandles;
	IPulseExecLog* m_pExecLog = nullptr;
	// Non-zero refuses cursor runs.
	int32 m_nBeginCursorRunAnswer = 0;

	// ---- what tests read ----
	CUtlVector<CBasePulseGraphInstance*> m_Instances;
	CUtlVector<uint32> m_InstanceIds; // parallel to m_Instances; the test gives the ids
	int32 m_nCursorRuns = 0;
	int32 m_nInstructionsSeen = 0;
	CUtlVector<float> m_ScheduledWakes;

private:
	IPulseSystem* m_pPrevious;
};
