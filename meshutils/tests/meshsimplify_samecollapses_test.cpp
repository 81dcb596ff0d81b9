// The simplifier keeps vertex flags and face shapes between collapses; it must make exactly the collapses of the
// plain form that measures everything afresh, so the two results are compared byte for byte.
#include "meshsimplifyreference.h"

#include <meshutils/meshsimplify.h>

#include <meshutils/mesh.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Surface_t
{
	std::vector<float> m_Positions;
	std::vector<int> m_Indices;
};

// An n x n grid over [0, n]^2, heights from waves of the given amplitude and jitter, with every `hole`-th quad left
// out (0: none), so that the mesh has inner boundaries too.
Surface_t WavyGrid(int n, float amplitude, float jitter, int hole, uint32 seed)
{
	std::mt19937 rng(seed);
	std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
	Surface_t s;
	for (int y = 0; y <= n; ++y)
	{
		for (int x = 0; x <= n; ++x)
		{
			const float z = amplitude * std::sin(float(x) * 0.4f) * std::cos(float(y) * 0.3f) + jitter * noise(rng);
			s.m_Positions.insert(s.m_Positions.end(), {float(x), float(y), z});
		}
	}
	for (int y = 0; y < n; ++y)
	{
		for (int x = 0; x < n; ++x)
		{
			if (hole > 0 && (y * n + x) % hole == hole / 2)
				continue;
			const int v = y * (n + 1) + x;
			s.m_Indices.insert(s.m_Indices.end(), {v, v + 1, v + n + 2, v, v + n + 2, v + n + 1});
		}
	}
	return s;
}

// A closed surface: a cube of 6 x n x n quads pushed out onto a sphere, shared vertices on the cube's edges.
Surface_t CubeSphere(int n)
{
	Surface_t s;
	std::vector<int> vertexOf(size_t(n + 1) * (n + 1) * (n + 1), -1);
	auto vertex = [&](int x, int y, int z) {
		int& slot = vertexOf[(size_t(x) * (n + 1) + y) * (n + 1) + z];
		if (slot < 0)
		{
			slot = int(s.m_Positions.size() / 3);
			const double px = x - 0.5 * n, py = y - 0.5 * n, pz = z - 0.5 * n;
			const double scale = n / std::sqrt(px * px + py * py + pz * pz);
			s.m_Positions.insert(s.m_Positions.end(), {float(px * scale), float(py * scale), float(pz * scale)});
		}
		return slot;
	};
	for (int axis = 0; axis < 3; ++axis)
	{
		for (int side = 0; side <= n; side += n)
		{
			for (int v = 0; v < n; ++v)
			{
				for (int u = 0; u < n; ++u)
				{
					auto at = [&](int du, int dv) {
						int c[3];
						c[axis] = side;
						c[(axis + 1) % 3] = u + du;
						c[(axis + 2) % 3] = v + dv;
						return vertex(c[0], c[1], c[2]);
					};
					const int a = at(0, 0), b = at(1, 0), c = at(1, 1), d = at(0, 1);
					if (side > 0)
						s.m_Indices.insert(s.m_Indices.end(), {a, b, c, a, c, d});
					else
						s.m_Indices.insert(s.m_Indices.end(), {a, c, b, a, d, c});
				}
			}
		}
	}
	return s;
}

void Fill(CMesh& mesh, const Surface_t& s)
{
	mesh.AllocateMesh(int(s.m_Positions.size() / 3), int(s.m_Indices.size()), 3, nullptr, 0);
	std::memcpy(mesh.m_pVertices, s.m_Positions.data(), s.m_Positions.size() * sizeof(float));
	std::memcpy(mesh.m_pIndices, s.m_Indices.data(), s.m_Indices.size() * sizeof(int));
}
} // namespace

TEST(SimplifyTriangleMesh, MakesTheCollapsesOfThePlainForm)
{
	struct Case_t
	{
		const char* m_pszName;
		Surface_t m_Surface;
	};
	const Case_t surfaces[] = {
		{"flat grid", WavyGrid(14, 0.0f, 0.0f, 0, 1)},
		{"wavy grid", WavyGrid(20, 2.0f, 0.0f, 0, 1)},
		{"rough grid with holes", WavyGrid(20, 1.0f, 0.3f, 7, 2)},
		{"closed sphere", CubeSphere(8)},
	};
	struct Run_t
	{
		float m_flMaxError;
		int m_nCollapseShare; // of every 8 vertices, this many may collapse; 0: no budget
	};
	const Run_t runs[] = {{0.001f, 0}, {0.05f, 0}, {1.0f, 0}, {FLT_MAX, 6}, {FLT_MAX, 0}};
	for (const Case_t& c : surfaces)
	{
		for (const Run_t& run : runs)
		{
			SCOPED_TRACE(std::string(c.m_pszName) + " error " + std::to_string(run.m_flMaxError));
			CMesh input, ours, plain;
			Fill(input, c.m_Surface);
			const int budget = run.m_nCollapseShare ? input.m_nVertexCount * run.m_nCollapseShare / 8 : -1;
			SimplifyTriangleMesh(ours, input, run.m_flMaxError, budget);
			ReferenceSimplifyTriangleMesh(plain, input, run.m_flMaxError, budget);
			ASSERT_EQ(ours.m_nVertexCount, plain.m_nVertexCount);
			ASSERT_EQ(ours.m_nIndexCount, plain.m_nIndexCount);
			EXPECT_LT(ours.m_nIndexCount, input.m_nIndexCount); // the case simplifies at all
			EXPECT_EQ(std::memcmp(ours.m_pVertices, plain.m_pVertices, sizeof(float) * 3 * size_t(ours.m_nVertexCount)), 0);
			EXPECT_EQ(std::memcmp(ours.m_pIndices, plain.m_pIndices, sizeof(int) * size_t(ours.m_nIndexCount)), 0);
		}
	}
}
