// Rays never slip through a closed surface: not through the shared edges and corners of its triangles, not where the
// kd-tree splits at those corners, and the hit kept is the nearest one.
#include "raytracetesthelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

namespace
{
const fltx4 kTMin = Splat4(0.0f);
const fltx4 kTMax = Splat4(1e6f);

struct Mesh
{
	std::vector<Vector> points;
	std::vector<std::array<int, 3>> faces;

	std::vector<Triangle> Triangles() const
	{
		std::vector<Triangle> out;
		for (const auto& f : faces)
			out.push_back({{points[f[0]], points[f[1]], points[f[2]]}});
		return out;
	}

	// Every corner and the middle of every edge, once.
	std::vector<Vector> CornersAndEdgeMiddles() const
	{
		std::vector<Vector> out = points;
		std::map<std::pair<int, int>, bool> seen;
		for (const auto& f : faces)
		{
			for (int e = 0; e < 3; ++e)
			{
				const int a = std::min(f[e], f[(e + 1) % 3]), b = std::max(f[e], f[(e + 1) % 3]);
				if (seen.emplace(std::make_pair(a, b), true).second)
					out.push_back((points[a] + points[b]) * 0.5f);
			}
		}
		return out;
	}
};

// An (n x n)-quad height field over [0, n]^2, two triangles per quad with the diagonal alternating. Bumps stay below
// a slope of 1, so a ray steeper than that crosses the surface rather than grazing it. `bumpy` false makes it flat:
// the kd-tree then splits on the very x and y where the corners lie.
Mesh HeightField(int n, bool bumpy)
{
	Mesh m;
	for (int y = 0; y <= n; ++y)
	{
		for (int x = 0; x <= n; ++x)
		{
			const float z = bumpy ? 0.037f * float((x * 7 + y * 13) % 11) - 0.13f * float((x * y) % 3) : 0.0f;
			m.points.emplace_back(float(x), float(y), z);
		}
	}
	for (int y = 0; y < n; ++y)
	{
		for (int x = 0; x < n; ++x)
		{
			const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
			if ((x + y) % 2 == 0)
			{
				m.faces.push_back({a, b, c});
				m.faces.push_back({a, c, d});
			}
			else
			{
				m.faces.push_back({a, b, d});
				m.faces.push_back({b, c, d});
			}
		}
	}
	return m;
}

// A closed ball: an octahedron split `levels` times, corners pushed out to radius r around c. Shared corners are
// shared exactly, as a closed mesh has them.
Mesh Ball(int levels, const Vector& c, float r)
{
	Mesh m;
	m.points = {Vector(1, 0, 0), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, -1, 0), Vector(0, 0, 1), Vector(0, 0, -1)};
	m.faces = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
	for (int level = 0; level < levels; ++level)
	{
		std::map<std::pair<int, int>, int> middles;
		auto middle = [&](int a, int b)
		{
			const auto key = std::make_pair(std::min(a, b), std::max(a, b));
			const auto it = middles.find(key);
			if (it != middles.end())
				return it->second;
			m.points.push_back(Normalized(m.points[a] + m.points[b]));
			middles[key] = int(m.points.size()) - 1;
			return int(m.points.size()) - 1;
		};
		std::vector<std::array<int, 3>> next;
		for (const auto& f : m.faces)
		{
			const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
			next.push_back({f[0], ab, ca});
			next.push_back({ab, f[1], bc});
			next.push_back({ca, bc, f[2]});
			next.push_back({ab, bc, ca});
		}
		m.faces = std::move(next);
	}
	for (Vector& p : m.points)
		p = c + p * r;
	return m;
}

void Build(RayTracingEnvironment& env, const std::vector<Triangle>& tris)
{
	AddSoup(env, tris);
	env.SetupAccelerationStructure();
}

RayTraceResult4 Trace(const RayTracingEnvironment& env, const Vector& o, const Vector& d)
{
	RayTraceResult4 r;
	env.TraceRayPacket(UniformPacket(o, d), &kTMin, &kTMax, r);
	return r;
}

double NearestBruteForce(const std::vector<Triangle>& tris, const Vector& o, const Vector& d)
{
	double best = 1e30;
	for (const Triangle& t : tris)
	{
		const double h = BruteForceHit(t, o, d);
		if (h > 0.0 && h < best)
			best = h;
	}
	return best;
}

const RayTraceLanes_t kLaneKinds[] = {RAYTRACE_LANES_SSE2, RAYTRACE_LANES_SCALAR};
} // namespace

TEST(RayTraceWatertight, RaysAimedAtSharedEdgesAndCornersNeverPassThrough)
{
	struct Case
	{
		const char* name;
		Mesh mesh;
		std::vector<Vector> origins; // rays run from each origin to each corner and edge middle
		bool inside;                 // origins inside a closed mesh: every ray must hit
	};
	const Mesh bumpy = HeightField(12, true), flat = HeightField(12, false);
	const Mesh ball = Ball(3, Vector(3.25f, -1.5f, 7.0f), 9.5f);
	std::vector<Case> cases = {
		{"bumpy height field, from above", bumpy, {Vector(6.3f, 5.7f, 40.0f), Vector(-9.0f, 20.0f, 60.0f), Vector(25.0f, -4.0f, 50.0f)}, false},
		{"flat height field, from above", flat, {Vector(6.0f, 6.0f, 30.0f), Vector(-3.5f, 14.25f, 2.0f), Vector(19.0f, 1.0f, 0.75f)}, false},
		{"flat height field, from below", flat, {Vector(6.5f, 5.5f, -20.0f), Vector(30.0f, 30.0f, -1.0f)}, false},
		{"closed ball, from inside", ball, {Vector(3.25f, -1.5f, 7.0f), Vector(5.0f, 1.0f, 4.0f), Vector(-2.0f, -3.0f, 9.5f)}, true},
	};
	ScopedLanes restore(RAYTRACE_LANES_SSE2);
	for (const Case& c : cases)
	{
		const std::vector<Triangle> tris = c.mesh.Triangles();
		RayTracingEnvironment env;
		Build(env, tris);
		// Height fields: only targets strictly inside the field, where the surface is closed around the ray.
		std::vector<Vector> targets;
		for (const Vector& p : c.mesh.CornersAndEdgeMiddles())
		{
			if (c.inside || (p.x > 0.0f && p.x < 12.0f && p.y > 0.0f && p.y < 12.0f))
				targets.push_back(p);
		}
		for (const RayTraceLanes_t lanes : kLaneKinds)
		{
			SetRayTraceLanes(lanes);
			int misses = 0, rays = 0;
			for (const Vector& o : c.origins)
			{
				for (const Vector& target : targets)
				{
					const Vector d = Normalized(target - o);
					++rays;
					if (Trace(env, o, d).m_nHitIndex[0] == -1)
					{
						++misses;
						ADD_FAILURE() << c.name << ": ray from (" << o.x << ", " << o.y << ", " << o.z << ") to ("
									  << target.x << ", " << target.y << ", " << target.z << ") passed through"
									  << (lanes == RAYTRACE_LANES_SCALAR ? " (scalar lanes)" : "");
						if (misses > 5)
							break;
					}
				}
			}
			EXPECT_EQ(misses, 0) << c.name << " of " << rays << " rays";
		}
	}
}

TEST(RayTraceWatertight, RaysAlongSplitPlanesFindTheFlatFloor)
{
	// Straight down and nearly straight down onto a flat floor, through the corners where the kd-tree splits: the
	// environment is flat, so its bounds are a box of no height that the ray enters and leaves at the same distance.
	const Mesh flat = HeightField(16, false);
	const std::vector<Triangle> tris = flat.Triangles();
	RayTracingEnvironment env;
	Build(env, tris);
	const Vector directions[] = {Vector(0, 0, -1), Normalized(Vector(1e-4f, 0, -1)), Normalized(Vector(0, -3e-5f, -1)),
								 Normalized(Vector(0.7f, 0.7f, -0.02f)), Normalized(Vector(-0.9f, 0.2f, -0.01f))};
	ScopedLanes restore(RAYTRACE_LANES_SSE2);
	for (const RayTraceLanes_t lanes : kLaneKinds)
	{
		SetRayTraceLanes(lanes);
		int misses = 0;
		for (int y = 1; y < 16; ++y)
		{
			for (int x = 1; x < 16; ++x)
			{
				for (const Vector& d : directions)
				{
					const Vector target(float(x), float(y), 0.0f);
					const Vector o = target - d * 10.0f;
					const RayTraceResult4 r = Trace(env, o, d);
					if (r.m_nHitIndex[0] == -1)
						++misses;
					else
						EXPECT_NEAR(Lane(r.m_vHitDistance, 0), 10.0f, 1e-3f) << x << " " << y;
				}
			}
		}
		EXPECT_EQ(misses, 0) << (lanes == RAYTRACE_LANES_SCALAR ? "scalar lanes" : "sse lanes");
	}
}

TEST(RayTraceWatertight, RandomRaysHitTheNearestTriangleAndNeverLeaveAClosedMesh)
{
	struct Case
	{
		const char* name;
		Mesh mesh;
		Vector lo, hi; // origins drawn from this box
		bool closed;   // origins inside: every ray hits
		int minHits;
	};
	const Case cases[] = {
		{"closed ball", Ball(3, Vector(0, 0, 0), 10.0f), Vector(-5, -5, -5), Vector(5, 5, 5), true, 1500},
		{"two nested balls", Ball(2, Vector(0, 0, 0), 10.0f), Vector(-4.5f, -4.5f, -4.5f), Vector(4.5f, 4.5f, 4.5f), true, 1500},
		{"bumpy height field", HeightField(10, true), Vector(1, 1, 4), Vector(9, 9, 20), false, 300},
	};
	std::mt19937 rng(11);
	ScopedLanes restore(RAYTRACE_LANES_SSE2);
	for (const Case& c : cases)
	{
		std::vector<Triangle> tris = c.mesh.Triangles();
		if (std::string(c.name) == "two nested balls")
		{
			// A second shell inside the first: the nearest hit is on whichever shell the ray meets first.
			for (const Triangle& t : Ball(3, Vector(1, 0, 0), 7.0f).Triangles())
				tris.push_back(t);
		}
		RayTracingEnvironment env;
		Build(env, tris);
		std::uniform_real_distribution<float> ux(c.lo.x, c.hi.x), uy(c.lo.y, c.hi.y), uz(c.lo.z, c.hi.z), u(-1, 1);
		int hits = 0, misses = 0, farther = 0;
		for (int r = 0; r < 1500; ++r)
		{
			const Vector o(ux(rng), uy(rng), uz(rng));
			Vector d = Normalized(Vector(u(rng), u(rng), u(rng)));
			if (!c.closed)
				d = Normalized(Vector(d.x, d.y, -std::fabs(d.z) - 0.5f));
			const double best = NearestBruteForce(tris, o, d);
			SetRayTraceLanes(kLaneKinds[r % 2]);
			const RayTraceResult4 res = Trace(env, o, d);
			if (best == 1e30)
			{
				EXPECT_FALSE(c.closed) << c.name << ": brute force found no hit from inside";
				continue;
			}
			if (res.m_nHitIndex[0] == -1)
			{
				++misses;
				continue;
			}
			++hits;
			const double got = Lane(res.m_vHitDistance, 0);
			if (got > best + 1e-4 * std::max(1.0, best))
				++farther;
			EXPECT_NEAR(got, best, 1e-4 * std::max(1.0, best)) << c.name << " ray " << r;
		}
		EXPECT_EQ(misses, 0) << c.name;
		EXPECT_EQ(farther, 0) << c.name;
		EXPECT_GE(hits, c.minHits) << c.name;
	}
}

namespace
{
// Never rejects: a trace given a filter runs the packet kernel, one without runs the one-ray kernel.
struct KeepEverything : IRayTraceTriangleFilter
{
	bool RejectTriangle(const CacheOptimizedTriangle_t&, const RayPacket4&, fltx4&, const fltx4&, const fltx4&,
						const fltx4&, int32) override
	{
		return false;
	}
};
} // namespace

// Far from the origin the corners in the ray's frame are small differences of large terms; rounded in single
// precision they can put a ray that crosses a triangle near its edge on the wrong side of it.
TEST(RayTraceWatertight, FarRaysNearAnEdgeAreDecidedOnTheSideTheyCross)
{
	struct Case
	{
		const char* name;
		std::vector<Triangle> tris;
		Vector origin, direction;
		int expected; // the triangle the ray crosses, in double precision
	};
	const std::vector<Case> cases = {
		{"a small triangle 500 units away, crossed 6e-5 of its height inside an edge",
		 {{{Vector(-0x1.80dc3ep+8f, 0x1.65716ap+6f, -0x1.d3a8dap+7f), Vector(-0x1.86caaap+8f, 0x1.54f228p+6f, -0x1.c885e6p+7f),
			Vector(-0x1.82d6aep+8f, 0x1.5e8726p+6f, -0x1.d02c66p+7f)}}},
		 Vector(-0x1.103ae4p+8f, -0x1.03dbp+8f, 0x1.d8c59p+6f),
		 Vector(-0x1.e0ae66p-3f, 0x1.5f2f34p-1f, -0x1.60aa44p-1f),
		 0},
		{"two triangles of a height field, crossed just beside their shared diagonal",
		 {{{Vector(0x1.1ep+7f, 0x1.2ep+7f, 0x1.efc3cep+4f), Vector(0x1.2p+7f, 0x1.2ep+7f, 0x1.fc8cfap+4f),
			Vector(0x1.2p+7f, 0x1.3p+7f, 0x1.f0be48p+4f)}},
		  {{Vector(0x1.1ep+7f, 0x1.2ep+7f, 0x1.efc3cep+4f), Vector(0x1.2p+7f, 0x1.3p+7f, 0x1.f0be48p+4f),
			Vector(0x1.1ep+7f, 0x1.3p+7f, 0x1.e475d8p+4f)}}},
		 Vector(0x1.783458p+6f, 0x1.8057bp+7f, 0x1.ep+5f),
		 Vector(0x1.67c5b4p-1f, -0x1.28d1d6p-1f, -0x1.a66712p-2f),
		 1},
	};
	ScopedLanes restore(RAYTRACE_LANES_SSE2);
	KeepEverything keep;
	for (const Case& c : cases)
	{
		RayTracingEnvironment env;
		Build(env, c.tris);
		const RayPacket4 packet = UniformPacket(c.origin, c.direction);
		for (const RayTraceLanes_t lanes : kLaneKinds)
		{
			SetRayTraceLanes(lanes);
			for (IRayTraceTriangleFilter* filter : {static_cast<IRayTraceTriangleFilter*>(nullptr),
													static_cast<IRayTraceTriangleFilter*>(&keep)})
			{
				RayTraceResult4 r;
				env.TraceRayPacket(packet, &kTMin, &kTMax, r, filter);
				EXPECT_EQ(r.m_nHitIndex[0], c.expected)
					<< c.name << (lanes == RAYTRACE_LANES_SCALAR ? ", scalar lanes" : "")
					<< (filter ? ", packet kernel" : ", one-ray kernel");
			}
		}
	}
}
