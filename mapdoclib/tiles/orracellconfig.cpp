// Cell configuration of the layered tile grid: levels, water and the path and destruction bits of one cell, and the
// value lists and pairs that tile matching compares.
#include <mapdoclib/tiles/orracellconfig.h>

#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilegriddata.h>
#include <mapdoclib/tiles/tilematching.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// Relative corner levels as the "height" values tiles carry.
constexpr const char* s_OrraHeightTexts[] = {"0", "128", "256", "384", "512", "640", "768"};
constexpr int kOrraHeightTextCount = sizeof(s_OrraHeightTexts) / sizeof(s_OrraHeightTexts[0]);

bool IsEdgeMarked(const OrraGroundView_t& view, int edge, uint8 mask)
{
	// A negative edge index stands for an edge off the grid and reads as unmarked; the test also
	// keeps it from indexing the array.
	return edge >= 0 && (view.m_pEdges[edge] & mask) != 0;
}

// Both end vertices at the same effective level; out gets that level.
bool IsEdgeLevel(const OrraGroundView_t& view, int edge, int* level)
{
	int ends[2];
	view.m_pGrid->GetEdgeVertices(edge, ends);
	const int a = view.GetEffectiveLevel(ends[0]);
	const int b = view.GetEffectiveLevel(ends[1]);
	// Level may be null when only the result matters. On a sloped edge it still receives the first
	// end's level, so it describes the whole edge only when the result is true.
	if (level)
		*level = a;
	return a == b;
}

uint32 CornerBit(int corner)
{
	return kOrraCornerBit0 << corner;
}

uint32 EdgeBit(int edge)
{
	return kOrraEdgeBit0 << edge;
}

// The per-edge ramp rule: a marked level edge keeps its bit only when it leads onto a marked slope, or faces a
// marked level edge one level away.
uint32 ApplyPerEdgeRampRule(const OrraGroundView_t& view, const int edges[4], uint32 bits)
{
	// All four edges are measured first because each test below also looks at the neighbouring and
	// opposite edges.
	bool level[4];
	int levels[4];
	for (int i = 0; i < 4; ++i)
		level[i] = IsEdgeLevel(view, edges[i], &levels[i]);
	for (int i = 0; i < 4; ++i)
	{
		// Sloped edges are never cleared here, and the facing test gives the same answer for both
		// edges of a pair. Clearing bits during the loop therefore does not affect the edges that
		// follow.
		if ((bits & EdgeBit(i)) == 0 || !level[i])
			continue;
		// Edges are numbered around the cell: for edge 0 the neighbours are 1 and 3 and the
		// opposite edge is 2.
		const int next = (i + 1) % 4;
		const int previous = (i + 3) % 4;
		const int opposite = (i + 2) % 4;
		const bool ontoSlope = ((bits & EdgeBit(next)) && !level[next]) ||
			((bits & EdgeBit(previous)) && !level[previous]);
		const bool facingStep =
			(bits & EdgeBit(opposite)) && level[opposite] && std::abs(levels[opposite] - levels[i]) == 1;
		const bool keep = ontoSlope || facingStep;
		if (!keep)
			bits &= ~EdgeBit(i);
	}
	return bits;
}
} // namespace

// Collects the marks of one kind for a cell. The flag bit selects the kind within each edge's
// byte: the cell configuration passes 0 for paths and 1 for destruction. Flat cells may also get
// corner bits, while sloped cells follow the view's ramp rule.
uint32 ComputeOrraCellEdgeBits(const OrraGroundView_t& view, int cell, int flagBit)
{
	const uint8 mask = static_cast<uint8>(1u << flagBit);
	int edges[4];
	view.m_pGrid->GetCellEdges(cell, edges);
	uint32 bits = 0;
	for (int i = 0; i < 4; ++i)
	{
		if (IsEdgeMarked(view, edges[i], mask))
			bits |= EdgeBit(i);
	}
	// Without a marked edge no corner can be marked either, since a corner needs the cell's own
	// edges there as well.
	if (bits == 0)
		return 0;

	int corners[4];
	view.m_pGrid->GetCellVertices(cell, corners);
	const int level0 = view.GetEffectiveLevel(corners[0]);
	bool flat = true;
	for (int k = 1; k < 4; ++k)
		flat = flat && view.GetEffectiveLevel(corners[k]) == level0;

	if (flat)
	{
		// A corner is marked when every edge meeting there is marked or off the grid.
		for (int k = 0; k < 4; ++k)
		{
			int around[4];
			view.m_pGrid->GetVertexEdges(corners[k], around);
			bool all = true;
			// Edges off the grid count as marked, so a path running along the map border can still
			// fill its corners.
			for (int edge : around)
				all = all && (edge < 0 || IsEdgeMarked(view, edge, mask));
			if (all)
				bits |= CornerBit(k);
		}
		return bits;
	}

	if (view.m_nRampRule == kOrraRampRulePerEdge)
		return ApplyPerEdgeRampRule(view, edges, bits);

	// Per tile: a slope carries the mark only when its sloped edges all do; then the whole cell is marked.
	uint32 levelBits = 0;
	for (int i = 0; i < 4; ++i)
	{
		const bool level = IsEdgeLevel(view, edges[i], nullptr);
		// One unmarked sloped edge returns the marks as they were found. With slopes on edges 1
		// and 3, marks on both add the level edges 0 and 2, while a mark on 1 alone stays just
		// that.
		if (!level && (bits & EdgeBit(i)) == 0)
			return bits;
		if (level)
			levelBits |= EdgeBit(i);
	}
	return bits | levelBits;
}

void ComputeOrraCellConfiguration(const OrraGroundView_t& view, int cell, CMapTile* placedTile,
	TileCellConfiguration_t* out)
{
	*out = TileCellConfiguration_t{};
	out->m_pPlacedTile = placedTile;
	out->m_CellRecord = view.m_pCells[cell];

	int corners[4];
	view.m_pGrid->GetCellVertices(cell, corners);
	int levels[4];
	int lowest = 0;
	bool water = false;
	for (int k = 0; k < 4; ++k)
	{
		levels[k] = view.GetEffectiveLevel(corners[k]);
		// The first corner sets the starting value, so the minimum does not depend on the initial
		// 0.
		lowest = k == 0 ? levels[k] : std::min(lowest, levels[k]);
		water = water || view.GetWater(corners[k]) != 0;
	}
	// Needs a second loop because the lowest level is known only after all four corners: levels 2,
	// 2, 3, 3 become 0, 0, 1, 1 on a base of 2 * kOrraLevelUnits.
	for (int k = 0; k < 4; ++k)
		out->m_nRelativeLevel[k] = levels[k] - lowest;
	out->m_flBaseHeight = static_cast<float>(lowest * kOrraLevelUnits);
	out->m_bWater = water;
	out->m_nPathBits = ComputeOrraCellEdgeBits(view, cell, 0);
	out->m_nDestructionBits = ComputeOrraCellEdgeBits(view, cell, 1);
}

// The per-edge rule applies only if every set given uses it; a single set with another rule makes
// the result per tile. Null entries are skipped, and with no sets at all the result is per tile.
int32 ComputeOrraRampRule(CMapTileSet* const* groundSets, int count)
{
	bool any = false;
	for (int i = 0; i < count; ++i)
	{
		if (!groundSets[i])
			continue;
		any = true;
		if (groundSets[i]->GetRampRuleSet() != kOrraRampRulePerEdge)
			return kOrraRampRulePerTile;
	}
	return any ? kOrraRampRulePerEdge : kOrraRampRulePerTile;
}

void GetOrraCellHeightValues(const TileCellConfiguration_t& configuration, const char* out[9])
{
	// Components other than the corners stay null, which AreOrraComponentValuesUniform treats as
	// "".
	for (int i = 0; i < TILE_COMPONENT_COUNT; ++i)
		out[i] = nullptr;
	for (int k = 0; k < 4; ++k)
	{
		const int32 level = configuration.m_nRelativeLevel[k];
		// Level 2 gives "256". Levels outside the table read as "0", so the index never leaves it.
		out[TILE_COMPONENT_CORNER0 + k] = level >= 0 && level < kOrraHeightTextCount ? s_OrraHeightTexts[level] : "0";
	}
}

void GetOrraCellMarkValues(uint32 bits, const char* out[9])
{
	out[TILE_COMPONENT_TILE] = "no";
	// Bit i of the mask is read as component i, so the corner and edge bits must keep the
	// numbering of the tile components. Bit 0 is not read.
	for (int i = 1; i < TILE_COMPONENT_COUNT; ++i)
		out[i] = (bits & (1u << i)) ? "yes" : "no";
}

const char* GetOrraDestructionProperty(const CMapTileSet* groundSet)
{
	if (!groundSet)
		return nullptr;
	// The order matters: a set that defines both properties uses "destruction".
	if (groundSet->FindProperty("destruction"))
		return "destruction";
	if (groundSet->FindProperty("customPath"))
		return "customPath";
	return nullptr;
}

bool AreOrraComponentValuesUniform(const char* const values[9], int32 kindMask)
{
	const char* first = nullptr;
	for (int i = 0; i < TILE_COMPONENT_COUNT; ++i)
	{
		// Only components of the requested kinds are compared, ignoring case. If the mask selects
		// none, the result is true.
		if ((GetTileComponentInfo(i)->m_nKindBit & kindMask) == 0)
			continue;
		const char* value = values[i] ? values[i] : "";
		if (!first)
			first = value;
		else if (Z_stricmp_fast(first, value) != 0)
			return false;
	}
	return true;
}

bool HasOrraTileWaterProperty(const CMapTileSet* groundSet)
{
	const CTileSetProperty* water = groundSet ? groundSet->FindProperty("water") : nullptr;
	// Both flags are required: the property must apply to tiles as a target and to the whole-tile
	// component.
	return water && (water->GetTargetTypeFlags() & TILE_PROPERTY_TARGET_TILE) &&
		(water->GetComponentTypeFlags() & TILE_COMPONENT_BIT_TILE);
}

// Appends to the list without clearing it, so pairs already collected by the caller are kept.
void BuildCellPropertyPairs(CMapTileSet* groundSet, const TileCellConfiguration_t& configuration,
	CUtlVector<TilePropertyPair_t>* pairs)
{
	if (!groundSet)
		return;
	if (HasOrraTileWaterProperty(groundSet))
		pairs->AddToTail(TilePropertyPair_t("water", configuration.m_bWater ? "yes" : "no"));
	// The path type is added only for cells with destruction marks, and only if its index lies
	// within the property's value list; otherwise the pair is left out.
	if (configuration.m_nDestructionBits != 0)
	{
		const CTileSetProperty* customPathType = groundSet->FindProperty("customPathType");
		const int index = configuration.m_CellRecord.m_nCustomPathType;
		if (customPathType && index < customPathType->GetValueCount())
			pairs->AddToTail(TilePropertyPair_t("customPathType", customPathType->GetValue(index)));
	}
}

void BuildOrraCellPlacementConfiguration(const OrraGroundView_t& view, int cell, TileFaceConfiguration_t* out)
{
	const uint8 orientation = view.m_pCells[cell].m_nOrientation;
	// Only 0 to 3 are rotations, so any larger stored orientation is treated as 0.
	out->m_nRotation = orientation > 3 ? 0 : orientation;
	out->m_bMirrored = false;
	out->m_Queries.RemoveAll();
	int corners[4];
	view.m_pGrid->GetCellVertices(cell, corners);
	// The reference points into the vector's storage, so no further query may be added while it is
	// in use.
	TilePropertyQuery_t& query = out->m_Queries[out->m_Queries.AddToTail()];
	query.m_pszName = "water";
	query.m_nComponentTypeFlags = TILE_COMPONENT_BIT_CORNERS;
	query.m_nTargetTypeFlags = TILE_PROPERTY_TARGET_REQUIREMENTS;
	// Dry corners are given an explicit "no", so the query states a value for all four corners.
	for (int k = 0; k < 4; ++k)
		query.m_pszValues[TILE_COMPONENT_CORNER0 + k] = view.GetWater(corners[k]) != 0 ? "yes" : "no";
}
