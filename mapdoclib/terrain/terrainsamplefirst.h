// One value per position from a layer of any channel count: the first value of each position's sample.
#pragma once

#include <mathlib/vector.h>

class ITerrainDataSource;

// Writes count values to out, out[k] being the first value of the sample at positions[k]. A layer with several
// values per sample is read whole and thinned, so no value of one sample lands on another position.
void SampleFirstValuesAtPositions(ITerrainDataSource* source, const Vec3D<float>* positions, int count, float* out);
// The same at points of the layer plane.
void SampleFirstValuesAtPoints(ITerrainDataSource* source, const Vec2D<float>* points, int count, float* out);
