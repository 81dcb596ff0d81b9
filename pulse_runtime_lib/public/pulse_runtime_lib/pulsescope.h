// Scopes of Pulse bindings (the module a binding comes from) and the parent types the Pulse system reports.
#pragma once

#include <pulse_runtime_lib/pulsevaluefulltype.h>

enum PulseScope_t : int32
{
	PULSE_SCOPE_PULSE_SYSTEM = 0,
	PULSE_SCOPE_SERVER = 1,
	PULSE_SCOPE_CLIENT = 2,
	PULSE_SCOPE_RESOURCE_COMPILER = 3,
	PULSE_SCOPE_TEST = 4,
	PULSE_SCOPE_UNKNOWN = 5,
};

// "pulse_system.dll" 0, "server.dll" 1, "client.dll" 2, "resourcecompiler.dll" 3, "[test]" 4 (case-blind); 5 else.
int32 GetPulseScopeByName(const char* name);

// What a connected Pulse system answers about value types. No module of this program provides one.
class IPulseSystem
{
public:
	// The parent type of a type within a scope; false when it has none.
	virtual bool GetParentType(const CPulseValueFullType& type, int32 scope, CPulseValueFullType& parent) = 0;

protected:
	~IPulseSystem() = default;
};
extern IPulseSystem* g_pPulseSystem;

// The invalid type for the unknown scope or when no Pulse system answers.
CPulseValueFullType GetPulseParentType(const CPulseValueFullType& type, int32 scope);
