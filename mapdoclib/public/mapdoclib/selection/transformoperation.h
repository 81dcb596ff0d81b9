// The argument records of a selection set's ApplyTransformOperation and SnapToGrid: what a transform tool hands over
// (the operation as one matrix and as its parts) and the grid a snap lands on.
#pragma once

#include <mathlib/gridsnapframe.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>

// Flags of TransformOperation_t.
enum : uint32
{
	// Each connected group of components turns or scales about its own frame.
	TRANSFORM_OPERATION_PER_GROUP = 0x8,
	TRANSFORM_OPERATION_SCALE = 0x10,
	TRANSFORM_OPERATION_ROTATE = 0x40,
};

// The kind of an operation that pushes faces out along their normals (the third of m_vValues is the distance).
constexpr uint32 TRANSFORM_OPERATION_KIND_OFFSET = 5;

struct TransformOperation_t
{
	uint32 m_nKind = 0;
	// The operation as one matrix: rotation and scale in the first three columns, translation in the fourth.
	matrix3x4_t m_Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
	// Rotation angle in degrees about m_vAxis.
	float m_flAngle = 0.0f;
	// The point the operation turns or scales about.
	Vector m_vPivot{0.0f, 0.0f, 0.0f};
	// The frame the scale is expressed in.
	matrix3x4_t m_ReferenceFrame{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
	// Scale factors per axis.
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	// Movement of a move; per-group scale factors (and the offset distance) of the face operations.
	Vector m_vValues{0.0f, 0.0f, 0.0f};
	// Rotation axis, unit length.
	Vector m_vAxis{0.0f, 0.0f, 1.0f};
	uint32 m_nFlags = 0;
};

// A grid spacing and the frame the grid is laid out in.
struct GridSnapContext
{
	float m_flSpacing = 0.0f;
	GridSnapFrame m_Frame{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}};

	// Into the grid's frame, every coordinate to the nearest multiple of the spacing, back out.
	Vector SnapPoint(const Vector& point) const
	{
		Vector snapped = point;
		m_Frame.SnapPoint(snapped, m_flSpacing);
		return snapped;
	}
};
