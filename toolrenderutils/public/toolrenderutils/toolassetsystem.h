// The asset system as the tool renderer calls it: listeners told which assets changed on disk, assets found by
// name with their resource name and tags. The engine module answers it through QueryInterface; tests install their own. While none is set
// (the importer), the getter answers null and nothing is ever told of a change.
#pragma once

#include <plinth0/platform.h>

#define TOOL_ASSET_SYSTEM_INTERFACE_VERSION "AssetSystem001"

class IToolAsset
{
public:
	// The typed resource name the asset compiles to; null when it has none.
	virtual const char* GetResourceName() const = 0;
	// Whether the asset carries the tag (tag colours of tool views).
	virtual bool HasTag(uint16 /*tag*/) const { return false; }

protected:
	~IToolAsset() = default;
};

// The assets of one change notice.
struct ToolAssetChangeList_t
{
	int32 m_nCount = 0;
	IToolAsset* const* m_ppAssets = nullptr;
};

class IAssetFileListener
{
public:
	virtual void OnAssetsChanged(const ToolAssetChangeList_t& changes) = 0;

protected:
	~IAssetFileListener() = default;
};

class IToolAssetSystem
{
public:
	virtual void AddAssetFileListener(IAssetFileListener* listener) = 0;
	virtual void RemoveAssetFileListener(IAssetFileListener* listener) = 0;
	// The asset of a name; null when the asset system knows none.
	virtual IToolAsset* FindAsset(const char* /*name*/) { return nullptr; }

protected:
	~IToolAssetSystem() = default;
};

IToolAssetSystem* GetToolAssetSystem();
void SetToolAssetSystem(IToolAssetSystem* system);
