/*
 * Turns seconds into whole ticks of a tenth of a millisecond, scales them and maps them to frame
 * numbers, with NextFrameTime relying on how FrameIndex rounds down.
 */
#include <datamodel/dmetime.h>

#include <mathlib/saturate.h>

#include <cmath>

DmeTime_t DmeTime_t::FromSeconds(float seconds)
{
	// Floor after adding 0.5 sends halves upward for both signs: 2.5 ticks become 3, -2.5 become
	// -2.
	return DmeTime_t(SaturateToInt32(std::floor(seconds * 10000.0f + 0.5f)));
}

DmeTime_t DmeTime_t::FromSeconds(double seconds)
{
	return DmeTime_t(SaturateToInt32(std::floor(seconds * 10000.0 + 0.5)));
}

DmeTime_t& DmeTime_t::operator*=(float factor)
{
	m_tms = SaturateToInt32(std::floor(static_cast<float>(m_tms) * factor + 0.5f));
	return *this;
}

DmeTime_t& DmeTime_t::operator/=(float divisor)
{
	m_tms = SaturateToInt32(std::floor(static_cast<float>(m_tms) / divisor + 0.5f));
	return *this;
}

int64 DmeTime_t::FrameIndex(TickFrameRate_t rate, FrameRounding_t rounding) const
{
	const int64 a = rate.m_nFrames;
	const int64 b = rate.m_nTicks;
	if (b == 0)
		return 0;
	const int64 n = static_cast<int64>(m_tms) * a;
	const int64 half = b >> 1;
	const bool nonNegative = m_tms >= 0;
	switch (rounding)
	{
	case FRAME_ROUND_NEAREST:
		return nonNegative ? (n + half) / b : (n + a - half) / b;
	case FRAME_ROUND_DOWN:
		// Adding a looks one tick ahead, because frame starts are rounded to ticks: at 30 frames
		// per 10000 ticks, frame 1 starts at 333, and (9990 + 30) / 10000 gives 1.
		return nonNegative ? (n + a) / b : (n + a - b) / b;
	case FRAME_ROUND_UP:
		return nonNegative ? (n + b - a) / b : n / b;
	case FRAME_ROUND_TOWARD_ZERO:
		return nonNegative ? (n + a) / b : n / b;
	default:
		return n / b;
	}
}

DmeTime_t DmeTime_t::NextFrameTime(TickFrameRate_t rate) const
{
	if (rate.m_nFrames == 0)
		return *this;
	// Without that one-tick allowance, 333 would count as frame 0 and come back as its own next
	// frame.
	const int64 k = FrameIndex(rate, FRAME_ROUND_DOWN);
	const float next = static_cast<float>(k + 1);
	const double ticks = std::floor(static_cast<double>(next) * rate.m_nTicks / rate.m_nFrames + 0.5);
	return DmeTime_t(SaturateToInt32(ticks));
}

float FractionOfTimeRange(DmeTime_t t, DmeTime_t start, DmeTime_t end, bool clamp)
{
	if (start == end)
		return 0.0f;
	// In 64 bits: the span between two far-apart times does not fit a tick count.
	int64 o = int64(t.GetTenthsOfMS()) - start.GetTenthsOfMS();
	const int64 d = int64(end.GetTenthsOfMS()) - start.GetTenthsOfMS();
	if (clamp)
	{
		if (o < 0)
			o = 0;
		if (o > d)
			o = d;
	}
	// Unclamped, times outside the range pass 0 or 1: 400 in 100 to 300 gives 1.5.
	return static_cast<float>(o) / static_cast<float>(d);
}
