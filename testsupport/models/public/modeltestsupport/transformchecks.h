// Checks of pose transforms in tests: positions and scales within a tolerance, rotations equal up to sign.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <gtest/gtest.h>

namespace modeltest
{
// A rotation about +z by degrees.
Quaternion RotationAboutZ(float degrees);
::testing::AssertionResult TransformsNear(const PoseTransform_t& actual, const PoseTransform_t& expected,
	float tolerance = 1e-4f);
} // namespace modeltest
