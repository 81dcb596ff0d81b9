// The general 4x4 matrix: m[i][j] is row i, column j; points are column vectors, p' = M * (p, 1).
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>

// A plane: a point p is on the inner side when normal . p >= distance.
struct VPlane
{
	Vector m_Normal;
	float m_Dist = 0.0f;
};

class alignas(16) VMatrix
{
public:
	float m[4][4];

	float* operator[](int r) { return m[r]; }
	const float* operator[](int r) const { return m[r]; }
	float* Base() { return &m[0][0]; }
	const float* Base() const { return &m[0][0]; }

	// Bit-for-bit equality of the 64 bytes (-0 and +0 differ; identical NaNs are equal).
	bool operator==(const VMatrix& other) const;
	VMatrix operator*(const VMatrix& other) const;
	VMatrix Transpose() const;
	bool InverseGeneral(VMatrix& out) const;
	// Lengths of the first three columns of the 3x3 block.
	Vector GetScale() const;
};

void SetIdentityVMatrix(VMatrix& out);
// out = a * b (b applied first); out may be a or b.
void MatrixMultiply(const VMatrix& a, const VMatrix& b, VMatrix& out);
// The same product element by element.
void MatrixMultiplyScalar(const VMatrix& a, const VMatrix& b, VMatrix& out);
void MatrixTranspose(const VMatrix& in, VMatrix& out);
// Gauss-Jordan with partial pivoting; false (out untouched) when no pivot above 1e-6 exists.
bool MatrixInverseGeneral(const VMatrix& in, VMatrix& out);
// Inverts the 3x4 matrix as a 4x4 one; a singular matrix gives the identity and false.
bool Matrix3x4InverseViaVMatrix(const matrix3x4_t& in, matrix3x4_t& out);
void VMatrixRotationAboutAxis(VMatrix& out, const Vector& axis, float degrees);
void VMatrixFromScale(VMatrix& out, const Vector& scale);
void VMatrixFromMatrix3x4(const matrix3x4_t& in, VMatrix& out);
void VMatrixRotateVector(const VMatrix& m, const Vector& in, Vector& out);
// Divides by w; w exactly 0 gives (0, 0, 0).
void VMatrixTransformPointProjective(const VMatrix& m, const Vector& in, Vector& out);
void VMatrixTransformVector4D(const VMatrix& m, const Vector4D& in, Vector4D& out);
void VMatrixTransformPointTo4D(const VMatrix& m, const Vector& in, Vector4D& out);
// Six planes of a view-projection matrix; zeroDepth: clip depth starts at 0 (else at -w).
void FrustumPlanesFromMatrix(const VMatrix& m, bool zeroDepth, VPlane planes[6]);
