// Textures of tool drawing kept by resource name, dropped when their asset changes.
#include <toolrenderutils/tooltexturecache.h>

#include <plinth0/hashes.h>

#include <atomic>
#include <cstring>

namespace
{
std::atomic<IToolAssetSystem*> g_pAssetSystem{nullptr};
} // namespace

IToolAssetSystem* GetToolAssetSystem()
{
	return g_pAssetSystem.load();
}

void SetToolAssetSystem(IToolAssetSystem* system)
{
	g_pAssetSystem.store(system);
}

uint32 CToolTextureCache::HashName(const char* name)
{
	// A null name hashes like the empty string.
	return name ? HashFnv1a32(name, int(std::strlen(name)), false) : HashFnv1a32("", 0, false);
}

bool CToolTextureCache::NameEqual_t::operator()(const CUtlString& a, const CUtlString& b) const
{
	// The comparison is exact, so names that differ only in case are separate entries.
	return std::strcmp(a.Get(), b.Get()) == 0;
}

CToolTextureCache::CToolTextureCache() : m_Textures(32), m_pAssetSystem(GetToolAssetSystem())
{
	// The listener goes to the system found at construction. That pointer is kept so the
	// destructor unregisters from the same one, even if SetToolAssetSystem has installed another
	// since.
	if (m_pAssetSystem)
		m_pAssetSystem->AddAssetFileListener(this);
}

CToolTextureCache::~CToolTextureCache()
{
	if (m_pAssetSystem)
		m_pAssetSystem->RemoveAssetFileListener(this);
	// Each handle releases its texture as the map is emptied.
	m_Textures.Purge();
}

void CToolTextureCache::OnAssetsChanged(const ToolAssetChangeList_t& changes)
{
	// A null array is treated as an empty list, whatever its count says. Assets that are null or
	// have no resource name are skipped.
	for (int32 i = 0; changes.m_ppAssets && i < changes.m_nCount; ++i)
	{
		const IToolAsset* asset = changes.m_ppAssets[i];
		if (const char* name = asset ? asset->GetResourceName() : nullptr)
			RemoveName(name);
	}
}

void CToolTextureCache::RemoveName(const char* name)
{
	const CUtlString key(name);
	// Dropping the entry is enough to refresh a texture: the next FindOrLoadTexture misses and
	// loads it again.
	m_Textures.Remove(key);
}

ToolResourceHandle_t CToolTextureCache::FindTexture(const char* name) const
{
	if (!name)
		return nullptr;
	// A lookup never loads; null means the name is not cached.
	const int index = m_Textures.Find(CUtlString(name));
	return index >= 0 ? m_Textures.Element(index).Get() : nullptr;
}

ToolResourceHandle_t CToolTextureCache::FindOrLoadTexture(const char* name)
{
	if (!name || !*name)
		return nullptr;
	if (ToolResourceHandle_t cached = FindTexture(name))
		return cached;
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources)
		return nullptr;
	ToolResourceHandle_t loaded = resources->LoadResourceStrong(name, "CToolTextureCache");
	// A failed load is not remembered, so the next call for the name tries again.
	if (!loaded)
		return nullptr;
	CToolStrongHandle handle;
	// The load already came with a reference, which Adopt takes over instead of adding one. The
	// caller gets a plain handle without a reference of its own, so it must take one to keep the
	// texture beyond the cache entry.
	handle.Adopt(loaded);
	m_Textures.Insert(CUtlString(name), handle);
	return loaded;
}
