// The tag colour table and its lookup from a render context's host.
#include <toolrenderutils/tooltagcolortable.h>

#include <toolrenderutils/toolassetsystem.h>

void CToolTagColorTable::GetColorForMaterial(uint32* out, ResourceHandle_t material)
{
	GetColorForName(out, GetResourceHandleName(material));
}

void CToolTagColorTable::GetColorForName(uint32* out, const char* name)
{
	// A null name shares the cache entry of the empty name.
	if (!name)
		name = "";
	{
		// Readers share the cache lock, but the symbol table has its own mutex, held for the
		// lookup. Each path that needs both takes the cache lock first; the opposite order could
		// deadlock.
		std::shared_lock<std::shared_mutex> read(m_CacheLock);
		std::lock_guard<std::mutex> symbols(m_SymbolLock);
		const CUtlSymbol symbol = m_Names.Find(name);
		if (symbol.IsValid() && UtlSymId_t(symbol) < m_CachedColors.Count())
		{
			*out = m_CachedColors[UtlSymId_t(symbol)];
			return;
		}
	}
	std::unique_lock<std::shared_mutex> write(m_CacheLock);
	uint32 color = m_nGlobalDefaultColor;
	// A set without entries counts as no set: the global default is used, not the set's own
	// default.
	if (m_nCurrentSet >= 0 && m_nCurrentSet < m_TagSets.Count() && m_TagSets[m_nCurrentSet].m_Entries.Count() > 0)
	{
		const ToolTagSet_t& set = m_TagSets[m_nCurrentSet];
		color = set.m_nDefaultColor;
		IToolAssetSystem* assets = GetToolAssetSystem();
		if (const IToolAsset* asset = assets ? assets->FindAsset(name) : nullptr)
		{
			// The search runs from the end, so the entry added last wins. If an asset has the tags
			// of entries 0 and 2, it gets the colour of entry 2.
			for (int i = set.m_Entries.Count() - 1; i >= 0; --i)
			{
				if (asset->HasTag(set.m_Entries[i].m_nTag))
				{
					color = set.m_Entries[i].m_nColor;
					break;
				}
			}
		}
	}
	std::lock_guard<std::mutex> symbols(m_SymbolLock);
	// A full symbol table caches no more names; the colour is still answered.
	const CUtlSymbol symbol = m_Names.AddString(name);
	if (symbol.IsValid())
	{
		// Colours are indexed by symbol id, so the array grows to reach it: id 5 with three
		// colours stored appends three zeros, then slot 5 is written.
		while (m_CachedColors.Count() <= UtlSymId_t(symbol))
			m_CachedColors.AddToTail(0);
		m_CachedColors[UtlSymId_t(symbol)] = color;
	}
	*out = color;
}

void CToolTagColorTable::ClearCache()
{
	std::unique_lock<std::shared_mutex> write(m_CacheLock);
	std::lock_guard<std::mutex> symbols(m_SymbolLock);
	m_Names.RemoveAll();
	m_CachedColors.RemoveAll();
}

int CToolTagColorTable::AddTagSet(uint32 defaultColor)
{
	ClearCache();
	const int set = m_TagSets.AddToTail();
	m_TagSets[set].m_nDefaultColor = defaultColor;
	return set;
}

void CToolTagColorTable::AddTagSetEntry(int set, uint16 tag, uint32 color)
{
	// An unknown set is ignored, and the cache is kept.
	if (set < 0 || set >= m_TagSets.Count())
		return;
	ClearCache();
	m_TagSets[set].m_Entries.AddToTail({tag, color});
}

void CToolTagColorTable::SetCurrentTagSet(int set)
{
	// Cached colours were worked out from the earlier set, so names must be looked up afresh after
	// a switch.
	ClearCache();
	m_nCurrentSet = set;
}

void CToolTagColorTable::SetGlobalDefaultColor(uint32 color)
{
	ClearCache();
	m_nGlobalDefaultColor = color;
}
