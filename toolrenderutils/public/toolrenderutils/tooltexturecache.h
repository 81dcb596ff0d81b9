// The textures tool drawing has loaded, by resource name, so that a texture is loaded once per document. The cache
// listens to the asset system and forgets every texture whose asset changed, so the next use loads the new version.
#pragma once

#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <toolrenderutils/toolassetsystem.h>
#include <toolrenderutils/toolservices.h>

class CToolTextureCache final : public IAssetFileListener
{
public:
	// Registers with the asset system when one is installed.
	CToolTextureCache();
	// Unregisters and releases every cached texture.
	~CToolTextureCache();
	CToolTextureCache(const CToolTextureCache&) = delete;
	CToolTextureCache& operator=(const CToolTextureCache&) = delete;

	// Drops the entry of every changed asset's resource name (names are case-sensitive).
	void OnAssetsChanged(const ToolAssetChangeList_t& changes) override;

	// The cached texture of name, else loads it through the resource system and keeps it; null when it cannot be
	// loaded (a failure is not kept, so a later call tries again). The cache holds the reference.
	ToolResourceHandle_t FindOrLoadTexture(const char* name);
	// The cached texture of name, or null; loads nothing.
	ToolResourceHandle_t FindTexture(const char* name) const;
	int Count() const { return m_Textures.Count(); }

	// FNV-1a over the name's bytes, mixed for bucket use.
	static uint32 HashName(const char* name);

private:
	struct NameHash_t
	{
		uint32 operator()(const CUtlString& name) const { return HashName(name.Get()); }
	};
	struct NameEqual_t
	{
		bool operator()(const CUtlString& a, const CUtlString& b) const;
	};

	void RemoveName(const char* name);

	CUtlHashMap<CUtlString, CToolStrongHandle, NameHash_t, NameEqual_t> m_Textures;
	// The asset system the cache registered with, told again when the cache goes.
	IToolAssetSystem* m_pAssetSystem = nullptr;
};
