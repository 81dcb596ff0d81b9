/*
 * Translates between module names and scope numbers through one array, and asks the type hooks for
 * the current scope.
 */
#include <pulse_runtime_lib/pulsescope.h>

#include <plinth0/strtools_text.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

namespace
{
// The position is the scope number, so PULSE_DOMAIN_SCOPE_UNKNOWN must index an entry:
// out-of-range numbers fall back to it.
constexpr const char* kScopeNames[] = {"pulse_system.dll", "server.dll", "client.dll", "resourcecompiler.dll",
	"[test]", "[unknown]"};
constexpr int32 kScopeCount = int32(sizeof(kScopeNames) / sizeof(kScopeNames[0]));
} // namespace

const char* GetDomainScopeName(int32 scope)
{
	return scope >= 0 && scope < kScopeCount ? kScopeNames[scope] : kScopeNames[PULSE_DOMAIN_SCOPE_UNKNOWN];
}

int32 ParseDomainScope(const char* text)
{
	if (!text)
		return PULSE_DOMAIN_SCOPE_UNKNOWN;
	for (int32 i = 0; i < kScopeCount; ++i)
		if (Z_stricmp_fast(text, kScopeNames[i]) == 0)
			return i;
	return PULSE_DOMAIN_SCOPE_UNKNOWN;
}

int32 GetCurrentDomainScope()
{
	return g_pPulseTypeHooks ? g_pPulseTypeHooks->GetModuleScope() : PULSE_DOMAIN_SCOPE_UNKNOWN;
}
