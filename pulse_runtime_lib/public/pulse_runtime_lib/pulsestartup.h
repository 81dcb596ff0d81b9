// What the runtime's static initialisers set up: the "Pulse" channel, well-known names, the execution-history
// console variables and the domain list.
#pragma once

#include <plinth0/globalsymbol.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulseids.h>

class ConVarHandle;

LoggingChannelID_t GetPulseLogChannel();

struct PulseWellKnownNames_t
{
	CGlobalSymbol m_Target;
	CGlobalSymbolCaseSensitive m_TargetCaseSensitive;
	CGlobalSymbol m_Retval;
	CGlobalSymbolCaseSensitive m_RetvalCaseSensitive;
	CGlobalSymbol m_Param;
	CGlobalSymbolCaseSensitive m_ParamCaseSensitive;
	PulseSymbol_t m_DefaultTime;
};
const PulseWellKnownNames_t& GetPulseWellKnownNames();

// "pulse_save_execution_history" (bool, true) and "pulse_save_execution_history_limit" (int32, 10000).
const ConVarHandle& GetPulseSaveExecutionHistoryConVar();
const ConVarHandle& GetPulseSaveExecutionHistoryLimitConVar();

// ---- the domain list (head insertion: it reads in reverse start-up order) ----

struct PulseDomainRegistration_t
{
	PulseDomainRegistration_t* m_pNext = nullptr;
	const char* m_pszDomainName = nullptr;
	const char* m_pszDisplayName = nullptr;
	const char* m_pszDescription = nullptr;
	const char* m_pszCursorClassName = nullptr;
	int32 m_nValue = 0;
};

PulseDomainRegistration_t* GetPulseDomainRegistrations();
void LinkPulseDomainRegistration(PulseDomainRegistration_t* record);
