// The projection-only floor of the overlay pass-3 benchmark.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

// One overlay polygon with the triangles its projection box gathers.
void OverlayFloorAddCase(const Vector* points, const Vector2D* uvs, int count, const CUtlVector<Vector>& triangles);
int OverlayFloorCaseCount();
// Projects every case's polygon onto its triangles; the number of projected vertices.
int64 OverlayFloorProjectAll(float depth);
