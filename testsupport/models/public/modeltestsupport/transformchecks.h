// Checks of pose transforms in tests: positions and scales within a tolerance, rotations equal up to sign; vectors
// within a distance.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <gtest/gtest.h>

namespace modeltest
{
// A rotation about +z by degrees.
Quaternion RotationAboutZ(float degrees);
// The transform at (x, y, z) turned about +z by degrees, with a uniform scale.
PoseTransform_t At(float x, float y, float z, float degrees = 0.0f, float scale = 1.0f);
::testing::AssertionResult TransformsNear(const PoseTransform_t& actual, const PoseTransform_t& expected,
	float tolerance = 1e-4f);
::testing::AssertionResult VectorsNear(const Vector& actual, const Vector& expected, float tolerance = 1e-4f);
} // namespace modeltest
