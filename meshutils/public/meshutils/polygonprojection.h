// Projection of flat polygons onto a triangle soup: the part of the soup under the polygons, seen along their
// mean normal, cut out as a new soup with each polygon's texture coordinates and values.
#pragma once

#include <meshutils/triangulatepolygon.h>

#include <mathlib/vector.h>
#include <mathlib/vmatrix.h>
#include <plinth0/utlvector.h>

class CTriangulatedPolygon;

// The plane out (VPlane): the signed distance of a point p is normal . p - distance.
// projectionDepth <= 0: no depth limit; maxFacingAngle in degrees. Polygons are handed to the workers of one
// pool job; the order of the polygons in the outputs follows the workers (a polygon's triangles stay together).
void ProjectPolygonsOntoTriangles(float flProjectionDepth, bool bIgnoreFacing, float flMaxFacingAngle,
	CTriangulatedPolygon* pPolygons, int nPolygonCount, const CUtlVector<Vector>& triangles,
	CUtlVector<Vector>& outPositions, CUtlVector<Vector2D>* pOutUVs, CUtlVector<Vector4D>* pOutTintColors,
	CUtlVector<Vector4D>* pOutBlendParams, CUtlVector<TriangleVertexBarycentric_t>& outBarycentrics,
	CUtlVector<int>* pOutPolygonIndices, VPlane* pOutPlane);

// Keeps the part with m . p + w <= 0 of a convex piece and appends it; returns its point count (0: nothing left).
int ClipPolygonToPlane(int nPointCount, const Vector* pPoints, const TriangleVertexBarycentric_t* pRecords,
	const Vector4D& planeEquation, CUtlVector<Vector>& outPoints, CUtlVector<TriangleVertexBarycentric_t>* pOutRecords);

// Clips vertexCount positions of the soup from firstVertex against one convex polygon and appends the triangles.
void ClipTrianglesToConvexPolygon(const Vector* pPolygonPoints, int nPolygonPointCount, const Vector& projectionDir,
	float flProjectionDepth, bool bFilterByFacing, float flMaxFacingAngle, const Vector* pTriangleData,
	int nFirstVertex, int nVertexCount, CUtlVector<Vector>& outPositions,
	CUtlVector<TriangleVertexBarycentric_t>* pOutBarycentrics);
