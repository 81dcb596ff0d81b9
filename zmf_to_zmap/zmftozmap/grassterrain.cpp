// The terrain grass made from a map's detail sprites: the terrain node, one density layer and grass feature per
// atlas cell in use, and the painted density and tint values.
#include <zmftozmap/grassterrain.h>

#include <zmftozmap/detailgrassimporter.h>
#include <zmftozmap/zmftozmap.h>

#include <plinth0/logging.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr const char* kGrassHeightLayer = "WorldHeight";
constexpr const char* kGrassTintLayer = "GrassTint";
constexpr const char* kGrassLayerOutput = "Out";

// Where a displaced sample goes: nearest first, then the diagonals, then two texels away.
constexpr int kGrassNeighbourOffsets[][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1},
	{-2, 0}, {0, -2}, {0, 2}, {2, 0}};

// The terrain node's box sits on the grid of 2 units.
constexpr float kGrassNodeGrid = 2.0f;

// The texel a sample coordinate falls in, clamped to 0..count − 1 before it becomes an integer.
int GrassTexelOf(float coordinate, int count)
{
	// Written as a negated comparison so that NaN, which fails every ordered comparison, also
	// lands in texel 0.
	if (!(coordinate > 0.0f))
		return 0;
	return coordinate < float(count - 1) ? int(coordinate) : count - 1;
}

GrassLayerGrid_t GrassGridOf(const GrassTerrainBox_t& box)
{
	GrassLayerGrid_t grid;
	grid.m_nWidth = kGrassLayerResolution;
	grid.m_nHeight = kGrassLayerResolution;
	grid.m_flSizeX = box.m_Size.x;
	grid.m_flSizeY = box.m_Size.y;
	return grid;
}
} // namespace

// Local coordinates are centred on the box. The column grows with x, but the row runs against y,
// so row 0 lies at the largest y. With a size of 100 and 10 texels a side, (0, 25) gives column 5,
// row 2 and index 25.
int GrassLayerGrid_t::TexelIndexAtLocal(float x, float y) const
{
	const int column = GrassTexelOf((x / m_flSizeX + 0.5f) * m_nWidth, m_nWidth);
	const int row = GrassTexelOf(m_nHeight * (0.5f - y / m_flSizeY), m_nHeight);
	return column + m_nWidth * row;
}

// Unlike the lookup by position this does not clamp: without the -1, column -1 would wrap to the
// end of the previous row.
int GrassLayerGrid_t::TexelIndexAtCoords(int column, int row) const
{
	if (column < 0 || row < 0 || column >= m_nWidth || row >= m_nHeight)
		return -1;
	return column + m_nWidth * row;
}

// The reverse of TexelIndexAtLocal, giving the middle of the texel. With a size of 100 and 10
// texels a side, index 25 is column 5, row 2 and gives x = 5, y = 25.
void GrassLayerGrid_t::TexelCentre(int index, float& x, float& y) const
{
	const int column = index % m_nWidth, row = index / m_nWidth;
	x = ((column + 0.5f) / m_nWidth - 0.5f) * m_flSizeX;
	y = -((row + 0.5f) / m_nHeight - 0.5f) * m_flSizeY;
}

bool CreateGrassTerrainNode(CMapDoc* doc, const Vector& boundsMin, const Vector& boundsMax,
	IGrassTerrainBuilder& builder, GrassTerrainBox_t& box)
{
	Vector min, max;
	for (int i = 0; i < 3; ++i)
	{
		// Rounding outwards means the box never cuts into the bounds: -3.5 to 5.1 becomes -4 to 6,
		// which makes the size 10 and the origin 1.
		min[i] = std::floor(boundsMin[i] / kGrassNodeGrid) * kGrassNodeGrid;
		max[i] = std::ceil(boundsMax[i] / kGrassNodeGrid) * kGrassNodeGrid;
	}
	box.m_Size = max - min;
	box.m_Origin = (min + max) * 0.5f;
	if (!builder.CreateTerrain(doc, box.m_Origin, box.m_Size))
		return false;
	// Both shared layers have to exist before grass is added, as ConnectGrassInput looks its
	// source up by name.
	builder.AddWorldHeightLayer(kGrassHeightLayer, true);
	builder.AddPaintableLayer(kGrassTintLayer, kGrassLayerResolution, kGrassLayerResolution, kGrassTintFloats);
	return true;
}

// Each sample claims the texel it falls in. If that texel is taken, the larger weight stays and
// the smaller one moves to a single neighbour; a value displaced there is dropped, not passed on.
GrassDensityStats_t PaintGrassDensity(const char* material, const char* layer, const GrassLayerGrid_t& grid,
	const CUtlVector<Vector2D>& samples, const CUtlVector<float>& weights, IGrassTerrainBuilder& builder)
{
	GrassDensityStats_t stats;
	CUtlVector<float> density;
	density.SetCount(grid.TexelCount());
	for (float& value : density)
		value = 0.0f;
	// Samples and weights are paired by index, and the surplus of the longer list is ignored.
	const int count = std::min(samples.Count(), weights.Count());
	for (int s = 0; s < count; ++s)
	{
		const float w = weights[s];
		// A weight of no finite number would poison its texel and every comparison of the neighbour search below.
		if (!std::isfinite(w))
			continue;
		const int t = grid.TexelIndexAtLocal(samples[s].x, samples[s].y);
		// Zero doubles as the mark of a free texel, so a sample of weight 0 claims nothing.
		if (density[t] == 0.0f)
		{
			density[t] = w;
			continue;
		}
		++stats.m_nCollisions;
		// Taken before the texel is overwritten, or the smaller value would be lost: 0.3 followed
		// by 0.8 leaves 0.8 here and moves 0.3.
		const float moved = std::min(w, density[t]);
		density[t] = std::max(w, density[t]);
		const int column = t % grid.m_nWidth, row = t / grid.m_nWidth;
		int taken = -1;
		for (const auto& offset : kGrassNeighbourOffsets)
		{
			const int n = grid.TexelIndexAtCoords(column + offset[0], row + offset[1]);
			if (n < 0)
				continue;
			// The first free neighbour ends the search, so the order of the offset table sets the
			// preference. With none free, the neighbour of lowest density is kept, the earliest
			// one on a tie.
			if (density[n] <= 0.0f)
			{
				taken = n;
				break;
			}
			if (taken < 0 || density[n] < density[taken])
				taken = n;
		}
		if (taken < 0)
			continue;
		// An occupied neighbour can hold only one of the two values: 0.3 moved onto 0.5 leaves 0.5
		// and counts as one discarded sample.
		if (density[taken] != 0.0f)
			++stats.m_nDiscarded;
		density[taken] = std::max(moved, density[taken]);
	}
	builder.SetLayerValues(layer, density.Base(), density.Count());
	Log_Msg(LOG_GENERAL, "%i of %i sprite collisions resolved, %i sprite samples discarded, generating density map for %s\n",
		stats.m_nCollisions - stats.m_nDiscarded, stats.m_nCollisions, stats.m_nDiscarded, material);
	return stats;
}

void AddGrassAtlasLayer(int i, const GrassTerrainBox_t& box, const char* heightLayer, const char* tintLayer,
	const char* material, const CUtlVector<const DetailSpriteInstance_t*>& bucket,
	const CDetailGrassImporter& importer, IGrassTerrainBuilder& builder)
{
	char layer[32];
	std::snprintf(layer, sizeof(layer), "GrassDensity%i", i);
	builder.AddPaintableLayer(layer, kGrassLayerResolution, kGrassLayerResolution, 1);
	const int grass = builder.AddGrass(material);
	builder.ConnectGrassInput(grass, "heightInput", heightLayer, kGrassLayerOutput);
	builder.ConnectGrassInput(grass, "tintInput", tintLayer, kGrassLayerOutput);
	builder.ConnectGrassInput(grass, "densityInput", layer, kGrassLayerOutput);

	CUtlVector<Vector2D> samples;
	CUtlVector<float> weights;
	for (const DetailSpriteInstance_t* instance : bucket)
	{
		// Coverage 0.8 and scale 1.5 give a weight of 0.6. NaN is not caught by the comparison
		// below, but PaintGrassDensity skips it.
		const float w = importer.CoverageAt(instance->m_Position) * 0.5f * instance->m_flScale;
		if (w < kGrassMinWeight)
			continue;
		// Made relative to the box centre, which is what TexelIndexAtLocal expects.
		samples.AddToTail(Vector2D(instance->m_Position.x - box.m_Origin.x, instance->m_Position.y - box.m_Origin.y));
		weights.AddToTail(w);
	}
	PaintGrassDensity(material, layer, GrassGridOf(box), samples, weights, builder);
}

void ConvertDetailSpritesToTerrain(CMapDoc* doc, const CDetailGrassImporter& importer, const char* folder,
	IGrassTerrainBuilder& builder)
{
	if (importer.GetInstances().IsEmpty())
		return;
	GrassTerrainBox_t box;
	if (!CreateGrassTerrainNode(doc, importer.GetBoundsMin(), importer.GetBoundsMax(), builder, box))
		return;
	// The buckets hold pointers, not copies, so the instances have to stay in place until the
	// layers are painted.
	CUtlVector<const DetailSpriteInstance_t*> buckets[kGrassAtlasCells];
	for (const DetailSpriteInstance_t& instance : importer.GetInstances())
	{
		const int32 index = importer.AtlasIndexOf(instance);
		if (index >= 0 && index < kGrassAtlasCells)
			buckets[index].AddToTail(&instance);
	}
	for (int i = 0; i < kGrassAtlasCells; ++i)
	{
		// An unused cell gets no layer, but the numbering still follows the cells: with 0 and 3 in
		// use, the layers are GrassDensity0 and GrassDensity3.
		if (buckets[i].IsEmpty())
			continue;
		// The folder follows the map's own folders, so the name takes whatever length they give it.
		CUtlString material;
		material.Format("%s/grass_atlas_%d.zmat", folder ? folder : "", i);
		AddGrassAtlasLayer(i, box, kGrassHeightLayer, kGrassTintLayer, material.Get(), buckets[i], importer, builder);
	}

	const GrassLayerGrid_t grid = GrassGridOf(box);
	CUtlVector<float> tint;
	tint.SetCount(grid.TexelCount() * kGrassTintFloats);
	for (int t = 0; t < grid.TexelCount(); ++t)
	{
		float x, y;
		grid.TexelCentre(t, x, y);
		// The texel centre is local, so the origin is added back to get a map position; the height
		// is the middle of the box for every texel.
		const Vector colour = importer.TintAt(Vector(x + box.m_Origin.x, y + box.m_Origin.y, box.m_Origin.z));
		tint[t * kGrassTintFloats] = colour.x;
		tint[t * kGrassTintFloats + 1] = colour.y;
		tint[t * kGrassTintFloats + 2] = colour.z;
	}
	builder.SetLayerValues(kGrassTintLayer, tint.Base(), tint.Count());
}
