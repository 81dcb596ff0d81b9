/*
 * Keeps entity identities in an array of chunks made on demand, and an index from each name to the
 * handles of the entities that bear it. Setting a name interns the text, moves the identity from
 * the old name's list to the new one and, if a name table mode is set, stores the new table index
 * and announces the change. An identity's list is found through its current name, so it has to be
 * removed before the name changes and added after. Interning takes a lock; the name index does
 * not.
 */
#include <gamedata/entityidentity.h>

#include <gamedata/entity2module.h>
#include <plinth0/logging.h>

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

// Names compare ignoring case: the first spelling of a name is the one kept.
struct CEntitySystem::Impl_t
{
	CUtlSymbolTableLarge m_NameSymbols{0, "CEntitySystem names"};
	// The key is the text with A to Z lowered, the value the symbol of the text as it was first
	// given.
	std::unordered_map<std::string, CUtlSymbolLarge> m_NamesByFoldedText;
	std::mutex m_NameMutex;
	std::map<CUtlSymbolLarge, CEntityNameList*> m_NameIndex;
};

CEntitySystem* g_pEntitySystem = nullptr;
CEntitySystem* g_pEntityLookupSystem = nullptr;
IEntityNameStringTable* g_pEntityNameStringTable = nullptr;
uint8 g_nEntityNameTableMode = 0;

// While the flag is set, the stored serial is one more than that of the handle in use. Taking off
// one serial unit leaves the index bits as they are.
uint32 CEntityIdentity::GetCurrentHandle() const
{
	const uint32 stored = m_EHandle.ToInt();
	return (m_flags & EF_IDENTITY_SERIAL_AHEAD) ? stored - (1u << NUM_SERIAL_NUM_SHIFT_BITS) : stored;
}

void CEntityIdentity::NetworkStateChanged()
{
	if (m_pInstance)
		m_pInstance->NetworkStateChanged({"m_nameStringableIndex", m_PathIndex});
}

// Follows an index into the name string table, where -1 clears the name. If the name stays the
// same, it returns before touching either the name list or the table index.
void CEntityIdentity::SetEntityName(const int32* nameTableIndex)
{
	CEntitySystem* system = g_pEntitySystem;
	const bool indexed = (m_flags & EF_IDENTITY_NOT_IN_NAME_INDEX) == 0;
	int32 target = -1;
	if (*nameTableIndex == -1)
	{
		if (!m_name.IsValid())
			return;
		// The list is looked up by m_name, so this must run while the old name is still in place.
		if (indexed && system)
			system->RemoveFromNameList(this);
		m_name = CUtlSymbolLarge();
		if (indexed && system)
			system->AddToNameList(this); // a no-op for the null name
		if (g_nEntityNameTableMode == 0)
			return;
	}
	else
	{
		const char* text = g_pEntityNameStringTable ? g_pEntityNameStringTable->GetText(*nameTableIndex) : "";
		const CUtlSymbolLarge symbol = system ? system->InternEntityName(text) : CUtlSymbolLarge();
		// Interning ignores case, so a name that differs from the current one in case alone gives
		// the same symbol and counts as no change.
		if (symbol == m_name)
			return;
		if (indexed && system)
		{
			system->RemoveFromNameList(this);
			m_name = symbol;
			system->AddToNameList(this);
		}
		else
			m_name = symbol;
		if (g_nEntityNameTableMode == 0)
			return;
		if (m_name.IsValid())
		{
			if (!g_pEntityNameStringTable)
			{
				if (LoggingSystem_IsChannelEnabled(LOG_ENTITY_SYSTEM, LS_WARNING))
					LoggingSystem_Log(LOG_ENTITY_SYSTEM, LS_WARNING,
						"CEntityIdentity::SetEntityName called, but there is no entity name string table pointer!\n");
				return;
			}
			target = g_pEntityNameStringTable->AddText(g_nEntityNameTableMode, m_name.String());
		}
	}
	// For a cleared or null name the target is still -1, so the old index is dropped. The change
	// is announced before the new value is stored, and not at all if the index is the same.
	if (m_nameStringableIndex != target)
	{
		NetworkStateChanged();
		m_nameStringableIndex = target;
	}
}

CEntitySystem::CEntitySystem() : m_pImpl(new Impl_t) {}

CEntitySystem::~CEntitySystem()
{
	for (auto& [name, list] : m_pImpl->m_NameIndex)
		delete list;
	delete m_pImpl;
	// Only the chunk arrays belong to the system; the identities they point to are left alone.
	for (CEntityIdentity** chunk : m_pChunks)
		delete[] chunk;
}

CUtlSymbolLarge CEntitySystem::InternEntityName(const char* text)
{
	if (!text || !*text)
		return CUtlSymbolLarge();
	std::string folded(text);
	for (char& c : folded)
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	std::lock_guard<std::mutex> lock(m_pImpl->m_NameMutex);
	// One lookup serves both cases: a new key goes in with a null symbol that is filled next, an
	// existing one is returned as it is. After "Door", the text "DOOR" gives the symbol of "Door".
	auto [it, inserted] = m_pImpl->m_NamesByFoldedText.emplace(std::move(folded), CUtlSymbolLarge());
	if (inserted)
		it->second = m_pImpl->m_NameSymbols.AddString(text);
	return it->second;
}

void CEntitySystem::AddToNameList(CEntityIdentity* identity)
{
	if (!identity->m_name.IsValid())
		return;
	const uint32 handle = identity->GetCurrentHandle();
	auto it = m_pImpl->m_NameIndex.find(identity->m_name);
	if (it == m_pImpl->m_NameIndex.end())
	{
		CEntityNameList* list = new CEntityNameList;
		list->m_Handles.AddToTail(handle);
		m_pImpl->m_NameIndex.emplace(identity->m_name, list);
		return;
	}
	// A handle is listed once per name, so adding the same identity again changes nothing.
	if (it->second->m_Handles.Find(handle) < 0)
		it->second->m_Handles.AddToTail(handle);
}

void CEntitySystem::RemoveFromNameList(CEntityIdentity* identity)
{
	if (!identity->m_name.IsValid())
		return;
	auto it = m_pImpl->m_NameIndex.find(identity->m_name);
	if (it == m_pImpl->m_NameIndex.end())
		return;
	CEntityNameList* list = it->second;
	const uint32 stored = identity->m_EHandle.ToInt();
	// The list holds handles as GetCurrentHandle gives them, while the stored one may be a serial
	// ahead. Adding that one unit, or zero, makes the two comparable.
	const uint32 ahead = (identity->m_flags & EF_IDENTITY_SERIAL_AHEAD) << NUM_SERIAL_NUM_SHIFT_BITS;
	for (int i = 0; i < list->m_Handles.Count(); ++i)
		if (list->m_Handles[i] + ahead == stored)
		{
			// The last handle fills the gap, so removal does not keep the order of the list.
			list->m_Handles[i] = list->m_Handles.Tail();
			list->m_Handles.RemoveMultiple(list->m_Handles.Count() - 1, 1);
			break;
		}
	if (list->m_Handles.Count() == 0)
	{
		// A name without handles has no entry in the index. The index gives up its own reference,
		// and the list lives on if someone else still holds one.
		m_pImpl->m_NameIndex.erase(it);
		if (--list->m_nRefCount == 0)
			delete list;
	}
}

int32 CEntitySystem::GetNameCount() const
{
	return int32(m_pImpl->m_NameIndex.size());
}

// Returns the index's own list and takes no reference for the caller; null means that no listed
// entity has the name.
const CEntityNameList* CEntitySystem::FindNameList(CUtlSymbolLarge name) const
{
	auto it = m_pImpl->m_NameIndex.find(name);
	return it == m_pImpl->m_NameIndex.end() ? nullptr : it->second;
}

void CEntitySystem::SetIdentity(int32 index, CEntityIdentity* identity)
{
	if (index < 0 || index >= kIdentityChunks * kIdentitiesPerChunk)
		return;
	CEntityIdentity**& chunk = m_pChunks[index / kIdentitiesPerChunk];
	// The new chunk is zeroed, so slots that were not set read as null. An index outside the range
	// is ignored above.
	if (!chunk)
		chunk = new CEntityIdentity*[kIdentitiesPerChunk]();
	chunk[index % kIdentitiesPerChunk] = identity;
}

CEntityIdentity* CEntitySystem::GetIdentity(int32 index) const
{
	if (index < 0 || index >= kIdentityChunks * kIdentitiesPerChunk)
		return nullptr;
	CEntityIdentity* const* chunk = m_pChunks[index / kIdentitiesPerChunk];
	return chunk ? chunk[index % kIdentitiesPerChunk] : nullptr;
}
