// Small look-ups of the smart-prop node that its evaluation side and its stored vertex data use.
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropservices.h>
#include <smartprops/smartproplocator.h>

// Looks up stored vertex data by model, and path model records by element path and model name. The
// record set keeps pointers and not copies, so lists merged into it must outlive it and must not
// move their elements.
int32 CMapSmartProp::FindModelRecordIndex(const CUtlVector<SmartPropModelVertexData_t*>& list,
	const CResourceNameTyped& model)
{
	for (int32 i = 0; i < list.Count(); ++i)
	{
		// Empty slots in the list are skipped.
		if (list[i] && list[i]->IsModel(model))
			return i;
	}
	return -1;
}

uint32 SmartPropPathModelRecordHash_t::operator()(const SmartPropPathModelRecord_t* record) const
{
	// Equality ignores the case of the model name, so names differing only in case must hash alike
	// or a look-up would miss them.
	return HashLocatorKey(MakeLocatorKey(record->m_ElementPath, record->m_ModelName.Get() ? record->m_ModelName.Get() : ""));
}

bool SmartPropPathModelRecordEqual_t::operator()(const SmartPropPathModelRecord_t* a,
	const SmartPropPathModelRecord_t* b) const
{
	return a->m_ElementPath == b->m_ElementPath && a->m_ModelName.IsEqual_FastCaseInsensitive(b->m_ModelName);
}

bool CSmartPropPathModelRecordSet::Insert(const SmartPropPathModelRecord_t* record)
{
	bool inserted = false;
	m_Records.Insert(record, true, &inserted);
	return inserted;
}

const SmartPropPathModelRecord_t* CSmartPropPathModelRecordSet::Find(const SmartPropPathModelRecord_t& key) const
{
	const int found = m_Records.Find(&key);
	// Returns the pointer that was inserted, not the key passed in.
	return found == m_Records.InvalidIndex() ? nullptr : m_Records.Table().At(found).m_key;
}

void CMapSmartProp::MergeRecordsIntoSet(const CUtlVector<SmartPropPathModelRecord_t>& list,
	CSmartPropPathModelRecordSet& set)
{
	for (const SmartPropPathModelRecord_t& record : list)
		set.Insert(&record);
}
