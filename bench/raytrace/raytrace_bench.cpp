#include <benchmark/benchmark.h>

#include <plinth0/threadpool.h>
#include <raytrace/raytrace.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
struct Tri
{
	Vector v[3];
};

// A rolling height field of (n - 1)^2 quads, two triangles each.
std::vector<Tri> Terrain(int n)
{
	auto height = [](int x, int y)
	{ return 40.0f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.043f) + 3.0f * std::sin(float(x * y) * 0.001f); };
	std::vector<Tri> out;
	out.reserve(size_t(2) * (n - 1) * (n - 1));
	for (int y = 0; y + 1 < n; ++y)
	{
		for (int x = 0; x + 1 < n; ++x)
		{
			const Vector a(float(x), float(y), height(x, y)), b(float(x + 1), float(y), height(x + 1, y));
			const Vector c(float(x + 1), float(y + 1), height(x + 1, y + 1)), d(float(x), float(y + 1), height(x, y + 1));
			out.push_back({{a, b, c}});
			out.push_back({{a, c, d}});
		}
	}
	return out;
}

const std::vector<Tri>& MillionTerrain()
{
	static const std::vector<Tri> t = Terrain(708); // 999,698 triangles
	return t;
}

void Fill(RayTracingEnvironment& env, const std::vector<Tri>& tris)
{
	env.Reset();
	env.ReserveTriangleData(int(tris.size()));
	for (size_t i = 0; i < tris.size(); ++i)
		env.AddTriangle(int32(i), tris[i].v[0], tris[i].v[1], tris[i].v[2], Vector(1, 1, 1));
}

void BM_SetupAccelerationStructure_Terrain1M(benchmark::State& state)
{
	const std::vector<Tri>& tris = MillionTerrain();
	RayTracingEnvironment env;
	for (auto _ : state)
	{
		state.PauseTiming();
		Fill(env, tris);
		state.ResumeTiming();
		env.SetupAccelerationStructure();
		benchmark::DoNotOptimize(env.m_KDTree.Count());
	}
	state.SetItemsProcessed(state.iterations() * int64_t(tris.size()));
}
BENCHMARK(BM_SetupAccelerationStructure_Terrain1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same build with every job run on the calling thread: the build's whole cost on one core.
void BM_SetupAccelerationStructure_Terrain1M_OneThread(benchmark::State& state)
{
	const std::vector<Tri>& tris = MillionTerrain();
	IThreadPool* pool = CreateThreadPool(0);
	RayTracingEnvironment env;
	env.SetBuildThreadPool(pool);
	for (auto _ : state)
	{
		state.PauseTiming();
		Fill(env, tris);
		state.ResumeTiming();
		env.SetupAccelerationStructure();
		benchmark::DoNotOptimize(env.m_KDTree.Count());
	}
	DestroyThreadPool(pool);
	state.SetItemsProcessed(state.iterations() * int64_t(tris.size()));
}
BENCHMARK(BM_SetupAccelerationStructure_Terrain1M_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: the centres of the same triangles sorted on each of the three axes.
void BM_Floor_SortCentroidsThreeAxes_Terrain1M(benchmark::State& state)
{
	const std::vector<Tri>& tris = MillionTerrain();
	std::vector<float> keys(tris.size());
	for (auto _ : state)
	{
		for (int axis = 0; axis < 3; ++axis)
		{
			for (size_t i = 0; i < tris.size(); ++i)
				keys[i] = (tris[i].v[0][axis] + tris[i].v[1][axis] + tris[i].v[2][axis]) * (1.0f / 3.0f);
			std::sort(keys.begin(), keys.end());
			benchmark::DoNotOptimize(keys.data());
		}
	}
	state.SetItemsProcessed(state.iterations() * int64_t(tris.size()));
}
BENCHMARK(BM_Floor_SortCentroidsThreeAxes_Terrain1M)->Unit(benchmark::kMillisecond)->UseRealTime();

struct RayScene
{
	std::vector<Tri> tris;
	RayTracingEnvironment env;
	std::vector<RayPacket4> packets;

	RayScene()
	{
		std::mt19937 rng(5);
		std::uniform_real_distribution<float> pos(-500, 500), off(-6, 6), dir(-1, 1);
		tris.resize(100000);
		for (Tri& t : tris)
		{
			const Vector c(pos(rng), pos(rng), pos(rng));
			for (Vector& v : t.v)
				v = c + Vector(off(rng), off(rng), off(rng));
		}
		Fill(env, tris);
		env.SetupAccelerationStructure();
		packets.resize(250000); // 1,000,000 rays
		for (RayPacket4& p : packets)
		{
			for (int l = 0; l < 4; ++l)
			{
				Vector d(dir(rng), dir(rng), dir(rng));
				d *= 1.0f / d.Length();
				const Vector o(pos(rng), pos(rng), pos(rng));
				for (int a = 0; a < 3; ++a)
				{
					reinterpret_cast<float*>(&p.m_vOrigin[a])[l] = o[a];
					reinterpret_cast<float*>(&p.m_vDirection[a])[l] = d[a];
				}
			}
		}
	}
};

RayScene& Scene()
{
	static RayScene s;
	return s;
}

void BM_ClosestHit_1MRays_100kTriangles(benchmark::State& state)
{
	RayScene& s = Scene();
	const fltx4 tmin = _mm_setzero_ps(), tmax = _mm_set1_ps(1e6f);
	int64_t hits = 0;
	for (auto _ : state)
	{
		for (const RayPacket4& p : s.packets)
		{
			RayTraceResult4 r;
			s.env.TraceRayPacket(p, &tmin, &tmax, r);
			hits += r.m_nHitIndex[0] != -1;
		}
	}
	benchmark::DoNotOptimize(hits);
	state.SetItemsProcessed(state.iterations() * int64_t(s.packets.size()) * 4);
}
BENCHMARK(BM_ClosestHit_1MRays_100kTriangles)->Unit(benchmark::kMillisecond);

// Floor: the nearest hit of one ray found by testing every triangle (Moller-Trumbore style, single precision);
// run over the first 256 rays, reported per ray so the two figures compare directly.
void BM_Floor_TestEveryTriangle_PerRay(benchmark::State& state)
{
	RayScene& s = Scene();
	int64_t rays = 0;
	for (auto _ : state)
	{
		for (int r = 0; r < 256; ++r)
		{
			const RayPacket4& p = s.packets[size_t(r / 4)];
			const int l = r % 4;
			const Vector o(reinterpret_cast<const float*>(&p.m_vOrigin[0])[l], reinterpret_cast<const float*>(&p.m_vOrigin[1])[l],
						   reinterpret_cast<const float*>(&p.m_vOrigin[2])[l]);
			const Vector d(reinterpret_cast<const float*>(&p.m_vDirection[0])[l],
						   reinterpret_cast<const float*>(&p.m_vDirection[1])[l],
						   reinterpret_cast<const float*>(&p.m_vDirection[2])[l]);
			float best = 1e23f;
			for (const Tri& t : s.tris)
			{
				const Vector e1 = t.v[1] - t.v[0], e2 = t.v[2] - t.v[0];
				const Vector pv = d.Cross(e2);
				const float det = e1.Dot(pv);
				if (std::fabs(det) < 1e-12f)
					continue;
				const float inv = 1.0f / det;
				const Vector sv = o - t.v[0];
				const float u = sv.Dot(pv) * inv;
				if (u < 0.0f || u > 1.0f)
					continue;
				const Vector q = sv.Cross(e1);
				const float v = d.Dot(q) * inv;
				if (v < 0.0f || u + v > 1.0f)
					continue;
				const float tt = e2.Dot(q) * inv;
				if (tt > 0.0f && tt < best)
					best = tt;
			}
			benchmark::DoNotOptimize(best);
			++rays;
		}
	}
	state.SetItemsProcessed(rays);
}
BENCHMARK(BM_Floor_TestEveryTriangle_PerRay)->Unit(benchmark::kMillisecond);
} // namespace
