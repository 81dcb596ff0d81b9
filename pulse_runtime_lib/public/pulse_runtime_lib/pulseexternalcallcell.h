// Calls a method of another graph instance (a named game blackboard's, or a target entity's). In synchronous
// mode the calling cursor waits here until the started cursor, and every cursor carrying its parent tag, has
// finished; fire-and-forget continues at once.
#pragma once

#include <plinth0/utlleanvector.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphdef.h>

class CPulseCell_Step_CallExternalMethod : public CPulseCell_BaseYieldingInflow, public IPulseYieldingCellHooks
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Step_CallExternalMethod);
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Step_CallExternalMethod"; }
	void GetDebugDescription(const CPulseGraphDef* graph, CBufferString& out) const override;

	// The state of a cursor waiting here: the instance the call runs in.
	struct CursorState_t
	{
		PulseGraphInstanceID_t m_externalMethodTargetGraph = 0u;
	};
	void* CreateCursorState() const override { return new CursorState_t(); }
	void DestroyCursorState(void* state) const override { delete static_cast<CursorState_t*>(state); }

	void OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority) override;
	bool OnObservedCursorFinished(CPulseExecCursor* cursor, PulseCursorID_t subject,
		PulseCursorExecResult_t result) override;
	bool SaveCursorState(CPulseExecCursor* cursor, const void* state, CKV3TransferSaveContext* context) override;
	bool LoadCursorState(CPulseExecCursor* cursor, void* state, CKV3TransferLoadContext* context) override;

	// The graph-callable methods; Run answers the called method's result.
	CPulseVariant Run(IPulseHost_YieldingCursor* cursor, const CPulseVariant& target, CPulseArgumentList* args);
	void StopWaiting(IPulseHost_Cursor* cursor);

	PulseSymbol_t m_MethodName;
	PulseSymbol_t m_GameBlackboard;
	CUtlLeanVector<CPulseRuntimeMethodArg> m_ExpectedArgs;
	PulseMethodCallMode_t m_nAsyncCallMode = PulseMethodCallMode_t::ASYNC_FIRE_AND_FORGET;
	CPulse_ResumePoint m_OnFinished;
};

// The parent tag's name, and its value for a calling cursor ("%d:%d": instance id, cursor id).
inline constexpr const char* PULSE_EXTERNAL_METHOD_PARENT_TAG = "__ExternalMethodParent__";
CPulseVariant MakeExternalMethodParentTagValue(PulseGraphInstanceID_t instance, PulseCursorID_t cursor);
