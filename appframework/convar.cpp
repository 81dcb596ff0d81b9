/*
 * Connects console variable and command handles to the cvar system, whether or not it exists yet.
 * Registrations made early are queued in linked chunks by a single process-wide registrar;
 * ConVar_Register flushes them, and later ones go straight to the store. Until a variable is
 * registered, its handle points at a placeholder for its type. Queued records keep pointers to
 * their handles, so a handle must stay at its address until the flush.
 */
#include <appframework/convar.h>

#include <appframework/interfaces.h>
#include <plinth0/commandline.h>
#include <plinth0/convartypes.h>

#include <cstring>

// Without a cvar system, or when the id is unknown there, the handle gets the placeholder but
// keeps the requested id. A valid id therefore does not prove that real data is attached.
void ConVarHandle::Init(int32 id, int16 type)
{
	m_nConVarId = CONVAR_INVALID_ID;
	m_pConVarData = nullptr;
	if (g_pCVar)
	{
		if (ConVarData* data = g_pCVar->GetConVarData(id, type))
		{
			m_pConVarData = data;
			m_nConVarId = id;
			return;
		}
	}
	m_pConVarData = GetConVarPlaceholder(type);
	m_nConVarId = id;
}

void* ConVarHandle::GetValuePtr(int32 slot) const
{
	ConVarData* data = m_pConVarData;
	if (!data)
		return nullptr;
	// A variable that is not per user has one shared value. Slot 0 and any negative slot reach it;
	// higher slots give null.
	if (!(data->m_nFlags & FCVAR_PER_USER))
		return slot <= 0 ? data->GetValueStorage() : nullptr;

	const int slots = g_pCVar ? g_pCVar->GetSlotCount() : 1;
	if (slot == -1)
		slot = 0;
	if (slot < 0 || slot >= slots)
		return nullptr;
	const ConVarTypeInfo_t* info = GetConVarTypeInfo(data->m_eVarType);
	if (!info)
		return slot == 0 ? data->GetValueStorage() : nullptr;
	// Slot values lie one after another, so with a 4-byte type slot 2 starts at byte 8. Without
	// type information the stride is unknown and only slot 0 can be served.
	return static_cast<uint8*>(data->GetValueStorage()) + slot * info->m_nSize;
}

// Does nothing on an invalid id, so a second call is harmless. Afterwards the handle points at the
// type's placeholder, or at null if the cvar system is already gone.
void ConVarHandle::Release()
{
	if (m_nConVarId == CONVAR_INVALID_ID)
		return;
	if (g_pCVar)
	{
		// Read before unregistering, since the variable's data may not outlive that call.
		const int16 type = m_pConVarData ? int16(m_pConVarData->m_eVarType) : int16(EConVarType_Invalid);
		g_pCVar->UnregisterConVar(m_nConVarId);
		m_pConVarData = GetConVarPlaceholder(type);
	}
	else
	{
		m_pConVarData = nullptr;
	}
	m_nConVarId = CONVAR_INVALID_ID;
}

void ConCommandHandle::Release()
{
	if (m_nCommandId != CONCOMMAND_INVALID_ID && g_pCVar)
		g_pCVar->UnregisterConCommand(m_nCommandId);
	m_nCommandId = CONCOMMAND_INVALID_ID;
}

// Frees records that were never flushed; their handles are not touched.
CConVarRegistrar::~CConVarRegistrar()
{
	while (m_pConVarHead)
	{
		ConVarChunk_t* next = m_pConVarHead->m_pNext;
		delete m_pConVarHead;
		m_pConVarHead = next;
	}
	while (m_pCommandHead)
	{
		CommandChunk_t* next = m_pCommandHead->m_pNext;
		delete m_pCommandHead;
		m_pCommandHead = next;
	}
}

// Adds the default flags unless the tools switch is on the command line or the caller has set a
// bit of kConVarFlagRuleMask. A negative cachedSwitch means that the command line has not been
// read yet; afterwards the cached 0 or 1 is used.
uint64 CConVarRegistrar::ApplyFlagRule(uint64 flags, int& cachedSwitch)
{
	if (cachedSwitch < 0)
		cachedSwitch = CommandLine()->HasParm(kToolsModeSwitch) ? 1 : 0;
	if (!cachedSwitch && !(flags & kConVarFlagRuleMask))
		flags |= kConVarDefaultFlags;
	return flags;
}

// The handle gets its placeholder first, so it is usable while the record waits in the queue. The
// store reports success by writing a valid id into the handle, and a handle left invalid is fatal.
void CConVarRegistrar::RegisterConVar(ConVarHandle* handle, const char* name, uint64 flags, const char* help,
                                      const ConVarSetup_t& setup)
{
	handle->m_pConVarData = GetConVarPlaceholder(setup.m_eType);
	handle->m_nConVarId = CONVAR_INVALID_ID;
	flags = ApplyFlagRule(flags, m_nConVarToolsSwitch);

	ConVarRegistration_t record;
	record.m_pszName = name;
	record.m_pszHelpString = help;
	record.m_nFlags = flags;
	std::memcpy(&record.m_Setup, &setup, sizeof(ConVarSetup_t));
	record.m_pHandle = handle;
	record.m_ppHandleData = &handle->m_pConVarData;

	ICvar* cvar = *m_ppCvar;
	// Once flushed, registrations go to the store at once; with the store gone they wait for the next flush.
	if (m_bConVarsFlushed && cvar)
	{
		cvar->RegisterConVar(record, m_nOwner, handle, record.m_ppHandleData);
		if (handle->m_nConVarId == CONVAR_INVALID_ID)
			Plat_FatalError("RegisterConVar: Unknown error registering convar \"%s\"!\n", name ? name : "");
		return;
	}
	// New chunks go to the front of the list. When there are several, the flush therefore handles
	// the newest chunk first, and the records inside each chunk in the order they were added.
	if (!m_pConVarHead || m_pConVarHead->m_nCount >= kChunkSize)
	{
		ConVarChunk_t* chunk = new ConVarChunk_t;
		chunk->m_nCount = 0;
		chunk->m_pNext = m_pConVarHead;
		m_pConVarHead = chunk;
	}
	std::memcpy(&m_pConVarHead->m_Records[m_pConVarHead->m_nCount++], &record, sizeof(record));
}

void CConVarRegistrar::RegisterConVarReference(ConVarHandle* handle, const char* name, int16 type)
{
	ConVarSetup_t setup;
	setup.m_eType = type;
	RegisterConVar(handle, name, FCVAR_REFERENCE, nullptr, setup);
}

// Returns a copy of the handle. If the command was only queued, that copy keeps the invalid id,
// because the flush writes the real one into the original handle.
ConCommandHandle CConVarRegistrar::RegisterConCommand(ConCommandHandle* handle, const char* name,
                                                      const ConCommandCallbackInfo_t& callback, const char* help,
                                                      uint64 flags, const ConCommandCallbackInfo_t& completion)
{
	handle->m_nCommandId = CONCOMMAND_INVALID_ID;
	flags = ApplyFlagRule(flags, m_nCommandToolsSwitch);

	ConCommandRegistration_t record;
	record.m_pszName = name;
	record.m_pszHelpString = help;
	record.m_nFlags = flags;
	record.m_Callback = callback;
	record.m_Completion = completion;
	record.m_pHandle = handle;

	ICvar* cvar = *m_ppCvar;
	if (m_bCommandsFlushed && cvar)
	{
		handle->m_nCommandId = cvar->RegisterConCommand(record, m_nOwner);
		if (handle->m_nCommandId == CONCOMMAND_INVALID_ID)
			Plat_FatalError("RegisterConCommand: Unknown error registering con command \"%s\"!\n", name ? name : "");
		return *handle;
	}
	if (!m_pCommandHead || m_pCommandHead->m_nCount >= kChunkSize)
	{
		CommandChunk_t* chunk = new CommandChunk_t;
		chunk->m_nCount = 0;
		chunk->m_pNext = m_pCommandHead;
		m_pCommandHead = chunk;
	}
	m_pCommandHead->m_Records[m_pCommandHead->m_nCount++] = record;
	return *handle;
}

// Needs a cvar system, which Register has checked. Later registrations skip the queue only once
// the flag at the end is set.
void CConVarRegistrar::FlushCommands()
{
	ICvar* cvar = *m_ppCvar;
	while (m_pCommandHead)
	{
		CommandChunk_t* chunk = m_pCommandHead;
		for (int i = 0; i < chunk->m_nCount; ++i)
		{
			ConCommandRegistration_t& record = chunk->m_Records[i];
			const uint16 id = cvar->RegisterConCommand(record, m_nOwner);
			record.m_pHandle->m_nCommandId = id;
			if (id == CONCOMMAND_INVALID_ID)
				Plat_FatalError("RegisterConCommand: Unknown error registering con command \"%s\"!\n",
				                record.m_pszName ? record.m_pszName : "");
		}
		m_pCommandHead = chunk->m_pNext;
		delete chunk;
	}
	m_bCommandsFlushed = true;
}

void CConVarRegistrar::FlushConVars()
{
	ICvar* cvar = *m_ppCvar;
	bool batch = false;
	while (m_pConVarHead)
	{
		ConVarChunk_t* chunk = m_pConVarHead;
		for (int i = 0; i < chunk->m_nCount; ++i)
		{
			// Batch mode is switched on at the first record, so an empty queue never touches it,
			// and it is switched off once after the last chunk.
			if (!batch)
			{
				cvar->SetBatchMode(true);
				batch = true;
			}
			ConVarRegistration_t& record = chunk->m_Records[i];
			ConVarHandleFields_t* handle = record.m_pHandle;
			cvar->RegisterConVar(record, m_nOwner, handle, record.m_ppHandleData);
			if (handle->m_nConVarId == CONVAR_INVALID_ID)
				Plat_FatalError("RegisterConVar: Unknown error registering convar \"%s\"!\n",
				                record.m_pszName ? record.m_pszName : "");
		}
		m_pConVarHead = chunk->m_pNext;
		delete chunk;
	}
	if (batch)
		cvar->SetBatchMode(false);
	m_bConVarsFlushed = true;
}

// Without a cvar system it returns before marking itself registered, so a later call can still do
// the work. The owner is stored first because both flushes pass it on with each record.
void CConVarRegistrar::Register(uint64 owner)
{
	if (!*m_ppCvar || m_bRegistered)
		return;
	m_bRegistered = true;
	m_nOwner = owner;
	FlushCommands();
	FlushConVars();
}

// Counts the variables still waiting, so it is 0 right after a flush.
int CConVarRegistrar::GetQueuedConVarCount() const
{
	int n = 0;
	for (const ConVarChunk_t* c = m_pConVarHead; c; c = c->m_pNext)
		n += c->m_nCount;
	return n;
}

int CConVarRegistrar::GetQueuedCommandCount() const
{
	int n = 0;
	for (const CommandChunk_t* c = m_pCommandHead; c; c = c->m_pNext)
		n += c->m_nCount;
	return n;
}

CConVarRegistrar& GetConVarRegistrar()
{
	// Never destroyed: static handles register from initialisers and release from destructors in any order.
	static CConVarRegistrar* s_pRegistrar = new CConVarRegistrar(&g_pCVar);
	return *s_pRegistrar;
}

void RegisterConVar(ConVarHandle* handle, const char* name, uint64 flags, const char* help,
                    const ConVarSetup_t& setup)
{
	GetConVarRegistrar().RegisterConVar(handle, name, flags, help, setup);
}

void RegisterConVarReference(ConVarHandle* handle, const char* name, int16 type)
{
	GetConVarRegistrar().RegisterConVarReference(handle, name, type);
}

ConCommandHandle RegisterConCommand(ConCommandHandle* handle, const char* name,
                                    const ConCommandCallbackInfo_t& callback, const char* help, uint64 flags,
                                    const ConCommandCallbackInfo_t& completion)
{
	return GetConVarRegistrar().RegisterConCommand(handle, name, callback, help, flags, completion);
}

// The owner given here also applies to everything queued before this call.
void ConVar_Register(uint64 owner)
{
	GetConVarRegistrar().Register(owner);
}

void ConVar_ResetRegistered()
{
	GetConVarRegistrar().ResetRegistered();
}
