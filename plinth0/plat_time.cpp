/*
 * Elapsed time and ticks come from the steady clock, which wall-clock changes do not move; dates
 * come from the system clock. Ticks are nanoseconds, matching the reported frequency.
 */
#include <plinth0/plat_time.h>

#include <chrono>
#include <ctime>
#include <sys/time.h>

namespace
{
using Clock = std::chrono::steady_clock;
const Clock::time_point s_Start = Clock::now();
} // namespace

double Plat_FloatTime()
{
	return std::chrono::duration<double>(Clock::now() - s_Start).count();
}

uint32 Plat_GetTime()
{
	const std::time_t now = std::time(nullptr);
	// A failed or zero clock reading becomes 1, so 0 is never returned.
	return now > 0 ? static_cast<uint32>(now) : 1u;
}

uint64 Plat_GetTicks()
{
	return static_cast<uint64>(
	    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

uint64 Plat_RelativeTicks()
{
	return Plat_GetTicks();
}

uint64 Plat_CPUTickFrequency()
{
	return 1000000000ull;
}

double Plat_TickDiffMilliSecF(uint64 a, uint64 b)
{
	// Converting before subtracting keeps a reversed pair negative instead of wrapping: 5000000
	// and 2000000 give -3.0.
	return (static_cast<double>(b) - static_cast<double>(a)) / 1.0e6;
}

void Plat_GetLocalTime(PlatLocalTime_t* out)
{
	if (!out)
		return;
	timeval tv{};
	gettimeofday(&tv, nullptr);
	const std::time_t seconds = tv.tv_sec;
	std::tm t{};
	localtime_r(&seconds, &t);
	// tm counts years from 1900 and months from 0.
	out->m_nYear = t.tm_year + 1900;
	out->m_nMonth = t.tm_mon + 1;
	out->m_nDayOfWeek = t.tm_wday;
	out->m_nDay = t.tm_mday;
	out->m_nHour = t.tm_hour;
	out->m_nMinute = t.tm_min;
	out->m_nSecond = t.tm_sec;
	out->m_nMillisecond = static_cast<int>(tv.tv_usec / 1000);
}
