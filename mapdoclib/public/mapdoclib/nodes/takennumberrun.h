// The search for a free numbered name (a stem followed by a number printed plainly) that node names and entity target
// names share. A world remembers, per stem, one run of numbers found taken; a search passes over it at once, so
// naming the copy of one of n numbered nodes costs the same for any n.
#pragma once

#include <plinth0/platform.h>

#include <algorithm>

// Every number from first to last, with the stem, names a taken name; empty when first > last.
struct TakenNumberRun_t
{
	uint64 m_nFirst = 1;
	uint64 m_nLast = 0;

	bool IsEmpty() const { return m_nFirst > m_nLast; }
};

// Numbers stop here (19 digits): past it a name steps as text.
constexpr uint64 kTakenNumberLimit = 1000000000000000000ull;

// Counts up from number to the first that taken(number) denies, passing over known at once, and answers it, or the
// first number at kTakenNumberLimit or past it (not asked). *seen receives the run of taken numbers met just below the
// answer, beginning at runStart when that lies below number (a number the caller already knows taken), joined with
// known when the two touch; it is empty when the answer reached the limit or nothing below it was taken.
template <typename Taken>
uint64 FindUntakenNumber(uint64 number, uint64 runStart, const TakenNumberRun_t& known, Taken&& taken,
	TakenNumberRun_t* seen)
{
	bool inRun = runStart < number;
	uint64 runFirst = runStart;
	for (;; ++number)
	{
		if (!known.IsEmpty() && number >= known.m_nFirst && number <= known.m_nLast)
		{
			if (!inRun)
				runFirst = number;
			inRun = true;
			number = known.m_nLast + 1;
		}
		if (number >= kTakenNumberLimit)
		{
			*seen = TakenNumberRun_t{};
			return number;
		}
		if (taken(number))
		{
			if (!inRun)
				runFirst = number;
			inRun = true;
			continue;
		}
		*seen = inRun ? TakenNumberRun_t{runFirst, number - 1} : TakenNumberRun_t{};
		if (inRun && !known.IsEmpty() && runFirst <= known.m_nLast + 1 && known.m_nFirst <= number)
			*seen = TakenNumberRun_t{std::min(runFirst, known.m_nFirst), std::max(number - 1, known.m_nLast)};
		return number;
	}
}
