// Isosurface meshing over a ray grid: crossings per ray, union and subtraction, and the quads of a lattice.
#include <meshutils/isosurface.h>

#include <meshutils/meshutilsregistrations.h>

#include <raytrace/raytrace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>

namespace
{
// A box with outward-facing triangles (counter-clockwise seen from outside).
void AddBox(RayTracingEnvironment& env, const Vector& lo, const Vector& hi)
{
	const Vector c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
		{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
	const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	for (const auto& q : quads)
	{
		env.AddTriangle(env.GetTriangleCount(), c[q[0]], c[q[1]], c[q[2]], Vector(1, 1, 1));
		env.AddTriangle(env.GetTriangleCount(), c[q[0]], c[q[2]], c[q[3]], Vector(1, 1, 1));
	}
}

bool InBox(const Vector& p, const Vector& lo, const Vector& hi)
{
	return p.x > lo.x && p.y > lo.y && p.z > lo.z && p.x < hi.x && p.y < hi.y && p.z < hi.z;
}

// Edges of the lattice 0..res (unit cells from the origin) whose ends differ in `inside`.
int SignChangingEdges(int res, const std::function<bool(const Vector&)>& inside)
{
	int count = 0;
	for (int x = 0; x <= res; ++x)
		for (int y = 0; y <= res; ++y)
			for (int z = 0; z <= res; ++z)
			{
				const Vector p{float(x), float(y), float(z)};
				for (int a = 0; a < 3; ++a)
				{
					Vector q = p;
					q[a] += 1.0f;
					if (q[a] <= float(res) && inside(p) != inside(q))
						++count;
				}
			}
	return count;
}

std::set<std::tuple<float, float, float>> InsidePoints(const CIsosurfaceRayGrid& grid)
{
	CUtlVector<Vector> inside, outside;
	grid.GetGridPoints(inside, outside);
	std::set<std::tuple<float, float, float>> out;
	for (const Vector& p : inside)
		out.emplace(p.x, p.y, p.z);
	return out;
}

void ExpectClosedQuads(const CUtlVector<IsosurfaceFace_t>& faces, int vertexCount)
{
	for (const IsosurfaceFace_t& f : faces)
	{
		EXPECT_EQ(f.m_nCount, 4);
		for (int v : f.m_nVertices)
		{
			EXPECT_GE(v, 0);
			EXPECT_LT(v, vertexCount);
		}
	}
}
} // namespace

TEST(IsosurfaceRayGrid, CubeAtResolutionFour)
{
	RayTracingEnvironment env;
	AddBox(env, Vector(1.5f, 1.5f, 1.5f), Vector(2.5f, 2.5f, 2.5f));
	env.SetupAccelerationStructure();
	CIsosurfaceRayGrid grid;
	grid.Init(4, Vector(0, 0, 0), Vector(4, 4, 4));
	grid.TraceEnvironment(env, false);

	CUtlVector<IsosurfaceRayHit_t> hits;
	grid.GetRayHits(0, 2, 2, hits); // the ray along x through (y, z) = (2, 2)
	ASSERT_EQ(hits.Count(), 2);
	EXPECT_NEAR(hits[0].m_flT, 0.375f, 1e-5f);
	EXPECT_LT(hits[0].m_vNormal.x, 0.0f);
	EXPECT_NEAR(hits[1].m_flT, 0.625f, 1e-5f);
	grid.GetRayHits(0, 1, 2, hits);
	EXPECT_EQ(hits.Count(), 0);

	CUtlVector<IsosurfaceVertex_t> vertices;
	CUtlVector<IsosurfaceFace_t> faces;
	grid.BuildMesh(false, vertices, faces);
	// The one inside lattice point (2, 2, 2) has six sign-changing edges; the eight cells around it one vertex each.
	EXPECT_EQ(faces.Count(), 6);
	ASSERT_EQ(vertices.Count(), 8);
	ExpectClosedQuads(faces, vertices.Count());
	for (const IsosurfaceVertex_t& v : vertices)
	{
		for (int k = 0; k < 3; ++k)
			EXPECT_TRUE(v.m_vPosition[k] == 1.5f || v.m_vPosition[k] == 2.5f) << v.m_vPosition[k];
		// Normals point away from the centre of the cube.
		EXPECT_GT(v.m_vNormal.Dot(v.m_vPosition - Vector(2, 2, 2)), 0.0f);
		EXPECT_NEAR(v.m_vNormal.Length(), 1.0f, 1e-5f);
	}
	EXPECT_EQ(InsidePoints(grid), (std::set<std::tuple<float, float, float>>{{2.f, 2.f, 2.f}}));

	// Quads face outward: the corner order turns about the outward axis.
	for (const IsosurfaceFace_t& f : faces)
	{
		const Vector a = vertices[f.m_nVertices[0]].m_vPosition, b = vertices[f.m_nVertices[1]].m_vPosition,
					 c = vertices[f.m_nVertices[2]].m_vPosition;
		const Vector centre = (a + c) * 0.5f;
		EXPECT_GT((b - a).Cross(c - a).Dot(centre - Vector(2, 2, 2)), 0.0f);
	}

	// At the crossings the vertices sit on the cube's faces.
	grid.Init(4, Vector(0, 0, 0), Vector(4, 4, 4));
	grid.TraceEnvironment(env, false);
	grid.BuildMesh(true, vertices, faces);
	ASSERT_EQ(vertices.Count(), 8);
	for (const IsosurfaceVertex_t& v : vertices)
	{
		for (int k = 0; k < 3; ++k)
			EXPECT_TRUE(std::fabs(v.m_vPosition[k] - 2.0f) <= 0.5f + 1e-5f) << v.m_vPosition[k];
	}
}

TEST(IsosurfaceRayGrid, UnionOfOverlappingCubes)
{
	const Vector aLo(0.5f, 0.5f, 0.5f), aHi(2.5f, 2.5f, 2.5f), bLo(1.5f, 1.5f, 1.5f), bHi(3.5f, 3.5f, 3.5f);
	RayTracingEnvironment a, b;
	AddBox(a, aLo, aHi);
	AddBox(b, bLo, bHi);
	a.SetupAccelerationStructure();
	b.SetupAccelerationStructure();
	CIsosurfaceRayGrid grid;
	grid.Init(4, Vector(0, 0, 0), Vector(4, 4, 4));
	grid.TraceEnvironment(a, false);
	grid.TraceEnvironment(b, false);

	CUtlVector<IsosurfaceRayHit_t> hits;
	grid.GetRayHits(0, 2, 2, hits); // enters a at 0.5, leaves b at 3.5; the walls inside the overlap are gone
	ASSERT_EQ(hits.Count(), 2);
	EXPECT_NEAR(hits[0].m_flT, 0.125f, 1e-5f);
	EXPECT_NEAR(hits[1].m_flT, 0.875f, 1e-5f);

	CUtlVector<IsosurfaceVertex_t> vertices;
	CUtlVector<IsosurfaceFace_t> faces;
	grid.BuildMesh(false, vertices, faces);
	auto inUnion = [&](const Vector& p) { return InBox(p, aLo, aHi) || InBox(p, bLo, bHi); };
	EXPECT_EQ(faces.Count(), SignChangingEdges(4, inUnion));
	ExpectClosedQuads(faces, vertices.Count());
	for (const auto& [x, y, z] : InsidePoints(grid))
		EXPECT_TRUE(inUnion(Vector(x, y, z))) << x << "," << y << "," << z;
}

TEST(IsosurfaceRayGrid, SubtractionLeavesAHole)
{
	const Vector bigLo(0.5f, 0.5f, 0.5f), bigHi(3.5f, 3.5f, 3.5f), smallLo(1.5f, 1.5f, 1.5f), smallHi(2.5f, 2.5f, 2.5f);
	RayTracingEnvironment big, small;
	AddBox(big, bigLo, bigHi);
	AddBox(small, smallLo, smallHi);
	big.SetupAccelerationStructure();
	small.SetupAccelerationStructure();
	CIsosurfaceRayGrid grid;
	grid.Init(4, Vector(0, 0, 0), Vector(4, 4, 4));
	grid.TraceEnvironment(big, false);
	grid.TraceEnvironment(small, true);

	CUtlVector<IsosurfaceRayHit_t> hits;
	grid.GetRayHits(0, 2, 2, hits);
	ASSERT_EQ(hits.Count(), 4);
	const float ts[4] = {0.125f, 0.375f, 0.625f, 0.875f};
	const float nx[4] = {-1, 1, -1, 1}; // enter, leave into the hole, enter from the hole, leave
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_NEAR(hits[i].m_flT, ts[i], 1e-5f) << i;
		EXPECT_EQ(hits[i].m_vNormal.x, nx[i]) << i;
	}

	CUtlVector<IsosurfaceVertex_t> vertices;
	CUtlVector<IsosurfaceFace_t> faces;
	grid.BuildMesh(false, vertices, faces);
	auto inShell = [&](const Vector& p) { return InBox(p, bigLo, bigHi) && !InBox(p, smallLo, smallHi); };
	EXPECT_EQ(faces.Count(), SignChangingEdges(4, inShell));
	ExpectClosedQuads(faces, vertices.Count());
	EXPECT_FALSE(InsidePoints(grid).count({2.f, 2.f, 2.f}));
}

TEST(IsosurfaceRayGrid, RayWithManyHitsKeepsThem)
{
	// 64 thin slabs crossed by the middle ray along x: 128 balanced hits, every one outermost.
	RayTracingEnvironment env;
	for (int i = 0; i < 64; ++i)
	{
		const float x = 0.3f + 0.05f * float(i);
		AddBox(env, Vector(x, 0.5f, 0.5f), Vector(x + 0.02f, 3.5f, 3.5f));
	}
	env.SetupAccelerationStructure();
	CIsosurfaceRayGrid grid;
	grid.Init(4, Vector(0, 0, 0), Vector(4, 4, 4));
	grid.TraceEnvironment(env, false);
	CUtlVector<IsosurfaceRayHit_t> hits;
	grid.GetRayHits(0, 2, 2, hits);
	ASSERT_EQ(hits.Count(), 128);
	for (int i = 1; i < hits.Count(); ++i)
		EXPECT_LT(hits[i - 1].m_flT, hits[i].m_flT);
}

TEST(IsosurfaceRayGrid, ThinSheetInOneCellMakesNoCrossing)
{
	RayTracingEnvironment env;
	AddBox(env, Vector(1.2f, 0.5f, 0.5f), Vector(1.4f, 3.5f, 3.5f));
	env.SetupAccelerationStructure();
	CIsosurfaceRayGrid grid;
	grid.Init(4, Vector(0, 0, 0), Vector(4, 4, 4));
	grid.TraceEnvironment(env, false);
	CUtlVector<IsosurfaceVertex_t> vertices;
	CUtlVector<IsosurfaceFace_t> faces;
	grid.BuildMesh(false, vertices, faces);
	EXPECT_EQ(faces.Count(), 0);
	EXPECT_EQ(vertices.Count(), 0);
}

TEST(IsosurfaceRayGrid, UninitialisedAndResolutionOne)
{
	CIsosurfaceRayGrid grid;
	CUtlVector<IsosurfaceVertex_t> vertices;
	CUtlVector<IsosurfaceFace_t> faces;
	faces.AddToTail(IsosurfaceFace_t());
	grid.BuildMesh(true, vertices, faces);
	EXPECT_EQ(faces.Count(), 0);

	RayTracingEnvironment env;
	AddBox(env, Vector(0.5f, 0.5f, 0.5f), Vector(3.5f, 3.5f, 3.5f));
	env.SetupAccelerationStructure();
	grid.Init(0, Vector(0, 0, 0), Vector(3, 3, 3)); // clamped to one cell: 2 x 2 rays per axis
	EXPECT_EQ(grid.GetResolution(), 1);
	grid.TraceEnvironment(env, false);
	CUtlVector<Vector> segments;
	grid.GetRaySegments(segments, 2);
	ASSERT_EQ(segments.Count(), 2); // only the ray through (3, 3) meets the box
	EXPECT_EQ(segments[0], Vector(3, 3, 0.5f));
	CUtlVector<IsosurfaceRayHit_t> hits;
	grid.GetRayHits(2, 1, 1, hits);
	// All-hits queries also report triangles past the ray's end that lie in a visited leaf: the box's top.
	ASSERT_EQ(hits.Count(), 2);
	EXPECT_NEAR(hits[0].m_flT, 0.5f / 3.0f, 1e-5f);
	EXPECT_GT(hits[1].m_flT, 1.0f);
	grid.BuildMesh(false, vertices, faces);
	// The far corner is inside: three edges change sign, and the one cell's vertex is all each quad gets.
	EXPECT_EQ(faces.Count(), 3);
	ASSERT_EQ(vertices.Count(), 1);
	EXPECT_EQ(vertices[0].m_vPosition, Vector(1.5f, 1.5f, 1.5f));
	for (const IsosurfaceFace_t& f : faces)
		EXPECT_EQ(f.m_nCount, 1);
	CUtlVector<Vector> boxes;
	grid.GetActiveCellBoxes(boxes);
	EXPECT_EQ(boxes.Count(), 2);
}

// The grid may be built again after more tracing: the new mesh's quads take only the new build's vertices, and the
// mesh is the one a grid traced with everything at once gives.
TEST(IsosurfaceRayGrid, BuildingAgainAfterMoreTracing)
{
	const Vector aLo(0.5f, 0.5f, 0.5f), aHi(1.5f, 1.5f, 1.5f), bLo(1.5f, 0.5f, 0.5f), bHi(3.5f, 3.5f, 3.5f);
	RayTracingEnvironment a, b;
	AddBox(a, aLo, aHi);
	AddBox(b, bLo, bHi);
	a.SetupAccelerationStructure();
	b.SetupAccelerationStructure();
	CIsosurfaceRayGrid grid;
	grid.Init(4, Vector(0, 0, 0), Vector(4, 4, 4));
	grid.TraceEnvironment(a, false);
	CUtlVector<IsosurfaceVertex_t> vertices;
	CUtlVector<IsosurfaceFace_t> faces;
	grid.BuildMesh(false, vertices, faces);
	ASSERT_EQ(faces.Count(), 6);
	grid.TraceEnvironment(b, false);
	grid.BuildMesh(false, vertices, faces);

	CIsosurfaceRayGrid fresh;
	fresh.Init(4, Vector(0, 0, 0), Vector(4, 4, 4));
	fresh.TraceEnvironment(a, false);
	fresh.TraceEnvironment(b, false);
	CUtlVector<IsosurfaceVertex_t> freshVertices;
	CUtlVector<IsosurfaceFace_t> freshFaces;
	fresh.BuildMesh(false, freshVertices, freshFaces);

	auto inUnion = [&](const Vector& p) { return InBox(p, aLo, aHi) || InBox(p, bLo, bHi); };
	EXPECT_EQ(faces.Count(), SignChangingEdges(4, inUnion));
	EXPECT_EQ(faces.Count(), freshFaces.Count());
	EXPECT_EQ(vertices.Count(), freshVertices.Count());
	ExpectClosedQuads(faces, vertices.Count());
	// Each vertex serves the quads of its own cell's edges only: as many corners as in the fresh mesh.
	std::multiset<std::tuple<float, float, float>> used, freshUsed;
	for (const IsosurfaceFace_t& f : faces)
		for (int v = 0; v < 4; ++v)
			if (f.m_nVertices[v] >= 0)
				used.emplace(vertices[f.m_nVertices[v]].m_vPosition.x, vertices[f.m_nVertices[v]].m_vPosition.y,
					vertices[f.m_nVertices[v]].m_vPosition.z);
	for (const IsosurfaceFace_t& f : freshFaces)
		for (int v = 0; v < 4; ++v)
			freshUsed.emplace(freshVertices[f.m_nVertices[v]].m_vPosition.x,
				freshVertices[f.m_nVertices[v]].m_vPosition.y, freshVertices[f.m_nVertices[v]].m_vPosition.z);
	EXPECT_EQ(used, freshUsed);
}

// A grid without depth along an axis traces that axis's rays over no distance: every hit they report lies past their
// end, at t = infinity, and joins no cell. The other two axes still see the solid, and every quad names vertices of the
// mesh, all in the grid's plane.
TEST(IsosurfaceRayGrid, GridWithoutDepthAlongAnAxis)
{
	RayTracingEnvironment env;
	AddBox(env, Vector(1.5f, 1.5f, -1), Vector(2.5f, 2.5f, 1));
	env.SetupAccelerationStructure();
	CIsosurfaceRayGrid grid;
	grid.Init(4, Vector(0, 0, 0), Vector(4, 4, 0));
	grid.TraceEnvironment(env, false);
	CUtlVector<IsosurfaceRayHit_t> hits;
	grid.GetRayHits(2, 2, 2, hits); // along z through (2, 2), inside the box
	ASSERT_GT(hits.Count(), 0);
	for (const IsosurfaceRayHit_t& hit : hits)
		EXPECT_TRUE(std::isinf(hit.m_flT)) << hit.m_flT;

	CUtlVector<IsosurfaceVertex_t> vertices;
	CUtlVector<IsosurfaceFace_t> faces;
	grid.BuildMesh(true, vertices, faces);
	// The rays along x and y find the box in every layer of the lattice: its inside points are (2, 2, z).
	EXPECT_EQ(InsidePoints(grid), (std::set<std::tuple<float, float, float>>{{2.f, 2.f, 0.f}}));
	ASSERT_GT(faces.Count(), 0);
	for (const IsosurfaceFace_t& f : faces)
	{
		for (int k = 0; k < f.m_nCount; ++k)
		{
			ASSERT_GE(f.m_nVertices[k], -1);
			ASSERT_LT(f.m_nVertices[k], vertices.Count());
		}
	}
	for (const IsosurfaceVertex_t& v : vertices)
	{
		EXPECT_TRUE(std::isfinite(v.m_vPosition.x) && std::isfinite(v.m_vPosition.y)) << v.m_vPosition.x;
		EXPECT_EQ(v.m_vPosition.z, 0.0f);
	}
}
