// Value cells for designer-authored functions (curve, gradient) and the timed flow cells: fire cursors (fan out
// and wait for the children), interval timer (child cursors at intervals for a duration) and timeline (child
// cursors at timed events).
#pragma once

#include <mathlib/colorgradient.h>
#include <mathlib/piecewisecurve.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsecursor.h>

// Evaluates authored curves and gradients, and runs flow cells that hold a cursor while children
// or time pass. The value cells compute from t and their stored function alone. Each flow cell is
// its own set of yielding hooks: Start begins the work, and later wakes, child finishes or aborts
// come back to the same cell object. The cell therefore holds only authored data, while the timer
// and timeline keep each cursor's progress in a CursorState_t.
class CPulseCell_Value_Curve : public CPulseCell_BaseValue
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Value_Curve);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Value_Curve"; }
	float Eval(float t) const;

	CPiecewiseCurve m_Curve;
};

class CPulseCell_Value_Gradient : public CPulseCell_BaseValue
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Value_Gradient);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Value_Gradient"; }
	Color Eval(float t) const;

	CColorGradient m_Gradient;
};

class CPulseCell_FireCursors : public CPulseCell_BaseYieldingInflow, public IPulseYieldingCellHooks
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_FireCursors);
	// Converts to the hooks base, so the address may differ from that of the cell; the hooks live
	// exactly as long as the cell.
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_FireCursors"; }
	void OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority) override;
	bool OnObservedCursorFinished(CPulseExecCursor* cursor, PulseCursorID_t subject,
		PulseCursorExecResult_t result) override;
	// Nothing here depends on time, so a wake changes nothing; progress comes from children
	// finishing.
	void OnWake(CPulseExecCursor*, int32, int32) override {}

	void Start(IPulseHost_YieldingCursor* cursor);
	void Cancel(IPulseHost_Cursor* cursor);

	CUtlVector<CPulse_OutflowConnection> m_Outflows;
	bool m_bWaitForChildOutflows = true;
	CPulse_ResumePoint m_OnFinished;
	CPulse_ResumePoint m_OnCanceled;

private:
	// With no outflows there is no child to report back, so the end cannot hang on
	// OnObservedCursorFinished alone.
	void TryFinish(CPulseExecCursor* cursor) const;
};

class CPulseCell_IntervalTimer : public CPulseCell_BaseYieldingInflow, public IPulseYieldingCellHooks
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_IntervalTimer);
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	struct CursorState_t
	{
		float m_StartTime = 0.0f;
		// Because 0 is the marker for endless, an end time of exactly 0 cannot be expressed.
		float m_EndTime = 0.0f; // 0: no end
		float m_flWaitInterval = 0.0f;
		// The default 0 is not below 0, so fixed intervals need an explicit negative value such as
		// -1.
		float m_flWaitIntervalHigh = 0.0f; // below 0: fixed intervals
		bool m_bCompleteOnNextWake = false;
	};

	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_IntervalTimer"; }
	void* CreateCursorState() const override { return new CursorState_t(); }
	// The cast must name the type CreateCursorState made, since deleting through a void pointer is
	// undefined.
	void DestroyCursorState(void* state) const override { delete static_cast<CursorState_t*>(state); }
	void OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority) override;
	void OnWake(CPulseExecCursor* cursor, int32, int32) override;
	// The caller sees the state only as a void pointer, so a field added to CursorState_t must be
	// handled in both the save and the load to survive a restore.
	bool SaveCursorState(CPulseExecCursor* cursor, const void* state, CKV3TransferSaveContext* context) override;
	bool LoadCursorState(CPulseExecCursor* cursor, void* state, CKV3TransferLoadContext* context) override;

	void Start(IPulseHost_YieldingCursor* cursor, float flDuration, float flWaitInterval, float flWaitIntervalHigh);
	void StopTimer(IPulseHost_Cursor* cursor);

	// The one resume point of this cell; unlike the other two flow cells it has no separate one
	// for a cancel.
	CPulse_ResumePoint m_Completed;
	CPulse_OutflowConnection m_OnInterval; // launched cursors receive the "OnInterval" signature's arguments

private:
	static void ScheduleNextWake(CPulseExecCursor* cursor, CursorState_t& state, float now);
};

class CPulseCell_Timeline : public CPulseCell_BaseYieldingInflow, public IPulseYieldingCellHooks
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Timeline);
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	struct TimelineEvent_t
	{
		// A gap, not a time from the start: gaps of 1, 2 and 0.5 fall due at 1, 3 and 3.5.
		// Changing one gap moves every later event, and list order matters.
		float m_flTimeFromPrevious = 0.0f;
		CPulse_OutflowConnection m_EventOutflow;
	};
	struct CursorState_t
	{
		// A position in m_TimelineEvents, not an event, so reordering the list changes what a
		// saved index refers to.
		int32 m_nCurrentWakeIndex = 0;
		float m_flStartTime = 0.0f;
	};

	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Timeline"; }
	void* CreateCursorState() const override { return new CursorState_t(); }
	void DestroyCursorState(void* state) const override { delete static_cast<CursorState_t*>(state); }
	void OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority) override;
	bool OnObservedCursorFinished(CPulseExecCursor* cursor, PulseCursorID_t subject,
		PulseCursorExecResult_t result) override;
	void OnWake(CPulseExecCursor* cursor, int32, int32) override;
	bool SaveCursorState(CPulseExecCursor* cursor, const void* state, CKV3TransferSaveContext* context) override;
	bool LoadCursorState(CPulseExecCursor* cursor, void* state, CKV3TransferLoadContext* context) override;

	void Start(IPulseHost_YieldingCursor* cursor);
	void Stop(IPulseHost_Cursor* cursor);

	CUtlVector<TimelineEvent_t> m_TimelineEvents;
	bool m_bWaitForChildOutflows = true;
	CPulse_ResumePoint m_OnFinished;
	CPulse_ResumePoint m_OnCanceled;

private:
	void Advance(CPulseExecCursor* cursor) const;
	// The last timed event and the last child can come in either order. When children are waited
	// for, the end has to be tested after both, or a cursor whose child outlives the final event
	// would stay held.
	void TryFinish(CPulseExecCursor* cursor) const;
};

// Waits on the cursor's children carrying the tag (name, the cursor's id); cursors yielded at the node are left out.
// Registers the cursor as observer of each; true while any is alive.
bool PulseObserveTaggedChildren(CPulseExecCursor* cursor, const char* tag, PulseDocNodeID_t node);
// The cursor's id as the value of its children's parent tag.
CPulseVariant PulseParentTagValue(const CPulseExecCursor* cursor);
