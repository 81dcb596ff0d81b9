// The process-wide console-variable store behind the handles of the application frame ("ZEngineCvar007").
#include <plinth0/icvar.h>

#include <plinth0/interface.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstring>
#include <mutex>
#include <new>
#include <strings.h>

namespace
{
// Variables flagged FCVAR_PER_USER keep one value per slot.
constexpr int kValueSlots = 64;

// One variable. The default and limits live here while the current values live in the m_pData
// block, whose name, help, default and limit pointers lead back into this entry. Entries are
// therefore held by pointer and must not be copied or moved.
struct ConVarEntry_t
{
	ConVarData* m_pData = nullptr;
	CUtlString m_Name;
	CUtlString m_Help;
	uint64 m_nOwner = 0;
	// Counts registrations under this name, mere references included; UnregisterConVar frees the
	// entry when the count reaches zero.
	int m_nRefs = 0;
	int m_nSlots = 1;
	alignas(16) CVValue_t m_Default = {};
	alignas(16) CVValue_t m_Min = {};
	alignas(16) CVValue_t m_Max = {};
	// Stays false while the variable has only been referenced or has no type, so that a later
	// registration can still supply the definition.
	bool m_bHasDefault = false;
	FnConVarChangeCallback_t m_pfnChanged = nullptr;
};

struct ConCommandEntry_t
{
	CUtlString m_Name;
	ConCommandRegistration_t m_Registration;
	uint64 m_nOwner;
};

// Variables and commands sit in two tables whose indexes are the ids given out. Removal leaves a
// null in place and new entries go to the tail, so an id is not given to another name later.
// Registration builds or completes an entry, ResetValues fills its slots, and changes by text go
// through ApplyText.
class CCvarStore final : public CPlinth0AppSystem<ICvar>
{
public:
	~CCvarStore()
	{
		for (ConVarEntry_t* e : m_ConVars)
			FreeEntry(e);
		for (ConCommandEntry_t* c : m_Commands)
			delete c;
		if (m_pGameInfoDefaults)
			m_pGameInfoDefaults->deleteThis();
	}

	// A name may be registered several times, as a typed definition or an untyped reference, in
	// either order. The first call makes the entry; later ones share its id and add a reference. A
	// refusal leaves both handle and handleDataField as they were.
	void RegisterConVar(const ConVarRegistration_t& reg, uint64 owner, ConVarHandleFields_t* handle,
	                    ConVarData** handleDataField) override
	{
		std::lock_guard<std::recursive_mutex> lock(m_Mutex);
		if (!reg.m_pszName || !reg.m_pszName[0])
		{
			Warning("Console variable without a name refused\n");
			return;
		}
		const int16 type = reg.m_Setup.m_eType;
		if (type != EConVarType_Invalid && !GetConVarTypeInfo(type))
		{
			Warning("Console variable \"%s\" refused: unknown value type %d\n", reg.m_pszName, type);
			return;
		}

		int32 id = FindConVarLocked(reg.m_pszName);
		if (id != CONVAR_INVALID_ID)
		{
			ConVarEntry_t* e = m_ConVars[id];
			const int16 held = e->m_pData->m_eVarType;
			// Only two known, different types conflict; an untyped side agrees with anything.
			if (type != EConVarType_Invalid && held != EConVarType_Invalid && type != held)
			{
				Warning("Console variable \"%s\" refused: registered as %s, now declared as %s\n", reg.m_pszName,
				        GetConVarTypeInfo(held)->m_pszName, GetConVarTypeInfo(type)->m_pszName);
				return;
			}
			LoggingSystem_Log(LOG_GENERAL, LS_DETAILED, "Console variable \"%s\" registered again; id %d kept\n",
			                  reg.m_pszName, id);
			// Has to precede ApplySetup, which copies the default and limits by the entry's type
			// into storage that must already be constructed.
			if (held == EConVarType_Invalid && type != EConVarType_Invalid)
				Retype(e, type);
			// A definition after references: it brings the default, limits, flags and help.
			if (!e->m_bHasDefault && reg.m_Setup.m_bHasDefault)
			{
				ApplySetup(e, reg);
				ResetValues(e);
			}
			++e->m_nRefs;
		}
		else
		{
			ConVarEntry_t* e = new ConVarEntry_t;
			e->m_Name.Set(reg.m_pszName);
			e->m_nOwner = owner;
			e->m_nRefs = 1;
			e->m_nSlots = (reg.m_nFlags & FCVAR_PER_USER) ? kValueSlots : 1;
			e->m_pData = AllocData(type, e->m_nSlots);
			e->m_pData->m_pszName = e->m_Name.Get();
			e->m_pData->m_eVarType = type;
			e->m_pData->m_nFlags = reg.m_nFlags;
			e->m_pData->m_pDefaultValue = &e->m_Default;
			// The order matters: ConstructLimits gives the default and limits live values to copy
			// over, ApplySetup fills them from the registration, and ResetValues then copies the
			// default into the slots.
			ConstructLimits(e, type);
			ApplySetup(e, reg);
			ResetValues(e);
			id = m_ConVars.AddToTail(e);
		}

		ConVarEntry_t* e = m_ConVars[id];
		if (handle)
			handle->m_nConVarId = id;
		if (handleDataField)
			*handleDataField = e->m_pData;
	}

	void UnregisterConVar(int32 id) override
	{
		std::lock_guard<std::recursive_mutex> lock(m_Mutex);
		if (!m_ConVars.IsValidIndex(id) || !m_ConVars[id])
			return;
		ConVarEntry_t* e = m_ConVars[id];
		if (--e->m_nRefs > 0)
			return;
		FreeEntry(e);
		m_ConVars[id] = nullptr;
	}

	void SetBatchMode(bool on) override { m_bBatchMode = on; }
	bool IsInBatchMode() override { return m_bBatchMode; }

	ConVarData* GetConVarData(int32 id, int16 type) override
	{
		std::lock_guard<std::recursive_mutex> lock(m_Mutex);
		if (!m_ConVars.IsValidIndex(id) || !m_ConVars[id])
			return nullptr;
		ConVarData* data = m_ConVars[id]->m_pData;
		// Asking with EConVarType_Invalid accepts whatever type is held. A typed request gets null
		// on a mismatch, also when the variable is still untyped.
		if (type != EConVarType_Invalid && data->m_eVarType != type)
			return nullptr;
		return data;
	}

	int GetSlotCount() override { return kValueSlots; }

	uint16 RegisterConCommand(const ConCommandRegistration_t& reg, uint64 owner) override
	{
		std::lock_guard<std::recursive_mutex> lock(m_Mutex);
		if (!reg.m_pszName || !reg.m_pszName[0])
		{
			Warning("Console command without a name refused\n");
			return CONCOMMAND_INVALID_ID;
		}
		const uint16 existing = FindConCommandLocked(reg.m_pszName);
		if (existing != CONCOMMAND_INVALID_ID)
		{
			LoggingSystem_Log(LOG_GENERAL, LS_DETAILED, "Console command \"%s\" registered again; id %u kept\n",
			                  reg.m_pszName, static_cast<unsigned>(existing));
			return existing;
		}
		// The count is the next id, so stopping here keeps the invalid id from being given out.
		// Removed commands still count, since their places stay in the table.
		if (m_Commands.Count() >= CONCOMMAND_INVALID_ID)
		{
			Warning("Console command \"%s\" refused: the command table is full\n", reg.m_pszName);
			return CONCOMMAND_INVALID_ID;
		}
		ConCommandEntry_t* c = new ConCommandEntry_t{CUtlString(reg.m_pszName), reg, owner};
		// The copied registration still points at the caller's name; aim it at the entry's own
		// string, which lasts as long as the entry.
		c->m_Registration.m_pszName = c->m_Name.Get();
		return static_cast<uint16>(m_Commands.AddToTail(c));
	}

	void UnregisterConCommand(uint16 id) override
	{
		std::lock_guard<std::recursive_mutex> lock(m_Mutex);
		if (!m_Commands.IsValidIndex(id) || !m_Commands[id])
			return;
		delete m_Commands[id];
		m_Commands[id] = nullptr;
	}

	void SetGameInfoDefaults(KeyValues* convars) override
	{
		std::lock_guard<std::recursive_mutex> lock(m_Mutex);
		if (m_pGameInfoDefaults)
		{
			m_pGameInfoDefaults->deleteThis();
			m_pGameInfoDefaults = nullptr;
		}
		if (!convars)
			return;
		// The copy is kept so that a variable registered later finds its value in ResetValues;
		// those already registered get theirs in the loop below, with their callbacks. A null
		// block only drops the old copy and leaves current values alone.
		m_pGameInfoDefaults = convars->MakeCopy();
		for (KeyValues* kv = m_pGameInfoDefaults->GetFirstValue(); kv; kv = kv->GetNextValue())
		{
			const int32 id = FindConVarLocked(kv->GetName());
			if (id != CONVAR_INVALID_ID && ApplyText(m_ConVars[id], kv->GetString()))
				NotifyChanged(id);
		}
	}

	int32 FindConVar(const char* name) override
	{
		std::lock_guard<std::recursive_mutex> lock(m_Mutex);
		return FindConVarLocked(name);
	}

	uint16 FindConCommand(const char* name) override
	{
		std::lock_guard<std::recursive_mutex> lock(m_Mutex);
		return FindConCommandLocked(name);
	}

	bool SetConVarValueFromText(int32 id, const char* text) override
	{
		std::lock_guard<std::recursive_mutex> lock(m_Mutex);
		// ApplyText fails for an untyped variable and for text that does not parse, so the
		// callback runs only after the slots were written.
		if (!m_ConVars.IsValidIndex(id) || !m_ConVars[id] || !ApplyText(m_ConVars[id], text))
			return false;
		NotifyChanged(id);
		return true;
	}

private:
	// Under the (recursive) lock, so the callback reads the value it was told about.
	void NotifyChanged(int32 id)
	{
		if (FnConVarChangeCallback_t changed = m_ConVars[id]->m_pfnChanged)
			changed(id, m_ConVars[id]->m_pData);
	}

	// The caller must hold m_Mutex. Names match without regard to case, so "Foo" and "foo" are one
	// variable, and places emptied by unregistering are skipped.
	int32 FindConVarLocked(const char* name) const
	{
		if (!name)
			return CONVAR_INVALID_ID;
		for (int i = 0; i < m_ConVars.Count(); ++i)
			if (m_ConVars[i] && strcasecmp(m_ConVars[i]->m_Name.Get(), name) == 0)
				return i;
		return CONVAR_INVALID_ID;
	}

	uint16 FindConCommandLocked(const char* name) const
	{
		if (!name)
			return CONCOMMAND_INVALID_ID;
		for (int i = 0; i < m_Commands.Count(); ++i)
			if (m_Commands[i] && strcasecmp(m_Commands[i]->m_Name.Get(), name) == 0)
				return static_cast<uint16>(i);
		return CONCOMMAND_INVALID_ID;
	}

	static std::size_t StorageBytes(int16 type, int slots)
	{
		// An untyped variable keeps room for the widest type, so that its first typed declaration fits in place.
		const ConVarTypeInfo_t* info = GetConVarTypeInfo(type);
		// For a 4-byte type, 64 slots need 256 bytes, while a single slot needs 4 and is raised to
		// the floor of 16.
		const std::size_t need = static_cast<std::size_t>(info ? info->m_nSize : int(sizeof(CVValue_t))) * slots;
		return need > 16 ? need : 16;
	}

	static ConVarData* AllocData(int16 type, int slots)
	{
		// The values begin inside the record at m_ValueStorage, so the block is the part before it
		// plus the slots, and at least the whole struct. Slot s lies at s * m_nSize, with no
		// padding between slots.
		const std::size_t bytes = offsetof(ConVarData, m_ValueStorage) + StorageBytes(type, slots);
		void* mem = ::operator new(bytes < sizeof(ConVarData) ? sizeof(ConVarData) : bytes, std::align_val_t(16));
		// Zeroing also leaves m_pMinValue and m_pMaxValue null, which ClampAll takes as no limit.
		std::memset(mem, 0, bytes < sizeof(ConVarData) ? sizeof(ConVarData) : bytes);
		ConVarData* data = static_cast<ConVarData*>(mem);
		if (const ConVarTypeInfo_t* info = GetConVarTypeInfo(type))
			for (int s = 0; s < slots; ++s)
				info->m_pfnConstruct(data->m_ValueStorage + s * info->m_nSize);
		return data;
	}

	// Destroys the values by the type stored in the block, so m_eVarType must name the type that
	// was constructed and slots must be the count given to AllocData. The aligned delete pairs
	// with the aligned new there.
	static void FreeData(ConVarData* data, int slots)
	{
		if (!data)
			return;
		if (const ConVarTypeInfo_t* info = GetConVarTypeInfo(data->m_eVarType))
			for (int s = 0; s < slots; ++s)
				info->m_pfnDestroy(data->m_ValueStorage + s * info->m_nSize);
		::operator delete(data, std::align_val_t(16));
	}

	static void ConstructLimits(ConVarEntry_t* e, int16 type)
	{
		if (const ConVarTypeInfo_t* info = GetConVarTypeInfo(type))
		{
			info->m_pfnConstruct(&e->m_Default);
			info->m_pfnConstruct(&e->m_Min);
			info->m_pfnConstruct(&e->m_Max);
			// The type's own default text stands until ApplySetup brings an explicit default.
			info->m_pfnParse(info->m_pszDefaultText, &e->m_Default);
		}
	}

	static void DestroyLimits(ConVarEntry_t* e, int16 type)
	{
		if (const ConVarTypeInfo_t* info = GetConVarTypeInfo(type))
		{
			info->m_pfnDestroy(&e->m_Default);
			info->m_pfnDestroy(&e->m_Min);
			info->m_pfnDestroy(&e->m_Max);
		}
	}

	static void FreeEntry(ConVarEntry_t* e)
	{
		if (!e)
			return;
		// The type is read from the data block, so this has to run before FreeData releases it.
		DestroyLimits(e, e->m_pData ? e->m_pData->m_eVarType : int16(EConVarType_Invalid));
		FreeData(e->m_pData, e->m_nSlots);
		delete e;
	}

	// The first typed declaration of a variable that was only referenced so far. The record stays where it is:
	// the handles of the earlier references point at it.
	void Retype(ConVarEntry_t* e, int16 type)
	{
		ConVarData* data = e->m_pData;
		const ConVarTypeInfo_t* info = GetConVarTypeInfo(type);
		data->m_eVarType = type;
		if (info)
			for (int s = 0; s < e->m_nSlots; ++s)
			{
				// Nothing was constructed in these slots while the variable had no type, so there
				// is no old value to destroy first.
				std::memset(data->m_ValueStorage + s * info->m_nSize, 0, static_cast<std::size_t>(info->m_nSize));
				info->m_pfnConstruct(data->m_ValueStorage + s * info->m_nSize);
			}
		ConstructLimits(e, type);
	}

	void ApplySetup(ConVarEntry_t* e, const ConVarRegistration_t& reg)
	{
		ConVarData* data = e->m_pData;
		const ConVarTypeInfo_t* info = GetConVarTypeInfo(data->m_eVarType);
		e->m_Help.Set(reg.m_pszHelpString);
		data->m_pszHelpString = e->m_Help.Get();
		data->m_nFlags = reg.m_nFlags;
		// Without a type there is no way to copy values: help and flags are taken now, while the
		// callback, default and limits wait for a typed registration.
		if (!info)
			return;
		const ConVarSetup_t& setup = reg.m_Setup;
		if (setup.m_Handlers[0])
			e->m_pfnChanged = reinterpret_cast<FnConVarChangeCallback_t>(setup.m_Handlers[0]);
		if (setup.m_bHasDefault)
		{
			info->m_pfnCopy(&e->m_Default, setup.m_DefaultValue);
			e->m_bHasDefault = true;
		}
		if (setup.m_bHasMin)
		{
			info->m_pfnCopy(&e->m_Min, setup.m_MinValue);
			data->m_pMinValue = &e->m_Min;
		}
		if (setup.m_bHasMax)
		{
			info->m_pfnCopy(&e->m_Max, setup.m_MaxValue);
			data->m_pMaxValue = &e->m_Max;
		}
	}

	// Every slot takes the default, then the gameinfo value when the block names the variable.
	void ResetValues(ConVarEntry_t* e)
	{
		ConVarData* data = e->m_pData;
		const ConVarTypeInfo_t* info = GetConVarTypeInfo(data->m_eVarType);
		if (!info)
			return;
		// For a number with default 5, maximum 6 and gameinfo value 8, the slots hold 5, then 8,
		// which ApplyText clamps to 6. The final ClampAll covers a default that no gameinfo value
		// replaced. No change callback runs from here.
		for (int s = 0; s < e->m_nSlots; ++s)
			info->m_pfnCopy(data->m_ValueStorage + s * info->m_nSize, &e->m_Default);
		if (m_pGameInfoDefaults)
			for (KeyValues* kv = m_pGameInfoDefaults->GetFirstValue(); kv; kv = kv->GetNextValue())
				if (strcasecmp(kv->GetName(), e->m_Name.Get()) == 0)
					ApplyText(e, kv->GetString());
		ClampAll(e);
	}

	bool ApplyText(ConVarEntry_t* e, const char* text)
	{
		ConVarData* data = e->m_pData;
		const ConVarTypeInfo_t* info = GetConVarTypeInfo(data->m_eVarType);
		if (!info)
			return false;
		// Parsing goes into a scratch value, so text that fails leaves every slot as it was; text
		// that parses sets all slots alike.
		alignas(16) CVValue_t parsed = {};
		info->m_pfnConstruct(&parsed);
		const bool ok = info->m_pfnParse(text, &parsed);
		if (ok)
		{
			for (int s = 0; s < e->m_nSlots; ++s)
				info->m_pfnCopy(data->m_ValueStorage + s * info->m_nSize, &parsed);
			ClampAll(e);
		}
		else
		{
			Warning("Console variable \"%s\": \"%s\" is not a %s value\n", e->m_Name.Get(), text ? text : "",
			        info->m_pszName);
		}
		info->m_pfnDestroy(&parsed);
		return ok;
	}

	static void ClampAll(ConVarEntry_t* e)
	{
		ConVarData* data = e->m_pData;
		const ConVarTypeInfo_t* info = GetConVarTypeInfo(data->m_eVarType);
		if (!info || (!data->m_pMinValue && !data->m_pMaxValue))
			return;
		for (int s = 0; s < e->m_nSlots; ++s)
			info->m_pfnClamp(data->m_ValueStorage + s * info->m_nSize, data->m_pMinValue, data->m_pMaxValue);
	}

	// Recursive because change callbacks run while it is held and may call back into the store on
	// the same thread.
	std::recursive_mutex m_Mutex;
	CUtlVector<ConVarEntry_t*> m_ConVars;
	CUtlVector<ConCommandEntry_t*> m_Commands;
	KeyValues* m_pGameInfoDefaults = nullptr;
	bool m_bBatchMode = false;
};

// Made on first request and never destroyed: handles of other modules release their ids from static destructors
// that may run after this library's own.
void* CreateCvarStore()
{
	static CCvarStore* s_pStore = new CCvarStore;
	// The pointer travels as void*, so it must already be the ICvar address, which need not equal
	// that of the CCvarStore object.
	return static_cast<ICvar*>(s_pStore);
}
} // namespace

static InterfaceReg s_CvarStoreReg(CreateCvarStore, CVAR_INTERFACE_VERSION);
