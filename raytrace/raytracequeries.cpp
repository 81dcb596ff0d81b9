// Four-ray packet queries: the kd-tree kernels (nearest hit and every hit), the split of mixed-octant packets, and
// the instance pass that traces instanced environments in their own space.
#include <raytrace/raytrace.h>

#include "raytracelanes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_set>

// The kernels' small steps are forced in line for speed. A sanitizer build instruments each of the kernels' many
// instantiations, and with the steps forced into all of them this file alone took minutes to compile there: that
// build leaves the choice to the compiler.
#if defined(QUARN_SANITIZE)
#define QRT_STEP_INLINE
#else
#define QRT_STEP_INLINE [[gnu::always_inline]]
#endif

using namespace raytracelanes;

namespace
{
std::atomic<int> g_RayTraceLanes{RAYTRACE_LANES_SSE2};

constexpr int kTraversalStackSize = 840;
constexpr int kInstanceStackSize = 64;
// Levels of instances beneath the traced environment that a trace follows. Every level holds the local packet, result
// and hit collector of its instance on the stack, so content that nests without end (thousands of levels) would
// exhaust the thread's stack; no real nesting comes near this.
constexpr int kMaxInstanceNesting = 32;
constexpr int kOneRayStackSize = 64;
constexpr float kParallelEpsilon = 1e-10f;
// Relative slack on every ray parameter where the traversal meets a plane (box faces, split planes): rounding may put
// such a parameter a few units in the last place off, so without slack a ray that runs along a split, through a box
// corner or into a flat environment can skip the one leaf that holds its hit. The slack only adds visits.
constexpr float kTraversalSlack = 1.0f / 1048576.0f;

enum FilterKind
{
	FILTER_NONE = 0,
	FILTER_MASK = 1,
	FILTER_QUERY = 2,
};

struct FilterArg
{
	uint32 m_nMask = 0;
	const RayTraceEnvironmentQuery* m_pQuery = nullptr;
};

template <int FILTER>
bool EnvironmentExcluded(const RayTracingEnvironment& env, const FilterArg& fa)
{
	if constexpr (FILTER == FILTER_MASK)
		return (env.m_nFlags & fa.m_nMask) != 0;
	else if constexpr (FILTER == FILTER_QUERY)
		return fa.m_pQuery->ExcludesEnvironment(&env);
	else
		return false;
}

template <int FILTER>
uint32 TriangleExcludeMask(const FilterArg& fa)
{
	if constexpr (FILTER == FILTER_MASK)
		return fa.m_nMask;
	else if constexpr (FILTER == FILTER_QUERY)
		return fa.m_pQuery->m_nExcludeMask;
	else
		return 0;
}

inline float* LanesOf(fltx4& v) { return reinterpret_cast<float*>(&v); }
inline const float* LanesOf(const fltx4& v) { return reinterpret_cast<const float*>(&v); }

template <class F>
F LoadLanes(const float (&lanes)[4])
{
	fltx4 x;
	std::memcpy(&x, lanes, sizeof(x));
	return F::Load(x);
}

template <class F>
F LoadMask(const bool (&lanes)[4])
{
	float bits[4];
	for (int l = 0; l < 4; ++l)
		bits[l] = std::bit_cast<float>(lanes[l] ? 0xFFFFFFFFu : 0u);
	return LoadLanes<F>(bits);
}

// The smaller and the larger of t moved by the traversal slack, for either sign of t.
template <class F>
F SlackLow(F t, F shrink, F grow)
{
	return Min(t * shrink, t * grow);
}

template <class F>
F SlackHigh(F t, F shrink, F grow)
{
	return Max(t * shrink, t * grow);
}

// The ray-dependent frame of the watertight triangle test: per lane, z' is the dominant axis of the direction and
// x', y' the two others; a point p relative to the origin maps to (p[x'] - sx p[z'], p[y'] - sy p[z'], sz p[z']),
// which turns the ray into the +z' or -z' axis. A corner maps the same way whichever triangle it belongs to, so two
// triangles that share an edge compute exactly opposite edge functions on it and a ray cannot pass between them. The
// frame of a lane depends on its own ray only, so a ray gets the same answer in any packet; when all four lanes have
// the same dominant axis the per-lane selection is skipped (same values, fewer operations).
template <class F>
struct ShearFrame
{
	F m_Select[3][3]; // m_Select[k][a]: the lanes whose axis k' is world axis a
	F m_sx, m_sy, m_sz;
	int m_Axis[3] = {0, 1, 2}; // x', y', z' when the lanes share them
	bool m_bShared = false;

	explicit ShearFrame(const RayPacket4& rays)
	{
		bool select[3][3][4] = {};
		float sx[4], sy[4], sz[4];
		int axes[4];
		for (int l = 0; l < 4; ++l)
		{
			const float d[3] = {LanesOf(rays.m_vDirection[0])[l], LanesOf(rays.m_vDirection[1])[l],
								LanesOf(rays.m_vDirection[2])[l]};
			int kz = 0;
			if (std::fabs(d[1]) > std::fabs(d[0]))
				kz = 1;
			if (std::fabs(d[2]) > std::fabs(d[kz]))
				kz = 2;
			const int kx = (kz + 1) % 3, ky = (kz + 2) % 3;
			axes[l] = kz;
			select[0][kx][l] = select[1][ky][l] = select[2][kz][l] = true;
			// A zero direction hits nothing: with no shear and sz = 0 every distance comes out 0.
			const bool valid = d[kz] != 0.0f;
			sx[l] = valid ? d[kx] / d[kz] : 0.0f;
			sy[l] = valid ? d[ky] / d[kz] : 0.0f;
			sz[l] = valid ? 1.0f / d[kz] : 0.0f;
		}
		m_bShared = axes[0] == axes[1] && axes[0] == axes[2] && axes[0] == axes[3];
		m_Axis[0] = (axes[0] + 1) % 3;
		m_Axis[1] = (axes[0] + 2) % 3;
		m_Axis[2] = axes[0];
		for (int k = 0; k < 3; ++k)
		{
			for (int a = 0; a < 3; ++a)
				m_Select[k][a] = LoadMask<F>(select[k][a]);
		}
		m_sx = LoadLanes<F>(sx);
		m_sy = LoadLanes<F>(sy);
		m_sz = LoadLanes<F>(sz);
	}

	template <bool SHARED>
	QRT_STEP_INLINE F Pick(int k, const F r[3]) const
	{
		if constexpr (SHARED)
			return r[m_Axis[k]];
		else
			return (m_Select[k][0] & r[0]) | (m_Select[k][1] & r[1]) | (m_Select[k][2] & r[2]);
	}

	// The three corners in this frame, relative to the origins.
	// m: the size of the terms each corner was formed from (see EdgeFunctions).
	template <bool SHARED>
	QRT_STEP_INLINE void Transform(const StoredTriangleVertexPositions_t& corners, const F org[3], F x[3], F y[3],
										  F z[3], F m[3]) const
	{
		const F magnitude = F::Splat(std::bit_cast<float>(0x7FFFFFFFu)), three = F::Splat(3.0f);
		for (int c = 0; c < 3; ++c)
		{
			const Vector& p = corners.m_Positions[c];
			const F r[3] = {F::Splat(p.x) - org[0], F::Splat(p.y) - org[1], F::Splat(p.z) - org[2]};
			const F pz = Pick<SHARED>(2, r);
			const F px = Pick<SHARED>(0, r), py = Pick<SHARED>(1, r);
			x[c] = px - m_sx * pz;
			y[c] = py - m_sy * pz;
			z[c] = m_sz * pz;
			m[c] = (px & magnitude) + (py & magnitude) + three * (pz & magnitude);
		}
	}
};

// The edge functions of the sheared corners: e[0] (the weight of corner 0 before scaling) on the edge of corners 2 and
// 1, e[1] on corners 0 and 2, e[2] on corners 1 and 0. Returns bit 4 i + l for each lane l of `mask` whose e[i] is
// within the rounding error of single precision of zero, and so may have the wrong sign: the sheared corners are
// differences of terms as large as m (their distance from the origin), so a far triangle seen almost edge-on can get
// an edge function of the wrong sign and a ray falls through it. The bound of an edge depends only on its two corners
// and the ray, and it is the same whichever of the two triangles sharing the edge computes it, so both decide the edge
// in the same precision and see exactly opposite values there.
template <class F>
QRT_STEP_INLINE inline int EdgeFunctions(const F x[3], const F y[3], const F m[3], const F mask, F e[3])
{
	constexpr int kFirst[3] = {2, 0, 1}, kSecond[3] = {1, 2, 0};
	const F magnitude = F::Splat(std::bit_cast<float>(0x7FFFFFFFu));
	// Eight units of the last place of the terms: twice what the rounding of the frame and the products can reach.
	const F scale = F::Splat(0x1p-21f);
	F sum[3];
	for (int c = 0; c < 3; ++c)
		sum[c] = (x[c] & magnitude) + (y[c] & magnitude);
	int uncertain = 0;
	for (int i = 0; i < 3; ++i)
	{
		const int a = kFirst[i], b = kSecond[i];
		const F p = x[a] * y[b], q = y[a] * x[b];
		e[i] = p - q;
		const F bound = scale * ((sum[a] * m[b] + sum[b] * m[a]) + ((p & magnitude) + (q & magnitude)));
		uncertain |= Bits(Le(e[i] & magnitude, bound) & mask) << (4 * i);
	}
	return uncertain;
}

// One ray in the frame of the watertight test, for deciding edges again in double precision.
struct LaneRay
{
	double m_Origin[3];
	double m_sx = 0.0, m_sy = 0.0;
	int m_kx = 0, m_ky = 1, m_kz = 2;

	LaneRay(const float o[3], const float d[3])
	{
		m_kz = 0;
		if (std::fabs(d[1]) > std::fabs(d[0]))
			m_kz = 1;
		if (std::fabs(d[2]) > std::fabs(d[m_kz]))
			m_kz = 2;
		m_kx = (m_kz + 1) % 3;
		m_ky = (m_kz + 2) % 3;
		if (d[m_kz] != 0.0f)
		{
			m_sx = double(d[m_kx]) / double(d[m_kz]);
			m_sy = double(d[m_ky]) / double(d[m_kz]);
		}
		for (int a = 0; a < 3; ++a)
			m_Origin[a] = o[a];
	}

	// The edge function of corners a and b (the same corners in the other order give exactly its negative).
	float Edge(const float a[3], const float b[3]) const
	{
		double xa, ya, xb, yb;
		Shear(a, xa, ya);
		Shear(b, xb, yb);
		return static_cast<float>(xa * yb - ya * xb);
	}

private:
	void Shear(const float p[3], double& x, double& y) const
	{
		const double r[3] = {double(p[0]) - m_Origin[0], double(p[1]) - m_Origin[1], double(p[2]) - m_Origin[2]};
		x = r[m_kx] - m_sx * r[m_kz];
		y = r[m_ky] - m_sy * r[m_kz];
	}
};

// Decides the uncertain edges (bits of EdgeFunctions) in double precision; cornerOf(lane, corner, xyz) and
// rayOf(lane) give each lane's corners and ray.
template <class F, class CornerOf, class RayOf>
[[gnu::noinline]] void DecideEdgesInDouble(int uncertain, F e[3], CornerOf cornerOf, RayOf rayOf)
{
	constexpr int kFirst[3] = {2, 0, 1}, kSecond[3] = {1, 2, 0};
	fltx4 values[3] = {e[0].Store(), e[1].Store(), e[2].Store()};
	for (int l = 0; l < 4; ++l)
	{
		if (!(uncertain & (0x111 << l)))
			continue;
		const LaneRay ray = rayOf(l);
		for (int i = 0; i < 3; ++i)
		{
			if (!(uncertain & (1 << (4 * i + l))))
				continue;
			float a[3], b[3];
			cornerOf(l, kFirst[i], a);
			cornerOf(l, kSecond[i], b);
			LanesOf(values[i])[l] = ray.Edge(a, b);
		}
	}
	for (int i = 0; i < 3; ++i)
		e[i] = F::Load(values[i]);
}

int LaneOctant(const RayPacket4& rays, int lane)
{
	int octant = 0;
	for (int a = 0; a < 3; ++a)
		octant |= (std::signbit(LanesOf(rays.m_vDirection[a])[lane]) ? 1 : 0) << a;
	return octant;
}

uint64 TriangleUserValue(const RayTracingEnvironment& env, int index, const RayTraceUserValueRemap* remap)
{
	if (env.m_TriangleUserData.Count() == 0)
		return 0;
	const uint64 value = env.m_TriangleUserData[index];
	return (remap && remap->Count() > 0) ? remap->Apply(value) : value;
}

// The triangles that gave the layers of one every-hit kernel call (its collector holds nothing else), for telling a
// triangle met again in another leaf, once another index took its mailbox slot, from a new one. The few layers of
// most rays are searched in place; past the collector's inline room the indices go into a set, so that a ray through
// thousands of triangles (a stack of sheets, a dense model seen end on) pays the same per hit as one through ten.
class CLayerTriangles
{
public:
	bool Holds(const RayTraceHitCollector& collector, int32 index)
	{
		const int count = collector.m_Layers.Count();
		if (count <= kSearchedLayers)
		{
			for (const RayTraceResult4& layer : collector.m_Layers)
			{
				for (int l = 0; l < 4; ++l)
				{
					if (layer.m_nHitIndex[l] == index)
						return true;
				}
			}
			return false;
		}
		for (; m_nIndexedLayers < count; ++m_nIndexedLayers)
		{
			const RayTraceResult4& layer = collector.m_Layers[m_nIndexedLayers];
			for (int l = 0; l < 4; ++l)
			{
				if (layer.m_nHitIndex[l] != -1)
					m_Indices.insert(layer.m_nHitIndex[l]);
			}
		}
		return m_Indices.count(index) != 0;
	}

private:
	static constexpr int kSearchedLayers = 32;
	std::unordered_set<int32> m_Indices;
	int m_nIndexedLayers = 0;
};

// The kd-tree kernel: all four lanes share the direction octant. ALL collects every hit into layers instead of
// keeping the nearest.
template <class F, int FILTER, int CULL, bool ALL>
void OctantKernel(const RayTracingEnvironment& env, const RayPacket4& rays, fltx4 tminIn, fltx4 tmaxIn, int octant,
				  RayTraceResult4* result, RayTraceHitCollector* collector, const FilterArg& fa,
				  IRayTraceTriangleFilter* triFilter, const RayTracingInstance_t* instance,
				  const RayTraceUserValueRemap* remap)
{
	if constexpr (ALL)
	{
		collector->ClearLayers();
		for (int l = 0; l < 4; ++l)
			collector->ClearLaneHitList(l);
	}
	else
		result->SetAllNoHit();
	if (EnvironmentExcluded<FILTER>(env, fa))
		return;

	const F zero = F::Splat(0.0f), one = F::Splat(1.0f);
	const F infinity = F::Splat(INFINITY), negInfinity = F::Splat(-INFINITY);
	// A lane that does not move along an axis (a zero component of either sign) has an infinite reciprocal there of
	// the component's sign: every plane of that axis is then met at +infinity on the side the origin is on and at
	// -infinity on the other, so the lane never crosses it. A finite stand-in would make the lane leave the
	// environment's box, or cross a split, a little way along (where the stand-in puts the plane), and every hit
	// farther than that would be lost; only the plane the origin lies in gives 0 times infinity, handled below.
	F org[3], dir[3], rcp[3];
	for (int a = 0; a < 3; ++a)
	{
		org[a] = F::Load(rays.m_vOrigin[a]);
		dir[a] = F::Load(rays.m_vDirection[a]);
		rcp[a] = one / dir[a];
	}
	const F shrink = F::Splat(1.0f - kTraversalSlack), grow = F::Splat(1.0f + kTraversalSlack);
	F tmin = F::Load(tminIn), tmax = F::Load(tmaxIn);
	for (int a = 0; a < 3; ++a)
	{
		const F t1 = (F::Splat(env.m_vMins[a]) - org[a]) * rcp[a];
		const F t2 = (F::Splat(env.m_vMaxs[a]) - org[a]) * rcp[a];
		// In a face of the box, along it: the axis does not bound the lane.
		const F bounded = Eq(t1, t1) & Eq(t2, t2);
		const F lo = Select(bounded, Min(t1, t2), negInfinity), hi = Select(bounded, Max(t1, t2), infinity);
		tmin = Max(tmin, SlackLow(lo, shrink, grow));
		tmax = Min(tmax, SlackHigh(hi, shrink, grow));
	}
	if (env.m_KDTree.Count() == 0 || Bits(Le(tmin, tmax)) == 0)
		return;

	int32 mailbox[256];
	std::memset(mailbox, 0xFF, sizeof(mailbox));
	int nearOffset[3], farOffset[3];
	for (int a = 0; a < 3; ++a)
	{
		nearOffset[a] = (octant >> a) & 1;
		farOffset[a] = 1 - nearOffset[a];
	}

	struct StackEntry
	{
		int m_nNode;
		F m_tmin, m_tmax;
	};
	StackEntry stack[kTraversalStackSize];
	int depth = 0;

	F hitDist = F::Splat(RAYTRACE_NO_HIT_DISTANCE), nx = zero, ny = zero, nz = zero, w0Out = zero, w1Out = zero;
	const uint32 excludeMask = TriangleExcludeMask<FILTER>(fa);
	const RayTraceKDNode_t* nodes = env.m_KDTree.Base();
	const int32* indexList = env.m_TriangleIndexList.Base();
	const StoredTriangleVertexPositions_t* corners = env.m_TriangleCorners.Base();
	const ShearFrame<F> frame(rays);
	[[maybe_unused]] std::conditional_t<ALL, CLayerTriangles, char> layerTriangles{};

	int node = 0;
	for (;;)
	{
		while (!nodes[node].IsLeaf())
		{
			const RayTraceKDNode_t& n = nodes[node];
			const int a = n.NodeType();
			const F ts = (F::Splat(n.m_flSplit) - org[a]) * rcp[a];
			// The near side ends a little after the plane and the far side starts a little before it. A lane that
			// runs in the plane (0 times infinity) belongs to both sides over its whole interval.
			const F crosses = Eq(ts, ts);
			const F tsLow = Select(crosses, SlackLow(ts, shrink, grow), negInfinity);
			const F tsHigh = Select(crosses, SlackHigh(ts, shrink, grow), infinity);
			const F active = Le(tmin, tmax);
			const int child = n.Index();
			if (Bits(active & Le(tmin, tsHigh)) == 0)
			{
				tmin = Max(tmin, tsLow);
				node = child + farOffset[a];
				continue;
			}
			if (Bits(active & Le(tsLow, tmax)) != 0)
			{
				Assert(depth < kTraversalStackSize);
				if (depth < kTraversalStackSize)
					stack[depth++] = {child + farOffset[a], Max(tmin, tsLow), tmax};
			}
			tmax = Min(tmax, tsHigh);
			node = child + nearOffset[a];
		}

		const RayTraceKDNode_t& leaf = nodes[node];
		const int first = leaf.Index();
		// The leaf's triangles lie anywhere in memory: ask for all their records and corners at once, so the misses
		// overlap instead of coming one after another.
		for (int j = 0; j < leaf.m_nTriangleCount; ++j)
		{
			const int32 index = indexList[first + j];
			_mm_prefetch(reinterpret_cast<const char*>(&env.m_Triangles[index]), _MM_HINT_T0);
			_mm_prefetch(reinterpret_cast<const char*>(&corners[index]), _MM_HINT_T0);
		}
		for (int j = 0; j < leaf.m_nTriangleCount; ++j)
		{
			const int32 index = indexList[first + j];
			const int slot = index & 255;
			if (mailbox[slot] == index)
				continue;
			const TriangleIntersectData_t& tri = env.m_Triangles[index].m_Data.m_Intersect;
			if (tri.m_nFlags & excludeMask)
				continue;
			const int32 previous = mailbox[slot];
			mailbox[slot] = index;

			const F tnx = F::Splat(tri.m_vNormal.x), tny = F::Splat(tri.m_vNormal.y), tnz = F::Splat(tri.m_vNormal.z);
			const F dn = dir[0] * tnx + dir[1] * tny + dir[2] * tnz;
			F mask = Lt(dn, F::Splat(-kParallelEpsilon)) | Gt(dn, F::Splat(kParallelEpsilon));
			if (!(tri.m_nFlags & RTE_TRIANGLE_TWO_SIDED))
			{
				if constexpr (CULL == RAYTRACE_CULL_FRONT_FACING)
					mask = mask & Gt(dn, zero);
				else if constexpr (CULL == RAYTRACE_CULL_BACK_FACING)
					mask = mask & Lt(dn, zero);
			}
			if (Bits(mask) == 0)
				continue;
			// The corners in the ray's frame, relative to the origin.
			F sxv[3], syv[3], szv[3], smv[3];
			if (frame.m_bShared)
				frame.template Transform<true>(corners[index], org, sxv, syv, szv, smv);
			else
				frame.template Transform<false>(corners[index], org, sxv, syv, szv, smv);
			// u, v, w: twice the signed areas seen from the ray, the weights of corners 0, 1 and 2 before scaling.
			// A ray on an edge or a corner scores 0 there and counts as inside, for both triangles that share it.
			F e[3];
			if (const int uncertain = EdgeFunctions(sxv, syv, smv, mask, e))
			{
				DecideEdgesInDouble(
					uncertain, e,
					[&](int, int c, float out[3])
					{
						for (int a = 0; a < 3; ++a)
							out[a] = corners[index].m_Positions[c][a];
					},
					[&](int l)
					{
						const float o[3] = {LanesOf(rays.m_vOrigin[0])[l], LanesOf(rays.m_vOrigin[1])[l],
											LanesOf(rays.m_vOrigin[2])[l]};
						const float d[3] = {LanesOf(rays.m_vDirection[0])[l], LanesOf(rays.m_vDirection[1])[l],
											LanesOf(rays.m_vDirection[2])[l]};
						return LaneRay(o, d);
					});
			}
			const F u = e[0], v = e[1], w = e[2];
			const F inside = (Ge(u, zero) & Ge(v, zero) & Ge(w, zero)) | (Le(u, zero) & Le(v, zero) & Le(w, zero));
			const F det = u + v + w;
			mask = mask & inside & (Lt(det, zero) | Gt(det, zero));
			if (Bits(mask) == 0)
				continue;
			const F rdet = one / det;
			F t = (u * szv[0] + v * szv[1] + w * szv[2]) * rdet;
			// Far corners times large areas can overflow the sum before the division brings it back to a finite
			// distance; there the weights (each within [0, 1]) times the depths give it without overflow. Lanes
			// that did not overflow keep the exact bits of the form above.
			const F finite = Lt(t, F::Splat(INFINITY)) & Gt(t, F::Splat(-INFINITY));
			if (Bits(mask & finite) != Bits(mask))
				t = Select(finite, t, (u * rdet) * szv[0] + (v * rdet) * szv[1] + (w * rdet) * szv[2]);
			// A depth that overflows even so is no point on the ray: without an earlier hit to compare with, the
			// every-hit form would report it at infinity.
			if constexpr (ALL)
				mask = mask & Lt(zero, t) & Lt(t, F::Splat(INFINITY));
			else
				mask = mask & Lt(zero, t) & Lt(t, hitDist);
			if (Bits(mask) == 0)
				continue;
			const F w0 = u * rdet, w1 = v * rdet, w2 = w * rdet;
			if ((tri.m_nFlags & RTE_TRIANGLE_ASK_FILTER) && triFilter)
			{
				fltx4 laneMask = mask.Store();
				if (triFilter->RejectTriangle(env.m_Triangles[index], rays, laneMask, w0.Store(), w1.Store(),
											  w2.Store(), index))
					continue;
				mask = F::Load(laneMask);
				if (Bits(mask) == 0)
					continue;
			}
			if constexpr (ALL)
			{
				// A triangle listed by several leaves is tested again once another index took its mailbox slot;
				// the layers it already gave decide.
				if (previous != -1 && layerTriangles.Holds(*collector, index))
					continue;
			}
			const uint64 userValue = TriangleUserValue(env, index, remap);
			const int bits = Bits(mask);
			if constexpr (ALL)
			{
				RayTraceResult4& layer = collector->m_Layers[collector->AddLayer()];
				layer.SetAllNoHit();
				const fltx4 tv = t.Store(), w0v = w0.Store(), w1v = w1.Store();
				for (int l = 0; l < 4; ++l)
				{
					layer.m_pEnvironment[l] = &env;
					if (!(bits & (1 << l)))
						continue;
					layer.m_nHitIndex[l] = index;
					LanesOf(layer.m_vHitDistance)[l] = LanesOf(tv)[l];
					LanesOf(layer.m_vWeight0)[l] = LanesOf(w0v)[l];
					LanesOf(layer.m_vWeight1)[l] = LanesOf(w1v)[l];
					LanesOf(layer.m_vNormalX)[l] = tri.m_vNormal.x;
					LanesOf(layer.m_vNormalY)[l] = tri.m_vNormal.y;
					LanesOf(layer.m_vNormalZ)[l] = tri.m_vNormal.z;
					layer.m_pInstance[l] = instance;
					layer.m_nUserValue[l] = userValue;
				}
			}
			else
			{
				hitDist = Select(mask, t, hitDist);
				w0Out = Select(mask, w0, w0Out);
				w1Out = Select(mask, w1, w1Out);
				nx = Select(mask, tnx, nx);
				ny = Select(mask, tny, ny);
				nz = Select(mask, tnz, nz);
				for (int l = 0; l < 4; ++l)
				{
					if (!(bits & (1 << l)))
						continue;
					result->m_nHitIndex[l] = index;
					result->m_pEnvironment[l] = &env;
					result->m_pInstance[l] = instance;
					result->m_nUserValue[l] = userValue;
				}
			}
		}
		if constexpr (!ALL)
		{
			if (leaf.m_nTriangleCount > 0 && Bits(Lt(hitDist, tmax)) == 15)
				break;
		}
		if (depth == 0)
			break;
		--depth;
		node = stack[depth].m_nNode;
		tmin = stack[depth].m_tmin;
		tmax = stack[depth].m_tmax;
	}

	if constexpr (!ALL)
	{
		result->m_vHitDistance = hitDist.Store();
		result->m_vWeight0 = w0Out.Store();
		result->m_vWeight1 = w1Out.Store();
		result->m_vNormalX = nx.Store();
		result->m_vNormalY = ny.Store();
		result->m_vNormalZ = nz.Store();
	}
}

// The nearest hit of one ray, as the packet kernel keeps it per lane.
struct OneRayHit
{
	float m_flDistance = RAYTRACE_NO_HIT_DISTANCE;
	float m_flWeight0 = 0.0f;
	float m_flWeight1 = 0.0f;
	float m_vNormal[3] = {};
	int32 m_nIndex = -1;
};

// The four-lane masks of the sixteen lane sets, bit l for lane l.
struct LaneMaskTable
{
	fltx4 m_Masks[16];

	LaneMaskTable()
	{
		for (int bits = 0; bits < 16; ++bits)
		{
			for (int l = 0; l < 4; ++l)
				LanesOf(m_Masks[bits])[l] = std::bit_cast<float>((bits >> l) & 1 ? 0xFFFFFFFFu : 0u);
		}
	}
};
const LaneMaskTable g_LaneMasks;

// The scalar forms of the lanes' min and max: the second operand when either is not a number.
inline float MinOf(float a, float b) { return a < b ? a : b; }
inline float MaxOf(float a, float b) { return a > b ? a : b; }

// One ray through the kd-tree: the traversal of the packet kernel on one lane, and its triangle test with four
// triangles of a leaf in the lanes instead of four rays. The test computes every value by the same operations in the
// same order as the packet kernel does for this ray; the traversal differs only along an axis the ray does not move
// on (below). Four rays that share no path are traced apart, each visiting only the leaves it crosses, and the
// triangles come from the leaf's own groups instead of records spread over the store.
template <class F, int FILTER, int CULL>
void OneRayKernel(const RayTracingEnvironment& env, const float o[3], const float d[3], float tmin, float tmax,
				  uint32 excludeMask, OneRayHit& hit)
{
	// An axis along which the ray does not move (a zero component, or one whose reciprocal overflows) is never
	// crossed: the ray stays on one side of every plane of that axis, or in it. A finite stand-in reciprocal would
	// make a ray inside a slab seem to leave it a little way along, and a far hit there would be lost.
	float rcp[3];
	bool flat[3];
	for (int a = 0; a < 3; ++a)
	{
		rcp[a] = 1.0f / d[a];
		flat[a] = !(std::fabs(rcp[a]) < INFINITY);
	}
	const float shrink = 1.0f - kTraversalSlack, grow = 1.0f + kTraversalSlack;
	for (int a = 0; a < 3; ++a)
	{
		if (flat[a])
		{
			if (!(env.m_vMins[a] <= o[a] && o[a] <= env.m_vMaxs[a]))
				return;
			continue;
		}
		const float t1 = (env.m_vMins[a] - o[a]) * rcp[a];
		const float t2 = (env.m_vMaxs[a] - o[a]) * rcp[a];
		const float lo = MinOf(t1, t2), hi = MaxOf(t1, t2);
		tmin = MaxOf(tmin, MinOf(lo * shrink, lo * grow));
		tmax = MinOf(tmax, MaxOf(hi * shrink, hi * grow));
	}
	if (env.m_GroupTree.Count() == 0 || !(tmin <= tmax))
		return;

	// The frame of the watertight test (see ShearFrame): the dominant axis of the direction becomes z'.
	int kz = 0;
	if (std::fabs(d[1]) > std::fabs(d[0]))
		kz = 1;
	if (std::fabs(d[2]) > std::fabs(d[kz]))
		kz = 2;
	const int kx = (kz + 1) % 3, ky = (kz + 2) % 3;
	const bool valid = d[kz] != 0.0f;
	const F sx = F::Splat(valid ? d[kx] / d[kz] : 0.0f), sy = F::Splat(valid ? d[ky] / d[kz] : 0.0f);
	const F sz = F::Splat(valid ? 1.0f / d[kz] : 0.0f);
	const F ox = F::Splat(o[kx]), oy = F::Splat(o[ky]), oz = F::Splat(o[kz]);
	const F dir[3] = {F::Splat(d[0]), F::Splat(d[1]), F::Splat(d[2])};
	const F zero = F::Splat(0.0f), one = F::Splat(1.0f);
	const F negEpsilon = F::Splat(-kParallelEpsilon), posEpsilon = F::Splat(kParallelEpsilon);
	const F infinity = F::Splat(INFINITY), negInfinity = F::Splat(-INFINITY);
	const F magnitude = F::Splat(std::bit_cast<float>(0x7FFFFFFFu)), three = F::Splat(3.0f);

	int nearOffset[3], farOffset[3];
	for (int a = 0; a < 3; ++a)
	{
		nearOffset[a] = std::signbit(d[a]) ? 1 : 0;
		farOffset[a] = 1 - nearOffset[a];
	}
	struct StackEntry
	{
		int m_nNode;
		float m_tmin, m_tmax;
	};
	// A build splits no deeper than 22 levels, so a path holds at most 22 far sides.
	StackEntry stack[kOneRayStackSize];
	int depth = 0;

	const RayTraceKDNode_t* nodes = env.m_GroupTree.Base();
	const RayTraceTriangleGroup4_t* groups = env.m_TriangleGroups.Base();
	const RayTraceTriangleGroupBox_t* boxes = env.m_TriangleGroupBoxes.Base();
	// The box test's ray: the fourth lanes meet the box's -inf and +inf as an axis the ray always spans. A ray with a
	// flat axis tests every group.
	const __m128 boxOrigin = _mm_setr_ps(o[0], o[1], o[2], 0.0f);
	const __m128 boxRcp = _mm_setr_ps(rcp[0], rcp[1], rcp[2], 1.0f);
	const bool useBoxes = !flat[0] && !flat[1] && !flat[2];
	const int groupCount = env.m_TriangleGroups.Count();
	int node = 0;
	for (;;)
	{
		while (!nodes[node].IsLeaf())
		{
			const RayTraceKDNode_t& n = nodes[node];
			const int a = n.NodeType();
			const int child = n.Index();
			if (flat[a])
			{
				// Off the plane the ray stays on its side; in it, both children hold triangles it may meet.
				if (o[a] < n.m_flSplit)
					node = child;
				else if (o[a] > n.m_flSplit)
					node = child + 1;
				else
				{
					Assert(depth < kOneRayStackSize);
					if (depth < kOneRayStackSize)
						stack[depth++] = {child + 1, tmin, tmax};
					node = child;
				}
				continue;
			}
			const float ts = (n.m_flSplit - o[a]) * rcp[a];
			const float tsLow = MinOf(ts * shrink, ts * grow), tsHigh = MaxOf(ts * shrink, ts * grow);
			const bool active = tmin <= tmax;
			if (!(active && tmin <= tsHigh))
			{
				tmin = MaxOf(tmin, tsLow);
				node = child + farOffset[a];
				continue;
			}
			if (active && tsLow <= tmax)
			{
				Assert(depth < kOneRayStackSize);
				if (depth < kOneRayStackSize)
					stack[depth++] = {child + farOffset[a], MaxOf(tmin, tsLow), tmax};
			}
			tmax = MinOf(tmax, tsHigh);
			node = child + nearOffset[a];
		}

		const RayTraceKDNode_t& leaf = nodes[node];
		const int firstGroup = leaf.Index(), n = leaf.m_nTriangleCount;
		const int groupEnd = std::min(groupCount, firstGroup + (n + 3) / 4);
		for (int g = firstGroup; g < groupEnd; ++g)
		{
			// Groups whose box the ray misses before its nearest hit so far are not read at all; the slack covers the
			// rounding of the box's ray parameters.
			if (useBoxes)
			{
				const __m128 t1 = _mm_mul_ps(_mm_sub_ps(boxes[g].m_vMins, boxOrigin), boxRcp);
				const __m128 t2 = _mm_mul_ps(_mm_sub_ps(boxes[g].m_vMaxs, boxOrigin), boxRcp);
				__m128 tnear = _mm_min_ps(t1, t2), tfar = _mm_max_ps(t1, t2);
				tnear = _mm_max_ps(tnear, _mm_shuffle_ps(tnear, tnear, _MM_SHUFFLE(2, 3, 0, 1)));
				tnear = _mm_max_ps(tnear, _mm_shuffle_ps(tnear, tnear, _MM_SHUFFLE(1, 0, 3, 2)));
				tfar = _mm_min_ps(tfar, _mm_shuffle_ps(tfar, tfar, _MM_SHUFFLE(2, 3, 0, 1)));
				tfar = _mm_min_ps(tfar, _mm_shuffle_ps(tfar, tfar, _MM_SHUFFLE(1, 0, 3, 2)));
				const float enter = _mm_cvtss_f32(tnear), leave = _mm_cvtss_f32(tfar);
				const float nearT = MinOf(enter * shrink, enter * grow), farT = MaxOf(leave * shrink, leave * grow);
				if (!(nearT <= farT && farT >= 0.0f && nearT <= hit.m_flDistance * 1.001f))
					continue;
			}
			const RayTraceTriangleGroup4_t& group = groups[g];
			// The last group of a leaf may have lanes left over.
			int laneBits = (1 << std::min(n - 4 * (g - firstGroup), 4)) - 1;
			int twoSided = 0;
			if constexpr (FILTER != FILTER_NONE || CULL != RAYTRACE_CULL_NONE)
			{
				for (int l = 0; l < 4; ++l)
				{
					if (group.m_nFlags[l] & excludeMask)
						laneBits &= ~(1 << l);
					if (group.m_nFlags[l] & RTE_TRIANGLE_TWO_SIDED)
						twoSided |= 1 << l;
				}
				if (laneBits == 0)
					continue;
			}
			const F tnx = F::Load(group.m_vNormal[0]), tny = F::Load(group.m_vNormal[1]),
					tnz = F::Load(group.m_vNormal[2]);
			const F dn = dir[0] * tnx + dir[1] * tny + dir[2] * tnz;
			F mask = F::Load(g_LaneMasks.m_Masks[laneBits]) & (Lt(dn, negEpsilon) | Gt(dn, posEpsilon));
			if constexpr (CULL == RAYTRACE_CULL_FRONT_FACING)
				mask = mask & (F::Load(g_LaneMasks.m_Masks[twoSided]) | Gt(dn, zero));
			else if constexpr (CULL == RAYTRACE_CULL_BACK_FACING)
				mask = mask & (F::Load(g_LaneMasks.m_Masks[twoSided]) | Lt(dn, zero));
			if (Bits(mask) == 0)
				continue;
			F x[3], y[3], z[3], m[3];
			for (int c = 0; c < 3; ++c)
			{
				// Only the three differences the frame takes, each by the same subtraction as in the packet kernel.
				const F px = F::Load(group.m_vCorner[c][kx]) - ox, py = F::Load(group.m_vCorner[c][ky]) - oy;
				const F pz = F::Load(group.m_vCorner[c][kz]) - oz;
				x[c] = px - sx * pz;
				y[c] = py - sy * pz;
				z[c] = sz * pz;
				m[c] = (px & magnitude) + (py & magnitude) + three * (pz & magnitude);
			}
			F e[3];
			if (const int uncertain = EdgeFunctions(x, y, m, mask, e))
			{
				DecideEdgesInDouble(
					uncertain, e,
					[&](int l, int c, float out[3])
					{
						for (int a = 0; a < 3; ++a)
							out[a] = LanesOf(group.m_vCorner[c][a])[l];
					},
					[&](int) { return LaneRay(o, d); });
			}
			const F u = e[0], v = e[1], w = e[2];
			const F inside = (Ge(u, zero) & Ge(v, zero) & Ge(w, zero)) | (Le(u, zero) & Le(v, zero) & Le(w, zero));
			const F det = u + v + w;
			mask = mask & inside & (Lt(det, zero) | Gt(det, zero));
			if (Bits(mask) == 0)
				continue;
			const F rdet = one / det;
			F t = (u * z[0] + v * z[1] + w * z[2]) * rdet;
			const F finite = Lt(t, infinity) & Gt(t, negInfinity);
			if (Bits(mask & finite) != Bits(mask))
				t = Select(finite, t, (u * rdet) * z[0] + (v * rdet) * z[1] + (w * rdet) * z[2]);
			mask = mask & Lt(zero, t) & Lt(t, F::Splat(hit.m_flDistance));
			const int bits = Bits(mask);
			if (bits == 0)
				continue;
			// Lane by lane, as the triangles follow each other in the list: only a strictly nearer hit replaces.
			const fltx4 tv = t.Store();
			int best = -1;
			for (int l = 0; l < 4; ++l)
			{
				if ((bits & (1 << l)) && (best < 0 || LanesOf(tv)[l] < LanesOf(tv)[best]))
					best = l;
			}
			const fltx4 w0 = (u * rdet).Store(), w1 = (v * rdet).Store();
			hit.m_flDistance = LanesOf(tv)[best];
			hit.m_flWeight0 = LanesOf(w0)[best];
			hit.m_flWeight1 = LanesOf(w1)[best];
			for (int a = 0; a < 3; ++a)
				hit.m_vNormal[a] = LanesOf(group.m_vNormal[a])[best];
			hit.m_nIndex = group.m_nIndex[best];
		}
		if (leaf.m_nTriangleCount > 0 && hit.m_flDistance < tmax)
			break;
		if (depth == 0)
			break;
		--depth;
		node = stack[depth].m_nNode;
		tmin = stack[depth].m_tmin;
		tmax = stack[depth].m_tmax;
	}
}

// The nearest hits of a packet without a triangle filter, one ray at a time; no instance pass.
template <class F, int FILTER>
void TraceLanesApart(const RayTracingEnvironment& env, const RayPacket4& rays, const fltx4& tminIn,
					 const fltx4& tmaxIn, RayTraceResult4* result, const FilterArg& fa, int cullMode,
					 const RayTracingInstance_t* instance, const RayTraceUserValueRemap* remap)
{
	result->SetAllNoHit();
	if (EnvironmentExcluded<FILTER>(env, fa))
		return;
	const uint32 excludeMask = TriangleExcludeMask<FILTER>(fa);
	float lanes[4][8];
	for (int l = 0; l < 4; ++l)
	{
		for (int a = 0; a < 3; ++a)
		{
			lanes[l][a] = LanesOf(rays.m_vOrigin[a])[l];
			lanes[l][3 + a] = LanesOf(rays.m_vDirection[a])[l];
		}
		lanes[l][6] = LanesOf(tminIn)[l];
		lanes[l][7] = LanesOf(tmaxIn)[l];
	}
	for (int l = 0; l < 4; ++l)
	{
		// A lane that repeats an earlier one bit for bit (a packet of one ray four times) takes its answer.
		int same = -1;
		for (int k = 0; k < l && same < 0; ++k)
		{
			if (std::memcmp(lanes[k], lanes[l], sizeof(lanes[l])) == 0)
				same = k;
		}
		if (same >= 0)
		{
			result->CopyLane(l, *result, same);
			continue;
		}
		OneRayHit hit;
		const float* o = lanes[l];
		const float* d = lanes[l] + 3;
		switch (cullMode)
		{
		case RAYTRACE_CULL_FRONT_FACING:
			OneRayKernel<F, FILTER, RAYTRACE_CULL_FRONT_FACING>(env, o, d, lanes[l][6], lanes[l][7], excludeMask, hit);
			break;
		case RAYTRACE_CULL_BACK_FACING:
			OneRayKernel<F, FILTER, RAYTRACE_CULL_BACK_FACING>(env, o, d, lanes[l][6], lanes[l][7], excludeMask, hit);
			break;
		default: OneRayKernel<F, FILTER, RAYTRACE_CULL_NONE>(env, o, d, lanes[l][6], lanes[l][7], excludeMask, hit); break;
		}
		if (hit.m_nIndex < 0)
			continue;
		LanesOf(result->m_vNormalX)[l] = hit.m_vNormal[0];
		LanesOf(result->m_vNormalY)[l] = hit.m_vNormal[1];
		LanesOf(result->m_vNormalZ)[l] = hit.m_vNormal[2];
		result->m_nHitIndex[l] = hit.m_nIndex;
		LanesOf(result->m_vHitDistance)[l] = hit.m_flDistance;
		LanesOf(result->m_vWeight0)[l] = hit.m_flWeight0;
		LanesOf(result->m_vWeight1)[l] = hit.m_flWeight1;
		result->m_pEnvironment[l] = &env;
		result->m_pInstance[l] = instance;
		result->m_nUserValue[l] = TriangleUserValue(env, hit.m_nIndex, remap);
	}
}

template <class F, int FILTER, bool ALL>
void RunKernel(const RayTracingEnvironment& env, const RayPacket4& rays, fltx4 tmin, fltx4 tmax, int octant,
			   RayTraceResult4* result, RayTraceHitCollector* collector, const FilterArg& fa,
			   IRayTraceTriangleFilter* triFilter, int cullMode, const RayTracingInstance_t* instance,
			   const RayTraceUserValueRemap* remap)
{
	switch (cullMode)
	{
	case RAYTRACE_CULL_FRONT_FACING:
		OctantKernel<F, FILTER, RAYTRACE_CULL_FRONT_FACING, ALL>(env, rays, tmin, tmax, octant, result, collector, fa,
																  triFilter, instance, remap);
		break;
	case RAYTRACE_CULL_BACK_FACING:
		OctantKernel<F, FILTER, RAYTRACE_CULL_BACK_FACING, ALL>(env, rays, tmin, tmax, octant, result, collector, fa,
																 triFilter, instance, remap);
		break;
	default:
		OctantKernel<F, FILTER, RAYTRACE_CULL_NONE, ALL>(env, rays, tmin, tmax, octant, result, collector, fa,
														  triFilter, instance, remap);
		break;
	}
}

// Local-space packet of one instance; `scale` is the local length of a unit world direction.
void ToInstanceSpace(const RayTracingInstance_t& inst, const RayPacket4& rays, RayPacket4& local, float scale[4])
{
	const matrix3x4_t& m = inst.m_InverseTransform;
	for (int l = 0; l < 4; ++l)
	{
		const Vector o(LanesOf(rays.m_vOrigin[0])[l], LanesOf(rays.m_vOrigin[1])[l], LanesOf(rays.m_vOrigin[2])[l]);
		const Vector d(LanesOf(rays.m_vDirection[0])[l], LanesOf(rays.m_vDirection[1])[l],
					   LanesOf(rays.m_vDirection[2])[l]);
		const Vector lo = Matrix3x4TransformPoint(m, o);
		const Vector le = Matrix3x4TransformPoint(m, o + d);
		Vector ld = le - lo;
		const float y = 1.0f / std::sqrt(ld.LengthSqr());
		ld *= y;
		scale[l] = 1.0f / y;
		for (int a = 0; a < 3; ++a)
		{
			LanesOf(local.m_vOrigin[a])[l] = lo[a];
			LanesOf(local.m_vDirection[a])[l] = ld[a];
		}
	}
}

// Moves the hit lanes of a local result to world space: distance from the world origin and the normal through the
// transposed inverse. Lanes without a hit stay as they are.
void LayerToWorld(RayTraceResult4& r, const RayPacket4& worldRays, const RayPacket4& localRays,
				  const matrix3x4_t& localToWorld, const matrix3x4_t& normalMatrix)
{
	for (int l = 0; l < 4; ++l)
	{
		if (r.m_nHitIndex[l] == -1)
			continue;
		const float t = LanesOf(r.m_vHitDistance)[l];
		const Vector lo(LanesOf(localRays.m_vOrigin[0])[l], LanesOf(localRays.m_vOrigin[1])[l],
						LanesOf(localRays.m_vOrigin[2])[l]);
		const Vector ld(LanesOf(localRays.m_vDirection[0])[l], LanesOf(localRays.m_vDirection[1])[l],
						LanesOf(localRays.m_vDirection[2])[l]);
		const Vector wo(LanesOf(worldRays.m_vOrigin[0])[l], LanesOf(worldRays.m_vOrigin[1])[l],
						LanesOf(worldRays.m_vOrigin[2])[l]);
		const Vector wp = Matrix3x4TransformPoint(localToWorld, lo + ld * t);
		LanesOf(r.m_vHitDistance)[l] = std::sqrt((wp - wo).LengthSqr());
		Vector n = Matrix3x4RotateVector(
			normalMatrix, Vector(LanesOf(r.m_vNormalX)[l], LanesOf(r.m_vNormalY)[l], LanesOf(r.m_vNormalZ)[l]));
		const float len2 = n.LengthSqr();
		if (len2 > 0.0f)
			n *= 1.0f / std::sqrt(len2);
		LanesOf(r.m_vNormalX)[l] = n.x;
		LanesOf(r.m_vNormalY)[l] = n.y;
		LanesOf(r.m_vNormalZ)[l] = n.z;
	}
}

template <class F>
bool PacketHitsBox(const Vector& mins, const Vector& maxs, const F org[3], const F sign[3], const F rcp[3], F tmin,
				   F tmax)
{
	const F negInfinity = F::Splat(-INFINITY), infinity = F::Splat(INFINITY);
	F tnear = negInfinity, tfar = infinity;
	const F shrink = F::Splat(1.0f - kTraversalSlack), grow = F::Splat(1.0f + kTraversalSlack);
	for (int a = 0; a < 3; ++a)
	{
		const F ta = (F::Splat(mins[a]) - org[a]) * rcp[a];
		const F tb = (F::Splat(maxs[a]) - org[a]) * rcp[a];
		// A ray that does not move along the axis and starts on one of the box's faces there meets 0 times infinity:
		// it runs in the face, which holds triangle edges, so the axis does not bound it (as inside the slab). The
		// not-a-number would otherwise miss the box or be dropped depending on the axis.
		const F rawEntry = Select(sign[a], ta, tb), rawExit = Select(sign[a], tb, ta);
		const F entry = SlackLow(Select(Eq(rawEntry, rawEntry), rawEntry, negInfinity), shrink, grow);
		const F exit = SlackHigh(Select(Eq(rawExit, rawExit), rawExit, infinity), shrink, grow);
		tnear = a == 0 ? entry : Max(tnear, entry);
		tfar = a == 0 ? exit : Min(tfar, exit);
	}
	return Bits(Lt(tnear, tmax) & Lt(tmin, tfar) & Le(tnear, tfar)) != 0;
}

template <class F, int FILTER, bool ALL>
void TraceEntry(const RayTracingEnvironment& env, const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
				RayTraceResult4* result, RayTraceHitCollector* collector, const FilterArg& fa,
				IRayTraceTriangleFilter* triFilter, int cullMode, const RayTracingInstance_t* instance,
				const RayTraceUserValueRemap* remap, int nesting = 0);

template <class F, int FILTER, bool ALL>
void InstancePass(const RayTracingEnvironment& env, const RayPacket4& rays, const fltx4* tminIn, const fltx4* tmaxIn,
				  RayTraceResult4* result, RayTraceHitCollector* collector, const FilterArg& fa,
				  IRayTraceTriangleFilter* triFilter, int cullMode, const RayTraceUserValueRemap* remap,
				  int nesting = 0)
{
	if (EnvironmentExcluded<FILTER>(env, fa) || nesting >= kMaxInstanceNesting)
		return;
	const int nodeCount = env.m_InstanceNodes.Count();
	if (nodeCount == 0)
		return;
	const F zero = F::Splat(0.0f), one = F::Splat(1.0f);
	F org[3], rcp[3], sign[3];
	for (int a = 0; a < 3; ++a)
	{
		org[a] = F::Load(rays.m_vOrigin[a]);
		const F d = F::Load(rays.m_vDirection[a]);
		rcp[a] = one / Select(Eq(d, zero), zero, d); // a zero of either sign gives +infinity
		sign[a] = Ge(d, zero);
	}
	const F tmin = F::Load(*tminIn), tmax = F::Load(*tmaxIn);

	int stack[kInstanceStackSize];
	int depth = 0;
	stack[depth++] = 0;
	const RayTraceUserValueRemap* currentRemap = remap;
	while (depth > 0)
	{
		const int index = stack[--depth];
		if (index < 0 || index >= nodeCount)
			continue;
		const RayTracingInstanceNode_t& node = env.m_InstanceNodes[index];
		if (!PacketHitsBox<F>(node.m_vMins, node.m_vMaxs, org, sign, rcp, tmin, tmax))
			continue;
		if (node.m_bInner)
		{
			Assert(depth + 2 <= kInstanceStackSize);
			if (depth + 2 <= kInstanceStackSize)
			{
				stack[depth++] = node.m_nLeftOrFirst;
				stack[depth++] = node.m_nRightOrEnd;
			}
			continue;
		}
		// A hierarchy not yet rebuilt after instances left (their environment destroyed, say) names places past the
		// end of the list, whose records are gone: those are passed over.
		const int end = std::min(node.m_nRightOrEnd, env.m_Instances.Count());
		for (int k = std::max(node.m_nLeftOrFirst, 0); k < end; ++k)
		{
			const RayTracingInstance_t& inst = *env.m_Instances[k];
			if (inst.m_UserValueRemap.Count() > 0)
				currentRemap = &inst.m_UserValueRemap;
			RayPacket4 local;
			float scale[4];
			ToInstanceSpace(inst, rays, local, scale);
			fltx4 localMin, localMax;
			for (int l = 0; l < 4; ++l)
			{
				LanesOf(localMin)[l] = scale[l] * LanesOf(*tminIn)[l];
				LanesOf(localMax)[l] = scale[l] * LanesOf(*tmaxIn)[l];
			}
			matrix3x4_t normalMatrix;
			MatrixTransposeRotation(inst.m_InverseTransform, normalMatrix);
			if constexpr (ALL)
			{
				RayTraceHitCollector localHits;
				TraceEntry<F, FILTER, true>(*inst.m_pInstancedEnvironment, local, &localMin, &localMax, nullptr,
											&localHits, fa, triFilter, cullMode, &inst, currentRemap, nesting + 1);
				if (localHits.m_Layers.Count() == 0)
					continue;
				localHits.TransformLayersToWorld(rays, local, inst.m_Transform, normalMatrix);
				for (const RayTraceResult4& layer : localHits.m_Layers)
					collector->AppendLayer(layer);
			}
			else
			{
				RayTraceResult4 localResult;
				TraceEntry<F, FILTER, false>(*inst.m_pInstancedEnvironment, local, &localMin, &localMax,
											 &localResult, nullptr, fa, triFilter, cullMode, &inst, currentRemap,
											 nesting + 1);
				if (localResult.m_nHitIndex[0] == -1 && localResult.m_nHitIndex[1] == -1 &&
					localResult.m_nHitIndex[2] == -1 && localResult.m_nHitIndex[3] == -1)
					continue;
				LayerToWorld(localResult, rays, local, inst.m_Transform, normalMatrix);
				for (int l = 0; l < 4; ++l)
				{
					if (localResult.m_nHitIndex[l] == -1)
						continue;
					if (result->m_nHitIndex[l] == -1 ||
						LanesOf(localResult.m_vHitDistance)[l] < LanesOf(result->m_vHitDistance)[l])
						result->CopyLane(l, localResult, l);
				}
			}
		}
	}
}

template <class F, int FILTER, bool ALL>
void TraceEntry(const RayTracingEnvironment& env, const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
				RayTraceResult4* result, RayTraceHitCollector* collector, const FilterArg& fa,
				IRayTraceTriangleFilter* triFilter, int cullMode, const RayTracingInstance_t* instance,
				const RayTraceUserValueRemap* remap, int nesting)
{
	int octants[4];
	for (int l = 0; l < 4; ++l)
		octants[l] = LaneOctant(rays, l);
	if constexpr (!ALL)
	{
		// A filter is asked once per triangle for the whole packet, so filtered traces keep the packet kernel.
		if (!triFilter)
		{
			TraceLanesApart<F, FILTER>(env, rays, *tmin, *tmax, result, fa, cullMode, instance, remap);
			InstancePass<F, FILTER, ALL>(env, rays, tmin, tmax, result, collector, fa, triFilter, cullMode, remap,
										 nesting);
			return;
		}
	}
	if (octants[0] == octants[1] && octants[0] == octants[2] && octants[0] == octants[3])
	{
		RunKernel<F, FILTER, ALL>(env, rays, *tmin, *tmax, octants[0], result, collector, fa, triFilter, cullMode,
								  instance, remap);
	}
	else
	{
		if constexpr (ALL)
		{
			collector->ClearLayers();
			for (int l = 0; l < 4; ++l)
				collector->ClearLaneHitList(l);
		}
		else
			result->SetAllNoHit();
		bool pending[4] = {true, true, true, true};
		for (int i = 0; i < 4; ++i)
		{
			if (!pending[i])
				continue;
			bool group[4] = {};
			group[i] = true;
			for (int k = i + 1; k < 4; ++k)
				group[k] = pending[k] && octants[k] == octants[i];
			RayPacket4 packet = rays;
			for (int a = 0; a < 3; ++a)
			{
				for (int l = 0; l < 4; ++l)
				{
					const float own = LanesOf(rays.m_vDirection[a])[l];
					LanesOf(packet.m_vDirection[a])[l] = group[l] ? own : LanesOf(rays.m_vDirection[a])[i];
				}
			}
			if constexpr (ALL)
			{
				RayTraceHitCollector groupHits;
				RunKernel<F, FILTER, true>(env, packet, *tmin, *tmax, octants[i], nullptr, &groupHits, fa, triFilter,
										   cullMode, instance, remap);
				for (int l = 0; l < 4; ++l)
				{
					if (group[l])
						collector->MergeLane(groupHits, l);
				}
			}
			else
			{
				RayTraceResult4 groupResult;
				RunKernel<F, FILTER, false>(env, packet, *tmin, *tmax, octants[i], &groupResult, nullptr, fa,
											triFilter, cullMode, instance, remap);
				for (int l = 0; l < 4; ++l)
				{
					if (group[l])
						result->CopyLane(l, groupResult, l);
				}
			}
			for (int l = 0; l < 4; ++l)
			{
				if (group[l])
					pending[l] = false;
			}
		}
	}
	InstancePass<F, FILTER, ALL>(env, rays, tmin, tmax, result, collector, fa, triFilter, cullMode, remap,
								 nesting);
}

bool UseScalarLanes()
{
	return g_RayTraceLanes.load(std::memory_order_relaxed) == RAYTRACE_LANES_SCALAR;
}

template <int FILTER, bool ALL>
void Dispatch(const RayTracingEnvironment& env, const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
			  RayTraceResult4* result, RayTraceHitCollector* collector, const FilterArg& fa,
			  IRayTraceTriangleFilter* triFilter, int cullMode, const RayTracingInstance_t* instance,
			  const RayTraceUserValueRemap* remap)
{
	if (UseScalarLanes())
		TraceEntry<ScalarF, FILTER, ALL>(env, rays, tmin, tmax, result, collector, fa, triFilter, cullMode, instance,
										 remap);
	else
		TraceEntry<SseF, FILTER, ALL>(env, rays, tmin, tmax, result, collector, fa, triFilter, cullMode, instance,
									  remap);
}
} // namespace

void SetRayTraceLanes(RayTraceLanes_t lanes)
{
	g_RayTraceLanes.store(lanes, std::memory_order_relaxed);
}

RayTraceLanes_t GetRayTraceLanes()
{
	return static_cast<RayTraceLanes_t>(g_RayTraceLanes.load(std::memory_order_relaxed));
}

void RayTraceResult4::SetNoHit(int lane)
{
	LanesOf(m_vNormalX)[lane] = 0.0f;
	LanesOf(m_vNormalY)[lane] = 0.0f;
	LanesOf(m_vNormalZ)[lane] = 0.0f;
	m_nHitIndex[lane] = -1;
	LanesOf(m_vHitDistance)[lane] = RAYTRACE_NO_HIT_DISTANCE;
	LanesOf(m_vWeight0)[lane] = 0.0f;
	LanesOf(m_vWeight1)[lane] = 0.0f;
	m_pEnvironment[lane] = nullptr;
	m_pInstance[lane] = nullptr;
	m_nUserValue[lane] = 0;
}

void RayTraceResult4::SetAllNoHit()
{
	for (int l = 0; l < 4; ++l)
		SetNoHit(l);
}

void RayTraceResult4::CopyLane(int lane, const RayTraceResult4& from, int fromLane)
{
	LanesOf(m_vNormalX)[lane] = LanesOf(from.m_vNormalX)[fromLane];
	LanesOf(m_vNormalY)[lane] = LanesOf(from.m_vNormalY)[fromLane];
	LanesOf(m_vNormalZ)[lane] = LanesOf(from.m_vNormalZ)[fromLane];
	m_nHitIndex[lane] = from.m_nHitIndex[fromLane];
	LanesOf(m_vHitDistance)[lane] = LanesOf(from.m_vHitDistance)[fromLane];
	LanesOf(m_vWeight0)[lane] = LanesOf(from.m_vWeight0)[fromLane];
	LanesOf(m_vWeight1)[lane] = LanesOf(from.m_vWeight1)[fromLane];
	m_pEnvironment[lane] = from.m_pEnvironment[fromLane];
	m_pInstance[lane] = from.m_pInstance[fromLane];
	m_nUserValue[lane] = from.m_nUserValue[fromLane];
}

bool RayTraceEnvironmentQuery::ExcludesEnvironment(const RayTracingEnvironment* env) const
{
	if (m_nExcludeMask & env->m_nFlags)
		return true;
	const int64 tag = env->m_nTag, v = m_nValue;
	switch (m_nCompare)
	{
	case RAYTRACE_EXCLUDE_IF_EQUAL: return tag == v;
	case RAYTRACE_EXCLUDE_IF_NOT_EQUAL: return tag != v;
	case RAYTRACE_EXCLUDE_IF_LESS: return tag < v;
	case RAYTRACE_EXCLUDE_IF_LESS_EQUAL: return tag <= v;
	case RAYTRACE_EXCLUDE_IF_GREATER: return tag > v;
	case RAYTRACE_EXCLUDE_IF_GREATER_EQUAL: return tag >= v;
	default: return false;
	}
}

void RayTracingEnvironment::TraceRayPacket(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
										   RayTraceResult4& result, IRayTraceTriangleFilter* filter, int cullMode,
										   const RayTracingInstance_t* instance,
										   const RayTraceUserValueRemap* remap) const
{
	Dispatch<FILTER_NONE, false>(*this, rays, tmin, tmax, &result, nullptr, FilterArg{}, filter, cullMode, instance,
								 remap);
}

void RayTracingEnvironment::TraceRayPacket(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
										   RayTraceResult4& result, uint32 excludeMask,
										   IRayTraceTriangleFilter* filter, int cullMode,
										   const RayTracingInstance_t* instance,
										   const RayTraceUserValueRemap* remap) const
{
	FilterArg fa;
	fa.m_nMask = excludeMask;
	Dispatch<FILTER_MASK, false>(*this, rays, tmin, tmax, &result, nullptr, fa, filter, cullMode, instance, remap);
}

void RayTracingEnvironment::TraceRayPacket(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
										   RayTraceResult4& result, const RayTraceEnvironmentQuery& query,
										   IRayTraceTriangleFilter* filter, int cullMode,
										   const RayTracingInstance_t* instance,
										   const RayTraceUserValueRemap* remap) const
{
	const RayTraceEnvironmentQuery copy = query;
	FilterArg fa;
	fa.m_pQuery = &copy;
	Dispatch<FILTER_QUERY, false>(*this, rays, tmin, tmax, &result, nullptr, fa, filter, cullMode, instance, remap);
}

void RayTracingEnvironment::TraceOctantPacket(const RayPacket4& rays, fltx4 tmin, fltx4 tmax, int octant,
											  RayTraceResult4& result, int cullMode,
											  const RayTraceEnvironmentQuery* query, IRayTraceTriangleFilter* filter,
											  const RayTracingInstance_t* instance,
											  const RayTraceUserValueRemap* remap) const
{
	FilterArg fa;
	fa.m_pQuery = query;
	const bool scalar = UseScalarLanes();
	if (!filter)
	{
		if (query && scalar)
			TraceLanesApart<ScalarF, FILTER_QUERY>(*this, rays, tmin, tmax, &result, fa, cullMode, instance, remap);
		else if (query)
			TraceLanesApart<SseF, FILTER_QUERY>(*this, rays, tmin, tmax, &result, fa, cullMode, instance, remap);
		else if (scalar)
			TraceLanesApart<ScalarF, FILTER_NONE>(*this, rays, tmin, tmax, &result, fa, cullMode, instance, remap);
		else
			TraceLanesApart<SseF, FILTER_NONE>(*this, rays, tmin, tmax, &result, fa, cullMode, instance, remap);
		return;
	}
	if (query)
	{
		if (scalar)
			RunKernel<ScalarF, FILTER_QUERY, false>(*this, rays, tmin, tmax, octant, &result, nullptr, fa, filter,
													 cullMode, instance, remap);
		else
			RunKernel<SseF, FILTER_QUERY, false>(*this, rays, tmin, tmax, octant, &result, nullptr, fa, filter,
												  cullMode, instance, remap);
	}
	else
	{
		if (scalar)
			RunKernel<ScalarF, FILTER_NONE, false>(*this, rays, tmin, tmax, octant, &result, nullptr, fa, filter,
													cullMode, instance, remap);
		else
			RunKernel<SseF, FILTER_NONE, false>(*this, rays, tmin, tmax, octant, &result, nullptr, fa, filter,
												 cullMode, instance, remap);
	}
}

void RayTracingEnvironment::TraceInstancePacket(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
												RayTraceResult4& result, int cullMode,
												const RayTraceEnvironmentQuery* query,
												IRayTraceTriangleFilter* filter,
												const RayTraceUserValueRemap* remap) const
{
	FilterArg fa;
	fa.m_pQuery = query;
	const bool scalar = UseScalarLanes();
	if (query)
	{
		if (scalar)
			InstancePass<ScalarF, FILTER_QUERY, false>(*this, rays, tmin, tmax, &result, nullptr, fa, filter,
														cullMode, remap);
		else
			InstancePass<SseF, FILTER_QUERY, false>(*this, rays, tmin, tmax, &result, nullptr, fa, filter, cullMode,
													 remap);
	}
	else
	{
		if (scalar)
			InstancePass<ScalarF, FILTER_NONE, false>(*this, rays, tmin, tmax, &result, nullptr, fa, filter, cullMode,
													   remap);
		else
			InstancePass<SseF, FILTER_NONE, false>(*this, rays, tmin, tmax, &result, nullptr, fa, filter, cullMode,
													remap);
	}
}

void RayTracingEnvironment::TraceRayPacketAllHits(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
												  RayTraceHitCollector& collector, IRayTraceTriangleFilter* filter,
												  int cullMode, const RayTracingInstance_t* instance,
												  const RayTraceUserValueRemap* remap) const
{
	Dispatch<FILTER_NONE, true>(*this, rays, tmin, tmax, nullptr, &collector, FilterArg{}, filter, cullMode, instance,
								remap);
}

void RayTracingEnvironment::TraceRayPacketAllHits(const RayPacket4& rays, const fltx4* tmin, const fltx4* tmax,
												  RayTraceHitCollector& collector, uint32 excludeMask,
												  IRayTraceTriangleFilter* filter, int cullMode,
												  const RayTracingInstance_t* instance,
												  const RayTraceUserValueRemap* remap) const
{
	FilterArg fa;
	fa.m_nMask = excludeMask;
	Dispatch<FILTER_MASK, true>(*this, rays, tmin, tmax, nullptr, &collector, fa, filter, cullMode, instance, remap);
}

void RayTraceHitCollector::TransformLayersToWorld(const RayPacket4& worldRays, const RayPacket4& localRays,
												  const matrix3x4_t& localToWorld, const matrix3x4_t& normalMatrix)
{
	for (RayTraceResult4& layer : m_Layers)
		LayerToWorld(layer, worldRays, localRays, localToWorld, normalMatrix);
}
