// A fixed number of values per position from a layer of any channel count: the leading values of each position's
// own sample.
#pragma once

#include <mathlib/vector.h>

class ITerrainDataSource;

// Writes count values to out, out[k] being the first value of the sample at positions[k]. A layer with several
// values per sample is read whole and thinned, so no value of one sample lands on another position.
void SampleFirstValuesAtPositions(ITerrainDataSource* source, const Vec3D<float>* positions, int count, float* out);
// The same at points of the layer plane.
void SampleFirstValuesAtPoints(ITerrainDataSource* source, const Vec2D<float>* points, int count, float* out);
// Writes count x channels values: the first channels values of each point's sample, 0 for a channel the layer does
// not have. A source without a layer is taken to hold channels values per sample.
void SampleLeadingValuesAtPoints(ITerrainDataSource* source, const Vec2D<float>* points, int count, int channels,
	float* out);
