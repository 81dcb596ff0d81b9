// What the smart-prop cells share beyond the runtime's selector helpers: the class-defaults scope of a cell, enum
// members written by enumerator name, argument reads, and the criteria records a requirement cell left.
#pragma once

#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecell.h>

#include <cstring>

struct SchemaEnumBinding;

namespace smartproppulse
{
// The class-defaults table of the cell's most derived class as a load scope.
inline KV3TransferScope CellDefaults(const CPulseCell_Base& cell)
{
	return KV3TransferScope(const_cast<KeyValues3*>(GetPulseCellClassDefaults(cell.GetSchemaBinding())), nullptr);
}

// The enumerator name, or the number when the value has none; read back from either.
void SaveEnumMemberByName(const char* name, int32 value, const SchemaEnumBinding* binding, CKV3TransferSaveContext* context);
void LoadEnumMemberByName(const char* name, int32& value, const SchemaEnumBinding* binding,
	CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
} // namespace smartproppulse

class IPulseHost_YieldingCursor;
struct OutflowWithRequirements_t;

namespace smartproppulse
{
// The argument in slot `slot` (the order of the binding's parameters), or `missing` when the list has no such slot.
template <class T>
T ReadArg(const CPulseArgumentList* in, int32 slot, T missing);
// The value of an argument by name (or, without that name in the list, by position); `missing` when absent.
template <class T>
T ArgOr(const CPulseArgumentList* in, const char* name, int32 position, T missing);
// Schema enums travel as 64-bit values.
int32 ReadEnumArg(const CPulseArgumentList* in, int32 slot, int32 missing);
int32 EnumArgOr(const CPulseArgumentList* in, const char* name, int32 position, int32 missing);

// The first criteria record of that class the outflow's requirement cells left on the cursor; null when none.
void* FirstOutflowCriteria(IPulseHost_YieldingCursor* cursor, const OutflowWithRequirements_t& outflow,
	const char* criteriaTypeName);
} // namespace smartproppulse

template <class T>
T smartproppulse::ReadArg(const CPulseArgumentList* in, int32 slot, T missing)
{
	const void* storage = in && slot >= 0 && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	if (!storage)
		return missing;
	T value;
	std::memcpy(static_cast<void*>(&value), storage, sizeof(T));
	return value;
}

template <class T>
T smartproppulse::ArgOr(const CPulseArgumentList* in, const char* name, int32 position, T missing)
{
	if (!in)
		return missing;
	const int32 slot = in->FindSlotByName(name);
	return ReadArg(in, slot >= 0 ? slot : position, missing);
}

namespace smartproppulse
{
// Parameter records of the cells' bindings, with their editor metadata and, for the second, a default value.
inline PulseBindingParam_t CellParam(const char* name, int32 type, const PulseBindingMetadata_t* metadata = nullptr,
	uint16 metadataCount = 0, const char* subType = nullptr)
{
	return MakePulseBindingParam(name, type, subType, metadata, metadataCount);
}

template <class T>
PulseBindingParam_t CellParamWithDefault(const char* name, int32 type, T value,
	const PulseBindingMetadata_t* metadata = nullptr, uint16 metadataCount = 0, const char* subType = nullptr)
{
	PulseBindingParam_t param = CellParam(name, type, metadata, metadataCount, subType);
	param.m_DefaultValue.SetValue(param.m_Type, &value);
	return param;
}

template <size_t N>
constexpr uint16 MetadataCount(const PulseBindingMetadata_t (&)[N])
{
	return uint16(N);
}
} // namespace smartproppulse

// A metadata array and its length, as the parameter records take them.
#define SMARTPROP_PARAM_META(array) array, smartproppulse::MetadataCount(array)
