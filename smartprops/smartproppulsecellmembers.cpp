// Stored members the smart-prop cells share.
#include "smartproppulsecellmembers.h"

#include <keyvalues3/keyvalues3.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulserequirementoutflow.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <smartprops/smartproptransfer.h>

namespace smartproppulse
{
void SaveOutflowListMember(const char* name, const PulseSelectorOutflowList_t& list, CKV3TransferSaveContext* context)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	member->SetToEmptyTable();
	context->PushValue(member);
	if (context->CheckDepth())
		SaveSelectorOutflowList(list, context);
	context->PopValue();
}

void LoadOutflowListMember(const char* name, PulseSelectorOutflowList_t& list, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	list.m_Outflows.RemoveAll();
	bool pushed = false;
	const KeyValues3* member = context->BeginMember(name, defaults, &pushed);
	if (member && member->IsTable())
	{
		context->PushValue(const_cast<KeyValues3*>(member));
		if (context->CheckDepth())
			LoadSelectorOutflowList(list, context);
		context->PopValue();
	}
	else if (member && !member->IsNull())
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(member->GetType()));
	context->EndMember(pushed);
}

void SaveEnumMemberByName(const char* name, int32 value, const SchemaEnumBinding* binding, CKV3TransferSaveContext* context)
{
	if (KeyValues3* member = context->CreateMember(name))
		SaveEnumMember(member, binding, value);
}

void LoadEnumMemberByName(const char* name, int32& value, const SchemaEnumBinding* binding,
	CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	bool pushed = false;
	const KeyValues3* member = context->BeginMember(name, defaults, &pushed);
	if (member && !member->IsNull())
		value = LoadEnumMember(context, binding, *member);
	context->EndMember(pushed);
}
} // namespace smartproppulse

// ---- arguments and requirement criteria ----

namespace smartproppulse
{
int32 ReadEnumArg(const CPulseArgumentList* in, int32 slot, int32 missing)
{
	return int32(ReadArg<int64>(in, slot, missing));
}

int32 EnumArgOr(const CPulseArgumentList* in, const char* name, int32 position, int32 missing)
{
	return int32(ArgOr<int64>(in, name, position, missing));
}

bool OutflowRequirementsMet(IPulseHost_YieldingCursor* cursor, const OutflowWithRequirements_t& outflow)
{
	CUtlVector<void*> records;
	cursor->CollectRequirementCriteria(outflow, "CPulseCell_IsRequirementValid::Criteria_t", &records);
	CPulseExecCursor* exec = cursor->GetYieldingExecCursor();
	bool all = true;
	for (void* record : records)
	{
		const bool valid = static_cast<const CPulseCell_IsRequirementValid::Criteria_t*>(record)->m_bIsValid;
		if (exec)
			exec->ReportCriteriaResult(record, valid);
		all = all && valid;
	}
	return all;
}

void* FirstOutflowCriteria(IPulseHost_YieldingCursor* cursor, const OutflowWithRequirements_t& outflow,
	const char* criteriaTypeName)
{
	CUtlVector<void*> records;
	cursor->CollectRequirementCriteria(outflow, criteriaTypeName, &records);
	return records.IsEmpty() ? nullptr : records[0];
}

void ReportSelectorResult(IPulseHost_YieldingCursor* cursor, int32 editorNodeId, bool picked)
{
	if (CPulseExecCursor* exec = cursor->GetYieldingExecCursor())
		exec->ReportNodeResult(editorNodeId, picked);
}

void ReleasePendingCriteria(IPulseHost_YieldingCursor* cursor)
{
	if (CPulseExecCursor* exec = cursor->GetYieldingExecCursor())
		exec->ReleaseRequirementCriteria();
}
} // namespace smartproppulse
