/*
 * Snaps a point to the nearest grid multiple on each local axis.
 */
#include <mathlib/gridsnapframe.h>

#include <cmath>

void GridSnapFrame::SnapPoint(Vector& point, float grid) const
{
	// Written negated so that a NaN grid also returns.
	if (!(grid > 0.0f))
		return;
	Vector local = WorldToLocal(point);
	for (int k = 0; k < 3; ++k)
		local[k] = std::floor(local[k] / grid + 0.5f) * grid;
	point = LocalToWorld(local);
}
