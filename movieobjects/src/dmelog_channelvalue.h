// Reading one value of an attribute as another value type, the way channels pass values and logs record them:
// int, float, bool and time convert among each other, qangle and quaternion both ways, anything else only to its
// own type.
#pragma once

#include <datamodel/dmattribute.h>
#include <mathlib/quaternion.h>

#include <type_traits>

namespace DmeChannelValue
{
template <typename T>
constexpr bool IsNumericValue = std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, bool> ||
								std::is_same_v<T, DmeTime_t>;

// True when from converts to To (and does it). A number outside the 32-bit range (or NaN) has no int or tick value:
// refused, not converted with an undefined result.
template <typename From, typename To>
bool ConvertValue(const From& from, To& to)
{
	if constexpr (std::is_same_v<From, To>)
	{
		to = from;
		return true;
	}
	else if constexpr (IsNumericValue<From> && IsNumericValue<To>)
	{
		double ticks, seconds;
		if constexpr (std::is_same_v<From, DmeTime_t>)
		{
			ticks = from.GetTenthsOfMS();
			seconds = from.GetTenthsOfMS() * 0.0001;
		}
		else
			ticks = seconds = static_cast<double>(from);
		const auto fitsInt = [](double v) { return v >= -2147483648.0 && v <= 2147483647.0; };
		if constexpr (std::is_same_v<To, DmeTime_t>)
		{
			if constexpr (std::is_same_v<From, float>)
			{
				if (!fitsInt(static_cast<double>(from) * DMETIME_TICKS_PER_SECOND))
					return false;
				to = DmeTime_t::FromSeconds(from);
			}
			else if constexpr (std::is_same_v<From, bool>)
				to = DmeTime_t(from ? DMETIME_TICKS_PER_SECOND : 0);
			else
			{
				if (!fitsInt(ticks))
					return false;
				to = DmeTime_t(static_cast<int32>(ticks));
			}
		}
		else if constexpr (std::is_same_v<To, int>)
		{
			if (!fitsInt(ticks))
				return false;
			to = static_cast<int>(ticks);
		}
		else if constexpr (std::is_same_v<To, float>)
			to = static_cast<float>(seconds);
		else
			to = ticks != 0.0;
		return true;
	}
	else if constexpr (std::is_same_v<From, QAngle> && std::is_same_v<To, QuaternionStorage>)
	{
		to = AnglesToQuaternion(from);
		return true;
	}
	else if constexpr (std::is_same_v<From, QuaternionStorage> && std::is_same_v<To, QAngle>)
	{
		to = QuaternionToAngles(from);
		return true;
	}
	else
		return false;
}

// The value of a single-value attribute as T. A type that does not convert prints the data model's mismatch line
// and gives the fallback; so does a number beyond the range of T, without the line.
template <typename T>
T ReadScalarAs(const CDmAttribute* pAttr, const T& fallback)
{
	T out = fallback;
	bool bMet = false;
	bool bNumeric = false;
	DmDispatchValueType(pAttr->GetType(), [&]<typename U>() {
		if constexpr (!std::is_same_v<U, DmElementHandle_t> && !std::is_same_v<U, CUtlBinaryBlock>)
		{
			bNumeric = IsNumericValue<U> && IsNumericValue<T>;
			bMet = ConvertValue(*static_cast<const U*>(pAttr->GetValueStorage()), out);
		}
	});
	if (bMet)
		return out;
	if (!bNumeric)
		(void)pAttr->GetValue<T>();
	return fallback;
}
} // namespace DmeChannelValue
