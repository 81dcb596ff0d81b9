// How each kind lays its value out in storage (private to the library).
#pragma once

#include <plinth0/globalsymbol.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulsevaluetype.h>

// A resource name: its text, 64-bit name token and resource-type word (the rest of the 224 bytes unused).
struct PulseResourceNameValue_t
{
	CUtlString m_Name;
	uint64 m_nNameHash = 0;
	uint64 m_nType = 0;
	void SetFromText(const char* text);
};
static_assert(sizeof(PulseResourceNameValue_t) <= 224);

// A sound event name held as owned text.
struct PulseSoundEventNameValue_t
{
	CUtlString m_Name;
	uint64 m_nReserved = 0;
};
static_assert(sizeof(PulseSoundEventNameValue_t) == 16);

constexpr uint32 PULSE_INVALID_HANDLE32 = 0xFFFFFFFFu;
constexpr uint64 PULSE_INVALID_PANEL_HANDLE = 0xFFFFFFFF00000000ull;
