#include <mathlib/intersection.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cmath>

bool IntersectRayWithSphere(const Vector& start, const Vector& delta, const Vector& centre, float radius, float& t1,
							float& t2)
{
	const float a = delta.LengthSqr();
	const Vector w = start - centre;
	if (a == 0.0f)
	{
		t1 = t2 = 0.0f;
		return w.LengthSqr() <= radius * radius;
	}
	const float b = 2.0f * delta.Dot(w);
	const float disc = b * b - 4.0f * a * (w.LengthSqr() - radius * radius);
	if (disc < 0.0f)
		return false;
	const float root = std::sqrt(disc);
	const float inv = 0.5f / a;
	t1 = (-b - root) * inv;
	t2 = (root - b) * inv;
	return true;
}

bool IntersectSegmentWithSphere(const Vector& start, const Vector& delta, const Vector& centre, float radius,
								float& t1, float& t2)
{
	if (!IntersectRayWithSphere(start, delta, centre, radius, t1, t2))
		return false;
	if (t1 > 1.0f || t2 < 0.0f)
		return false;
	t1 = std::max(t1, 0.0f);
	t2 = std::min(t2, 1.0f);
	return true;
}

bool IntersectSegmentWithSphereEntry(const Vector& start, const Vector& delta, const Vector& centre, float radius,
									 Vector* entry)
{
	const float r2 = radius * radius;
	if ((start - centre).LengthSqr() <= r2)
	{
		if (entry)
			*entry = start;
		return true;
	}
	const float a = delta.LengthSqr();
	if (a < 0.00001f)
		return false;
	const float s = delta.Dot(centre - start) / a;
	if (s < 0.0f)
		return false;
	const Vector nearest = start + delta * std::min(s, 1.0f);
	if ((nearest - centre).LengthSqr() > r2)
		return false;
	if (entry)
	{
		const Vector q = start + delta * s;
		const float h = std::sqrt(std::max(r2 - (q - centre).LengthSqr(), 0.0f));
		*entry = q - NormalizedVector(delta) * h;
	}
	return true;
}

bool IntersectRayWithAABB(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs,
						  float tolerance, BoxTraceResult& result)
{
	result = BoxTraceResult();
	int hitPlane = -1;
	for (int i = 0; i < 6; ++i)
	{
		const int k = i % 3;
		float d, e;
		if (i < 3)
		{
			d = mins[k] - start[k];
			e = d - delta[k];
		}
		else
		{
			d = start[k] - maxs[k];
			e = d + delta[k];
		}
		if (d > 0.0f && e > 0.0f)
		{
			result.m_bStartsInside = false;
			return false;
		}
		if (d <= 0.0f && e <= 0.0f)
			continue;
		if (d > 0.0f)
			result.m_bStartsInside = false;
		if (d > e)
		{
			const float t = std::max(0.0f, d - tolerance) / (d - e);
			if (t > result.m_flEnterFraction)
			{
				result.m_flEnterFraction = t;
				hitPlane = i;
			}
		}
		else
		{
			// d < 0 here, so subtracting the tolerance moves the exit later, as a tolerance should.
			const float t = (d - tolerance) / (d - e);
			if (t < result.m_flExitFraction)
			{
				result.m_flExitFraction = t;
				if (hitPlane == -1)
					hitPlane = i;
			}
		}
	}
	result.m_nHitPlane = hitPlane;
	if (result.m_bStartsInside)
		return true;
	return result.m_flEnterFraction < result.m_flExitFraction && result.m_flEnterFraction >= 0.0f;
}

namespace
{
// Corners closer to one line than this (the squared sine of the angle at a corner) make a segment, not a plane.
constexpr float kSliverSinSqr = 1e-8f;
// Half extents up to this keep every edge between corners inside the box finite.
constexpr float kInsideHalfExtentMax = 1e17f;

// False when the projections p and q lie wholly outside [-r, r].
inline bool Overlaps(float p, float q, float r)
{
	return !(std::min(p, q) > r || std::max(p, q) < -r);
}
} // namespace

bool TriangleOverlapsBox(const Vector& centre, const Vector& h, const Vector& a, const Vector& b, const Vector& c,
						 float tolerance)
{
	const Vector A = a - centre, B = b - centre, C = c - centre;
	bool bCornersInside = tolerance >= 0.0f;
	for (int k = 0; k < 3; ++k)
	{
		const float r = h[k] + tolerance;
		if (std::min(A[k], std::min(B[k], C[k])) > r || std::max(A[k], std::max(B[k], C[k])) < -r)
			return false;
		bCornersInside = bCornersInside && h[k] <= kInsideHalfExtentMax && std::fabs(A[k]) <= h[k] &&
			std::fabs(B[k]) <= h[k] && std::fabs(C[k]) <= h[k];
	}
	// Corners inside the box pass every axis below as they are computed: a rounded product or sum never exceeds the
	// rounded bound of the same form built from the half extents, and with finite corners no edge, normal or
	// projection turns NaN. Most triangles a gather keeps lie wholly inside its box.
	if (bCornersInside)
		return true;

	// Normalised in line: the gathers run this test on every triangle they keep.
	Vector e0 = B - A, e1 = C - B, e2 = A - C;
	NormalizeVectorInPlace(e0);
	NormalizeVectorInPlace(e1);
	NormalizeVectorInPlace(e2);
	struct EdgeCase
	{
		Vector e, p, q;
	} edges[3] = {{e0, C, A}, {e1, A, B}, {e2, B, C}};
	for (const EdgeCase& ec : edges)
	{
		const Vector& e = ec.e;
		// Box X axis cross e = (0, -e.z, e.y).
		float r = std::fabs(e.z) * h.y + std::fabs(e.y) * h.z + tolerance;
		if (!Overlaps(-e.z * ec.p.y + e.y * ec.p.z, -e.z * ec.q.y + e.y * ec.q.z, r))
			return false;
		// Box Y axis cross e = (e.z, 0, -e.x).
		r = std::fabs(e.z) * h.x + std::fabs(e.x) * h.z + tolerance;
		if (!Overlaps(e.z * ec.p.x - e.x * ec.p.z, e.z * ec.q.x - e.x * ec.q.z, r))
			return false;
		// Box Z axis cross e = (-e.y, e.x, 0).
		r = std::fabs(e.y) * h.x + std::fabs(e.x) * h.y + tolerance;
		if (!Overlaps(-e.y * ec.p.x + e.x * ec.p.y, -e.y * ec.q.x + e.x * ec.q.y, r))
			return false;
	}

	// The cross of the unit edges has the length sin(angle between them). For a sliver whose corners lie on one
	// line that is rounding noise and points anywhere, so its plane would reject segments that cross the box; the
	// triangle is then a segment, which the box and edge axes above decide alone.
	const Vector cross = e0.Cross(e2);
	const float crossSqr = cross.LengthSqr();
	if (crossSqr < kSliverSinSqr)
		return true;
	const Vector n = cross * (1.0f / std::sqrt(crossSqr));
	const float d = n.Dot(A);
	const float radius = std::fabs(n.x) * h.x + std::fabs(n.y) * h.y + std::fabs(n.z) * h.z + tolerance;
	return d >= -radius && d <= radius;
}
