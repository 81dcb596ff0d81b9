// The grass of a terrain as it is sampled per tile: groups of up to four grass features that share a height and a
// tint layer, the 256-unit tiles laid from the terrain's minimum corner, and the 16 x 16 sample points of a tile.
// The grass tile renderer draws from these, and the map build exports from them.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapTerrain;
class CMapTerrainGrass;
class ITerrainDataSource;
struct GrassTileBuildData_t;

constexpr float kTerrainGrassTileSize = 256.0f;
// Samples of one tile: 16 x 16 at a spacing of 16, each in the middle of its cell.
constexpr int kTerrainGrassTileSamples = 256;
constexpr int kTerrainGrassGroupMaxFeatures = 4;

struct TerrainGrassGroup_t
{
	int32 m_nCount = 0;
	ITerrainDataSource* m_pHeightSource = nullptr;
	ITerrainDataSource* m_pTintSource = nullptr;
	ITerrainDataSource* m_pDensitySources[kTerrainGrassGroupMaxFeatures] = {};
	CMapTerrainGrass* m_pFeatures[kTerrainGrassGroupMaxFeatures] = {};

	// Byte k of sample s: feature k's density at s (0..255; 255 without a density layer). Needs 256 points and 1024
	// bytes, else writes nothing and answers false; true when any byte is non-zero.
	bool SampleDensity(const Vec2D<float>* points, int count, uint8* out, int outBytes) const;
	// Half-float heights relative to the first sample's height, which is returned; zeros and 0 without a height
	// layer. Needs 256 points and 256 halves, else writes nothing and answers 0.
	float SampleHeights(const Vec2D<float>* points, int count, uint16* out, int outCount) const;
	// Red, green, blue (and 255 for a fourth channel) per sample; white without a tint layer. Needs 256 points and
	// channels x 256 bytes (3 or 4 channels), else writes nothing.
	void SampleTint(const Vec2D<float>* points, int count, int channels, uint8* out, int outBytes) const;
	// Appends one export record per tile where the group has any density; groupIndex shifts the records of the
	// second to fourth group by a quarter unit so that their cards do not coincide. True when one was appended.
	bool BuildGrassTiles(CUtlVector<GrassTileBuildData_t*>* out, int groupIndex) const;
};

// Tile centres of a terrain of that size, column fastest; none for an empty, non-finite or oversized size (more than
// kMaxTerrainGridCount tiles a side, with a warning).
void ComputeGrassTileCenters(const Vec2D<float>& size, CUtlVector<Vec2D<float>>* out);
// Tile column and row counts of a terrain of that size; 0 x 0 when ComputeGrassTileCenters gives none.
void ComputeGrassTileCounts(const Vec2D<float>& size, int32* countX, int32* countY);
// The 256 sample points of the tile at centre; nothing unless count is 256.
void ComputeGrassTileSamplePoints(const Vec2D<float>& centre, Vec2D<float>* out, int count);

// The terrain's grass groups (emptied first; none for a null terrain) and a grass feature's material.
void BuildGrassGroups(CMapTerrain* terrain, CUtlVector<TerrainGrassGroup_t>* groups);
ResourceHandle_t GetTerrainGrassMaterial(const CMapTerrainGrass* feature);
