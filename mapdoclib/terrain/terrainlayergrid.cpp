// Sample-grid arithmetic of terrain layers: positions to the nearest sample, sample centres, samples under a box.
#include <mapdoclib/terrain/terrainsamplegrid.h>

#include <plinth0/utlvector.h>

#include <cmath>

// Converts between positions on a terrain layer centred on the origin and row-major sample
// indices. Positions become fractional columns and rows that are cut to whole numbers and clamped
// to the grid, so points beyond an edge land on the edge sample. Columns grow with x, while rows
// grow as y falls.
int32 TerrainTruncToRange(float v, int32 maxInclusive)
{
	// Written so NaN fails the first test: a float outside int's range must never reach the conversion.
	if (!(v > 0.0f) || maxInclusive <= 0)
		return 0;
	// This test comes before the cast, so infinity and huge values also end at the upper bound.
	if (v >= float(maxInclusive))
		return maxInclusive;
	return int32(v);
}

int64 ZeroNonFiniteSampleValues(float* values, int64 count)
{
	int64 replaced = 0;
	for (int64 i = 0; i < count; ++i)
	{
		if (!std::isfinite(values[i]))
		{
			values[i] = 0.0f;
			++replaced;
		}
	}
	return replaced;
}

int32 TerrainPositionToColumn(const TerrainSampleGrid_t& grid, float x)
{
	if (grid.IsEmpty())
		return 0;
	// With width 4 and size 8, x = 1 gives (0.125 + 0.5) * 4 = 2.5, hence column 2.
	const float column = (x / grid.m_vSize.x + 0.5f) * float(grid.m_nWidth);
	return TerrainTruncToRange(column, grid.m_nWidth - 1);
}

int32 TerrainPositionToRow(const TerrainSampleGrid_t& grid, float y)
{
	if (grid.IsEmpty())
		return 0;
	const float row = float(grid.m_nHeight) * (0.5f - y / grid.m_vSize.y);
	return TerrainTruncToRange(row, grid.m_nHeight - 1);
}

int32 TerrainPositionToSampleIndex(const TerrainSampleGrid_t& grid, float x, float y)
{
	if (grid.IsEmpty())
		return -1;
	return TerrainPositionToColumn(grid, x) + grid.m_nWidth * TerrainPositionToRow(grid, y);
}

Vec2D<float> TerrainSampleCentre(const TerrainSampleGrid_t& grid, int32 index)
{
	if (grid.IsEmpty())
		return {0.0f, 0.0f};
	// The index must already lie in the grid; it is not clamped here.
	const int32 column = index % grid.m_nWidth;
	const int32 row = index / grid.m_nWidth;
	return {((float(column) + 0.5f) / float(grid.m_nWidth) - 0.5f) * grid.m_vSize.x,
		((float(row) + 0.5f) / float(grid.m_nHeight) - 0.5f) * -grid.m_vSize.y};
}

void TerrainSampleIndicesInBox(const TerrainSampleGrid_t& grid, float minX, float minY, float maxX, float maxY,
	CUtlVector<int32>* out)
{
	out->RemoveAll();
	if (grid.IsEmpty())
		return;
	int32 c0 = TerrainPositionToColumn(grid, minX);
	int32 c1 = TerrainPositionToColumn(grid, maxX);
	int32 r0 = TerrainPositionToRow(grid, minY);
	int32 r1 = TerrainPositionToRow(grid, maxY);
	// Rows run against y, so minY normally yields the larger row and the ends need swapping.
	if (c0 > c1)
		std::swap(c0, c1);
	if (r0 > r1)
		std::swap(r0, r1);
	out->EnsureCapacity((c1 - c0 + 1) * (r1 - r0 + 1));
	for (int32 c = c0; c <= c1; ++c)
		for (int32 r = r0; r <= r1; ++r)
			out->AddToTail(c + grid.m_nWidth * r);
}
