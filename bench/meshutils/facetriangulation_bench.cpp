// Triangulating every face of a generated 100,000-face mesh (a rolling grid of quads; every tenth cell of the open
// bottom row is a pentagon) into welded, indexed triangles with their provenance, against a floor measured in the same run:
// the same polygons gathered, cut by TriangulatePolygon alone, plus a plain per-corner normal sum.
#include <benchmark/benchmark.h>

#include <mathlib/geometryqueries.h>
#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshtriangulate.h>
#include <meshutils/triangulatepolygon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kColumns = 400;
constexpr int kRows = 250; // 100,000 cells, one face each

struct GeneratedMesh_t
{
	CPolygonMesh m_Mesh;
	std::vector<FaceHandle_t> m_Faces;
	std::vector<std::vector<Vector>> m_Polygons; // the same faces as plain point loops

	GeneratedMesh_t()
	{
		m_Mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		const int nGrid = (kColumns + 1) * (kRows + 1);
		// Grid corners, then one extra vertex per cell for the pentagons.
		std::vector<VertexHandle_t> vertices(size_t(nGrid + kColumns * kRows));
		m_Mesh.AddVertices(int(vertices.size()), vertices.data());
		Vector* pPositions = m_Mesh.m_VertexData.GetStreamValues<Vector>(m_Mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
		const auto height = [](float x, float y) { return 8.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f); };
		for (int y = 0; y <= kRows; ++y)
		{
			for (int x = 0; x <= kColumns; ++x)
			{
				const float px = float(x) * 32.0f, py = float(y) * 32.0f;
				pPositions[m_Mesh.GetVertexDataIndex(vertices[size_t(y * (kColumns + 1) + x)])] = Vector(px, py, height(px, py));
			}
		}
		m_Faces.reserve(size_t(kColumns) * kRows);
		m_Polygons.reserve(size_t(kColumns) * kRows);
		std::vector<VertexHandle_t> loop;
		for (int y = 0; y < kRows; ++y)
		{
			for (int x = 0; x < kColumns; ++x)
			{
				const int v0 = y * (kColumns + 1) + x;
				loop = {vertices[size_t(v0)], vertices[size_t(v0 + 1)], vertices[size_t(v0 + kColumns + 2)], vertices[size_t(v0 + kColumns + 1)]};
				const int cell = y * kColumns + x;
				// Every tenth cell of the bottom row bulges its open bottom edge out through an extra corner.
				if (cell % 10 == 0 && y == 0)
				{
					const VertexHandle_t hExtra = vertices[size_t(nGrid + cell)];
					const float px = (float(x) + 0.5f) * 32.0f;
					pPositions[m_Mesh.GetVertexDataIndex(hExtra)] = Vector(px, -8.0f, height(px, -8.0f));
					loop.insert(loop.begin() + 1, hExtra);
				}
				FaceHandle_t hFace;
				if (!m_Mesh.AddFace(loop.data(), int(loop.size()), &hFace, nullptr))
					continue;
				m_Faces.push_back(hFace);
				std::vector<Vector> points;
				for (const VertexHandle_t& v : loop)
					points.push_back(pPositions[m_Mesh.GetVertexDataIndex(v)]);
				m_Polygons.push_back(std::move(points));
			}
		}
	}
};

const GeneratedMesh_t& Mesh()
{
	static const std::unique_ptr<GeneratedMesh_t> s_pMesh = std::make_unique<GeneratedMesh_t>();
	return *s_pMesh;
}

// Triangles every face must give: a loop of n corners cuts into n - 2.
int ExpectedTriangles(const GeneratedMesh_t& generated)
{
	int total = 0;
	for (const std::vector<Vector>& polygon : generated.m_Polygons)
		total += int(polygon.size()) - 2;
	return total;
}

void BM_TriangulateFaces(benchmark::State& state)
{
	const GeneratedMesh_t& generated = Mesh();
	CUtlVector<Vector> positions;
	CUtlVector<int32> indices;
	CUtlVector<FaceHandle_t> triangleFaces;
	CUtlVector<HalfEdgeHandle_t> corners;
	CUtlVector<int32> materials;
	// One checked run first: every face cut, three indices per triangle, each into the welded positions, and the
	// faces reported in the order given with their own triangle counts.
	{
		const int n = TriangulateFaces(generated.m_Mesh, TRIANGULATE_HONOUR_SUBDIVISION, generated.m_Faces.data(),
			int(generated.m_Faces.size()), &positions, &indices, &triangleFaces, &corners, nullptr, &materials);
		bool ok = n == ExpectedTriangles(generated) && indices.Count() == 3 * n && triangleFaces.Count() == n &&
			corners.Count() == 3 * n;
		for (int i = 0; ok && i < indices.Count(); ++i)
			ok = indices[i] >= 0 && indices[i] < positions.Count();
		for (int t = 0, face = 0; ok && face < int(generated.m_Faces.size()); ++face)
		{
			for (size_t k = 0; ok && k + 2 < generated.m_Polygons[size_t(face)].size(); ++k, ++t)
				ok = triangleFaces[t] == generated.m_Faces[size_t(face)];
		}
		if (!ok)
			return state.SkipWithError("the triangulation is not the one every face needs");
	}
	for (auto _ : state)
	{
		const int n = TriangulateFaces(generated.m_Mesh, TRIANGULATE_HONOUR_SUBDIVISION, generated.m_Faces.data(), int(generated.m_Faces.size()),
			&positions, &indices, &triangleFaces, &corners, nullptr, &materials);
		benchmark::DoNotOptimize(n);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(generated.m_Faces.size()));
	state.counters["faces"] = double(generated.m_Faces.size());
}

// Floor: the polygons cut one by one by TriangulatePolygon, and each face normal summed into its corners.
void BM_TriangulatePolygonFloor(benchmark::State& state)
{
	const GeneratedMesh_t& generated = Mesh();
	std::vector<int32> indices(16);
	std::vector<Vector> cornerNormals(size_t(generated.m_Mesh.GetVertexCount()));
	// The floor cuts the same faces into the same number of triangles.
	{
		int total = 0;
		for (const std::vector<Vector>& polygon : generated.m_Polygons)
		{
			Vector normal;
			float plane;
			PolygonNormalAndArea(polygon.data(), int(polygon.size()), normal, plane);
			total += TriangulatePolygon(polygon.data(), int(polygon.size()), normal, indices.data(), int(indices.size()));
		}
		if (total != 3 * ExpectedTriangles(generated))
			return state.SkipWithError("the floor does not cut every face");
	}
	for (auto _ : state)
	{
		int total = 0;
		size_t corner = 0;
		for (const std::vector<Vector>& polygon : generated.m_Polygons)
		{
			Vector normal;
			float plane;
			PolygonNormalAndArea(polygon.data(), int(polygon.size()), normal, plane);
			total += TriangulatePolygon(polygon.data(), int(polygon.size()), normal, indices.data(), int(indices.size()));
			for (size_t c = 0; c < polygon.size(); ++c)
				cornerNormals[(corner + c) % cornerNormals.size()] += normal;
			corner += polygon.size();
		}
		benchmark::DoNotOptimize(total);
		benchmark::DoNotOptimize(cornerNormals.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(generated.m_Polygons.size()));
}

// One polygon of n corners, a round cap (range 1 = 0) or a star whose every other corner lies inward (range 1 = 1),
// cut by TriangulatePolygon: how the ear clipping grows with the corner count.
void BM_TriangulateManyCornered(benchmark::State& state)
{
	const int n = int(state.range(0));
	const bool bStar = state.range(1) != 0;
	std::vector<Vector> polygon;
	for (int i = 0; i < n; ++i)
	{
		const float a = 6.2831853f * float(i) / float(n);
		const float r = bStar && (i & 1) ? 200.0f : 256.0f;
		polygon.push_back(Vector(r * std::cos(a), r * std::sin(a), 0.0f));
	}
	Vector normal;
	float plane;
	PolygonNormalAndArea(polygon.data(), n, normal, plane);
	std::vector<int32> indices(size_t(3 * (n - 2)));
	if (TriangulatePolygon(polygon.data(), n, normal, indices.data(), int(indices.size())) != int(indices.size()))
		return state.SkipWithError("the polygon was not cut whole");
	for (auto _ : state)
		benchmark::DoNotOptimize(TriangulatePolygon(polygon.data(), n, normal, indices.data(), int(indices.size())));
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
} // namespace

BENCHMARK(BM_TriangulatePolygonFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateFaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateManyCornered)->ArgsProduct({{16, 64, 256, 1024, 4096}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
