/*
 * Holds two global service pointers and a null-tolerant getter for the active execution log.
 */
#include <pulse_runtime_lib/pulsesystem.h>

IPulseSystem* g_pPulseSystem = nullptr;
IResourceHandleService* g_pPulseResourceHandleService = nullptr;

IPulseExecLog* GetActivePulseExecLog()
{
	return g_pPulseSystem ? g_pPulseSystem->GetActiveExecLog() : nullptr;
}
