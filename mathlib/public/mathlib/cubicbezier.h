// Sampling and measuring one cubic Bezier segment given by its four control points.
#pragma once

#include <mathlib/vector.h>

// Points (and optionally derivatives and t values) at n evenly spaced t from 0, evaluated in the power basis
// in float; t grows by 1 / (n - 1) per sample, so the last t may miss 1.0 by rounding. n < 2 writes nothing.
void SampleCubicBezier(const Vector controls[4], int n, Vector* positions, Vector* derivatives = nullptr,
	float* tValues = nullptr);

// Length of the polyline through 2, 4, 8, ... evenly spaced samples, doubling until two successive
// lengths differ by less than accuracy / 100 relative to the newer one, at most 128 samples.
float CubicBezierArcLength(const Vector controls[4], float accuracy, int* sampleCount = nullptr);
