// Per-tile sampling of grass groups: the fixed 256-sample arrays a grass tile is drawn (and exported) from.
#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/terrain/terraingrassgroup.h>

#include "../nodes/mapdoclog.h"
#include "terrainsamplefirst.h"

#include <mathlib/halffloat.h>
#include <plinth0/logging.h>

#include <algorithm>
#include <cstring>

namespace
{
// min(max(v, 0), 1) x 255, truncated; a NaN counts as 0.
uint8 GrassUnitToByte(float value)
{
	// Written as a negated comparison so that a NaN takes this branch instead of reaching the
	// integer cast. 0.5 becomes 127, since 127.5 is truncated.
	if (!(value > 0.0f))
		return 0;
	return value >= 1.0f ? 255 : uint8(int(value * 255.0f));
}
} // namespace

// Fills four bytes per sample, one for each feature slot, and returns whether any of them is
// non-zero. Wrong sizes or null pointers return false with the output untouched, which callers
// treat like an empty tile.
bool TerrainGrassGroup_t::SampleDensity(const Vec2D<float>* points, int count, uint8* out, int outBytes) const
{
	if (count != kTerrainGrassTileSamples || outBytes != 4 * kTerrainGrassTileSamples || !points || !out)
		return false;
	// Slots beyond the group's feature count keep this zero.
	std::memset(out, 0, std::size_t(outBytes));
	bool any = false;
	float values[kTerrainGrassTileSamples];
	const int features = std::clamp(m_nCount, 0, kTerrainGrassGroupMaxFeatures);
	for (int k = 0; k < features; ++k)
	{
		ITerrainDataSource* source = m_pDensitySources[k];
		if (source)
		{
			// Cleared for each feature, so a point the source leaves unwritten counts as bare and
			// does not inherit the previous feature's value.
			std::fill(values, values + kTerrainGrassTileSamples, 0.0f);
			SampleFirstValuesAtPoints(source, points, count, values);
		}
		for (int s = 0; s < kTerrainGrassTileSamples; ++s)
		{
			// A feature without a density source grows at full density everywhere.
			const uint8 byte = source ? GrassUnitToByte(values[s]) : 255;
			out[4 * s + k] = byte;
			any = any || byte != 0;
		}
	}
	return any;
}

float TerrainGrassGroup_t::SampleHeights(const Vec2D<float>* points, int count, uint16* out, int outCount) const
{
	if (count != kTerrainGrassTileSamples || outCount != kTerrainGrassTileSamples || !points || !out)
		return 0.0f;
	if (!m_pHeightSource)
	{
		std::memset(out, 0, sizeof(uint16) * kTerrainGrassTileSamples);
		return 0.0f;
	}
	float heights[kTerrainGrassTileSamples] = {};
	m_pHeightSource->SampleHeights(points, count, heights, kTerrainGrassTileSamples);
	const float base = heights[0];
	// Heights are stored relative to the first sample: 500 and 503.5 become 0 and 3.5 with a base
	// of 500. Half floats are coarse at large values, stepping by 0.25 just below 512, so small
	// offsets keep more detail. The caller has to add the base back through the tile's transform.
	for (int s = 0; s < kTerrainGrassTileSamples; ++s)
		out[s] = FloatToHalf(heights[s] - base);
	return base;
}

void TerrainGrassGroup_t::SampleTint(const Vec2D<float>* points, int count, int channels, uint8* out,
	int outBytes) const
{
	if (count != kTerrainGrassTileSamples || (channels != 3 && channels != 4) ||
		outBytes != channels * kTerrainGrassTileSamples || !points || !out)
		return;
	// Without a tint source the tile is plain white.
	if (!m_pTintSource)
	{
		std::memset(out, 255, std::size_t(outBytes));
		return;
	}
	float rgb[3 * kTerrainGrassTileSamples] = {};
	SampleLeadingValuesAtPoints(m_pTintSource, points, count, 3, rgb);
	for (int s = 0; s < kTerrainGrassTileSamples; ++s)
	{
		for (int c = 0; c < 3; ++c)
			out[channels * s + c] = GrassUnitToByte(rgb[3 * s + c]);
		if (channels == 4)
			out[channels * s + 3] = 255;
	}
}

void ComputeGrassTileCounts(const Vec2D<float>& size, int32* countX, int32* countY)
{
	int32 nx = TerrainCountFromExtent(size.x, kTerrainGrassTileSize);
	int32 ny = TerrainCountFromExtent(size.y, kTerrainGrassTileSize);
	// Each side alone may be long; the whole count is bounded too, so that a damaged size does not ask for hundreds
	// of millions of tiles (a terrain 1,024 tiles a side, 262,144 units, still gets its grass).
	constexpr int64 kMaxGrassTiles = int64(1) << 20;
	// The product is taken in 64 bits so that it cannot wrap. 1,024 x 1,024 tiles are exactly the
	// limit and pass; 1,025 x 1,024 are refused.
	if (nx > kMaxTerrainGridCount || ny > kMaxTerrainGridCount || int64(nx) * int64(ny) > kMaxGrassTiles)
	{
		Log_Warning(GetMapDocLogChannel(), "Terrain of %g x %g units has too many grass tiles; no grass tiles are made\n",
			size.x, size.y);
		nx = ny = 0;
	}
	if (nx == 0 || ny == 0)
		nx = ny = 0;
	*countX = nx;
	*countY = ny;
}

// Lists the centres row by row with the column running fastest, the order the tile set's index
// arithmetic relies on. A 512 x 512 terrain gives -128 and 128 on each axis.
void ComputeGrassTileCenters(const Vec2D<float>& size, CUtlVector<Vec2D<float>>* out)
{
	out->RemoveAll();
	int32 nx = 0;
	int32 ny = 0;
	ComputeGrassTileCounts(size, &nx, &ny);
	out->EnsureCapacity(nx * ny);
	const float half = kTerrainGrassTileSize * 0.5f;
	for (int32 row = 0; row < ny; ++row)
		for (int32 column = 0; column < nx; ++column)
			out->AddToTail(Vec2D<float>(-size.x * 0.5f + half + kTerrainGrassTileSize * float(column),
				-size.y * 0.5f + half + kTerrainGrassTileSize * float(row)));
}

void ComputeGrassTileSamplePoints(const Vec2D<float>& centre, Vec2D<float>* out, int count)
{
	if (count != kTerrainGrassTileSamples || !out)
		return;
	// Each sample sits in the middle of a 16-unit cell, so the points run from -120 to 120 around
	// the centre and neighbouring tiles never share one.
	for (int r = 0; r < 16; ++r)
		for (int c = 0; c < 16; ++c)
			out[r * 16 + c] = Vec2D<float>(centre.x - 120.0f + 16.0f * float(c), centre.y - 120.0f + 16.0f * float(r));
}
