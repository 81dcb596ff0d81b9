// WeldVertices over 1,000,000 vertices (a terrain sheet stored as separate triangles, so most positions appear
// several times) against the floor of building the platform k-d tree over the same rows.
#include <benchmark/benchmark.h>

#include <meshutils/mesh.h>

#include <plinth0/vertexkdtree.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kVertexCount = 999999; // 333,333 triangles

struct Sheet
{
	Sheet()
	{
		// Triangles of a 409 x 409 quad grid with a gentle height field, each triangle with its own three vertices.
		const int side = 409;
		rows.reserve(size_t(kVertexCount) * 3);
		auto push = [&](int x, int y) {
			const float fx = float(x), fy = float(y);
			rows.insert(rows.end(), {fx, fy, 4.0f * std::sin(fx * 0.05f) * std::cos(fy * 0.07f)});
		};
		for (int q = 0; int(rows.size()) < kVertexCount * 3; ++q)
		{
			const int x = q % side, y = (q / side) % side;
			push(x, y);
			push(x + 1, y);
			push(x + 1, y + 1);
			if (int(rows.size()) >= kVertexCount * 3)
				break;
			push(x, y);
			push(x + 1, y + 1);
			push(x, y + 1);
		}
		rows.resize(size_t(kVertexCount) * 3);
	}
	std::vector<float> rows;
};

const Sheet& GetSheet()
{
	static const Sheet s_Sheet;
	return s_Sheet;
}

void Fill(CMesh& mesh, const Sheet& sheet)
{
	mesh.AllocateMesh(kVertexCount, kVertexCount, 3, nullptr, 0);
	std::memcpy(mesh.m_pVertices, sheet.rows.data(), sheet.rows.size() * sizeof(float));
	for (int i = 0; i < kVertexCount; ++i)
		mesh.m_pIndices[i] = i;
}

void BM_WeldVertices(benchmark::State& state)
{
	const Sheet& sheet = GetSheet();
	int removed = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		CMesh mesh;
		Fill(mesh, sheet);
		state.ResumeTiming();
		removed = mesh.WeldVertices(1.0f / 32.0f, nullptr);
		benchmark::DoNotOptimize(mesh.m_pVertices);
	}
	state.counters["removed"] = removed;
	state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_WeldVertices)->Unit(benchmark::kMillisecond);

// Floor: the k-d tree build that the weld runs once over the same rows.
void BM_Floor_VertexKDTreeBuild(benchmark::State& state)
{
	const Sheet& sheet = GetSheet();
	for (auto _ : state)
	{
		CVertexKDTree tree;
		tree.BuildMidpoint(sheet.rows.data(), kVertexCount, 3);
		benchmark::DoNotOptimize(tree.Count());
	}
	state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_Floor_VertexKDTreeBuild)->Unit(benchmark::kMillisecond);
// Rows piled on one position (a tube of no thickness), and rows most of whose positions are NaN: the weld's cost per
// row should stay flat as the pile grows. Sizes 1,000 to 100,000 rows.
void FillPile(CMesh& mesh, int n, bool bNaN)
{
	mesh.AllocateMesh(n, 0, 3, nullptr, 0);
	for (int v = 0; v < n; ++v)
	{
		float* row = mesh.Vertex(v);
		const bool nan = bNaN && v % 8 != 1;
		row[0] = nan ? std::nanf("") : 4.0f + float(v % 64) * (bNaN ? 0.5f : 0.0f);
		row[1] = -2.0f;
		row[2] = 0.5f;
	}
}

void BM_WeldPile(benchmark::State& state)
{
	const int n = int(state.range(0));
	const bool bNaN = state.range(1) != 0;
	CMesh input;
	FillPile(input, n, bNaN);
	const float tolerances[3] = {1.0f / 32.0f, 1.0f / 32.0f, 1.0f / 32.0f};
	int removed = 0;
	for (auto _ : state)
	{
		CMesh out;
		removed = out.WeldFrom(input, tolerances, 3, nullptr);
		benchmark::DoNotOptimize(out.m_pVertices);
	}
	state.counters["removed"] = removed;
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WeldPile)
	->ArgNames({"rows", "nan"})
	->Args({1000, 0})
	->Args({10000, 0})
	->Args({100000, 0})
	->Args({1000, 1})
	->Args({10000, 1})
	->Args({100000, 1})
	->Unit(benchmark::kMillisecond);
} // namespace
