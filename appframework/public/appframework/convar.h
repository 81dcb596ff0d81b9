// Console variables and commands declared by static objects: the handles code holds, the queue that keeps
// registrations until the console-variable store is connected, and the one-time flush of that queue.
#pragma once

#include <plinth0/icvar.h>
#include <plinth0/platform.h>
#include <plinth0/utlstringtoken.h>

// The switch that keeps declared flags as they are.
constexpr CUtlStringToken kToolsModeSwitch = MakeStringToken("-tools");
static_assert(kToolsModeSwitch.GetHashCode() == 0x0BC4F1A2u);

// Without the tools-mode switch, flags holding none of these bits gain kConVarDefaultFlags.
constexpr uint64 kConVarFlagRuleMask = 0x13084282;
constexpr uint64 kConVarDefaultFlags = 0x100000002ull;

// What code keeps per variable. Before registration the data is the placeholder of the value type, so reads give
// zeros.
class ConVarHandle : public ConVarHandleFields_t
{
public:
	void Init(int32 id, int16 type);
	// Slot 0 or a negative slot is the value of an ordinary variable; a per-slot variable maps -1 to slot 0.
	void* GetValuePtr(int32 slot) const;
	void Release();
	bool IsValid() const { return m_nConVarId != CONVAR_INVALID_ID; }
	ConVarData* GetData() const { return m_pConVarData; }
};

class ConCommandHandle : public ConCommandHandleFields_t
{
public:
	void Release();
	bool IsValid() const { return m_nCommandId != CONCOMMAND_INVALID_ID; }
};

// The registration queues over one console-variable system pointer. The module's own instance (over g_pCVar)
// serves the functions below; tests make their own.
class CConVarRegistrar
{
public:
	explicit CConVarRegistrar(ICvar* const* ppCvar) : m_ppCvar(ppCvar) {}
	~CConVarRegistrar();
	CConVarRegistrar(const CConVarRegistrar&) = delete;
	CConVarRegistrar& operator=(const CConVarRegistrar&) = delete;

	void RegisterConVar(ConVarHandle* handle, const char* name, uint64 flags, const char* help,
	                    const ConVarSetup_t& setup);
	void RegisterConVarReference(ConVarHandle* handle, const char* name, int16 type);
	ConCommandHandle RegisterConCommand(ConCommandHandle* handle, const char* name,
	                                    const ConCommandCallbackInfo_t& callback, const char* help, uint64 flags,
	                                    const ConCommandCallbackInfo_t& completion);
	void Register(uint64 owner);
	void ResetRegistered() { m_bRegistered = false; }

	bool IsConVarQueueFlushed() const { return m_bConVarsFlushed; }
	bool IsCommandQueueFlushed() const { return m_bCommandsFlushed; }
	int GetQueuedConVarCount() const;
	int GetQueuedCommandCount() const;
	uint64 GetOwner() const { return m_nOwner; }

	static constexpr int kChunkSize = 100;

private:
	struct ConVarChunk_t
	{
		int32 m_nCount;
		ConVarRegistration_t m_Records[kChunkSize];
		ConVarChunk_t* m_pNext;
	};
	struct CommandChunk_t
	{
		int32 m_nCount;
		ConCommandRegistration_t m_Records[kChunkSize];
		CommandChunk_t* m_pNext;
	};
	static_assert(sizeof(ConVarChunk_t) == 15216);
	static_assert(sizeof(CommandChunk_t) == 6416);

	uint64 ApplyFlagRule(uint64 flags, int& cachedSwitch);
	void FlushCommands();
	void FlushConVars();

	ICvar* const* m_ppCvar;
	ConVarChunk_t* m_pConVarHead = nullptr;
	CommandChunk_t* m_pCommandHead = nullptr;
	bool m_bConVarsFlushed = false;
	bool m_bCommandsFlushed = false;
	bool m_bRegistered = false;
	uint64 m_nOwner = 0;
	int m_nConVarToolsSwitch = -1; // -1 not read yet, else 0/1
	int m_nCommandToolsSwitch = -1;
};

CConVarRegistrar& GetConVarRegistrar();

void RegisterConVar(ConVarHandle* handle, const char* name, uint64 flags, const char* help,
                    const ConVarSetup_t& setup);
void RegisterConVarReference(ConVarHandle* handle, const char* name, int16 type);
ConCommandHandle RegisterConCommand(ConCommandHandle* handle, const char* name,
                                    const ConCommandCallbackInfo_t& callback, const char* help, uint64 flags,
                                    const ConCommandCallbackInfo_t& completion);
// Registers the queued commands, then the queued variables; runs once (again only after ConVar_ResetRegistered).
void ConVar_Register(uint64 owner);
void ConVar_ResetRegistered();
