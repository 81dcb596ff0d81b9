#include <benchmark/benchmark.h>

#include <mathlib/latticedeformcontext.h>
#include <mathlib/pathcurve.h>

#include <vector>

namespace
{
constexpr int kPoints = 4096;

std::vector<Vector> LatticePoints()
{
	std::vector<Vector> pts(kPoints);
	uint32 s = 777;
	auto next = [&]
	{
		s = s * 1664525u + 1013904223u;
		return float(s >> 8) / float(1 << 24);
	};
	for (Vector& p : pts)
		p = Vector(next() * 120.0f - 10.0f, next() * 50.0f, next() * 20.0f);
	return pts;
}

// Deforming points through a 4 x 3 x 3 lattice with bent control points, per interpolation mode.
void BM_LatticeDeformPoint(benchmark::State& state)
{
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(100, 50, 20), false);
	lattice.SetNumDivisions(4, 3, 3);
	lattice.SetInterpolationMode(int(state.range(0)));
	for (int i = 0; i < lattice.GetControlPointCount(); ++i)
		lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector(0, 0, float(i % 5)));
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const CLatticeDeformContext context(&lattice, identity);
	const std::vector<Vector> pts = LatticePoints();
	for (auto _ : state)
	{
		for (const Vector& p : pts)
			benchmark::DoNotOptimize(context.DeformPoint(p));
	}
	state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LatticeDeformPoint)->DenseRange(0, 3);

// Floor for the above: the same loop copying its input.
void BM_LatticeDeformPointFloor(benchmark::State& state)
{
	const std::vector<Vector> pts = LatticePoints();
	for (auto _ : state)
	{
		for (const Vector& p : pts)
			benchmark::DoNotOptimize(p);
	}
	state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LatticeDeformPointFloor);

// Path evaluation on a 1000-point curve: a monotonic sweep (hint hits) against a scattered order.
void BM_PathCurveEvaluate(benchmark::State& state)
{
	std::vector<Vector> positions(1000);
	for (int i = 0; i < 1000; ++i)
		positions[i] = Vector(float(i) * 10.0f, float((i * 7) % 13), 0.0f);
	CPathCurve curve;
	curve.BuildFromPositions(positions.data(), 1000, PATH_INTERPOLATION_SPLINE);
	std::vector<float> xs(kPoints);
	for (int i = 0; i < kPoints; ++i)
		xs[i] = state.range(0) ? float((i * 2654435761u) % kPoints) / kPoints : float(i) / kPoints;
	for (auto _ : state)
	{
		for (float x : xs)
		{
			Vector p;
			curve.Evaluate(x, &p, nullptr);
			benchmark::DoNotOptimize(p);
		}
	}
	state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PathCurveEvaluate)->Arg(0)->Arg(1);
} // namespace
