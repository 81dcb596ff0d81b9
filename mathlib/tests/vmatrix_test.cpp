/*
 * Tests 4x4 matrix inversion, products, equality, point transforms and frustum planes. Small
 * matrices are written out row by row and compared with results worked by hand, while the inverse
 * is also run over hundreds of generated inputs against an elementwise Gauss-Jordan routine kept
 * here. That comparison is on bits, so the order of the float operations in the reference routine
 * is part of what is tested. The generated inputs come from a fixed seed, so a reported case
 * number means the same matrix on every run.
 */
#include "mathtest.h"

#include <mathlib/vmatrix.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Fills the matrix row by row, so value 3 is row 0, column 3. The list must hold exactly 16
// values, as the loop takes its length from the list alone.
VMatrix Make(std::initializer_list<float> v)
{
	VMatrix m;
	int i = 0;
	for (float f : v)
		m.Base()[i++] = f;
	return m;
}
VMatrix Identity()
{
	VMatrix m;
	SetIdentityVMatrix(m);
	return m;
}
void ExpectNear(const VMatrix& a, const VMatrix& b, float tol)
{
	for (int i = 0; i < 16; ++i)
		EXPECT_NEAR(a.Base()[i], b.Base()[i], tol) << "element " << i;
}
} // namespace

TEST(VMatrixInverse, ExactAndPermutedCases)
{
	VMatrix out;
	ASSERT_TRUE(MatrixInverseGeneral(Identity(), out));
	EXPECT_EQ(out, Identity());

	// A permutation needs a row swap and inverts to its transpose exactly.
	const VMatrix perm = Make({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1});
	ASSERT_TRUE(perm.InverseGeneral(out));
	EXPECT_EQ(out, perm.Transpose());

	// Worked by hand: the inverse of [[2,0,0,4],[0,4,0,0],[0,0,0.5,-1],[0,0,0,1]].
	const VMatrix m = Make({2, 0, 0, 4, 0, 4, 0, 0, 0, 0, 0.5f, -1, 0, 0, 0, 1});
	const VMatrix expected = Make({0.5f, 0, 0, -2, 0, 0.25f, 0, 0, 0, 0, 2, 2, 0, 0, 0, 1});
	ASSERT_TRUE(MatrixInverseGeneral(m, out));
	ExpectNear(out, expected, 1e-7f);

	const VMatrix dense = Make({3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3});
	ASSERT_TRUE(MatrixInverseGeneral(dense, out));
	// No inverse is written out for this one; multiplying back to the identity is the check, with
	// a wider tolerance for the rounding of both steps.
	ExpectNear(dense * out, Identity(), 1e-5f);
}

// The inverse written element by element, as the reference the lane-wise inverse must match bit for bit (texture
// axes fitted from it are saved, so a changed last bit changes files).
static bool ScalarInverse(const VMatrix& in, VMatrix& out)
{
	// Left half the input, right half the identity. The row steps that turn the left half into the
	// identity turn the right half into the inverse.
	float mat[4][8];
	// Row swaps only exchange entries here; the rows of mat stay put. For the permutation matrix
	// tested above, order ends as {2, 0, 1, 3}.
	int order[4] = {0, 1, 2, 3};
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
		{
			mat[i][j] = in.m[i][j];
			mat[i][j + 4] = i == j ? 1.0f : 0.0f;
		}
	for (int j = 0; j < 4; ++j)
	{
		// A pivot must be strictly larger than this limit. A NaN fails the comparison and so is
		// never picked.
		float best = 0.000001f;
		int bestPos = -1;
		for (int pos = j; pos < 4; ++pos)
		{
			if (std::fabs(mat[order[pos]][j]) > best)
			{
				best = std::fabs(mat[order[pos]][j]);
				bestPos = pos;
			}
		}
		// Returns before out is written, so a singular input leaves the caller's matrix as it was.
		if (bestPos < 0)
			return false;
		std::swap(order[j], order[bestPos]);
		float* pivot = mat[order[j]];
		// Taken before the loop, which overwrites pivot[j]. Multiplying by the reciprocal can
		// round differently from dividing, so changing one into the other would change last bits.
		const float inv = 1.0f / pivot[j];
		for (int c = 0; c < 8; ++c)
			pivot[c] *= inv;
		// p times 1/p may round to just off 1, so the exact value is stored.
		pivot[j] = 1.0f;
		for (int k = 0; k < 4; ++k)
		{
			// k counts rows of mat, not positions in order, so the pivot row is skipped by its
			// real index. Rows used as earlier pivots are reduced too, which makes back
			// substitution unnecessary.
			if (k == order[j])
				continue;
			// Copied first because the loop changes mat[k][j] when c reaches j.
			const float f = mat[k][j];
			for (int c = 0; c < 8; ++c)
				mat[k][c] -= f * pivot[c];
			mat[k][j] = 0.0f;
		}
	}
	// Row i of the inverse lies in the row that served as pivot for column i.
	for (int i = 0; i < 4; ++i)
		for (int c = 0; c < 4; ++c)
			out.m[i][c] = mat[order[i]][c + 4];
	return true;
}

TEST(VMatrixInverse, KeepsTheBitsOfTheElementwiseInverse)
{
	std::vector<VMatrix> cases = {
		// Texture frames: two surface gradients and their cross product over an affine last row and column.
		Make({0.0f, 128.0f, 0.0f, 0, 128.0f, 0.0f, -0.0f, 0, -0.0f, 0.0f, -16384.0f, 0, 0, 0, 0, 1}),
		Make({-64.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 64.0f, 0, 0.0f, -64.0f, 0.0f, 0, 0, 0, 0, 1}),
		Make({0.3f, -1.7f, 2.9f, 0, 1.1f, 0.01f, -0.6f, 0, -5.2f, 3.3f, 0.7f, 0, 0, 0, 0, 1}),
		// Dense, with row swaps and negative pivots that turn zeros of the identity half negative.
		Make({3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3}),
		Make({0, -2, 0, 1, -2, 0, 0, 2, 0, 0, -2, 3, 0, 0, 0, -1}),
		Make({1e-5f, 1, 0, 0, 1, 1e-5f, 0, 0, 0, 0, -3e7f, 1, 0, 0, 1, 1e-30f}),
	};
	// A fixed stream of awkward values for the rest.
	uint32 seed = 12345u;
	for (int n = 0; n < 200; ++n)
	{
		VMatrix m;
		for (int i = 0; i < 16; ++i)
		{
			seed = seed * 1664525u + 1013904223u;
			// The upper 24 bits become a whole number from -8388608 to 8388607, which a float
			// holds exactly; the low 4 bits divide it by a power of two up to 32768.
			m.Base()[i] = float(int32(seed >> 8) - (1 << 23)) / float(1 << (seed & 15));
		}
		cases.push_back(m);
	}
	// Affine frames (last row 0, 0, 0, 1): awkward values, signed zeros, pivots near the limit, entries that overflow
	// once divided by a small pivot, infinities and NaNs.
	const float inf = INFINITY, nan = std::nanf("");
	// 1e-6f equals the pivot limit and is therefore rejected, while -1.1e-6f just passes.
	const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-6f, -1.1e-6f, 3e38f, -2e38f, 1e-30f, inf, -inf, nan, 0.5f, 7.0f};
	for (int n = 0; n < 400; ++n)
	{
		VMatrix m = Identity();
		for (int i = 0; i < 12; ++i)
		{
			seed = seed * 1664525u + 1013904223u;
			// The top 4 bits are below 5 in 5 of 16 values; the first 100 matrices get no
			// specials.
			const bool bSpecial = (seed >> 28) < 5 && n >= 100;
			m.Base()[i] = bSpecial ? specials[(seed >> 8) % std::size(specials)]
								   : float(int32(seed >> 8) - (1 << 23)) / float(1 << (seed & 15));
		}
		cases.push_back(m);
	}
	// 3e38 divided by the pivot 1e-5 overflows to infinity.
	cases.push_back(Make({1e-5f, 0, 0, 3e38f, 0, 1e-5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
	// The first three columns are zero, so both routines must fail here.
	cases.push_back(Make({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1}));
	cases.push_back(Make({-0.0f, 2, 0, -0.0f, 3, -0.0f, 0, -0.0f, 0, 0, -4, -0.0f, 0, 0, 0, 1}));
	for (size_t i = 0; i < cases.size(); ++i)
	{
		// Both outputs start with the same filler, so the memcmp also holds for failed inversions,
		// provided neither routine wrote anything. Comparing bytes lets equal NaNs match and tells
		// 0 from -0.
		VMatrix expected = Make({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}), actual = expected;
		const bool bExpected = ScalarInverse(cases[i], expected);
		EXPECT_EQ(MatrixInverseGeneral(cases[i], actual), bExpected) << "case " << i;
		EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(VMatrix))) << "case " << i;
	}
}

TEST(VMatrixInverse, SingularLeavesOutputUntouched)
{
	const VMatrix zeroColumn = Make({1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 0, 1, 1});
	// Invertible on paper, but its pivots do not exceed the limit.
	const VMatrix tinyPivots = Make({1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1e-6f});
	for (const VMatrix& m : {zeroColumn, tinyPivots})
	{
		VMatrix out = Make({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
		const VMatrix before = out;
		EXPECT_FALSE(MatrixInverseGeneral(m, out));
		EXPECT_EQ(out, before);
	}
	matrix3x4_t singular{}, o;
	// Filler that is not the identity: the 3x4 form, unlike the 4x4 one, must write the identity
	// when it fails.
	std::memset(&o, 0x7F, sizeof(o));
	EXPECT_FALSE(Matrix3x4InverseViaVMatrix(singular, o));
	matrix3x4_t id;
	SetIdentityMatrix3x4(id);
	EXPECT_EQ(0, std::memcmp(&o, &id, sizeof(o)));

	const matrix3x4_t affine = {{{0, -2, 0, 1}, {2, 0, 0, 2}, {0, 0, 2, 3}}};
	ASSERT_TRUE(Matrix3x4InverseViaVMatrix(affine, o));
	matrix3x4_t prod;
	ConcatMatrices3x4(affine, o, prod);
	for (int i = 0; i < 12; ++i)
		EXPECT_NEAR(prod.Base()[i], id.Base()[i], 1e-6f);
}

TEST(VMatrixProducts, SimdAndScalarProductsAgreeAndAlias)
{
	const VMatrix a = Make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
	const VMatrix b = Make({2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 0, 0, 2, 0, 1});
	// Row 0 by hand: (1*2+3*1, 2*1+4*2, 1*1, 2*3+4*1) = (5, 10, 1, 10).
	VMatrix p;
	MatrixMultiply(a, b, p);
	EXPECT_EQ(p[0][0], 5);
	EXPECT_EQ(p[0][1], 10);
	EXPECT_EQ(p[0][2], 1);
	EXPECT_EQ(p[0][3], 10);
	VMatrix s;
	MatrixMultiplyScalar(a, b, s);
	EXPECT_EQ(p, s);

	// The output may be the left operand, and below the right one; writing results before the
	// inputs are fully read would spoil them.
	VMatrix alias = a;
	MatrixMultiply(alias, b, alias);
	EXPECT_EQ(alias, p);
	alias = b;
	MatrixMultiplyScalar(a, alias, alias);
	EXPECT_EQ(alias, p);
}

TEST(VMatrixProducts, TransposeInPlaceEqualsCopy)
{
	const VMatrix a = Make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
	VMatrix t, self = a;
	MatrixTranspose(a, t);
	MatrixTranspose(self, self);
	EXPECT_EQ(self, t);
	EXPECT_EQ(t[0][3], 13);
	EXPECT_EQ(t[3][0], 4);
}

TEST(VMatrixEquality, ComparesBitsNotValues)
{
	VMatrix a = Identity(), b = Identity();
	EXPECT_TRUE(a == b);
	b[0][1] = -0.0f;
	EXPECT_FALSE(a == b);
	a[2][2] = b[2][2] = std::nanf("");
	// Puts the zero back so that only the shared NaN is left to compare.
	b[0][1] = 0.0f;
	EXPECT_TRUE(a == b);
}

TEST(VMatrixTransforms, BuildersAndPointForms)
{
	VMatrix r;
	VMatrixRotationAboutAxis(r, Vector(0, 0, 1), 90);
	Vector v;
	VMatrixRotateVector(r, Vector(1, 0, 0), v);
	EXPECT_VEC_NEAR(v, Vector(0, 1, 0), 1e-6f);
	EXPECT_EQ(r[3][3], 1.0f);

	VMatrix s;
	VMatrixFromScale(s, Vector(2, 3, 4));
	// r * s scales first, so the column lengths are 2, 3, 4; s * r would give 3, 2, 4.
	EXPECT_VEC_NEAR((r * s).GetScale(), Vector(2, 3, 4), 1e-6f);

	// Row 3 copies z into w and row 0 adds 5w to x. The point (1, 2, 4) gives (6, 4, 4, 4), and
	// dividing by w = 4 gives (1.5, 1, 1); with an input w of 0 the 5 drops out.
	const VMatrix m = Make({1, 0, 0, 5, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0});
	Vector4D out4;
	VMatrixTransformPointTo4D(m, Vector(1, 2, 4), out4);
	EXPECT_EQ(out4, Vector4D(6, 4, 4, 4));
	VMatrixTransformVector4D(m, Vector4D(1, 2, 4, 0), out4);
	EXPECT_EQ(out4, Vector4D(1, 4, 4, 4));
	Vector p(1, 2, 4);
	VMatrixTransformPointProjective(m, p, p); // in place
	EXPECT_VEC_NEAR(p, Vector(1.5f, 1, 1), 1e-7f);
	VMatrixTransformPointProjective(m, Vector(3, 3, 0), p);
	EXPECT_EQ(p, Vector(0, 0, 0)); // w exactly 0
}

TEST(VMatrixFrustum, PlanesOfIdentityAndInfiniteFar)
{
	VPlane planes[6];
	FrustumPlanesFromMatrix(Identity(), true, planes);
	EXPECT_EQ(planes[4].m_Normal, Vector(0, 0, 1));
	EXPECT_EQ(planes[4].m_Dist, 0.0f);
	// Row 3 minus row 0 is (-1, 0, 0, 1). Inside means normal dot p >= dist, so this reads -x >=
	// -1, or x <= 1.
	EXPECT_EQ(planes[0].m_Normal, Vector(-1, 0, 0));
	EXPECT_EQ(planes[0].m_Dist, -1.0f);
	FrustumPlanesFromMatrix(Identity(), false, planes);
	EXPECT_EQ(planes[4].m_Normal, Vector(0, 0, 1));
	// With depth from -1 to 1 the near plane is row 3 plus row 2, z >= -1; with zero-based depth
	// it was row 2 alone, z >= 0.
	EXPECT_EQ(planes[4].m_Dist, -1.0f);
	EXPECT_EQ(planes[5].m_Normal, Vector(0, 0, -1));

	// Rows 2 and 3 equal: no far limit, plane 6 repeats plane 5.
	const VMatrix inf = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -2, 0, 0, -1, -2});
	FrustumPlanesFromMatrix(inf, false, planes);
	// Row 3 minus row 2 is zero here and has no direction to normalise, hence the repeated plane.
	EXPECT_EQ(planes[5].m_Normal, planes[4].m_Normal);
	EXPECT_EQ(planes[5].m_Dist, planes[4].m_Dist);
	// Normalised: r3 + r2 = (0, 0, -2, -4) becomes normal (0, 0, -1), distance 2.
	EXPECT_EQ(planes[4].m_Normal, Vector(0, 0, -1));
	EXPECT_EQ(planes[4].m_Dist, 2.0f);
}
