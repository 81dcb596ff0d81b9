// The run-time modules a Pulse domain can run in.
#pragma once

#include <plinth0/platform.h>

enum PulseDomainScope : int32
{
	PULSE_DOMAIN_SCOPE_PULSE_SYSTEM = 0,
	PULSE_DOMAIN_SCOPE_SERVER = 1,
	PULSE_DOMAIN_SCOPE_CLIENT = 2,
	PULSE_DOMAIN_SCOPE_RESOURCE_COMPILER = 3,
	PULSE_DOMAIN_SCOPE_TEST = 4,
	PULSE_DOMAIN_SCOPE_UNKNOWN = 5,
};

// "pulse_system.dll", "server.dll", "client.dll", "resourcecompiler.dll", "[test]", "[unknown]"; the last for any
// value outside 0 to 5.
const char* GetDomainScopeName(int32 scope);
// The first scope whose module name equals the text ignoring case; 5 when none does.
int32 ParseDomainScope(const char* text);
// The scope the host hook object reports; 5 without one.
int32 GetCurrentDomainScope();
