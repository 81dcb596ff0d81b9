// The runtime's start-up: the "Pulse" channel, well-known names, the execution-history console variables and the
// base domain record.
#include <pulse_runtime_lib/pulsestartup.h>

#include <appframework/convar.h>

#include <cstring>

namespace
{
// Head of an intrusive singly linked list. It is constant-initialised to null, so records can be
// linked from static constructors in any order, and the newest record comes first.
PulseDomainRegistration_t* s_pDomains = nullptr;

// The handle is built by the first caller, be it a getter or the registration step, so static
// initialisation order does not matter. Both get this same object.
ConVarHandle& HistoryConVar()
{
	static ConVarHandle s_Handle = [] {
		ConVarHandle handle;
		handle.Init(-1, EConVarType_Bool);
		return handle;
	}();
	return s_Handle;
}

ConVarHandle& HistoryLimitConVar()
{
	static ConVarHandle s_Handle = [] {
		ConVarHandle handle;
		handle.Init(-1, EConVarType_Int32);
		return handle;
	}();
	return s_Handle;
}

constexpr const char* kHistoryHelp = "Keep a history of all instructions run on a per graph basis.";
constexpr uint64 kHistoryFlags = 0x2002;

void RegisterHistoryConVar()
{
	ConVarSetup_t setup;
	setup.m_eType = EConVarType_Bool;
	setup.m_bHasDefault = true;
	// A bool default fits in the first element; the int32 limit below has to copy all its bytes.
	setup.m_DefaultValue[0] = 1;
	RegisterConVar(&HistoryConVar(), "pulse_save_execution_history", kHistoryFlags, kHistoryHelp, setup);
}

void RegisterHistoryLimitConVar()
{
	ConVarSetup_t setup;
	setup.m_eType = EConVarType_Int32;
	setup.m_bHasDefault = true;
	const int32 limit = 10000;
	std::memcpy(setup.m_DefaultValue, &limit, sizeof(limit));
	RegisterConVar(&HistoryLimitConVar(), "pulse_save_execution_history_limit", kHistoryFlags, kHistoryHelp, setup);
}

PulseDomainRegistration_t s_BaseDomain{nullptr, "BaseDomain", "Base Pulse Domain", "", "CPulseExecCursor", 5};

// The steps in their start-up order; each stands alone, only the channel must exist before the first message.
struct PulseStartUp_t
{
	// Runs during static initialisation. s_BaseDomain is defined above in the same file, so it is
	// already initialised when it is linked.
	PulseStartUp_t()
	{
		GetPulseWellKnownNames();
		GetPulseLogChannel();
		LinkPulseDomainRegistration(&s_BaseDomain);
		RegisterHistoryConVar();
		RegisterHistoryLimitConVar();
	}
} s_StartUp;
} // namespace

LoggingChannelID_t GetPulseLogChannel()
{
	// The channel is registered on the first call; later calls return the stored ID.
	static const LoggingChannelID_t s_Channel = LoggingSystem_RegisterLoggingChannel("Pulse", nullptr, 0, 2, Color(0, 0, 0, 0));
	return s_Channel;
}

const PulseWellKnownNames_t& GetPulseWellKnownNames()
{
	static const PulseWellKnownNames_t s_Names{
		_MakeGlobalSymbol("_Target"),
		_MakeGlobalSymbolCaseSensitive("_Target"),
		_MakeGlobalSymbol("retval"),
		_MakeGlobalSymbolCaseSensitive("retval"),
		_MakeGlobalSymbol("param"),
		_MakeGlobalSymbolCaseSensitive("param"),
		MakePulseSymbol("DefaultTime"),
	};
	return s_Names;
}

const ConVarHandle& GetPulseSaveExecutionHistoryConVar()
{
	return HistoryConVar();
}

const ConVarHandle& GetPulseSaveExecutionHistoryLimitConVar()
{
	return HistoryLimitConVar();
}

PulseDomainRegistration_t* GetPulseDomainRegistrations()
{
	return s_pDomains;
}

// Pushes the record at the front and overwrites its m_pNext. Link a record once only: linking the
// current head again would make it point to itself, and a walk of the list would never end. The
// list keeps the pointer, so the record must outlive it.
void LinkPulseDomainRegistration(PulseDomainRegistration_t* record)
{
	record->m_pNext = s_pDomains;
	s_pDomains = record;
}
