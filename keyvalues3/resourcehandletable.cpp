#include <keyvalues3/resourcehandletable.h>

#include <keyvalues3/resourcename.h>

ResourceHandle_t CResourceHandleTable::FindOrCreateResourceHandle(const CResourceNameTyped& name, uint32)
{
	if (name.IsEmpty())
		return nullptr;
	std::unique_ptr<Entry_t>& entry = m_Entries[name.GetName()];
	if (!entry)
	{
		entry = std::make_unique<Entry_t>();
		entry->m_Name = name.GetName();
		entry->m_NameRecord.m_pszName = entry->m_Name.c_str();
		entry->m_Handle.m_pName = &entry->m_NameRecord;
	}
	return &entry->m_Handle;
}

// A handle of this table names its own entry, so the entry is found by that name; the address check refuses a
// handle of another table under the same name.
CResourceHandleTable::Entry_t* CResourceHandleTable::FindEntry(ResourceHandle_t handle)
{
	if (!handle || !handle->m_pName || !handle->m_pName->m_pszName)
		return nullptr;
	auto it = m_Entries.find(handle->m_pName->m_pszName);
	return it != m_Entries.end() && &it->second->m_Handle == handle ? it->second.get() : nullptr;
}

int32 CResourceHandleTable::GetResourceState(ResourceHandle_t handle)
{
	const Entry_t* entry = FindEntry(handle);
	return entry ? entry->m_nState : 0;
}

void CResourceHandleTable::SetResourceState(ResourceHandle_t handle, int32 state)
{
	if (Entry_t* entry = FindEntry(handle))
		entry->m_nState = state;
}

void CResourceHandleTable::SetResourceKV3Data(ResourceHandle_t handle, const KeyValues3* root)
{
	if (Entry_t* entry = FindEntry(handle))
		entry->m_pData = root;
}

const KeyValues3* CResourceHandleTable::GetResourceKV3Data(ResourceHandle_t handle)
{
	const Entry_t* entry = FindEntry(handle);
	return entry ? entry->m_pData : nullptr;
}

void CResourceHandleTable::ReleaseResourceHandle(ResourceHandle_t handle)
{
	// The handle stays valid (names keep their handle for the table's life); only its release is counted.
	if (FindEntry(handle))
		++m_nReleases;
}

void CResourceHandleTable::RegisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener)
{
	m_Listeners.emplace(name.GetName(), listener);
}

void CResourceHandleTable::UnregisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener)
{
	auto [first, last] = m_Listeners.equal_range(name.GetName());
	for (auto it = first; it != last; ++it)
		if (it->second == listener)
		{
			m_Listeners.erase(it);
			return;
		}
}

std::vector<IZDataResourceListener*> CResourceHandleTable::GetListeners(const char* name) const
{
	std::vector<IZDataResourceListener*> out;
	auto [first, last] = m_Listeners.equal_range(name ? name : "");
	for (auto it = first; it != last; ++it)
		out.push_back(it->second);
	return out;
}
