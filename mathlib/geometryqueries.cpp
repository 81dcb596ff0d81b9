/*
 * Geometric helpers for closest points, distances, triangles, polygons and random directions. The
 * 3D line and segment queries share LineParameter and differ in whether its result is clamped.
 * Optional t outputs may be null. Degenerate input mostly gets a defined result, such as parameter
 * 0 for a line of nearly no length, instead of a division by zero.
 */
#include <mathlib/geometryqueries.h>
#include <mathlib/mathconst.h>
#include <mathlib/vectorbasis.h>

#include <plinth0/strtools_math.h>
#include <plinth0/uniformrandomstream.h>

#include <algorithm>
#include <cmath>

namespace
{
// Projects p onto the line, with 0 at a and 1 at b: for a = (0,0,0), b = (10,0,0), p = (5,3,0) it
// is 50 / 100 = 0.5. Points that nearly coincide give 0, which makes a the closest point.
float LineParameter(const Vector& p, const Vector& a, const Vector& b)
{
	const Vector d = b - a;
	const float lenSqr = d.LengthSqr();
	if (lenSqr < 1e-5f)
		return 0.0f;
	return (p - a).Dot(d) / lenSqr;
}
} // namespace

Vector ClosestPointOnLine(const Vector& p, const Vector& a, const Vector& b, float* t)
{
	const float f = LineParameter(p, a, b);
	if (t)
		*t = f;
	return a + (b - a) * f;
}

Vector ClosestPointOnSegment(const Vector& p, const Vector& a, const Vector& b, float* t)
{
	// The caller receives the clamped parameter: a projection of 1.5 is reported as 1, with b as
	// the closest point.
	const float f = std::clamp(LineParameter(p, a, b), 0.0f, 1.0f);
	if (t)
		*t = f;
	return a + (b - a) * f;
}

float PointLineDistanceSqr(const Vector& p, const Vector& a, const Vector& b, float* t)
{
	return (p - ClosestPointOnLine(p, a, b, t)).LengthSqr();
}

float PointLineDistance2D(const Vector2D& p, const Vector2D& a, const Vector2D& b, float* t)
{
	const Vector2D d = b - a, ap = p - a;
	const float lenSqr = d.x * d.x + d.y * d.y;
	const float f = lenSqr < 1e-5f ? 0.0f : (ap.x * d.x + ap.y * d.y) / lenSqr;
	if (t)
		*t = f;
	const Vector2D q = a + d * f - p;
	return std::sqrt(q.x * q.x + q.y * q.y);
}

float PointSegmentDistance(const Vector& p, const Vector& a, const Vector& b, float* t)
{
	return (p - ClosestPointOnSegment(p, a, b, t)).Length();
}

float PointAABBDistanceSqr(const Vector& mins, const Vector& maxs, const Vector& p)
{
	float sum = 0.0f;
	for (int i = 0; i < 3; ++i)
	{
		// With mins <= maxs at most one term is above zero, and both are zero inside the box. For
		// the range 0 to 1 and p = 3 the axis adds 2 * 2 = 4.
		const float d = std::max(mins[i] - p[i], 0.0f) + std::max(p[i] - maxs[i], 0.0f);
		sum += d * d;
	}
	return sum;
}

void AABBCorners(const Vector& mins, const Vector& maxs, Vector corners[8])
{
	// The bits of i choose the maximum per axis, x highest: corner 5 is max x, min y, max z.
	for (int i = 0; i < 8; ++i)
		corners[i] = Vector((i & 4) ? maxs.x : mins.x, (i & 2) ? maxs.y : mins.y, (i & 1) ? maxs.z : mins.z);
}

float TriangleArea(const Vector& a, const Vector& b, const Vector& c)
{
	return 0.5f * (b - a).Cross(c - a).Length();
}

bool BarycentricFromAreas(const Vector& a, const Vector& b, const Vector& c, const Vector& p, float& u, float& v,
						  float& w)
{
	const float area = TriangleArea(a, b, c);
	// A triangle without area gives zero weights, whose sum of 0 makes the function return false.
	const float s = area != 0.0f ? 1.0f / area : 0.0f;
	u = 0.5f * (b - p).Cross(c - p).Length() * s;
	v = 0.5f * (c - p).Cross(a - p).Length() * s;
	w = 0.5f * (b - p).Cross(a - p).Length() * s;
	// The areas are unsigned, so for a point outside the triangle or off its plane they add up to
	// more than 1.
	return std::fabs(1.0f - (u + v + w)) < 0.001f;
}

void TriangleTangentSpace(const Vector& p0, const Vector& p1, const Vector& p2, const Vector2D& uv0,
						  const Vector2D& uv1, const Vector2D& uv2, Vector& tangent, Vector& bitangent)
{
	const Vector e1 = p1 - p0, e2 = p2 - p0;
	const float du1 = uv1.x - uv0.x, dv1 = uv1.y - uv0.y;
	const float du2 = uv2.x - uv0.x, dv2 = uv2.y - uv0.y;
	// Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B. If the texture coordinates span no
	// area, det is near zero and both vectors stay zero up to the normalization.
	const float det = du1 * dv2 - du2 * dv1;
	tangent = Vector(0, 0, 0);
	bitangent = Vector(0, 0, 0);
	if (std::fabs(det) > 1e-12f)
	{
		tangent = (e1 * dv2 - e2 * dv1) / det;
		bitangent = (e2 * du1 - e1 * du2) / det;
	}
	NormalizeVectorInPlace(tangent);
	NormalizeVectorInPlace(bitangent);
}

void PolygonNormalAndArea(const Vector* points, int count, Vector& normal, float& planeConstant)
{
	if (count <= 0 || !points)
	{
		// No points: no centroid to divide by.
		normal = Vector(0, 0, 0);
		planeConstant = 0.0f;
		return;
	}
	Vector n(0, 0, 0), sum(0, 0, 0);
	for (int i = 0; i < count; ++i)
	{
		const Vector& pi = points[i];
		// The last point pairs with the first, closing the polygon.
		const Vector& pj = points[i + 1 < count ? i + 1 : 0];
		n.x += (pi.y - pj.y) * (pi.z + pj.z);
		n.y += (pi.z - pj.z) * (pi.x + pj.x);
		n.z += (pi.x - pj.x) * (pi.y + pj.y);
		sum += pi;
	}
	// The epsilon keeps degenerate polygons finite.
	const float len = n.Length() + kFloatEpsilon;
	normal = n / len;
	// This is minus the unit normal dotted with the centroid, so normal.Dot(x) + planeConstant is
	// 0 on the plane. A counter-clockwise unit square at z = 2 has n = (0,0,2) and sum.z = 8,
	// giving -16 / (4 * 2) = -2.
	planeConstant = -n.Dot(sum) / (float(count) * len);
}

Vector RandomUnitVector(CUniformRandomStreamImpl& stream)
{
	// Uniform height plus uniform angle covers the sphere evenly. Height is drawn first; swapping
	// the draws would change the vectors a given stream yields.
	const float z = 2.0f * stream.RandomFloat(0.0f, 1.0f) - 1.0f;
	const float phi = 6.2831855f * stream.RandomFloat(0.0f, 1.0f);
	const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
	float s, c;
	Z_sincosf(phi, &s, &c);
	return Vector(r * c, r * s, z);
}
