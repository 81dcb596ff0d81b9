// Small builders shared by the ray-trace tests.
#pragma once

#include <raytrace/raytrace.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// Builds ray packets, triangle soups and transforms for the tests, plus a double-precision
// reference hit to compare traces with. AddSoup gives each triangle its vector index as id, tying
// the environment back to the list it was filled from. Lanes are reached by viewing a packed value
// as four floats, so a lane must be 0 to 3.
inline float Lane(const fltx4& v, int lane)
{
	return reinterpret_cast<const float*>(&v)[lane];
}

inline void SetLane(fltx4& v, int lane, float f)
{
	reinterpret_cast<float*>(&v)[lane] = f;
}

inline fltx4 Splat4(float f)
{
	return _mm_set1_ps(f);
}

// A packet with the same ray in every lane.
inline RayPacket4 UniformPacket(const Vector& origin, const Vector& direction)
{
	RayPacket4 p;
	for (int a = 0; a < 3; ++a)
	{
		p.m_vOrigin[a] = Splat4(origin[a]);
		p.m_vDirection[a] = Splat4(direction[a]);
	}
	return p;
}

// Leaves the other three lanes as they were, so the packet needs filling first, for instance by
// UniformPacket.
inline void SetRay(RayPacket4& p, int lane, const Vector& origin, const Vector& direction)
{
	for (int a = 0; a < 3; ++a)
	{
		SetLane(p.m_vOrigin[a], lane, origin[a]);
		SetLane(p.m_vDirection[a], lane, direction[a]);
	}
}

// A zero vector comes back unchanged instead of being divided by zero.
inline Vector Normalized(Vector v)
{
	const float len = v.Length();
	return len > 0.0f ? v * (1.0f / len) : v;
}

inline matrix3x4_t Identity3x4()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}

inline matrix3x4_t Translation3x4(const Vector& t)
{
	matrix3x4_t m = Identity3x4();
	m.SetColumn(3, t);
	return m;
}

struct Triangle
{
	Vector v[3];
};

// Triangles of random size and place inside a cube of the given half size.
inline std::vector<Triangle> RandomSoup(int count, uint32 seed, float halfSize = 100.0f, float maxEdge = 10.0f)
{
	std::mt19937 rng(seed);
	std::uniform_real_distribution<float> pos(-halfSize, halfSize), off(-maxEdge, maxEdge);
	std::vector<Triangle> out(static_cast<size_t>(count));
	for (Triangle& t : out)
	{
		// Corners are offset from this centre, so they may lie up to maxEdge outside the cube on
		// an axis.
		const Vector c(pos(rng), pos(rng), pos(rng));
		for (Vector& v : t.v)
			v = c + Vector(off(rng), off(rng), off(rng));
	}
	return out;
}

inline void AddSoup(RayTracingEnvironment& env, const std::vector<Triangle>& soup)
{
	for (size_t i = 0; i < soup.size(); ++i)
		env.AddTriangle(static_cast<int32>(i), soup[i].v[0], soup[i].v[1], soup[i].v[2], Vector(1, 1, 1), 0, i);
}

// Ray parameter of the hit of origin + t * dir on a triangle (both sides), or -1.
inline double BruteForceHit(const Triangle& tri, const Vector& o, const Vector& d)
{
	const double e1[3] = {double(tri.v[1].x) - tri.v[0].x, double(tri.v[1].y) - tri.v[0].y,
						  double(tri.v[1].z) - tri.v[0].z};
	const double e2[3] = {double(tri.v[2].x) - tri.v[0].x, double(tri.v[2].y) - tri.v[0].y,
						  double(tri.v[2].z) - tri.v[0].z};
	const double dd[3] = {d.x, d.y, d.z};
	const double p[3] = {dd[1] * e2[2] - dd[2] * e2[1], dd[2] * e2[0] - dd[0] * e2[2], dd[0] * e2[1] - dd[1] * e2[0]};
	const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
	// A determinant near zero means a ray parallel to the plane or a degenerate triangle. Its sign
	// is ignored, so both sides count.
	if (std::fabs(det) < 1e-12)
		return -1.0;
	const double s[3] = {double(o.x) - tri.v[0].x, double(o.y) - tri.v[0].y, double(o.z) - tri.v[0].z};
	const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
	if (u < 0.0 || u > 1.0)
		return -1.0;
	const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
	const double v = (dd[0] * q[0] + dd[1] * q[1] + dd[2] * q[2]) / det;
	if (v < 0.0 || u + v > 1.0)
		return -1.0;
	const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
	// In units of d's length, so a distance only for unit d. From (0.25, 0.25, 2) along (0, 0, -1)
	// onto (0,0,0), (1,0,0), (0,1,0): det 1, u and v 0.25, t 2.
	return t > 0.0 ? t : -1.0;
}

// Restores the lane kind a test switched.
struct ScopedLanes
{
	// The old kind is read before the body switches it.
	explicit ScopedLanes(RayTraceLanes_t lanes) : m_Old(GetRayTraceLanes()) { SetRayTraceLanes(lanes); }
	~ScopedLanes() { SetRayTraceLanes(m_Old); }
	RayTraceLanes_t m_Old;
};
