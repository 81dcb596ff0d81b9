#include "mathtest.h"

#include <mathlib/curveinterpolation.h>
#include <mathlib/splinejoint.h>

TEST(HermiteSpline, EndsMidpointAndBezierForm)
{
	const Vector p0(1, 2, 3), p1(4, 5, 6), t0(1, 0, 0), t1(0, 1, 0);
	EXPECT_VEC_NEAR(EvalHermiteSpline(p0, p1, t0, t1, 0.0f), p0, 1e-6f);
	EXPECT_VEC_NEAR(EvalHermiteSpline(p0, p1, t0, t1, 1.0f), p1, 1e-6f);
	// s = 0.5: weights 0.5, 0.5, 0.125, -0.125.
	EXPECT_VEC_NEAR(EvalHermiteSpline(p0, p1, t0, t1, 0.5f), Vector(2.625f, 3.375f, 4.5f), 1e-6f);

	// Tangents 3 (c1 - p0) and 3 (p1 - c2) make it the cubic Bezier curve: at 0.5 that is (p0 + 3c1 + 3c2 + p1) / 8.
	const Vector b0(0, 0, 0), c1(1, 2, 0), c2(3, 2, 0), b1(4, 0, 0);
	EXPECT_VEC_NEAR(EvalHermiteSpline(b0, b1, (c1 - b0) * 3.0f, (b1 - c2) * 3.0f, 0.5f), Vector(2, 1.5f, 0), 1e-6f);

	const Vector zero(0, 0, 0);
	for (float s : {0.1f, 0.35f, 0.8f})
		EXPECT_VEC_NEAR(EvalHermiteSpline(p0, p1, zero, zero, s), EvalHermiteZeroTangents(p0, p1, s), 1e-6f);
}

TEST(SplineAim, KnownQuaternions)
{
	struct Case
	{
		Vector forward, up;
		Quaternion expect;
	};
	const float h = 0.70710677f;
	const Case cases[] = {
		{{0, 1, 0}, {0, 0, 1}, {0, 0, 0, 1}},
		{{1, 0, 0}, {0, 0, 1}, {0, 0, -h, h}},
		// Up hint parallel to forward: roll undefined, but the steps still give the identity here.
		{{0, 2, 0}, {0, 2, 0}, {0, 0, 0, 1}},
		// Lengths do not matter, nor an up hint that leans along forward.
		{{0, 5, 0}, {0, 3, 2}, {0, 0, 0, 1}},
	};
	for (const Case& c : cases)
		EXPECT_QUAT_NEAR(SplineAimQuaternion(c.forward, c.up), c.expect, 1e-6f);

	// Half turn about Z: 1 + trace vanishes and the matrix branch gives (0, 0, +-1, 0).
	const Quaternion half = SplineAimQuaternion({0, -1, 0}, {0, 0, 1});
	EXPECT_NEAR(std::fabs(half.z), 1.0f, 1e-6f);
	EXPECT_NEAR(half.x, 0.0f, 1e-6f);
	EXPECT_NEAR(half.y, 0.0f, 1e-6f);
	EXPECT_NEAR(half.w, 0.0f, 1e-6f);
}

TEST(SplineAim, RotatesLocalYOntoForwardAndZOntoUp)
{
	struct Case
	{
		Vector forward, up, expectUp;
	};
	const Case cases[] = {
		{{0, 0, 1}, {0, 1, 0}, {0, 1, 0}},	// a half-turn case (fallback branch)
		{{0, -1, 0}, {0, 0, 1}, {0, 0, 1}}, // fallback branch
		{{1, 1, 0}, {0, 0, 1}, {0, 0, 1}},
		{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
		{{0, 0, -3}, {1, 0, 1}, {1, 0, 0}},
	};
	for (const Case& c : cases)
	{
		const Quaternion q = SplineAimQuaternion(c.forward, c.up);
		EXPECT_NEAR(QuaternionDot(q, q), 1.0f, 1e-5f);
		EXPECT_VEC_NEAR(QuaternionRotate(q, Vector(0, 1, 0)), c.forward / c.forward.Length(), 1e-5f);
		EXPECT_VEC_NEAR(QuaternionRotate(q, Vector(0, 0, 1)), c.expectUp, 1e-5f);
	}
}

TEST(SplineJoint, UpModesInTheParentSpace)
{
	// Parent: at (10, 0, 0), turned 90 degrees about Z. The target is 3 units along the parent's local +Y.
	const float h = 0.70710677f;
	const CTransform parent(Vector(10, 0, 0), 1.0f, Quaternion(0, 0, h, h));
	const Vector target(7, 0, 0);
	const Vector joint(0, 0, 0);
	CTransform aboveRef(Vector(10, 0, 5), 1.0f, Quaternion());
	CTransform besideRef(Vector(10, 5, 0), 1.0f, Quaternion());
	CTransform rolledRef(Vector(0, 0, 0), 1.0f, Quaternion(h, 0, 0, h)); // 90 degrees about X

	struct Case
	{
		int mode;
		Vector up;
		const CTransform* reference;
		Vector expectLocalUp;
	};
	const Case cases[] = {
		{SPLINE_UP_AS_GIVEN, {0, 0, 1}, nullptr, {0, 0, 1}},
		// The world hint (1, 0, 0) rotated by the parent is world (0, 1, 0): local (1, 0, 0).
		{SPLINE_UP_PARENT_ROTATION, {1, 0, 0}, nullptr, {1, 0, 0}},
		{SPLINE_UP_TOWARDS_REFERENCE, {1, 0, 0}, &aboveRef, {0, 0, 1}},
		{SPLINE_UP_TOWARDS_REFERENCE, {1, 0, 0}, &besideRef, {1, 0, 0}},
		{SPLINE_UP_TOWARDS_REFERENCE, {0, 0, 1}, nullptr, {0, 0, 1}},
		// Up (0, 0, 1) turned about X is world (0, -1, 0), local (-1, 0, 0).
		{SPLINE_UP_REFERENCE_ROTATION, {0, 0, 1}, &rolledRef, {-1, 0, 0}},
		{SPLINE_UP_REFERENCE_ROTATION, {0, 0, 1}, nullptr, {0, 0, 1}},
		{7, {0, 0, 1}, &rolledRef, {-1, 0, 0}},
	};
	for (const Case& c : cases)
	{
		Quaternion q;
		ComputeSplineJointOrientation(q, target, parent, c.up, joint, c.reference, c.mode);
		EXPECT_VEC_NEAR(QuaternionRotate(q, Vector(0, 1, 0)), Vector(0, 1, 0), 1e-5f) << "mode " << c.mode;
		EXPECT_VEC_NEAR(QuaternionRotate(q, Vector(0, 0, 1)), c.expectLocalUp, 1e-5f) << "mode " << c.mode;
	}
}
