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
		entry = m_Names.Insert(registered.Get(), new RecordList_t);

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
	m_Names.Element(entry)->AddToTail(record);
}

void CEntityNameRegistry::AppendRecordsOf(int entry, CUtlVector<const EntityNameRecord_t*>& out) const
{
	const RecordList_t& records = *m_Names.Element(entry);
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
		const int prefixLength = int(length - 1);
		for (int i = m_Names.First(); i != m_Names.InvalidIndex(); i = m_Names.Next(i))
		{
			if (Z_strnicmp_fast(m_Names.GetElementName(i), name, prefixLength) == 0)
				AppendRecordsOf(i, out);
		}
		return;
	}
	const int entry = m_Names.Find(name);
	if (entry != m_Names.InvalidIndex())
		AppendRecordsOf(entry, out);
}

void CEntityNameRegistry::Clear()
{
	for (int i = m_Names.First(); i != m_Names.InvalidIndex(); i = m_Names.Next(i))
	{
		RecordList_t* records = m_Names.Element(i);
		records->PurgeAndDeleteElements();
		delete records;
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
