/*
 * Builds simple transforms for tests and compares transforms and vectors within a tolerance,
 * returning a gtest result whose failure text shows both values.
 */
#include <modeltestsupport/transformchecks.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace modeltest
{
Quaternion RotationAboutZ(float degrees)
{
	// A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives pi/4, so z and w
	// are both about 0.7071.
	const float half = degrees * 3.14159265358979f / 360.0f;
	return Quaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
}

PoseTransform_t At(float x, float y, float z, float degrees, float scale)
{
	return PoseTransform_t(Vector(x, y, z), scale, RotationAboutZ(degrees));
}

::testing::AssertionResult TransformsNear(const PoseTransform_t& actual, const PoseTransform_t& expected,
	float tolerance)
{
	// The tolerance applies separately to the scale, to each position axis and to the rotation's
	// dot product. A NaN fails, since no comparison with it is true.
	bool near = std::fabs(actual.m_flScale - expected.m_flScale) <= tolerance;
	for (int i = 0; i < 3; ++i)
		near = near && std::fabs(actual.m_vPosition[i] - expected.m_vPosition[i]) <= tolerance;
	// q and -q are one rotation.
	near = near && std::fabs(std::fabs(QuaternionDot(actual.m_orientation, expected.m_orientation)) - 1.0f) <= tolerance;
	if (near)
		return ::testing::AssertionSuccess();
	const auto text = [](const PoseTransform_t& t) {
		char buffer[200];
		// snprintf cuts off text that does not fit and still terminates it.
		std::snprintf(buffer, sizeof(buffer), "(%g %g %g | %g | %g %g %g %g)", t.m_vPosition.x, t.m_vPosition.y,
			t.m_vPosition.z, t.m_flScale, t.m_orientation.x, t.m_orientation.y, t.m_orientation.z, t.m_orientation.w);
		return std::string(buffer);
	};
	return ::testing::AssertionFailure() << text(actual) << " is not " << text(expected);
}
::testing::AssertionResult VectorsNear(const Vector& actual, const Vector& expected, float tolerance)
{
	// This bounds the straight-line distance, which is stricter than a limit on each axis.
	if ((actual - expected).Length() <= tolerance)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << actual.x << " " << actual.y << " " << actual.z << ") is not ("
										 << expected.x << " " << expected.y << " " << expected.z << ")";
}
} // namespace modeltest
