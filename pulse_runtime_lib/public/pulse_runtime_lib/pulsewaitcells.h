// The two basic suspending cells: Wait suspends a cursor for a time, Yield until another flow resumes it.
#pragma once

#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsecursor.h>

// Declares two cells that park a cursor and later let it continue through a resume point. Each
// cell is its own hook object: GetOwnYieldingHooks returns this, so a wake-up reaches OnWake of
// the same object. Wait pairs a timed suspension with m_WakeResume and a real OnWake; Yield pairs
// Pause and Resume with m_UnyieldResume and ignores wakes.
class CPulseCell_Inflow_Wait : public CPulseCell_BaseYieldingInflow, public IPulseYieldingCellHooks
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Inflow_Wait);
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Inflow_Wait"; }
	void GetDebugDescription(const CPulseGraphDef* graph, CBufferString& out) const override;
	void OnWake(CPulseExecCursor* cursor, int32 a, int32 b) override;

	// The graph-callable methods.
	void Wait(IPulseHost_YieldingCursor* cursor, float durationSeconds);
	void ImmediateWake(IPulseHost_Cursor* cursor);
	void Abort(IPulseHost_Cursor* cursor);

	CPulse_ResumePoint m_WakeResume;
};

// Unlike Wait, Pause takes no duration, so nothing declared here bounds how long a cursor stays
// parked.
class CPulseCell_Inflow_Yield : public CPulseCell_BaseYieldingInflow, public IPulseYieldingCellHooks
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Inflow_Yield);
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Inflow_Yield"; }
	void GetDebugDescription(const CPulseGraphDef* graph, CBufferString& out) const override;
	void OnWake(CPulseExecCursor*, int32, int32) override {}

	void Pause(IPulseHost_YieldingCursor* cursor);
	void Resume(IPulseHost_Cursor* cursor);
	void Abort(IPulseHost_Cursor* cursor);

	CPulse_ResumePoint m_UnyieldResume;
};
