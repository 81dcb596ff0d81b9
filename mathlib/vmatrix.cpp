#include <mathlib/fltx4.h>
#include <mathlib/mathconst.h>
#include <mathlib/vmatrix.h>

#include <cmath>
#include <cstring>

bool VMatrix::operator==(const VMatrix& other) const
{
	return std::memcmp(m, other.m, sizeof(m)) == 0;
}

VMatrix VMatrix::operator*(const VMatrix& other) const
{
	VMatrix r;
	MatrixMultiply(*this, other, r);
	return r;
}

VMatrix VMatrix::Transpose() const
{
	VMatrix r;
	MatrixTranspose(*this, r);
	return r;
}

bool VMatrix::InverseGeneral(VMatrix& out) const
{
	return MatrixInverseGeneral(*this, out);
}

Vector VMatrix::GetScale() const
{
	return {Vector(m[0][0], m[1][0], m[2][0]).Length(), Vector(m[0][1], m[1][1], m[2][1]).Length(),
			Vector(m[0][2], m[1][2], m[2][2]).Length()};
}

void SetIdentityVMatrix(VMatrix& out)
{
	std::memset(out.m, 0, sizeof(out.m));
	out.m[0][0] = out.m[1][1] = out.m[2][2] = out.m[3][3] = 1.0f;
}

void MatrixMultiply(const VMatrix& a, const VMatrix& b, VMatrix& out)
{
	const fltx4 b0 = _mm_load_ps(b.m[0]), b1 = _mm_load_ps(b.m[1]), b2 = _mm_load_ps(b.m[2]), b3 = _mm_load_ps(b.m[3]);
	fltx4 rows[4];
	for (int r = 0; r < 4; ++r)
	{
		const fltx4 ar = _mm_load_ps(a.m[r]);
		fltx4 acc = _mm_mul_ps(_mm_shuffle_ps(ar, ar, _MM_SHUFFLE(0, 0, 0, 0)), b0);
		acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(ar, ar, _MM_SHUFFLE(1, 1, 1, 1)), b1));
		acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(ar, ar, _MM_SHUFFLE(2, 2, 2, 2)), b2));
		rows[r] = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(ar, ar, _MM_SHUFFLE(3, 3, 3, 3)), b3));
	}
	for (int r = 0; r < 4; ++r)
		_mm_store_ps(out.m[r], rows[r]);
}

void MatrixMultiplyScalar(const VMatrix& a, const VMatrix& b, VMatrix& out)
{
	const VMatrix ca = a, cb = b;
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			out.m[i][j] = ca.m[i][0] * cb.m[0][j] + ca.m[i][1] * cb.m[1][j] + ca.m[i][2] * cb.m[2][j] +
						  ca.m[i][3] * cb.m[3][j];
}

void MatrixTranspose(const VMatrix& in, VMatrix& out)
{
	if (&in == &out)
	{
		static const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
		for (const auto& p : pairs)
		{
			const float t = out.m[p[0]][p[1]];
			out.m[p[0]][p[1]] = out.m[p[1]][p[0]];
			out.m[p[1]][p[0]] = t;
		}
		return;
	}
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			out.m[i][j] = in.m[j][i];
}

namespace
{
// One step's pivot row, already scaled into pivotLo and pivotHi, written back with its pivot lane exactly 1, and
// subtracted in its multiples from the other of the first nRows rows, whose lane j it leaves 0.
template <int nRows>
void ApplyPivotRow(float (&mat)[4][8], int nPivot, int j, fltx4 pivotLo, fltx4 pivotHi)
{
	float* pivotRow = mat[nPivot];
	_mm_store_ps(pivotRow, pivotLo);
	_mm_store_ps(pivotRow + 4, pivotHi);
	pivotRow[j] = 1.0f;
	// The pivot lane is exactly 1 in the row the others subtract (as written back above).
	const fltx4 subLo = _mm_load_ps(pivotRow);
#pragma GCC unroll 4
	for (int k = 0; k < nRows; ++k)
	{
		if (k == nPivot)
			continue;
		float* row = mat[k];
		const fltx4 f = _mm_set1_ps(row[j]);
		_mm_store_ps(row, _mm_sub_ps(_mm_load_ps(row), _mm_mul_ps(f, subLo)));
		_mm_store_ps(row + 4, _mm_sub_ps(_mm_load_ps(row + 4), _mm_mul_ps(f, pivotHi)));
		row[j] = 0.0f;
	}
}

// Gauss-Jordan with partial pivoting over [in | I], from step nFirst on. Each row is two four-lane halves: the lanes
// do the scalar multiplies and subtractions one by one, separately rounded, so the result keeps the bits of a scalar
// loop.
bool EliminateFrom(float (&mat)[4][8], int (&order)[4], int nFirst, VMatrix& out)
{
	for (int j = nFirst; j < 4; ++j)
	{
		float best = 0.000001f;
		int bestPos = -1;
		for (int pos = j; pos < 4; ++pos)
		{
			const float v = std::fabs(mat[order[pos]][j]);
			if (v > best)
			{
				best = v;
				bestPos = pos;
			}
		}
		if (bestPos < 0)
			return false;
		const int t = order[j];
		order[j] = order[bestPos];
		order[bestPos] = t;

		const float* pivotRow = mat[order[j]];
		const fltx4 inv = _mm_set1_ps(1.0f / pivotRow[j]);
		ApplyPivotRow<4>(mat, order[j], j, _mm_mul_ps(_mm_load_ps(pivotRow), inv),
		                 _mm_mul_ps(_mm_load_ps(pivotRow + 4), inv));
	}
#pragma GCC unroll 4
	for (int i = 0; i < 4; ++i)
		_mm_storeu_ps(out.m[i], _mm_load_ps(mat[order[i]] + 4));
	return true;
}

bool AllFinite(fltx4 v)
{
	const fltx4 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
	return _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(INFINITY))) == 0xF;
}

bool HasAffineLastRow(const VMatrix& m)
{
	static const float s_Row[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	return std::memcmp(m.m[3], s_Row, sizeof(s_Row)) == 0;
}

// The elimination of a matrix whose last row is (0, 0, 0, 1), as frames and affine transforms have. At each of the
// first three steps that row loses (+0) * pivot, which leaves every lane as it is while the pivot row is finite, so
// it never wins a pivot search and is left out; its own step only takes multiples of (0, 0, 0, 1) from the other
// rows' right halves, the only parts read after it. A pivot row that is not finite hands the step, the rows as they
// stand, to the whole elimination.
bool EliminateAffine(float (&mat)[4][8], int (&order)[4], VMatrix& out)
{
	for (int j = 0; j < 3; ++j)
	{
		float best = 0.000001f;
		int bestPos = -1;
		for (int pos = j; pos < 3; ++pos)
		{
			const float v = std::fabs(mat[order[pos]][j]);
			if (v > best)
			{
				best = v;
				bestPos = pos;
			}
		}
		if (bestPos < 0)
			return false;
		const float* pivotRow = mat[order[bestPos]];
		const fltx4 inv = _mm_set1_ps(1.0f / pivotRow[j]);
		const fltx4 pivotLo = _mm_mul_ps(_mm_load_ps(pivotRow), inv);
		const fltx4 pivotHi = _mm_mul_ps(_mm_load_ps(pivotRow + 4), inv);
		if (!AllFinite(pivotLo) || !AllFinite(pivotHi))
			return EliminateFrom(mat, order, j, out);
		const int t = order[j];
		order[j] = order[bestPos];
		order[bestPos] = t;
		ApplyPivotRow<3>(mat, order[j], j, pivotLo, pivotHi);
	}
	const fltx4 lastRow = _mm_load_ps(mat[3] + 4);
#pragma GCC unroll 3
	for (int i = 0; i < 3; ++i)
	{
		const float* row = mat[order[i]];
		_mm_storeu_ps(out.m[i], _mm_sub_ps(_mm_load_ps(row + 4), _mm_mul_ps(_mm_set1_ps(row[3]), lastRow)));
	}
	_mm_storeu_ps(out.m[3], lastRow);
	return true;
}
} // namespace

bool MatrixInverseGeneral(const VMatrix& in, VMatrix& out)
{
	alignas(16) float mat[4][8];
	int order[4] = {0, 1, 2, 3};
#pragma GCC unroll 4
	for (int i = 0; i < 4; ++i)
#pragma GCC unroll 4
		for (int j = 0; j < 4; ++j)
		{
			mat[i][j] = in.m[i][j];
			mat[i][j + 4] = i == j ? 1.0f : 0.0f;
		}
	return HasAffineLastRow(in) ? EliminateAffine(mat, order, out) : EliminateFrom(mat, order, 0, out);
}

void VMatrixFromMatrix3x4(const matrix3x4_t& in, VMatrix& out)
{
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			out.m[r][c] = in[r][c];
	out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
	out.m[3][3] = 1.0f;
}

bool Matrix3x4InverseViaVMatrix(const matrix3x4_t& in, matrix3x4_t& out)
{
	VMatrix m, inv;
	VMatrixFromMatrix3x4(in, m);
	if (!MatrixInverseGeneral(m, inv))
	{
		SetIdentityMatrix3x4(out);
		return false;
	}
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			out[r][c] = inv.m[r][c];
	return true;
}

void VMatrixRotationAboutAxis(VMatrix& out, const Vector& a, float degrees)
{
	const float r = degrees * kDegToRad;
	const float c = std::cos(r), s = std::sin(r);
	const float x = a.x, y = a.y, z = a.z;
	SetIdentityVMatrix(out);
	out.m[0][0] = x * x + (1.0f - x * x) * c;
	out.m[0][1] = x * y * (1.0f - c) - z * s;
	out.m[0][2] = x * z * (1.0f - c) + y * s;
	out.m[1][0] = x * y * (1.0f - c) + z * s;
	out.m[1][1] = y * y + (1.0f - y * y) * c;
	out.m[1][2] = y * z * (1.0f - c) - x * s;
	out.m[2][0] = x * z * (1.0f - c) - y * s;
	out.m[2][1] = y * z * (1.0f - c) + x * s;
	out.m[2][2] = z * z + (1.0f - z * z) * c;
}

void VMatrixFromScale(VMatrix& out, const Vector& s)
{
	std::memset(out.m, 0, sizeof(out.m));
	out.m[0][0] = s.x;
	out.m[1][1] = s.y;
	out.m[2][2] = s.z;
	out.m[3][3] = 1.0f;
}

void VMatrixRotateVector(const VMatrix& m, const Vector& in, Vector& out)
{
	const Vector v = in;
	out = Vector(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
				 m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

void VMatrixTransformPointProjective(const VMatrix& m, const Vector& in, Vector& out)
{
	const Vector4D p(in.x, in.y, in.z, 1.0f);
	Vector4D r;
	VMatrixTransformVector4D(m, p, r);
	if (r.w == 0.0f)
	{
		out = Vector(0, 0, 0);
		return;
	}
	out = Vector(r.x / r.w, r.y / r.w, r.z / r.w);
}

void VMatrixTransformVector4D(const VMatrix& m, const Vector4D& in, Vector4D& out)
{
	const Vector4D v = in;
	for (int r = 0; r < 4; ++r)
		out[r] = m.m[r][0] * v.x + m.m[r][1] * v.y + m.m[r][2] * v.z + m.m[r][3] * v.w;
}

void VMatrixTransformPointTo4D(const VMatrix& m, const Vector& in, Vector4D& out)
{
	VMatrixTransformVector4D(m, Vector4D(in.x, in.y, in.z, 1.0f), out);
}

void FrustumPlanesFromMatrix(const VMatrix& m, bool zeroDepth, VPlane planes[6])
{
	auto row = [&](int r) { return Vector4D(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]); };
	const Vector4D r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
	const Vector4D rows[6] = {r3 - r0, r3 + r0, r3 - r1, r3 + r1, zeroDepth ? r2 : r3 + r2, r3 - r2};
	for (int i = 0; i < 6; ++i)
	{
		planes[i].m_Normal = Vector(rows[i].x, rows[i].y, rows[i].z);
		planes[i].m_Dist = -rows[i].w;
	}
	// A projection without a far limit: the far plane repeats the near one.
	if (planes[5].m_Normal.LengthSqr() <= 1e-20f)
		planes[5] = planes[4];
	for (int i = 0; i < 6; ++i)
	{
		const float lenSqr = planes[i].m_Normal.LengthSqr();
		if (lenSqr >= 1e-20f)
		{
			const float len = std::sqrt(lenSqr);
			planes[i].m_Normal = planes[i].m_Normal / len;
			planes[i].m_Dist /= len;
		}
	}
}
