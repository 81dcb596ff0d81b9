// Profiling and stall-monitor scopes. This build keeps no profile, so every scope compiles to nothing; the names
// stay in the source for whoever reads it.
#pragma once

class ZProfScopeHelper
{
public:
	static constexpr void EnterScopeInternalBudgetFlags(const char* /*name*/, const char* /*budget*/, int /*flags*/) {}
	static constexpr void ExitScope() {}
};

#define ZPROF_SCOPE(name) ((void)0)
#define ZPROF_SCOPE_BUDGET(name, budget) ((void)0)
#define ZPROF_SCOPE_BUDGET_FLAGS(name, budget, flags) ((void)0)
#define ZPROF_STALL_MONITOR_SCOPE(name, thresholdMs) ((void)0)
