// One value per position from a layer of any channel count.
#include "terrainsamplefirst.h"

#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainlayer.h>

#include <plinth0/utlvector.h>

void SampleFirstValuesAtPositions(ITerrainDataSource* source, const Vec3D<float>* positions, int count, float* out)
{
	if (!source || count <= 0)
		return;
	const CMapTerrainLayer* layer = source->GetLayer();
	const int floats = layer ? layer->GetFloatsPerSample() : 1;
	if (floats <= 1)
	{
		source->SampleAtPositions(positions, count, out, count);
		return;
	}
	CUtlVector<float> values;
	values.SetCount(count * floats);
	for (float& v : values)
		v = 0.0f;
	source->SampleAtPositions(positions, count, values.Base(), values.Count());
	for (int k = 0; k < count; ++k)
		out[k] = values[k * floats];
}
