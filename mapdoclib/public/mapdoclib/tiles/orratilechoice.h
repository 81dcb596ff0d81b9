// Tile choice for the cells of the layered tile grid: the candidate tiles of a Ground set for a cell configuration,
// filtered component by component with an all-"no" fallback, and the name-list bookkeeping of the grid's slots.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapTileSet;
struct TileCandidate_t;
struct TileCellConfiguration_t;

// Filter modes: 1 also keeps only the tiles of the cell's variation id when any has it.
constexpr int kOrraFilterNone = 0;
constexpr int kOrraFilterVariation = 1;
// The most names a slot's type list holds.
constexpr int kOrraMaxTypeNames = 256;

// Candidates of the set for the configuration (out emptied first; none without a set).
void FindCellTileCandidates(CMapTileSet* groundSet, const TileCellConfiguration_t& configuration, int filterMode,
	CUtlVector<TileCandidate_t>* out);
// One filter step: a candidate of any rotation expands to the rotations it fits at (or stays "any" when the values
// are uniform and it fits); a fixed rotation stays when the tile fits there.
void FilterCandidatesByComponents(const char* property, int kindMask, const char* const values[9],
	CUtlVector<TileCandidate_t>* candidates);
// Appends the property's values the list lacks (case-insensitive), "none" first into an empty list, while the list
// is shorter than maxCount; nothing without the set or the property.
void CollectPropertyValueNames(CMapTileSet* set, const char* property, CUtlVector<CUtlString>* names, int maxCount);
// Keeps entry 0 and the entries some index refers to (only the first kOrraMaxTypeNames are considered), in order,
// and renumbers the indices; an index beyond the considered entries becomes 0.
void CompactNameList(CUtlVector<CUtlString>* names, CUtlVector<uint8>* indices);
