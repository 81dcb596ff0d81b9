/*
 * Builds, combines, inverts and applies 3x4 matrices whose first three columns are the axes and
 * whose fourth is the translation, with an implied last row of 0, 0, 0, 1. Points take the
 * translation and directions do not. Three inverses trade generality for work: rigid, uniformly
 * scaled and general, so choose by what the matrix may contain. The SIMD functions take the three
 * rows already loaded in registers.
 */
#include <mathlib/matrix3x4.h>

#include <cmath>
#include <cstring>

void SetIdentityMatrix3x4(matrix3x4_t& out)
{
	std::memset(&out, 0, sizeof(out));
	out[0][0] = out[1][1] = out[2][2] = 1.0f;
}

void MatrixFromScale(float sx, float sy, float sz, matrix3x4_t& out)
{
	std::memset(&out, 0, sizeof(out));
	out[0][0] = sx;
	out[1][1] = sy;
	out[2][2] = sz;
}

void MatrixFromAxesAndOrigin(const Vector& origin, const Vector& xAxis, const Vector& yAxis, const Vector& zAxis,
							 matrix3x4_t& out)
{
	out.SetColumn(0, xAxis);
	out.SetColumn(1, yAxis);
	out.SetColumn(2, zAxis);
	out.SetColumn(3, origin);
}

void MatrixGetAxes(const matrix3x4_t& m, Vector* xAxis, Vector* yAxis, Vector* zAxis)
{
	if (xAxis)
		*xAxis = m.GetColumn(0);
	if (yAxis)
		*yAxis = m.GetColumn(1);
	if (zAxis)
		*zAxis = m.GetColumn(2);
}

// Reads in while writing out, so the two must be different matrices. The translation is cleared,
// not inverted.
void MatrixTransposeRotation(const matrix3x4_t& in, matrix3x4_t& out)
{
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			out[r][c] = in[c][r];
		out[r][3] = 0.0f;
	}
}

// Multiplies columns, so the scale acts along the matrix's own axes before its rotation, and the
// translation is untouched.
void ScaleMatrixAxes(const Vector& scale, matrix3x4_t& m)
{
	for (int r = 0; r < 3; ++r)
	{
		m[r][0] *= scale.x;
		m[r][1] *= scale.y;
		m[r][2] *= scale.z;
	}
}

Vector SplitMatrixScale(const matrix3x4_t& in, matrix3x4_t& out)
{
	Vector scale;
	for (int c = 0; c < 3; ++c)
	{
		const Vector col = in.GetColumn(c);
		const float len = col.Length();
		scale[c] = len;
		// A zero-length axis is divided by 1 and stays zero, with a reported scale of 0. A column
		// (0, 3, 4) gives scale 5 and axis (0, 0.6, 0.8). Lengths are never negative, so a
		// mirrored matrix keeps its mirroring in the axes.
		const float div = len != 0.0f ? len : 1.0f;
		out.SetColumn(c, col / div);
	}
	out.SetColumn(3, in.GetColumn(3));
	return scale;
}

void ConcatMatrices3x4(const matrix3x4_t& a, const matrix3x4_t& b, matrix3x4_t& out)
{
	// The local result lets out be the same matrix as a or b. The product applies b first and then
	// a, so b's translation is rotated by a before a's own is added.
	matrix3x4_t r;
	for (int i = 0; i < 3; ++i)
	{
		for (int c = 0; c < 4; ++c)
			r[i][c] = a[i][0] * b[0][c] + a[i][1] * b[1][c] + a[i][2] * b[2][c];
		r[i][3] += a[i][3];
	}
	out = r;
}

void ConcatMatrices3x4Aligned(const matrix3x4a_t& a, const matrix3x4a_t& b, matrix3x4a_t& out)
{
	// Row by row with lane broadcasts: out row r = a[r][0]*b0 + a[r][1]*b1 + a[r][2]*b2 + (0,0,0,a[r][3]).
	const fltx4 b0 = _mm_load_ps(b[0]);
	const fltx4 b1 = _mm_load_ps(b[1]);
	const fltx4 b2 = _mm_load_ps(b[2]);
	const fltx4 a0 = _mm_load_ps(a[0]);
	const fltx4 a1 = _mm_load_ps(a[1]);
	const fltx4 a2 = _mm_load_ps(a[2]);
	const fltx4 w = _mm_castsi128_ps(reinterpret_cast<__m128i>(g_SimdLaneMasks[3]));
	fltx4 rows[3];
	const fltx4 as[3] = {a0, a1, a2};
	for (int r = 0; r < 3; ++r)
	{
		const fltx4 ar = as[r];
		fltx4 acc = _mm_mul_ps(_mm_shuffle_ps(ar, ar, _MM_SHUFFLE(0, 0, 0, 0)), b0);
		acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(ar, ar, _MM_SHUFFLE(1, 1, 1, 1)), b1));
		acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(ar, ar, _MM_SHUFFLE(2, 2, 2, 2)), b2));
		// The mask keeps just the fourth lane, which adds a's translation without disturbing the
		// rotation lanes.
		rows[r] = _mm_add_ps(acc, _mm_and_ps(ar, w));
	}
	_mm_store_ps(out[0], rows[0]);
	_mm_store_ps(out[1], rows[1]);
	_mm_store_ps(out[2], rows[2]);
}

// Correct for unit, perpendicular axes, where the transpose is the inverse. The new translation is
// the old one negated and turned by that transpose, so the rotation has to be written first.
void InvertRigidMatrix3x4(const matrix3x4_t& in, matrix3x4_t& out)
{
	const matrix3x4_t src = in;
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			out[r][c] = src[c][r];
	const Vector t = src.GetColumn(3);
	for (int r = 0; r < 3; ++r)
		out[r][3] = -(out[r][0] * t.x + out[r][1] * t.y + out[r][2] * t.z);
}

void InvertAffineMatrix3x4(const matrix3x4_t& in, matrix3x4_t& out)
{
	// Squared length of the first axis, taken to stand for all three, so the scale must be
	// uniform. It is read before the call below because out may be in. For a scale of 2, t is 4,
	// and the transposed entry 2 times 1/4 gives the needed 1/2.
	const float t = in[0][0] * in[0][0] + in[1][0] * in[1][0] + in[2][0] * in[2][0];
	InvertRigidMatrix3x4(in, out);
	if (std::fabs(t - 1.0f) < 0.001f)
		return;
	const float w = t != 0.0f ? 1.0f / t : 1.0f;
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			out[r][c] *= w;
}

// Inverts by cofactors, so uneven scale and shear are handled too. If the determinant is almost
// zero, out becomes the identity and the result is false, so check the return value before using
// out.
bool InvertMatrix3x4General(const matrix3x4_t& in, matrix3x4_t& out)
{
	const float m00 = in[0][0], m01 = in[0][1], m02 = in[0][2];
	const float m10 = in[1][0], m11 = in[1][1], m12 = in[1][2];
	const float m20 = in[2][0], m21 = in[2][1], m22 = in[2][2];
	const Vector t = in.GetColumn(3);

	const float c00 = m11 * m22 - m21 * m12;
	const float c01 = m21 * m02 - m22 * m01;
	const float c02 = m01 * m12 - m02 * m11;
	const float det = m00 * c00 + m10 * c01 + m20 * c02;
	if (std::fabs(det) < 1.17549435e-35f)
	{
		SetIdentityMatrix3x4(out);
		return false;
	}
	const float inv = 1.0f / det;
	matrix3x4_t r;
	r[0][0] = c00 * inv;
	r[0][1] = c01 * inv;
	r[0][2] = c02 * inv;
	r[1][0] = (m12 * m20 - m10 * m22) * inv;
	r[1][1] = (m00 * m22 - m02 * m20) * inv;
	r[1][2] = (m02 * m10 - m00 * m12) * inv;
	r[2][0] = (m10 * m21 - m11 * m20) * inv;
	r[2][1] = (m01 * m20 - m00 * m21) * inv;
	r[2][2] = (m00 * m11 - m01 * m10) * inv;
	for (int i = 0; i < 3; ++i)
		r[i][3] = -(r[i][0] * t.x + r[i][1] * t.y + r[i][2] * t.z);
	out = r;
	return true;
}

Vector Matrix3x4TransformPoint(const matrix3x4_t& m, const Vector& p)
{
	return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
			m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
			m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

Vector Matrix3x4RotateVector(const matrix3x4_t& m, const Vector& v)
{
	return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
			m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

void TransformAABB(const matrix3x4_t& m, const Vector& mins, const Vector& maxs, Vector& outMins, Vector& outMaxs)
{
	// Transforms the centre and sums absolute extents, which bounds all eight corners without
	// visiting them. Half extents of 1 turned 45 degrees about z grow to about 1.414 in x and y.
	const Vector c = (mins + maxs) * 0.5f;
	const Vector e = maxs - c;
	const Vector cw = Matrix3x4TransformPoint(m, c);
	Vector ew;
	for (int r = 0; r < 3; ++r)
		ew[r] = std::fabs(e.x * m[r][0]) + std::fabs(e.y * m[r][1]) + std::fabs(e.z * m[r][2]);
	outMins = cw - ew;
	outMaxs = cw + ew;
}

namespace
{
// Lane r of the result = sum of the four lanes of p_r.
inline fltx4 SumLanes3(fltx4 p0, fltx4 p1, fltx4 p2)
{
	// The zero fourth input makes lane 3 of the result zero.
	fltx4 p3 = _mm_setzero_ps();
	_MM_TRANSPOSE4_PS(p0, p1, p2, p3);
	return _mm_add_ps(_mm_add_ps(p0, p1), _mm_add_ps(p2, p3));
}
} // namespace

fltx4 Matrix3x4TransformVector4SIMD(fltx4 v, fltx4 row0, fltx4 row1, fltx4 row2)
{
	// Clears the fourth lane, so the translation in the rows adds nothing whatever the caller left
	// there.
	const fltx4 xyz = _mm_andnot_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(g_SimdLaneMasks[3])), v);
	return SumLanes3(_mm_mul_ps(row0, xyz), _mm_mul_ps(row1, xyz), _mm_mul_ps(row2, xyz));
}

fltx4 Matrix3x4TransformPointSIMD(fltx4 point, fltx4 row0, fltx4 row1, fltx4 row2)
{
	const fltx4 mask = _mm_castsi128_ps(reinterpret_cast<__m128i>(g_SimdLaneMasks[3]));
	// Forces the fourth lane to 1, so the translation is added exactly once and the caller need
	// not set it.
	const fltx4 p = _mm_or_ps(_mm_andnot_ps(mask, point), _mm_and_ps(mask, _mm_set1_ps(1.0f)));
	return SumLanes3(_mm_mul_ps(row0, p), _mm_mul_ps(row1, p), _mm_mul_ps(row2, p));
}

fltx4 Matrix3x4InverseTransformPointSIMD(fltx4 point, fltx4 row0, fltx4 row1, fltx4 row2)
{
	fltx4 r0 = row0, r1 = row1, r2 = row2, r3 = _mm_setzero_ps();
	_MM_TRANSPOSE4_PS(r0, r1, r2, r3);
	// After the transpose r3 holds the translation (m03, m13, m23, 0).
	const fltx4 d = _mm_sub_ps(point, r3);
	// Summing the rows weighted by d multiplies by the transpose, which undoes the matrix if its
	// axes are unit and perpendicular; a uniform scale s would leave a factor of s². Lane 3 picks
	// up products with the translation, so use the first three lanes.
	fltx4 acc = _mm_mul_ps(_mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 0)), row0);
	acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1)), row1));
	return _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2)), row2));
}
