// Combining an edited and a kept value by a component mask, for the range edits of a layer. Vectors take the
// components of bits 0 (x), 1 (y) and 2 (z) from the edited value; rotations do the same with the three Euler
// angles and are rebuilt from the combined angles (also with every bit set or none); any other type takes the
// whole edited value for a nonzero mask.
#pragma once

#include <datamodel/dmattributetypes.h>
#include <mathlib/quaternion.h>

#include <type_traits>

namespace dmelog
{
template <typename T>
T SelectComponents(const T& edited, const T& kept, int mask)
{
	if constexpr (std::is_same_v<T, Vec3D<float>>)
	{
		T out = kept;
		for (int c = 0; c < 3; ++c)
		{
			if (mask & (1 << c))
				out[c] = edited[c];
		}
		return out;
	}
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
	{
		const QAngle e = QuaternionToAngles(edited);
		QAngle out = QuaternionToAngles(kept);
		for (int c = 0; c < 3; ++c)
		{
			if (mask & (1 << c))
				out[c] = e[c];
		}
		return AnglesToQuaternion(out);
	}
	else
		return mask != 0 ? edited : kept;
}
} // namespace dmelog
