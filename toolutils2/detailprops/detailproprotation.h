// Turning an object-space instance rotation into world space: the object's rotation g applied after the instance's
// q, with q first taken into g's hemisphere so that q and -q give the same result.
#pragma once

#include <mathlib/quaternion.h>

inline Quaternion AlignedDetailPropRotation(const Quaternion& g, const Quaternion& q)
{
	const Quaternion sum(g.x + q.x, g.y + q.y, g.z + q.z, g.w + q.w);
	const Quaternion diff(g.x - q.x, g.y - q.y, g.z - q.z, g.w - q.w);
	return QuaternionDot(sum, sum) < QuaternionDot(diff, diff) ? -q : q;
}
