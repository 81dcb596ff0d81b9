/*
 * Holds the quaternion and transform functions to hand-worked values, to the matching matrix
 * functions and to round trips through their inverses. A rotation mostly starts as a QAngle,
 * becomes a quaternion, and is then compared as a matrix, as axes or through a vector it rotates.
 * Since q and -q are the same rotation, several tests feed in both signs or align the sign before
 * comparing. The tests share no state, so their order does not matter.
 */
#include "mathtest.h"

#include <mathlib/angles.h>
#include <mathlib/quaternion.h>
#include <mathlib/transform.h>

#include <cstring>

namespace
{
// With entries of 1 or -1 and an even number of minus signs this is a proper rotation: Diag(-1,
// -1, 1) is the half turn about Z.
matrix3x4_t Diag(float a, float b, float c)
{
	matrix3x4_t m;
	MatrixFromScale(a, b, c, m);
	return m;
}
} // namespace

TEST(QuaternionConversions, AnglesToQuaternionByHand)
{
	// Half the yaw goes into the quaternion: z = sin 45 and w = cos 45, both 0.7071068.
	const Quaternion q = AnglesToQuaternion(QAngle(0, 90, 0));
	EXPECT_QUAT_NEAR(q, Quaternion(0, 0, 0.7071068f, 0.7071068f), 1e-7f);
	EXPECT_VEC_NEAR(QuaternionForwardAxis(q), Vector(0, 1, 0), 1e-6f);
	EXPECT_VEC_NEAR(QuaternionUpAxis(q), Vector(0, 0, 1), 1e-6f);
	// Pitch 90 tips forward to -Z; roll 90 lifts Y to +Z.
	EXPECT_VEC_NEAR(QuaternionForwardAxis(AnglesToQuaternion(QAngle(90, 0, 0))), Vector(0, 0, -1), 1e-6f);
	Vector left;
	QuaternionToAxes(AnglesToQuaternion(QAngle(0, 0, 90)), nullptr, &left, nullptr);
	EXPECT_VEC_NEAR(left, Vector(0, 0, 1), 1e-6f);
}

TEST(QuaternionConversions, QuaternionMatrixAgreesWithAngleMatrix)
{
	// Pitch stays within -90..90 and the other angles within -180..180; beyond that the same
	// rotation could come back as a different triple and the round trip below would fail.
	const QAngle cases[] = {{30, 45, 60}, {-70, 120, 10}, {5, -160, -95}};
	for (const QAngle& a : cases)
	{
		matrix3x4_t fromAngles, fromQuat;
		AnglesToMatrix(a, fromAngles);
		QuaternionOriginToMatrix(AnglesToQuaternion(a), Vector(1, 2, 3), fromQuat);
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 3; ++c)
				EXPECT_NEAR(fromQuat[r][c], fromAngles[r][c], 1e-6f);
		EXPECT_EQ(fromQuat.GetColumn(3), Vector(1, 2, 3));

		const QAngle back = QuaternionToAngles(AnglesToQuaternion(a));
		EXPECT_NEAR(back.x, a.x, 2e-3f);
		EXPECT_NEAR(back.y, a.y, 2e-3f);
		EXPECT_NEAR(back.z, a.z, 2e-3f);
		float rad[3];
		QuaternionToEulerRadians(AnglesToQuaternion(a), rad);
		// The radians come out as roll, pitch, yaw, not in QAngle order: {30, 45, 60} gives about
		// 1.047, 0.524, 0.785.
		EXPECT_NEAR(rad[0], a.z * 0.017453292f, 1e-4f);
		EXPECT_NEAR(rad[1], a.x * 0.017453292f, 1e-4f);
		EXPECT_NEAR(rad[2], a.y * 0.017453292f, 1e-4f);

		// The matrix turns back into the same rotation (up to sign).
		Quaternion q = Matrix3x4ToQuaternion(fromAngles);
		Quaternion expect = AnglesToQuaternion(a);
		if (QuaternionDot(q, expect) < 0)
			q = -q;
		EXPECT_QUAT_NEAR(q, expect, 1e-6f);
	}
}

TEST(QuaternionConversions, MatrixToQuaternionBranches)
{
	// The half turns have trace -1, so 4ww = 1 + trace = 0 and w cannot be the divisor; the
	// largest diagonal entry picks the component instead. For Diag(-1, -1, 1), 4zz = 1 + 1 + 1 + 1
	// = 4, so z = 1.
	struct Case
	{
		matrix3x4_t m;
		Quaternion expected;
	} cases[] = {
		{Diag(1, 1, 1), {0, 0, 0, 1}},	 // trace branch
		{Diag(-1, -1, 1), {0, 0, 1, 0}}, // z largest
		{Diag(1, -1, -1), {1, 0, 0, 0}}, // x largest
		{Diag(-1, 1, -1), {0, 1, 0, 0}}, // y branch
	};
	for (const Case& c : cases)
	{
		EXPECT_QUAT_NEAR(Matrix3x4ToQuaternion(c.m), c.expected, 0);
		QuaternionStorage stored;
		Matrix3x4ToQuaternionStore(c.m, stored);
		EXPECT_EQ(stored, c.expected);
	}
}

TEST(QuaternionConversions, DecomposeAxesAndScaledMatrix)
{
	const Quaternion q = AnglesToQuaternion(QAngle(10, 20, 30));
	matrix3x4_t m;
	// Three different scales, so that swapped axes would show in the decomposed result.
	QuaternionOriginScale3ToMatrix(q, Vector(4, 5, 6), Vector(2, 3, 4), m);
	Quaternion r;
	Vector pos, scale;
	MatrixDecompose(m, r, pos, scale);
	EXPECT_QUAT_NEAR(r, q, 1e-6f);
	EXPECT_EQ(pos, Vector(4, 5, 6));
	EXPECT_VEC_NEAR(scale, Vector(2, 3, 4), 1e-5f);

	matrix3x4_t uniform, one;
	// A scale of 1.0f must give the same bits as the builder without a scale; memcmp is stricter
	// than a float compare, which takes 0 and -0 as equal.
	QuaternionOriginScaleToMatrix(q, Vector(0, 0, 0), 1.0f, one);
	QuaternionOriginToMatrix(q, Vector(0, 0, 0), uniform);
	EXPECT_EQ(0, std::memcmp(&one, &uniform, sizeof(one)));

	Vector f, l, u;
	// These unit axes feed both checks below. In the second, u * 2 + f less its part along f is
	// 2u, so the leaning hint still leads back to q.
	QuaternionToAxes(q, &f, &l, &u);
	EXPECT_QUAT_NEAR(AxesToQuaternion(f, l, u), q, 1e-6f);
	// Forward and a loose up hint: the third column is forward x left.
	EXPECT_QUAT_NEAR(QuaternionFromXAxisAndUp(f * 5.0f, u * 2.0f + f), q, 1e-5f);

	matrix3x4_t viaSimd;
	// _mm_setr_ps fills from the lowest lane, so x, y, z are 7, 8, 9 and the last lane is spare.
	QuaternionAndOriginToMatrix(q, viaSimd, _mm_setr_ps(7, 8, 9, 0));
	EXPECT_EQ(viaSimd.GetColumn(3), Vector(7, 8, 9));
}

TEST(QuaternionProducts, MultiplyComposesRotations)
{
	const Quaternion p = AnglesToQuaternion(QAngle(15, 40, -20));
	const Quaternion q = AnglesToQuaternion(QAngle(-30, 100, 60));
	matrix3x4_t mp, mq, mpq, expected;
	QuaternionOriginToMatrix(p, Vector(0, 0, 0), mp);
	QuaternionOriginToMatrix(q, Vector(0, 0, 0), mq);
	// The product p, q matches the matrix product mp * mq: q turns a vector first, then p.
	QuaternionOriginToMatrix(QuaternionMultiply(p, q), Vector(0, 0, 0), mpq);
	ConcatMatrices3x4(mp, mq, expected);
	for (int i = 0; i < 12; ++i)
		EXPECT_NEAR(mpq.Base()[i], expected.Base()[i], 1e-6f);
}

TEST(QuaternionProducts, NormalizeTable)
{
	struct Case
	{
		Quaternion in;
		float length;
		Quaternion out;
	} cases[] = {
		{{0, 0, 0, 0}, 1.0f, {0, 0, 0, 1}},
		{{0, 0, 0, 2}, 2.0f, {0, 0, 0, 1}},
		{{0, 3, 0, 4}, 5.0f, {0, 0.6f, 0, 0.8f}},
	};
	for (Case c : cases)
	{
		// The return value is the length before normalising, except that a zero quaternion becomes
		// the identity and reports 1. The call changes its argument, hence the loop's copy of the
		// case.
		EXPECT_EQ(QuaternionNormalize(c.in), c.length);
		EXPECT_QUAT_NEAR(c.in, c.out, 1e-7f);
	}
}

TEST(QuaternionProducts, AngleBetween)
{
	const Quaternion q = AnglesToQuaternion(QAngle(10, 20, 30));
	EXPECT_NEAR(QuaternionAngleBetween(q, -q), 0.0f, 1e-3f);
	// The dot product with the identity is w = 0.7071, and 2 acos(0.7071) is 90 degrees. Below, w
	// = 0 gives the largest possible angle, 180.
	EXPECT_NEAR(QuaternionAngleBetween(Quaternion(), AnglesToQuaternion(QAngle(0, 90, 0))), 90.0f, 1e-3f);
	EXPECT_NEAR(QuaternionAngleBetween(Quaternion(), Quaternion(1, 0, 0, 0)), 180.0f, 1e-3f);
}

TEST(QuaternionProducts, FromToIncludingOpposites)
{
	// Opposite vectors have a zero cross product and so no unique axis; the first two rows pin
	// down which perpendicular axis is chosen.
	struct Case
	{
		Vector a, b;
		Quaternion expected;
	} cases[] = {
		{{1, 0, 0}, {-1, 0, 0}, {0, -1, 0, 0}},
		{{0, 0, 1}, {0, 0, -1}, {0, 1, 0, 0}},
		{{1, 0, 0}, {0, 1, 0}, {0, 0, 0.70710678f, 0.70710678f}},
		{{0, 1, 0}, {0, 1, 0}, {0, 0, 0, 1}},
	};
	for (const Case& c : cases)
	{
		const Quaternion q = QuaternionFromTo(c.a, c.b);
		EXPECT_QUAT_NEAR(q, c.expected, 1e-6f);
		EXPECT_VEC_NEAR(QuaternionRotate(q, c.a), c.b, 1e-6f);
	}
}

TEST(QuaternionProducts, AverageTable)
{
	const Quaternion q = AnglesToQuaternion(QAngle(10, 20, 30));
	// Added as they are, q and -q would cancel to zero; the average has to bring them to one sign
	// first.
	const Quaternion pair[2] = {q, -q};
	EXPECT_QUAT_NEAR(AverageQuaternionsValue(2, pair, nullptr), q, 1e-6f);

	const Quaternion ninety[2] = {Quaternion(), Quaternion(0, 0, 0.70710678f, 0.70710678f)};
	// Halfway between 0 and 90 degrees is 45: sin 22.5 = 0.38268 and cos 22.5 = 0.92388.
	EXPECT_QUAT_NEAR(AverageQuaternionsValue(2, ninety, nullptr), Quaternion(0, 0, 0.38268343f, 0.92387953f), 1e-6f);
	// Weights 3:1 give a quarter of the way: 22.5 degrees.
	const float w[2] = {3, 1};
	// A normalised weighted sum would give about (0.1874, 0.9823) for z and w, so this asks for a
	// true fraction of the angle.
	EXPECT_QUAT_NEAR(AverageQuaternionsValue(2, ninety, w), Quaternion(0, 0, 0.19509032f, 0.98078528f), 1e-6f);

	Quaternion out(5, 5, 5, 5);
	// A count of 0 overwrites the output with the identity.
	AverageQuaternions(out, 0, ninety, nullptr);
	EXPECT_EQ(out, Quaternion());
	// A single entry comes back as it is, not normalised: w stays 2.
	const Quaternion lone(0, 0, 0, 2);
	EXPECT_EQ(AverageQuaternionsValue(1, &lone, nullptr), lone);
}

TEST(Transforms, ComposeInvertAndBuilders)
{
	const CTransform parent(Vector(1, 2, 3), 2.0f, AnglesToQuaternion(QAngle(0, 90, 0)));
	const CTransform child(Vector(1, 0, 0), 1.5f, AnglesToQuaternion(QAngle(30, 0, 0)));
	const CTransform c = ComposeTransforms(parent, child);
	// The child's (1, 0, 0) is scaled by 2, turned to (0, 2, 0), then moved by (1, 2, 3).
	EXPECT_VEC_NEAR(c.m_vPosition, Vector(1, 4, 3), 1e-6f);
	EXPECT_EQ(c.m_flScale, 3.0f);
	const Vector p(0.5f, -1, 2);
	EXPECT_VEC_NEAR(c.TransformPoint(p), parent.TransformPoint(child.TransformPoint(p)), 1e-5f);

	CTransform flipped = child;
	flipped.m_orientation = -child.m_orientation;
	EXPECT_QUAT_NEAR(ComposeTransforms(parent, flipped).m_orientation, c.m_orientation, 1e-7f);

	const CTransform inv = InvertTransform(parent);
	EXPECT_EQ(inv.m_flScale, 0.5f);
	const CTransform id = ComposeTransforms(parent, inv);
	EXPECT_VEC_NEAR(id.m_vPosition, Vector(0, 0, 0), 1e-6f);
	EXPECT_NEAR(id.m_flScale, 1.0f, 1e-7f);
	EXPECT_VEC_NEAR(inv.TransformPoint(parent.TransformPoint(p)), p, 1e-5f);

	const CTransform rigid(Vector(4, 5, 6), 1.0f, AnglesToQuaternion(QAngle(20, 30, 40)));
	EXPECT_VEC_NEAR(InvertTransform(rigid).TransformPoint(rigid.TransformPoint(p)), p, 1e-5f);

	// Zero scale and a zero quaternion stay finite.
	const CTransform degenerate(Vector(1, 1, 1), 0.0f, Quaternion(0, 0, 0, 0));
	const CTransform dinv = InvertTransform(degenerate);
	EXPECT_TRUE(std::isfinite(dinv.m_flScale) && std::isfinite(dinv.m_vPosition.x));

	CTransform t;
	TransformFromAxisAngle(t, Vector(0, 0, 2), 180);
	// The axis is used at its given length: sin 90 times (0, 0, 2) leaves z = 2, so a unit
	// quaternion needs a unit axis.
	EXPECT_QUAT_NEAR(t.m_orientation, Quaternion(0, 0, 2, 0), 1e-6f);
	TransformFromAxisAngle(t, Vector(0, 0, 0), 45);
	EXPECT_EQ(t.m_orientation, Quaternion());
	TransformFromAxisAngle(t, Vector(1, 0, 0), 0);
	EXPECT_EQ(t.m_orientation, Quaternion());

	TransformFromAxesAndOrigin(t, Vector(0, 2, 0), Vector(-2, 0, 0), Vector(0, 0, 3), Vector(7, 8, 9));
	// The axes have lengths 2, 2 and 3, and the expected uniform scale is the largest.
	EXPECT_EQ(t.m_flScale, 3.0f);
	EXPECT_EQ(t.m_vPosition, Vector(7, 8, 9));
	EXPECT_QUAT_NEAR(t.m_orientation, Quaternion(0, 0, 0.70710678f, 0.70710678f), 1e-6f);
}

TEST(Transforms, RotateAABB)
{
	Vector mins, maxs;
	RotateAABB(AnglesToQuaternion(QAngle(0, 90, 0)), Vector(-1, -2, -3), Vector(1, 2, 3), mins, maxs);
	EXPECT_VEC_NEAR(mins, Vector(-2, -1, -3), 1e-6f);
	EXPECT_VEC_NEAR(maxs, Vector(2, 1, 3), 1e-6f);
	// The centre moves with the rotation.
	RotateAABB(AnglesToQuaternion(QAngle(0, 90, 0)), Vector(1, 0, 0), Vector(3, 2, 2), mins, maxs);
	// Centre (2, 1, 1) turns to (-1, 2, 1), and the half size of 1 on each side gives these
	// bounds.
	EXPECT_VEC_NEAR(mins, Vector(-2, 1, 0), 1e-6f);
	EXPECT_VEC_NEAR(maxs, Vector(0, 3, 2), 1e-6f);
}
