// Deterministic three-dimensional noise functions.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

// One value in [-1, 1] per unit cell; coordinates are truncated toward zero, so (0.5, 0.5, 0.5) and
// (-0.5, -0.5, -0.5) share a cell.
float HashNoise3D(float x, float y, float z);
// Squared distance to the nearest feature point of the 27 cells around, clamped to [0, 1] and mapped to [-1, 1].
// jitter scales the feature points' offsets from their cell corners; the seed's bit pattern varies the hash.
float CellNoise3D(float x, float jitter, float seed, float y, float z);
// Gradient noise with a quintic fade, about [-1, 1]; 0 at every integer point.
float GradientNoise3D(float x, float y, float z);
// Sum of quintic bumps around the feature points of the 27 cells around p, mapped to [0, 1].
float SparseConvolutionNoise3D(const Vector& p);
// Simplex noise on the skewed grid, about [-1, 1].
float SimplexNoise3D(float x, float y, float z);
// ((6t - 15) t + 10) t^3.
float QuinticFade(float t);

// The constant tables of the sparse convolution noise: four permutations of 0..255 and the feature-point
// coordinates of a unit cell (multiples of 1/255).
struct SparseConvolutionTables_t
{
	int32 m_Perm[4][256];
	float m_PointX[256];
	float m_PointY[256];
	float m_PointZ[256];
};
const SparseConvolutionTables_t& GetSparseConvolutionTables();
