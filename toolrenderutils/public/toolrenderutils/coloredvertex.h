// The vertex of every tool primitive (56 bytes, the "ColoredVertexLayout" input layout): position, normal, texture
// coordinate, tangent and an RGBA colour.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

#include <cstddef>

struct ColoredVertex_t
{
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	Vector m_vNormal{0.0f, 0.0f, 1.0f};
	Vector m_vTexCoord{0.0f, 0.0f, 0.0f};
	Vector4D m_vTangent{1.0f, 0.0f, 0.0f, 1.0f};
	uint8 m_Color[4] = {255, 255, 255, 255};
};
static_assert(sizeof(ColoredVertex_t) == 56);
static_assert(offsetof(ColoredVertex_t, m_vNormal) == 12);
static_assert(offsetof(ColoredVertex_t, m_vTexCoord) == 24);
static_assert(offsetof(ColoredVertex_t, m_vTangent) == 36);
static_assert(offsetof(ColoredVertex_t, m_Color) == 52);

// The standard tool vertex layout, as buffers that the tools fill themselves store it.
using ToolVertex_t = ColoredVertex_t;
