// Requirement cells and selectors. Before a selector runs, the compiled graph runs the check of every requirement
// on its outflows; each check leaves a criteria block on the cursor. The selector reads the blocks outflow by
// outflow, picks one outflow by its rule, reports what it saw, sends the cursor on and gives the blocks back.
#pragma once

#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulserequirementoutflow.h>

class CPulseExecCursor;
class IPulseHost_YieldingCursor;
struct KV3TransferScope;

struct PulseSelectorOutflowList_t
{
	CUtlVector<OutflowWithRequirements_t> m_Outflows;
};

class CPulseCell_IsRequirementValid : public CPulseCell_BaseRequirement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_IsRequirementValid);
	const char* GetClassNameText() const override { return "CPulseCell_IsRequirementValid"; }

	struct Criteria_t
	{
		bool m_bIsValid = true;
	};
	void* CreateCriteria() const override { return new Criteria_t(); }
	const char* GetCriteriaClassName() const override { return "CPulseCell_IsRequirementValid::Criteria_t"; }
	void DestroyCriteria(void* criteria) const override { delete static_cast<Criteria_t*>(criteria); }

	void CheckRequirement(IPulseHost_YieldingCursor* cursor, bool isValid);
};

class CPulseCell_LimitCount : public CPulseCell_BaseRequirement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_LimitCount);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_LimitCount"; }

	struct Criteria_t
	{
		bool m_bLimitCountPasses = true;
	};
	struct InstanceState_t
	{
		int32 m_nCurrentCount = 0;
	};
	void* CreateCriteria() const override { return new Criteria_t(); }
	const char* GetCriteriaClassName() const override { return "CPulseCell_LimitCount::Criteria_t"; }
	void DestroyCriteria(void* criteria) const override { delete static_cast<Criteria_t*>(criteria); }
	PulseCellStateLayout_t GetInstanceStateLayout() const override;
	void ConstructInstanceState(void* state) const override;
	void LoadInstanceState(void* state, const KeyValues3& value) const override;
	void SaveInstanceState(const void* state, KeyValues3* value) const override;

	void CheckRequirement(IPulseHost_YieldingCursor* cursor);
	void CommitStep(IPulseHost_YieldingCursor* cursor);

	int32 m_nLimitCount = 1;
};

class CPulseCell_InlineNodeSkipSelector : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_InlineNodeSkipSelector);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_InlineNodeSkipSelector"; }

	void ProcessSelector(IPulseHost_YieldingCursor* cursor);

	PulseDocNodeID_t m_nFlowNodeID = -1;
	bool m_bAnd = false;
	PulseSelectorOutflowList_t m_PassOutflow;
	CPulse_OutflowConnection m_FailOutflow;
};

class CPulseCell_PickBestOutflowSelector : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_PickBestOutflowSelector);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_PickBestOutflowSelector"; }

	void ProcessSelector(IPulseHost_YieldingCursor* cursor);

	PulseBestOutflowRules_t m_nCheckType = PulseBestOutflowRules_t::SORT_BY_NUMBER_OF_VALID_CRITERIA;
	PulseSelectorOutflowList_t m_OutflowList;
};

// Shared with other selectors: the outflow's validity blocks, each reported; true with none, else all (requireAll)
// or at least one passing.
bool EvaluateValidityRequirements(IPulseHost_YieldingCursor* cursor, const OutflowWithRequirements_t& outflow,
	bool requireAll);
void ReleaseCursorRequirementCriteria(IPulseHost_YieldingCursor* cursor);
void ReportSelectorNodeResult(IPulseHost_YieldingCursor* cursor, PulseDocNodeID_t node, bool passed);

// Stored forms of the selector records.
void SaveSelectorOutflowList(const PulseSelectorOutflowList_t& list, CKV3TransferSaveContext* context);
void LoadSelectorOutflowList(PulseSelectorOutflowList_t& list, CKV3TransferLoadContext* context);
// A cell member holding an outflow list: written as a table; read from the member (or the defaults) when it is one.
void SaveSelectorOutflowListMember(const char* name, const PulseSelectorOutflowList_t& list,
	CKV3TransferSaveContext* context);
void LoadSelectorOutflowListMember(const char* name, PulseSelectorOutflowList_t& list, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults);
