// Polygon triangulation: a fixed two-way rule for quads, greedy best-ear clipping for everything else.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

// Ties a produced vertex to the input triangle it came from.
struct TriangleVertexBarycentric_t
{
	int32 m_nTriangle = 0;
	Vector m_vWeights; // weights of the triangle's first, second and third corner
};
static_assert(sizeof(TriangleVertexBarycentric_t) == 16);

// The loop must run counter-clockwise about the normal. Writes at most maxIndices ints (three per triangle)
// and returns how many; 0 means no triangulation, even when triangles were written before clipping got stuck.
int TriangulatePolygon(const Vector* pPoints, int nCount, const Vector& vNormal, int32* pOutIndices, int nMaxIndices);

// Polygons stored back to back; appends a triangle soup (and the matching point records when both record
// arrays are given). Returns the number of points consumed.
int TriangulatePolygons(int nPolygonCount, const int* pPointCounts, const Vector* pPoints,
	const TriangleVertexBarycentric_t* pPointData, CUtlVector<Vector>& outPositions,
	CUtlVector<TriangleVertexBarycentric_t>* pOutPointData);
