// An 8-bit RGBA colour. All four channels 0 means "no colour of its own" to the logging system.
#pragma once

#include <plinth0/platform.h>

class Color
{
public:
	constexpr Color() = default;
	constexpr Color(int r, int g, int b, int a = 255)
		: m_r(static_cast<uint8>(r)), m_g(static_cast<uint8>(g)), m_b(static_cast<uint8>(b)), m_a(static_cast<uint8>(a))
	{
	}

	constexpr void SetColor(int r, int g, int b, int a = 255)
	{
		m_r = static_cast<uint8>(r);
		m_g = static_cast<uint8>(g);
		m_b = static_cast<uint8>(b);
		m_a = static_cast<uint8>(a);
	}
	constexpr int r() const { return m_r; }
	constexpr int g() const { return m_g; }
	constexpr int b() const { return m_b; }
	constexpr int a() const { return m_a; }
	constexpr uint8& operator[](int i) { return i == 0 ? m_r : i == 1 ? m_g : i == 2 ? m_b : m_a; }
	constexpr uint8 operator[](int i) const { return i == 0 ? m_r : i == 1 ? m_g : i == 2 ? m_b : m_a; }
	constexpr uint32 GetRawColor() const
	{
		return uint32(m_r) | (uint32(m_g) << 8) | (uint32(m_b) << 16) | (uint32(m_a) << 24);
	}
	constexpr bool IsUnset() const { return (m_r | m_g | m_b | m_a) == 0; }
	constexpr bool operator==(const Color&) const = default;

private:
	uint8 m_r = 0, m_g = 0, m_b = 0, m_a = 0;
};
