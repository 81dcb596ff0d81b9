/*
 * Keeps a set of loaded resources: each held handle carries one listener registration and one
 * reference, taken in AddFiles and given back in ReleaseAll, and a new set replaces the old one
 * before Rebuild runs.
 */
#include <keyvalues3/zdatafilemanager.h>

#include <keyvalues3/resourcename.h>

namespace
{
void TypedNameOf(ResourceHandle_t handle, CResourceNameTyped& name)
{
	name.SetName(GetResourceHandleName(handle));
}
} // namespace

CBaseZDataFileManager::~CBaseZDataFileManager()
{
	// Not the virtual call: a derived manager is gone by now.
	CBaseZDataFileManager::ReleaseAll();
	m_Files.Purge();
}

void CBaseZDataFileManager::ReleaseAll()
{
	CResourceNameTyped name;
	for (int i = 0; i < m_Files.Count(); ++i)
	{
		TypedNameOf(m_Files[i], name);
		if (m_pService)
			m_pService->UnregisterResourceListener(name, this);
	}
	// The name for unregistering is read through the handle, so references go only after the loop
	// above is done.
	for (int i = m_Files.Count() - 1; i >= 0; --i)
		ReleaseResourceReference(m_pService, m_Files[i]);
	m_Files.RemoveAll();
}

void CBaseZDataFileManager::AddFiles(const ResourceHandle_t* handles, int32 count)
{
	ReleaseAll();
	CResourceNameTyped name;
	for (int32 i = 0; i < count; ++i)
	{
		ResourceHandle_t handle = handles[i];
		if (!handle || !m_pService || m_pService->GetResourceState(handle) != RESOURCE_STATE_LOADED)
			continue;
		TypedNameOf(handle, name);
		m_pService->RegisterResourceListener(name, this);
		AddResourceReference(handle);
		m_Files.AddToTail(handle);
	}
	// Rebuild runs even when every handle was skipped, then working from an empty set.
	Rebuild(nullptr);
}
