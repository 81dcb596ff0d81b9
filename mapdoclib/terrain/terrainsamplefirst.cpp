// One value per position from a layer of any channel count.
#include "terrainsamplefirst.h"

#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainlayer.h>

#include <plinth0/utlvector.h>

namespace
{
// Reads through sample (positions, count, out, outCount) and keeps the first value of every sample.
template <typename Sample_t>
void SampleFirstTerrainValues(ITerrainDataSource* source, int count, float* out, Sample_t sample)
{
	if (!source || count <= 0)
		return;
	const CMapTerrainLayer* layer = source->GetLayer();
	const int floats = layer ? layer->GetFloatsPerSample() : 1;
	if (floats <= 1)
	{
		sample(out, count);
		return;
	}
	CUtlVector<float> values;
	values.SetCount(count * floats);
	for (float& v : values)
		v = 0.0f;
	sample(values.Base(), values.Count());
	for (int k = 0; k < count; ++k)
		out[k] = values[k * floats];
}
} // namespace

void SampleFirstValuesAtPositions(ITerrainDataSource* source, const Vec3D<float>* positions, int count, float* out)
{
	SampleFirstTerrainValues(source, count, out,
		[&](float* values, int valueCount) { source->SampleAtPositions(positions, count, values, valueCount); });
}

void SampleFirstValuesAtPoints(ITerrainDataSource* source, const Vec2D<float>* points, int count, float* out)
{
	SampleFirstTerrainValues(source, count, out,
		[&](float* values, int valueCount) { source->SampleAtPoints(points, count, values, valueCount); });
}
