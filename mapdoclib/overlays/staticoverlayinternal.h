// What the overlay's source files share among themselves.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CTriangulatedPolygon;
struct TriangleVertexBarycentric_t;

// True when the library's console variable of that name is registered and on.
bool StaticOverlayConVarIsOn(const char* name);

// The mesh utilities' projection of the polygons onto the triangle soup, kept in a file of its own because its plane
// record shares a name with the math library's (which the document headers bring in). Returns the projection
// direction: the unit sum of the polygon normals.
Vector ProjectOverlayPolygons(float depth, bool ignoreFacing, float maxFacingAngle, CUtlVector<CTriangulatedPolygon>& polygons,
	const CUtlVector<Vector>& triangles, CUtlVector<Vector>& positions, CUtlVector<Vector2D>& texcoords,
	CUtlVector<Vector4D>& tintColors, CUtlVector<Vector4D>& blendParams,
	CUtlVector<TriangleVertexBarycentric_t>& barycentrics, CUtlVector<int>& polygonOfTriangle);
