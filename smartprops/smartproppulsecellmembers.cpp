// Stored members the smart-prop cells share.
#include "smartproppulsecellmembers.h"

#include <keyvalues3/keyvalues3.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulserequirementoutflow.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <smartprops/smartproptransfer.h>

namespace smartproppulse
{
// If no member can be created, nothing is written and the caller is not told.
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
	// A missing or null member leaves value as the caller set it, so it must be initialised
	// beforehand.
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
	// The argument is read as a 64-bit integer and then narrowed, so missing takes the same route.
	return int32(ReadArg<int64>(in, slot, missing));
}

int32 EnumArgOr(const CPulseArgumentList* in, const char* name, int32 position, int32 missing)
{
	return int32(ArgOr<int64>(in, name, position, missing));
}

// Returns the first criteria record of the given type, or null if there is none; further records
// are ignored. The local list holds only pointers, so its destruction does not delete the returned
// record.
void* FirstOutflowCriteria(IPulseHost_YieldingCursor* cursor, const OutflowWithRequirements_t& outflow,
	const char* criteriaTypeName)
{
	CUtlVector<void*> records;
	cursor->CollectRequirementCriteria(outflow, criteriaTypeName, &records);
	return records.IsEmpty() ? nullptr : records[0];
}
} // namespace smartproppulse
