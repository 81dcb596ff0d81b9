#include <benchmark/benchmark.h>

#include <plinth0/threadpool.h>
#include <raytrace/raytrace.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <random>
#include <vector>

#ifdef RAYTRACE_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif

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

// A build with every job run on the calling thread (a pool without workers): the build's whole cost on one core.
void OneCoreBuild(benchmark::State& state, const std::vector<Tri>& tris)
{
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

void BM_SetupAccelerationStructure_Terrain1M_OneThread(benchmark::State& state)
{
	OneCoreBuild(state, MillionTerrain());
}
BENCHMARK(BM_SetupAccelerationStructure_Terrain1M_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// A square of tiles over integer height steps on a 4-unit grid, as a map's merged displacement meshes are: planes
// repeat on every axis. range(0) is the triangle count (2 * side^2).
std::vector<Tri> StepTiles(int triangles)
{
	const int side = int(std::lround(std::sqrt(double(triangles) / 2.0)));
	auto at = [](int x, int y)
	{ return Vector(float(x) * 8.0f, float(y) * 8.0f, (x % 8 == 0 || y % 8 == 0) ? 0.0f : float((x * 7 + y * 3) % 5)); };
	std::vector<Tri> out;
	for (int y = 0; y < side; ++y)
	{
		for (int x = 0; x < side; ++x)
		{
			out.push_back({{at(x, y), at(x + 1, y), at(x + 1, y + 1)}});
			out.push_back({{at(x, y), at(x + 1, y + 1), at(x, y + 1)}});
		}
	}
	return out;
}

// Small and middle-sized builds on one core, the sizes a map's meshes have; items are triangles, so a cost that grows
// faster than the triangle count shows as a falling rate. The rolling terrain of the same size repeats no plane.
void SmallBuild(benchmark::State& state, const std::vector<Tri>& tris)
{
	OneCoreBuild(state, tris);
	state.counters["triangles"] = double(tris.size());
}

void BM_SetupAccelerationStructure_StepTiles_OneThread(benchmark::State& state)
{
	SmallBuild(state, StepTiles(int(state.range(0))));
}
BENCHMARK(BM_SetupAccelerationStructure_StepTiles_OneThread)->Arg(128)->Arg(2048)->Arg(8192)->Arg(32768)
	->Unit(benchmark::kMicrosecond);

void BM_SetupAccelerationStructure_RollingTerrain_OneThread(benchmark::State& state)
{
	const int side = int(std::lround(std::sqrt(double(state.range(0)) / 2.0)));
	SmallBuild(state, Terrain(side + 1));
}
BENCHMARK(BM_SetupAccelerationStructure_RollingTerrain_OneThread)->Arg(128)->Arg(2048)->Arg(8192)->Arg(32768)
	->Unit(benchmark::kMicrosecond);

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

// The pooled form of the same floor, beside the pooled build: each axis's centres computed and sorted on a thread of
// its own.
void BM_Floor_SortCentroidsThreeAxes_Terrain1M_ThreeThreads(benchmark::State& state)
{
	const std::vector<Tri>& tris = MillionTerrain();
	std::vector<float> keys[3];
	for (std::vector<float>& k : keys)
		k.resize(tris.size());
	for (auto _ : state)
	{
		std::vector<std::thread> workers;
		for (int axis = 0; axis < 3; ++axis)
		{
			workers.emplace_back(
				[&tris, &keys, axis]
				{
					std::vector<float>& k = keys[axis];
					for (size_t i = 0; i < tris.size(); ++i)
						k[i] = (tris[i].v[0][axis] + tris[i].v[1][axis] + tris[i].v[2][axis]) * (1.0f / 3.0f);
					std::sort(k.begin(), k.end());
				});
		}
		for (std::thread& w : workers)
			w.join();
		for (const std::vector<float>& k : keys)
			benchmark::DoNotOptimize(k.data());
	}
	state.SetItemsProcessed(state.iterations() * int64_t(tris.size()));
}
BENCHMARK(BM_Floor_SortCentroidsThreeAxes_Terrain1M_ThreeThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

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
		int triangle = -1;
		return NearestTriangle(o, d, triangle);
	}

	// The nearest distance (1e23 without a hit) and the triangle there.
	float NearestTriangle(const Vector& o, const Vector& d, int& triangle) const
	{
		triangle = -1;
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
				{
					const int tri = m_Order[size_t(i)];
					const float h = Hit(m_Tris[size_t(tri)], o, d, best);
					if (h < best)
					{
						best = h;
						triangle = tri;
					}
				}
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

// The nearest hit in double precision: a median-split hierarchy whose boxes are widened so that no rounding of the box
// test can skip a triangle, and the double-precision triangle test on every triangle of every box the ray enters.
class ReferenceTracer
{
public:
	explicit ReferenceTracer(const std::vector<Tri>& tris) : m_Tris(tris)
	{
		m_Order.resize(tris.size());
		for (size_t i = 0; i < tris.size(); ++i)
			m_Order[i] = int(i);
		m_Nodes.reserve(tris.size() + 1);
		m_Nodes.resize(1);
		Build(0, 0, int(tris.size()));
	}

	// The nearest distance (or a negative number) and the triangle there, the first in index order on a tie.
	double Nearest(const Vector& o, const Vector& d, int& triangle) const
	{
		const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
		double best = 1e300;
		triangle = -1;
		std::vector<int> stack{0};
		while (!stack.empty())
		{
			const Node& n = m_Nodes[size_t(stack.back())];
			stack.pop_back();
			double t0 = 0.0, t1 = best * (1.0 + 1e-9);
			for (int a = 0; a < 3 && t0 <= t1; ++a)
			{
				if (dd[a] == 0.0)
				{
					if (od[a] < n.lo[a] || od[a] > n.hi[a])
						t0 = t1 + 1.0;
					continue;
				}
				double ta = (n.lo[a] - od[a]) / dd[a], tb = (n.hi[a] - od[a]) / dd[a];
				if (ta > tb)
					std::swap(ta, tb);
				t0 = std::max(t0, ta);
				t1 = std::min(t1, tb);
			}
			if (t0 > t1)
				continue;
			if (n.count > 0)
			{
				for (int i = n.first; i < n.first + n.count; ++i)
				{
					const int tri = m_Order[size_t(i)];
					const double h = ReferenceHit(m_Tris[size_t(tri)], o, d);
					if (h > 0.0 && (h < best || (h == best && tri < triangle)))
					{
						best = h;
						triangle = tri;
					}
				}
				continue;
			}
			stack.push_back(n.first);
			stack.push_back(n.first + 1);
		}
		return triangle < 0 ? -1.0 : best;
	}

private:
	struct Node
	{
		double lo[3], hi[3];
		int first = 0, count = 0;
	};

	void Build(int index, int first, int end)
	{
		double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
		for (int i = first; i < end; ++i)
		{
			for (const Vector& v : m_Tris[size_t(m_Order[size_t(i)])].v)
			{
				for (int a = 0; a < 3; ++a)
				{
					lo[a] = std::min(lo[a], double(v[a]));
					hi[a] = std::max(hi[a], double(v[a]));
				}
			}
		}
		Node& n = m_Nodes[size_t(index)];
		for (int a = 0; a < 3; ++a)
		{
			const double pad = 1e-6 * (1.0 + std::fabs(lo[a]) + std::fabs(hi[a]));
			n.lo[a] = lo[a] - pad;
			n.hi[a] = hi[a] + pad;
		}
		if (end - first <= 4)
		{
			n.first = first;
			n.count = end - first;
			return;
		}
		int axis = 0;
		for (int a = 1; a < 3; ++a)
			axis = hi[a] - lo[a] > hi[axis] - lo[axis] ? a : axis;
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
		m_Nodes[size_t(index)].first = child;
		Build(child, first, mid);
		Build(child + 1, mid, end);
	}

	const std::vector<Tri>& m_Tris;
	std::vector<int> m_Order;
	std::vector<Node> m_Nodes;
};

// How the answers of one tracer to the checked rays stand against the reference.
struct WrongHits
{
	int64_t m_nChecked = 0;
	int64_t m_nReferenceHits = 0;
	int64_t m_nMissed = 0;       // the reference hits, the tracer reports nothing
	int64_t m_nOutsideEdge = 0;  // the reported triangle is not hit by the ray at all
	int64_t m_nFarther = 0;      // the reported triangle is hit, but another one nearer
	int64_t m_nDistanceOff = 0;  // the right triangle at a distance more than 1e-4 relative off its true one

	int64_t Wrong() const { return m_nMissed + m_nOutsideEdge + m_nFarther + m_nDistanceOff; }

	void Add(const std::vector<Tri>& tris, const Vector& o, const Vector& d, double reference, int triangle,
			 float distance)
	{
		++m_nChecked;
		m_nReferenceHits += reference > 0.0;
		if (triangle < 0)
		{
			m_nMissed += reference > 0.0;
			return;
		}
		const double own = ReferenceHit(tris[size_t(triangle)], o, d);
		if (own <= 0.0)
			++m_nOutsideEdge;
		else if (own > reference * (1.0 + 1e-6) + 1e-9)
			++m_nFarther;
		else if (std::fabs(double(distance) - own) > 1e-4 * std::max(1.0, own))
			++m_nDistanceOff;
	}

	void Report(benchmark::State& state) const
	{
		state.counters["checked_rays"] = double(m_nChecked);
		state.counters["wrong_missed"] = double(m_nMissed);
		state.counters["wrong_outside_edge"] = double(m_nOutsideEdge);
		state.counters["wrong_farther"] = double(m_nFarther);
		state.counters["wrong_distance"] = double(m_nDistanceOff);
	}
};

#ifdef RAYTRACE_BENCH_EMBREE
// The outside peer: the same triangles in one triangle geometry of a scene with the library's default flags and build
// quality, built and traced on one thread, one ray per call.
class EmbreeScene
{
public:
	explicit EmbreeScene(const std::vector<Tri>& tris)
	{
		m_Device = rtcNewDevice("threads=1");
		if (!m_Device)
			return;
		m_Scene = rtcNewScene(m_Device);
		RTCGeometry geometry = rtcNewGeometry(m_Device, RTC_GEOMETRY_TYPE_TRIANGLE);
		float* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
																	   RTC_FORMAT_FLOAT3, 3 * sizeof(float),
																	   3 * tris.size()));
		unsigned* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0,
																		   RTC_FORMAT_UINT3, 3 * sizeof(unsigned),
																		   tris.size()));
		for (size_t i = 0; i < tris.size(); ++i)
		{
			for (int c = 0; c < 3; ++c)
			{
				for (int a = 0; a < 3; ++a)
					vertices[9 * i + 3 * size_t(c) + size_t(a)] = tris[i].v[c][a];
				indices[3 * i + size_t(c)] = unsigned(3 * i + size_t(c));
			}
		}
		rtcCommitGeometry(geometry);
		rtcAttachGeometry(m_Scene, geometry);
		rtcReleaseGeometry(geometry);
		rtcCommitScene(m_Scene);
	}
	~EmbreeScene()
	{
		if (m_Scene)
			rtcReleaseScene(m_Scene);
		if (m_Device)
			rtcReleaseDevice(m_Device);
	}
	bool Ready() const { return m_Scene != nullptr; }
	EmbreeScene(const EmbreeScene&) = delete;
	EmbreeScene& operator=(const EmbreeScene&) = delete;

	// The nearest triangle (or -1) and its distance.
	int Nearest(const Vector& o, const Vector& d, float tmax, float& distance) const
	{
		RTCIntersectContext context;
		rtcInitIntersectContext(&context);
		RTCRayHit rh{};
		rh.ray.org_x = o.x;
		rh.ray.org_y = o.y;
		rh.ray.org_z = o.z;
		rh.ray.dir_x = d.x;
		rh.ray.dir_y = d.y;
		rh.ray.dir_z = d.z;
		rh.ray.tnear = 0.0f;
		rh.ray.tfar = tmax;
		rh.ray.mask = 0xFFFFFFFFu;
		rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
		rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
		rtcIntersect1(m_Scene, &context, &rh);
		distance = rh.ray.tfar;
		return rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1 : int(rh.hit.primID);
	}

private:
	RTCDevice m_Device = nullptr;
	RTCScene m_Scene = nullptr;
};
#endif

constexpr float kRayLength = 1e6f;

enum SceneKind
{
	SCENE_SCATTER = 0, // triangles of up to 12 units scattered through a cube of 1000 units, rays anywhere
	SCENE_TERRAIN = 1, // a closed rolling height field, rays from above it at every angle downwards
};

// The same triangles for every tracer, and 65,536 rays (16,384 packets of four unrelated rays).
struct RayScene
{
	std::vector<Tri> tris;
	RayTracingEnvironment env;
	std::vector<RayPacket4> packets;
	std::unique_ptr<SimpleBvh> bvh;
#ifdef RAYTRACE_BENCH_EMBREE
	std::unique_ptr<EmbreeScene> embree;
#endif
	std::string error; // what the check before timing found wrong
	WrongHits ours, floor, peer;

	RayScene(SceneKind kind, int triangles)
	{
		std::mt19937 rng(5);
		std::uniform_real_distribution<float> pos(-500, 500), off(-6, 6), dir(-1, 1);
		if (kind == SCENE_SCATTER)
		{
			tris.resize(size_t(triangles));
			for (Tri& t : tris)
			{
				const Vector c(pos(rng), pos(rng), pos(rng));
				for (Vector& v : t.v)
					v = c + Vector(off(rng), off(rng), off(rng));
			}
		}
		else
			tris = Terrain(int(std::lround(std::sqrt(double(triangles) / 2.0))) + 1);
		Fill(env, tris);
		env.SetupAccelerationStructure();
		bvh = std::make_unique<SimpleBvh>(tris);
#ifdef RAYTRACE_BENCH_EMBREE
		embree = std::make_unique<EmbreeScene>(tris);
#endif
		const float side = float(std::lround(std::sqrt(double(tris.size()) / 2.0)));
		std::uniform_real_distribution<float> across(0.0f, side);
		packets.resize(16384);
		for (RayPacket4& p : packets)
		{
			for (int l = 0; l < 4; ++l)
			{
				Vector d(dir(rng), dir(rng), dir(rng));
				Vector o(pos(rng), pos(rng), pos(rng));
				if (kind == SCENE_TERRAIN)
				{
					d.z = -std::fabs(d.z) - 0.05f;
					o = Vector(across(rng), across(rng), 60.0f);
				}
				d *= 1.0f / d.Length();
				for (int a = 0; a < 3; ++a)
				{
					reinterpret_cast<float*>(&p.m_vOrigin[a])[l] = o[a];
					reinterpret_cast<float*>(&p.m_vDirection[a])[l] = d[a];
				}
			}
		}
		Check();
	}

	// Every ray against the double-precision reference, for ours, the plain hierarchy and the outside peer. A tracer
	// whose answers are far off (more than one ray in a thousand wrong) is not timed.
	void Check()
	{
		const ReferenceTracer reference(tris);
		const fltx4 tmin = _mm_setzero_ps(), tmax = _mm_set1_ps(kRayLength);
		for (const RayPacket4& p : packets)
		{
			RayTraceResult4 r;
			env.TraceRayPacket(p, &tmin, &tmax, r);
			for (int l = 0; l < 4; ++l)
			{
				const Vector o = LaneVector(p.m_vOrigin, l), d = LaneVector(p.m_vDirection, l);
				int nearest = -1;
				const double best = reference.Nearest(o, d, nearest);
				const int index = r.m_nHitIndex[l];
				const int id = index < 0 ? -1 : env.GetTriangle(index).m_Data.m_Intersect.m_nTriangleID;
				ours.Add(tris, o, d, best, id, reinterpret_cast<const float*>(&r.m_vHitDistance)[l]);
				int floorTriangle = -1;
				const float floorDistance = bvh->NearestTriangle(o, d, floorTriangle);
				floor.Add(tris, o, d, best, floorTriangle, floorDistance);
#ifdef RAYTRACE_BENCH_EMBREE
				if (!embree->Ready())
					continue;
				float peerDistance = 0.0f;
				const int peerTriangle = embree->Nearest(o, d, kRayLength, peerDistance);
				peer.Add(tris, o, d, best, peerTriangle, peerDistance);
#endif
			}
		}
		if (ours.m_nReferenceHits == 0)
			error = "no checked ray hits anything: the check proves nothing";
		else if (ours.Wrong() * 1000 > ours.m_nChecked)
			error = "ours: " + std::to_string(ours.Wrong()) + " of " + std::to_string(ours.m_nChecked) +
					" rays wrong";
		else if (floor.Wrong() * 1000 > floor.m_nChecked)
			error = "floor: " + std::to_string(floor.Wrong()) + " of " + std::to_string(floor.m_nChecked) +
					" rays wrong";
	}
};

RayScene& Scene(SceneKind kind, int triangles)
{
	static std::map<std::pair<int, int>, std::unique_ptr<RayScene>> scenes;
	std::unique_ptr<RayScene>& s = scenes[{int(kind), triangles}];
	if (!s)
		s = std::make_unique<RayScene>(kind, triangles);
	return *s;
}

int64_t OursPass(const RayScene& s)
{
	const fltx4 tmin = _mm_setzero_ps(), tmax = _mm_set1_ps(kRayLength);
	int64_t hits = 0;
	for (const RayPacket4& p : s.packets)
	{
		RayTraceResult4 r;
		s.env.TraceRayPacket(p, &tmin, &tmax, r);
		for (int l = 0; l < 4; ++l)
			hits += r.m_nHitIndex[l] != -1;
	}
	return hits;
}

void ClosestHit(benchmark::State& state, SceneKind kind)
{
	RayScene& s = Scene(kind, int(state.range(0)));
	if (!s.error.empty())
	{
		state.SkipWithError(s.error.c_str());
		return;
	}
	int64_t hits = 0;
	for (auto _ : state)
		hits += OursPass(s);
	benchmark::DoNotOptimize(hits);
	state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
	// The tree's shape: how often a triangle is listed by leaves, and how many kd nodes there are per triangle.
	state.counters["leaf_entries_per_triangle"] = double(s.env.m_TriangleIndexList.Count()) / double(s.tris.size());
	state.counters["nodes_per_triangle"] = double(s.env.m_KDTree.Count()) / double(s.tris.size());
	// What the one-ray kernel's copy of the leaves costs beside the triangle records.
	const double groupBytes = double(s.env.m_TriangleGroups.Count()) *
								  double(sizeof(RayTraceTriangleGroup4_t) + sizeof(RayTraceTriangleGroupBox_t)) +
							  double(s.env.m_GroupTree.Count()) * double(sizeof(RayTraceKDNode_t));
	state.counters["group_bytes_per_triangle"] = groupBytes / double(s.tris.size());
	s.ours.Report(state);
	state.SetItemsProcessed(state.iterations() * int64_t(s.packets.size()) * 4);
}

void BM_ClosestHit_64kRays(benchmark::State& state)
{
	ClosestHit(state, SCENE_SCATTER);
}
// Triangles 10k, 100k, 1M with the same rays: how the cost of a ray grows with the scene.
BENCHMARK(BM_ClosestHit_64kRays)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ClosestHit_Terrain_64kRays(benchmark::State& state)
{
	ClosestHit(state, SCENE_TERRAIN);
}
BENCHMARK(BM_ClosestHit_Terrain_64kRays)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void FloorSimpleBvh(benchmark::State& state, SceneKind kind)
{
	RayScene& s = Scene(kind, int(state.range(0)));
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
	s.floor.Report(state);
	state.SetItemsProcessed(state.iterations() * int64_t(s.packets.size()) * 4);
}

void BM_Floor_SimpleBvh_64kRays(benchmark::State& state)
{
	FloorSimpleBvh(state, SCENE_SCATTER);
}
BENCHMARK(BM_Floor_SimpleBvh_64kRays)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#ifdef RAYTRACE_BENCH_EMBREE
int64_t EmbreePass(const RayScene& s)
{
	int64_t hits = 0;
	for (const RayPacket4& p : s.packets)
	{
		for (int l = 0; l < 4; ++l)
		{
			float distance = 0.0f;
			hits += s.embree->Nearest(LaneVector(p.m_vOrigin, l), LaneVector(p.m_vDirection, l), kRayLength,
									  distance) >= 0;
		}
	}
	return hits;
}

void FloorEmbree(benchmark::State& state, SceneKind kind)
{
	RayScene& s = Scene(kind, int(state.range(0)));
	if (!s.embree->Ready())
	{
		state.SkipWithError("Embree could not create its device");
		return;
	}
	int64_t hits = 0;
	for (auto _ : state)
		hits += EmbreePass(s);
	benchmark::DoNotOptimize(hits);
	state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
	s.peer.Report(state);
	state.SetItemsProcessed(state.iterations() * int64_t(s.packets.size()) * 4);
}

// The ratio in one case: each iteration traces every ray with ours and then with the peer, each pass timed on its
// own, so both see the same machine load; ours_over_embree is our time per ray divided by the peer's. Each tracer runs
// one untimed pass before its timed one, so neither is timed on caches the other has just filled with its own data.
void OursOverEmbree(benchmark::State& state, SceneKind kind)
{
	RayScene& s = Scene(kind, int(state.range(0)));
	if (!s.error.empty() || !s.embree->Ready())
	{
		state.SkipWithError(s.error.empty() ? "Embree could not create its device" : s.error.c_str());
		return;
	}
	double oursSeconds = 0.0, peerSeconds = 0.0;
	int64_t hits = 0;
	for (auto _ : state)
	{
		hits += OursPass(s);
		const auto t0 = std::chrono::steady_clock::now();
		hits += OursPass(s);
		const auto t1 = std::chrono::steady_clock::now();
		hits -= EmbreePass(s);
		const auto t2 = std::chrono::steady_clock::now();
		hits -= EmbreePass(s);
		const auto t3 = std::chrono::steady_clock::now();
		oursSeconds += std::chrono::duration<double>(t1 - t0).count();
		peerSeconds += std::chrono::duration<double>(t3 - t2).count();
	}
	benchmark::DoNotOptimize(hits);
	const double rays = double(state.iterations()) * double(s.packets.size()) * 4.0;
	state.counters["ours_rays_per_s"] = rays / oursSeconds;
	state.counters["embree_rays_per_s"] = rays / peerSeconds;
	state.counters["ours_over_embree"] = oursSeconds / peerSeconds;
	state.counters["ours_wrong"] = double(s.ours.Wrong());
	state.counters["embree_wrong"] = double(s.peer.Wrong());
}

void BM_Floor_Embree_64kRays(benchmark::State& state)
{
	FloorEmbree(state, SCENE_SCATTER);
}
void BM_Floor_Embree_Terrain_64kRays(benchmark::State& state)
{
	FloorEmbree(state, SCENE_TERRAIN);
}
void BM_ClosestHit_OursOverEmbree_64kRays(benchmark::State& state)
{
	OursOverEmbree(state, SCENE_SCATTER);
}
void BM_ClosestHit_Terrain_OursOverEmbree_64kRays(benchmark::State& state)
{
	OursOverEmbree(state, SCENE_TERRAIN);
}
#else
void SkipWithoutEmbree(benchmark::State& state)
{
	state.SkipWithError("Embree 3 was not found when this benchmark was configured: install libembree-dev");
}
void BM_Floor_Embree_64kRays(benchmark::State& state)
{
	SkipWithoutEmbree(state);
}
void BM_Floor_Embree_Terrain_64kRays(benchmark::State& state)
{
	SkipWithoutEmbree(state);
}
void BM_ClosestHit_OursOverEmbree_64kRays(benchmark::State& state)
{
	SkipWithoutEmbree(state);
}
void BM_ClosestHit_Terrain_OursOverEmbree_64kRays(benchmark::State& state)
{
	SkipWithoutEmbree(state);
}
#endif
BENCHMARK(BM_Floor_Embree_64kRays)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Embree_Terrain_64kRays)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosestHit_OursOverEmbree_64kRays)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosestHit_Terrain_OursOverEmbree_64kRays)
	->Arg(10000)
	->Arg(100000)
	->Arg(1000000)
	->Unit(benchmark::kMillisecond);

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
// Removing the instances of a world one by one by their records, in the order they were added (as the map world's
// owner records give them back), after the hierarchy build sorted the world's list: the cost per instance should not
// grow with n. Beside it, the floor: the same world emptied at once with RemoveAllInstances.
void RemoveInstances(benchmark::State& state, bool oneByOne)
{
	const int n = int(state.range(0));
	std::vector<std::unique_ptr<RayTracingEnvironment>> meshes;
	for (int i = 0; i < 64; ++i)
	{
		auto mesh = std::make_unique<RayTracingEnvironment>();
		mesh->AddTriangle(0, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 1));
		mesh->SetupAccelerationStructure();
		meshes.push_back(std::move(mesh));
	}
	std::vector<RayTracingInstance_t*> records(size_t(n), nullptr);
	for (auto _ : state)
	{
		state.PauseTiming();
		auto world = std::make_unique<RayTracingEnvironment>();
		matrix3x4_t place;
		SetIdentityMatrix3x4(place);
		for (int i = 0; i < n; ++i)
		{
			place.SetColumn(3, Vector(float((i * 7919) % n) * 2.0f, 0.0f, 0.0f));
			records[size_t(i)] = world->AddInstance(meshes[size_t(i % 64)].get(), place, uint64(i));
		}
		world->UpdateAccelerationStructures();
		state.ResumeTiming();
		if (oneByOne)
		{
			for (RayTracingInstance_t* record : records)
				world->RemoveInstance(record);
		}
		else
		{
			world->RemoveAllInstances();
		}
		state.PauseTiming();
		if (world->GetInstanceCount() != 0)
			return state.SkipWithError("instances were left in the world");
		world.reset();
		state.ResumeTiming();
	}
	state.counters["per_instance"] = benchmark::Counter(double(n) * double(state.iterations()),
														benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RemoveInstancesOneByOne(benchmark::State& state)
{
	RemoveInstances(state, true);
}
BENCHMARK(BM_RemoveInstancesOneByOne)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

void BM_Floor_RemoveAllInstances(benchmark::State& state)
{
	RemoveInstances(state, false);
}
BENCHMARK(BM_Floor_RemoveAllInstances)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);
} // namespace

// n holders (model instances) each placing one instance of one shared mesh, then each holder emptied in turn: every
// holder is a user of the shared mesh, so the cost per holder should not grow with n. Beside it, the floor: every
// holder instancing a mesh of its own, so each mesh has one user.
void HoldersOfOneMesh(benchmark::State& state, bool shared)
{
	const int n = int(state.range(0));
	std::vector<std::unique_ptr<RayTracingEnvironment>> meshes(shared ? 1 : size_t(n));
	for (auto& mesh : meshes)
	{
		mesh = std::make_unique<RayTracingEnvironment>();
		mesh->AddTriangle(0, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 1));
		mesh->SetupAccelerationStructure();
	}
	std::vector<RayTracingEnvironment> holders(static_cast<size_t>(n));
	matrix3x4_t place;
	SetIdentityMatrix3x4(place);
	for (auto _ : state)
	{
		for (int i = 0; i < n; ++i)
			holders[size_t(i)].AddInstance(meshes[shared ? 0 : size_t(i)].get(), place, uint64(i));
		for (int i = 0; i < n; ++i)
			holders[size_t(i)].RemoveAllInstances();
	}
	if (meshes[0]->m_Users.Count() != 0)
		state.SkipWithError("a holder is still a user of its mesh");
	state.counters["per_holder"] = benchmark::Counter(double(n) * double(state.iterations()),
													  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HoldersOfOneSharedMesh(benchmark::State& state)
{
	HoldersOfOneMesh(state, true);
}
BENCHMARK(BM_HoldersOfOneSharedMesh)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

void BM_Floor_HoldersOfOwnMeshes(benchmark::State& state)
{
	HoldersOfOneMesh(state, false);
}
BENCHMARK(BM_Floor_HoldersOfOwnMeshes)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

// Every hit of a packet that crosses n stacked sheets, each its own triangle: beyond the 256 slots of the mailbox
// every hit's slot was taken before, so the kernel must tell a new triangle from one met in an earlier leaf. The cost
// per hit should not grow with n. Beside it, the floor: 256 sheets, whose hits never find their slot taken.
void AllHitsThroughSheets(benchmark::State& state)
{
	const int n = int(state.range(0));
	RayTracingEnvironment env;
	env.ReserveTriangleData(n);
	for (int i = 0; i < n; ++i)
	{
		const float z = float(i);
		env.AddTriangle(int32(i), Vector(-50, -50, z), Vector(50, -50, z), Vector(-50, 50, z), Vector(1, 1, 1));
	}
	env.SetupAccelerationStructure();
	RayPacket4 packet;
	// Four rays straight up from below the stack.
	packet.m_vOrigin[0] = _mm_setr_ps(-10.0f, -9.0f, -8.0f, -7.0f);
	packet.m_vOrigin[1] = _mm_setr_ps(-10.0f, -9.0f, -8.0f, -7.0f);
	packet.m_vOrigin[2] = _mm_set1_ps(-1.0f);
	packet.m_vDirection[0] = _mm_setzero_ps();
	packet.m_vDirection[1] = _mm_setzero_ps();
	packet.m_vDirection[2] = _mm_set1_ps(1.0f);
	const fltx4 tmin = _mm_setzero_ps(), tmax = _mm_set1_ps(1e6f);
	RayTraceHitCollector collector;
	for (auto _ : state)
	{
		collector.ResetCounts();
		env.TraceRayPacketAllHits(packet, &tmin, &tmax, collector);
		benchmark::DoNotOptimize(collector.m_Layers.Count());
	}
	if (collector.m_Layers.Count() != n)
		state.SkipWithError("a sheet was missed or listed twice");
	state.counters["per_hit"] = benchmark::Counter(double(n) * double(state.iterations()),
												   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AllHitsThroughSheets(benchmark::State& state)
{
	AllHitsThroughSheets(state);
}
BENCHMARK(BM_AllHitsThroughSheets)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_Floor_AllHitsThroughSheetsInTheMailbox(benchmark::State& state)
{
	AllHitsThroughSheets(state);
}
BENCHMARK(BM_Floor_AllHitsThroughSheetsInTheMailbox)->Arg(256)->Unit(benchmark::kMillisecond);
