// The grid's side of its flow, fog flow and fog opacity textures: creation on a dimension change, per-cell uploads
// (hidden cells keep their texels) and the global-light refresh that follows a size change.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maporratilegridbake.h>

#include <cstddef>

// The texel resampling reads records by byte position.
static_assert(sizeof(CMapOrraTileGrid::BlendVertex_t) == kOrraBlendRecordBytes);
static_assert(offsetof(OrraBlendVertex_t, m_nTint) == ORRA_BLEND_TINT_R);
static_assert(offsetof(OrraBlendVertex_t, m_nFlow) == ORRA_BLEND_FLOW_X);
static_assert(offsetof(OrraBlendVertex_t, m_nFogFlow) == ORRA_BLEND_FOG_FLOW_X);
static_assert(offsetof(OrraBlendVertex_t, m_nFlags) == ORRA_BLEND_FLAGS);
static_assert(offsetof(OrraBlendVertex_t, m_nTransition) == ORRA_BLEND_TRANSITION);
static_assert(offsetof(OrraBlendVertex_t, m_nPathLimit) == ORRA_BLEND_PATH_LIMIT);
static_assert(offsetof(OrraBlendVertex_t, m_nGrassOpacity) == ORRA_BLEND_GRASS_OPACITY);
static_assert(offsetof(OrraBlendVertex_t, m_nFogOpacity) == ORRA_BLEND_FOG_OPACITY);

namespace
{
// Game kinds whose grids keep neither textures nor light refreshes in the editor.
constexpr uint32 kOrraNoGridTexturesFeatureMask = 64;

// A cell without a record counts as visible, so callers check the index against the grid
// themselves.
bool IsOrraCellHidden(const CUtlVector<OrraCell_t>& cells, int cell)
{
	return cell >= 0 && cell < cells.Count() && (cells[cell].m_nHidden & 1) != 0;
}
} // namespace

void CMapOrraTileGrid::CreateFlowMapTextures(int width, int height)
{
	m_Textures.CreateFlowMapTextures(width, height);
}

void CMapOrraTileGrid::CreateFogOpacityTexture(int width, int height)
{
	m_Textures.CreateFogOpacityTexture(width, height);
}

void CMapOrraTileGrid::UpdateFlowMap(int cell, const CUtlVector<BlendVertex_t>& records)
{
	const CTileGridData& grid = GetGridData();
	// The resampler reads a 9 x 9 lattice up to index 80, hence the 81 records. The empty list
	// that GatherCellBlendRecords leaves on failure is dropped here too.
	if (!grid.IsValidCellIndex(cell) || records.Count() < 81 || IsOrraCellHidden(m_CellRecords, cell))
		return;
	int x = 0, y = 0;
	grid.GetCellCoord(cell, &x, &y);
	m_Textures.UpdateFlowMap(x, y, reinterpret_cast<const uint8*>(records.Base()));
}

void CMapOrraTileGrid::UpdateFogOpacity(int cell, const CUtlVector<BlendVertex_t>& records)
{
	const CTileGridData& grid = GetGridData();
	if (!grid.IsValidCellIndex(cell) || records.Count() < 81 || IsOrraCellHidden(m_CellRecords, cell))
		return;
	int x = 0, y = 0;
	grid.GetCellCoord(cell, &x, &y);
	m_Textures.UpdateFogOpacity(x, y, reinterpret_cast<const uint8*>(records.Base()));
}

void CMapOrraTileGrid::UpdateCellTextures(int cell, const CUtlVector<BlendVertex_t>& records)
{
	if (GetActiveGameConfig()->IsFeatureSetEnabled(kOrraNoGridTexturesFeatureMask))
		return;
	UpdateFogOpacity(cell, records);
	UpdateFlowMap(cell, records);
}

void CMapOrraTileGrid::RefreshTexturesAndGlobalLights(int width, int height)
{
	if (GetActiveGameConfig()->IsFeatureSetEnabled(kOrraNoGridTexturesFeatureMask))
		return;
	CreateFogOpacityTexture(width, height);
	CreateFlowMapTextures(width, height);
	// For a grid with no cells the two creations above return early and leave existing textures
	// alone; the lights are then left alone as well.
	if (width > 0 && height > 0)
		RefreshGlobalLights();
}

// Copies a cell's 9 x 9 records out of the grid-wide lattice row by row, so that record (i, j)
// lands at i + 9 * j, the layout the samplers index. Adjacent cells share their border records. On
// an invalid cell or a lattice too short for the grid, out stays empty.
void CMapOrraTileGrid::GatherCellBlendRecords(int cell, CUtlVector<BlendVertex_t>* out) const
{
	out->RemoveAll();
	const CTileGridData& grid = GetGridData();
	const CUtlVector<BlendVertex_t>& lattice = m_BlendData.GetVertices();
	// Eight steps per cell plus one closing column: a grid 3 wide and 2 high has 25 records per
	// row and needs 25 * 17 = 425.
	const int latticeWidth = 8 * grid.GetWidth() + 1;
	if (!grid.IsValidCellIndex(cell) || lattice.Count() < latticeWidth * (8 * grid.GetHeight() + 1))
		return;
	int x = 0, y = 0;
	grid.GetCellCoord(cell, &x, &y);
	out->EnsureCapacity(81);
	// Both loops include 8 to take in the far edge. In that 3 x 2 grid, cell (2, 1) starts at 16 +
	// 25 * 8 = 216 and ends at 24 + 25 * 16 = 424, the last record.
	for (int j = 0; j <= 8; ++j)
	{
		for (int i = 0; i <= 8; ++i)
			out->AddToTail(lattice[(8 * x + i) + latticeWidth * (8 * y + j)]);
	}
}
