#include <benchmark/benchmark.h>

#include <mathlib/angles.h>
#include <mathlib/boxqueries.h>
#include <mathlib/curveinterpolation.h>
#include <mathlib/intersection.h>
#include <mathlib/kmeansclustering.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/noise.h>
#include <mathlib/quaternion.h>
#include <mathlib/vmatrix.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kCount = 4096;

std::vector<Vector> MakePoints()
{
	std::vector<Vector> pts(kCount);
	uint32 s = 12345;
	auto next = [&] {
		s = s * 1664525u + 1013904223u;
		return float(s >> 8) / float(1 << 24) * 200.0f - 100.0f;
	};
	for (Vector& p : pts)
		p = Vector(next(), next(), next());
	return pts;
}

matrix3x4a_t MakeMatrix()
{
	matrix3x4a_t m;
	AnglesAndOriginToMatrix(QAngle(20, 30, 40), Vector(1, 2, 3), m);
	return m;
}

// The transform written out by hand: the rows' dot products with the point plus the translation column.
inline Vector TransformByHand(const matrix3x4_t& m, const Vector& p)
{
	return Vector(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
		m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
		m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
}

// Close enough for two evaluations of the same sums in another order (the points lie within 200 units).
bool SamePoint(const Vector& a, float x, float y, float z)
{
	return std::fabs(a.x - x) <= 1e-3f && std::fabs(a.y - y) <= 1e-3f && std::fabs(a.z - z) <= 1e-3f;
}

// Floor: the same transform of every point, written by hand in the loop (the compiler may vectorise it).
void BM_TransformPointByHandFloor(benchmark::State& state)
{
	const std::vector<Vector> in = MakePoints();
	std::vector<Vector> out(kCount);
	const matrix3x4a_t m = MakeMatrix();
	for (int i = 0; i < kCount; ++i)
	{
		const Vector ours = Matrix3x4TransformPoint(m, in[i]);
		const Vector hand = TransformByHand(m, in[i]);
		if (!SamePoint(ours, hand.x, hand.y, hand.z))
			return state.SkipWithError("the hand-written transform differs from the library's");
	}
	for (auto _ : state)
	{
		for (int i = 0; i < kCount; ++i)
			out[i] = TransformByHand(m, in[i]);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformPointByHandFloor);

void BM_TransformPoint(benchmark::State& state)
{
	const std::vector<Vector> in = MakePoints();
	std::vector<Vector> out(kCount);
	const matrix3x4a_t m = MakeMatrix();
	for (auto _ : state)
	{
		for (int i = 0; i < kCount; ++i)
			out[i] = Matrix3x4TransformPoint(m, in[i]);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformPoint);

// The general inverse over texture frames (two surface gradients and their cross product over an affine last row),
// the matrices a texture-axis fit inverts once per face.
void BM_MatrixInverseGeneral(benchmark::State& state)
{
	const std::vector<Vector> pts = MakePoints();
	std::vector<VMatrix> frames(kCount / 2), out(kCount / 2);
	for (size_t i = 0; i < frames.size(); ++i)
	{
		const Vector u = pts[2 * i], v = pts[2 * i + 1], w = u.Cross(v);
		VMatrix& m = frames[i];
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				m.m[r][c] = r < 3 && c < 3 ? (c == 0 ? u[r] : c == 1 ? v[r] : w[r]) : (r == 3 && c == 3 ? 1.0f : 0.0f);
	}
	for (auto _ : state)
	{
		int nInverted = 0;
		for (size_t i = 0; i < frames.size(); ++i)
			nInverted += MatrixInverseGeneral(frames[i], out[i]) ? 1 : 0;
		benchmark::DoNotOptimize(nInverted);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
}
BENCHMARK(BM_MatrixInverseGeneral);

void BM_TransformPointSIMD(benchmark::State& state)
{
	// The vector type wrapped: as a template argument of its own it would lose its alignment attribute.
	struct Lane_t
	{
		fltx4 m;
	};
	std::vector<Lane_t> in(kCount), out(kCount);
	const std::vector<Vector> pts = MakePoints();
	for (int i = 0; i < kCount; ++i)
		in[i].m = _mm_setr_ps(pts[i].x, pts[i].y, pts[i].z, 0.0f);
	const matrix3x4a_t m = MakeMatrix();
	const fltx4 r0 = _mm_load_ps(m[0]), r1 = _mm_load_ps(m[1]), r2 = _mm_load_ps(m[2]);
	for (int i = 0; i < kCount; ++i)
	{
		alignas(16) float lanes[4];
		_mm_store_ps(lanes, Matrix3x4TransformPointSIMD(in[i].m, r0, r1, r2));
		if (!SamePoint(TransformByHand(m, pts[i]), lanes[0], lanes[1], lanes[2]))
			return state.SkipWithError("the lane transform differs from the hand-written one");
	}
	for (auto _ : state)
	{
		for (int i = 0; i < kCount; ++i)
			out[i].m = Matrix3x4TransformPointSIMD(in[i].m, r0, r1, r2);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformPointSIMD);

void BM_QuaternionBlend(benchmark::State& state)
{
	std::vector<Quaternion> a(kCount), b(kCount), out(kCount);
	const std::vector<Vector> pts = MakePoints();
	for (int i = 0; i < kCount; ++i)
	{
		a[i] = AnglesToQuaternion(QAngle(pts[i].x, pts[i].y, pts[i].z));
		b[i] = AnglesToQuaternion(QAngle(pts[i].z, pts[i].x, pts[i].y));
	}
	for (auto _ : state)
	{
		for (int i = 0; i < kCount; ++i)
			out[i] = QuaternionBlendCorrected(a[i], b[i], float(i & 255) * (1.0f / 255.0f));
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QuaternionBlend);

void BM_RayTriangle(benchmark::State& state)
{
	const std::vector<Vector> pts = MakePoints();
	std::vector<SweptRay> rays(kCount);
	for (int i = 0; i < kCount; ++i)
		rays[i].Init(Vector(pts[i].x * 0.01f, pts[i].y * 0.01f, 5), Vector(pts[i].y * 0.01f, pts[i].z * 0.01f, -5));
	const Vector v0(-1, -1, 0), v1(1, -1, 0), v2(0, 1, 0);
	for (auto _ : state)
	{
		float sum = 0.0f;
		for (int i = 0; i < kCount; ++i)
			sum += IntersectRayWithTriangle(rays[i], v0, v1, v2, true);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RayTriangle);
// The mesh gatherers' box selection: triangles of random corners in a cube of side 200 against a box of side 60
// at the centre, about a third of them overlapping.
void BM_TriangleOverlapsBox(benchmark::State& state)
{
	const std::vector<Vector> pts = MakePoints();
	const Vector centre(0, 0, 0), half(30, 30, 30);
	for (auto _ : state)
	{
		int hits = 0;
		for (int i = 0; i + 2 < kCount; i += 3)
			hits += TriangleOverlapsBox(centre, half, pts[i], pts[i + 1], pts[i + 2], 0.0f) ? 1 : 0;
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * (kCount / 3));
}
BENCHMARK(BM_TriangleOverlapsBox);

// The navigation mesh's closest point: points spread over and around one triangle, so every Voronoi region of it
// is taken, the interior most often.
void BM_ClosestPointOnTriangle(benchmark::State& state)
{
	const std::vector<Vector> pts = MakePoints();
	const Vector a(-60, -50, 3), b(70, -40, -2), c(-10, 80, 5);
	for (auto _ : state)
	{
		Vector sum(0, 0, 0);
		for (const Vector& p : pts)
			sum += ClosestPointOnTriangle(p, a, b, c);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ClosestPointOnTriangle);
// Gradient noise (four corners per lane group) and simplex noise over the same sample points.
void BM_GradientNoise(benchmark::State& state)
{
	const std::vector<Vector> pts = MakePoints();
	for (auto _ : state)
	{
		float sum = 0.0f;
		for (const Vector& p : pts)
			sum += GradientNoise3D(p.x, p.y, p.z);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GradientNoise);

void BM_SimplexNoise(benchmark::State& state)
{
	const std::vector<Vector> pts = MakePoints();
	for (auto _ : state)
	{
		float sum = 0.0f;
		for (const Vector& p : pts)
			sum += SimplexNoise3D(p.x, p.y, p.z);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SimplexNoise);

// The image code's use: the sixteen colours of a 4 x 4 block clustered with k from 15 down to 1, one job.
void BM_KMeansBlock(benchmark::State& state)
{
	const std::vector<Vector> pts = MakePoints();
	CUtlVector<StridedVectorView> views;
	for (int i = 0; i < 16; ++i)
		views.AddToTail(StridedVectorView{&pts[i].x, 3, 1});
	CKMeansClustering km;
	km.m_nMaxIterations = 64;
	km.m_nJobCount = 1;
	for (auto _ : state)
	{
		for (int k = 15; k >= 1; --k)
			km.AssignVectorsToClusters(k, views);
		benchmark::DoNotOptimize(km.m_Clusters.Base());
	}
	state.SetItemsProcessed(state.iterations() * 15);
}
BENCHMARK(BM_KMeansBlock);
} // namespace
