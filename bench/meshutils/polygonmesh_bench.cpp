// The map road of the polygon mesh: 200,004 brush quads (33,334 boxes, each face with its own four corners as
// map brushes arrive) built from face arrays and welded at 0.001, against a floor measured in the same run:
// every directed edge into an open-addressed table, a k-d tree over the corners and one box query per corner.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>

#include <plinth0/hashes.h>
#include <plinth0/vertexkdtree.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
constexpr int kBoxes = 33334;
constexpr int kFaces = kBoxes * 6;
constexpr float kWeld = 0.001f;

struct BoxBrushes_t
{
	CPolygonMeshComponentData m_Vertices;
	CPolygonMeshComponentData m_Corners{ComponentHandleWithListPointer_t{}, true};
	CPolygonMeshComponentData m_Faces;
	std::vector<int> m_Sizes;
	std::vector<int> m_VertexIndices;
	std::vector<int> m_CornerIndices;
	std::vector<float> m_Rows; // x, y, z per corner

	BoxBrushes_t()
	{
		static const int s_Corners[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
		const PolygonMeshStreamId_t idPosition = m_Vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		const PolygonMeshStreamId_t idTexcoord = m_Corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		m_Faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
		m_Vertices.ReserveElements(kFaces * 4);
		m_Corners.ReserveFaceVertexElements(kFaces * 4);
		for (int b = 0; b < kBoxes; ++b)
		{
			// Boxes of varied size on a grid, apart from each other.
			const Vector origin(float(b % 200) * 128.0f, float((b / 200) % 200) * 128.0f, float(b / 40000) * 128.0f);
			const Vector size(16.0f + float(b % 7) * 8.0f, 16.0f + float(b % 5) * 8.0f, 16.0f + float(b % 3) * 16.0f);
			for (const auto& face : s_Corners)
			{
				m_Sizes.push_back(4);
				for (int c : face)
				{
					const int n = m_Vertices.AppendElement(ComponentHandleWithListPointer_t{});
					const Vector p(origin.x + float(c & 1) * size.x, origin.y + float((c >> 1) & 1) * size.y,
						origin.z + float((c >> 2) & 1) * size.z);
					m_Vertices.GetStreamValues<Vector>(idPosition)[n] = p;
					m_Rows.insert(m_Rows.end(), {p.x, p.y, p.z});
					m_VertexIndices.push_back(n);
					const int nCorner = m_Corners.AddFaceVertexElement(ComponentHandleWithListPointer_t{});
					m_Corners.GetStreamValues<Vector2D>(idTexcoord)[nCorner] = Vector2D(p.x / 64.0f, p.y / 64.0f);
					m_CornerIndices.push_back(nCorner);
				}
				m_Faces.AppendElement(ComponentHandleWithListPointer_t{});
			}
		}
	}
};

// One brush's share of the inputs.
struct BrushInput_t
{
	CPolygonMeshComponentData m_Vertices;
	CPolygonMeshComponentData m_Corners{ComponentHandleWithListPointer_t{}, true};
	CPolygonMeshComponentData m_Faces;
	std::vector<int> m_Sizes = std::vector<int>(6, 4);
	std::vector<int> m_VertexIndices;
	std::vector<int> m_CornerIndices;
};

std::vector<std::unique_ptr<BrushInput_t>> SplitIntoBrushes(const BoxBrushes_t& all)
{
	std::vector<std::unique_ptr<BrushInput_t>> brushes;
	for (int b = 0; b < kBoxes; ++b)
	{
		auto pBrush = std::make_unique<BrushInput_t>();
		pBrush->m_Vertices.InitFromLayout(all.m_Vertices.GetStreamTable());
		pBrush->m_Corners.InitFaceVertexDataFromLayout(all.m_Corners.GetStreamTable(), all.m_Corners.m_SubdivisionTable);
		pBrush->m_Faces.InitFromLayout(all.m_Faces.GetStreamTable());
		for (int i = 0; i < 24; ++i)
		{
			pBrush->m_Vertices.AppendElement(ComponentHandleWithListPointer_t{});
			pBrush->m_Vertices.CopyElementFrom(i, all.m_Vertices, b * 24 + i);
			pBrush->m_Corners.AddFaceVertexElement(ComponentHandleWithListPointer_t{});
			pBrush->m_Corners.CopyFaceVertexElementFrom(i, all.m_Corners, b * 24 + i);
			pBrush->m_VertexIndices.push_back(i);
			pBrush->m_CornerIndices.push_back(i);
		}
		for (int f = 0; f < 6; ++f)
			pBrush->m_Faces.AppendElement(ComponentHandleWithListPointer_t{});
		brushes.push_back(std::move(pBrush));
	}
	return brushes;
}

const BoxBrushes_t& GetBrushes()
{
	static const BoxBrushes_t s_Brushes;
	return s_Brushes;
}

void BM_BuildAndWeldBrushQuads(benchmark::State& state)
{
	const BoxBrushes_t& input = GetBrushes();
	const char* pszMaterial = "brick/wall01";
	for (auto _ : state)
	{
		CPolygonMesh mesh;
		mesh.BuildFromFaceArrays(input.m_Vertices, input.m_Sizes.data(), kFaces, input.m_VertexIndices.data(),
			input.m_CornerIndices.data(), input.m_Corners, input.m_Faces, &pszMaterial, 1, nullptr);
		PolygonMeshHandleList_t vertices;
		mesh.GetTopology().GetAllVertices(vertices);
		mesh.MergeVerticesWithinDistance(vertices, kWeld, false, true, nullptr);
		if (mesh.GetVertexCount() != kBoxes * 8 || mesh.GetEdgeCount() != kBoxes * 12)
			state.SkipWithError("the weld did not close every box");
		benchmark::DoNotOptimize(mesh.GetFaceCount());
	}
	state.counters["faces/s"] = benchmark::Counter(double(kFaces) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same quads as the map road takes them: each brush its own mesh, built and welded, one after another.
void BM_BuildAndWeldEachBrush(benchmark::State& state)
{
	const BoxBrushes_t& input = GetBrushes();
	const char* pszMaterial = "brick/wall01";
	// Each brush's 24 corners as their own input sets, made before the timing.
	static std::vector<std::unique_ptr<BrushInput_t>> s_Brushes = SplitIntoBrushes(input);
	for (auto _ : state)
	{
		int nVertices = 0;
		for (const std::unique_ptr<BrushInput_t>& pBrush : s_Brushes)
		{
			CPolygonMesh mesh;
			mesh.BuildFromFaceArrays(pBrush->m_Vertices, pBrush->m_Sizes.data(), 6, pBrush->m_VertexIndices.data(),
				pBrush->m_CornerIndices.data(), pBrush->m_Corners, pBrush->m_Faces, &pszMaterial, 1, nullptr);
			PolygonMeshHandleList_t vertices;
			mesh.GetTopology().GetAllVertices(vertices);
			mesh.MergeVerticesWithinDistance(vertices, kWeld, false, true, nullptr);
			nVertices += mesh.GetVertexCount();
		}
		if (nVertices != kBoxes * 8)
			state.SkipWithError("the weld did not close every box");
	}
	state.counters["faces/s"] = benchmark::Counter(double(kFaces) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The build alone, to show how the road's time splits between building and welding.
void BM_BuildBrushQuads(benchmark::State& state)
{
	const BoxBrushes_t& input = GetBrushes();
	const char* pszMaterial = "brick/wall01";
	for (auto _ : state)
	{
		CPolygonMesh mesh;
		mesh.BuildFromFaceArrays(input.m_Vertices, input.m_Sizes.data(), kFaces, input.m_VertexIndices.data(),
			input.m_CornerIndices.data(), input.m_Corners, input.m_Faces, &pszMaterial, 1, nullptr);
		benchmark::DoNotOptimize(mesh.GetFaceCount());
	}
	state.counters["faces/s"] = benchmark::Counter(double(kFaces) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Floor: the least any build-and-weld does: each directed edge once into an open-addressed table, a k-d tree
// over every corner and one box query per corner.
void BM_Floor_EdgeTableAndKdTree(benchmark::State& state)
{
	const BoxBrushes_t& input = GetBrushes();
	const int nCorners = int(input.m_VertexIndices.size());
	for (auto _ : state)
	{
		size_t nBuckets = 1;
		while (nBuckets < size_t(nCorners) * 2)
			nBuckets <<= 1;
		std::vector<uint64_t> table(nBuckets, ~uint64_t(0));
		for (int f = 0; f < kFaces; ++f)
		{
			for (int j = 0; j < 4; ++j)
			{
				const uint64_t a = uint32_t(input.m_VertexIndices[size_t(f * 4 + j)]);
				const uint64_t b = uint32_t(input.m_VertexIndices[size_t(f * 4 + (j + 1) % 4)]);
				const uint64_t key = (a << 32) | b;
				size_t i = size_t(HashIntWang64(key)) & (nBuckets - 1);
				while (table[i] != ~uint64_t(0) && table[i] != key)
					i = (i + 1) & (nBuckets - 1);
				table[i] = key;
			}
		}
		CVertexKDTree tree;
		tree.BuildMidpoint(input.m_Rows.data(), nCorners, 3);
		CUtlVector<int> hits;
		int nHits = 0;
		for (int v = 0; v < nCorners; ++v)
		{
			const float* p = &input.m_Rows[size_t(v) * 3];
			const float vMin[3] = {p[0] - kWeld, p[1] - kWeld, p[2] - kWeld};
			const float vMax[3] = {p[0] + kWeld, p[1] + kWeld, p[2] + kWeld};
			tree.FindVertsInBox(vMin, vMax, hits);
			nHits += hits.Count();
		}
		benchmark::DoNotOptimize(nHits);
		benchmark::DoNotOptimize(table.data());
	}
	state.counters["faces/s"] = benchmark::Counter(double(kFaces) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// One many-sided brush of loose sides welded at 0.001: a band of n quads around a ring closed at both ends by fans
// of n triangles (3n sides, each with its own corners). The two fan tips are each shared by n sides, met out of ring
// order, so the time per side shows how a weld's cost grows with the fan it joins into.
struct FanBrushInput_t
{
	CPolygonMeshComponentData m_Vertices;
	CPolygonMeshComponentData m_Corners{ComponentHandleWithListPointer_t{}, true};
	CPolygonMeshComponentData m_Faces;
	std::vector<int> m_Sizes;
	std::vector<int> m_VertexIndices;

	explicit FanBrushInput_t(int n)
	{
		const PolygonMeshStreamId_t idPosition = m_Vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		m_Faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
		const auto ring = [n](int i, float z) {
			const float a = 6.2831853f * float(i % n) / float(n);
			return Vector(256.0f * std::cos(a), 256.0f * std::sin(a), z);
		};
		const auto add = [&](std::initializer_list<Vector> loop) {
			m_Sizes.push_back(int(loop.size()));
			for (const Vector& p : loop)
			{
				const int v = m_Vertices.AppendElement(ComponentHandleWithListPointer_t{});
				m_Vertices.GetStreamValues<Vector>(idPosition)[v] = p;
				m_VertexIndices.push_back(v);
				m_Corners.AddFaceVertexElement(ComponentHandleWithListPointer_t{});
			}
			m_Faces.AppendElement(ComponentHandleWithListPointer_t{});
		};
		const Vector bottom(0.0f, 0.0f, -32.0f), top(0.0f, 0.0f, 96.0f);
		for (int i = 0; i < n; ++i)
		{
			add({ring(i, 0.0f), ring(i + 1, 0.0f), ring(i + 1, 64.0f), ring(i, 64.0f)});
			add({ring(i + 1, 0.0f), ring(i, 0.0f), bottom});
			add({ring(i, 64.0f), ring(i + 1, 64.0f), top});
		}
	}
};

void BM_WeldManySidedBrush(benchmark::State& state)
{
	const int n = int(state.range(0));
	const FanBrushInput_t input(n);
	std::vector<int> corners(input.m_VertexIndices.size());
	for (size_t i = 0; i < corners.size(); ++i)
		corners[i] = int(i);
	const char* pszMaterial = "brick/wall01";
	for (auto _ : state)
	{
		state.PauseTiming();
		CPolygonMesh mesh;
		mesh.BuildFromFaceArrays(input.m_Vertices, input.m_Sizes.data(), int(input.m_Sizes.size()),
			input.m_VertexIndices.data(), corners.data(), input.m_Corners, input.m_Faces, &pszMaterial, 1, nullptr);
		PolygonMeshHandleList_t vertices;
		mesh.GetTopology().GetAllVertices(vertices);
		state.ResumeTiming();
		mesh.MergeVerticesWithinDistance(vertices, kWeld, false, true, nullptr);
		state.PauseTiming();
		if (mesh.GetVertexCount() != 2 * n + 2 || mesh.GetFaceCount() != 3 * n)
			state.SkipWithError("the weld did not close the brush");
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(3 * n));
}
} // namespace

BENCHMARK(BM_WeldManySidedBrush)->Arg(64)->Arg(256)->Arg(1024)->Arg(3072)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Floor_EdgeTableAndKdTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndWeldBrushQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildBrushQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndWeldEachBrush)->Unit(benchmark::kMillisecond);
