// Euler angles in degrees: index 0 pitch (about Y), 1 yaw (about Z), 2 roll (about X).
#pragma once

struct QAngle
{
	float x = 0.0f, y = 0.0f, z = 0.0f;

	constexpr QAngle() = default;
	constexpr QAngle(float pitch, float yaw, float roll) : x(pitch), y(yaw), z(roll) {}

	constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
	constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
	constexpr bool operator==(const QAngle&) const = default;
};
