// The console-variable store ("ZEngineCvar007"): the records handed to it by the registration code of the
// application frame, and the operations that code relies on.
#pragma once

#include <plinth0/appsystem.h>
#include <plinth0/convartypes.h>
#include <plinth0/platform.h>

class KeyValues;

#define CVAR_INTERFACE_VERSION "ZEngineCvar007"

// Flag bit: the variable keeps one value per slot.
constexpr uint64 FCVAR_PER_USER = 0x8000;
// Flag bit of the placeholders and of references to variables defined elsewhere.
constexpr uint64 FCVAR_REFERENCE = 0x400;

constexpr int32 CONVAR_INVALID_ID = -1;
constexpr uint16 CONCOMMAND_INVALID_ID = 0xFFFF;

// A variable's record, owned by the store (or a static placeholder). The value storage follows the fixed header:
// one value, or one per slot packed by the type's size, never fewer than 16 bytes.
struct ConVarData
{
	const char* m_pszName;
	CVValue_t* m_pDefaultValue; // placeholders share one zeroed block
	CVValue_t* m_pMinValue;
	CVValue_t* m_pMaxValue;
	const char* m_pszHelpString;
	int16 m_eVarType;
	uint64 m_nFlags;
	alignas(16) uint8 m_ValueStorage[16];

	void* GetValueStorage() { return m_ValueStorage; }
	const void* GetValueStorage() const { return m_ValueStorage; }
};

// Run by the store after a variable took a new value from text (the console or a later gameinfo block), with the
// variable's id and record; not for the default or gameinfo value a variable starts with.
using FnConVarChangeCallback_t = void (*)(int32 id, ConVarData* data);

// What the declaring code passes for a variable (112 bytes, copied verbatim into the registration).
struct ConVarSetup_t
{
	int32 m_nReserved = 0;
	bool m_bHasDefault = false;
	bool m_bHasMin = false;
	bool m_bHasMax = false;
	uint8 m_DefaultValue[16] = {}; // in the type's in-memory form (a CUtlString for strings)
	uint8 m_MinValue[16] = {};
	uint8 m_MaxValue[16] = {};
	uint8 m_Pad0 = 0;
	// [0]: the change callback (a FnConVarChangeCallback_t) or 0; the rest stay 0.
	uint64 m_Handlers[4] = {};
	int16 m_eType = EConVarType_Invalid;
	uint8 m_Pad1[6] = {};
	uint64 m_nFurther = 0;
	bool m_bFurther = false;
	uint8 m_Pad2[7] = {};
};
static_assert(sizeof(ConVarSetup_t) == 112);
static_assert(sizeof(FnConVarChangeCallback_t) == sizeof(uint64));
static_assert(offsetof(ConVarSetup_t, m_DefaultValue) == 7);
static_assert(offsetof(ConVarSetup_t, m_Handlers) == 56);
static_assert(offsetof(ConVarSetup_t, m_eType) == 88);
static_assert(offsetof(ConVarSetup_t, m_nFurther) == 96);

// The fields of a variable handle the store writes: the id (-1 until accepted) and the data pointer.
struct ConVarHandleFields_t
{
	int32 m_nConVarId = CONVAR_INVALID_ID;
	ConVarData* m_pConVarData = nullptr;
};

struct ConVarRegistration_t
{
	const char* m_pszName;
	const char* m_pszHelpString;
	uint64 m_nFlags;
	ConVarSetup_t m_Setup;
	ConVarHandleFields_t* m_pHandle;
	ConVarData** m_ppHandleData;
};
static_assert(sizeof(ConVarRegistration_t) == 152);

// Callback and completion descriptors: the declaring code's callable, opaque to the store.
struct ConCommandCallbackInfo_t
{
	void* m_pCallback = nullptr;
	uint64 m_nFlags = 0;
};
static_assert(sizeof(ConCommandCallbackInfo_t) == 16);

struct ConCommandHandleFields_t
{
	uint16 m_nCommandId = CONCOMMAND_INVALID_ID;
};

struct ConCommandRegistration_t
{
	const char* m_pszName;
	const char* m_pszHelpString;
	uint64 m_nFlags;
	ConCommandCallbackInfo_t m_Callback;
	ConCommandCallbackInfo_t m_Completion;
	ConCommandHandleFields_t* m_pHandle;
};
static_assert(sizeof(ConCommandRegistration_t) == 64);

class ICvar : public IAppSystem
{
public:
	// Writes the handle's id (not -1) and its data pointer on success. A name already registered (case-blind)
	// gives the existing variable.
	virtual void RegisterConVar(const ConVarRegistration_t& registration, uint64 owner, ConVarHandleFields_t* handle,
	                            ConVarData** handleDataField) = 0;
	virtual void UnregisterConVar(int32 id) = 0;
	virtual void SetBatchMode(bool on) = 0;
	// Null for an unknown id or a type that does not match the variable's.
	virtual ConVarData* GetConVarData(int32 id, int16 type) = 0;
	virtual int GetSlotCount() = 0;
	// The command's id, CONCOMMAND_INVALID_ID when refused.
	virtual uint16 RegisterConCommand(const ConCommandRegistration_t& registration, uint64 owner) = 0;
	virtual void UnregisterConCommand(uint16 id) = 0;
	// The gameinfo "ConVars" block (copied), or null to drop the block taken before. Named variables take those
	// values now and at later registration.
	virtual void SetGameInfoDefaults(KeyValues* convars) = 0;

	// Look-ups by name (case-blind): -1 / CONCOMMAND_INVALID_ID when absent.
	virtual int32 FindConVar(const char* name) = 0;
	virtual uint16 FindConCommand(const char* name) = 0;
	// Parses text into every slot of the variable, clamped; false when unknown or the text does not parse.
	virtual bool SetConVarValueFromText(int32 id, const char* text) = 0;
	virtual bool IsInBatchMode() = 0;
};
