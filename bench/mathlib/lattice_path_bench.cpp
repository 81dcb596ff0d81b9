/*
 * Times the deformation of points through a lattice and the evaluation of a path curve, and sets a
 * hand-written deformation beside the library's as a floor. Both lattice benchmarks build the same
 * bent lattice and draw the same pseudo-random points, so their times compare directly. The floor
 * version first checks every point against the context and reports an error on a difference. The
 * path benchmark evaluates one set of parameters in two orders.
 */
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
	// A fixed seed repeats the same points in every run. The shift keeps the top 24 bits, which a
	// float holds exactly, so the result lies in [0, 1).
	auto next = [&]
	{
		s = s * 1664525u + 1013904223u;
		return float(s >> 8) / float(1 << 24);
	};
	// x runs from -10 to 110 on a lattice 100 long, so some points fall beyond either end and take
	// the end segments; y and z stay within the lattice's size.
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

// Floor for the above: the same evaluation written out by hand for this lattice (four lines across y and z), on
// the context's own matrices and segment cubics, without the general code's calls, mode tests and index clamps.
Vector Blend4(const Vector q[4], float s, bool bSmooth)
{
	if (!bSmooth)
	{
		// Three straight pieces over four points: s = 0.5 gives f = 1.5, b = 1 and sp = 0.5,
		// halfway between q[1] and q[2]. b stays within 0 to 2, so s outside [0, 1] extends the
		// first or last piece.
		const float f = 3.0f * s;
		const int b = f >= 2.0f ? 2 : f > 0.0f ? int(f) : 0;
		const float sp = f - float(b);
		return q[b] * (1.0f - sp) + q[b + 1] * sp;
	}
	// Cubic Bernstein weights, which sum to 1; s = 0.5 gives 1/8, 3/8, 3/8, 1/8.
	const float r = 1.0f - s;
	return q[0] * (r * r * r) + q[1] * (3.0f * r * r * s) + q[2] * (3.0f * r * s * s) + q[3] * (s * s * s);
}

Vector HandDeform(const CLatticeDeformContext& c, const Vector& p)
{
	const matrix3x4_t& m = c.m_ObjectToLattice;
	const float lx = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
	const float ly = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
	const float lz = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3];
	const int nx = c.m_vNumDivisions.x;
	// Segment 0 lies before the lattice and nx + 1 behind it. With nx = 4 and a size of 100, lx =
	// 30 gives u = 2.2, so k = 2 and t = 0.2; lx = -10 gives u = 0.6, so k = 0 and t = 0.6.
	const float u = lx / c.m_vSize.x * float(nx) + 1.0f;
	const int k = u >= 1.0f ? (u >= float(nx + 1) ? nx + 1 : int(u)) : 0;
	const float t = u - float(k), t2 = t * t, t3 = t2 * t;
	const float v = ly / c.m_vSize.y, w = lz / c.m_vSize.z;
	const bool bLinear = c.m_nInterpolationMode == CLatticeDeformer::LINEAR;
	// Each segment owns 16 cells, indexed by line across z (r) and then across y (q). A cell's
	// rows are x, y and z, each with its cubic's coefficients from t3 down to the constant.
	const matrix3x4_t* cells = c.m_SegmentCache.Base() + k * 16;
	Vector rows[4];
	for (int r = 0; r < 4; ++r)
	{
		Vector across[4];
		for (int q = 0; q < 4; ++q)
		{
			const matrix3x4_t& cell = cells[r * 4 + q];
			for (int a = 0; a < 3; ++a)
				across[q][a] = cell[a][0] * t3 + cell[a][1] * t2 + cell[a][2] * t + cell[a][3];
		}
		// The smooth blend is used strictly inside the lattice only. At 0 and 1 both blends give
		// the end point, so the switch leaves no jump there.
		rows[r] = Blend4(across, v, !bLinear && v > 0.0f && v < 1.0f);
	}
	const Vector l = Blend4(rows, w, !bLinear && w > 0.0f && w < 1.0f);
	const matrix3x4_t& b = c.m_LatticeToObject;
	return Vector(b[0][0] * l.x + b[0][1] * l.y + b[0][2] * l.z + b[0][3],
		b[1][0] * l.x + b[1][1] * l.y + b[1][2] * l.z + b[1][3], b[2][0] * l.x + b[2][1] * l.y + b[2][2] * l.z + b[2][3]);
}

void BM_LatticeDeformPoint_HandWritten_Floor(benchmark::State& state)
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
	// The floor must compute what the context computes.
	for (const Vector& p : pts)
		if (HandDeform(context, p) != context.DeformPoint(p))
		{
			state.SkipWithError("the hand-written deformation differs from the context's");
			// This leaves only the checking loop; after SkipWithError the timed loop below runs no
			// iterations.
			break;
		}
	for (auto _ : state)
	{
		for (const Vector& p : pts)
			benchmark::DoNotOptimize(HandDeform(context, p));
	}
	state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LatticeDeformPoint_HandWritten_Floor)->DenseRange(0, 3);

// Path evaluation on a 1000-point curve: a monotonic sweep (hint hits) against a scattered order.
void BM_PathCurveEvaluate(benchmark::State& state)
{
	std::vector<Vector> positions(1000);
	for (int i = 0; i < 1000; ++i)
		positions[i] = Vector(float(i) * 10.0f, float((i * 7) % 13), 0.0f);
	CPathCurve curve;
	curve.BuildFromPositions(positions.data(), 1000, PATH_INTERPOLATION_SPLINE);
	std::vector<float> xs(kPoints);
	// The multiplier is odd and kPoints a power of two, so the product modulo kPoints visits each
	// value once: i = 1 gives 2481 and i = 2 gives 866. Both orders thus evaluate the same
	// parameters, i / 4096, and differ only in sequence.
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
