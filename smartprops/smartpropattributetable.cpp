// Attribute tables: a list of named, typed values with a case-blind index to the first entry of each name.
#include <smartprops/smartpropattributetable.h>

#include <keyvalues3/kv3transfercontext.h>

// Keeps attributes as an ordered list of entries plus a name index that maps a name to a list
// position. FindValue and SetValue go through the index, while Load and the table's copy
// assignment fill the list directly and then call RebuildIndex. Code that changes the list's order
// or length must bring the index along, or lookups reach the wrong entry.
SmartPropAttributeEntry_t& SmartPropAttributeEntry_t::operator=(const SmartPropAttributeEntry_t& other)
{
	if (this != &other)
	{
		m_Name = other.m_Name;
		m_DataType = other.m_DataType;
		m_Data.CopyFrom(other.m_Data);
	}
	return *this;
}

// FindValue points here when it has no entry, so its callers get a pointer to a
// default-constructed value instead of a null pointer.
const KeyValues3& CSmartPropAttributeTable::MissingData()
{
	static const KeyValues3 s_Missing;
	return s_Missing;
}

CSmartPropAttributeTable& CSmartPropAttributeTable::operator=(const CSmartPropAttributeTable& other)
{
	if (this != &other)
	{
		m_Attributes.SetCount(other.m_Attributes.Count());
		for (int i = 0; i < other.m_Attributes.Count(); ++i)
			m_Attributes[i] = other.m_Attributes[i];
		RebuildIndex();
	}
	return *this;
}

// The result points into m_Attributes, so a later SetValue, Load or RemoveAll can leave it
// dangling. A null or empty name, or one not in the index, gives type 0.
SmartPropAttributeValue_t CSmartPropAttributeTable::FindValue(const char* name) const
{
	SmartPropAttributeValue_t missing{0, &MissingData()};
	if (!name || !name[0])
		return missing;
	const int slot = m_Index.Find(name);
	if (slot < 0)
		return missing;
	const int32 entry = m_Index.GetEntryIndex(slot);
	if (entry < 0 || entry >= m_Attributes.Count())
		return missing;
	return SmartPropAttributeValue_t{m_Attributes[entry].m_DataType, &m_Attributes[entry].m_Data};
}

void CSmartPropAttributeTable::SetValue(const char* name, int32 dataType, const KeyValues3& data)
{
	const int slot = m_Index.Find(name);
	// A known name is updated in place, so it keeps its list position and its first spelling.
	if (slot >= 0 && m_Index.GetEntryIndex(slot) >= 0)
	{
		SmartPropAttributeEntry_t& entry = m_Attributes[m_Index.GetEntryIndex(slot)];
		entry.m_DataType = dataType;
		entry.m_Data.CopyFrom(data);
		return;
	}
	const int i = m_Attributes.AddToTail();
	m_Attributes[i].m_Name = name ? name : "";
	m_Index.FindOrInsert(m_Attributes[i].m_Name.Get(), i);
	m_Attributes[i].m_DataType = dataType;
	m_Attributes[i].m_Data.CopyFrom(data);
}

// Mode 1 keeps values this table already has; other modes overwrite them. If other holds a name
// twice and this table lacks it, mode 1 ends with the first value and other modes with the last.
void CSmartPropAttributeTable::Merge(const CSmartPropAttributeTable& other, int mode)
{
	for (const SmartPropAttributeEntry_t& entry : other.m_Attributes)
	{
		if (mode == 1 && m_Index.Find(entry.m_Name.Get()) >= 0)
			continue;
		SetValue(entry.m_Name.Get(), entry.m_DataType, entry.m_Data);
	}
}

void CSmartPropAttributeTable::RebuildIndex()
{
	const int n = m_Attributes.Count();
	m_Index.RemoveAll(n);
	for (int i = 0; i < n; ++i)
	{
		const char* name = m_Attributes[i].m_Name.Get();
		// Only the first of several equal names is indexed: with "Size" at 0 and "size" at 2, both
		// spellings find entry 0.
		if (m_Index.Find(name) < 0)
			m_Index.FindOrInsert(name, i);
	}
}

void CSmartPropAttributeTable::RemoveAll()
{
	m_Attributes.RemoveAll();
	m_Index.RemoveAll();
}

void CSmartPropAttributeTable::Load(CKV3TransferLoadContext* context)
{
	KeyValues3* data = context->GetCurrentValue();
	KeyValues3* list = nullptr;
	if (data && data->IsTable())
	{
		int hint = -1;
		list = data->FindMember("m_Attributes", &hint);
	}
	else if (data && !data->IsNull())
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(data->GetType()));
	const int n = list && list->IsArray() ? list->GetArrayElementCount() : 0;
	m_Attributes.RemoveAll();
	m_Attributes.SetCount(n);
	if (list)
		context->PushMemberName(KV3MemberName_t("m_Attributes"));
	for (int i = 0; i < n; ++i)
	{
		context->PushArrayIndex(i);
		context->PushValue(list->GetArrayElement(i));
		// An element refused by the depth check keeps its default state, and both pops still run
		// so the context stays balanced.
		if (context->CheckDepth())
			m_Attributes[i].Load(context);
		context->PopValue();
		context->PopMemberName();
	}
	if (list)
		context->PopMemberName();
	RebuildIndex();
}

void CSmartPropAttributeTable::Save(CKV3TransferSaveContext* context) const
{
	KeyValues3* list = context->CreateMember(KV3MemberName_t("m_Attributes"));
	if (!list)
		return;
	list->SetArrayElementCount(m_Attributes.Count());
	for (int i = 0; i < m_Attributes.Count(); ++i)
	{
		KeyValues3* element = list->GetArrayElement(i);
		context->PushValue(element);
		if (context->CheckDepth())
		{
			context->PrepareClassTable(element, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
			m_Attributes[i].Save(context);
		}
		context->PopValue();
	}
}
