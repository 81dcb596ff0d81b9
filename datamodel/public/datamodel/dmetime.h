// Times of the data model: signed 32-bit ticks, 10,000 per second, and the frame helpers.
#pragma once

#include <plinth0/platform.h>

constexpr int32 DMETIME_TICKS_PER_SECOND = 10000;

// m_nFrames frames every m_nTicks ticks (30 fps: 3 frames per 1000 ticks).
struct TickFrameRate_t
{
	uint16 m_nFrames;
	uint16 m_nTicks;
};

enum FrameRounding_t
{
	FRAME_ROUND_NEAREST = 0,
	FRAME_ROUND_DOWN = 1,
	FRAME_ROUND_UP = 2,
	FRAME_ROUND_TOWARD_ZERO = 3,
};

class DmeTime_t
{
public:
	constexpr DmeTime_t() = default;
	constexpr explicit DmeTime_t(int32 ticks) : m_tms(ticks) {}
	static DmeTime_t FromSeconds(float seconds);
	static DmeTime_t FromSeconds(double seconds);
	static constexpr DmeTime_t InvalidTime() { return DmeTime_t(static_cast<int32>(0x80000000u)); }

	constexpr int32 GetTenthsOfMS() const { return m_tms; }
	constexpr void SetTenthsOfMS(int32 ticks) { m_tms = ticks; }
	constexpr double GetSeconds() const { return m_tms * 0.0001; }

	DmeTime_t& operator*=(float factor);
	DmeTime_t& operator/=(float divisor);
	constexpr bool operator==(const DmeTime_t&) const = default;
	constexpr bool operator<(const DmeTime_t& o) const { return m_tms < o.m_tms; }

	int64 FrameIndex(TickFrameRate_t rate, FrameRounding_t rounding) const;
	DmeTime_t NextFrameTime(TickFrameRate_t rate) const;
	constexpr bool IsInRange(DmeTime_t start, DmeTime_t end) const { return start.m_tms <= m_tms && m_tms < end.m_tms; }

private:
	int32 m_tms = 0;
};

// Where t lies in [start, end] as a fraction; 0 when start equals end.
float FractionOfTimeRange(DmeTime_t t, DmeTime_t start, DmeTime_t end, bool clamp);
