// The target names of an old map: which entities answer to a name, and whether they came from an instance. Filled
// while the entity blocks are rewritten, read when the connections are made, emptied before the next map.
#pragma once

#include <plinth0/utldict.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class KeyValues;

// How an instance's entity names were made unique in the map that holds it.
enum EntityNameFixupStyle_t : int
{
	ENTITY_NAME_FIXUP_PREFIX = 0,  // "instance-entity"
	ENTITY_NAME_FIXUP_POSTFIX = 1, // "entity-instance"
	ENTITY_NAME_FIXUP_NONE = 2,    // the entity's own name
};

// One entity that answers to a registered name.
struct EntityNameRecord_t
{
	EntityNameRecord_t() = default;
	EntityNameRecord_t(const EntityNameRecord_t&) = delete;
	EntityNameRecord_t& operator=(const EntityNameRecord_t&) = delete;
	~EntityNameRecord_t();

	CUtlString m_ClassName;
	CUtlString m_InstanceName; // empty for an entity of the map itself
	CUtlString m_EntityName;
	KeyValues* m_pBlock = nullptr; // owned copy of the entity block as it was registered
};

// The name under which an entity is found: with an instance name, joined as the fixup style says; the empty name
// for an unknown style.
CUtlString MakeRegisteredEntityName(const char* entityName, const char* instanceName, int fixupStyle);

class CEntityNameRegistry
{
public:
	CEntityNameRegistry() = default;
	CEntityNameRegistry(const CEntityNameRegistry&) = delete;
	CEntityNameRegistry& operator=(const CEntityNameRegistry&) = delete;
	~CEntityNameRegistry() { Clear(); }

	// Registers a copy of the block (taken now) under the name the style makes; classname is read from the block.
	void Register(KeyValues* block, const char* entityName, const char* instanceName, int fixupStyle);
	// Empties out, then appends the records of the name (letter case ignored); a name ending in '*' takes every
	// registered name that begins with the text before it, in name order. The records stay owned by the registry.
	void FindRecords(const char* name, CUtlVector<const EntityNameRecord_t*>& out) const;
	// The same records with, of those of one class (letter case ignored), only the first: what a connection to the
	// name can mean depends on the classes it reaches, not on how many entities share a class.
	void FindFirstRecordOfEachClass(const char* name, CUtlVector<const EntityNameRecord_t*>& out) const;
	// The same records without those of the map's own after the first: a connection reaches each entity of an
	// instance on its own and all the map's own entities of the name at once.
	void FindInstanceRecordsAndFirstOwn(const char* name, CUtlVector<const EntityNameRecord_t*>& out) const;
	// Frees every record.
	void Clear();

	int GetNameCount() const { return m_Names.Count(); }

private:
	// One registered name: its spelling at the first registration (the map's key points into it) and its records.
	struct CNameLess
	{
		bool operator()(const char* a, const char* b) const { return UtlDictLess(a, b, true); }
	};
	// Class names (letter case ignored), each pointing into the first record of the class.
	using ClassSet_t = CUtlMap<const char*, int, int, CNameLess>;
	// One registered name: its spelling at the first registration (the map's key points into it), its records, and
	// the shorter lists the connection lookups read, kept as the records come.
	struct NameEntry_t
	{
		CUtlString m_Name;
		CUtlVector<EntityNameRecord_t*> m_Records;
		ClassSet_t m_Classes;
		CUtlVector<const EntityNameRecord_t*> m_FirstOfClass;
		CUtlVector<int> m_InstanceRecords; // indices into m_Records
		int m_nFirstOwn = -1;
	};
	// Ordered, so that the names with a common beginning lie side by side and a trailing-'*' lookup reads only them.
	using NameMap_t = CUtlMap<const char*, NameEntry_t*, int, CNameLess>;
	// The entries a lookup of the name reaches, in name order; false when the name reaches none.
	bool FindEntries(const char* name, CUtlVector<const NameEntry_t*>& out) const;
	// The answers of lookups ending in '*' (letter case ignored), each read through every name it reaches once
	// between registrations: every entity may aim at one, and the names it reaches grow with the map.
	using LookupCache_t = CUtlDict<CUtlVector<const EntityNameRecord_t*>*>;
	static bool FromCache(const LookupCache_t& cache, const char* name, CUtlVector<const EntityNameRecord_t*>& out);
	static void ToCache(LookupCache_t& cache, const char* name, const CUtlVector<const EntityNameRecord_t*>& records);
	void ForgetLookups() const;

	NameMap_t m_Names;
	mutable LookupCache_t m_ClassLookups;
	mutable LookupCache_t m_ConnectionLookups;
};
