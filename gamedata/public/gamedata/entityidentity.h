// Entity identity (name, class name, flags, handle), the entity system's name index and the process-wide pointers
// a host with a running entity system fills. The importer runs none: the pointers stay null.
#pragma once

#include <gamedata/entityhandle.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>


class CEntityAttributeTable;
class CEntityInstance;

using WorldGroupId_t = uint32;
using ChangeAccessorFieldPathIndex_t = int16;

// Identity flags read here.
enum EntityIdentityFlags_t : uint32
{
	EF_IDENTITY_SERIAL_AHEAD = 0x1,		 // the stored handle's serial number is one ahead of the current one
	EF_IDENTITY_NOT_IN_NAME_INDEX = 0x4800, // the name changes but is not indexed
};

// A change notification of one networked field.
struct NetworkStateChanged_t
{
	const char* m_pszFieldName;
	ChangeAccessorFieldPathIndex_t m_PathIndex;
};

class CEntityInstance
{
public:
	virtual ~CEntityInstance() = default;
	virtual void NetworkStateChanged(const NetworkStateChanged_t& change) = 0;
};

class CEntityIdentity
{
public:
	// The stored handle, with the serial number one lower when flag bit 0 is set.
	uint32 GetCurrentHandle() const;
	// Network change callback of m_nameStringableIndex ("entityIdentityNameChanged").
	void SetEntityName(const int32* nameTableIndex);
	void NetworkStateChanged();

	CEntityInstance* m_pInstance = nullptr;
	void* m_pSecondPointer = nullptr;
	CEntityHandle m_EHandle;
	int32 m_nameStringableIndex = -1;
	CUtlSymbolLarge m_name;
	CUtlSymbolLarge m_designerName;
	uint32 m_flags = 0;
	WorldGroupId_t m_worldGroupId = 0;
	uint32 m_fDataObjectTypes = 0;
	ChangeAccessorFieldPathIndex_t m_PathIndex = 0;
	CEntityAttributeTable* m_pAttributes = nullptr;
	CEntityIdentity* m_pPrev = nullptr;
	CEntityIdentity* m_pNext = nullptr;
	CEntityIdentity* m_pPrevByClass = nullptr;
	CEntityIdentity* m_pNextByClass = nullptr;
};

// The current handles of the identities that share a name.
class CEntityNameList
{
public:
	CUtlVector<uint32> m_Handles;
	int32 m_nRefCount = 1;
};

// The outside table of entity names: the text of an index, and adding a text (which answers its index).
class IEntityNameStringTable
{
public:
	virtual const char* GetText(int32 index) = 0;
	virtual int32 AddText(uint8 mode, const char* text) = 0;

protected:
	~IEntityNameStringTable() = default;
};

class CEntitySystem
{
public:
	static constexpr int32 kIdentityChunks = 32;
	static constexpr int32 kIdentitiesPerChunk = 512;

	CEntitySystem();
	~CEntitySystem();
	CEntitySystem(const CEntitySystem&) = delete;
	CEntitySystem& operator=(const CEntitySystem&) = delete;

	// Case-blind interning; null for null or empty text.
	CUtlSymbolLarge InternEntityName(const char* text);
	void AddToNameList(CEntityIdentity* identity);
	void RemoveFromNameList(CEntityIdentity* identity);
	const CEntityNameList* FindNameList(CUtlSymbolLarge name) const;
	int32 GetNameCount() const;

	// Identities by entity index, for the handle conversions.
	void SetIdentity(int32 index, CEntityIdentity* identity);
	CEntityIdentity* GetIdentity(int32 index) const;

	bool m_bShuttingDown = false;

private:
	struct Impl_t;
	Impl_t* m_pImpl;
	CEntityIdentity** m_pChunks[kIdentityChunks] = {};
};

// Set by a host that runs an entity system; null in the importer.
extern CEntitySystem* g_pEntitySystem;		 // names and the shared KeyValues3 context
extern CEntitySystem* g_pEntityLookupSystem; // identities by index
extern IEntityNameStringTable* g_pEntityNameStringTable;
extern uint8 g_nEntityNameTableMode;
