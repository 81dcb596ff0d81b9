// Sampling and measuring one cubic Bezier segment given by its four control points.
#pragma once

#include <mathlib/vector.h>

// Points (and optionally derivatives and t values) at n evenly spaced t from 0, evaluated in the power basis
// in float; t grows by 1 / (n - 1) per sample, so the last t may miss 1.0 by rounding. n < 2 writes nothing.
void SampleCubicBezier(const Vector controls[4], int n, Vector* positions, Vector* derivatives = nullptr,
	float* tValues = nullptr);

// Length of the polyline through 2, 4, 8, ... evenly spaced samples, doubling until the newer length
// differs from the previous one (0 before the first pass) by less than accuracy / 100 relative to the
// newer one. After 128 samples it gives up: the length is the 128-sample one and the count reported is
// 256. A zero-length curve never meets the test and always ends there; above 100 percent the first
// pass (2 samples) is enough.
float CubicBezierArcLength(const Vector controls[4], float accuracy, int* sampleCount = nullptr);
