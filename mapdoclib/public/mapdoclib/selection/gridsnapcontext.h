// The grid a selection set's SnapToGrid lands on: a spacing and the frame the grid is laid out in.
#pragma once

#include <mathlib/gridsnapframe.h>
#include <mathlib/vector.h>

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
