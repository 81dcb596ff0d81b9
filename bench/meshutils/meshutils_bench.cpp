// WeldVertices over 1,000,000 vertices (a terrain sheet stored as separate triangles, so most positions appear
// several times) beside building the platform k-d tree over the same rows (the tree the weld asks only for rows
// whose answer depends on its order); welding and simplification beside an outside mesh library (meshoptimizer),
// the floor a user would compare with, on a height field and a sphere at three sizes; simplification of flat fans
// around one hub at four sizes.
#include "benchshapes.h"

#include <benchmark/benchmark.h>

#include <meshutils/mesh.h>
#include <meshutils/meshsimplify.h>

#include <plinth0/vertexkdtree.h>

#include <meshoptimizer.h>

#include <cfloat>
#include <chrono>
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

// The k-d tree build over the same rows: what every weld paid before it asked the tree only for ambiguous rows.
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

double Seconds(std::chrono::steady_clock::time_point from)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

BenchShape_t ShapeOf(int shape, int size)
{
	return shape == 0 ? MakeHeightField(size) : MakeSphere(size);
}

void FillMesh(CMesh& mesh, const BenchShape_t& shape)
{
	mesh.AllocateMesh(shape.VertexCount(), int(shape.m_Indices.size()), 3, nullptr, 0);
	std::memcpy(mesh.m_pVertices, shape.m_Positions.data(), shape.m_Positions.size() * sizeof(float));
	for (size_t i = 0; i < shape.m_Indices.size(); ++i)
		mesh.m_pIndices[i] = int32(shape.m_Indices[i]);
}

BenchShape_t ShapeOfMesh(const CMesh& mesh)
{
	BenchShape_t shape;
	shape.m_Positions.assign(mesh.m_pVertices, mesh.m_pVertices + size_t(mesh.m_nVertexCount) * 3);
	shape.m_Indices.assign(mesh.m_pIndices, mesh.m_pIndices + mesh.m_nIndexCount);
	return shape;
}

uint32_t Digest(const BenchShape_t& shape)
{
	uint32_t h = 2166136261u;
	auto add = [&h](const void* data, size_t bytes) {
		for (size_t i = 0; i < bytes; ++i)
			h = (h ^ static_cast<const unsigned char*>(data)[i]) * 16777619u;
	};
	add(shape.m_Positions.data(), shape.m_Positions.size() * sizeof(float));
	add(shape.m_Indices.data(), shape.m_Indices.size() * sizeof(uint32_t));
	return h & 0xFFFFFF; // exact in a counter's double, and short enough to read
}

// The outside library's weld of bit-equal rows: the remap, then the welded rows and indices.
BenchShape_t MeshoptWeld(const BenchShape_t& soup)
{
	const size_t n = soup.m_Indices.size();
	std::vector<unsigned int> remap(size_t(soup.VertexCount()));
	const size_t unique = meshopt_generateVertexRemap(remap.data(), soup.m_Indices.data(), n, soup.m_Positions.data(),
		size_t(soup.VertexCount()), 3 * sizeof(float));
	BenchShape_t out;
	out.m_Positions.resize(unique * 3);
	out.m_Indices.resize(n);
	meshopt_remapVertexBuffer(out.m_Positions.data(), soup.m_Positions.data(), size_t(soup.VertexCount()),
		3 * sizeof(float), remap.data());
	meshopt_remapIndexBuffer(out.m_Indices.data(), soup.m_Indices.data(), n, remap.data());
	return out;
}

// WeldVertices at 1/32 on a triangle soup beside the outside library's weld of the same rows. Both must give the
// same rows and indices (the shapes' distinct positions lie far more than the tolerance apart) before anything is
// timed. Each iteration times both, so x_floor compares them under the same load.
void WeldSoupBesideMeshopt(benchmark::State& state, const BenchShape_t& soup)
{
	{
		CMesh mesh;
		FillMesh(mesh, soup);
		mesh.WeldVertices(1.0f / 32.0f, nullptr);
		const BenchShape_t floor = MeshoptWeld(soup);
		const BenchShape_t ours = ShapeOfMesh(mesh);
		if (ours.m_Positions != floor.m_Positions || ours.m_Indices != floor.m_Indices)
		{
			state.SkipWithError("the weld differs from the outside library's");
			return;
		}
		state.counters["rows"] = double(soup.VertexCount());
		state.counters["welded"] = double(ours.VertexCount());
	}
	double oursTotal = 0.0, floorTotal = 0.0;
	for (auto _ : state)
	{
		CMesh mesh;
		FillMesh(mesh, soup);
		auto start = std::chrono::steady_clock::now();
		mesh.WeldVertices(1.0f / 32.0f, nullptr);
		benchmark::DoNotOptimize(mesh.m_pVertices);
		const double ours = Seconds(start);
		start = std::chrono::steady_clock::now();
		const BenchShape_t floor = MeshoptWeld(soup);
		benchmark::DoNotOptimize(floor.m_Positions.data());
		floorTotal += Seconds(start);
		oursTotal += ours;
		state.SetIterationTime(ours);
	}
	state.counters["floor_ms"] = 1e3 * floorTotal / double(state.iterations());
	state.counters["x_floor"] = floorTotal > 0.0 ? oursTotal / floorTotal : 0.0;
	state.SetItemsProcessed(state.iterations() * soup.VertexCount());
}

void BM_WeldBesideMeshopt(benchmark::State& state)
{
	WeldSoupBesideMeshopt(state, MakeSoup(ShapeOf(int(state.range(0)), int(state.range(1)))));
}
BENCHMARK(BM_WeldBesideMeshopt)
	->ArgNames({"sphere", "size"})
	->Args({0, 128})
	->Args({0, 256})
	->Args({0, 512})
	->Args({1, 48})
	->Args({1, 96})
	->Args({1, 192})
	->UseManualTime()
	->Unit(benchmark::kMillisecond);

// The 48 x 48 cube-sphere soup shrunk until neighbouring positions lie only a few tolerances (1/32) apart, so that
// the weld's search meets many representatives near every row.
void BM_WeldDenseBesideMeshopt(benchmark::State& state)
{
	BenchShape_t soup = MakeSoup(MakeSphere(48));
	// The sphere's neighbouring positions lie about 2 apart.
	const float scale = float(state.range(0)) / 32.0f / 2.0f;
	for (float& f : soup.m_Positions)
		f *= scale;
	WeldSoupBesideMeshopt(state, soup);
}
BENCHMARK(BM_WeldDenseBesideMeshopt)
	->ArgNames({"spacing"})
	->Arg(3)
	->Arg(6)
	->Arg(12)
	->Arg(24)
	->UseManualTime()
	->Unit(benchmark::kMillisecond);

// Ours runs in one of three ways: within a squared error bound of 0.01 (no collapse budget); with a budget of
// collapses that leaves about a quarter of the triangles and a bound that never stops it (the largest float); or
// with that budget and a bound of 0.1. The outside library gets ours' triangle count as its target and no error
// bound. The shape and valence penalties of ours grow with the bound, so the second way shows what they do to the
// error when they outweigh the quadrics.
constexpr float kSimplifyError = 0.01f;

void SimplifyOurs(CMesh& out, const CMesh& in, int nMode)
{
	const int budget = in.m_nVertexCount * 3 / 4;
	if (nMode == 1)
		SimplifyTriangleMesh(out, in, FLT_MAX, budget);
	else if (nMode == 2)
		SimplifyTriangleMesh(out, in, 0.1f, budget);
	else
		SimplifyTriangleMesh(out, in, kSimplifyError);
}

BenchShape_t MeshoptSimplify(const BenchShape_t& shape, size_t targetIndexCount)
{
	BenchShape_t out;
	out.m_Positions = shape.m_Positions;
	out.m_Indices.resize(shape.m_Indices.size());
	const size_t count = meshopt_simplify(out.m_Indices.data(), shape.m_Indices.data(), shape.m_Indices.size(),
		shape.m_Positions.data(), size_t(shape.VertexCount()), 3 * sizeof(float), targetIndexCount, 1.0f, 0, nullptr);
	out.m_Indices.resize(count);
	return out;
}

// SimplifyTriangleMesh (in each of the three ways) beside the outside library's simplifier brought to the same
// triangle count. Before timing, each result is measured against the original surface (two-sided RMS and maximum
// distance); the counters give both and their ratio, ours / floor.
void BM_SimplifyBesideMeshopt(benchmark::State& state)
{
	const BenchShape_t shape = ShapeOf(int(state.range(0)), int(state.range(1)));
	const int nMode = int(state.range(2));
	CMesh input;
	FillMesh(input, shape);
	size_t target = 0;
	{
		CMesh out;
		SimplifyOurs(out, input, nMode);
		const BenchShape_t ours = ShapeOfMesh(out);
		target = ours.m_Indices.size();
		const BenchShape_t floor = MeshoptSimplify(shape, target);
		const SurfaceDeviation_t oursError = MeasureDeviation(shape, ours);
		const SurfaceDeviation_t floorError = MeasureDeviation(shape, floor);
		state.counters["tris_in"] = double(shape.TriangleCount());
		state.counters["tris_ours"] = double(ours.TriangleCount());
		state.counters["tris_floor"] = double(floor.TriangleCount());
		state.counters["rms_ours"] = oursError.m_flRms;
		state.counters["rms_floor"] = floorError.m_flRms;
		state.counters["max_ours"] = oursError.m_flMax;
		state.counters["max_floor"] = floorError.m_flMax;
		state.counters["x_rms"] = floorError.m_flRms > 0.0 ? oursError.m_flRms / floorError.m_flRms : 0.0;
		// A digest of ours' output, so that a change meant to keep the result can be seen to keep it.
		state.counters["digest_ours"] = double(Digest(ours));
	}
	double oursTotal = 0.0, floorTotal = 0.0;
	for (auto _ : state)
	{
		CMesh out;
		auto start = std::chrono::steady_clock::now();
		SimplifyOurs(out, input, nMode);
		benchmark::DoNotOptimize(out.m_pIndices);
		const double ours = Seconds(start);
		start = std::chrono::steady_clock::now();
		const BenchShape_t floor = MeshoptSimplify(shape, target);
		benchmark::DoNotOptimize(floor.m_Indices.data());
		floorTotal += Seconds(start);
		oursTotal += ours;
		state.SetIterationTime(ours);
	}
	state.counters["floor_ms"] = 1e3 * floorTotal / double(state.iterations());
	state.counters["x_floor"] = floorTotal > 0.0 ? oursTotal / floorTotal : 0.0;
	state.SetItemsProcessed(state.iterations() * shape.TriangleCount());
}
BENCHMARK(BM_SimplifyBesideMeshopt)
	->ArgNames({"sphere", "size", "mode"})
	->ArgsProduct({{0}, {64, 128, 256}, {0, 1, 2}})
	->ArgsProduct({{1}, {24, 48, 96}, {0, 1, 2}})
	->UseManualTime()
	->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// A flat disc of `rim` triangles around one hub vertex of radius 100 (a cylinder cap's centre): at 2,000 rim vertices
// and more the rim's turn per vertex passes the straight-boundary test, and every rim collapse re-costs all the hub's
// edges, each over all the hub's faces.
void FillFan(CMesh& mesh, int rim)
{
	constexpr double kRadius = 100.0;
	mesh.AllocateMesh(rim + 1, rim * 3, 3, nullptr, 0);
	mesh.m_pVertices[0] = mesh.m_pVertices[1] = mesh.m_pVertices[2] = 0.0f;
	for (int i = 0; i < rim; ++i)
	{
		const double angle = 2.0 * M_PI * double(i) / double(rim);
		float* p = mesh.m_pVertices + 3 * size_t(i + 1);
		p[0] = float(kRadius * std::cos(angle));
		p[1] = float(kRadius * std::sin(angle));
		p[2] = 0.0f;
		mesh.m_pIndices[3 * i] = 0;
		mesh.m_pIndices[3 * i + 1] = i + 1;
		mesh.m_pIndices[3 * i + 2] = (i + 1) % rim + 1;
	}
}

// SimplifyTriangleMesh within 0.01 on fans of growing rim, stopped after `collapses` collapses (0: the set-up and
// first costing alone; a whole run of 2,000 rim vertices makes about 900 collapses in about a minute). The
// difference between the two budgets, over the collapses made, is the cost of one collapse at that hub degree; the
// counters give the collapses made and a digest of the result.
void BM_SimplifyFan(benchmark::State& state)
{
	const int rim = int(state.range(0));
	const int budget = int(state.range(1));
	CMesh input;
	FillFan(input, rim);
	{
		CMesh out;
		SimplifyTriangleMesh(out, input, kSimplifyError, budget);
		state.counters["collapses"] = double(input.m_nVertexCount - out.m_nVertexCount);
		state.counters["digest_ours"] = double(Digest(ShapeOfMesh(out)));
	}
	for (auto _ : state)
	{
		CMesh out;
		SimplifyTriangleMesh(out, input, kSimplifyError, budget);
		benchmark::DoNotOptimize(out.m_pIndices);
	}
	state.SetItemsProcessed(state.iterations() * rim);
}
BENCHMARK(BM_SimplifyFan)
	->ArgNames({"rim", "collapses"})
	->ArgsProduct({{1000, 2000, 4000, 8000}, {0, 16}})
	->Unit(benchmark::kMillisecond);
} // namespace
