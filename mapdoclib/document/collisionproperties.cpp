// The collision property table and the collision name filter.
#include <mapdoclib/document/collisionproperties.h>

#include "../nodes/mapdoclog.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/filesystem.h>
#include <plinth0/hashes.h>
#include <plinth0/strtools.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace
{
// A reader that nests deeper than this reports and reads nothing.
constexpr int kMaxTransferDepth = 64;

// Orders names without regard to case, so the map treats "Debris" and "debris" as one key both
// when a record is added and when it is looked up.
struct CaseBlindLess
{
	bool operator()(const std::string& a, const std::string& b) const
	{
		return Z_stricmp_fast(a.c_str(), b.c_str()) < 0;
	}
};

// The process-wide records, keyed by name and owned by the map. The loaded flag is kept apart from
// the record count, so a file with an empty list still counts as loaded and is not read again at
// each lookup.
struct CollisionPropertyTable_t
{
	std::map<std::string, std::unique_ptr<CCollisionPropertyInfo>, CaseBlindLess> m_Records;
	bool m_bLoaded = false;
};

CollisionPropertyTable_t& Table()
{
	static CollisionPropertyTable_t s_Table;
	return s_Table;
}

const char* KV3TypeText(const KeyValues3* value)
{
	// The numeric KV3 type is the index here, so the names must stay in the order of the type
	// enum. A null value takes row 0, "invalid".
	static const char* const kNames[] = {"invalid", "null", "bool", "int", "uint", "double", "string", "binary_blob",
		"array", "table"};
	const int type = value ? static_cast<int>(value->GetType()) : 0;
	return type >= 0 && type < static_cast<int>(std::size(kNames)) ? kNames[type] : "invalid";
}

// Writes the names separated by commas: "a" and "b" give "a,b", and an empty list gives "". An
// empty name still keeps its comma. The former content of out is replaced.
void Join(const CUtlVector<CUtlString>& names, CUtlString& out)
{
	std::string text;
	for (int32 i = 0; i < names.Count(); ++i)
	{
		if (i > 0)
			text += ',';
		text += names[i].Get() ? names[i].Get() : "";
	}
	out.Set(text.c_str());
}

// A missing member or one that is not a string sets out to "" instead of leaving it as it was.
void ReadString(KeyValues3* record, const char* member, CUtlString& out)
{
	KeyValues3* value = record->FindMemberNoHint(member);
	out.Set(value && value->IsString() ? value->GetString() : "");
}

// The list is emptied first, so a missing member or one that is not an array gives an empty list.
// Elements that are not strings are skipped, so the result can be shorter than the array.
void ReadStrings(KeyValues3* record, const char* member, CUtlVector<CUtlString>& out)
{
	out.RemoveAll();
	KeyValues3* value = record->FindMemberNoHint(member);
	if (!value || !value->IsArray())
		return;
	for (int i = 0; i < value->GetArrayElementCount(); ++i)
	{
		KeyValues3* element = value->GetArrayElement(i);
		if (element && element->IsString())
			out.AddToTail(CUtlString(element->GetString()));
	}
}

// Reads one array element into a record; false (reported) when the element cannot be one.
bool ReadRecord(KeyValues3* element, int depth, CCollisionPropertyInfo* record)
{
	if (depth >= kMaxTransferDepth)
	{
		Log_Warning(GetMapDocLogChannel(), "Stack depth limit hit (%d)", depth);
		return false;
	}
	if (!element->IsTable())
	{
		// A null element is refused without a word; any other type is reported by its name.
		if (!element->IsNull())
		{
			// Each of the three list members reports the same mismatch.
			for (int i = 0; i < 3; ++i)
				Log_Warning(GetMapDocLogChannel(), "Class data is a '%s', not a table\n", KV3TypeText(element));
		}
		return false;
	}
	ReadString(element, "name", record->m_Name);
	ReadString(element, "description", record->m_Description);
	ReadString(element, "collision_group", record->m_CollisionGroup);
	ReadStrings(element, "interact_as", record->m_InteractAs);
	ReadStrings(element, "interact_with", record->m_InteractWith);
	ReadStrings(element, "interact_exclude", record->m_InteractExclude);
	return true;
}

// Fails only when the root is not a table or has no "collision_properties"; the table then stays
// unloaded and a later call tries again. A list that is not an array counts as loaded with no
// records from it.
bool LoadFromRoot(KeyValues3& root)
{
	CollisionPropertyTable_t& table = Table();
	KeyValues3* list = root.IsTable() ? root.FindMemberNoHint("collision_properties") : nullptr;
	if (!list)
		return false;
	const int count = list->IsArray() ? list->GetArrayElementCount() : 0;
	for (int i = 0; i < count; ++i)
	{
		KeyValues3* element = list->GetArrayElement(i);
		auto record = std::make_unique<CCollisionPropertyInfo>();
		if (!element || !ReadRecord(element, 1, record.get()))
			continue;
		// The first record of a name (in any case) is kept.
		std::string name = record->GetName();
		// The key is a copy made before the record is moved. When the name is already there,
		// try_emplace leaves the new record where it was, and it is freed at the end of this pass.
		table.m_Records.try_emplace(std::move(name), std::move(record));
	}
	table.m_bLoaded = true;
	return true;
}
} // namespace

void CCollisionPropertyInfo::GetInteractAs(CUtlString& out) const
{
	Join(m_InteractAs, out);
}

void CCollisionPropertyInfo::GetInteractWith(CUtlString& out) const
{
	Join(m_InteractWith, out);
}

void CCollisionPropertyInfo::GetInteractExclude(CUtlString& out) const
{
	Join(m_InteractExclude, out);
}

// The caller's array needs four entries, filled in this order: group, interact-as, interact-with,
// interact-exclude.
void CCollisionPropertyInfo::GetCollisionSettings(CUtlString out[4]) const
{
	out[0].Set(GetCollisionGroup());
	GetInteractAs(out[1]);
	GetInteractWith(out[2]);
	GetInteractExclude(out[3]);
}

// The first successful load wins: after it, the text is ignored and the answer is true until
// ResetCollisionProperties.
bool LoadCollisionPropertiesFromText(const char* text, int32 length)
{
	if (Table().m_bLoaded)
		return true;
	if (!text || length <= 0)
		return false;
	KeyValues3 root;
	CUtlString error;
	if (!LoadKV3(&root, &error, text, length, kCollisionPropertiesFile))
		return false;
	return LoadFromRoot(root);
}

void LoadCollisionProperties()
{
	// Without a file system, or with a file that does not read, the table stays unloaded, so the
	// next lookup tries again.
	if (Table().m_bLoaded || !g_pFullFileSystem)
		return;
	CUtlBuffer buffer;
	if (!g_pFullFileSystem->ReadFile(kCollisionPropertiesFile, "GAME", buffer))
		return;
	LoadCollisionPropertiesFromText(static_cast<const char*>(buffer.Base()), buffer.TellPut());
}

// Loads the table on first use. The result belongs to the table and must not be kept across
// ResetCollisionProperties, which frees the records.
const CCollisionPropertyInfo* FindCollisionProperty(const char* name)
{
	CollisionPropertyTable_t& table = Table();
	if (!table.m_bLoaded)
		LoadCollisionProperties();
	if (!name)
		return nullptr;
	auto it = table.m_Records.find(name);
	return it != table.m_Records.end() ? it->second.get() : nullptr;
}

bool AreCollisionPropertiesLoaded()
{
	return Table().m_bLoaded;
}

int32 GetCollisionPropertyCount()
{
	// Does not trigger a load, so it gives 0 until something else has filled the table.
	return static_cast<int32>(Table().m_Records.size());
}

void ResetCollisionProperties()
{
	Table().m_Records.clear();
	Table().m_bLoaded = false;
}

// --- Name filter ------------------------------------------------------------------------------------------------------

uint32 CollisionNameFilter::HashName(const char* name)
{
	// FNV-1a over the bytes, then a final mix: slots are taken from the low bits, and the shift by
	// 21 brings the top bits down into them. The name must not be null; Add and Contains check
	// that first. Unlike the property table, this is case-sensitive.
	uint32 h = 0x811c9dc5u;
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
		h = (h ^ *p) * 16777619u;
	return (h ^ (h << 17)) + (h >> 21);
}

// Goes from 0 to 16 slots and then doubles, since the masks in Add and Contains need a power of
// two. A name's slot depends on the size, so each name is added afresh.
void CollisionNameFilter::Grow()
{
	CUtlVector<CUtlString> old;
	for (int32 i = 0; i < m_Buckets.Count(); ++i)
	{
		if (m_Used[i])
			old.AddToTail(m_Buckets[i]);
	}
	const int32 size = m_Buckets.Count() ? m_Buckets.Count() * 2 : 16;
	m_Buckets.RemoveAll();
	m_Used.RemoveAll();
	m_Buckets.SetCount(size);
	m_Used.SetCount(size);
	for (int32 i = 0; i < size; ++i)
		m_Used[i] = 0;
	// Zeroed before the names return, because Add counts them again. They fill less than half of
	// the doubled table, so these calls do not grow it a second time.
	m_nCount = 0;
	for (const CUtlString& name : old)
		Add(name.Get());
}

void CollisionNameFilter::Add(const char* name)
{
	if (!name || Contains(name))
		return;
	// Keeps the table at most three quarters full: with 16 slots the 12th name fits (48 > 48 is
	// false) and the 13th (52 > 48) doubles it. The free slots this leaves are what ends the probe
	// loops.
	if ((m_nCount + 1) * 4 > m_Buckets.Count() * 3)
		Grow();
	const uint32 mask = static_cast<uint32>(m_Buckets.Count() - 1);
	for (uint32 slot = HashName(name) & mask;; slot = (slot + 1) & mask)
	{
		if (!m_Used[slot])
		{
			m_Buckets[slot].Set(name);
			m_Used[slot] = 1;
			++m_nCount;
			return;
		}
	}
}

bool CollisionNameFilter::Contains(const char* name) const
{
	// The count test also covers a table with no slots yet, where the mask would be all ones and
	// the first probe out of range.
	if (!name || m_nCount == 0)
		return false;
	const uint32 mask = static_cast<uint32>(m_Buckets.Count() - 1);
	// The search ends at the first unused slot, so freeing a single slot would hide names stored
	// further along the same run.
	for (uint32 slot = HashName(name) & mask; m_Used[slot]; slot = (slot + 1) & mask)
	{
		if (std::strcmp(m_Buckets[slot].Get(), name) == 0)
			return true;
	}
	return false;
}

void CollisionNameFilter::RemoveAll()
{
	m_Buckets.RemoveAll();
	m_Used.RemoveAll();
	m_nCount = 0;
}
