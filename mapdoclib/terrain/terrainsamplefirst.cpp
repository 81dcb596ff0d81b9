// A fixed number of values per position from a layer of any channel count.
#include "terrainsamplefirst.h"

#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainlayer.h>

#include <plinth0/utlvector.h>

namespace
{
// Reads through sample (values, valueCount) and keeps the first channels values of every sample.
template <typename Sample_t>
void SampleLeadingTerrainValues(ITerrainDataSource* source, int count, int channels, float* out, Sample_t sample)
{
	// On these inputs out is left untouched, so the caller's buffer keeps what it held.
	if (!source || count <= 0 || channels <= 0)
		return;
	const CMapTerrainLayer* layer = source->GetLayer();
	const int floats = layer && layer->GetFloatsPerSample() > 0 ? layer->GetFloatsPerSample() : channels;
	// Equal sizes need no thinning, so the source writes straight into out.
	if (floats == channels)
	{
		sample(out, count * channels);
		return;
	}
	CUtlVector<float> values;
	values.SetCount(count * floats);
	// Zeroed first, so that any value the source does not write reads as 0.
	for (float& v : values)
		v = 0.0f;
	sample(values.Base(), values.Count());
	// With 3 floats and 1 channel, out[2] comes from values[6]. With 2 floats and 4 channels,
	// channels 2 and 3 of each position become 0.
	for (int k = 0; k < count; ++k)
		for (int c = 0; c < channels; ++c)
			out[k * channels + c] = c < floats ? values[k * floats + c] : 0.0f;
}
} // namespace

void SampleFirstValuesAtPositions(ITerrainDataSource* source, const Vec3D<float>* positions, int count, float* out)
{
	// One channel per position makes out exactly count values long. The lambda uses source only
	// after the helper has tested it for null.
	SampleLeadingTerrainValues(source, count, 1, out,
		[&](float* values, int valueCount) { source->SampleAtPositions(positions, count, values, valueCount); });
}

void SampleFirstValuesAtPoints(ITerrainDataSource* source, const Vec2D<float>* points, int count, float* out)
{
	SampleLeadingValuesAtPoints(source, points, count, 1, out);
}

void SampleLeadingValuesAtPoints(ITerrainDataSource* source, const Vec2D<float>* points, int count, int channels,
	float* out)
{
	SampleLeadingTerrainValues(source, count, channels, out,
		[&](float* values, int valueCount) { source->SampleAtPoints(points, count, values, valueCount); });
}
