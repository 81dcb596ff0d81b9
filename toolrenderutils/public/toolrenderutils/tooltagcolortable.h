// The tag colours of tool views: the colour an asset is tinted with by the first tag of the current tag set it
// carries, cached per asset name. Mesh containers and the editor's model instances share one table, the tool
// render context's extension "tagvis".
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/platform.h>
#include <plinth0/utlsymbol.h>
#include <plinth0/utlvector.h>

#include <mutex>
#include <shared_mutex>

// The key of the table among a render context host's extensions (CToolRenderContext::GetTagColorTable).
constexpr char TOOL_TAG_COLOR_EXTENSION[] = "tagvis";

struct ToolTagColorEntry_t
{
	uint16 m_nTag = 0;
	uint32 m_nColor = 0;
};

struct ToolTagSet_t
{
	CUtlVector<ToolTagColorEntry_t> m_Entries;
	uint32 m_nDefaultColor = 0;
};

class CToolTagColorTable
{
public:
	CToolTagColorTable() = default;
	CToolTagColorTable(const CToolTagColorTable&) = delete;
	CToolTagColorTable& operator=(const CToolTagColorTable&) = delete;

	// The colour of the material's resource name ("" for no material or no name).
	void GetColorForMaterial(uint32* out, ResourceHandle_t material);
	// The colour of an asset by name: the global default without a current tag set or with an empty one; else the
	// colour of the last entry of the set whose tag the asset carries, or the set's default. Cached per name.
	void GetColorForName(uint32* out, const char* name);

	// Setting the table up; each change of tags empties the cache.
	int AddTagSet(uint32 defaultColor);
	void AddTagSetEntry(int set, uint16 tag, uint32 color);
	// -1 for none.
	void SetCurrentTagSet(int set);
	void SetGlobalDefaultColor(uint32 color);
	void SetEnabled(bool enabled) { m_bEnabled = enabled ? 1 : 0; }
	bool IsEnabled() const { return m_bEnabled != 0; }

private:
	void ClearCache();

	CUtlSymbolTable m_Names;
	CUtlVector<uint32> m_CachedColors;
	mutable std::shared_mutex m_CacheLock;
	mutable std::mutex m_SymbolLock;
	CUtlVector<ToolTagSet_t> m_TagSets;
	int32 m_nCurrentSet = -1;
	uint8 m_bEnabled = 1;
	uint32 m_nGlobalDefaultColor = 0xFFFFFFFF;
};
