// Triangle meshes of spheres and capsules, for shapes that a lattice bends and that the physics system can only take
// as meshes. Every vertex is a position followed by its unit normal.
#include <mapdoclib/document/mapdocphysics.h>

#include <mathlib/vectorbasis.h>

#include <cmath>
#include <numbers>

void AppendPositionNormalVertex(CUtlVector<float>& vertices, const Vector& position, const Vector& normal)
{
	vertices.AddToTail(position.x);
	vertices.AddToTail(position.y);
	vertices.AddToTail(position.z);
	vertices.AddToTail(normal.x);
	vertices.AddToTail(normal.y);
	vertices.AddToTail(normal.z);
}

namespace
{

void AppendTriangle(CUtlVector<int32>& indices, int32 a, int32 b, int32 c)
{
	indices.AddToTail(a);
	indices.AddToTail(b);
	indices.AddToTail(c);
}

// Joins ring r to ring r + 1 (each `around` vertices starting at first) with two triangles per segment.
void JoinRings(CUtlVector<int32>& indices, int32 first, int around, int rings)
{
	for (int r = 0; r + 1 < rings; ++r)
	{
		for (int a = 0; a < around; ++a)
		{
			const int32 a0 = first + r * around + a;
			const int32 a1 = first + r * around + (a + 1) % around;
			const int32 b0 = a0 + around;
			const int32 b1 = a1 + around;
			AppendTriangle(indices, a0, b0, b1);
			AppendTriangle(indices, a0, b1, a1);
		}
	}
}

// Closes the first and last ring of `rings` rings with two poles.
void ClosePoles(CUtlVector<int32>& indices, int32 first, int around, int rings, int32 top, int32 bottom)
{
	for (int a = 0; a < around; ++a)
	{
		const int32 next = (a + 1) % around;
		AppendTriangle(indices, top, first + a, first + next);
		const int32 last = first + (rings - 1) * around;
		AppendTriangle(indices, bottom, last + next, last + a);
	}
}

// A point on the unit sphere around axis, at polar angle theta from it and azimuth phi.
Vector SpherePoint(const Vector& axis, const Vector& u, const Vector& v, float theta, float phi)
{
	const float s = std::sin(theta);
	return axis * std::cos(theta) + u * (s * std::cos(phi)) + v * (s * std::sin(phi));
}
} // namespace

void TessellateSphere(const Vector& center, float radius, CUtlVector<float>& vertices, CUtlVector<int32>& indices,
	int around, int rings)
{
	if (around < 3 || rings < 1)
		return;
	const int32 first = vertices.Count() / 6;
	const Vector axis(0.0f, 0.0f, 1.0f), u(1.0f, 0.0f, 0.0f), v(0.0f, 1.0f, 0.0f);
	const float pi = std::numbers::pi_v<float>;
	for (int r = 0; r < rings; ++r)
	{
		const float theta = pi * float(r + 1) / float(rings + 1);
		for (int a = 0; a < around; ++a)
		{
			const Vector n = SpherePoint(axis, u, v, theta, 2.0f * pi * float(a) / float(around));
			AppendPositionNormalVertex(vertices, center + n * radius, n);
		}
	}
	const int32 top = first + rings * around;
	AppendPositionNormalVertex(vertices, center + axis * radius, axis);
	AppendPositionNormalVertex(vertices, center - axis * radius, axis * -1.0f);
	JoinRings(indices, first, around, rings);
	ClosePoles(indices, first, around, rings, top, top + 1);
}

void TessellateCapsule(const Vector& start, const Vector& end, float radius, CUtlVector<float>& vertices,
	CUtlVector<int32>& indices, int around, int rings)
{
	if (around < 3 || rings < 1)
		return;
	Vector axis = end - start;
	const float length = axis.Length();
	axis = length > 0.0f ? axis * (1.0f / length) : Vector(0.0f, 0.0f, 1.0f);
	Vector u, v;
	OrthonormalBasisFromNormal(axis, u, v);
	const int32 first = vertices.Count() / 6;
	const float pi = std::numbers::pi_v<float>;
	// The cap at the end runs from its pole to the equator, the cap at the start from the equator to its pole; the
	// two equators are joined by the cylinder band.
	for (int r = 0; r < rings; ++r)
	{
		const float theta = 0.5f * pi * float(r + 1) / float(rings);
		for (int a = 0; a < around; ++a)
		{
			const Vector n = SpherePoint(axis, u, v, theta, 2.0f * pi * float(a) / float(around));
			AppendPositionNormalVertex(vertices, end + n * radius, n);
		}
	}
	for (int r = 0; r < rings; ++r)
	{
		const float theta = 0.5f * pi + 0.5f * pi * float(r) / float(rings);
		for (int a = 0; a < around; ++a)
		{
			const Vector n = SpherePoint(axis, u, v, theta, 2.0f * pi * float(a) / float(around));
			AppendPositionNormalVertex(vertices, start + n * radius, n);
		}
	}
	const int32 top = first + 2 * rings * around;
	AppendPositionNormalVertex(vertices, end + axis * radius, axis);
	AppendPositionNormalVertex(vertices, start - axis * radius, axis * -1.0f);
	JoinRings(indices, first, around, 2 * rings);
	ClosePoles(indices, first, around, 2 * rings, top, top + 1);
}
