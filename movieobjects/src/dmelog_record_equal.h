// When a key adds nothing: the value its neighbours give at its time matches the stored one. Exact for most types;
// within the type's threshold for float (a difference), Vec3D and QAngle (a distance, compared as squares) and
// QuaternionStorage (an angle in degrees). In the threshold tests a measure that is not a number counts as a match,
// in the exact ones a NaN component never matches.
#pragma once

#include <movieobjects/dmelogtypes.h>

#include <mathlib/quaternion.h>

#include <cmath>
#include <cstring>
#include <type_traits>

template <typename T>
inline bool DmeLogValuesExactlyEqual(const T& a, const T& b)
{
	if constexpr (std::is_same_v<T, VMatrix>)
		return std::memcmp(&a, &b, sizeof(VMatrix)) == 0;
	else if constexpr (std::is_same_v<T, QAngle>)
		return a.x == b.x && a.y == b.y && a.z == b.z;
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
		return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
	else
		return a == b;
}

template <typename T>
inline bool DmeLogValueIsRedundant(const T& computed, const T& stored, float threshold)
{
	if constexpr (std::is_same_v<T, float>)
		return !(std::fabs(computed - stored) > threshold);
	else if constexpr (std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QAngle>)
	{
		const float dx = computed.x - stored.x;
		const float dy = computed.y - stored.y;
		const float dz = computed.z - stored.z;
		return !(dx * dx + dy * dy + dz * dz > threshold * threshold);
	}
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
		return !(QuaternionAngleBetween(stored, computed) > threshold);
	else
		return DmeLogValuesExactlyEqual(computed, stored);
}
