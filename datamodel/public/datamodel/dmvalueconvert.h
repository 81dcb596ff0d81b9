// Conversions between value types that attributes accept from one another: the attribute setters use them, and so
// does code that writes a value of another type into an array entry, so that both convert alike.
#pragma once

#include <datamodel/dmattributetypes.h>
#include <mathlib/saturate.h>

#include <cmath>
#include <type_traits>

namespace DmConvert
{
template <typename T>
constexpr bool IsNumeric = std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, bool> ||
						   std::is_same_v<T, DmeTime_t>;
template <typename T>
constexpr bool IsRotation = std::is_same_v<T, QAngle> || std::is_same_v<T, QuaternionStorage>;

template <typename From>
double AsNumber(const From& v, bool bTimeAsTicks)
{
	if constexpr (std::is_same_v<From, DmeTime_t>)
		return bTimeAsTicks ? static_cast<double>(v.GetTenthsOfMS()) : v.GetTenthsOfMS() * 0.0001;
	else
		return static_cast<double>(v);
}

// True when From converts to To (and does it).
template <typename From, typename To>
bool Convert(const From& from, To& to)
{
	if constexpr (std::is_same_v<From, To>)
	{
		to = from;
		return true;
	}
	else if constexpr (IsNumeric<From> && IsNumeric<To>)
	{
		if constexpr (std::is_same_v<To, DmeTime_t>)
		{
			if constexpr (std::is_same_v<From, float>)
				to = DmeTime_t::FromSeconds(from);
			else if constexpr (std::is_same_v<From, bool>)
				to = DmeTime_t(from ? DMETIME_TICKS_PER_SECOND : 0);
			else
				to = DmeTime_t(static_cast<int32>(from));
		}
		else if constexpr (std::is_same_v<To, int>)
		{
			if constexpr (std::is_same_v<From, float>)
				to = SaturateToInt32(from);
			else
				to = static_cast<int>(AsNumber(from, true));
		}
		else if constexpr (std::is_same_v<To, float>)
			to = static_cast<float>(AsNumber(from, false));
		else // bool
			to = AsNumber(from, true) != 0.0;
		return true;
	}
	else if constexpr (IsRotation<From> && IsRotation<To>)
	{
		if constexpr (std::is_same_v<To, QAngle>)
			to = QuaternionToAngles(from);
		else
			to = AnglesToQuaternion(from);
		return true;
	}
	else
		return false;
}
} // namespace DmConvert
