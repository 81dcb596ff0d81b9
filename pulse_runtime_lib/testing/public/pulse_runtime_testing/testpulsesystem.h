// A Pulse system for tests: an instance registry, a clock the test advances, wakes, resumes and observer results
// queued and delivered only when the test advances the clock (never inside the caller), breakpoints, an active
// execution log, a settable run-away answer and "system_state" hooks. It installs itself as the process-wide Pulse
// system for its lifetime.
#pragma once

#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulsebreakpoints.h>
#include <pulse_runtime_lib/pulseoutflow.h>
#include <pulse_runtime_lib/pulsesystem.h>

#include <deque>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class CTestPulseSystem final : public IPulseSystem
{
public:
	CTestPulseSystem();
	~CTestPulseSystem();
	CTestPulseSystem(const CTestPulseSystem&) = delete;
	CTestPulseSystem& operator=(const CTestPulseSystem&) = delete;

	void RegisterGraphInstance(CBasePulseGraphInstance* instance) override;
	void UnregisterGraphInstance(CBasePulseGraphInstance* instance) override;
	// The registered instance whose id is that; a test-given id (m_InstanceIds) wins.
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
	void LoadCursorSystemState(CPulseExecCursor* cursor, KeyValues3* state) override;
	void SaveCursorSystemState(CPulseExecCursor* cursor, KeyValues3* state) override;
	void LoadSystemState(CBasePulseGraphInstance* instance, KeyValues3* state) override;
	void SaveSystemState(CBasePulseGraphInstance* instance, KeyValues3* state) override;
	PulseTypeServiceTable_t GetTypeServices() override;
	const PulseOpaqueHandleTable_t* GetOpaqueHandleTable(const CPulseValueFullType& type) override;
	bool IsCursorWakePending(const CPulseExecCursor* cursor, float* remaining) override
	{
		return IsWakePending(cursor, remaining);
	}
	void CancelCursorWake(const CPulseExecCursor* cursor) override { CancelWake(cursor); }

	// ---- the clock and deliveries ----
	double GetTime() const { return m_flTime; }
	// Moves the clock on, then delivers everything that is due: queued resumes and observer results in the order
	// they were queued, and wakes whose time has come, earliest first, until nothing more is due.
	void AdvanceClock(double seconds);
	// Delivers what is due without moving the clock.
	void DeliverDue() { AdvanceClock(0.0); }
	// A requested wake not yet delivered, with the time still to wait.
	bool IsWakePending(const CPulseExecCursor* cursor, float* remaining = nullptr) const;
	// Drops a requested wake; no wake follows for it.
	void CancelWake(const CPulseExecCursor* cursor);
	int32 GetPendingResumeCount() const
	{
		DropEndedYields();
		return int32(m_Resumes.size());
	}
	int32 GetPendingWakeCount() const
	{
		DropEndedYields();
		return int32(m_Wakes.size());
	}

	// ---- what tests set ----
	static constexpr int32 kTypeServiceCount = 32;
	IPulseTypeService* m_TypeServices[kTypeServiceCount] = {};
	PulseOpaqueHandleTable_t m_OpaqueHandles;
	IPulseExecLog* m_pExecLog = nullptr;
	// The most deliveries one AdvanceClock makes: a graph that keeps rescheduling itself cannot hang the caller.
	int32 m_nDeliveryLimit = 1000000;
	// Non-zero refuses cursor runs (the run-away answer).
	int32 m_nBeginCursorRunAnswer = 0;
	// Breakpoints by (definition handle, editor node id).
	std::map<std::pair<const void*, int32>, PulseBreakpoint_t> m_Breakpoints;
	// What SaveSystemState writes into "system_state" (null keeps it null).
	KeyValues3 m_SystemStateToSave;

	// ---- what tests read ----
	CUtlVector<CBasePulseGraphInstance*> m_Instances;
	CUtlVector<uint32> m_InstanceIds; // parallel to m_Instances; 0 means "the instance's own id"
	int32 m_nRegistrations = 0;
	int32 m_nCursorRuns = 0;
	int32 m_nInstructionsSeen = 0;
	CUtlVector<float> m_ScheduledWakes;
	KeyValues3 m_LoadedSystemState;
	int32 m_nSystemStateLoads = 0;
	struct ObservableChange_t
	{
		std::string m_Clock;
		int32 m_nVariable;
	};
	std::vector<ObservableChange_t> m_ObservableChanges;

private:
	struct Wake_t
	{
		CPulseExecCursor* m_pCursor;
		double m_flDue;
		uint64 m_nSequence;
	};
	struct Resume_t
	{
		CPulseExecCursor* m_pCursor; // null for an observer result
		CPulse_ResumePoint m_Point;
		int32 m_nSubject;
		uint64 m_nObserver;
		int32 m_nResult;
	};
	bool DeliverOne();
	// Drops what was queued for the cursors whose yield ended. Done before anything reads or adds to the queues
	// (a cursor made later at a freed one's address gets nothing of it), so an instance that ends thousands of
	// yields at once costs one pass over the queues rather than one per cursor.
	void DropEndedYields() const;

	IPulseSystem* m_pPrevious;
	double m_flTime = 0.0;
	uint64 m_nSequence = 0;
	mutable std::vector<Wake_t> m_Wakes;
	mutable std::deque<Resume_t> m_Resumes;
	mutable std::unordered_set<const CPulseExecCursor*> m_EndedYields;
};
