// Clocks: seconds since start, wall-clock seconds, nanosecond ticks and the local time.
#pragma once

#include <plinth0/platform.h>

// Seconds since the library was loaded (steady clock).
PLINTH0_API double Plat_FloatTime();
// Wall-clock seconds for file stamps; never 0.
PLINTH0_API uint32 Plat_GetTime();
// Nanosecond ticks of the steady clock.
PLINTH0_API uint64 Plat_GetTicks();
PLINTH0_API uint64 Plat_RelativeTicks();
PLINTH0_API uint64 Plat_CPUTickFrequency();
// Milliseconds from tick a to tick b (negative when b is earlier).
PLINTH0_API double Plat_TickDiffMilliSecF(uint64 a, uint64 b);

struct PlatLocalTime_t
{
	int m_nYear;
	int m_nMonth; // 1-12
	int m_nDayOfWeek;
	int m_nDay;
	int m_nHour;
	int m_nMinute;
	int m_nSecond;
	int m_nMillisecond;
};
PLINTH0_API void Plat_GetLocalTime(PlatLocalTime_t* out);
