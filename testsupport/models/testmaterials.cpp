/*
 * Serves material handles, attributes and resource values by name from a table that fills itself
 * on first use. An object made with install set also becomes the global material and handle
 * service, and puts the previous services back when destroyed. Each entry is allocated on its own,
 * so a handle keeps its address while more names are added. Lookups from handle to entry compare
 * those addresses.
 */
#include <modeltestsupport/testmaterials.h>

#include <toolrenderutils/toolmaterials.h>

#include <keyvalues3/resourcename.h>
#include <plinth0/murmurhash.h>

#include <cstring>
#include <map>

namespace modeltest
{
// A loaded material that knows integer attributes only.
class CTestMaterials::CMaterial final : public IToolMaterial
{
public:
	bool GetIntAttribute(CUtlStringToken name, int32& out) const override
	{
		const auto it = m_Ints.find(name.GetHashCode());
		if (it == m_Ints.end())
			return false;
		out = it->second;
		return true;
	}
	bool GetBoolAttribute(CUtlStringToken name, bool& out) const override
	{
		int32 value = 0;
		// Booleans are read from the integer table: 0 is false, any other value true, and a
		// missing attribute leaves out untouched.
		if (!GetIntAttribute(name, value))
			return false;
		out = value != 0;
		return true;
	}
	const char* GetStringAttribute(CUtlStringToken) const override { return nullptr; }
	int32 GetVertexInputCount() const override { return 0; }
	const char* GetVertexInputName(int32) const override { return ""; }
	int32 GetMappingWidth(bool) const override { return 0; }
	int32 GetMappingHeight(bool) const override { return 0; }
	int32 GetTextureWidth(int32 defaultSize) const override { return defaultSize; }
	int32 GetTextureHeight(int32 defaultSize) const override { return defaultSize; }

	std::map<uint32, int32> m_Ints;
};

CTestMaterials::Entry_t::Entry_t() = default;
// Defined here, where CMaterial is complete, because the entry's unique_ptr must be able to delete
// it.
CTestMaterials::Entry_t::~Entry_t() = default;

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
	// An object that was not installed must leave the global services alone, as it saved none to
	// put back.
	if (m_bInstalled)
		SetToolMaterialServices(m_pPreviousResources, m_pPreviousHandleUtils);
}

CTestMaterials::Entry_t& CTestMaterials::EntryOf(const char* name)
{
	std::unique_ptr<Entry_t>& entry = m_Entries[name ? name : ""];
	if (!entry)
	{
		entry = std::make_unique<Entry_t>();
		entry->m_Name = name ? name : "";
		// The handle leads to the name record, which points into the entry's own string; m_Name
		// must not change afterwards.
		entry->m_NameRecord.m_pszName = entry->m_Name.c_str();
		entry->m_Handle.m_pName = &entry->m_NameRecord;
	}
	return *entry;
}

ResourceHandle_t CTestMaterials::Get(const char* name)
{
	return &EntryOf(name).m_Handle;
}

void CTestMaterials::SetIntAttribute(const char* name, CUtlStringToken attribute, int32 value)
{
	Entry_t& entry = EntryOf(name);
	// The material appears with its first attribute. Until then GetMaterial answers null even for
	// a known handle.
	if (!entry.m_pMaterial)
		entry.m_pMaterial = std::make_unique<CMaterial>();
	entry.m_pMaterial->m_Ints[attribute.GetHashCode()] = value;
}

const IToolMaterial* CTestMaterials::GetMaterial(ResourceHandle_t handle)
{
	for (const auto& [name, entry] : m_Entries)
	{
		if (&entry->m_Handle == handle)
			return entry->m_pMaterial.get();
	}
	return nullptr;
}

const char* CTestMaterials::NameOf(ResourceHandle_t handle)
{
	return GetResourceHandleName(handle);
}

int32 CTestMaterials::GetLastReleaseCount(const char* name) const
{
	// Unlike Get, this does not create an entry: an unknown name simply counts 0.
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
	// The caller owns this reference, whereas FindOrCreateResourceHandle returns the handle
	// without adding one.
	AddResourceReference(handle);
	return handle;
}

uint64 CTestMaterials::GetResourceValue(ResourceHandle_t handle)
{
	// The value depends on the name alone, so different CTestMaterials objects give the same value
	// for the same name; a null handle gives 0.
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
		// Only counts the call; the entry stays, so the handle remains usable and can be released
		// again.
		if (&entry->m_Handle == handle)
			++entry->m_nLastReleases;
	}
}
} // namespace modeltest
