// The per-map cache of tile matching answers: many faces of one mesh ask the same configuration, so a comparison
// of the queries replaces a search of the tile set. At most 32 answers, least recently used first.
#include <mapdoclib/tiles/tilesetmapmgr.h>

#include <mapdoclib/tiles/tilematching.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstring.h>

// A query kept by the cache: the name, the component values its component flags say are present, and both flag
// words, all owned (the asker's strings do not outlive its call).
struct TileCachedQuery_t
{
	CUtlString m_Name;
	CUtlString m_Values[TILE_COMPONENT_COUNT];
	int32 m_nComponentTypeFlags = 0;
	int32 m_nTargetTypeFlags = 0;
};

struct TileQueryCacheEntry_t
{
	CUtlVector<TileCachedQuery_t> m_Queries;
	CUtlVector<TileCandidate_t> m_Candidates;
};

namespace
{
// The rows of the component kinds: the tile value, the four corners, the four edges.
struct TileCacheComponentRange_t
{
	int32 m_nKindBit, m_nFirst, m_nCount;
};
constexpr TileCacheComponentRange_t s_CacheComponentRanges[] = {
	{TILE_COMPONENT_BIT_TILE, TILE_COMPONENT_TILE, 1},
	{TILE_COMPONENT_BIT_CORNERS, TILE_COMPONENT_CORNER0, 4},
	{TILE_COMPONENT_BIT_EDGES, TILE_COMPONENT_EDGE0, 4},
};

const char* TextOrEmpty(const char* text)
{
	return text ? text : "";
}

bool QueryMatches(const TileCachedQuery_t& stored, const TilePropertyQuery_t& query)
{
	if (stored.m_nTargetTypeFlags != query.m_nTargetTypeFlags ||
		stored.m_nComponentTypeFlags != query.m_nComponentTypeFlags)
		return false;
	if (Z_stricmp_fast(stored.m_Name.Get() ? stored.m_Name.Get() : "", TextOrEmpty(query.m_pszName)) != 0)
		return false;
	for (const TileCacheComponentRange_t& range : s_CacheComponentRanges)
	{
		if (!(query.m_nComponentTypeFlags & range.m_nKindBit))
			continue;
		for (int i = range.m_nFirst; i < range.m_nFirst + range.m_nCount; ++i)
		{
			const char* storedValue = stored.m_Values[i].Get() ? stored.m_Values[i].Get() : "";
			if (Z_stricmp_fast(storedValue, TextOrEmpty(query.m_pszValues[i])) != 0)
				return false;
		}
	}
	return true;
}

void StoreQuery(const TilePropertyQuery_t& query, TileCachedQuery_t* out)
{
	out->m_Name = TextOrEmpty(query.m_pszName);
	out->m_nComponentTypeFlags = query.m_nComponentTypeFlags;
	out->m_nTargetTypeFlags = query.m_nTargetTypeFlags;
	for (const TileCacheComponentRange_t& range : s_CacheComponentRanges)
	{
		if (!(query.m_nComponentTypeFlags & range.m_nKindBit))
			continue;
		for (int i = range.m_nFirst; i < range.m_nFirst + range.m_nCount; ++i)
			out->m_Values[i] = TextOrEmpty(query.m_pszValues[i]);
	}
}
} // namespace

bool CTileQueryCache::LookupTileQuery(const TilePropertyQuery_t* queries, int count, CUtlVector<TileCandidate_t>* out)
{
	for (int e = m_Entries.Count() - 1; e >= 0; --e)
	{
		TileQueryCacheEntry_t* entry = m_Entries[e];
		if (entry->m_Queries.Count() != count)
			continue;
		bool same = true;
		for (int q = 0; q < count && same; ++q)
			same = QueryMatches(entry->m_Queries[q], queries[q]);
		if (!same)
			continue;
		++m_nCacheHits;
		m_Entries.Remove(e);
		m_Entries.AddToTail(entry);
		if (out)
		{
			out->RemoveAll();
			out->AddVectorToTail(entry->m_Candidates);
		}
		return true;
	}
	return false;
}

void CTileQueryCache::AddTileQuery(const TilePropertyQuery_t* queries, int count,
	const CUtlVector<TileCandidate_t>& candidates)
{
	auto* entry = new TileQueryCacheEntry_t;
	entry->m_Queries.SetCount(count > 0 ? count : 0);
	for (int q = 0; q < count; ++q)
		StoreQuery(queries[q], &entry->m_Queries[q]);
	entry->m_Candidates.AddVectorToTail(candidates);
	m_Entries.AddToTail(entry);
	while (m_Entries.Count() > kMaxEntries)
	{
		delete m_Entries[0];
		m_Entries.Remove(0);
	}
}

void CTileQueryCache::Purge()
{
	for (TileQueryCacheEntry_t* entry : m_Entries)
		delete entry;
	m_Entries.Purge();
	m_nCacheHits = 0;
}
