// The tile set's searches over its direct child tiles: the candidates that fit a configuration at each rotation,
// the tiles whose whole-tile values match name/value pairs, and the variation id a tile gets on entering the set.
#include <mapdoclib/tiles/maptileset.h>

#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/tilematching.h>

namespace
{
// Returns null for an empty child and for a child of another class, so callers can skip both with
// one test. The class check has to come before the static_cast, which checks nothing itself.
CMapTile* ChildTile(const CMapTileSet* set, int32 index)
{
	CMapNode* child = set->GetChild(index);
	return child && child->IsKindOfMapClass("CMapTile") ? static_cast<CMapTile*>(child) : nullptr;
}

void StartCandidateList(const CMapTileSet* set, CUtlVector<TileCandidate_t>* out)
{
	out->RemoveAll();
	// A tile adds at most four candidates in one pass, one per rotation, so an unmirrored search
	// never has to grow the list. A mirrored second pass may.
	out->EnsureCapacity(4 * set->GetChildCount());
}
} // namespace

// Appends to the output without clearing it, so that FindCandidatesForQueries can run it twice on
// one list. Callers start with an empty list themselves.
void CMapTileSet::FindMatchingTiles(const TilePropertyQuery_t* queries, int32 queryCount, bool mirrored,
	CUtlVector<TileCandidate_t>* out) const
{
	TileFaceConfiguration_t configuration;
	configuration.m_bMirrored = mirrored;
	// The queries are copied once for the whole search; only the rotation changes between the
	// tests below.
	for (int32 i = 0; i < queryCount; ++i)
		configuration.m_Queries.AddToTail(queries[i]);
	for (int32 i = 0; i < GetChildCount(); ++i)
	{
		CMapTile* tile = ChildTile(this, i);
		if (!tile)
			continue;
		bool fits[4];
		int32 fitting = 0;
		for (int32 rotation = 0; rotation < 4; ++rotation)
		{
			configuration.m_nRotation = rotation;
			fits[rotation] = tile->MatchesConfiguration(configuration);
			fitting += fits[rotation] ? 1 : 0;
		}
		// A tile that fits at every rotation is listed once with kTileRotationAny instead of four
		// times. One that fits only at 0 and 2 gets two entries.
		if (fitting == 4)
		{
			out->AddToTail(TileCandidate_t{tile, kTileRotationAny, mirrored});
			continue;
		}
		for (int32 rotation = 0; rotation < 4; ++rotation)
		{
			if (fits[rotation])
				out->AddToTail(TileCandidate_t{tile, rotation, mirrored});
		}
	}
}

void CMapTileSet::FindCandidatesForQuerySet(const CTilePropertySet* set, CUtlVector<TileCandidate_t>* out) const
{
	StartCandidateList(this, out);
	// A null set leaves an empty list, not the results of an earlier search.
	if (!set)
		return;
	CUtlVector<TilePropertyQuery_t> queries;
	set->GetPropertyQueries(&queries);
	FindMatchingTiles(queries.Base(), queries.Count(), false, out);
}

void CMapTileSet::FindCandidatesForQueries(const TilePropertyQuery_t* queries, int32 queryCount, int32 mirrorMode,
	CUtlVector<TileCandidate_t>* out) const
{
	StartCandidateList(this, out);
	FindMatchingTiles(queries, queryCount, false, out);
	// Mirrored candidates come after all unmirrored ones, and a tile that fits both ways appears
	// in both groups. Any other mode searches unmirrored only.
	if (mirrorMode == 1)
		FindMatchingTiles(queries, queryCount, true, out);
}

// Each output list may be null. The lists that are given run in parallel: entry k in each of them
// describes the same tile.
void CMapTileSet::FindTilesByValues(const CUtlVector<TilePropertyPair_t>& pairs, CUtlVector<int32>* nodeIds,
	CUtlVector<float>* weights, CUtlVector<int32>* variationIds) const
{
	const int32 children = GetChildCount();
	for (CUtlVector<int32>* list : {nodeIds, variationIds})
	{
		if (list)
		{
			list->RemoveAll();
			list->EnsureCapacity(children);
		}
	}
	if (weights)
	{
		weights->RemoveAll();
		weights->EnsureCapacity(children);
	}
	for (int32 i = 0; i < children; ++i)
	{
		CMapTile* tile = ChildTile(this, i);
		if (!tile || !tile->MatchesTileValues(pairs))
			continue;
		if (nodeIds)
			nodeIds->AddToTail(tile->GetNodeID());
		if (weights)
			weights->AddToTail(tile->GetProbability());
		if (variationIds)
			variationIds->AddToTail(tile->GetVariationId());
	}
}

void CMapTileSet::FindTileNodesByValues(const CUtlVector<TilePropertyPair_t>& pairs, CUtlVector<CMapTile*>* out) const
{
	out->RemoveAll();
	out->EnsureCapacity(GetChildCount());
	for (int32 i = 0; i < GetChildCount(); ++i)
	{
		CMapTile* tile = ChildTile(this, i);
		if (tile && tile->MatchesTileValues(pairs))
			out->AddToTail(tile);
	}
}

void CMapTileSet::AssignVariationId(CMapTile* tile) const
{
	// An id that is already set is kept, so calling this again does not renumber a tile.
	if (!tile || tile->GetVariationId() != kTileVariationIdUnset)
		return;
	CUtlVector<TilePropertyQuery_t> queries;
	tile->GetPropertySet().GetPropertyQueries(&queries);
	CUtlVector<TileCandidate_t> candidates;
	// The tile's own properties serve as the query, so ids are counted among the tiles it could
	// stand in for. If the tile is already a child it can find itself, but its unset id is skipped
	// below.
	FindMatchingTiles(queries.Base(), queries.Count(), false, &candidates);
	int32 largest = -1;
	for (const TileCandidate_t& candidate : candidates)
	{
		const uint8 id = candidate.m_pTile->GetVariationId();
		// Gaps are not filled: ids 0, 1 and 4 give 5. A tile listed at several rotations is read
		// more than once without changing the result.
		if (id != kTileVariationIdUnset && id > largest)
			largest = id;
	}
	// None set gives 0; a largest of 254 gives 255, which leaves the tile unset.
	tile->SetVariationId(largest + 1);
}
