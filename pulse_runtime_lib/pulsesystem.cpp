#include <pulse_runtime_lib/pulsesystem.h>

IPulseSystem* g_pPulseSystem = nullptr;

IPulseExecLog* GetActivePulseExecLog()
{
	return g_pPulseSystem ? g_pPulseSystem->GetActiveExecLog() : nullptr;
}
