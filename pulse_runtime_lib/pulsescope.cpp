#include <pulse_runtime_lib/pulsescope.h>

#include <plinth0/strtools_text.h>

IPulseSystem* g_pPulseSystem = nullptr;

int32 GetPulseScopeByName(const char* name)
{
	static const char* const kScopes[] = {"pulse_system.dll", "server.dll", "client.dll", "resourcecompiler.dll",
		"[test]"};
	if (!name)
		return PULSE_SCOPE_UNKNOWN;
	for (int32 i = 0; i < int32(sizeof(kScopes) / sizeof(kScopes[0])); ++i)
		if (Z_stricmp_fast(name, kScopes[i]) == 0)
			return i;
	return PULSE_SCOPE_UNKNOWN;
}

CPulseValueFullType GetPulseParentType(const CPulseValueFullType& type, int32 scope)
{
	CPulseValueFullType parent;
	if (scope < 0 || scope >= PULSE_SCOPE_UNKNOWN || !g_pPulseSystem)
		return parent;
	if (!g_pPulseSystem->GetParentType(type, scope, parent))
		parent.Reset();
	return parent;
}
