#include <modeltestsupport/testmaterials.h>

#include <toolrenderutils/toolmaterials.h>

#include <keyvalues3/resourcename.h>
#include <plinth0/murmurhash.h>

#include <cstring>

namespace modeltest
{
CTestMaterials::CTestMaterials(bool install) : m_bInstalled(install)
{
	if (!install)
		return;
	m_pPreviousResources = GetToolMaterialResources();
	m_pPreviousHandleUtils = GetResourceHandleUtils();
	SetToolMaterialServices(this, this);
}

CTestMaterials::~CTestMaterials()
{
	if (m_bInstalled)
		SetToolMaterialServices(m_pPreviousResources, m_pPreviousHandleUtils);
}

ResourceHandle_t CTestMaterials::Get(const char* name)
{
	std::unique_ptr<Entry_t>& entry = m_Entries[name ? name : ""];
	if (!entry)
	{
		entry = std::make_unique<Entry_t>();
		entry->m_Name = name ? name : "";
		entry->m_NameRecord.m_pszName = entry->m_Name.c_str();
		entry->m_Handle.m_pName = &entry->m_NameRecord;
	}
	return &entry->m_Handle;
}

const char* CTestMaterials::NameOf(ResourceHandle_t handle)
{
	return GetResourceHandleName(handle);
}

int32 CTestMaterials::GetLastReleaseCount(const char* name) const
{
	const auto it = m_Entries.find(name ? name : "");
	return it == m_Entries.end() ? 0 : it->second->m_nLastReleases;
}

uint64 CTestMaterials::KeyOf(const char* name)
{
	return MurmurHash64B(name, int(std::strlen(name)), 0xEDABCDEFull);
}

ResourceHandle_t CTestMaterials::FindOrBlockingLoad(const CResourceNameTyped& name, const char*)
{
	ResourceHandle_t handle = Get(name.GetName());
	AddResourceReference(handle);
	return handle;
}

uint64 CTestMaterials::GetResourceValue(ResourceHandle_t handle)
{
	return handle ? KeyOf(GetResourceHandleName(handle)) : 0;
}

ResourceHandle_t CTestMaterials::FindOrCreateResourceHandle(const CResourceNameTyped& name, uint32)
{
	return Get(name.GetName());
}

void CTestMaterials::ReleaseResourceHandle(ResourceHandle_t handle)
{
	for (auto& [name, entry] : m_Entries)
	{
		if (&entry->m_Handle == handle)
			++entry->m_nLastReleases;
	}
}
} // namespace modeltest
