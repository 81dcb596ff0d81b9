/*
 * Checks the 3x4 matrix, Euler angle and basis functions against hand-worked results and against
 * each other. Columns 0 to 2 of a matrix hold the images of the forward, left and up axes, and
 * column 3 holds the translation; angles are pitch, yaw and roll in degrees. Fixtures come from
 * the small helpers at the top or from the angle builders, and many inverses are proved by
 * multiplying them back to the identity. Exact comparison is used where two paths must give
 * identical floats or the inputs are small whole numbers, and a tolerance where trigonometry or
 * division rounds.
 */
#include "mathtest.h"

#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>

namespace
{
// Fills the matrix row by row, so the fourth value of each group of four is the translation.
// Callers must pass exactly twelve values, since the count is not checked.
matrix3x4_t Rows(std::initializer_list<float> v)
{
	matrix3x4_t m;
	int i = 0;
	for (float f : v)
		m.Base()[i++] = f;
	return m;
}

// A tolerance of 0 demands equal elements, which the in-place tests use to show that aliasing
// changes nothing.
void ExpectMatrixNear(const matrix3x4_t& a, const matrix3x4_t& b, float tol)
{
	for (int i = 0; i < 12; ++i)
		EXPECT_NEAR(a.Base()[i], b.Base()[i], tol) << "element " << i;
}

matrix3x4_t Identity()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}
} // namespace

TEST(AnglesToMatrix, AxisImagesOfSingleAngles)
{
	// The table fixes the sign conventions: yaw 90 turns forward to +Y, positive pitch tips it
	// down to -Z, and roll 90 lifts left to +Z.
	struct Case
	{
		QAngle angles;
		int column;
		Vector expected;
	} cases[] = {
		{{0, 0, 0}, 0, {1, 0, 0}},	 {{0, 0, 0}, 1, {0, 1, 0}},	 {{0, 0, 0}, 2, {0, 0, 1}},
		{{0, 90, 0}, 0, {0, 1, 0}},	 {{90, 0, 0}, 0, {0, 0, -1}}, {{0, 0, 90}, 1, {0, 0, 1}},
		{{0, 0, 90}, 2, {0, -1, 0}}, {{0, 180, 0}, 1, {0, -1, 0}},
	};
	for (const Case& c : cases)
	{
		matrix3x4_t m;
		AnglesToMatrix(c.angles, m);
		EXPECT_VEC_NEAR(m.GetColumn(c.column), c.expected, 1e-6f) << c.angles.x << " " << c.angles.y << " " << c.angles.z;
		// The rotation-only builder must also write the translation, which has to be zero.
		EXPECT_EQ(m.GetColumn(3), Vector(0, 0, 0));
	}
}

TEST(AnglesToMatrix, VectorsTransposeAndInverseAgree)
{
	const QAngle a(30, 45, 60);
	const Vector origin(5, -6, 7);
	matrix3x4_t m, mt, inv, prod;
	AnglesAndOriginToMatrix(a, origin, m);
	Vector f, l, u;
	AnglesToVectors(a, &f, &l, &u);
	// These are exact comparisons, so the vector form and the matrix form must round in the same
	// way.
	EXPECT_EQ(m.GetColumn(0), f);
	EXPECT_EQ(m.GetColumn(1), l);
	EXPECT_EQ(m.GetColumn(2), u);
	EXPECT_EQ(AnglesToForward(a), f);
	AnglesToVectors(a, nullptr, nullptr, &u); // null outputs are skipped
	EXPECT_VEC_NEAR(f.Cross(l), u, 1e-6f);	  // right-handed frame

	AnglesToMatrixTransposed(a, mt);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			EXPECT_EQ(mt[r][c], m[c][r]);

	AnglesAndOriginToInverseMatrix(a, origin, inv);
	ConcatMatrices3x4(inv, m, prod);
	ExpectMatrixNear(prod, Identity(), 1e-5f);
}

TEST(AnglesToMatrix, AxisAngleMatchesEulerForCoordinateAxes)
{
	// Rotation about Z is yaw, about Y is pitch and about X is roll, each with the same sign as
	// the Euler angle.
	struct Case
	{
		Vector axis;
		float degrees;
		QAngle angles;
	} cases[] = {{{0, 0, 1}, 37, {0, 37, 0}}, {{0, 1, 0}, -25, {-25, 0, 0}}, {{1, 0, 0}, 70, {0, 0, 70}}};
	for (const Case& c : cases)
	{
		matrix3x4_t a, b;
		AxisAngleToMatrix(c.axis, c.degrees, a);
		AnglesToMatrix(c.angles, b);
		ExpectMatrixNear(a, b, 1e-6f);
	}
}

TEST(MatrixToAngles, RoundTripsAnglesInRange)
{
	// Pitch stays within 90 degrees of level and yaw and roll within 180, where the angles of a
	// matrix are unique. At pitch 89 the horizontal part of forward is only about 0.017 long, so
	// rounding weighs more there, hence the wider tolerance.
	const QAngle cases[] = {{30, 45, 60}, {-80, 170, -120}, {10, -100, 5}, {0, 0, 0}, {89, -179, 179}};
	for (const QAngle& a : cases)
	{
		matrix3x4_t m;
		AnglesToMatrix(a, m);
		QAngle out;
		EXPECT_EQ(MatrixToQAngle(m, out), &out);
		const QAngle back = MatrixToAngles(m);
		EXPECT_EQ(back, out);
		EXPECT_NEAR(back.x, a.x, 2e-3f);
		EXPECT_NEAR(back.y, a.y, 2e-3f);
		EXPECT_NEAR(back.z, a.z, 2e-3f);
	}
}

TEST(MatrixToAngles, VerticalForwardTakesYawFromLeftColumn)
{
	// Forward (0, 0, -1), left (-sin 30, cos 30, 0), up (cos 30, sin 30, 0): pitch 90, yaw 30, no roll.
	const float s = 0.5f, c = 0.8660254f;
	const matrix3x4_t m = Rows({0, -s, c, 0, 0, c, s, 0, -1, 0, 0, 0});
	// Forward has no horizontal part to give a yaw, so the left column supplies it: atan2(0.5,
	// 0.866) is 30 degrees.
	const QAngle a = MatrixToAngles(m);
	EXPECT_NEAR(a.x, 90.0f, 1e-4f);
	EXPECT_NEAR(a.y, 30.0f, 1e-4f);
	EXPECT_EQ(a.z, 0.0f);
}

TEST(VectorToAngles, TableOfDirections)
{
	// Negative angles come back wrapped, unlike those of MatrixToAngles: (1, 0, 1) looks up by 45
	// degrees and gives 315, not -45. The zero vector gives the same result as straight down. In
	// the row with -1.414 the horizontal length is also 1.414, hence pitch 45.
	struct Case
	{
		Vector d;
		QAngle expected;
	} cases[] = {
		{{0, 0, 1}, {270, 0, 0}},  {{0, 0, -1}, {90, 0, 0}}, {{0, 0, 0}, {90, 0, 0}},	{{-1, 0, 0}, {0, 180, 0}},
		{{0, -1, 0}, {0, 270, 0}}, {{1, 0, 0}, {0, 0, 0}},	 {{1, 1, -1.41421356f}, {45, 45, 0}},
		{{1, 0, 1}, {315, 0, 0}},
	};
	for (const Case& c : cases)
	{
		const QAngle a = VectorToAngles(c.d);
		EXPECT_NEAR(a.x, c.expected.x, 1e-3f) << c.d.x << " " << c.d.y << " " << c.d.z;
		EXPECT_NEAR(a.y, c.expected.y, 1e-3f);
		EXPECT_EQ(a.z, 0.0f);
	}
}

TEST(VectorsToAngles, RecoversAnglesFromForwardAndUp)
{
	const QAngle cases[] = {{20, 30, 40}, {-45, 100, -10}, {0, -90, 0}};
	for (const QAngle& a : cases)
	{
		Vector f, l, u;
		AnglesToVectors(a, &f, &l, &u);
		// Forward is scaled by 3 to show that it need not be a unit vector.
		const QAngle back = VectorsToAngles(f * 3.0f, u);
		EXPECT_NEAR(back.x, a.x, 1e-3f);
		EXPECT_NEAR(back.y, a.y, 1e-3f);
		EXPECT_NEAR(back.z, a.z, 1e-3f);
	}
	// Straight down with up hint +X: left = up x forward = (0, 1, 0); yaw comes from it and roll is 0.
	const QAngle down = VectorsToAngles(Vector(0, 0, -1), Vector(1, 0, 0));
	EXPECT_NEAR(down.x, 90.0f, 1e-4f);
	EXPECT_NEAR(down.y, 0.0f, 1e-4f);
	EXPECT_EQ(down.z, 0.0f);
}

TEST(MatrixBuilders, ScaleAxesSplitAndTranspose)
{
	matrix3x4_t m;
	MatrixFromScale(2, 3, 4, m);
	EXPECT_TRUE(m[0][0] == 2 && m[1][1] == 3 && m[2][2] == 4 && m[0][1] == 0 && m[2][3] == 0);

	// The origin is the first argument and the axes follow. The third axis is zero on purpose, to
	// exercise the split below.
	MatrixFromAxesAndOrigin(Vector(7, 8, 9), Vector(0, 2, 0), Vector(-3, 0, 0), Vector(0, 0, 0), m);
	Vector x, z;
	MatrixGetAxes(m, &x, nullptr, &z);
	EXPECT_EQ(x, Vector(0, 2, 0));
	EXPECT_EQ(z, Vector(0, 0, 0));

	matrix3x4_t unit;
	// Each scale is the length of a column, here 2, 3 and 0, and the columns are divided by it
	// while the translation is carried over.
	const Vector scale = SplitMatrixScale(m, unit);
	EXPECT_EQ(scale, Vector(2, 3, 0));
	EXPECT_EQ(unit.GetColumn(0), Vector(0, 1, 0));
	EXPECT_EQ(unit.GetColumn(1), Vector(-1, 0, 0));
	EXPECT_EQ(unit.GetColumn(2), Vector(0, 0, 0)); // zero column divided by 1
	EXPECT_EQ(unit.GetColumn(3), Vector(7, 8, 9));

	// Scaling multiplies the axis columns only. The factor 5 has no visible effect on the zero
	// column, and the origin must stay at (7, 8, 9).
	ScaleMatrixAxes(Vector(2, 3, 5), unit);
	EXPECT_EQ(unit.GetColumn(0), Vector(0, 2, 0));
	EXPECT_EQ(unit.GetColumn(1), Vector(-3, 0, 0));
	EXPECT_EQ(unit.GetColumn(3), Vector(7, 8, 9));

	matrix3x4_t t;
	MatrixTransposeRotation(m, t);
	EXPECT_EQ(t.GetColumn(3), Vector(0, 0, 0));
	EXPECT_EQ(t[0][1], m[1][0]);
	EXPECT_EQ(t[1][0], m[0][1]);
}

TEST(ConcatMatrices, ProductByHandAndInPlace)
{
	// a turns 90 degrees about Z and moves by (1, 2, 3); b doubles and moves by (5, 0, 0). The
	// product applies b first, so its translation is (5, 0, 0) turned to (0, 5, 0) plus (1, 2, 3),
	// which is (1, 7, 3).
	const matrix3x4_t a = Rows({0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3});
	const matrix3x4_t b = Rows({2, 0, 0, 5, 0, 2, 0, 0, 0, 0, 2, 0});
	const matrix3x4_t expected = Rows({0, -2, 0, 1, 2, 0, 0, 7, 0, 0, 2, 3});
	matrix3x4_t out;
	ConcatMatrices3x4(a, b, out);
	ExpectMatrixNear(out, expected, 0);

	// The output may be either operand, so no element may be overwritten while it is still needed
	// as input.
	matrix3x4_t inPlace = a;
	ConcatMatrices3x4(inPlace, b, inPlace);
	ExpectMatrixNear(inPlace, expected, 0);
	inPlace = b;
	ConcatMatrices3x4(a, inPlace, inPlace);
	ExpectMatrixNear(inPlace, expected, 0);

	matrix3x4a_t aa, ba, oa;
	// The fixtures are plain matrices, so they are assigned through the base type of the aligned
	// ones.
	static_cast<matrix3x4_t&>(aa) = a;
	static_cast<matrix3x4_t&>(ba) = b;
	ConcatMatrices3x4Aligned(aa, ba, oa);
	ExpectMatrixNear(oa, expected, 0);
	ConcatMatrices3x4Aligned(aa, ba, aa);
	ExpectMatrixNear(aa, expected, 0);
}

TEST(InvertMatrix, InverseKindsUndoTheirMatrix)
{
	matrix3x4_t rigid, scaled, inv, prod;
	AnglesAndOriginToMatrix(QAngle(20, -70, 35), Vector(3, -4, 12), rigid);

	InvertRigidMatrix3x4(rigid, inv);
	ConcatMatrices3x4(inv, rigid, prod);
	ExpectMatrixNear(prod, Identity(), 1e-5f);

	// Rigid input: the affine inverse equals the rigid one (t within 0.001 of 1).
	matrix3x4_t affine;
	InvertAffineMatrix3x4(rigid, affine);
	ExpectMatrixNear(affine, inv, 0);

	// Uniform scale 2: transpose then 1/4.
	scaled = rigid;
	ScaleMatrixAxes(Vector(2, 2, 2), scaled);
	InvertAffineMatrix3x4(scaled, affine);
	ConcatMatrices3x4(affine, scaled, prod);
	ExpectMatrixNear(prod, Identity(), 1e-5f);
	// At scale 2 an element of the transpose is twice the unit rotation value, while the inverse
	// needs half of it. Dividing by the squared scale, 4, gives that.
	EXPECT_NEAR(affine[0][1], scaled[1][0] * 0.25f, 1e-7f);

	matrix3x4_t general;
	ASSERT_TRUE(InvertMatrix3x4General(scaled, general));
	ExpectMatrixNear(general, affine, 1e-5f);

	// In place.
	matrix3x4_t self = rigid;
	InvertRigidMatrix3x4(self, self);
	ExpectMatrixNear(self, inv, 0);
	self = scaled;
	InvertAffineMatrix3x4(self, self);
	ExpectMatrixNear(self, affine, 0);

	// A non-uniform shear is only inverted by the general form.
	const matrix3x4_t shear = Rows({1, 2, 0, 1, 0, 3, 1, 2, 1, 0, 4, 3});
	// The determinant of the 3x3 part is 14, so an inverse exists although the columns are neither
	// orthogonal nor of equal length.
	ASSERT_TRUE(InvertMatrix3x4General(shear, general));
	ConcatMatrices3x4(shear, general, prod);
	ExpectMatrixNear(prod, Identity(), 1e-5f);
}

TEST(InvertMatrix, SingularGivesIdentityAndFalse)
{
	// The second column is zero, so the determinant is exactly 0. In the other matrix it is about
	// 1e-39, which is not zero but still has to count as singular.
	const matrix3x4_t zeroColumn = Rows({1, 0, 0, 5, 2, 0, 0, 6, 3, 0, 1, 7});
	const matrix3x4_t tiny = Rows({1e-13f, 0, 0, 0, 0, 1e-13f, 0, 0, 0, 0, 1e-13f, 0});
	for (const matrix3x4_t& m : {zeroColumn, tiny})
	{
		// Filling the output with 9 proves that a failed inversion writes the identity instead of
		// leaving the old contents.
		matrix3x4_t out = Rows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
		EXPECT_FALSE(InvertMatrix3x4General(m, out));
		ExpectMatrixNear(out, Identity(), 0);
	}
	// A zero matrix in the affine inverse keeps w = 1 instead of dividing by zero.
	matrix3x4_t zero = Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), out;
	InvertAffineMatrix3x4(zero, out);
	for (int i = 0; i < 12; ++i)
		EXPECT_TRUE(std::isfinite(out.Base()[i]));
}

TEST(TransformPoints, ScalarAndSimdFormsByHand)
{
	const matrix3x4_t m = Rows({0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 2, 30});
	// By hand: x = -2 + 10, y = 1 + 20, z = 6 + 30. Rotating a vector leaves out the translation
	// but keeps the scale of 2 on Z.
	EXPECT_EQ(Matrix3x4TransformPoint(m, Vector(1, 2, 3)), Vector(8, 21, 36));
	EXPECT_EQ(Matrix3x4RotateVector(m, Vector(1, 2, 3)), Vector(-2, 1, 6));

	const fltx4 r0 = _mm_loadu_ps(m[0]), r1 = _mm_loadu_ps(m[1]), r2 = _mm_loadu_ps(m[2]);
	// Lane 3 of the input must not matter.
	const fltx4 p = _mm_setr_ps(1, 2, 3, 99);
	const fltx4 tp = Matrix3x4TransformPointSIMD(p, r0, r1, r2);
	EXPECT_EQ(Vector(SubFloat(tp, 0), SubFloat(tp, 1), SubFloat(tp, 2)), Vector(8, 21, 36));
	const fltx4 tv = Matrix3x4TransformVector4SIMD(p, r0, r1, r2);
	EXPECT_EQ(Vector(SubFloat(tv, 0), SubFloat(tv, 1), SubFloat(tv, 2)), Vector(-2, 1, 6));

	// The Z scale is 1 here because the inverse transform relies on the transpose undoing the
	// rotation. Subtracting the origin from (8, 21, 33) leaves (-2, 1, 3), which turns back to (1,
	// 2, 3).
	const matrix3x4_t rigid = Rows({0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30});
	const fltx4 q = Matrix3x4InverseTransformPointSIMD(_mm_setr_ps(8, 21, 33, 0), _mm_loadu_ps(rigid[0]),
														 _mm_loadu_ps(rigid[1]), _mm_loadu_ps(rigid[2]));
	EXPECT_EQ(Vector(SubFloat(q, 0), SubFloat(q, 1), SubFloat(q, 2)), Vector(1, 2, 3));
}

TEST(TransformAABB, YawOfNinetySwapsExtents)
{
	matrix3x4_t m;
	AnglesAndOriginToMatrix(QAngle(0, 90, 0), Vector(0, 0, 0), m);
	Vector mins, maxs;
	TransformAABB(m, Vector(-1, -2, -3), Vector(1, 2, 3), mins, maxs);
	EXPECT_VEC_NEAR(mins, Vector(-2, -1, -3), 1e-6f);
	EXPECT_VEC_NEAR(maxs, Vector(2, 1, 3), 1e-6f);

	AnglesAndOriginToMatrix(QAngle(0, 0, 0), Vector(10, 0, 0), m);
	// This box is not centred on the origin, so the result must follow its corners: X from 0 to 2
	// becomes 10 to 12.
	TransformAABB(m, Vector(0, 0, 0), Vector(2, 2, 2), mins, maxs);
	EXPECT_EQ(mins, Vector(10, 0, 0));
	EXPECT_EQ(maxs, Vector(12, 2, 2));
}

TEST(NormalizeVector, TableOfLengths)
{
	// The squares of 1e-20 and 1e20 fall outside the normal float range, so summing squares in
	// floats would lose the length. The tolerances follow the size of each length, and the zero
	// vector stays zero with length 0.
	struct Case
	{
		Vector v;
		float length;
		Vector unit;
		float lengthTol;
	} cases[] = {
		{{3, 4, 0}, 5, {0.6f, 0.8f, 0}, 0},
		{{0, 0, 0}, 0, {0, 0, 0}, 0},
		{{1e-20f, 0, 0}, 1e-20f, {1, 0, 0}, 1e-26f},
		{{1e20f, 1e20f, 0}, 1.41421356e20f, {0.70710678f, 0.70710678f, 0}, 1e14f},
		{{0, -2e-18f, 0}, 2e-18f, {0, -1, 0}, 1e-24f},
	};
	for (const Case& c : cases)
	{
		Vector v = c.v;
		EXPECT_NEAR(NormalizeVectorInPlace(v), c.length, c.lengthTol);
		EXPECT_VEC_NEAR(v, c.unit, 1e-6f);
	}
	// The true length is about 5.2e38, beyond what a float holds. Only the returned length is
	// clamped; the direction must still come out as a unit vector.
	Vector huge(3e38f, 3e38f, 3e38f);
	EXPECT_EQ(NormalizeVectorInPlace(huge), 3.4028235e38f); // clamped to the largest float
	EXPECT_VEC_NEAR(huge, Vector(0.57735027f, 0.57735027f, 0.57735027f), 1e-6f);
}

TEST(PerpendicularBases, SpecialDirectionsByHand)
{
	Vector a, b;
	PerpendicularVectors(Vector(0, 0, 5), a, b);
	// The pair is ordered so that a x b points along the input: (0, 1, 0) x (-1, 0, 0) = (0, 0,
	// 1).
	EXPECT_EQ(a, Vector(0, 1, 0));
	EXPECT_EQ(b, Vector(-1, 0, 0));

	Vector up, right, d(2, 0, 0);
	// The direction is normalised in place, so the caller's d changes from (2, 0, 0) to (1, 0, 0).
	// Here up equals right x d.
	const float upLen = BasisFromDirection(d, up, right);
	EXPECT_EQ(d, Vector(1, 0, 0));
	EXPECT_EQ(right, Vector(0, 0, 1));
	EXPECT_EQ(up, Vector(0, 1, 0));
	EXPECT_EQ(upLen, 1.0f);

	Vector o;
	OrthogonalVector(Vector(0, 0, 1), o);
	EXPECT_VEC_NEAR(o, Vector(1, 0, 0), 1e-7f);
	OrthogonalVector(Vector(1, 0, 0), o);
	EXPECT_VEC_NEAR(o, Vector(0, 0, -1), 1e-7f);

	// At -Z the pair still satisfies a x b = normal, which is why b is (0, -1, 0).
	OrthonormalBasisFromNormal(Vector(0, 0, -1), a, b);
	EXPECT_EQ(a, Vector(1, 0, 0));
	EXPECT_EQ(b, Vector(0, -1, 0));

	// Parallel hint falls back to PerpendicularVectors: b = p, a = -q.
	PerpendicularPairFromHint(Vector(0, 0, 3), Vector(0, 0, 1), a, b);
	EXPECT_EQ(b, Vector(0, 1, 0));
	EXPECT_EQ(a, Vector(1, 0, 0));
	// Removing the part of the hint along v leaves (1, 0, 0) for a.
	PerpendicularPairFromHint(Vector(0, 0, 2), Vector(1, 0, 1), a, b);
	EXPECT_EQ(a, Vector(1, 0, 0));
	EXPECT_EQ(b, Vector(0, 2, 0)); // v x a with v not normalised
}

TEST(PerpendicularBases, GeneralDirectionsAreOrthonormal)
{
	const Vector dirs[] = {{1, 2, 3}, {-0.3f, 0.1f, -0.9f}, {0.0005f, 0.0002f, -1}, {1, 1, 0}};
	// Taken by value because each direction is normalised in place. The third one lies close to
	// -Z, which tests the shortcut near the axis.
	for (Vector v : dirs)
	{
		NormalizeVectorInPlace(v);
		Vector a, b;
		PerpendicularVectors(v, a, b);
		// Within 0.001 of the Z axis the fixed pair is used, perpendicular only to that accuracy.
		EXPECT_NEAR(a.Dot(v), 0, 1e-3f);
		EXPECT_NEAR(b.Dot(v), 0, 1e-3f);
		EXPECT_VEC_NEAR(a.Cross(b), v, 1e-3f);
		// This function gets no such allowance: the direction near -Z must meet the same 1e-6 as
		// the others.
		OrthonormalBasisFromNormal(v, a, b);
		EXPECT_NEAR(a.Dot(v), 0, 1e-6f);
		EXPECT_NEAR(b.Dot(a), 0, 1e-6f);
		EXPECT_NEAR(a.Length(), 1, 1e-6f);
		EXPECT_NEAR(b.Length(), 1, 1e-6f);
		Vector o;
		OrthogonalVector(v, o);
		EXPECT_NEAR(o.Dot(v), 0, 1e-6f);
		EXPECT_NEAR(o.Length(), 1, 1e-6f);
	}
}
