/*
 * Bends points, normals, directions and transforms through a lattice of control points. Init turns
 * the lattice lines along x into cubics, one per segment, and caches them with the matrices into
 * and out of lattice space. DeformPoint moves a point into that space, evaluates the cubics,
 * blends them across y and z, and moves the result back; the other Deform methods compare deformed
 * points a step apart. While m_bEnabled is false they return their input.
 */
#include <mathlib/latticedeformcontext.h>

#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cmath>

namespace
{
// Lines of a lattice: (ny + 1)(nz + 1).
int LineCount(const Vec3D<int32>& d)
{
	return (d.y + 1) * (d.z + 1);
}

// Reads control points and handles of a deformer for the cache fill.
struct LatticeSource_t
{
	const CLatticeDeformer& m_Deformer;
	int m_nLines;
	float m_flCellLength;

	// Extended control point of line j at x position k; beyond the ends, a straight extension.
	Vector Extended(int k, int j, bool normalised) const
	{
		const int nx = m_Deformer.m_vNumDivisions.x;
		const CUtlVector<Vector>& cp = m_Deformer.m_ControlPointPositions;
		const CUtlVector<Vector>& handles = m_Deformer.m_CurveSegmentMidpointPositions;
		const bool bezier = m_Deformer.m_nInterpolationMode == CLatticeDeformer::BEZIER;
		if (k >= 0 && k <= nx)
			return cp[k * m_nLines + j];
		Vector a, b;
		float steps;
		if (k < 0)
		{
			a = cp[j];
			// In Bezier mode the end tangent comes from the nearest handle; a segment stores its
			// start handle at an even index and its end handle right after.
			b = bezier ? handles[2 * j] : cp[m_nLines + j];
			steps = float(-k);
		}
		else
		{
			a = cp[nx * m_nLines + j];
			b = bezier ? handles[2 * ((nx - 1) * m_nLines + j) + 1] : cp[(nx - 1) * m_nLines + j];
			steps = float(k - nx);
		}
		// Points outward from the lattice. Normalised, a step is one undeformed cell long, so
		// space outside keeps its spacing however stretched the end segment is.
		Vector d = a - b;
		if (normalised)
		{
			NormalizeVectorInPlace(d);
			d *= m_flCellLength;
		}
		return a + d * steps;
	}

	// Gives segment i of line j as four cubic Bezier points in every mode, so the cache fill needs
	// a single conversion.
	void SegmentControls(int i, int j, Vector p[4]) const
	{
		const int nx = m_Deformer.m_vNumDivisions.x;
		const Vector a = Extended(i, j, true);
		const Vector b = Extended(i + 1, j, true);
		const int32 mode = m_Deformer.m_nInterpolationMode;
		if (i < 0 || i >= nx || mode == CLatticeDeformer::LINEAR ||
		    (mode != CLatticeDeformer::B_SPLINE && mode != CLatticeDeformer::CATMUL_ROM &&
		     mode != CLatticeDeformer::BEZIER))
		{
			// Inner points at the thirds make the cubic straight and even in t: 0, 1, 2, 3 gives
			// 3t. The outer segments -1 and nx rely on this, as evaluation can run them far
			// outside 0..1.
			p[0] = a;
			p[1] = a * 0.6666666f + b * 0.33333334f;
			p[2] = a * 0.3333333f + b * 0.6666667f;
			p[3] = b;
			return;
		}
		if (mode == CLatticeDeformer::B_SPLINE)
		{
			// These neighbours keep their raw spacing. At the lattice start n is then 2a - b,
			// which makes p[0] = (2a/3 - b/3 + 2a/3 + 2a/3 + b/3) / 2 = a, so the curve still
			// begins on the end control point.
			const Vector n = Extended(i - 1, j, false);
			const Vector m = Extended(i + 2, j, false);
			const Vector h1 = a * 0.6666666f + b * 0.33333334f;
			const Vector h2 = a * 0.33333334f + b * 0.6666666f;
			p[0] = (n * 0.33333334f + a * 0.6666666f + h1) * 0.5f;
			p[1] = h1;
			p[2] = h2;
			p[3] = (m * 0.33333334f + b * 0.6666666f + h2) * 0.5f;
			return;
		}
		if (mode == CLatticeDeformer::CATMUL_ROM)
		{
			const Vector n = Extended(i - 1, j, true);
			const Vector m = Extended(i + 2, j, true);
			const float l = (b - a).Length() * 0.33333334f;
			p[0] = a;
			p[1] = a + NormalizedVector(b - n) * l;
			p[2] = b + NormalizedVector(a - m) * l;
			p[3] = b;
			return;
		}
		const CUtlVector<Vector>& handles = m_Deformer.m_CurveSegmentMidpointPositions;
		p[0] = a;
		p[1] = handles[2 * (i * m_nLines + j)];
		p[2] = handles[2 * (i * m_nLines + j) + 1];
		p[3] = b;
	}
};

Vector EvaluateCell(const matrix3x4_t& cell, float t)
{
	const float t2 = t * t;
	const float t3 = t2 * t;
	Vector out;
	for (int r = 0; r < 3; ++r)
		out[r] = cell[r][0] * t3 + cell[r][1] * t2 + cell[r][2] * t + cell[r][3];
	return out;
}
} // namespace

CLatticeDeformContext::CLatticeDeformContext()
{
	SetIdentityMatrix3x4(m_ObjectToLattice);
	SetIdentityMatrix3x4(m_LatticeToObject);
}

CLatticeDeformContext::CLatticeDeformContext(const CLatticeDeformer* deformer, const matrix3x4_t& objectToWorld)
    : CLatticeDeformContext()
{
	Init(deformer, objectToWorld);
}

void CLatticeDeformContext::Init(const CLatticeDeformer* deformer, const matrix3x4_t& objectToWorld)
{
	// Evaluation indexes the point and handle arrays by the divisions and gathers at most four points
	// across y and z: a lattice that does not fit that is treated like an invalid one.
	if (!deformer || !deformer->IsValid() || !deformer->HasConsistentCounts() ||
	    deformer->m_vNumDivisions.y > CLatticeDeformer::kMaxCrossDivisions ||
	    deformer->m_vNumDivisions.z > CLatticeDeformer::kMaxCrossDivisions)
	{
		// Only the flag changes; the cache and matrices may be left from an earlier Init, so
		// methods test the flag before using them.
		m_bEnabled = false;
		return;
	}
	m_bEnabled = true;
	m_vSize = deformer->m_vSize;
	m_vNumDivisions = deformer->m_vNumDivisions;
	m_nInterpolationMode = deformer->m_nInterpolationMode;

	const int nx = m_vNumDivisions.x;
	const int nl = LineCount(m_vNumDivisions);
	// One extra segment at each end covers space outside the lattice. With nx = 2 and nl = 4 there
	// are 16 cells, and segment 0 starts at cell 4.
	m_SegmentCache.SetCount((nx + 2) * nl);
	if (m_SegmentCache.Count() == (nx + 2) * nl)
	{
		const LatticeSource_t source{*deformer, nl, m_vSize.x / float(nx)};
		int cell = 0;
		for (int i = -1; i <= nx; ++i)
		{
			for (int j = 0; j < nl; ++j)
			{
				Vector p[4];
				source.SegmentControls(i, j, p);
				matrix3x4_t& c = m_SegmentCache[cell++];
				for (int r = 0; r < 3; ++r)
				{
					c[r][0] = -p[0][r] + 3.0f * p[1][r] - 3.0f * p[2][r] + p[3][r];
					c[r][1] = 3.0f * p[0][r] - 6.0f * p[1][r] + 3.0f * p[2][r];
					c[r][2] = 3.0f * p[1][r] - 3.0f * p[0][r];
					c[r][3] = p[0][r];
				}
			}
		}
	}

	const CTransform inverse = InvertTransform(deformer->m_LocalToWorld);
	matrix3x4_t worldToLattice;
	QuaternionOriginToMatrix(inverse.m_orientation, inverse.m_vPosition, worldToLattice);
	if (inverse.m_flScale != 1.0f)
	{
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 3; ++c)
				worldToLattice[r][c] *= inverse.m_flScale;
	}
	ConcatMatrices3x4(worldToLattice, objectToWorld, m_ObjectToLattice);
	InvertMatrix3x4General(m_ObjectToLattice, m_LatticeToObject);
}

Vector LatticeInterpolatePoints(const Vector* q, int n, float s, bool smooth)
{
	if (!smooth)
	{
		if (n < 2)
			return n == 1 ? q[0] : Vector(0.0f, 0.0f, 0.0f);
		// s is not clamped, so the end pairs extrapolate. With n = 3, s = 0.75 gives b = 1 and sp
		// = 0.5; s = 1.25 gives b = 1 and sp = 1.5, past the last point.
		const float f = float(n - 1) * s;
		const int b = f >= float(n - 2) ? n - 2 : f > 0.0f ? int(f) : 0;
		const float sp = f - float(b);
		return q[b] * (1.0f - sp) + q[b + 1] * sp;
	}
	const float r = 1.0f - s;
	if (n == 4)
		return q[0] * (r * r * r) + q[1] * (3.0f * r * r * s) + q[2] * (3.0f * r * s * s) + q[3] * (s * s * s);
	if (n == 3)
		return q[0] * (r * r) + q[1] * (2.0f * r * s) + q[2] * (s * s);
	return Vector(0.0f, 0.0f, 0.0f);
}

Vector LatticeEvaluateLocal(const Vector& p, const Vector& size, const Vec3D<int32>& d, const matrix3x4_t* cache,
                            int cacheCount, int32 mode)
{
	const int nl = LineCount(d);
	// The added 1 skips the leading outer segment. With 2 divisions and size 10, x = 7 gives u =
	// 2.4, so k = 2 and t = 0.4, which is segment 1 of the lattice.
	const float u = p.x / size.x * float(d.x) + 1.0f;
	// Truncation toward zero, kept within 0 .. nx + 1 before converting (far or NaN points stay defined).
	int k = 0;
	if (u >= 1.0f)
		k = u >= float(d.x + 1) ? d.x + 1 : int(u);
	// A finite t leaves 0..1 only in the two outer cells, whose straight cubics extend linearly.
	const float t = u - float(k);

	const float v = p.y / size.y;
	const float w = p.z / size.z;
	// Outside the lattice the blend is linear, since a smooth curve would bend away beyond its
	// ends; two points across have no smooth form.
	const bool smoothY = mode != CLatticeDeformer::LINEAR && v > 0.0f && v < 1.0f && d.y + 1 > 2;
	const bool smoothZ = mode != CLatticeDeformer::LINEAR && w > 0.0f && w < 1.0f && d.z + 1 > 2;

	Vector rows[4];
	for (int r = 0; r < 4; ++r)
	{
		Vector across[4];
		for (int q = 0; q < 4; ++q)
		{
			const int cell = k * nl + std::min(r * (d.y + 1) + q, nl - 1);
			across[q] = cell < cacheCount ? EvaluateCell(cache[cell], t) : Vector(0.0f, 0.0f, 0.0f);
		}
		rows[r] = LatticeInterpolatePoints(across, d.y + 1, v, smoothY);
	}
	return LatticeInterpolatePoints(rows, d.z + 1, w, smoothZ);
}

Vector CLatticeDeformContext::EvaluateLocal(const Vector& p) const
{
	if (!m_bEnabled)
		return p;
	return LatticeEvaluateLocal(p, m_vSize, m_vNumDivisions, m_SegmentCache.Base(), m_SegmentCache.Count(),
	                            m_nInterpolationMode);
}

Vector CLatticeDeformContext::DeformPoint(const Vector& point) const
{
	if (!m_bEnabled)
		return point;
	return Matrix3x4TransformPoint(m_LatticeToObject, EvaluateLocal(Matrix3x4TransformPoint(m_ObjectToLattice, point)));
}

// Steps along two directions perpendicular to the normal and crosses the deformed steps, so the
// result follows the bent surface even under shear. The cross order decides the side it faces.
Vector CLatticeDeformContext::DeformNormal(const Vector& point, const Vector& normal) const
{
	if (!m_bEnabled)
		return normal;
	Vector r, u;
	PerpendicularVectors(normal, r, u);
	const Vector d = DeformPoint(point);
	const Vector e1 = NormalizedVector(DeformPoint(point + r) - d);
	const Vector e2 = NormalizedVector(DeformPoint(point + u) - d);
	return NormalizedVector(e1.Cross(e2));
}

Vector CLatticeDeformContext::DeformDirection(const Vector& point, const Vector& direction) const
{
	if (!m_bEnabled)
		return direction;
	return NormalizedVector(DeformPoint(point + direction) - DeformPoint(point));
}

CTransform CLatticeDeformContext::DeformTransform(const CTransform& transform) const
{
	if (!m_bEnabled)
		return transform;
	const Vector xAxis = QuaternionRotate(transform.m_orientation, Vector(1.0f, 0.0f, 0.0f));
	const Vector yAxis = QuaternionRotate(transform.m_orientation, Vector(0.0f, 1.0f, 0.0f));
	const Vector origin = DeformPoint(transform.m_vPosition);
	const Vector x = NormalizedVector(DeformPoint(transform.m_vPosition + xAxis) - origin);
	const Vector y0 = NormalizedVector(DeformPoint(transform.m_vPosition + yAxis) - origin);
	// The lattice may shear the axes, so z comes from the cross product and y is rebuilt from z
	// and x; x alone keeps its deformed direction.
	const Vector z = NormalizedVector(x.Cross(y0));
	const Vector y = NormalizedVector(z.Cross(x));
	CTransform out;
	TransformFromAxesAndOrigin(out, x, y, z, origin);
	out.m_flScale = transform.m_flScale;
	return out;
}

matrix3x4_t CLatticeDeformContext::DeformMatrix(const matrix3x4_t& m) const
{
	if (!m_bEnabled)
		return m;
	const Vector c0 = m.GetColumn(0), c1 = m.GetColumn(1), c2 = m.GetColumn(2);
	const float sx = c0.Length(), sy = c1.Length(), sz = c2.Length();
	const Vector o = m.GetOrigin();
	const Vector origin = DeformPoint(o);
	const Vector x = NormalizedVector(DeformPoint(o + NormalizedVector(c0)) - origin);
	const Vector y0 = NormalizedVector(DeformPoint(o + NormalizedVector(c1)) - origin);
	const Vector z = NormalizedVector(x.Cross(y0));
	const Vector y = NormalizedVector(z.Cross(x));
	matrix3x4_t out;
	out.SetColumn(0, x * sx);
	out.SetColumn(1, y * sy);
	out.SetColumn(2, z * sz);
	out.SetColumn(3, origin);
	return out;
}

void LatticeDeformVertexArrays(const CLatticeDeformer& deformer, const matrix3x4_t& objectToWorld, int stride,
                               int count, float* positions, float* normals, float* tangents)
{
	if (count <= 0 || !positions)
		return;
	const CLatticeDeformContext context(&deformer, objectToWorld);
	if (!context.IsEnabled())
		return;
	auto at = [stride](float* base, int i)
	{ return reinterpret_cast<float*>(reinterpret_cast<uint8*>(base) + size_t(i) * stride); };
	auto load = [](const float* f) { return Vector(f[0], f[1], f[2]); };
	auto store = [](float* f, const Vector& v)
	{
		f[0] = v.x;
		f[1] = v.y;
		f[2] = v.z;
	};
	// Normals and tangents go first because both need the undeformed positions, which the last
	// loop overwrites in place.
	if (normals)
	{
		for (int i = 0; i < count; ++i)
			store(at(normals, i), context.DeformNormal(load(at(positions, i)), load(at(normals, i))));
	}
	if (tangents)
	{
		for (int i = 0; i < count; ++i)
			store(at(tangents, i), context.DeformDirection(load(at(positions, i)), load(at(tangents, i))));
	}
	for (int i = 0; i < count; ++i)
		store(at(positions, i), context.DeformPoint(load(at(positions, i))));
}

void CLatticeDeformer::DeformVertexArrays(const matrix3x4_t& frame, int stride, int count, float* positions,
                                          float* normals, float* tangents) const
{
	LatticeDeformVertexArrays(*this, frame, stride, count, positions, normals, tangents);
}
