// Fill geometry of a liquid-filled tube: circular cross-sections around a path, cut by a fill plane.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

// One output polygon: a run of points of the output point list.
struct TubeFillPolygon_t
{
	int32 m_nFirstPoint = 0;
	int32 m_nPointCount = 0;
};

// Visits path points 0, step, 2 step, ... and the last one; between consecutive visited rings emits
// the polygon of the wetted wall (this ring's side list followed by the previous ring's below-plane
// list). The fill plane is perpendicular to each point's normal at fillLevel - fillBase along it.
// A step below 1 is taken as 1; no sides give nothing.
void BuildTubeFill(int pointCount, const Vector* positions, const Vector* normals, const Vector* tangents,
                   const float* radii, int sides, int step, float fillBase, float fillLevel,
                   CUtlVector<Vector>& outPoints, CUtlVector<TubeFillPolygon_t>& outPolygons);
