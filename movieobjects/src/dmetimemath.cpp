/*
 * Does time arithmetic that clamps to the valid tick range. Scaling and division work in float and
 * are rounded, while sums and differences are done exactly in 64 bits.
 */
#include <movieobjects/dmetimemath.h>

#include <cmath>

namespace
{
// The lowest 32-bit value marks an invalid time, so results stop one above it.
constexpr double TICK_MIN = -2147483647.0;
constexpr double TICK_MAX = 2147483647.0;

DmeTime_t RoundToTicks(DmeTime_t original, float ticks)
{
	// Halves round upward: 2.5 becomes 3 and -2.5 becomes -2.
	const float rounded = std::floor(ticks + 0.5f);
	// Zero divided by zero gives NaN, which has no tick value, so the input time is returned. A
	// nonzero time over zero gives infinity, which is clamped below.
	if (std::isnan(rounded))
		return original;
	// The limits are doubles because float cannot hold 2147483647 and would round it to
	// 2147483648, which overflows the cast.
	const double clamped = rounded < TICK_MIN ? TICK_MIN : (rounded > TICK_MAX ? TICK_MAX : static_cast<double>(rounded));
	return DmeTime_t(static_cast<int32>(clamped));
}

DmeTime_t ClampTicks(int64 ticks)
{
	if (ticks < static_cast<int64>(TICK_MIN))
		return DmeTime_t(static_cast<int32>(TICK_MIN));
	if (ticks > static_cast<int64>(TICK_MAX))
		return DmeTime_t(static_cast<int32>(TICK_MAX));
	return DmeTime_t(static_cast<int32>(ticks));
}
} // namespace

DmeTime_t MultiplyTimeSaturated(DmeTime_t time, float factor)
{
	return RoundToTicks(time, static_cast<float>(time.GetTenthsOfMS()) * factor);
}

DmeTime_t DivideTimeSaturated(DmeTime_t time, float divisor)
{
	return RoundToTicks(time, static_cast<float>(time.GetTenthsOfMS()) / divisor);
}

DmeTime_t AddTimeSaturated(DmeTime_t a, DmeTime_t b)
{
	return ClampTicks(static_cast<int64>(a.GetTenthsOfMS()) + b.GetTenthsOfMS());
}

DmeTime_t SubtractTimeSaturated(DmeTime_t a, DmeTime_t b)
{
	return ClampTicks(static_cast<int64>(a.GetTenthsOfMS()) - b.GetTenthsOfMS());
}
