// The sample grid of a terrain layer: width x height samples centred on the terrain's local origin over the terrain's
// x-y extent, index = column + width x row, column 0 at the -x edge and row 0 at the +y edge. Plain arithmetic shared
// by the layers, their update jobs and the map converter.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

struct TerrainSampleGrid_t
{
	Vec2D<float> m_vSize{0.0f, 0.0f};
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;

	bool IsEmpty() const { return m_nWidth <= 0 || m_nHeight <= 0; }
	int64 GetSampleCount() const { return IsEmpty() ? 0 : int64(m_nWidth) * int64(m_nHeight); }
};

// The largest grid side a layer accepts; a larger one leaves the layer empty.
constexpr int32 kTerrainMaxGridSide = 16384;
// Texture descriptions carry 16-bit sizes: a grid above this side gets no layer texture.
constexpr int32 kTerrainMaxTextureSide = 32767;

// Truncates v toward zero into [0, maxInclusive]; NaN and values of 0 or less give 0, +inf gives maxInclusive.
int32 TerrainTruncToRange(float v, int32 maxInclusive);

// Sample values read from a file (an image's pixels, a stored stream) that are no finite number (NaN or an
// infinity) become 0, which every layer reads where it has no value; answers how many were replaced. A non-finite
// height would otherwise carry into every displaced position, bound and ray-trace structure built from the layer.
int64 ZeroNonFiniteSampleValues(float* values, int64 count);

// The column and row that hold a position (nearest sample, outside positions clamped to the edge); both 0 for an empty
// grid, where there is no sample to read.
int32 TerrainPositionToColumn(const TerrainSampleGrid_t& grid, float x);
int32 TerrainPositionToRow(const TerrainSampleGrid_t& grid, float y);
// -1 for an empty grid.
int32 TerrainPositionToSampleIndex(const TerrainSampleGrid_t& grid, float x, float y);
// The centre of a sample in terrain-local x and y.
Vec2D<float> TerrainSampleCentre(const TerrainSampleGrid_t& grid, int32 index);
// Column-major (every row of the lowest column first) indices of the samples whose cells a box's x-y extent touches.
void TerrainSampleIndicesInBox(const TerrainSampleGrid_t& grid, float minX, float minY, float maxX, float maxY,
	CUtlVector<int32>* out);
