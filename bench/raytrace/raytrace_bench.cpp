#include <benchmark/benchmark.h>

#include <plinth0/threadpool.h>
#include <raytrace/raytrace.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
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

// Möller-Trumbore in double: the reference every traced ray is checked against before timing.
double ReferenceHit(const Tri& t, const Vector& o, const Vector& d)
{
	double e1[3], e2[3], s[3];
	for (int a = 0; a < 3; ++a)
	{
		e1[a] = double(t.v[1][a]) - t.v[0][a];
		e2[a] = double(t.v[2][a]) - t.v[0][a];
		s[a] = double(o[a]) - t.v[0][a];
	}
	const double dd[3] = {d.x, d.y, d.z};
	const double p[3] = {dd[1] * e2[2] - dd[2] * e2[1], dd[2] * e2[0] - dd[0] * e2[2], dd[0] * e2[1] - dd[1] * e2[0]};
	const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
	if (det == 0.0)
		return -1.0;
	const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
	if (u < 0.0 || u > 1.0)
		return -1.0;
	const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
	const double v = (dd[0] * q[0] + dd[1] * q[1] + dd[2] * q[2]) / det;
	if (v < 0.0 || u + v > 1.0)
		return -1.0;
	const double tt = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
	return tt > 0.0 ? tt : -1.0;
}

// Floor: a plain bounding-volume hierarchy a user would write first (median split on the longest axis, leaves of at
// most four triangles, nearer child first) traced one ray at a time with single-precision Möller-Trumbore.
class SimpleBvh
{
public:
	explicit SimpleBvh(const std::vector<Tri>& tris) : m_Tris(tris)
	{
		m_Order.resize(tris.size());
		for (size_t i = 0; i < tris.size(); ++i)
			m_Order[i] = int(i);
		m_Nodes.reserve(tris.size() + 1);
		m_Nodes.resize(1);
		Build(0, 0, int(tris.size()));
	}

	float Nearest(const Vector& o, const Vector& d) const
	{
		const Vector inv(1.0f / d.x, 1.0f / d.y, 1.0f / d.z);
		float best = 1e23f;
		int stack[64];
		int depth = 0;
		stack[depth++] = 0;
		while (depth > 0)
		{
			const Node& n = m_Nodes[size_t(stack[--depth])];
			if (Entry(n, o, inv, best) >= best)
				continue;
			if (n.m_nCount > 0)
			{
				for (int i = n.m_nFirst; i < n.m_nFirst + n.m_nCount; ++i)
					best = std::min(best, Hit(m_Tris[size_t(m_Order[size_t(i)])], o, d, best));
				continue;
			}
			const int a = n.m_nFirst, b = n.m_nFirst + 1;
			const bool aFirst = Entry(m_Nodes[size_t(a)], o, inv, best) <= Entry(m_Nodes[size_t(b)], o, inv, best);
			stack[depth++] = aFirst ? b : a;
			stack[depth++] = aFirst ? a : b;
		}
		return best;
	}

private:
	struct Node
	{
		Vector m_vMins, m_vMaxs;
		int m_nFirst = 0; // inner: first of two adjacent children; leaf: first position in m_Order
		int m_nCount = 0; // 0 for an inner node
	};

	// Fills node `index` for m_Order[first, end); the two children of an inner node are appended side by side.
	void Build(int index, int first, int end)
	{
		Vector lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
		for (int i = first; i < end; ++i)
		{
			for (const Vector& v : m_Tris[size_t(m_Order[size_t(i)])].v)
			{
				for (int a = 0; a < 3; ++a)
				{
					lo[a] = std::min(lo[a], v[a]);
					hi[a] = std::max(hi[a], v[a]);
				}
			}
		}
		m_Nodes[size_t(index)].m_vMins = lo;
		m_Nodes[size_t(index)].m_vMaxs = hi;
		if (end - first <= 4)
		{
			m_Nodes[size_t(index)].m_nFirst = first;
			m_Nodes[size_t(index)].m_nCount = end - first;
			return;
		}
		const Vector e = hi - lo;
		const int axis = e.x > e.y ? (e.x > e.z ? 0 : 2) : (e.y > e.z ? 1 : 2);
		const int mid = (first + end) / 2;
		auto centre = [&](int t)
		{
			const Tri& tr = m_Tris[size_t(t)];
			return tr.v[0][axis] + tr.v[1][axis] + tr.v[2][axis];
		};
		std::nth_element(m_Order.begin() + first, m_Order.begin() + mid, m_Order.begin() + end,
						 [&](int x, int y) { return centre(x) < centre(y); });
		const int child = int(m_Nodes.size());
		m_Nodes.resize(m_Nodes.size() + 2);
		m_Nodes[size_t(index)].m_nFirst = child;
		Build(child, first, mid);
		Build(child + 1, mid, end);
	}

	static float Entry(const Node& n, const Vector& o, const Vector& inv, float best)
	{
		float t0 = 0.0f, t1 = best;
		for (int a = 0; a < 3; ++a)
		{
			float ta = (n.m_vMins[a] - o[a]) * inv[a], tb = (n.m_vMaxs[a] - o[a]) * inv[a];
			if (ta > tb)
				std::swap(ta, tb);
			t0 = std::max(t0, ta);
			t1 = std::min(t1, tb);
		}
		return t0 <= t1 ? t0 : 1e30f;
	}

	static float Hit(const Tri& t, const Vector& o, const Vector& d, float best)
	{
		const Vector e1 = t.v[1] - t.v[0], e2 = t.v[2] - t.v[0];
		const Vector pv = d.Cross(e2);
		const float det = e1.Dot(pv);
		if (det == 0.0f)
			return best;
		const float inv = 1.0f / det;
		const Vector sv = o - t.v[0];
		const float u = sv.Dot(pv) * inv;
		if (u < 0.0f || u > 1.0f)
			return best;
		const Vector q = sv.Cross(e1);
		const float v = d.Dot(q) * inv;
		if (v < 0.0f || u + v > 1.0f)
			return best;
		const float tt = e2.Dot(q) * inv;
		return tt > 0.0f && tt < best ? tt : best;
	}

	const std::vector<Tri>& m_Tris;
	std::vector<int> m_Order;
	std::vector<Node> m_Nodes;
};

Vector LaneVector(const fltx4* v, int l)
{
	return Vector(reinterpret_cast<const float*>(&v[0])[l], reinterpret_cast<const float*>(&v[1])[l],
				  reinterpret_cast<const float*>(&v[2])[l]);
}

// Triangles of up to 12 units scattered through a cube of 1000 units, and 65,536 rays (16,384 packets of four
// unrelated rays) from random points in random directions.
struct RayScene
{
	std::vector<Tri> tris;
	RayTracingEnvironment env;
	std::vector<RayPacket4> packets;
	std::unique_ptr<SimpleBvh> bvh;
	std::string error; // what the check before timing found wrong

	explicit RayScene(int triangles)
	{
		std::mt19937 rng(5);
		std::uniform_real_distribution<float> pos(-500, 500), off(-6, 6), dir(-1, 1);
		tris.resize(size_t(triangles));
		for (Tri& t : tris)
		{
			const Vector c(pos(rng), pos(rng), pos(rng));
			for (Vector& v : t.v)
				v = c + Vector(off(rng), off(rng), off(rng));
		}
		Fill(env, tris);
		env.SetupAccelerationStructure();
		bvh = std::make_unique<SimpleBvh>(tris);
		packets.resize(16384); // 65,536 rays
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
		Check();
	}

	// Every lane of the first 256 rays against the double-precision reference over all triangles; the floor's
	// answers as well, so both timed cases are known to find the same nearest hits.
	void Check()
	{
		const fltx4 tmin = _mm_setzero_ps(), tmax = _mm_set1_ps(1e6f);
		int hits = 0;
		for (size_t p = 0; p < 64 && error.empty(); ++p)
		{
			RayTraceResult4 r;
			env.TraceRayPacket(packets[p], &tmin, &tmax, r);
			for (int l = 0; l < 4 && error.empty(); ++l)
			{
				const Vector o = LaneVector(packets[p].m_vOrigin, l), d = LaneVector(packets[p].m_vDirection, l);
				double best = 1e30;
				for (const Tri& t : tris)
				{
					const double h = ReferenceHit(t, o, d);
					if (h > 0.0 && h < best)
						best = h;
				}
				const double tolerance = 1e-3 * std::max(1.0, best);
				const float ours = r.m_nHitIndex[l] == -1 ? 1e23f : reinterpret_cast<const float*>(&r.m_vHitDistance)[l];
				const float floor = bvh->Nearest(o, d);
				const bool refHit = best < 1e29;
				hits += refHit;
				if ((r.m_nHitIndex[l] != -1) != refHit || (refHit && std::fabs(ours - best) > tolerance))
					error = "ray " + std::to_string(4 * p + size_t(l)) + ": nearest hit " + std::to_string(ours) +
							", reference " + std::to_string(best);
				else if ((floor < 1e22f) != refHit || (refHit && std::fabs(floor - best) > tolerance))
					error = "floor, ray " + std::to_string(4 * p + size_t(l)) + ": " + std::to_string(floor) +
							", reference " + std::to_string(best);
			}
		}
		if (error.empty() && hits == 0)
			error = "no checked ray hits anything: the check proves nothing";
	}
};

RayScene& Scene(int triangles)
{
	static std::map<int, std::unique_ptr<RayScene>> scenes;
	std::unique_ptr<RayScene>& s = scenes[triangles];
	if (!s)
		s = std::make_unique<RayScene>(triangles);
	return *s;
}

void BM_ClosestHit_64kRays(benchmark::State& state)
{
	RayScene& s = Scene(int(state.range(0)));
	if (!s.error.empty())
	{
		state.SkipWithError(s.error.c_str());
		return;
	}
	const fltx4 tmin = _mm_setzero_ps(), tmax = _mm_set1_ps(1e6f);
	int64_t hits = 0;
	for (auto _ : state)
	{
		for (const RayPacket4& p : s.packets)
		{
			RayTraceResult4 r;
			s.env.TraceRayPacket(p, &tmin, &tmax, r);
			for (int l = 0; l < 4; ++l)
				hits += r.m_nHitIndex[l] != -1;
		}
	}
	benchmark::DoNotOptimize(hits);
	state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
	state.SetItemsProcessed(state.iterations() * int64_t(s.packets.size()) * 4);
}
// Triangles 10k, 100k, 1M with the same rays: how the cost of a ray grows with the scene.
BENCHMARK(BM_ClosestHit_64kRays)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Floor_SimpleBvh_64kRays(benchmark::State& state)
{
	RayScene& s = Scene(int(state.range(0)));
	if (!s.error.empty())
	{
		state.SkipWithError(s.error.c_str());
		return;
	}
	int64_t hits = 0;
	for (auto _ : state)
	{
		for (const RayPacket4& p : s.packets)
		{
			for (int l = 0; l < 4; ++l)
				hits += s.bvh->Nearest(LaneVector(p.m_vOrigin, l), LaneVector(p.m_vDirection, l)) < 1e22f;
		}
	}
	benchmark::DoNotOptimize(hits);
	state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
	state.SetItemsProcessed(state.iterations() * int64_t(s.packets.size()) * 4);
}
BENCHMARK(BM_Floor_SimpleBvh_64kRays)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Tearing down n one-triangle meshes, each instanced twice in a world whose hierarchy was built (so its list is
// sorted), destroyed in the order they were made; the world is destroyed afterwards, outside the timing. The cost per
// mesh should not grow with n. Beside it, the floor: the same meshes destroyed with no holder.
void TeardownMeshes(benchmark::State& state, bool instanced)
{
	const int n = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		auto world = std::make_unique<RayTracingEnvironment>();
		std::vector<std::unique_ptr<RayTracingEnvironment>> meshes;
		meshes.reserve(size_t(n));
		matrix3x4_t place;
		SetIdentityMatrix3x4(place);
		for (int i = 0; i < n; ++i)
		{
			auto mesh = std::make_unique<RayTracingEnvironment>();
			mesh->AddTriangle(0, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 1));
			mesh->SetupAccelerationStructure();
			if (instanced)
			{
				for (int copy = 0; copy < 2; ++copy)
				{
					place.SetColumn(3, Vector(float((i * 7919) % n) * 2.0f, float(copy) * 3.0f, 0.0f));
					world->AddInstance(mesh.get(), place, uint64(i));
				}
			}
			meshes.push_back(std::move(mesh));
		}
		world->UpdateAccelerationStructures();
		state.ResumeTiming();
		meshes.clear();
		state.PauseTiming();
		benchmark::DoNotOptimize(world->GetInstanceCount());
		world.reset();
		state.ResumeTiming();
	}
	state.counters["per_mesh"] = benchmark::Counter(double(n) * double(state.iterations()),
													benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TeardownInstancedMeshes(benchmark::State& state)
{
	TeardownMeshes(state, true);
}
BENCHMARK(BM_TeardownInstancedMeshes)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_Floor_TeardownMeshesWithoutHolder(benchmark::State& state)
{
	TeardownMeshes(state, false);
}
BENCHMARK(BM_Floor_TeardownMeshesWithoutHolder)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
