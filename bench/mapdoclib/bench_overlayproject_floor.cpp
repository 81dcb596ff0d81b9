// The floor of the overlay pass-3 benchmark: the mesh utilities' projection alone, over polygons and gathered
// triangles prepared beforehand.
#include "bench_overlayproject_floor.h"

#include <meshutils/polygonprojection.h>
#include <meshutils/triangulatedpolygon.h>
#include <plinth0/parallelfor.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct OverlayFloorCase_t
{
	CTriangulatedPolygon m_Polygon;
	CUtlVector<Vector> m_Triangles;
};
// The list is built on the first call and shared by the functions below. Nothing locks it, so add
// all cases before a pooled run starts.
std::vector<std::unique_ptr<OverlayFloorCase_t>>& OverlayFloorCases()
{
	static std::vector<std::unique_ptr<OverlayFloorCase_t>> s_Cases;
	return s_Cases;
}

// What one projection writes, kept from case to case so that only the first cases of a thread grow it.
struct OverlayFloorScratch_t
{
	CUtlVector<Vector> m_Positions;
	CUtlVector<Vector2D> m_UVs;
	CUtlVector<Vector4D> m_Tints, m_Blends;
	CUtlVector<TriangleVertexBarycentric_t> m_Barycentrics;
	CUtlVector<int> m_PolygonOfTriangle;
};

// The result stays in the scratch, and the return value is only its vertex count. A caller that
// needs the positions must copy them before projecting another case with the same scratch.
int ProjectCase(OverlayFloorCase_t& c, float depth, OverlayFloorScratch_t& scratch)
{
	VPlane plane;
	ProjectPolygonsOntoTriangles(depth, false, 90.0f, &c.m_Polygon, 1, c.m_Triangles, scratch.m_Positions,
		&scratch.m_UVs, &scratch.m_Tints, &scratch.m_Blends, scratch.m_Barycentrics, &scratch.m_PolygonOfTriangle,
		&plane);
	return scratch.m_Positions.Count();
}

// One scratch per thread lets pool workers project at the same time without sharing output
// buffers. It lives as long as its thread, so grown buffers carry over to later calls.
OverlayFloorScratch_t& ThreadScratch()
{
	thread_local OverlayFloorScratch_t t_Scratch;
	return t_Scratch;
}
} // namespace

void OverlayFloorAddCase(const Vector* points, const Vector2D* uvs, int count, const CUtlVector<Vector>& triangles)
{
	auto c = std::make_unique<OverlayFloorCase_t>();
	c->m_Polygon.Init(points, uvs, nullptr, nullptr, count);
	// Copies the triangles, so the case does not depend on the caller's vector afterwards.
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
	// Local to the call, so its buffers grow again in each call, unlike those of the pooled form.
	OverlayFloorScratch_t scratch;
	for (const std::unique_ptr<OverlayFloorCase_t>& c : OverlayFloorCases())
		total += ProjectCase(*c, depth, scratch);
	return total;
}

int64 OverlayFloorProjectAllPooled(float depth)
{
	const std::vector<std::unique_ptr<OverlayFloorCase_t>>& cases = OverlayFloorCases();
	// Each case has its own slot, so workers need no lock or atomic total. Counts of 6, 9 and 6
	// sum to 21 whichever thread ran which case.
	std::vector<int> counts(cases.size(), 0);
	ParallelFor(int(cases.size()), "OverlayFloorProjectAll",
		[&](int i) { counts[size_t(i)] = ProjectCase(*cases[size_t(i)], depth, ThreadScratch()); });
	int64 total = 0;
	for (int count : counts)
		total += count;
	return total;
}

bool OverlayFloorPooledMatchesOneThread(float depth)
{
	const std::vector<std::unique_ptr<OverlayFloorCase_t>>& cases = OverlayFloorCases();
	std::vector<std::vector<Vector>> inOrder(cases.size()), pooled(cases.size());
	auto keep = [](const CUtlVector<Vector>& positions) {
		return std::vector<Vector>(positions.Base(), positions.Base() + positions.Count());
	};
	OverlayFloorScratch_t scratch;
	for (size_t i = 0; i < cases.size(); ++i)
	{
		ProjectCase(*cases[i], depth, scratch);
		inOrder[i] = keep(scratch.m_Positions);
	}
	ParallelFor(int(cases.size()), "OverlayFloorProjectAll", [&](int i) {
		OverlayFloorScratch_t& own = ThreadScratch();
		ProjectCase(*cases[size_t(i)], depth, own);
		pooled[size_t(i)] = keep(own.m_Positions);
	});
	// Equal sizes are checked first so that memcmp stays within both arrays, and empty results
	// skip it because their data pointer may be null. Comparing bytes makes 0.0 and -0.0 differ.
	// With no cases the answer is true.
	for (size_t i = 0; i < cases.size(); ++i)
		if (inOrder[i].size() != pooled[i].size() ||
			(!inOrder[i].empty() &&
				std::memcmp(inOrder[i].data(), pooled[i].data(), inOrder[i].size() * sizeof(Vector)) != 0))
			return false;
	return true;
}
