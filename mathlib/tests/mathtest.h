// Shared comparison helpers of the math tests.
#pragma once

#include <gtest/gtest.h>

#include <mathlib/quaternion.h>
#include <mathlib/vector.h>

// Compares component by component, not by distance, and the tolerance itself still passes. The
// negated <= makes a NaN fail, which a plain > test would let through.
inline ::testing::AssertionResult VecNear(const Vector& a, const Vector& b, float tol)
{
	for (int i = 0; i < 3; ++i)
		if (!(std::fabs(a[i] - b[i]) <= tol))
			return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
												 << b.y << ", " << b.z << ")";
	return ::testing::AssertionSuccess();
}

// The sign matters: q and -q describe the same rotation but do not compare as near.
inline ::testing::AssertionResult QuatNear(const Quaternion& a, const Quaternion& b, float tol)
{
	for (int i = 0; i < 4; ++i)
		if (!(std::fabs(a[i] - b[i]) <= tol))
			return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
												 << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
	return ::testing::AssertionSuccess();
}

// A failure is reported without ending the test.
#define EXPECT_VEC_NEAR(a, b, tol) EXPECT_TRUE(VecNear((a), (b), (tol)))
#define EXPECT_QUAT_NEAR(a, b, tol) EXPECT_TRUE(QuatNear((a), (b), (tol)))
