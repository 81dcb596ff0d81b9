// The affine 3x4 matrix: three rows of four floats; columns 0-2 are the images of the X, Y and Z axes, column 3 the
// translation. A point p maps to p'[r] = m[r][0]*p.x + m[r][1]*p.y + m[r][2]*p.z + m[r][3].
#pragma once

#include <mathlib/fltx4.h>
#include <mathlib/vector.h>

struct matrix3x4_t
{
	float m_flMatVal[3][4];

	float* operator[](int r) { return m_flMatVal[r]; }
	const float* operator[](int r) const { return m_flMatVal[r]; }
	float* Base() { return &m_flMatVal[0][0]; }
	const float* Base() const { return &m_flMatVal[0][0]; }
	Vector GetColumn(int c) const { return {m_flMatVal[0][c], m_flMatVal[1][c], m_flMatVal[2][c]}; }
	void SetColumn(int c, const Vector& v)
	{
		m_flMatVal[0][c] = v.x;
		m_flMatVal[1][c] = v.y;
		m_flMatVal[2][c] = v.z;
	}
	Vector GetOrigin() const { return GetColumn(3); }
};

// The same matrix at a 16-byte boundary, for the aligned SIMD forms.
struct alignas(16) matrix3x4a_t : matrix3x4_t
{
};

void SetIdentityMatrix3x4(matrix3x4_t& out);
void MatrixFromScale(float sx, float sy, float sz, matrix3x4_t& out);
// Columns 0-2 are the axes as given (not normalised), column 3 the origin.
void MatrixFromAxesAndOrigin(const Vector& origin, const Vector& xAxis, const Vector& yAxis, const Vector& zAxis,
							 matrix3x4_t& out);
// Columns 0, 1 and 2; a null output is skipped.
void MatrixGetAxes(const matrix3x4_t& m, Vector* xAxis, Vector* yAxis, Vector* zAxis);
// Transposed 3x3 part with a zero translation. out must not be in.
void MatrixTransposeRotation(const matrix3x4_t& in, matrix3x4_t& out);
// Scales column i by scale[i]; the translation stays.
void ScaleMatrixAxes(const Vector& scale, matrix3x4_t& m);
// Returns the column lengths and writes the matrix with unit columns (a zero column is divided by 1).
Vector SplitMatrixScale(const matrix3x4_t& in, matrix3x4_t& out);

// out = a * b (b applied first). out may be a or b.
void ConcatMatrices3x4(const matrix3x4_t& a, const matrix3x4_t& b, matrix3x4_t& out);
void ConcatMatrices3x4Aligned(const matrix3x4a_t& a, const matrix3x4a_t& b, matrix3x4a_t& out);

// Inverse of a rotation plus translation. In place when in and out are the same matrix.
void InvertRigidMatrix3x4(const matrix3x4_t& in, matrix3x4_t& out);
// Inverse of a rotation with one uniform scale plus translation. In place allowed.
void InvertAffineMatrix3x4(const matrix3x4_t& in, matrix3x4_t& out);
// Inverse of any invertible affine matrix; false and the identity when singular (|det| < 1.17549435e-35).
bool InvertMatrix3x4General(const matrix3x4_t& in, matrix3x4_t& out);

Vector Matrix3x4TransformPoint(const matrix3x4_t& m, const Vector& p);
Vector Matrix3x4RotateVector(const matrix3x4_t& m, const Vector& v);
// (r0 . v, r1 . v, r2 . v): the vector turned by the rotation part only, no translation.
inline Vector VectorRotate(const Vector& v, const matrix3x4_t& m) { return Matrix3x4RotateVector(m, v); }
// The box enclosing the transformed box (exact only for axis-aligned rotations).
void TransformAABB(const matrix3x4_t& m, const Vector& mins, const Vector& maxs, Vector& outMins, Vector& outMaxs);

// SIMD forms: the matrix is passed as its three rows; lane 3 of every result is undefined.
fltx4 Matrix3x4TransformVector4SIMD(fltx4 v, fltx4 row0, fltx4 row1, fltx4 row2);
fltx4 Matrix3x4TransformPointSIMD(fltx4 point, fltx4 row0, fltx4 row1, fltx4 row2);
// For a matrix without scale: R^T * (point - translation).
fltx4 Matrix3x4InverseTransformPointSIMD(fltx4 point, fltx4 row0, fltx4 row1, fltx4 row2);
