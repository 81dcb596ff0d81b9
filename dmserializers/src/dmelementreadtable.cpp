#include <dmserializers/dmelementreadtable.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <unordered_set>

int CDmElementReadTable::AddElement(DmElementHandle_t handle)
{
	m_Handles.push_back(handle);
	return static_cast<int>(m_Handles.size()) - 1;
}

DmElementHandle_t CDmElementReadTable::GetHandleAt(int index) const
{
	return index >= 0 && index < Count() ? m_Handles[static_cast<size_t>(index)] : DMELEMENT_HANDLE_INVALID;
}

CDmElement* CDmElementReadTable::GetElementAt(int index) const
{
	return g_pDataModel->GetElement(GetHandleAt(index));
}

void CDmElementReadTable::SetElementId(int index, const DmElementId_t& fileId, DmIdConflictMode_t mode)
{
	CDmElement* pElement = GetElementAt(index);
	if (!pElement)
		return;
	if (mode == CR_FORCE_COPY)
	{
		m_IdMap[Key(fileId)] = pElement->GetId();
		return;
	}
	const DmElementId_t oldId = pElement->GetId();
	DmElementHandle_t h = g_pDataModel->ChangeElementId(pElement->GetHandle(), oldId, fileId);
	if (h != DMELEMENT_HANDLE_INVALID)
	{
		m_Handles[static_cast<size_t>(index)] = h;
		return;
	}
	const DmElementHandle_t hExisting = g_pDataModel->FindElementHandle(fileId);
	switch (mode)
	{
	case CR_DELETE_NEW:
	{
		if (hExisting == DMELEMENT_HANDLE_INVALID)
			return;
		m_Replacements.push_back({index, pElement->GetHandle(), hExisting});
		while (!m_Refs.empty() && m_Refs.back().m_pAttr->GetOwner() == pElement)
			m_Refs.pop_back();
		while (!m_Entries.empty() && m_Entries.back().m_pAttr->GetOwner() == pElement)
			m_Entries.pop_back();
		break;
	}
	case CR_DELETE_OLD:
		if (hExisting == DMELEMENT_HANDLE_INVALID)
			return;
		g_pDataModel->DeleteElement(hExisting, 1);
		h = g_pDataModel->ChangeElementId(pElement->GetHandle(), oldId, fileId);
		if (h != DMELEMENT_HANDLE_INVALID)
			m_Handles[static_cast<size_t>(index)] = h;
		break;
	default: m_IdMap[Key(fileId)] = pElement->GetId(); break;
	}
}

bool CDmElementReadTable::IsReplaced(const CDmAttribute* pAttr) const
{
	const CDmElement* pOwner = pAttr->GetOwner();
	for (const Replacement_t& r : m_Replacements)
		if (pOwner && r.m_hRead == pOwner->GetHandle())
			return true;
	return false;
}

void CDmElementReadTable::DeferElementReference(CDmAttribute* pAttr, const DmElementId_t& fileId)
{
	if (!IsReplaced(pAttr))
		m_Refs.push_back({pAttr, fileId});
}

void CDmElementReadTable::DeferArrayReference(CDmAttribute* pAttr, const DmElementId_t& fileId)
{
	if (!IsReplaced(pAttr))
		m_Entries.push_back({pAttr, true, fileId, -1});
}

void CDmElementReadTable::DeferArrayEntry(CDmAttribute* pAttr, int readIndex)
{
	if (IsReplaced(pAttr))
		return;
	DeferredEntry_t entry{pAttr, false, {}, readIndex};
	m_Entries.push_back(entry);
}

DmElementHandle_t CDmElementReadTable::HandleForFileId(const DmElementId_t& fileId)
{
	auto it = m_IdMap.find(Key(fileId));
	return g_pDataModel->FindOrCreateElementHandle(it == m_IdMap.end() ? fileId : it->second);
}

void CDmElementReadTable::ResolveReferences()
{
	for (const Replacement_t& r : m_Replacements)
	{
		g_pDataModel->DeleteElement(r.m_hRead, 0);
		m_Handles[static_cast<size_t>(r.m_nIndex)] = r.m_hExisting;
	}
	std::unordered_set<CDmAttribute*> emptied;
	for (const DeferredEntry_t& e : m_Entries)
	{
		CDmElementArrayRef arr(e.m_pAttr);
		if (emptied.insert(e.m_pAttr).second)
			arr.RemoveAll();
		if (e.m_bById)
		{
			const DmElementHandle_t h = HandleForFileId(e.m_Id);
			const int at = arr.AddToTail(DMELEMENT_HANDLE_INVALID);
			if (at >= 0)
				arr.Set(at, h);
		}
		else
			arr.AddToTail(GetElementAt(e.m_nIndex) ? GetHandleAt(e.m_nIndex) : DMELEMENT_HANDLE_INVALID);
	}
	for (const DeferredRef_t& r : m_Refs)
		r.m_pAttr->SetValue<DmElementHandle_t>(HandleForFileId(r.m_Id));
}

void CDmElementReadTable::Clear()
{
	m_Handles.clear();
	m_Refs.clear();
	m_Entries.clear();
	m_Replacements.clear();
	m_IdMap.clear();
}
