// The call into the mesh utilities' polygon projection, apart from the document headers (see the declaration).
#include "staticoverlayinternal.h"

#include <meshutils/polygonprojection.h>
#include <meshutils/triangulatedpolygon.h>

Vector ProjectOverlayPolygons(float depth, bool ignoreFacing, float maxFacingAngle, CUtlVector<CTriangulatedPolygon>& polygons,
	const CUtlVector<Vector>& triangles, CUtlVector<Vector>& positions, CUtlVector<Vector2D>& texcoords,
	CUtlVector<Vector4D>& tintColors, CUtlVector<Vector4D>& blendParams,
	CUtlVector<TriangleVertexBarycentric_t>& barycentrics, CUtlVector<int>& polygonOfTriangle)
{
	VPlane plane;
	ProjectPolygonsOntoTriangles(depth, ignoreFacing, maxFacingAngle, polygons.Base(), polygons.Count(), triangles,
		positions, &texcoords, &tintColors, &blendParams, barycentrics, &polygonOfTriangle, &plane);
	return plane.m_Normal;
}
