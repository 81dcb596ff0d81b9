// The floor of the overlay pass-3 benchmark: the mesh utilities' projection alone, over polygons and gathered
// triangles prepared beforehand.
#include "bench_overlayproject_floor.h"

#include <meshutils/polygonprojection.h>
#include <meshutils/triangulatedpolygon.h>

#include <memory>
#include <vector>

namespace
{
struct OverlayFloorCase_t
{
	CTriangulatedPolygon m_Polygon;
	CUtlVector<Vector> m_Triangles;
};
std::vector<std::unique_ptr<OverlayFloorCase_t>>& OverlayFloorCases()
{
	static std::vector<std::unique_ptr<OverlayFloorCase_t>> s_Cases;
	return s_Cases;
}
} // namespace

void OverlayFloorAddCase(const Vector* points, const Vector2D* uvs, int count, const CUtlVector<Vector>& triangles)
{
	auto c = std::make_unique<OverlayFloorCase_t>();
	c->m_Polygon.Init(points, uvs, nullptr, nullptr, count);
	c->m_Triangles = triangles;
	OverlayFloorCases().push_back(std::move(c));
}

int OverlayFloorCaseCount()
{
	return int(OverlayFloorCases().size());
}

int64 OverlayFloorProjectAll(float depth)
{
	int64 total = 0;
	CUtlVector<Vector> positions;
	CUtlVector<Vector2D> uvs;
	CUtlVector<Vector4D> tints, blends;
	CUtlVector<TriangleVertexBarycentric_t> barycentrics;
	CUtlVector<int> polygonOfTriangle;
	for (const std::unique_ptr<OverlayFloorCase_t>& c : OverlayFloorCases())
	{
		VPlane plane;
		ProjectPolygonsOntoTriangles(depth, false, 90.0f, &c->m_Polygon, 1, c->m_Triangles, positions, &uvs, &tints,
			&blends, barycentrics, &polygonOfTriangle, &plane);
		total += positions.Count();
	}
	return total;
}
