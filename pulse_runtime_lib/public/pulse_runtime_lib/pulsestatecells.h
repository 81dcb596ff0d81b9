// Observable conditions and the cells that use them: Boolean Switch State (a state that keeps a sub-graph child
// and swaps a child on each change of a condition's result) and Wait For Observable (holds cursors until a
// condition is true).
#pragma once

#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsecursor.h>

// A boolean expression over observable values: the connection that evaluates it and the values it reads.
struct PulseObservableBoolExpression_t
{
	DECLARE_SCHEMA_CLASS(PulseObservableBoolExpression_t);
	CPulse_OutflowConnection m_EvaluateConnection;
	CUtlVector<PulseRuntimeVarIndex_t> m_DependentObservableVars;
	CUtlVector<PulseRuntimeBlackboardReferenceIndex_t> m_DependentObservableBlackboardReferences;

	void Save(CKV3TransferSaveContext* context) const;
	// The current value is the expression's table; missing members keep what the caller reset them to.
	void Load(CKV3TransferLoadContext* context);
	// Whether a change of the node (a blackboard value for a non-empty resource, else a variable of the graph)
	// concerns the expression.
	bool DependsOnChange(const CPulseGraphDef* graph, const PulseSymbol_t& resource, int32 nodeId) const;
	// Runs the evaluating connection on a temporary cursor made from the given one; false without a target.
	bool Evaluate(CPulseExecCursor* cursor) const;
};

class CPulseCell_BaseState : public CPulseCell_BaseYieldingInflow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_BaseState);
	const char* GetClassNameText() const override { return "CPulseCell_BaseState"; }

protected:
	CPulseCell_BaseState() = default;
};

class CPulseCell_BooleanSwitchState : public CPulseCell_BaseState, public IPulseYieldingCellHooks
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_BooleanSwitchState);
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	struct InstanceState_t
	{
		bool m_bFirstEvaluate;
		bool m_bConditionValue;
	};

	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_BooleanSwitchState"; }
	PulseCellStateLayout_t GetInstanceStateLayout() const override { return {2, 1}; }
	void ConstructInstanceState(void* state) const override;
	void LoadInstanceState(void* state, const KeyValues3& value) const override;
	void SaveInstanceState(const void* state, KeyValues3* value) const override;
	void OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority) override;
	bool OnObservableChanged(CPulseExecCursor* cursor, const PulseSymbol_t& blackboard, int32 nodeId) override;

	void Activate(IPulseHost_YieldingCursor* cursor);

	PulseObservableBoolExpression_t m_Condition;
	CPulse_OutflowConnection m_SubGraph;
	CPulse_OutflowConnection m_WhenTrue;
	CPulse_OutflowConnection m_WhenFalse;
};

class CPulseCell_WaitForObservable : public CPulseCell_BaseYieldingInflow, public IPulseYieldingCellHooks
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_WaitForObservable);
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_WaitForObservable"; }
	bool OnObservableChanged(CPulseExecCursor* cursor, const PulseSymbol_t& blackboard, int32 nodeId) override;

	void Start(IPulseHost_YieldingCursor* cursor);
	void Cancel(IPulseHost_Cursor* cursor);

	PulseObservableBoolExpression_t m_Condition;
	CPulse_ResumePoint m_OnTrue;
};
