// What the smart-prop cells share: the stored form of their outflow lists, the requirement checks a cell makes
// on its outflows, the argument reads of their invoke functions and the parameter records they publish.
#pragma once

#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <cstring>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class IPulseHost_YieldingCursor;
struct KV3TransferScope;
struct OutflowWithRequirements_t;
struct PulseSelectorOutflowList_t;

namespace smartpropcells
{
// "m_OutflowList" and the like: a table holding "m_Outflows".
void SaveOutflowListMember(const char* name, const PulseSelectorOutflowList_t& list, CKV3TransferSaveContext* context);
void LoadOutflowListMember(const char* name, PulseSelectorOutflowList_t& list, CKV3TransferLoadContext* context,
                           const KV3TransferScope* defaults);

// Every validity record of the outflow must be true (none: it passes); each is reported to the cursor's debugger.
bool OutflowRequirementsMet(IPulseHost_YieldingCursor& cursor, const OutflowWithRequirements_t& outflow);
// The first criteria record of the class on the outflow, or null.
void* FirstCriteria(IPulseHost_YieldingCursor& cursor, const OutflowWithRequirements_t& outflow, const char* className);
// Closing a requirement scope gives the cursor's pending criteria records back.
void CloseRequirementScope(IPulseHost_YieldingCursor& cursor);

// The argument in slot `slot` (the order of the binding's parameters), or `missing` when the list has no such slot.
template <class T> T ReadArg(const CPulseArgumentList* in, int32 slot, T missing)
{
	const void* storage = in && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	if (!storage)
		return missing;
	T value;
	std::memcpy(static_cast<void*>(&value), storage, sizeof(T));
	return value;
}

// Schema enum values travel in 64-bit slots.
inline int64 EnumValue(int32 value)
{
	return value;
}
inline int32 ReadEnumArg(const CPulseArgumentList* in, int32 slot, int32 missing)
{
	return int32(ReadArg<int64>(in, slot, missing));
}

PulseBindingParam_t Param(const char* name, int32 type, const char* subType, const PulseBindingMetadata_t* metadata,
                          uint16 metadataCount);

template <class T>
PulseBindingParam_t ParamWithDefault(const char* name, int32 type, const char* subType, T value,
                                     const PulseBindingMetadata_t* metadata, uint16 metadataCount)
{
	PulseBindingParam_t param = Param(name, type, subType, metadata, metadataCount);
	param.m_DefaultValue.SetValue(param.m_Type, &value);
	return param;
}

// Host mask of every cell method of the domain: it needs the cursor's invoke context.
constexpr uint32 kInvokeContextMask = 4;
} // namespace smartpropcells
