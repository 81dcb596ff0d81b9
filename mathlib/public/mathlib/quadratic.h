// Real roots of a quadratic and a quadratic fit through three points that keeps their monotonic trend.
#pragma once

#include <mathlib/vector.h>

// Real roots of a x^2 + b x + c = 0: r1 = (sqrt(disc) - b) / 2a, r2 = (-b - sqrt(disc)) / 2a. A linear equation gives
// its root twice; 0 = 0 gives 0 twice. False (roots untouched) when there is no real root.
bool SolveQuadratic(float a, float b, float c, float& r1, float& r2);

// y = A x^2 + B x + C through the three points, with the middle value pulled towards the straight line through the
// outer ones (in steps of 0.05) until the slope at x = 1 follows the data's rising or falling trend. False (nothing
// written) when two points share an x.
bool FitMonotonicQuadratic(const Vector2D& p0, const Vector2D& p1, const Vector2D& p2, float& A, float& B, float& C);
