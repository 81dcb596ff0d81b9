// The grass step of the cell update: a hidden cell loses its grass tile, a cell whose material set has grass
// parameters hands its samples to the grid's grass tile manager, placed under the grid's container world.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/orragrass.h>
#include <mapdoclib/tiles/orratilepaths.h>

void CMapOrraTileGrid::UpdateCellGrass(int cell, const CUtlVector<BlendVertex_t>& records,
	const CUtlVector<uint8>& pathWeights, const TilePathParameters_t& params, bool transition, bool blendOnly)
{
	if (!GetGridData().IsValidCellIndex(cell) || cell >= m_CellRecords.Count())
		return;
	if (m_CellRecords[cell].m_nHidden & kOrraCellHiddenBit)
	{
		m_GrassTileManager.RemoveTile(cell);
		return;
	}
	// Without grass parameters the sampling gives nothing, and a tile the cell already has stays as it is.
	OrraGrassCellSamples_t samples;
	if (!SampleCellGrass(cell, records, pathWeights, params.m_flLayerOpacity, transition, &samples))
		return;
	const CTileSetGrassParameters* grass = GetCellGrassParameters(cell);
	ResourceHandle_t materials[CTileSetGrassParameters::kSlotCount];
	for (int k = 0; k < CTileSetGrassParameters::kSlotCount; ++k)
		materials[k] = grass->GetGrassMaterial(k);
	m_GrassTileManager.UpdateTile(cell, materials, samples.m_Densities.Base(), samples.m_Tints.Base(),
		samples.m_Skews.Base(), samples.m_Densities.Count(), GetContainer(), !blendOnly);
}
