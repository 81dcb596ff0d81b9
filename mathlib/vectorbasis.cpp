/*
 * Normalizes vectors and builds perpendicular axes from a direction, a hint or a triangle's
 * texture coordinates. The basis builders switch to another reference or formula where the usual
 * one would shrink to zero length.
 */
#include <mathlib/mathconst.h>
#include <mathlib/vectorbasis.h>

#include <cmath>

float NormalizeVectorOutOfRange(Vector& v, float len)
{
	if (len == 0.0f)
	{
		v = Vector(0, 0, 0);
		return 0.0f;
	}
	// The float squares under- or overflowed: recompute in double precision.
	const double x = v.x, y = v.y, z = v.z;
	const double dlen = std::sqrt(x * x + y * y + z * z);
	// An infinite or NaN component leaves v as it was.
	if (dlen == 0.0 || !std::isfinite(dlen))
		return len;
	const double inv = 1.0 / dlen;
	v = Vector(static_cast<float>(x * inv), static_cast<float>(y * inv), static_cast<float>(z * inv));
	// Three components of 3e38 have a length of about 5.2e38, beyond float, so the returned length
	// is capped while v is still normalized.
	return dlen > kFloatMax ? kFloatMax : static_cast<float>(dlen);
}

Vector NormalizedVector(const Vector& v)
{
	Vector r = v;
	NormalizeVectorInPlace(r);
	return r;
}

float OrthogonalVector(const Vector& v, Vector& out)
{
	out = Vector((1.0f - v.z) * v.y * v.y + v.z, 0.0f, -v.x);
	NormalizeVectorInPlace(out);
	// The first guess can still lean along v; this removes that part, which is exact only for a
	// unit v.
	out -= v * out.Dot(v);
	return NormalizeVectorInPlace(out);
}

void PerpendicularVectors(const Vector& v, Vector& a, Vector& b)
{
	const float len = v.Length();
	const Vector n = len > 1e-5f ? v / len : v;
	// Close to the Z axis (-n.y, n.x, 0) nearly vanishes, so fixed axes are used, with b still
	// equal to n cross a.
	if (std::fabs(n.x) < 0.001f && std::fabs(n.y) < 0.001f)
	{
		a = Vector(0, 1, 0);
		b = Vector(-n.z, 0, 0);
		return;
	}
	a = Vector(-n.y, n.x, 0.0f);
	NormalizeVectorInPlace(a);
	b = n.Cross(a);
	NormalizeVectorInPlace(b);
}

float BasisFromDirection(Vector& d, Vector& up, Vector& right)
{
	NormalizeVectorInPlace(d);
	Vector r(1, 0, 0);
	// X can't serve as reference when d is almost parallel to it, as the cross product would be
	// close to zero.
	if (std::fabs(d.Dot(r)) > 0.999f)
		r = Vector(0, 1, 0);
	right = d.Cross(r);
	up = right.Cross(d);
	NormalizeVectorInPlace(right);
	return NormalizeVectorInPlace(up);
}

void PerpendicularPairFromHint(const Vector& v, const Vector& w, Vector& a, Vector& b)
{
	const Vector n = NormalizedVector(v);
	a = w - n * n.Dot(w);
	// A hint parallel to v leaves nothing to normalize. The swapped, negated pair keeps b along v
	// cross a.
	if (NormalizeVectorInPlace(a) == 0.0f)
	{
		Vector p, q;
		PerpendicularVectors(v, p, q);
		b = p;
		a = -q;
		return;
	}
	b = v.Cross(a);
}

void OrthonormalBasisFromNormal(const Vector& n, Vector& b1, Vector& b2)
{
	// Matching the sign of n.z keeps s + n.z at magnitude 1 or more, so the division holds even
	// for (0, 0, -1). Expects a unit n.
	const float s = n.z >= 0.0f ? 1.0f : -1.0f;
	const float k = -1.0f / (s + n.z);
	const float t = n.x * n.y * k;
	b1 = Vector(1.0f + s * n.x * n.x * k, s * t, -s * n.x);
	b2 = Vector(t, s + n.y * n.y * k, -n.y);
}

void ComputeTriangleTangents(const Vector& p0, const Vector& p1, const Vector& p2, const Vector2D& t0,
	const Vector2D& t1, const Vector2D& t2, Vector& outU, Vector& outV)
{
	const Vector d1 = p1 - p0;
	const Vector d2 = p2 - p0;
	const float du1 = t1.x - t0.x, dv1 = t1.y - t0.y;
	const float du2 = t2.x - t0.x, dv2 = t2.y - t0.y;
	const float det = du1 * dv2 - du2 * dv1;
	// A determinant near zero means the texture coordinates span no area, so no directions can be
	// solved.
	if (std::fabs(det) > 1e-12f)
	{
		outU = (d1 * dv2 - d2 * dv1) / det;
		outV = (d2 * du1 - d1 * du2) / det;
	}
	else
	{
		outU = Vector(0, 0, 0);
		outV = Vector(0, 0, 0);
	}
	NormalizeVectorInPlace(outU);
	NormalizeVectorInPlace(outV);
}
