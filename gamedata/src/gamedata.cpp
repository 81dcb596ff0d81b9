/*
 * Stores the parsed game data: owning lists of classes, variables and groups, plus an
 * open-addressing hash table that finds classes by name, ignoring case. AddClass puts a class in
 * both the owning list and the table, whose buckets hold plain pointers that never delete
 * anything. Variables belong to GameData, not to the classes that point at them, so several
 * classes can share one. Clear, which the destructor also runs, deletes all of it. Parse errors
 * become text records in a list that may be absent.
 */
#include <gamedata/gamedata.h>

#include <keyvalues3/texttokenizer.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

#include <cstdarg>
#include <cstdio>

// Class map.

uint32 CGameDataClassMap::HashName(const char* name)
{
	uint32 h = 0x811c9dc5u;
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p)
	{
		uint32 c = *p;
		// Folding ASCII capitals makes "Door" and "DOOR" hash alike, which the case-insensitive
		// comparison in FindSlot depends on.
		if (c >= 'A' && c <= 'Z')
			c += 32;
		h = (h ^ c) * 0x01000193u;
	}
	h = (h ^ (h << 17)) + (h >> 21);
	return h & 0x3FFFFFFFu;
}

int CGameDataClassMap::FindSlot(const char* name, uint32 hash) const
{
	const int capacity = m_Buckets.Count();
	if (capacity == 0)
		return -1;
	// Capacity is always a power of two, so the mask replaces a modulo: with 32 buckets, hash 63
	// starts at slot 31 and the next probe wraps to 0.
	const int mask = capacity - 1;
	for (int i = int(hash) & mask, probes = 0; probes < capacity; i = (i + 1) & mask, ++probes)
	{
		const Bucket_t& bucket = m_Buckets[i];
		if (!bucket.m_bUsed)
			return -1; // never used: the end of the chain
		// A removed bucket is still marked used but has no class; the probe steps over it, since
		// later entries of the chain may lie beyond.
		if (bucket.m_pClass && bucket.m_nHash == hash && bucket.m_Name.IsEqual_FastCaseInsensitive(name))
			return i;
	}
	return -1;
}

CGameDataClass* CGameDataClassMap::Find(const char* name) const
{
	if (!name)
		return nullptr;
	const int slot = FindSlot(name, HashName(name));
	return slot >= 0 ? m_Buckets[slot].m_pClass : nullptr;
}

void CGameDataClassMap::Grow()
{
	CUtlVector<Bucket_t> old;
	old.Swap(m_Buckets);
	// Starts at 32 and doubles. The 25th entry triggers the first doubling, as 25 * 4 exceeds 32 *
	// 3. Only live entries are reinserted, so removed ones stop taking up room.
	const int capacity = old.Count() ? old.Count() * 2 : 32;
	m_Buckets.SetCount(capacity);
	m_nCount = 0;
	m_nTombstones = 0;
	for (Bucket_t& bucket : old)
		if (bucket.m_pClass)
			Insert(bucket.m_Name.Get(), bucket.m_pClass);
}

bool CGameDataClassMap::Insert(const char* name, CGameDataClass* gameDataClass)
{
	if (!name || !gameDataClass)
		return false;
	const uint32 hash = HashName(name);
	if (FindSlot(name, hash) >= 0)
		return false;
	// Grow before the insertion would take the table above three quarters full.
	if ((m_nCount + m_nTombstones + 1) * 4 > m_Buckets.Count() * 3)
		Grow();
	const int mask = m_Buckets.Count() - 1;
	// Ends because the load limit leaves free buckets. Taking the first one, even a removed one,
	// cannot create a duplicate: FindSlot has already searched the whole chain.
	for (int i = int(hash) & mask;; i = (i + 1) & mask)
	{
		Bucket_t& bucket = m_Buckets[i];
		if (bucket.m_pClass)
			continue;
		if (bucket.m_bUsed)
			--m_nTombstones;
		bucket.m_bUsed = true;
		bucket.m_nHash = hash;
		bucket.m_pClass = gameDataClass;
		bucket.m_Name.Set(name);
		++m_nCount;
		return true;
	}
}

bool CGameDataClassMap::Remove(const char* name)
{
	const int slot = name ? FindSlot(name, HashName(name)) : -1;
	if (slot < 0)
		return false;
	// m_bUsed stays set; clearing it would cut the chain and hide entries that had probed past
	// this slot.
	m_Buckets[slot].m_pClass = nullptr;
	--m_nCount;
	++m_nTombstones;
	return true;
}

void CGameDataClassMap::RemoveAll()
{
	m_Buckets.RemoveAll();
	m_nCount = 0;
	m_nTombstones = 0;
}

// GameData.

GameData::GameData() = default;

GameData::~GameData()
{
	Clear();
}

void GameData::Clear()
{
	// Class destructors only drop their variable pointers, so the variables themselves are deleted
	// separately below.
	m_Classes.PurgeAndDeleteElements();
	m_ExcludedClasses.PurgeAndDeleteElements();
	m_ClassMap.RemoveAll();
	m_OwnedVariables.PurgeAndDeleteElements();
	m_GlobalGroups.PurgeAndDeleteElements();
	m_EntityGroups.PurgeAndDeleteElements();
	m_VisGroupFilters.PurgeAndDeleteElements();
	if (m_pUnits)
		m_pUnits->deleteThis();
	if (m_pItems)
		m_pItems->deleteThis();
	m_pUnits = nullptr;
	m_pItems = nullptr;
	m_IncludeStack.RemoveAll();
}

CGameDataClass* GameData::FindClass(const char* name) const
{
	return name ? m_ClassMap.Find(name) : nullptr;
}

void GameData::AddClass(CGameDataClass* gameDataClass)
{
	if (!gameDataClass)
		return;
	m_Classes.AddToTail(gameDataClass);
	// If the name is already taken, the table keeps the earlier class, while the list still owns
	// this one. The key is the name at this moment; a later SetName does not update it.
	m_ClassMap.Insert(gameDataClass->GetName(), gameDataClass);
}

CGameDataClass* GameData::FindOrAddClass(const char* name, const std::function<void(CGameDataClass*)>& populate)
{
	if (CGameDataClass* existing = FindClass(name))
		return existing;
	CGameDataClass* created = new CGameDataClass();
	created->SetGameData(this);
	created->SetName(name);
	// Registered before populate runs, so a lookup of the same name from inside the callback finds
	// this class instead of creating another.
	AddClass(created);
	if (populate)
		populate(created);
	return created;
}

CGameDataVariable* GameData::NewVariable()
{
	CGameDataVariable* variable = new CGameDataVariable();
	m_OwnedVariables.AddToTail(variable);
	return variable;
}

void GameData::FreeVariable(CGameDataVariable* variable)
{
	if (!variable)
		return;
	// Freed variables are usually the newest ones: search from the end.
	for (int i = m_OwnedVariables.Count() - 1; i >= 0; --i)
	{
		if (m_OwnedVariables[i] == variable)
		{
			// Fills the gap with the last element, so the order of the list is not kept. A pointer
			// not in the list is left alone, and no class may still refer to the variable.
			m_OwnedVariables.FastRemove(i);
			delete variable;
			return;
		}
	}
}

bool GameData::OwnsVariable(const CGameDataVariable* variable) const
{
	for (const CGameDataVariable* owned : m_OwnedVariables)
		if (owned == variable)
			return true;
	return false;
}

CGameDataClass* GameData::GetClass(int index) const
{
	return index >= 0 && index < m_Classes.Count() ? m_Classes[index] : nullptr;
}

GameDataGlobalGroup* GameData::GetGlobalGroup(int index) const
{
	return index >= 0 && index < m_GlobalGroups.Count() ? m_GlobalGroups[index] : nullptr;
}

CUtlSymbolLarge GameData::InternHelpContext(const char* text)
{
	return m_HelpContextNames.AddString(text ? text : "");
}

void GameData::ReportParseError(CTextTokenizer& tokenizer, const char* format, ...)
{
	if (!m_pErrors)
		return;
	char message[4096];
	va_list args;
	va_start(args, format);
	// Longer messages are cut to fit the buffer, terminator included.
	std::vsnprintf(message, sizeof(message), format, args);
	va_end(args);

	CUtlString nearText;
	TextToken next;
	if (tokenizer.PeekToken(0, &next))
		nearText.Format(" near '%s' -", next.GetText() ? next.GetText() : "");
	const TextLineColumn_t position = tokenizer.GetNextTokenLineColumn();
	char where[64] = {};
	if (position.m_nColumn != 0)
		std::snprintf(where, sizeof(where), "(%d,%d)", position.m_nLine, position.m_nColumn);
	else if (position.m_nLine != 0)
		std::snprintf(where, sizeof(where), "(%d)", position.m_nLine);

	CUtlString record;
	record.Format("%s%s: FGD Parse error: %s %s\n", tokenizer.GetSourceName(), where, nearText.Get(), message);
	m_pErrors->AddToTail(record);
}
