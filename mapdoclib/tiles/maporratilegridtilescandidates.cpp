// Candidate tiles of a Ground set for one cell of the layered tile grid, and the name lists of the grid's slots.
#include <mapdoclib/tiles/orratilechoice.h>

#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/tilematching.h>
#include <plinth0/strtools_text.h>

namespace
{
// A filter step that falls back to the tiles accepting "no" everywhere when nothing fits the marks.
void FilterMarksWithFallback(const char* property, uint32 bits, CUtlVector<TileCandidate_t>* candidates)
{
	const char* values[TILE_COMPONENT_COUNT];
	GetOrraCellMarkValues(bits, values);
	CUtlVector<TileCandidate_t> before;
	// The filter replaces the list it is given, so the fallback needs a copy of what was there
	// before.
	before.CopyArray(candidates->Base(), candidates->Count());
	FilterCandidatesByComponents(property, TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES, values, candidates);
	if (candidates->Count() > 0)
		return;
	// The fallback gives way on this one property. Candidates removed by earlier filters stay out,
	// because the second try starts from the copy.
	GetOrraCellMarkValues(0, values);
	candidates->CopyArray(before.Base(), before.Count());
	FilterCandidatesByComponents(property, TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES, values, candidates);
}
} // namespace

// Keeps the candidates that match and pins a rotation where the values make it matter. Since a
// pinned candidate is later tested at its own rotation alone, filters run in a row leave rotations
// that satisfy all of them.
void FilterCandidatesByComponents(const char* property, int kindMask, const char* const values[9],
	CUtlVector<TileCandidate_t>* candidates)
{
	const bool uniform = AreOrraComponentValuesUniform(values, kindMask);
	CUtlVector<TileCandidate_t> kept;
	kept.EnsureCapacity(candidates->Count());
	for (const TileCandidate_t& candidate : *candidates)
	{
		const CMapTile* tile = candidate.m_pTile;
		// Dropping null tiles here lets the variation step in FindCellTileCandidates use the tile
		// pointer unchecked.
		if (!tile)
			continue;
		if (candidate.m_nRotation != kTileRotationAny)
		{
			if (tile->MatchesProperty(candidate.m_nRotation, false, property, kindMask, values))
				kept.AddToTail(candidate);
			continue;
		}
		if (uniform)
		{
			// Equal values look the same from every side: one test stands for all four rotations.
			if (tile->MatchesProperty(0, false, property, kindMask, values))
				kept.AddToTail(candidate);
			continue;
		}
		// One free candidate can become up to four. A tile that fits at 0 and 2 is replaced by two
		// entries, which the chooser then sees separately.
		for (int rotation = 0; rotation < 4; ++rotation)
		{
			if (tile->MatchesProperty(rotation, false, property, kindMask, values))
				kept.AddToTail(TileCandidate_t{candidate.m_pTile, rotation, false});
		}
	}
	candidates->Swap(kept);
}

// Heights are a hard condition, marks fall back to "no", and the variation is a preference. The
// result is empty without a set or when no tile fits the heights.
void FindCellTileCandidates(CMapTileSet* groundSet, const TileCellConfiguration_t& configuration, int filterMode,
	CUtlVector<TileCandidate_t>* out)
{
	out->RemoveAll();
	if (!groundSet)
		return;
	CUtlVector<TilePropertyPair_t> pairs;
	BuildCellPropertyPairs(groundSet, configuration, &pairs);
	CUtlVector<CMapTile*> tiles;
	groundSet->FindTileNodesByValues(pairs, &tiles);
	for (CMapTile* tile : tiles)
		out->AddToTail(TileCandidate_t{tile, kTileRotationAny, false});

	const char* heights[TILE_COMPONENT_COUNT];
	GetOrraCellHeightValues(configuration, heights);
	FilterCandidatesByComponents("height", TILE_COMPONENT_BIT_CORNERS, heights, out);
	FilterMarksWithFallback("path", configuration.m_nPathBits, out);
	if (const char* destruction = GetOrraDestructionProperty(groundSet))
		FilterMarksWithFallback(destruction, configuration.m_nDestructionBits, out);

	const uint8 variation = configuration.m_CellRecord.m_nVariationId;
	if (filterMode != kOrraFilterVariation || variation == kTileVariationIdUnset)
		return;
	// The stored variation narrows the list only if some candidate has it; otherwise all of them
	// stay.
	bool any = false;
	for (const TileCandidate_t& candidate : *out)
		any = any || candidate.m_pTile->GetVariationId() == variation;
	if (!any)
		return;
	// FastRemove fills the gap with the last entry. Going backwards, that entry has already been
	// checked, so none is missed, though the order of the list may change.
	for (int i = out->Count() - 1; i >= 0; --i)
	{
		if ((*out)[i].m_pTile->GetVariationId() != variation)
			out->FastRemove(i);
	}
}

void CollectPropertyValueNames(CMapTileSet* set, const char* property, CUtlVector<CUtlString>* names, int maxCount)
{
	const CTileSetProperty* definition = set ? set->FindProperty(property) : nullptr;
	if (!definition)
		return;
	// "none" takes index 0, so a stored type of 0 means no type. It counts towards maxCount.
	if (names->Count() == 0)
		names->AddToTail(CUtlString("none"));
	for (int i = 0; i < definition->GetValueCount() && names->Count() < maxCount; ++i)
	{
		const char* value = definition->GetValue(i);
		bool present = false;
		for (const CUtlString& name : *names)
			present = present || Z_stricmp_fast(name.Get() ? name.Get() : "", value) == 0;
		if (!present)
			names->AddToTail(CUtlString(value));
	}
}

// Removes unused names and renumbers the indices. With names none, oak, pine, birch and indices 3,
// 0, the list becomes none, birch and the indices 1, 0.
void CompactNameList(CUtlVector<CUtlString>* names, CUtlVector<uint8>* indices)
{
	const int considered = names->Count() < kOrraMaxTypeNames ? names->Count() : kOrraMaxTypeNames;
	bool used[kOrraMaxTypeNames] = {};
	// The first name is kept even if unused, so that index 0 keeps its meaning.
	if (considered > 0)
		used[0] = true;
	for (uint8 index : *indices)
	{
		if (index < considered)
			used[index] = true;
	}
	int newPosition[kOrraMaxTypeNames] = {};
	CUtlVector<CUtlString> kept;
	for (int i = 0; i < considered; ++i)
	{
		if (!used[i])
			continue;
		newPosition[i] = kept.Count();
		kept.AddToTail((*names)[i]);
	}
	// An index beyond the considered names becomes 0, and names past kOrraMaxTypeNames are dropped
	// from the list.
	for (uint8& index : *indices)
		index = index < considered ? static_cast<uint8>(newPosition[index]) : 0;
	names->Swap(kept);
}
