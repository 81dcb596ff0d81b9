// Tile choice and placement per cell of the layered tile grid, and the bookkeeping of a slot whose tile-set map was
// (re)loaded: its four named tile sets, material-set names, object type lists and the ramp rule.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/document/mapfilemanager.h>

#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/orratilechoice.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_text.h>

namespace
{

// The cell's chooser entry for its placed tile: the candidate holding it at any rotation or the cell's orientation.
TileCandidate_t FindCurrentCandidate(const CUtlVector<TileCandidate_t>& candidates, const CMapTile* placed,
	int orientation)
{
	// With no placed tile the loop is skipped and an empty candidate goes to the chooser, which
	// then has no current entry to keep.
	if (placed)
	{
		for (const TileCandidate_t& candidate : candidates)
		{
			// A candidate free to take any rotation matches whatever the orientation, while a
			// fixed one has to equal it. With orientation 1, an entry of the same tile at rotation
			// 3 is passed over.
			if (candidate.m_pTile == placed && !candidate.m_bMirrored &&
				(candidate.m_nRotation == kTileRotationAny || candidate.m_nRotation == orientation))
				return candidate;
		}
	}
	return TileCandidate_t{};
}

// A placement with every corner dry, as the default fill uses.
void BuildDryPlacement(TileFaceConfiguration_t* out)
{
	out->m_nRotation = 0;
	out->m_bMirrored = false;
	out->m_Queries.RemoveAll();
	TilePropertyQuery_t& query = out->m_Queries[out->m_Queries.AddToTail()];
	query.m_pszName = "water";
	query.m_nComponentTypeFlags = TILE_COMPONENT_BIT_CORNERS;
	query.m_nTargetTypeFlags = TILE_PROPERTY_TARGET_REQUIREMENTS;
	// Values are written for the four corners alone, which agrees with the corner-only component
	// mask set above.
	for (int k = 0; k < 4; ++k)
		query.m_pszValues[TILE_COMPONENT_CORNER0 + k] = "no";
}
} // namespace

CMapTileSet* CMapOrraTileGrid::GetGroundSet(int slot) const
{
	// Slots outside the range give null instead of reading past the array, so callers can pass a
	// cell's stored slot number unchecked. They have to handle null.
	return slot >= 0 && slot < kSlotCount ? m_TileSetSlots[slot].m_pGroundSet : nullptr;
}

// Gathers the tiles that fit the cell's configuration, lets the chooser pick one by probability
// and writes the result to the record and the placed cell. Height, visibility and transform are
// applied even when no tile was picked.
void CMapOrraTileGrid::UpdateCellTile(int cell, int pickMode, int filterMode, const matrix3x4_t* parent, int flags,
	const int32* nameChoices)
{
	if (!HasLiveCell(cell))
		return;
	TileCellConfiguration_t configuration;
	ComputeCellConfiguration(cell, &configuration);
	OrraCell_t& record = m_CellRecords[cell];
	CUtlVector<TileCandidate_t> candidates;
	FindCellTileCandidates(GetGroundSet(record.m_nTileSet), configuration, filterMode, &candidates);
	// The current entry has to be looked up among the new candidates, because a tile that no
	// longer fits must not be offered as one to keep.
	const TileCandidate_t current =
		FindCurrentCandidate(candidates, configuration.m_pPlacedTile, record.m_nOrientation);
	const TileCandidate_t chosen =
		ChooseTileByProbability(candidates.Base(), candidates.Count(), pickMode, current);

	// If nothing fits, the cell keeps its old tile, variation and orientation.
	if (chosen.m_pTile && chosen.m_pTile->GetNodeID() >= 0)
	{
		// The variation is stored so that a later pass with kOrraFilterVariation can narrow the
		// candidates to the same one.
		record.m_nVariationId = chosen.m_pTile->GetVariationId();
		// A tile picked with kTileRotationAny looks right from any side, so the cell stays turned
		// as it was. A fixed rotation of 3 on a cell with orientation 1 stores 3 and turns the
		// cell to 270 degrees.
		if (chosen.m_nRotation != kTileRotationAny && chosen.m_nRotation != record.m_nOrientation)
		{
			record.m_nOrientation = static_cast<uint8>(chosen.m_nRotation);
			SetCellRotation(cell, record.m_nOrientation <= 3 ? 90.0f * record.m_nOrientation : 0.0f);
		}
		TileFaceConfiguration_t placement;
		BuildCellPlacementConfiguration(cell, &placement);
		// Mode 0 is for a grid without a base grid, even if name choices were passed. With a base
		// grid, the mode is 2 when there are name choices and 1 when there are none.
		const int choiceMode = !m_pBaseGrid ? 0 : (nameChoices ? 2 : 1);
		SetCellTile(cell, chosen.m_pTile->GetNodeID(), record.m_nTileSet, &placement, (flags & kUpdateCellTileForce) != 0,
			choiceMode, nameChoices);
	}

	SetCellHeight(cell, configuration.m_flBaseHeight);
	SetCellVisible(cell, (record.m_nHidden & kOrraCellHiddenBit) == 0);
	matrix3x4_t local;
	// A caller that walks many cells can compute the grid matrix once and pass it in. Without one
	// it is fetched here.
	if (!parent)
		GetLocalMatrix(local);
	UpdateCellTransform(cell, parent ? *parent : local);
	// RecheckTileSetSlot sets the skip flag and runs UpdateCell itself once the whole slot has its
	// tiles.
	if ((flags & kUpdateCellTileSkipGround) == 0)
		UpdateCell(cell, false);
}

// Tests the placed tile against the same property pairs, heights and marks that
// FindCellTileCandidates uses, but without its fallback for marks. A tile that was placed through
// the fallback can therefore fail here, and the cell goes back through UpdateCellTile, which may
// keep it.
bool CMapOrraTileGrid::DoesCellTileStillMatch(int cell, int filterMode)
{
	if (!HasLiveCell(cell))
		return false;
	const OrraCell_t& record = m_CellRecords[cell];
	CMapTileSet* groundSet = GetGroundSet(record.m_nTileSet);
	CMapTile* tile = GetCellTile(cell);
	// A tile belonging to some other set fails at once, even if its values would match.
	if (!tile || !groundSet || tile->GetParent() != groundSet)
		return false;
	TileCellConfiguration_t configuration;
	ComputeCellConfiguration(cell, &configuration);
	CUtlVector<TilePropertyPair_t> pairs;
	BuildCellPropertyPairs(groundSet, configuration, &pairs);
	if (!tile->MatchesTileValues(pairs))
		return false;
	// A cell with no variation set accepts any variation. The other filter modes don't look at it.
	if (filterMode == kOrraFilterVariation && record.m_nVariationId != kTileVariationIdUnset &&
		record.m_nVariationId != tile->GetVariationId())
		return false;

	const char* heights[TILE_COMPONENT_COUNT];
	const char* paths[TILE_COMPONENT_COUNT];
	const char* destruction[TILE_COMPONENT_COUNT];
	GetOrraCellHeightValues(configuration, heights);
	GetOrraCellMarkValues(configuration.m_nPathBits, paths);
	GetOrraCellMarkValues(configuration.m_nDestructionBits, destruction);
	const char* destructionProperty = GetOrraDestructionProperty(groundSet);
	// Paths and destruction are marked on corners and edges, whereas heights are compared at
	// corners alone.
	constexpr int kMarkKinds = TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES;
	for (int rotation = 0; rotation < 4; ++rotation)
	{
		// A cell with a fixed orientation is tested at that rotation alone. With kTileRotationAny,
		// one fitting rotation of the four is enough.
		if (record.m_nOrientation != kTileRotationAny && record.m_nOrientation != rotation)
			continue;
		// Height, path and destruction have to agree at the same rotation. A set without a
		// destruction property skips the third test.
		if (tile->MatchesProperty(rotation, false, "height", TILE_COMPONENT_BIT_CORNERS, heights) &&
			tile->MatchesProperty(rotation, false, "path", kMarkKinds, paths) &&
			(!destructionProperty ||
				tile->MatchesProperty(rotation, false, destructionProperty, kMarkKinds, destruction)))
			return true;
	}
	return false;
}

// Works in three passes: tiles of the slot's cells, then UpdateCell for those cells, then the
// slot's objects.
void CMapOrraTileGrid::RecheckTileSetSlot(int slot, int filterMode)
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	for (int cell = 0; cell < m_CellRecords.Count(); ++cell)
	{
		if (m_CellRecords[cell].m_nTileSet != slot || !HasLiveCell(cell))
			continue;
		// Cells that fail are picked again, preferring their current tile. In kOrraFilterNone
		// mode, a cell that passes takes over the variation id of its tile, which can't be null
		// there because the match has already required one.
		if (!DoesCellTileStillMatch(cell, filterMode))
			UpdateCellTile(cell, TILE_PICK_KEEP_CURRENT, filterMode, &local, kUpdateCellTileSkipGround, nullptr);
		else if (filterMode == kOrraFilterNone)
			m_CellRecords[cell].m_nVariationId = GetCellTile(cell)->GetVariationId();
		// Cells that kept their tile are refreshed as well as those that got a new one.
		TileFaceConfiguration_t placement;
		BuildCellPlacementConfiguration(cell, &placement);
		RefreshCell(cell, &placement);
		UpdateCellTransform(cell, local);
	}
	// This needs its own loop: inside the first one, UpdateCell would run while later cells of the
	// slot still held tiles that had not been checked.
	for (int cell = 0; cell < m_CellRecords.Count(); ++cell)
	{
		if (m_CellRecords[cell].m_nTileSet == slot)
			UpdateCell(cell, false);
	}
	for (int object = 0; object < m_Objects.Count(); ++object)
	{
		const OrraObject_t& record = m_Objects[object];
		// Type index 0 is the "none" entry of the name lists, so an object whose three indices are
		// all 0 has no tile to update.
		if (record.m_nTileSet == slot && (record.m_nPropType || record.m_nPlantType || record.m_nTreeType))
			UpdateObjectTile(object, TILE_PICK_KEEP_CURRENT, filterMode, nullptr);
	}
}

// Makes one choice for a default-built configuration and places it in every cell, so a new grid
// starts uniform.
void CMapOrraTileGrid::FillWithDefaultTile()
{
	TileCellConfiguration_t configuration;
	configuration.m_CellRecord.m_nVariationId = kTileVariationIdUnset;
	CUtlVector<TileCandidate_t> candidates;
	// The default tile comes from slot 0, whichever slot's map has just been loaded.
	FindCellTileCandidates(GetGroundSet(0), configuration, kOrraFilterNone, &candidates);
	const TileCandidate_t chosen =
		ChooseTileByProbability(candidates.Base(), candidates.Count(), TILE_PICK_FIRST, TileCandidate_t{});
	// Without a fitting tile the id is -1, and the cells still get their height, rotation,
	// visibility and transform.
	const int nodeId = chosen.m_pTile ? chosen.m_pTile->GetNodeID() : -1;
	TileFaceConfiguration_t placement;
	BuildDryPlacement(&placement);
	matrix3x4_t local;
	GetLocalMatrix(local);
	for (int cell = 0; cell < GetCellCount(); ++cell)
	{
		SetCellTile(cell, nodeId, 0, &placement, false, 0, nullptr);
		SetCellHeight(cell, 0.0f);
		SetCellRotation(cell, 0.0f);
		SetCellVisible(cell, true);
		UpdateCellTransform(cell, local);
	}
}

// Cells store a material set as an index into the slot's name list, so a reordered list would
// change their look. Each old index is mapped through its name to the new position. With old names
// default, grass, rock and new names default, rock, the map is 0, 0, 1: a cell with 2 gets 1 and a
// cell with 1 falls back to 0.
void CMapOrraTileGrid::RemapCellMaterialSets(int slot)
{
	// The slot isn't range-checked here; RefreshTileSetSlot has done so before the call.
	OrraTileSetSlot_t& record = m_TileSetSlots[slot];
	// The list stays empty when the slot has no Ground set, and then the cells' indices all become
	// 0.
	CUtlVector<CUtlString> names;
	if (record.m_pGroundSet)
		record.m_pGroundSet->GetMaterialSetNames(&names);
	// On the first refresh there is nothing to carry over.
	if (record.m_MaterialSets.Count() > 0)
	{
		CUtlVector<uint8> map;
		map.SetCount(record.m_MaterialSets.Count());
		for (int i = 0; i < record.m_MaterialSets.Count(); ++i)
		{
			map[i] = 0;
			for (int j = 0; j < names.Count() && j < kOrraMaxTypeNames; ++j)
			{
				// Names are compared without regard to case, and a null string counts as empty.
				if (Z_stricmp_fast(record.m_MaterialSets[i].Get() ? record.m_MaterialSets[i].Get() : "",
						names[j].Get() ? names[j].Get() : "") == 0)
				{
					map[i] = static_cast<uint8>(j);
					break;
				}
			}
		}
		auto remap = [&](CUtlVector<OrraCell_t>& cells) {
			for (OrraCell_t& cell : cells)
			{
				// An index past the end of the old list has no name to follow and becomes 0.
				if (cell.m_nTileSet == slot)
					cell.m_nMaterialSet = cell.m_nMaterialSet < map.Count() ? map[cell.m_nMaterialSet] : 0;
			}
		};
		// Layers hold cell records of their own, so they need the same mapping as the grid's
		// records.
		remap(m_CellRecords);
		for (int i = 0; i < m_Layers.Count(); ++i)
		{
			if (CLayer* layer = m_Layers.GetLayer(i))
				remap(layer->m_Cells);
		}
	}
	// The swap comes last because the loop above still needs the old names.
	record.m_MaterialSets.Swap(names);
}

// Drops type names that no object of the slot uses and renumbers the objects to match, one kind at
// a time.
void CMapOrraTileGrid::CompactObjectTypeLists(int slot)
{
	if (slot < 0 || slot >= kSlotCount)
		return;
	OrraTileSetSlot_t& record = m_TileSetSlots[slot];
	struct Kind_t
	{
		CUtlVector<CUtlString>* m_pNames;
		uint8 OrraObject_t::*m_pIndex;
	};
	const Kind_t kinds[] = {{&record.m_PropTypes, &OrraObject_t::m_nPropType},
		{&record.m_TreeTypes, &OrraObject_t::m_nTreeType}, {&record.m_PlantTypes, &OrraObject_t::m_nPlantType}};
	CUtlVector<uint8> indices;
	indices.SetCount(m_Objects.Count());
	for (const Kind_t& kind : kinds)
	{
		// Objects of other slots count as 0 here, so their indices, which refer to other lists,
		// don't keep names alive in this one.
		for (int i = 0; i < m_Objects.Count(); ++i)
			indices[i] = m_Objects[i].m_nTileSet == slot ? m_Objects[i].*kind.m_pIndex : 0;
		CompactNameList(kind.m_pNames, &indices);
		for (int i = 0; i < m_Objects.Count(); ++i)
		{
			if (m_Objects[i].m_nTileSet == slot)
				m_Objects[i].*kind.m_pIndex = indices[i];
		}
	}
}

void CMapOrraTileGrid::RefreshTileSetSlot(int slot)
{
	if (slot < 0 || slot >= kSlotCount)
		return;
	OrraTileSetSlot_t& record = m_TileSetSlots[slot];
	// The set pointers have to be fetched first, since the remapping and the name collection below
	// read from them.
	record.m_pGroundSet = GetTileSet(slot, "Ground");
	record.m_pPropsSet = GetTileSet(slot, "Props");
	record.m_pTreesSet = GetTileSet(slot, "Trees");
	record.m_pPlantsSet = GetTileSet(slot, "Plants");
	RemapCellMaterialSets(slot);
	// Custom path types keep their indices: nothing fills the slot's list of their names.
	CompactObjectTypeLists(slot);
	// Collecting after compaction leaves room for new names under the limit. New names go at the
	// end, so the indices just written to the objects stay valid.
	CollectPropertyValueNames(record.m_pPropsSet, "type", &record.m_PropTypes, kOrraMaxTypeNames);
	CollectPropertyValueNames(record.m_pTreesSet, "type", &record.m_TreeTypes, kOrraMaxTypeNames);
	CollectPropertyValueNames(record.m_pPlantsSet, "type", &record.m_PlantTypes, kOrraMaxTypeNames);
	// The ramp rule depends on the Ground sets of all slots, so it is computed again whichever
	// slot changed.
	CMapTileSet* groundSets[kSlotCount];
	for (int i = 0; i < kSlotCount; ++i)
		groundSets[i] = m_TileSetSlots[i].m_pGroundSet;
	m_nRampRule = ComputeOrraRampRule(groundSets, kSlotCount);
}

void CMapOrraTileGrid::OnTileSetSlotLoaded(int slot, bool fromBaseMap)
{
	// State 1 ignores the load altogether. State 0 is a grid still to be filled, and other states
	// have cells to recheck.
	if (slot < 0 || slot >= kSlotCount || m_nState == 1)
		return;
	RefreshTileSetSlot(slot);
	if (m_nState != 0)
	{
		// For a base map the stored variation narrows the new choice. Otherwise it is not
		// consulted.
		RecheckTileSetSlot(slot, fromBaseMap ? kOrraFilterVariation : kOrraFilterNone);
		return;
	}
	// A new grid has no stored data: it takes a default layer and the set's default tile everywhere.
	CreateFirstLayer();
	FillWithDefaultTile();
	m_nState = 2;
}

void CMapOrraTileGrid::OnSlotMapChanged(int slot, int reason)
{
	if (slot < 0 || slot >= kSlotCount)
		return;
	if (reason == MAP_FILE_RELEASED)
	{
		// The slot's sets go with the released map: nothing may point at them until the map is back.
		OrraTileSetSlot_t& record = m_TileSetSlots[slot];
		// The name lists and cell indices are left alone on purpose: the next refresh needs the
		// old names to map material sets and types to the new lists.
		record.m_pGroundSet = record.m_pPropsSet = record.m_pTreesSet = record.m_pPlantsSet = nullptr;
		return;
	}
	// A map pushed by another holder of the file: the slot takes its new sets and its cells and objects are checked.
	if (reason == MAP_FILE_REFRESHED && GetParent())
	{
		RecomputeHasWater();
		OnTileSetSlotLoaded(slot, m_pBaseGrid != nullptr);
	}
}
