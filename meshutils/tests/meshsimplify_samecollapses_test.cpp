// The simplifier keeps vertex and edge flags, face shapes, face terms, link tests and targets between collapses; it
// must make exactly the collapses of the plain form that measures everything afresh, so the two results are compared
// byte for byte, on surfaces with boundaries, folds, fins and vertices of high valence.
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

// A gently domed disc of `spokes` sectors and `rings` rings around a centre of valence `spokes`, with one quad
// halfway out replaced by a fan of four triangles around a slightly raised vertex of valence 4.
Surface_t Fan(int spokes, int rings)
{
	Surface_t s;
	s.m_Positions.insert(s.m_Positions.end(), {0.0f, 0.0f, 1.0f});
	for (int r = 1; r <= rings; ++r)
	{
		for (int k = 0; k < spokes; ++k)
		{
			const double angle = 6.283185307179586 * k / spokes;
			const double radius = r * (1.0 + 0.05 * (k % 3));
			s.m_Positions.insert(s.m_Positions.end(), {float(radius * std::cos(angle)), float(radius * std::sin(angle)),
				float(1.0 - 0.02 * radius * radius)});
		}
	}
	auto at = [&](int r, int k) { return r == 0 ? 0 : 1 + (r - 1) * spokes + (k % spokes); };
	for (int k = 0; k < spokes; ++k)
		s.m_Indices.insert(s.m_Indices.end(), {0, at(1, k), at(1, k + 1)});
	for (int r = 1; r < rings; ++r)
	{
		for (int k = 0; k < spokes; ++k)
		{
			if (r == rings / 2 && k == 0)
				continue; // left to the fan below
			s.m_Indices.insert(s.m_Indices.end(), {at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k), at(r + 1, k + 1),
				at(r, k + 1)});
		}
	}
	// The left-out quad's fan.
	const int r = rings / 2;
	const int corners[4] = {at(r, 0), at(r + 1, 0), at(r + 1, 1), at(r, 1)};
	const int hub = int(s.m_Positions.size() / 3);
	float centre[3] = {};
	for (int c : corners)
	{
		for (int k = 0; k < 3; ++k)
			centre[k] += 0.25f * s.m_Positions[size_t(c) * 3 + k];
	}
	s.m_Positions.insert(s.m_Positions.end(), {centre[0], centre[1], centre[2] + 0.05f});
	for (int k = 0; k < 4; ++k)
		s.m_Indices.insert(s.m_Indices.end(), {hub, corners[k], corners[(k + 1) % 4]});
	return s;
}

// An (n + 1) x (2n + 1) wavy sheet folded flat onto itself along its middle row: the fold's edges join faces whose
// normals point opposite ways, which the simplifier treats as boundary.
// One hub of `rim` triangles over a straight rim (a cone's tip pressed flat, a terrain pole cut open), the rim's
// points a little uneven in spacing and height so that the collapses along it are ordered; the hub stands
// `height` above the rim's plane.
Surface_t StraightRimFan(int rim, float height)
{
	Surface_t s;
	s.m_Positions.insert(s.m_Positions.end(), {0.5f * float(rim), 12.0f, height});
	for (int i = 0; i <= rim; ++i)
		s.m_Positions.insert(s.m_Positions.end(), {float(i) + 0.1f * float(i * 7 % 5), 0.0f, 0.0f});
	for (int i = 0; i < rim; ++i)
		s.m_Indices.insert(s.m_Indices.end(), {0, i + 2, i + 1});
	return s;
}

Surface_t FoldedSheet(int n)
{
	Surface_t s;
	for (int y = 0; y <= 2 * n; ++y)
	{
		const int fy = y <= n ? y : 2 * n - y;
		for (int x = 0; x <= n; ++x)
			s.m_Positions.insert(s.m_Positions.end(), {float(x), float(fy), 0.5f * std::sin(float(x) * 0.5f)});
	}
	for (int y = 0; y < 2 * n; ++y)
	{
		for (int x = 0; x < n; ++x)
		{
			const int v = y * (n + 1) + x;
			s.m_Indices.insert(s.m_Indices.end(), {v, v + 1, v + n + 2, v, v + n + 2, v + n + 1});
		}
	}
	return s;
}

// A wavy grid with a fin standing on every `every`-th quad's diagonal: that edge has three faces.
Surface_t FinnedGrid(int n, int every)
{
	Surface_t s = WavyGrid(n, 1.5f, 0.1f, 0, 3);
	for (int y = 0; y < n; ++y)
	{
		for (int x = 0; x < n; ++x)
		{
			if ((y * n + x) % every != every / 2)
				continue;
			const int v = y * (n + 1) + x;
			const int top = int(s.m_Positions.size() / 3);
			const float* p = &s.m_Positions[size_t(v) * 3];
			s.m_Positions.insert(s.m_Positions.end(), {p[0] + 0.5f, p[1] + 0.5f, p[2] + 2.0f});
			s.m_Indices.insert(s.m_Indices.end(), {v, v + n + 2, top});
		}
	}
	return s;
}

// A wavy grid with two faces on repeated corners beside every `every`-th quad: (v, v, v + 1) and (v, w, w) for its
// corner v and the corner w above it. Their tests are the simplifier's scalar ones where the moved vertex holds two
// corners; where it holds one, the other two share a point.
Surface_t GridWithRepeatedCorners(int n, int every)
{
	Surface_t s = WavyGrid(n, 1.0f, 0.2f, 0, 4);
	for (int y = 0; y < n; ++y)
	{
		for (int x = 0; x < n; ++x)
		{
			if ((y * n + x) % every != every / 2)
				continue;
			const int v = y * (n + 1) + x, w = v + n + 1;
			s.m_Indices.insert(s.m_Indices.end(), {v, v, v + 1, v, w, w});
		}
	}
	return s;
}

// Moves every coordinate by up to +-amount, by a fixed integer hash of its place and the seed.
Surface_t Jittered(Surface_t s, float amount, uint32 seed)
{
	for (size_t i = 0; i < s.m_Positions.size(); ++i)
	{
		uint32 h = uint32(i) * 2654435761u ^ seed * 2246822519u;
		h ^= h >> 15;
		h *= 2246822519u;
		h ^= h >> 13;
		s.m_Positions[i] += amount * (float(h & 0xFFFFu) / 32767.5f - 1.0f);
	}
	return s;
}

void Fill(CMesh& mesh, const Surface_t& s)
{
	mesh.AllocateMesh(int(s.m_Positions.size() / 3), int(s.m_Indices.size()), 3, nullptr, 0);
	std::memcpy(mesh.m_pVertices, s.m_Positions.data(), s.m_Positions.size() * sizeof(float));
	std::memcpy(mesh.m_pIndices, s.m_Indices.data(), s.m_Indices.size() * sizeof(int));
}

// Simplifies the surface both ways; false when the results differ in any byte.
::testing::AssertionResult SameAsPlain(const Surface_t& s, float flMaxError, int nMaxCollapses, int* pIndexCount)
{
	CMesh input, ours, plain;
	Fill(input, s);
	SimplifyTriangleMesh(ours, input, flMaxError, nMaxCollapses);
	ReferenceSimplifyTriangleMesh(plain, input, flMaxError, nMaxCollapses);
	*pIndexCount = ours.m_nIndexCount;
	if (ours.m_nVertexCount != plain.m_nVertexCount || ours.m_nIndexCount != plain.m_nIndexCount)
	{
		return ::testing::AssertionFailure() << ours.m_nVertexCount << " vertices and " << ours.m_nIndexCount
											 << " indices, the plain form " << plain.m_nVertexCount << " and "
											 << plain.m_nIndexCount;
	}
	if (std::memcmp(ours.m_pVertices, plain.m_pVertices, sizeof(float) * 3 * size_t(ours.m_nVertexCount)) != 0)
		return ::testing::AssertionFailure() << "the positions differ";
	if (std::memcmp(ours.m_pIndices, plain.m_pIndices, sizeof(int) * size_t(ours.m_nIndexCount)) != 0)
		return ::testing::AssertionFailure() << "the indices differ";
	return ::testing::AssertionSuccess();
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
		{"fans of valence 24 and 4", Fan(24, 8)},
		{"fans of valence 18 and 4", Fan(18, 6)},
		{"fans of valence 64 and 4", Fan(64, 6)},
		{"flat fan of 80 over a straight rim", StraightRimFan(80, 0.0f)},
		{"raised fan of 80 over a straight rim", StraightRimFan(80, 30.0f)},
		{"folded sheet", FoldedSheet(12)},
		// Collapses beside the fold turn faces on it, so that its edges stop being boundary or start again.
		{"jittered folded sheet", Jittered(FoldedSheet(8), 0.04f, 12)},
		{"grid with fins", FinnedGrid(16, 9)},
		{"grid with faces on repeated corners", GridWithRepeatedCorners(16, 7)},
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
			const int vertexCount = int(c.m_Surface.m_Positions.size() / 3);
			const int budget = run.m_nCollapseShare ? vertexCount * run.m_nCollapseShare / 8 : -1;
			int indexCount = 0;
			EXPECT_TRUE(SameAsPlain(c.m_Surface, run.m_flMaxError, budget, &indexCount));
			EXPECT_LT(indexCount, int(c.m_Surface.m_Indices.size())); // the case simplifies at all
		}
	}
}

// A collapse changes the neighbours of its kept vertex and of the far ends of the removed vertex's edges, and with
// them which edges would pinch the surface. Small closed solids collapsed to the end run into such edges. In the
// jittered octahedron the first collapse leaves a triangular double pyramid whose equator edges' ends share three
// neighbours: an edge that kept its earlier link test would collapse there, where the plain form refuses.
TEST(SimplifyTriangleMesh, MakesThePlainFormsCollapsesOnSmallClosedSolids)
{
	Surface_t octahedron;
	octahedron.m_Positions = {0.999929488f, 0.0166588724f, 0.107537985f, -0.778719127f, 0.182243407f, -0.101496458f,
		-0.0714353323f, 0.935765386f, -0.260438204f, 0.104598254f, -1.12711263f, 0.103390366f, 0.245756149f,
		0.116418958f, 0.828031182f, -0.0924162418f, -0.0287256241f, -0.742283106f};
	octahedron.m_Indices = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
	struct Case_t
	{
		const char* m_pszName;
		Surface_t m_Surface;
	};
	const Case_t solids[] = {
		{"jittered octahedron", octahedron},
		{"sphere of 2 x 2 quads a side, jitter 6", Jittered(CubeSphere(2), 0.3f, 6)},
		{"sphere of 2 x 2 quads a side, jitter 16", Jittered(CubeSphere(2), 0.3f, 16)},
		{"sphere of 2 x 2 quads a side, jitter 44", Jittered(CubeSphere(2), 0.3f, 44)},
		{"sphere of 3 x 3 quads a side, jitter 21", Jittered(CubeSphere(3), 0.3f, 21)},
		{"sphere of 3 x 3 quads a side, jitter 103", Jittered(CubeSphere(3), 0.3f, 103)},
	};
	for (const Case_t& c : solids)
	{
		SCOPED_TRACE(c.m_pszName);
		int indexCount = 0;
		EXPECT_TRUE(SameAsPlain(c.m_Surface, FLT_MAX, -1, &indexCount));
		EXPECT_LT(indexCount, int(c.m_Surface.m_Indices.size()));
	}
}
