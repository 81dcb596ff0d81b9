/*
 * Stores copies of entity blocks under their registered names and answers lookups by exact name
 * or, with a trailing '*', by prefix. Register appends a record to its name's entry and updates
 * the entry's small indexes, which the two filtered lookups read instead of scanning all records.
 * Those lookups cache their answers to prefix queries, and both Register and Clear drop the
 * caches. Results are pointers to records the registry owns, so they must not be used after Clear.
 */
#include <zmftozmap/targetnames.h>
#include <zmftozmap/zmftozmap.h>

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

#include <cstring>

// The record owns its block, a copy made in Register, and KeyValues is released through deleteThis
// rather than delete.
EntityNameRecord_t::~EntityNameRecord_t()
{
	if (m_pBlock)
		m_pBlock->deleteThis();
}

// For entity "door" in instance "inst1", prefix style gives "inst1-door" and postfix style
// "door-inst1". Without an instance name the style is ignored and the plain name is used; an
// unknown style gives an empty name.
CUtlString MakeRegisteredEntityName(const char* entityName, const char* instanceName, int fixupStyle)
{
	CUtlString name;
	if (!entityName)
		entityName = "";
	if (!instanceName || !instanceName[0] || fixupStyle == ENTITY_NAME_FIXUP_NONE)
		name.Set(entityName);
	else if (fixupStyle == ENTITY_NAME_FIXUP_PREFIX)
		name.Format("%s-%s", instanceName, entityName);
	else if (fixupStyle == ENTITY_NAME_FIXUP_POSTFIX)
		name.Format("%s-%s", entityName, instanceName);
	else
		name.Set("");
	return name;
}

void CEntityNameRegistry::Register(KeyValues* block, const char* entityName, const char* instanceName,
	int fixupStyle)
{
	// A cached prefix answer could lack the record added below.
	ForgetLookups();
	const CUtlString registered = MakeRegisteredEntityName(entityName, instanceName, fixupStyle);
	int entry = m_Names.Find(registered.Get());
	if (entry == m_Names.InvalidIndex())
	{
		NameEntry_t* added = new NameEntry_t;
		added->m_Name = registered;
		// The key comes from the entry's own string, which lives as long as the entry, not from
		// the local one. That name must not change while the entry is in the map.
		entry = m_Names.Insert(added->m_Name.Get(), added);
	}

	EntityNameRecord_t* record = new EntityNameRecord_t;
	if (block)
	{
		record->m_ClassName.Set(block->GetString("classname"));
		// The registry keeps its own copy, so the caller stays free to change or delete the block.
		record->m_pBlock = block->MakeCopy();
	}
	else
		record->m_ClassName.Set("");
	record->m_InstanceName.Set(instanceName ? instanceName : "");
	record->m_EntityName.Set(entityName ? entityName : "");
	NameEntry_t& names = *m_Names.Element(entry);
	const int index = names.m_Records.AddToTail(record);
	// Only the first record of a class enters these two; m_FirstOfClass thereby keeps registration
	// order.
	if (names.m_Classes.Find(record->m_ClassName.Get()) == names.m_Classes.InvalidIndex())
	{
		names.m_Classes.Insert(record->m_ClassName.Get(), index);
		names.m_FirstOfClass.AddToTail(record);
	}
	// Records from instances are all indexed, but of those without an instance name only the first
	// is noted.
	if (!record->m_InstanceName.IsEmpty())
		names.m_InstanceRecords.AddToTail(index);
	else if (names.m_nFirstOwn < 0)
		names.m_nFirstOwn = index;
}

namespace
{
bool IsPrefixLookup(const char* name)
{
	const size_t length = name ? std::strlen(name) : 0;
	return length > 0 && name[length - 1] == '*';
}
} // namespace

// An exact name yields at most one entry, a prefix any number in name order. A lone "*" has an
// empty prefix and matches every registered name.
bool CEntityNameRegistry::FindEntries(const char* name, CUtlVector<const NameEntry_t*>& out) const
{
	out.RemoveAll();
	if (!name || !name[0])
		return false;
	const size_t length = std::strlen(name);
	if (name[length - 1] == '*')
	{
		// In the registry's order every name that begins with the text lies from the text's place on, together.
		const CUtlString prefix(name, int(length - 1));
		const int prefixLength = prefix.Length();
		// With "den", "door", "door1" and "dust" registered, "door*" starts at "door" and stops at
		// "dust".
		for (int i = m_Names.AccessTree().FindLowerBound(NameMap_t::Node_t{prefix.Get(), nullptr});
			 i != m_Names.InvalidIndex() && Z_strnicmp_fast(m_Names.Key(i), prefix.Get(), prefixLength) == 0;
			 i = m_Names.NextInorder(i))
			out.AddToTail(m_Names.Element(i));
		return !out.IsEmpty();
	}
	const int entry = m_Names.Find(name);
	if (entry != m_Names.InvalidIndex())
		out.AddToTail(m_Names.Element(entry));
	return !out.IsEmpty();
}

void CEntityNameRegistry::FindRecords(const char* name, CUtlVector<const EntityNameRecord_t*>& out) const
{
	out.RemoveAll();
	CUtlVector<const NameEntry_t*> entries;
	FindEntries(name, entries);
	for (const NameEntry_t* entry : entries)
	{
		for (const EntityNameRecord_t* record : entry->m_Records)
			out.AddToTail(record);
	}
}

// Appends to out, which the callers have already emptied. A cached empty list counts as a hit and
// returns true, so a prefix without matches is not searched again.
bool CEntityNameRegistry::FromCache(const LookupCache_t& cache, const char* name,
	CUtlVector<const EntityNameRecord_t*>& out)
{
	const int found = cache.Find(name);
	if (found == cache.InvalidIndex())
		return false;
	const CUtlVector<const EntityNameRecord_t*>& records = *cache[found];
	out.AddMultipleToTail(records.Count(), records.Base());
	return true;
}

void CEntityNameRegistry::ToCache(LookupCache_t& cache, const char* name,
	const CUtlVector<const EntityNameRecord_t*>& records)
{
	auto* kept = new CUtlVector<const EntityNameRecord_t*>;
	kept->AddMultipleToTail(records.Count(), records.Base());
	cache.Insert(name, kept);
}

// Deletes the cached lists only; the records they point to belong to the name entries.
void CEntityNameRegistry::ForgetLookups() const
{
	m_ClassLookups.PurgeAndDeleteElements();
	m_ConnectionLookups.PurgeAndDeleteElements();
}

void CEntityNameRegistry::FindFirstRecordOfEachClass(const char* name, CUtlVector<const EntityNameRecord_t*>& out) const
{
	out.RemoveAll();
	if (IsPrefixLookup(name) && FromCache(m_ClassLookups, name, out))
		return;
	CUtlVector<const NameEntry_t*> entries;
	if (!FindEntries(name, entries))
	{
		if (IsPrefixLookup(name))
			ToCache(m_ClassLookups, name, out);
		return;
	}
	// An exact name needs no merging or caching, since its entry already holds the finished list.
	if (entries.Count() == 1 && !IsPrefixLookup(name))
	{
		out.AddMultipleToTail(entries[0]->m_FirstOfClass.Count(), entries[0]->m_FirstOfClass.Base());
		return;
	}
	// Names that begin alike may share classes: the first entry in name order keeps each.
	ClassSet_t seen;
	for (const NameEntry_t* entry : entries)
	{
		for (const EntityNameRecord_t* record : entry->m_FirstOfClass)
		{
			if (seen.Find(record->m_ClassName.Get()) != seen.InvalidIndex())
				continue;
			seen.Insert(record->m_ClassName.Get(), 0);
			out.AddToTail(record);
		}
	}
	// Only prefix lookups get here, because an exact name has one entry at most and has returned
	// above.
	ToCache(m_ClassLookups, name, out);
}

// Returns every instance record but only one record without an instance, the first met across all
// matching entries. If records 0 and 3 come from instances and 1 and 2 do not, the result is 0, 1,
// 3.
void CEntityNameRegistry::FindInstanceRecordsAndFirstOwn(const char* name,
	CUtlVector<const EntityNameRecord_t*>& out) const
{
	out.RemoveAll();
	if (IsPrefixLookup(name) && FromCache(m_ConnectionLookups, name, out))
		return;
	CUtlVector<const NameEntry_t*> entries;
	FindEntries(name, entries);
	bool ownTaken = false;
	for (const NameEntry_t* entry : entries)
	{
		// The first own record keeps its place among the instance records.
		int own = ownTaken ? -1 : entry->m_nFirstOwn;
		for (int index : entry->m_InstanceRecords)
		{
			if (own >= 0 && own < index)
			{
				out.AddToTail(entry->m_Records[own]);
				own = -1;
				ownTaken = true;
			}
			out.AddToTail(entry->m_Records[index]);
		}
		// Reached with own still set when no instance record follows it, or when the entry has
		// none.
		if (own >= 0)
		{
			out.AddToTail(entry->m_Records[own]);
			ownTaken = true;
		}
	}
	if (IsPrefixLookup(name))
		ToCache(m_ConnectionLookups, name, out);
}

// The caches go first because they point at the records deleted here. The entry's remaining lists
// hold indexes or borrowed pointers, so only m_Records deletes its elements.
void CEntityNameRegistry::Clear()
{
	ForgetLookups();
	for (int i = m_Names.FirstInorder(); i != m_Names.InvalidIndex(); i = m_Names.NextInorder(i))
	{
		NameEntry_t* entry = m_Names.Element(i);
		entry->m_Records.PurgeAndDeleteElements();
		delete entry;
	}
	m_Names.Purge();
}

// A block without a targetname is still registered, under an empty name or, with prefix style, one
// like "inst1-".
void CZMFtoZMAP::RegisterEntityName(KeyValues* block, const char* instanceName, int32 fixupStyle)
{
	if (!block)
		return;
	const CUtlString entityName(block->GetString("targetname"));
	m_EntityRecordsByName.Register(block, entityName.Get(), instanceName, fixupStyle);
}

void CZMFtoZMAP::FindEntityRecordsByName(const char* name, CUtlVector<const EntityNameRecord_t*>& out) const
{
	m_EntityRecordsByName.FindRecords(name, out);
}

// Record pointers handed out by earlier lookups are invalid after this.
void CZMFtoZMAP::ResetEntityRecords()
{
	m_EntityRecordsByName.Clear();
}
