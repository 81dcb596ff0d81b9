// The projection-only floor of the overlay pass-3 benchmark.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

// One overlay polygon with the triangles its projection box gathers.
void OverlayFloorAddCase(const Vector* points, const Vector2D* uvs, int count, const CUtlVector<Vector>& triangles);
int OverlayFloorCaseCount();
// Projects every case's polygon onto its triangles; the number of projected vertices.
int64 OverlayFloorProjectAll(float depth);
// The same with the cases shared out over the thread pool, as the document's update shares out its overlays.
int64 OverlayFloorProjectAllPooled(float depth);
// Whether the pooled form projects every case to the same positions, bit for bit, as the one-thread form.
bool OverlayFloorPooledMatchesOneThread(float depth);
