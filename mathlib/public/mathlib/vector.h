// Two-, three- and four-component vectors over a scalar type; Vector, Vector2D and Vector4D are the float forms.
#pragma once

#include <cmath>

// Components are value-initialised, so a default-constructed vector is all zeros rather than
// indeterminate.
template <typename T>
struct Vec2D
{
	T x{}, y{};

	constexpr Vec2D() = default;
	constexpr Vec2D(T x_, T y_) : x(x_), y(y_) {}

	// The conditional yields a reference to the member itself, so v[0] = 3 writes x. Every index
	// other than 0 selects y; nothing checks the range.
	constexpr T& operator[](int i) { return i == 0 ? x : y; }
	constexpr T operator[](int i) const { return i == 0 ? x : y; }
	constexpr Vec2D operator+(const Vec2D& o) const { return {x + o.x, y + o.y}; }
	constexpr Vec2D operator-(const Vec2D& o) const { return {x - o.x, y - o.y}; }
	constexpr Vec2D operator*(T s) const { return {x * s, y * s}; }
	// Compares component by component with ==, so for floats -0 equals +0 and a vector holding a
	// NaN is unequal even to itself.
	constexpr bool operator==(const Vec2D&) const = default;
};

template <typename T>
struct Vec3D
{
	T x{}, y{}, z{};

	constexpr Vec3D() = default;
	constexpr Vec3D(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

	constexpr T& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
	constexpr T operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
	constexpr Vec3D operator+(const Vec3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
	constexpr Vec3D operator-(const Vec3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
	constexpr Vec3D operator-() const { return {-x, -y, -z}; }
	constexpr Vec3D operator*(T s) const { return {x * s, y * s, z * s}; }
	// Divides each component instead of multiplying by a reciprocal, so each quotient is rounded
	// once. A float s of 0 gives infinities or NaNs.
	constexpr Vec3D operator/(T s) const { return {x / s, y / s, z / s}; }
	constexpr Vec3D& operator+=(const Vec3D& o)
	{
		x += o.x;
		y += o.y;
		z += o.z;
		return *this;
	}
	constexpr Vec3D& operator-=(const Vec3D& o)
	{
		x -= o.x;
		y -= o.y;
		z -= o.z;
		return *this;
	}
	// s is taken by value, so v *= v.x scales all three components by the old x.
	constexpr Vec3D& operator*=(T s)
	{
		x *= s;
		y *= s;
		z *= s;
		return *this;
	}
	constexpr bool operator==(const Vec3D&) const = default;

	constexpr T Dot(const Vec3D& o) const { return x * o.x + y * o.y + z * o.z; }
	constexpr T LengthSqr() const { return x * x + y * y + z * z; }
	// The squares are summed in T first: float components beyond about 1.8e19 overflow to infinity
	// although the true length would fit.
	T Length() const { return std::sqrt(LengthSqr()); }
	// Right-handed: (1, 0, 0) x (0, 1, 0) = (0, 0, 1), and swapping the operands flips the sign.
	constexpr Vec3D Cross(const Vec3D& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
	// Component-wise product.
	constexpr Vec3D Mul(const Vec3D& o) const { return {x * o.x, y * o.y, z * o.z}; }
};

template <typename T>
struct Vec4D
{
	T x{}, y{}, z{}, w{};

	constexpr Vec4D() = default;
	constexpr Vec4D(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

	constexpr T& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
	constexpr T operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
	constexpr Vec4D operator+(const Vec4D& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
	constexpr Vec4D operator-(const Vec4D& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
	constexpr Vec4D operator*(T s) const { return {x * s, y * s, z * s, w * s}; }
	constexpr bool operator==(const Vec4D&) const = default;
	// Drops w without dividing by it, so a projective point must be divided first.
	constexpr Vec3D<T> AsVec3() const { return {x, y, z}; }
};

using Vector = Vec3D<float>;
using Vector2D = Vec2D<float>;
using Vector4D = Vec4D<float>;

inline constexpr float DotProduct(const Vector& a, const Vector& b)
{
	return a.Dot(b);
}
inline constexpr Vector CrossProduct(const Vector& a, const Vector& b)
{
	return a.Cross(b);
}
