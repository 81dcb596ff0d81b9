#include <mathlib/angles.h>
#include <mathlib/boxqueries.h>
#include <mathlib/geometryqueries.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cmath>

namespace
{
// The nearest of the closest points of the three edges: the answer for a triangle without an interior.
[[gnu::noinline]] Vector ClosestPointOnTriangleEdges(const Vector& p, const Vector& a, const Vector& b, const Vector& c)
{
	const Vector candidates[3] = {ClosestPointOnSegment(p, a, b), ClosestPointOnSegment(p, b, c),
								  ClosestPointOnSegment(p, c, a)};
	int best = 0;
	float bestSqr = (candidates[0] - p).LengthSqr();
	for (int i = 1; i < 3; ++i)
	{
		const float distSqr = (candidates[i] - p).LengthSqr();
		if (distSqr < bestSqr)
		{
			bestSqr = distSqr;
			best = i;
		}
	}
	return candidates[best];
}
} // namespace

Vector ClosestPointOnTriangle(const Vector& p, const Vector& a, const Vector& b, const Vector& c)
{
	const Vector ab = b - a, ac = c - a, ap = p - a;
	const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
	if (d1 <= 0.0f && d2 <= 0.0f)
		return a;
	const Vector bp = p - b;
	const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
	if (d3 >= 0.0f && d4 <= d3)
		return b;
	const float vc = d1 * d4 - d3 * d2;
	if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f && !(d1 == 0.0f && d3 == 0.0f))
		return a + ab * (d1 / (d1 - d3));
	const Vector cp = p - c;
	const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
	if (d6 >= 0.0f && d5 <= d6)
		return c;
	const float vb = d5 * d2 - d1 * d6;
	if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
		return a + ac * (d2 / (d2 - d6));
	const float va = d3 * d6 - d5 * d4;
	if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
		return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
	// The region weights sum to |ab x ac|^2 = |ab|^2 |ac|^2 sin^2. When the corners lie on one line (up to rounding)
	// that sum is noise and so is the point it places; such a triangle is its edges, which the earlier regions miss
	// when the noise happens to be positive in all three. The sum, with |ab|^2 = d1 - d3 and |ac|^2 = d2 - d6 from
	// the products at hand, sorts out the ordinary triangles; only slivers pay for the exact cross product.
	const float denom = va + vb + vc;
	if (denom <= 1e-3f * (d1 - d3) * (d2 - d6)) [[unlikely]]
	{
		if (ab.Cross(ac).LengthSqr() <= 1e-6f * ab.LengthSqr() * ac.LengthSqr())
			return ClosestPointOnTriangleEdges(p, a, b, c);
	}
	const float k = 1.0f / denom;
	return a + ab * (vb * k) + ac * (vc * k);
}

bool OrientedBoxesIntersect(const Vector& origin1, const QAngle& angles1, const Vector& mins1, const Vector& maxs1,
							const Vector& origin2, const QAngle& angles2, const Vector& mins2, const Vector& maxs2,
							float tolerance)
{
	matrix3x4_t toLocal1, rot2;
	AnglesToMatrixTransposed(angles1, toLocal1);
	AnglesToMatrix(angles2, rot2);
	const Vector half1 = (maxs1 - mins1) * 0.5f, half2 = (maxs2 - mins2) * 0.5f;

	// Box 2's axes and the centre offset, in box 1's frame.
	matrix3x4_t rot1;
	AnglesToMatrix(angles1, rot1);
	const Vector c1 = origin1 + Matrix3x4RotateVector(rot1, (mins1 + maxs1) * 0.5f);
	const Vector c2 = origin2 + Matrix3x4RotateVector(rot2, (mins2 + maxs2) * 0.5f);
	const Vector T = Matrix3x4RotateVector(toLocal1, c2 - c1);
	float R[3][3], absR[3][3];
	for (int j = 0; j < 3; ++j)
	{
		const Vector axis = Matrix3x4RotateVector(toLocal1, rot2.GetColumn(j));
		for (int i = 0; i < 3; ++i)
		{
			R[i][j] = axis[i];
			absR[i][j] = std::fabs(axis[i]);
		}
	}
	auto separates = [tolerance](float ra, float rb, float t) { return ra + rb < std::fabs(t) + tolerance; };
	for (int i = 0; i < 3; ++i)
		if (separates(half1[i], half2[0] * absR[i][0] + half2[1] * absR[i][1] + half2[2] * absR[i][2], T[i]))
			return false;
	for (int j = 0; j < 3; ++j)
		if (separates(half1[0] * absR[0][j] + half1[1] * absR[1][j] + half1[2] * absR[2][j], half2[j],
					  T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j]))
			return false;
	for (int i = 0; i < 3; ++i)
	{
		const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
		for (int j = 0; j < 3; ++j)
		{
			// Nearly parallel edges give a near-zero cross axis that proves nothing.
			if (absR[i][j] >= 0.999f)
				continue;
			const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
			const float ra = half1[i1] * absR[i2][j] + half1[i2] * absR[i1][j];
			const float rb = half2[j1] * absR[i][j2] + half2[j2] * absR[i][j1];
			if (separates(ra, rb, T[i2] * R[i1][j] - T[i1] * R[i2][j]))
				return false;
		}
	}
	return true;
}

bool IsPointInOrientedBox(const Vector& point, const Vector& origin, const QAngle& angles, const Vector& mins,
						  const Vector& maxs)
{
	matrix3x4_t inv;
	AnglesAndOriginToInverseMatrix(angles, origin, inv);
	const Vector p = Matrix3x4TransformPoint(inv, point);
	for (int i = 0; i < 3; ++i)
		if (p[i] < mins[i] || p[i] > maxs[i])
			return false;
	return true;
}

bool ClipRayToBox(const SweptRay& ray, const Vector& mins, const Vector& maxs, float tolerance, RayBoxTrace& trace,
				  float* exitFraction)
{
	Vector lo = mins, hi = maxs;
	if (!ray.m_IsRay)
	{
		lo -= ray.m_Extents;
		hi += ray.m_Extents;
	}
	trace.m_vStartPos = ray.m_Start;
	trace.m_vEndPos = ray.m_Start + ray.m_Delta;
	trace.m_flFraction = 1.0f;
	trace.m_nHit = 0;
	trace.m_bStartInSolid = 0;

	BoxTraceResult box;
	if (!IntersectRayWithAABB(ray.m_Start, ray.m_Delta, lo, hi, tolerance, box))
		return false;

	bool hit = false;
	trace.m_bStartInSolid = box.m_bStartsInside ? 1 : 0;
	if (box.m_flExitFraction > box.m_flEnterFraction && box.m_flEnterFraction >= 0.0f)
	{
		if (box.m_bStartsInside)
			box.m_flEnterFraction = 0.0f;
		trace.m_flFraction = box.m_flEnterFraction;
		trace.m_vEndPos = ray.m_Start + ray.m_Delta * trace.m_flFraction;
		trace.m_nHit = 1;
		const int plane = box.m_nHitPlane;
		const int axis = plane >= 0 ? plane % 3 : 0;
		trace.m_vPlaneNormal = Vector(0, 0, 0);
		if (plane < 3)
		{
			trace.m_vPlaneNormal[axis] = -1.0f;
			trace.m_flPlaneDist = -lo[axis];
		}
		else
		{
			trace.m_vPlaneNormal[axis] = 1.0f;
			trace.m_flPlaneDist = hi[axis];
		}
		trace.m_nPlaneIndex = static_cast<int8>(plane);
		hit = true;
	}
	else if (box.m_bStartsInside)
	{
		trace.m_flFraction = 0.0f;
		if (exitFraction)
			*exitFraction = box.m_flExitFraction;
		trace.m_vEndPos = ray.m_Start;
		trace.m_nHit = 1;
		trace.m_vPlaneNormal = Vector(1, 0, 0);
		trace.m_flPlaneDist = ray.m_Start.x;
		trace.m_nPlaneIndex = 0;
		trace.m_vStartPos = ray.m_Start + ray.m_Delta * box.m_flExitFraction;
		hit = true;
	}
	if (hit && !ray.m_IsRay)
	{
		trace.m_vStartPos += ray.m_StartOffset;
		trace.m_vEndPos += ray.m_StartOffset;
	}
	return hit;
}

float IntersectRayWithTriangle(const SweptRay& ray, const Vector& v0, const Vector& v1, const Vector& v2,
							   bool cullBackFaces)
{
	const Vector e1 = v1 - v0, e2 = v2 - v0;
	const Vector& d = ray.m_Delta;
	if (cullBackFaces && e1.Cross(e2).Dot(d) >= 0.0f)
		return -1.0f;
	const Vector p = d.Cross(e2);
	const float det = e1.Dot(p);
	if (std::fabs(det) < 0.000001f)
		return -1.0f;
	const float inv = 1.0f / det;
	const Vector s = ray.m_Start - v0;
	const float u = s.Dot(p) * inv;
	if (u < 0.0f || u > 1.0f)
		return -1.0f;
	const Vector q = s.Cross(e1);
	const float v = d.Dot(q) * inv;
	if (v < 0.0f || u + v > 1.0f)
		return -1.0f;
	const float t = e2.Dot(q) * inv;
	float tol = 0.0f;
	if (!ray.m_IsRay)
	{
		const Vector& ext = ray.m_Extents;
		tol = (std::fabs(ext.x * d.x) + std::fabs(ext.y * d.y) + std::fabs(ext.z * d.z)) / std::max(1.0f, d.LengthSqr()) +
			  0.001f;
	}
	if (t < -tol || t > 1.0f + tol)
		return -1.0f;
	return std::min(std::max(t, 0.0f), 1.0f);
}

bool SegmentIntersectsBox(const Vector& mins, const Vector& maxs, const Vector& start, const Vector& delta)
{
	float tmin = -3.4028235e38f, tmax = 3.4028235e38f;
	for (int i = 0; i < 3; ++i)
	{
		const float lo = mins[i] - start[i];
		const float hi = maxs[i] - start[i];
		if ((delta[i] < lo && lo > 0.0f) || (hi < delta[i] && hi < 0.0f))
			return false;
		// Exact reciprocal in place of the refined estimate; a zero delta gives infinite slab parameters.
		const float r = 1.0f / delta[i];
		float a = lo * r, b = hi * r;
		if (delta[i] == 0.0f)
		{
			// Inside the slab on this axis (checked above): no limit.
			a = -3.4028235e38f;
			b = 3.4028235e38f;
		}
		tmin = std::max(tmin, std::min(a, b));
		tmax = std::min(tmax, std::max(a, b));
	}
	return std::max(tmin, 0.0f) <= std::min(tmax, 1.0f);
}

bool IntersectLinesExact(const Vector& origin1, const Vector& dir1, const Vector& origin2, const Vector& dir2, float& s,
						 float& t)
{
	const Vector d1 = NormalizedVector(dir1), d2 = NormalizedVector(dir2);
	const Vector n = d1.Cross(d2);
	const float nn = n.LengthSqr();
	if (nn == 0.0f)
	{
		s = t = 0.0f;
		return false;
	}
	const Vector w = origin2 - origin1;
	s = w.Cross(d2).Dot(n) / nn;
	t = w.Cross(d1).Dot(n) / nn;
	const Vector p1 = origin1 + d1 * s, p2 = origin2 + d2 * t;
	return p1 == p2;
}

namespace
{
constexpr float kNoSolution = -99999.0f;

// (u, v) of q = u * e + v * g on the plane of e and g; false when the edges are parallel.
bool SolveParallelogram(const Vector& e, const Vector& g, const Vector& q, float& u, float& v)
{
	const Vector n = e.Cross(g);
	const float nn = n.LengthSqr();
	if (nn == 0.0f)
		return false;
	u = q.Cross(g).Dot(n) / nn;
	v = e.Cross(q).Dot(n) / nn;
	return true;
}

float DistanceOutsideUnit(float x)
{
	return std::max(std::max(-x, x - 1.0f), 0.0f);
}

int InsideResult(float u, float v)
{
	return (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) ? 1 : 0;
}
} // namespace

int InverseBilinearInQuad(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, const Vector& point,
						  float& u, float& v)
{
	// P(u, v) = p0 + u E + v G + u v H.
	const Vector E = p1 - p0, G = p3 - p0, H = p0 - p1 + p2 - p3;
	const Vector Q = point - p0;
	const Vector edgeU2 = p2 - p3, edgeV2 = p2 - p1;
	Vector e = E, f = edgeU2, g = G, h = edgeV2;
	const float le = NormalizeVectorInPlace(e), lf = NormalizeVectorInPlace(f);
	const float lg = NormalizeVectorInPlace(g), lh = NormalizeVectorInPlace(h);

	auto parallelogram = [&]() {
		if (!SolveParallelogram((E + edgeU2) * 0.5f, (G + edgeV2) * 0.5f, Q, u, v))
		{
			u = v = kNoSolution;
			return 2;
		}
		return InsideResult(u, v);
	};
	if ((e.Dot(f) > 0.99f && std::fabs(le - lf) < 0.1f) || (g.Dot(h) > 0.99f && std::fabs(lg - lh) < 0.1f))
		return parallelogram();

	// Two coordinates of the plane: drop the axis of the largest normal component.
	const Vector n = e.Cross(g);
	int drop = 0;
	if (std::fabs(n.y) > std::fabs(n[drop]))
		drop = 1;
	if (std::fabs(n.z) > std::fabs(n[drop]))
		drop = 2;
	int a0 = (drop + 1) % 3, a1 = (drop + 2) % 3;
	if (std::fabs(e[a1]) > std::fabs(e[a0]))
		std::swap(a0, a1);
	auto cross2 = [&](const Vector& x, const Vector& y) { return x[a0] * y[a1] - x[a1] * y[a0]; };

	// u (E + v H) = Q - v G; crossing both sides with (E + v H) leaves a v^2 + b v + c = 0.
	const float qa = -cross2(G, H);
	const float qb = cross2(Q, H) - cross2(G, E);
	const float qc = cross2(Q, E);
	if (std::fabs(qa) < 0.1f)
		return parallelogram();
	const float disc = qb * qb - 4.0f * qa * qc;
	if (disc < 0.0f)
	{
		u = v = kNoSolution;
		return 2;
	}
	const float root = std::sqrt(disc);
	const float vs[2] = {(-qb + root) / (2.0f * qa), (-qb - root) / (2.0f * qa)};
	float bestU = kNoSolution, bestV = kNoSolution, bestOut = 3.4028235e38f;
	for (float vc : vs)
	{
		// The other coordinate from the component with the larger divisor.
		const Vector den = E + H * vc, num = Q - G * vc;
		const int k = std::fabs(den[a0]) >= std::fabs(den[a1]) ? a0 : a1;
		const float uc = std::fabs(den[k]) < 0.00001f ? kNoSolution : num[k] / den[k];
		const float out = std::max(DistanceOutsideUnit(uc), DistanceOutsideUnit(vc));
		if (out < bestOut)
		{
			bestOut = out;
			bestU = uc;
			bestV = vc;
		}
	}
	u = bestU;
	v = bestV;
	return InsideResult(u, v);
}

Vector2D BilinearInterpolate2D(const Vector2D& a, const Vector2D& b, const Vector2D& c, const Vector2D& d,
							   const Vector2D& uv)
{
	auto lerp = [](const Vector2D& x, const Vector2D& y, float f) { return x + (y - x) * f; };
	return lerp(lerp(a, c, uv.y), lerp(b, d, uv.y), uv.x);
}
