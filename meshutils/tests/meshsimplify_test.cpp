// Quadric-error simplification: size limits, collapse budget, boundaries and refused collapses.
#include <meshutils/meshsimplify.h>

#include <meshutils/mesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace
{
void Fill(CMesh& mesh, const std::vector<float>& positions, const std::vector<int>& indices)
{
	mesh.AllocateMesh(int(positions.size()) / 3, int(indices.size()), 3, nullptr, 0);
	std::memcpy(mesh.m_pVertices, positions.data(), positions.size() * sizeof(float));
	std::memcpy(mesh.m_pIndices, indices.data(), indices.size() * sizeof(int));
}

// An n x n grid of quads over [0, n]^2 in the plane z = 0, facing +z.
void Grid(CMesh& mesh, int n)
{
	std::vector<float> p;
	std::vector<int> idx;
	for (int y = 0; y <= n; ++y)
	{
		for (int x = 0; x <= n; ++x)
			p.insert(p.end(), {float(x), float(y), 0.0f});
	}
	for (int y = 0; y < n; ++y)
	{
		for (int x = 0; x < n; ++x)
		{
			const int v = y * (n + 1) + x;
			idx.insert(idx.end(), {v, v + 1, v + n + 2, v, v + n + 2, v + n + 1});
		}
	}
	Fill(mesh, p, idx);
}

std::set<std::tuple<float, float, float>> Positions(const CMesh& mesh)
{
	std::set<std::tuple<float, float, float>> out;
	for (int v = 0; v < mesh.m_nVertexCount; ++v)
		out.emplace(mesh.Vertex(v)[0], mesh.Vertex(v)[1], mesh.Vertex(v)[2]);
	return out;
}

double SignedAreaZ(const CMesh& mesh)
{
	double area = 0.0;
	for (int t = 0; t < mesh.m_nIndexCount; t += 3)
	{
		const float* a = mesh.Vertex(mesh.m_pIndices[t]);
		const float* b = mesh.Vertex(mesh.m_pIndices[t + 1]);
		const float* c = mesh.Vertex(mesh.m_pIndices[t + 2]);
		area += 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
	}
	return area;
}
} // namespace

TEST(SimplifyTriangleMesh, BelowTheLimitsComesBackAsACopy)
{
	CMesh single, grid, out;
	Fill(single, {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2});
	single.m_Material.Set("materials/a.zmat");
	SimplifyTriangleMesh(out, single, 10.0f);
	EXPECT_EQ(out.m_nVertexCount, 4); // unused vertex kept: a plain copy
	EXPECT_STREQ(out.m_Material.Get(), "materials/a.zmat");

	Grid(grid, 2);
	SimplifyTriangleMesh(out, grid, 0.0f);
	EXPECT_EQ(out.m_nVertexCount, 9);
	EXPECT_EQ(out.m_nIndexCount, 24);
}

TEST(SimplifyTriangleMesh, FlatSquareKeepsItsCorners)
{
	CMesh grid, out;
	Grid(grid, 4);
	grid.m_nCollisionType = 4;
	grid.m_Name.Set("floor");
	SimplifyTriangleMesh(out, grid, 1.0f);
	EXPECT_EQ(out.m_nVertexCount, 4); // 25 - 4 collapses allowed, every one free on a flat sheet
	const auto kept = Positions(out);
	for (auto corner : {std::make_tuple(0.f, 0.f, 0.f), std::make_tuple(4.f, 0.f, 0.f), std::make_tuple(4.f, 4.f, 0.f),
			 std::make_tuple(0.f, 4.f, 0.f)})
		EXPECT_TRUE(kept.count(corner)) << std::get<0>(corner) << "," << std::get<1>(corner);
	// Still a flat, unfolded cover of the square.
	EXPECT_NEAR(SignedAreaZ(out), 16.0, 1e-4);
	for (int v = 0; v < out.m_nVertexCount; ++v)
	{
		EXPECT_EQ(out.Vertex(v)[2], 0.0f);
		EXPECT_GE(out.Vertex(v)[0], 0.0f);
		EXPECT_LE(out.Vertex(v)[0], 4.0f);
	}
	EXPECT_EQ(out.m_nFloatsPerVertex, 3);
	EXPECT_STREQ(out.m_pAttributes[0].m_AttributeName.Get(), "position");
	EXPECT_EQ(out.m_nCollisionType, 4);
	EXPECT_STREQ(out.m_Name.Get(), "floor");
}

TEST(SimplifyTriangleMesh, CollapseBudget)
{
	CMesh grid, out;
	Grid(grid, 4);
	SimplifyTriangleMesh(out, grid, 1.0f, 1);
	EXPECT_EQ(out.m_nVertexCount, 24); // each collapse removes exactly one vertex
	SimplifyTriangleMesh(out, grid, 1.0f, 0);
	EXPECT_EQ(out.m_nVertexCount, 25);
}

TEST(SimplifyTriangleMesh, CurvedSurfaceKeepsItsShapeUnderASmallError)
{
	// A bent sheet: the ridge along x = 2 costs far more than the tiny error allowed, the flat halves do not.
	CMesh grid, out;
	Grid(grid, 4);
	for (int v = 0; v < grid.m_nVertexCount; ++v)
		grid.Vertex(v)[2] = std::fabs(grid.Vertex(v)[0] - 2.0f);
	SimplifyTriangleMesh(out, grid, 1e-6f);
	EXPECT_EQ(out.m_nVertexCount, 6); // four corners and the two ends of the ridge
	const auto kept = Positions(out);
	for (float y : {0.f, 4.f})
		EXPECT_TRUE(kept.count({2.f, y, 0.f})) << y;
	for (int v = 0; v < out.m_nVertexCount; ++v)
		EXPECT_NEAR(out.Vertex(v)[2], std::fabs(out.Vertex(v)[0] - 2.0f), 1e-4f) << v;
}

TEST(SimplifyTriangleMesh, UnreferencedVerticesAreDropped)
{
	CMesh grid, out;
	Grid(grid, 2);
	std::vector<float> rows(grid.m_pVertices, grid.m_pVertices + 27);
	std::vector<int> idx(grid.m_pIndices, grid.m_pIndices + 24);
	rows.insert(rows.end(), {9, 9, 9});
	CMesh withSpare;
	Fill(withSpare, rows, idx);
	SimplifyTriangleMesh(out, withSpare, 1.0f, 0);
	EXPECT_EQ(out.m_nVertexCount, 9);
	EXPECT_FALSE(Positions(out).count({9.f, 9.f, 9.f}));
}

TEST(SimplifyTriangleMesh, EdgeOfThreeFacesIsNeverCollapsed)
{
	// Three fins sharing the edge 0-1; every other edge lies on a boundary that bends at 0 and 1.
	CMesh fins, out;
	Fill(fins, {0, 0, 0, 0, 0, 1, 1, 0, 0.5f, -1, 0.1f, 0.5f, 0, 1, 0.5f}, {0, 1, 2, 1, 0, 3, 0, 1, 4});
	SimplifyTriangleMesh(out, fins, 100.0f);
	const auto kept = Positions(out);
	EXPECT_TRUE(kept.count({0.f, 0.f, 0.f}));
	EXPECT_TRUE(kept.count({0.f, 0.f, 1.f}));
}
