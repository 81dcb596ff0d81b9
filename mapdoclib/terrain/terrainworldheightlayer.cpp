// The world-height terrain layer: resolution and tiles from its sample spacing, the changed-bounds watch of its
// tiles, the procedural jobs that trace them, and the regions the traced tiles report.
#include <mapdoclib/terrain/terrainworldheightlayer.h>

#include "../nodes/mapdoclog.h"
#include "terrainclassinfo.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mathlib/boxqueries.h>
#include <mathlib/matrix3x4.h>
#include <raytrace/raytrace.h>
#include <toolattributes/concretetoolattrs.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <toolrenderutils/toolrendercontext.h>

// Traces rays down through the terrain's box onto the world and keeps one height per sample, as a
// fraction of the terrain's half height. The sample spacing sets the resolution, and square tiles
// split the work. A change in the document reaches the bounds watch, which marks tiles dirty;
// CreateProceduralUpdateJobs turns these into jobs, which trace in Execute and store through
// ApplyTileResults in Finish; PerformUpdate then reports the regions whose heights changed. Tiles
// are only marked while the layer has a document, so RegisterRenderables applies the resolution
// and marks everything afresh.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainLayerWorldHeight, CMapTerrainLayerWorldHeight, CMapTerrainLayer, 0)
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainLayerWorldHeight, "CMapTerrainLayer")

namespace
{
// Samples along one side of a tile: a spacing of 32 units makes tiles of 512 units.
constexpr int kWorldHeightTileSamples = 16;
// Hits beyond this many on one ray are not looked at. With meshes only, a ray whose first 32 hits
// are all rejected counts as a miss.
constexpr int kWorldHeightMaxHitsPerRay = 32;

// A watched tile: its world box and its number.
struct WorldHeightWatchedTile_t
{
	Vector m_vMins;
	Vector m_vMaxs;
	int32 m_nTile;
};
// Region and Record copy the record byte for byte into m_Data and back, so its fields must stay
// plain data and within that size.
static_assert(sizeof(WorldHeightWatchedTile_t) <= sizeof(MapBoundsRegion_t::m_Data), "a watched tile fits a region");

bool IsUsableSpacing(float spacing)
{
	// Spacing is a divisor, so zero, negative, infinite and NaN values are all turned away here.
	return std::isfinite(spacing) && spacing > 0.0f;
}
} // namespace

// Returns 0 when the spacing is unusable or the count too large, otherwise at least 1: an extent
// of 100 at a spacing of 300 is 0.33 samples and gives 1. The limit is tested on the float, before
// the conversion to an integer.
int32 TerrainWorldHeightResolution(float extent, float spacing)
{
	if (!IsUsableSpacing(spacing))
		return 0;
	const float count = extent / spacing;
	if (count > float(kMaxTerrainGridCount))
		return 0;
	const int32 n = TerrainTruncToRange(count, kMaxTerrainGridCount);
	return n < 1 ? 1 : n;
}

TerrainWorldHeightTiles_t TerrainWorldHeightTileGrid(const Vec2D<float>& size, float spacing)
{
	TerrainWorldHeightTiles_t tiles;
	if (!IsUsableSpacing(spacing))
		return tiles;
	tiles.m_flTileSize = float(kWorldHeightTileSamples) * spacing;
	const int32 x = TerrainCountFromExtent(size.x, tiles.m_flTileSize);
	const int32 y = TerrainCountFromExtent(size.y, tiles.m_flTileSize);
	// Too many tiles on either side gives zero counts with the tile size kept, so loops over the
	// tiles do nothing.
	if (x > kMaxTerrainGridCount || y > kMaxTerrainGridCount)
		return TerrainWorldHeightTiles_t{tiles.m_flTileSize, 0, 0};
	tiles.m_nTilesX = x < 1 ? 1 : x;
	tiles.m_nTilesY = y < 1 ? 1 : y;
	return tiles;
}

// The layer's side of the document's changed-bounds dispatch.
class CMapTerrainLayerWorldHeight::CBoundsWatch final : public IMapBoundsListener
{
public:
	// The pointer is borrowed: the layer owns the watch and deletes it in its destructor.
	explicit CBoundsWatch(CMapTerrainLayerWorldHeight* layer) : m_pLayer(layer) {}

	void GetWatchedRegions(CUtlVector<MapBoundsRegion_t>* out) override
	{
		const TerrainWorldHeightTiles_t tiles = m_pLayer->GetTileGrid();
		matrix3x4_t toWorld;
		// The result is not needed here: without an enclosing terrain the matrix is set to
		// identity. One transform serves every tile of the call.
		m_pLayer->GetTerrainWorldTransform(&toWorld);
		const int32 count = tiles.m_nTilesX * tiles.m_nTilesY;
		for (int32 t = 0; t < count; ++t)
			out->AddToTail(Region(toWorld, t));
	}
	// Every tile's world box has the same half extents E about the tile's centre placed in the world, so a tile
	// touches a box B only if its placed centre lies in B grown by E: the tiles are those whose local centres lie in
	// that box brought back into the layer, with a tile to spare on each side for rounding.
	bool GetWatchedRegionsNear(const BoundingBox_t* boxes, int count, CUtlVector<MapBoundsRegionAt_t>* out) override
	{
		const TerrainWorldHeightTiles_t tiles = m_pLayer->GetTileGrid();
		// With no tiles, an empty list is already the complete answer, hence true.
		if (tiles.m_nTilesX < 1 || tiles.m_nTilesY < 1)
			return true;
		matrix3x4_t toWorld, toLayer;
		m_pLayer->GetTerrainWorldTransform(&toWorld);
		// A matrix without an inverse, such as one that flattens an axis, gives no way back into
		// the layer, so no range of tiles can be worked out.
		if (!InvertMatrix3x4General(toWorld, toLayer))
			return false;
		Vector firstMins, firstMaxs, placedMins, placedMaxs;
		// All tiles are the same size, so tile 0 yields the half extents for each of them. A tile
		// of 512 units turned 45 degrees about z has placed half extents of about 362 in x and y,
		// not 256.
		m_pLayer->GetTileBox(0, &firstMins, &firstMaxs);
		TransformAABB(toWorld, firstMins, firstMaxs, placedMins, placedMaxs);
		const Vector half = (placedMaxs - placedMins) * 0.5f;
		const double size = tiles.m_flTileSize;
		// The centre of tile 0 in the layer; the centre of column n lies n tile sizes further
		// along x.
		const double originX = double(firstMins.x) + 0.5 * size, originY = double(firstMins.y) + 0.5 * size;
		for (int b = 0; b < count; ++b)
		{
			// A box reaching to infinity is no range of tiles (and a NaN would pass every overlap test): all are listed.
			const Vector mins = boxes[b].m_vMinBounds - half, maxs = boxes[b].m_vMaxBounds + half;
			if (!std::isfinite(mins.x) || !std::isfinite(mins.y) || !std::isfinite(mins.z) || !std::isfinite(maxs.x) ||
				!std::isfinite(maxs.y) || !std::isfinite(maxs.z))
				return false;
			// The limits start inverted, so the first corner sets both of them.
			double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
			// The three bits of corner choose min or max per axis: corner 5 takes max x, min y and
			// max z. All eight are needed, since under a rotation any of them can become the
			// extreme in the layer.
			for (int corner = 0; corner < 8; ++corner)
			{
				const Vector world((corner & 1) ? maxs.x : mins.x, (corner & 2) ? maxs.y : mins.y,
					(corner & 4) ? maxs.z : mins.z);
				const Vector local = Matrix3x4TransformPoint(toLayer, world);
				// Finite input can still overflow in the inverse transform. Local z is not looked
				// at, because tiles are numbered along x and y only.
				if (!std::isfinite(local.x) || !std::isfinite(local.y))
					return false;
				for (int axis = 0; axis < 2; ++axis)
				{
					lo[axis] = std::min(lo[axis], double(local[axis]));
					hi[axis] = std::max(hi[axis], double(local[axis]));
				}
			}
			int32 range[2][2];
			const int32 limit[2] = {tiles.m_nTilesX - 1, tiles.m_nTilesY - 1};
			const double origin[2] = {originX, originY};
			for (int axis = 0; axis < 2; ++axis)
			{
				// Rounding in the placed boxes grows with the coordinates: spare a tile, more when tiles are tiny.
				const double spare = 1.0 + std::max(std::fabs(lo[axis]), std::fabs(hi[axis])) * 1e-5 / size;
				// With tiles of 512, an origin of 256 and a local span from 1000 to 1200, the
				// quotients are about 1.45 and 1.84. Spared by one tile and rounded outwards, they
				// give tiles 0 to 3.
				const double first = std::floor((lo[axis] - origin[axis]) / size - spare);
				const double last = std::ceil((hi[axis] - origin[axis]) / size + spare);
				// Clamping comes before the cast, as converting a double outside the int32 range
				// is undefined. The bounds let a box off the grid give an empty range: with 4
				// tiles, one far below gives 0 to -1 and one far above gives 4 to 3.
				range[axis][0] = int32(std::clamp(first, 0.0, double(limit[axis]) + 1.0));
				range[axis][1] = int32(std::clamp(last, -1.0, double(limit[axis])));
			}
			for (int32 row = range[1][0]; row <= range[1][1]; ++row)
			{
				for (int32 column = range[0][0]; column <= range[0][1]; ++column)
				{
					// Numbered row by row, as GetTileBox takes it apart again. The lists of
					// several boxes are joined as they are, so a tile near two boxes appears
					// twice.
					const int32 t = row * tiles.m_nTilesX + column;
					out->AddToTail(MapBoundsRegionAt_t{t, Region(toWorld, t)});
				}
			}
		}
		return true;
	}
	bool RegionIntersects(const MapBoundsRegion_t& region, const BoundingBox_t& box) override
	{
		// Tests the world box stored when the region was made, without asking the layer where the
		// tile is now.
		const WorldHeightWatchedTile_t record = Record(region);
		return BoxesOverlap(record.m_vMins, record.m_vMaxs, box.m_vMinBounds, box.m_vMaxBounds);
	}
	bool GetRegionBounds(const MapBoundsRegion_t& region, BoundingBox_t* out) override
	{
		// The overlap test above is the tile's box, edges included.
		const WorldHeightWatchedTile_t record = Record(region);
		out->m_vMinBounds = record.m_vMins;
		out->m_vMaxBounds = record.m_vMaxs;
		return true;
	}
	void OnRegionChanged(const MapBoundsRegion_t& region, const BoundingBox_t& /*box*/) override
	{
		m_pLayer->MarkTileDirty(Record(region).m_nTile);
	}

private:
	static WorldHeightWatchedTile_t Record(const MapBoundsRegion_t& region)
	{
		// Copied out rather than cast, so the alignment of m_Data does not matter.
		WorldHeightWatchedTile_t record;
		memcpy(&record, region.m_Data, sizeof(record));
		return record;
	}
	MapBoundsRegion_t Region(const matrix3x4_t& toWorld, int32 tile) const
	{
		Vector mins, maxs;
		m_pLayer->GetTileBox(tile, &mins, &maxs);
		WorldHeightWatchedTile_t record;
		TransformAABB(toWorld, mins, maxs, record.m_vMins, record.m_vMaxs);
		record.m_nTile = tile;
		MapBoundsRegion_t region;
		// The record may be shorter than m_Data; the bytes after it are set to zero instead of
		// staying indeterminate.
		memset(region.m_Data, 0, sizeof(region.m_Data));
		memcpy(region.m_Data, &record, sizeof(record));
		return region;
	}
	CMapTerrainLayerWorldHeight* m_pLayer;
};

CMapTerrainLayerWorldHeight::~CMapTerrainLayerWorldHeight()
{
	// The document knows the watch by pointer, so it must have left the listener list by now,
	// through OnDestruction or UnregisterRenderables.
	delete m_pBoundsWatch;
}

void CMapTerrainLayerWorldHeight::OnDestruction()
{
	// The watch must leave the document's list before it goes; only a document still holding the layer is told.
	if (m_pWatchedDoc && m_pBoundsWatch && GetMapDoc() == m_pWatchedDoc)
		m_pWatchedDoc->RemoveBoundsListener(m_pBoundsWatch);
	m_pWatchedDoc = nullptr;
	CMapTerrainLayer::OnDestruction();
}

// Attributes -----------------------------------------------------------------------------------------------------------

void CMapTerrainLayerWorldHeight::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainLayer::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainLayerWorldHeight(out);
}

void CMapTerrainLayerWorldHeight::GetAttributeTable_CMapTerrainLayerWorldHeight(CUtlVector<IBaseToolAttr*>* out)
{
	using Layer_t = CMapTerrainLayerWorldHeight;
	static CConcreteToolAttrGetSet<float, Layer_t> s_Spacing(
		"sampleSpacing", [](Layer_t* l) { return l->GetSampleSpacing(); },
		[](Layer_t* l, float v) { l->SetSampleSpacing(v); });
	static CConcreteToolAttrGetSet<bool, Layer_t> s_OnlyMeshes(
		"onlyMeshes", [](Layer_t* l) { return l->GetOnlyMeshes(); }, [](Layer_t* l, bool v) { l->SetOnlyMeshes(v); });
	static CConcreteToolAttrGetSet<bool, Layer_t> s_DrawPoints(
		"drawPoints", [](Layer_t* l) { return l->GetDrawPoints(); }, [](Layer_t* l, bool v) { l->SetDrawPoints(v); });
	static CConcreteToolAttrGetSet<bool, Layer_t> s_DrawBoxes(
		"drawBoxes", [](Layer_t* l) { return l->GetDrawBoxes(); }, [](Layer_t* l, bool v) { l->SetDrawBoxes(v); });
	// Runs once for attributes shared by all layers of this class. A new attribute needs its
	// static object above, a row in this table and an AddToTail below.
	static const bool s_bSetUp = [] {
		struct Row_t
		{
			CBaseToolAttr* m_pAttr;
			const char* m_pName;
			const char* m_pDisplay;
			bool m_bDebug;
		};
		const Row_t rows[] = {
			{&s_Spacing, "sampleSpacing", "Sample Spacing", false},
			{&s_OnlyMeshes, "onlyMeshes", "Meshes Only", false},
			{&s_DrawPoints, "drawPoints", "Draw Points", true},
			{&s_DrawBoxes, "drawBoxes", "Draw Boxes", true},
		};
		for (const Row_t& row : rows)
		{
			row.m_pAttr->SetNames(row.m_pName, "CMapTerrainLayerWorldHeight", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
			row.m_pAttr->m_DisplayName = row.m_pDisplay;
			if (row.m_bDebug)
			{
				row.m_pAttr->m_GroupName = "Debug";
				row.m_pAttr->AppendMetadataValue("serialization_disabled", true);
			}
		}
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_Spacing);
	out->AddToTail(&s_OnlyMeshes);
	out->AddToTail(&s_DrawPoints);
	out->AddToTail(&s_DrawBoxes);
}

// Returns false only for a refused value, which leaves the old spacing in place; setting the
// present value again succeeds without any work.
bool CMapTerrainLayerWorldHeight::SetSampleSpacing(float spacing)
{
	if (!IsUsableSpacing(spacing))
	{
		Log_Warning(GetMapDocLogChannel(), "World height layer \"%s\": a sample spacing of %g is refused\n",
			GetDisplayName(), double(spacing));
		return false;
	}
	if (spacing == m_flSampleSpacing)
		return true;
	m_flSampleSpacing = spacing;
	// Without a document the spacing is only stored, and RegisterRenderables applies it later.
	if (GetMapDoc())
		ApplySpacingResolution();
	return true;
}

void CMapTerrainLayerWorldHeight::SetDrawPoints(bool draw)
{
	if (draw == m_bDrawPoints)
		return;
	m_bDrawPoints = draw;
	MarkRenderDirty(1);
}

void CMapTerrainLayerWorldHeight::SetDrawBoxes(bool draw)
{
	if (draw == m_bDrawBoxes)
		return;
	m_bDrawBoxes = draw;
	MarkRenderDirty(1);
}

void CMapTerrainLayerWorldHeight::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainLayer::CopyFrom(other, flags);
	// The copied spacing goes through the setter, so a layer that is in a document also gets its
	// new resolution.
	if (other && other != this && other->IsKindOfMapClass("CMapTerrainLayerWorldHeight"))
		SetSampleSpacing(static_cast<CMapTerrainLayerWorldHeight*>(other)->m_flSampleSpacing);
}

// Tiles ----------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerWorldHeight::ApplySpacingResolution()
{
	const Vec2D<float>& size = GetSize();
	const int32 width = TerrainWorldHeightResolution(size.x, m_flSampleSpacing);
	const int32 height = TerrainWorldHeightResolution(size.y, m_flSampleSpacing);
	// An accepted size gives at least 1, so zero on either side can only be a refusal. The layer
	// is then emptied rather than left with samples that no longer match its spacing.
	if (width == 0 || height == 0)
	{
		Log_Warning(GetMapDocLogChannel(), "World height layer \"%s\": %g x %g units at a spacing of %g are beyond %d samples a side; the layer stays empty\n",
			GetDisplayName(), double(size.x), double(size.y), double(m_flSampleSpacing), kMaxTerrainGridCount);
		ClearResolution();
		return;
	}
	SetResolution(width, height);
}

TerrainWorldHeightTiles_t CMapTerrainLayerWorldHeight::GetTileGrid() const
{
	TerrainWorldHeightTiles_t tiles = TerrainWorldHeightTileGrid(GetSize(), m_flSampleSpacing);
	// The tile size stays valid, but with no samples there are no tiles to watch, trace or draw.
	if (GetSampleGrid().IsEmpty())
		tiles.m_nTilesX = tiles.m_nTilesY = 0;
	return tiles;
}

// With 4 columns of 512-unit tiles and a layer starting at (-1024, -1024), tile 6 is column 2 of
// row 1 and spans (0, -512) to (512, 0). In z a tile takes the layer's full range. Tiles keep
// their full size even where the layer ends inside one.
void CMapTerrainLayerWorldHeight::GetTileBox(int32 tile, Vector* mins, Vector* maxs) const
{
	const TerrainWorldHeightTiles_t tiles = GetTileGrid();
	Vector layerMins, layerMaxs;
	GetLayerBox(&layerMins, &layerMaxs);
	// An empty grid has no columns; 1 keeps the division and the remainder below defined.
	const int32 columns = tiles.m_nTilesX > 0 ? tiles.m_nTilesX : 1;
	const float column = float(tile % columns);
	const float row = float(tile / columns);
	*mins = Vector(layerMins.x + column * tiles.m_flTileSize, layerMins.y + row * tiles.m_flTileSize, layerMins.z);
	*maxs = Vector(mins->x + tiles.m_flTileSize, mins->y + tiles.m_flTileSize, layerMaxs.z);
}

bool CMapTerrainLayerWorldHeight::IsTileDirty(int32 tile) const
{
	// Depends on m_DirtyTiles being sorted, which MarkTileDirty maintains.
	return std::binary_search(m_DirtyTiles.begin(), m_DirtyTiles.end(), tile);
}

// Without a document the mark is dropped; RegisterRenderables marks the whole layer later.
void CMapTerrainLayerWorldHeight::MarkTileDirty(int32 tile)
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	// Keeps the list sorted and free of duplicates: with 2 and 5 marked, 4 goes in at index 1 and
	// a second 5 adds nothing. The document is told in either case.
	int32* at = std::lower_bound(m_DirtyTiles.begin(), m_DirtyTiles.end(), tile);
	if (at == m_DirtyTiles.end() || *at != tile)
		m_DirtyTiles.InsertBefore(int(at - m_DirtyTiles.begin()), tile);
	doc->MarkProceduralObjectDirty(this);
}

void CMapTerrainLayerWorldHeight::MarkAllTilesDirty()
{
	// The number -1 belongs to no tile and stands for the whole layer. CreateProceduralUpdateJobs
	// tests for it before it looks at single tiles.
	MarkTileDirty(-1);
}

void CMapTerrainLayerWorldHeight::PostUpdate(int32 notifyType)
{
	CMapTerrainLayer::PostUpdate(notifyType);
	// A changed or moved layer looks down on another part of the world, so no height traced so far
	// can be relied on.
	if (notifyType == MAPNODE_NOTIFY_CHANGED || notifyType == MAPNODE_NOTIFY_TRANSFORMED)
		MarkAllTilesDirty();
}

void CMapTerrainLayerWorldHeight::RegisterRenderables(CMapDoc* doc)
{
	CMapTerrainLayer::RegisterRenderables(doc);
	if (!doc)
		return;
	// Created on the first registration and then reused, also for another document.
	if (!m_pBoundsWatch)
		m_pBoundsWatch = new CBoundsWatch(this);
	// One watch serves one document at a time, so it leaves the former one before joining the
	// next.
	if (m_pWatchedDoc && m_pWatchedDoc != doc)
		m_pWatchedDoc->RemoveBoundsListener(m_pBoundsWatch);
	m_pWatchedDoc = doc;
	doc->AddBoundsListener(m_pBoundsWatch);
	// Spacing and size changes made while there was no document were not turned into a resolution,
	// so this is done now, before the whole layer is marked for tracing.
	ApplySpacingResolution();
	MarkAllTilesDirty();
}

void CMapTerrainLayerWorldHeight::UnregisterRenderables(CMapDoc* doc)
{
	CMapTerrainLayer::UnregisterRenderables(doc);
	// The watch is taken from the document it was added to, as remembered in m_pWatchedDoc, not
	// from the one passed in.
	if (m_pWatchedDoc && m_pBoundsWatch)
		m_pWatchedDoc->RemoveBoundsListener(m_pBoundsWatch);
	m_pWatchedDoc = nullptr;
}

void CMapTerrainLayerWorldHeight::OnTerrainSizeChanged(const Vec2D<float>& /*size*/)
{
	if (GetMapDoc())
		ApplySpacingResolution();
}

void CMapTerrainLayerWorldHeight::OnResolutionChanged(int width, int height)
{
	// Samples a new resolution adds read 0 until their tile is traced.
	const int64 count = int64(width) * int64(height);
	m_Heights.SetCount(int(count));
	// Old heights are not carried over, since at another width the same index belongs to another
	// position.
	for (float& h : m_Heights)
		h = 0.0f;
	// Remembered until the next full round of jobs. If every new height traced to 0, the
	// comparison in ApplyTileResults would find no change and the new grid would go unreported.
	m_bResolutionChanged = true;
	MarkAllTilesDirty();
}

// Jobs -----------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerWorldHeight::CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* jobs)
{
	// These lists describe one round of jobs, so they are emptied even when nothing is dirty.
	m_UpdatedTiles.RemoveAll();
	m_DebugTiles.RemoveAll();
	if (m_DirtyTiles.Count() == 0)
		return;
	const TerrainWorldHeightTiles_t tiles = GetTileGrid();
	const int32 tileCount = GetSampleCount() > 0 ? tiles.m_nTilesX * tiles.m_nTilesY : 0;
	// A whole-layer mark outranks single tiles marked beside it, as every tile gets a job anyway.
	if (IsTileDirty(-1))
	{
		for (int32 t = 0; t < tileCount; ++t)
			jobs->AddToTail(new CTerrainWorldHeightUpdateJob(this, t));
		// The lone -1 tells ApplyTileResults that this round is a full trace. It also makes the
		// count below positive when the grid has no tiles, so an emptied layer still asks for an
		// update.
		m_UpdatedTiles.AddToTail(-1);
		// The samples moved: every consumer must read the layer again, whatever the traced values.
		if (m_bResolutionChanged)
			m_bReportWhole = true;
		m_bResolutionChanged = false;
	}
	else
	{
		if (m_bDrawPoints)
			MarkRenderDirty(1);
		for (int32 tile : m_DirtyTiles)
		{
			// A tile number can outlive the grid it was marked on; one beyond the present grid
			// gets no job.
			if (tile < 0 || tile >= tileCount)
				continue;
			jobs->AddToTail(new CTerrainWorldHeightUpdateJob(this, tile));
			m_UpdatedTiles.AddToTail(tile);
			if (m_bDrawBoxes)
				m_DebugTiles.AddToTail(tile);
		}
	}
	if (m_UpdatedTiles.Count() > 0)
		SetNeedsUpdate(true);
	m_DirtyTiles.RemoveAll();
	// Must be filled before the jobs run, because TraceSampleHeights looks up the owner of each
	// hit in this list when only meshes count.
	CollectGeometryOwners();
}

void CMapTerrainLayerWorldHeight::CollectGeometryOwners()
{
	// Emptied before the early return, so no pointers to nodes from an earlier round remain when
	// the list is not needed.
	m_GeometryOwners.RemoveAll();
	CMapDoc* doc = GetMapDoc();
	CMapWorld* world = doc ? doc->GetWorld() : nullptr;
	if (!m_bOnlyMeshes || !world)
		return;
	CUtlVector<CMapNode*> nodes;
	world->CollectDescendants(&nodes, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : nodes)
	{
		if (const RayTracingEnvironment* geometry = node ? node->GetRaytraceGeometry() : nullptr)
			m_GeometryOwners.AddToTail(GeometryOwner_t{geometry, node});
	}
	// Ordered by geometry address, with the same comparison FindGeometryOwner uses for its binary
	// search.
	std::sort(m_GeometryOwners.begin(), m_GeometryOwners.end(),
		[](const GeometryOwner_t& a, const GeometryOwner_t& b) { return a.m_pGeometry < b.m_pGeometry; });
}

CMapNode* CMapTerrainLayerWorldHeight::FindGeometryOwner(const RayTracingEnvironment* geometry) const
{
	if (!geometry)
		return nullptr;
	const GeometryOwner_t* found = std::lower_bound(m_GeometryOwners.begin(), m_GeometryOwners.end(), geometry,
		[](const GeometryOwner_t& a, const RayTracingEnvironment* g) { return a.m_pGeometry < g; });
	// lower_bound gives the first entry not below the address, which may belong to another
	// geometry or be the end, so both are tested. Null means the hit has no known owner.
	return found != m_GeometryOwners.end() && found->m_pGeometry == geometry ? found->m_pNode : nullptr;
}

// Fills only the job's own lists; the layer's heights stay as they are until Finish. The results
// run parallel to the sample indices.
void CTerrainWorldHeightUpdateJob::Execute()
{
	Vector mins, maxs;
	m_pLayer->GetTileBox(m_nTile, &mins, &maxs);
	m_pLayer->GetSampleIndicesInBox(mins, maxs, &m_SampleIndices);
	m_Results.SetCount(m_SampleIndices.Count());
	m_pLayer->TraceSampleHeights(m_SampleIndices.Base(), m_SampleIndices.Count(), m_Results.Base());
}

void CTerrainWorldHeightUpdateJob::Finish()
{
	m_pLayer->ApplyTileResults(m_nTile, m_SampleIndices, m_Results);
}

void CMapTerrainLayerWorldHeight::ApplyTileResults(int32 tile, const CUtlVector<int32>& indices,
	const CUtlVector<float>& results)
{
	bool changed = false;
	for (int k = 0; k < indices.Count() && k < results.Count(); ++k)
	{
		// Indices gathered before the heights were resized may lie outside them now and are passed
		// over.
		if (indices[k] < 0 || indices[k] >= m_Heights.Count())
			continue;
		float& height = m_Heights[indices[k]];
		// Bit for bit: a value that is no number compares unequal to itself and would report without end.
		if (std::memcmp(&height, &results[k], sizeof(float)) != 0)
		{
			height = results[k];
			changed = true;
		}
	}
	if (changed)
	{
		// A full trace reports the whole layer; a single tile reports its box.
		if (m_UpdatedTiles.Count() > 0 && m_UpdatedTiles[0] == -1)
			m_bReportWhole = true;
		else
		{
			// Sorted insertion lists a tile once, however many rounds change it before
			// PerformUpdate collects the reports.
			int32* at = std::lower_bound(m_TilesToReport.begin(), m_TilesToReport.end(), tile);
			if (at == m_TilesToReport.end() || *at != tile)
				m_TilesToReport.InsertBefore(int(at - m_TilesToReport.begin()), tile);
		}
	}
	MarkRenderDirty(1);
}

bool CMapTerrainLayerWorldHeight::GetTerrainWorldTransform(matrix3x4_t* out) const
{
	// The outermost terrain gives the placement, so a layer nested in a prefab is traced where the
	// enclosing terrain stands.
	CMapNode* terrain = FindOutermostTerrain(this);
	if (!terrain)
	{
		SetIdentityMatrix3x4(*out);
		return false;
	}
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(terrain, &paths, 2);
	// A terrain placed more than once through instances has several world transforms; the heights
	// come from the first path alone. With no path, the terrain's own local matrix has to do.
	if (paths.Count() > 0)
		paths[0].GetNodeWorldTransform(terrain, *out);
	else
		terrain->GetLocalMatrix(*out);
	return true;
}

void CMapTerrainLayerWorldHeight::TraceSampleHeights(const int32* indices, int count, float* results) const
{
	// Filled first, so that the early return and every ray without an accepted hit leave the miss
	// marker.
	for (int k = 0; k < count; ++k)
		results[k] = kTerrainWorldHeightMiss;
	CMapDoc* doc = GetMapDoc();
	CMapWorld* world = doc ? doc->GetWorld() : nullptr;
	CMapNode* terrain = FindOutermostTerrain(this);
	if (!world || !terrain || count <= 0)
		return;
	matrix3x4_t toWorld;
	GetTerrainWorldTransform(&toWorld);
	// The third column is the terrain's up axis in the world; negated, it makes the rays follow a
	// tilted terrain instead of the world's vertical.
	const Vector down(-toWorld[0][2], -toWorld[1][2], -toWorld[2][2]);
	const float h = static_cast<CMapTerrain*>(terrain)->GetHalfHeight();
	CUtlVector<Vec3D<float>> local;
	// Rays start one unit above the top of the terrain's box, so a surface exactly at the top is
	// still in front of them.
	GetSamplePositions(indices, count, 0, h + 1.0f, &local);
	CUtlVector<Vector> origins;
	origins.SetCount(count);
	for (int k = 0; k < count; ++k)
		origins[k] = Matrix3x4TransformPoint(toWorld, Vector(local[k].x, local[k].y, local[k].z));

	CWorldTraceHitLists hits;
	world->TraceHitLists(down, origins.Base(), count, 1.0f, 0, 0, hits);

	for (int k = 0; k < count; ++k)
	{
		const int hitCount = std::min(hits.GetHitCount(k), kWorldHeightMaxHitsPerRay);
		for (int j = 0; j < hitCount; ++j)
		{
			const RayTraceHit& hit = hits.GetHit(k, j);
			if (m_bOnlyMeshes)
			{
				// A hit counts only on geometry of a node that is not an entity.
				const RayTracingEnvironment* geometry = hit.m_pInstance ? hit.m_pInstance->m_pInstancedEnvironment : nullptr;
				// A hit without an instance, or on geometry missing from the list, has no owner
				// and is skipped; the next hit on the ray is tried.
				CMapNode* owner = FindGeometryOwner(geometry);
				if (!owner || owner->AsMapEntity())
					continue;
			}
			// Distance is turned into height over half height. With h = 256 the ray starts at 257,
			// so distances of 1, 257 and 513 give 1, 0 and -1. A flat terrain has nothing to
			// divide by and gets 0.
			const float value = h > 0.0f ? (h + 1.0f - hit.m_flHitDistance) / h : 0.0f;
			// Hits below the box are held at -1. A NaN fails both comparisons and ends up as -1
			// too.
			results[k] = value > 1.0f ? 1.0f : (value >= -1.0f ? value : -1.0f);
			break;
		}
	}
}

// Update ---------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerWorldHeight::PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* /*finishedJobs*/,
	const CUtlVector<TerrainUpdateRecord*>* /*sourceRecords*/, CUtlVector<TerrainRegion_t>* outRegions)
{
	// Regions are in the layer's own space, from the same box functions that the tracing uses.
	outRegions->RemoveAll();
	if (m_bReportWhole)
	{
		TerrainRegion_t whole;
		GetLayerBox(&whole.m_vMins, &whole.m_vMaxs);
		outRegions->AddToTail(whole);
	}
	else
	{
		for (int32 tile : m_TilesToReport)
		{
			TerrainRegion_t region;
			GetTileBox(tile, &region.m_vMins, &region.m_vMaxs);
			outRegions->AddToTail(region);
		}
	}
	// Reset so that a change is reported once. Emptying m_UpdatedTiles also ends the full-trace
	// marking that ApplyTileResults reads, so the jobs of a round must finish before this runs.
	m_bReportWhole = false;
	m_TilesToReport.RemoveAll();
	m_UpdatedTiles.RemoveAll();
}

void CMapTerrainLayerWorldHeight::GetSampleValues(const int* sampleIndices, int count, float* out, int outCount)
{
	// The layer holds one value per sample; any other buffer size is refused and out stays
	// unwritten.
	if (outCount != count)
		return;
	for (int k = 0; k < count; ++k)
	{
		const int index = sampleIndices[k];
		// An index outside the heights reads 0, while the miss marker of an untouched ray is
		// passed on as it is.
		out[k] = index >= 0 && index < m_Heights.Count() ? m_Heights[index] : 0.0f;
	}
}

// Debug display --------------------------------------------------------------------------------------------------------

void CMapTerrainLayerWorldHeight::Render(CToolRenderContext* context)
{
	CMapTerrainLayer::Render(context);
	if (!context || (!m_bDrawPoints && !m_bDrawBoxes))
		return;
	matrix3x4_t local;
	GetLocalMatrix(local);
	// Tile boxes and sample positions are in the layer's space. The push is paired with the pop at
	// the end, so no return may be added in between.
	context->PushTransformConcat(local);
	if (m_bDrawPoints)
		DrawTracedPoints(context);
	if (m_bDrawBoxes)
	{
		const TerrainWorldHeightTiles_t tiles = GetTileGrid();
		Vector mins, maxs;
		for (int32 t = 0; t < tiles.m_nTilesX * tiles.m_nTilesY; ++t)
		{
			GetTileBox(t, &mins, &maxs);
			context->DrawBox(mins, maxs);
		}
		context->PushRenderMode(19);
		context->SetColor(64u | (255u << 8) | (64u << 16) | (64u << 24));
		// Draws the tiles of the latest partial round again over the grid. The list is empty after
		// a full trace, and it is filled only while box drawing is on.
		for (int32 tile : m_DebugTiles)
		{
			GetTileBox(tile, &mins, &maxs);
			context->DrawBox(mins, maxs);
		}
		context->PopRenderMode();
	}
	context->PopTransform();
}

void CMapTerrainLayerWorldHeight::DrawTracedPoints(CToolRenderContext* context)
{
	CUtlVector<int> indices;
	GetAllSampleIndices(&indices);
	CUtlVector<Vec3D<float>> positions;
	// Positions are taken at height 0 and then displaced, which places each point on the height
	// the layer holds.
	GetSamplePositions(indices.Base(), indices.Count(), 0, 0.0f, &positions);
	DisplacePositions(positions.Base(), positions.Count());
	// A 4-unit box stands for each point. A ray that found nothing leaves no point, also where a shallow terrain
	// scales its marker to a finite height.
	context->SetColor(0xFFFFFFFFu);
	const float half = 2.0f;
	for (int k = 0; k < positions.Count(); ++k)
	{
		const Vec3D<float>& p = positions[k];
		// The marker is stored bit for bit, so an exact comparison recognises it. The index test
		// comes first and guards the read.
		const bool traced = indices[k] < m_Heights.Count() && m_Heights[indices[k]] != kTerrainWorldHeightMiss;
		if (!traced || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
			continue;
		context->DrawBox(Vector(p.x - half, p.y - half, p.z - half), Vector(p.x + half, p.y + half, p.z + half));
	}
}
