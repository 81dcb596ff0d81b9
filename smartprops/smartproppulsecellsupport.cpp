// What the smart-prop cells share.
#include "smartproppulsecellsupport.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlstringtoken.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulseselectorcells.h>

namespace smartpropcells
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

bool OutflowRequirementsMet(IPulseHost_YieldingCursor& cursor, const OutflowWithRequirements_t& outflow)
{
	CUtlVector<void*> records;
	cursor.CollectRequirementCriteria(outflow, "CPulseCell_IsRequirementValid::Criteria_t", &records);
	CPulseExecCursor* exec = cursor.GetYieldingExecCursor();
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

void* FirstCriteria(IPulseHost_YieldingCursor& cursor, const OutflowWithRequirements_t& outflow, const char* className)
{
	CUtlVector<void*> records;
	cursor.CollectRequirementCriteria(outflow, className, &records);
	return records.IsEmpty() ? nullptr : records[0];
}

void CloseRequirementScope(IPulseHost_YieldingCursor& cursor)
{
	if (CPulseExecCursor* exec = cursor.GetYieldingExecCursor())
		exec->ReleaseRequirementCriteria();
}

PulseBindingParam_t Param(const char* name, int32 type, const char* subType, const PulseBindingMetadata_t* metadata,
                          uint16 metadataCount)
{
	PulseBindingParam_t param;
	param.m_nNameToken = MakeStringToken(name).GetHashCode();
	param.m_pszName = name;
	param.m_Type = CPulseValueFullType(type, subType);
	param.m_pMetadata = metadata;
	param.m_nMetadataCount = metadataCount;
	return param;
}
} // namespace smartpropcells
