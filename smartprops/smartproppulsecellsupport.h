// The parameter records the smart-prop cells publish; their stored members, requirement checks and argument reads
// are in smartproppulsecellmembers.h.
#pragma once

#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>



namespace smartpropcells
{
// Schema enum values travel in 64-bit slots.
inline int64 EnumValue(int32 value)
{
	return value;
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
