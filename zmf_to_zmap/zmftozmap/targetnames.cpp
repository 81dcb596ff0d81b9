#include <zmftozmap/targetnames.h>
#include <zmftozmap/zmftozmap.h>

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

#include <cstring>

EntityNameRecord_t::~EntityNameRecord_t()
{
	if (m_pBlock)
		m_pBlock->deleteThis();
}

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
	const CUtlString registered = MakeRegisteredEntityName(entityName, instanceName, fixupStyle);
	int entry = m_Names.Find(registered.Get());
	if (entry == m_Names.InvalidIndex())
	{
		NameEntry_t* added = new NameEntry_t;
		added->m_Name = registered;
		entry = m_Names.Insert(added->m_Name.Get(), added);
	}

	EntityNameRecord_t* record = new EntityNameRecord_t;
	if (block)
	{
		record->m_ClassName.Set(block->GetString("classname"));
		record->m_pBlock = block->MakeCopy();
	}
	else
		record->m_ClassName.Set("");
	record->m_InstanceName.Set(instanceName ? instanceName : "");
	record->m_EntityName.Set(entityName ? entityName : "");
	m_Names.Element(entry)->m_Records.AddToTail(record);
}

void CEntityNameRegistry::AppendRecordsOf(int entry, CUtlVector<const EntityNameRecord_t*>& out) const
{
	const CUtlVector<EntityNameRecord_t*>& records = m_Names.Element(entry)->m_Records;
	for (int i = 0; i < records.Count(); ++i)
		out.AddToTail(records[i]);
}

void CEntityNameRegistry::FindRecords(const char* name, CUtlVector<const EntityNameRecord_t*>& out) const
{
	out.RemoveAll();
	if (!name || !name[0])
		return;
	const size_t length = std::strlen(name);
	if (name[length - 1] == '*')
	{
		// In the registry's order every name that begins with the text lies from the text's place on, together.
		const CUtlString prefix(name, int(length - 1));
		const int prefixLength = prefix.Length();
		for (int i = m_Names.AccessTree().FindLowerBound(NameMap_t::Node_t{prefix.Get(), nullptr});
			 i != m_Names.InvalidIndex() && Z_strnicmp_fast(m_Names.Key(i), prefix.Get(), prefixLength) == 0;
			 i = m_Names.NextInorder(i))
			AppendRecordsOf(i, out);
		return;
	}
	const int entry = m_Names.Find(name);
	if (entry != m_Names.InvalidIndex())
		AppendRecordsOf(entry, out);
}

void CEntityNameRegistry::Clear()
{
	for (int i = m_Names.FirstInorder(); i != m_Names.InvalidIndex(); i = m_Names.NextInorder(i))
	{
		NameEntry_t* entry = m_Names.Element(i);
		entry->m_Records.PurgeAndDeleteElements();
		delete entry;
	}
	m_Names.Purge();
}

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

void CZMFtoZMAP::ResetEntityRecords()
{
	m_EntityRecordsByName.Clear();
}
