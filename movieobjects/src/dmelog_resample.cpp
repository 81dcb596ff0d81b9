// Rebuilding a layer's keys from a curve: evenly spaced samples of another layer, a time grid over a range of the
// layer's own curve, or the frame starts of a frame rate. New values are read before any key is replaced.
#include "dmelog_copy_source.h"
#include "dmelog_keys_align.h"

#include <movieobjects/dmelog.h>

#include <plinth0/logging.h>

#include <cmath>
#include <cstdint>

namespace
{
// Open ends of a resampling range: the two smallest ticks at the start, the largest and the invalid time at the end.
bool IsOpenStart(DmeTime_t t)
{
	return t.GetTenthsOfMS() <= -2147483647;
}
bool IsOpenEnd(DmeTime_t t)
{
	return t.GetTenthsOfMS() == 2147483647 || t.GetTenthsOfMS() == INT32_MIN;
}

// Seconds to ticks (nearest, halves up) held inside [lo, hi].
DmeTime_t ClampedSecondsToTicks(double seconds, DmeTime_t lo, DmeTime_t hi)
{
	const double ticks = std::floor(seconds * 10000.0 + 0.5);
	if (!(ticks > lo.GetTenthsOfMS()))
		return lo;
	if (!(ticks < hi.GetTenthsOfMS()))
		return hi;
	return DmeTime_t(static_cast<int32>(ticks));
}

// The start of the frame after t's frame. Frame numbers past 2^24 have no exact float, and the next frame start
// formed from one can round back onto t (or before it), which repeated a key time: the frame number is then taken
// exactly, and the first frame start after t is used.
DmeTime_t FrameStartAfter(DmeTime_t t, const TickFrameRate_t& rate)
{
	const DmeTime_t next = t.NextFrameTime(rate);
	if (t < next)
		return next;
	for (int64 frame = t.FrameIndex(rate, FRAME_ROUND_DOWN) + 1;; ++frame)
	{
		const double ticks = std::floor(static_cast<double>(frame) * rate.m_nTicks / rate.m_nFrames + 0.5);
		if (ticks > t.GetTenthsOfMS())
			return DmeTime_t(static_cast<int32>(ticks < INT32_MAX ? ticks : INT32_MAX));
	}
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::ResampleFromLayer(
	const CDmeLogLayer* pInputLayer, DmeTime_t startTime, DmeTime_t endTime, bool rebase, DmeTime_t step)
{
	Decompress();
	if (step.GetTenthsOfMS() <= 0)
	{
		Warning("ResampleFromLayer: step %d is not positive; the layer keeps its keys\n", step.GetTenthsOfMS());
		return;
	}
	const CDmeTypedLogLayer<T>* pInput = SourceLayerOfType<T>(pInputLayer, this);
	if (!pInput)
		return;
	m_times.RemoveAll();
	m_values.RemoveAll();
	m_curvetypes.RemoveAll();
	const bool bInputCurves = pInput->IsUsingCurveTypes();
	// Time sums in 64 bits: the loop ends at the end time or before passing the largest time.
	for (int64 t = startTime.GetTenthsOfMS(); t < endTime.GetTenthsOfMS(); t += step.GetTenthsOfMS())
	{
		const T value = pInput->GetValue(DmeTime_t(static_cast<int32>(t)));
		const DmeTime_t k(static_cast<int32>(rebase ? t - startTime.GetTenthsOfMS() : t));
		const bool bCurves = IsUsingCurveTypes();
		const int curveType = bInputCurves && bCurves ? GetDefaultCurveType() : 0;
		const int index = FindOrAddKey(k, 0, value, 0);
		m_times.Set(index, k);
		m_values.Set(index, value);
		if (bCurves)
			m_curvetypes.Set(index, curveType);
	}
	m_nLastKey = m_times.Count() - 1;
}

template <typename T>
void CDmeTypedLogLayer<T>::ResampleAtInterval(double interval, double offset, bool explicitRange, DmeTime_t startTime,
	DmeTime_t endTime, int* pFirstKeyOut, int* pLastKeyOut)
{
	Decompress();
	// An explicit range needs both its ends.
	if (explicitRange && (IsOpenStart(startTime) || IsOpenEnd(endTime)))
		return;
	// A stretch is replaced in place: every array must hold one entry per key for the keys outside it to keep theirs.
	AlignKeyArrays(m_times, m_values, m_curvetypes, IsUsingCurveTypes());
	const int keyCount = m_times.Count();
	if (!explicitRange && keyCount == 0)
	{
		if (pFirstKeyOut)
			*pFirstKeyOut = 0;
		if (pLastKeyOut)
			*pLastKeyOut = -1;
		return;
	}
	if (IsOpenStart(startTime))
		startTime = m_times[0];
	if (IsOpenEnd(endTime))
		endTime = m_times[keyCount - 1];
	if (!(interval > 0.0) || !std::isfinite(interval) || !std::isfinite(offset) || endTime < startTime)
	{
		Warning("ResampleAtInterval: interval %g from %d to %d is no grid; the layer keeps its keys\n", interval,
			startTime.GetTenthsOfMS(), endTime.GetTenthsOfMS());
		return;
	}

	// Grid indices: the last grid point at or before the start and the first at or after the end, on tick times.
	const float s = static_cast<float>(startTime.GetTenthsOfMS()) * 0.0001f;
	const float e = static_cast<float>(endTime.GetTenthsOfMS()) * 0.0001f;
	const float qs = static_cast<float>((s - offset) / interval);
	const float qe = static_cast<float>((e - offset) / interval);
	if (!(std::fabs(qs) < 1.0e18f && std::fabs(qe) < 1.0e18f))
		return; // a grid this fine has more points than a layer holds keys, like any range refused below
	const int64 l = static_cast<int64>(std::floor(static_cast<double>(qs)));
	const int64 c = static_cast<int64>(std::ceil(static_cast<double>(qe)));
	const auto ticksOf = [&](int64 i) { return std::floor((static_cast<double>(i) * interval + offset) * 10000.0 + 0.5); };
	const int64 startTicks = startTime.GetTenthsOfMS(), endTicks = endTime.GetTenthsOfMS();
	int64 first = ticksOf(l + 1) > startTicks ? l : l + 1;
	int64 last = ticksOf(c - 1) < endTicks ? c : c - 1;
	// Seconds in single precision drift by ticks and more at late times, and the estimate can miss a grid point:
	// the first key then lies after the start (or the last before the end), and the old keys there are lost.
	// Re-estimated in double precision and settled on tick times, a few grid points at most (a grid far finer than
	// a tick keeps the estimate).
	const auto settled = [&](int64 estimate, double exact, bool atStart) {
		if (!(std::fabs(exact) < 1.0e18))
			return estimate;
		int64 i = static_cast<int64>(exact);
		for (int step = 0; step < 64; ++step)
		{
			if (atStart ? ticksOf(i) > startTicks : ticksOf(i - 1) >= endTicks)
				--i;
			else if (atStart ? ticksOf(i + 1) <= startTicks : ticksOf(i) < endTicks)
				++i;
			else
				return i;
		}
		return estimate;
	};
	if (!(ticksOf(first) <= startTicks && ticksOf(first + 1) > startTicks))
		first = settled(first, std::floor((static_cast<double>(startTicks) * 0.0001 - offset) / interval), true);
	if (!(ticksOf(last) >= endTicks && ticksOf(last - 1) < endTicks))
		last = settled(last, std::ceil((static_cast<double>(endTicks) * 0.0001 - offset) / interval), false);
	if (last < first || last - first >= INT32_MAX)
		return;

	const int capacity = static_cast<int>(last - first + 1);
	const bool bCurves = IsUsingCurveTypes();
	CUtlVector<DmeTime_t> times;
	CUtlVector<T> values;
	CUtlVector<int> curveTypes;
	times.EnsureCapacity(capacity);
	values.EnsureCapacity(capacity);
	for (int64 i = first; i <= last; ++i)
	{
		const DmeTime_t t = ClampedSecondsToTicks(static_cast<double>(i) * interval + offset, startTime, endTime);
		// Grid points that land on the time before (both ends of a range of one instant off the grid, which clamp
		// onto it) make one key, not two at the same time.
		if (times.Count() > 0 && t == times.Tail())
			continue;
		times.AddToTail(t);
		values.AddToTail(GetValue(t));
		if (bCurves)
			curveTypes.AddToTail(0);
	}
	const int n = times.Count();

	int firstWritten = 0;
	if (keyCount == 0 || (!(m_times[0] < startTime) && !(endTime < m_times[keyCount - 1])))
	{
		m_times.SwapArray(times);
		m_values.SwapArray(values);
		if (bCurves)
			m_curvetypes.SwapArray(curveTypes);
	}
	else
	{
		int a = 0, b = 0;
		if (endTime < m_times[0])
			a = 0;
		else if (m_times[keyCount - 1] < startTime)
			a = keyCount;
		else
		{
			while (a < keyCount && m_times[a] < startTime)
				++a;
			int z = keyCount - 1;
			while (z >= 0 && endTime < m_times[z])
				--z;
			b = z - a + 1;
		}
		const auto replace = [&](auto& member, const auto& gathered) {
			if (b >= n)
			{
				member.SetMultiple(a, n, gathered.Base());
				member.RemoveMultiple(a + n, b - n);
			}
			else
			{
				member.InsertMultipleBefore(a + b, n - b);
				member.SetMultiple(a, n, gathered.Base());
			}
		};
		replace(m_times, times);
		replace(m_values, values);
		if (bCurves && m_curvetypes.Count() == keyCount)
			replace(m_curvetypes, curveTypes);
		firstWritten = a;
	}
	if (pFirstKeyOut)
		*pFirstKeyOut = firstWritten;
	if (pLastKeyOut)
		*pLastKeyOut = firstWritten + n - 1;
}

template <typename T>
void CDmeTypedLogLayer<T>::ResampleAtFrameRate(const TickFrameRate_t& rate)
{
	Decompress();
	const int keyCount = m_times.Count();
	if (keyCount == 0)
		return;
	if (rate.m_nFrames == 0 || rate.m_nTicks == 0)
	{
		Warning("ResampleAtFrameRate: frame rate %u/%u has a zero; the layer keeps its keys\n", rate.m_nFrames,
			rate.m_nTicks);
		return;
	}
	const int64 span = int64(m_times[keyCount - 1].GetTenthsOfMS()) - m_times[0].GetTenthsOfMS();
	const int64 frames = (span * rate.m_nFrames + rate.m_nFrames) / rate.m_nTicks;
	const int64 count = frames + 2 > 1 ? frames + 2 : 1;
	// No frame start lies further than one frame length and a tick of rounding past the time before it.
	const int64 frameTicks = rate.m_nTicks / rate.m_nFrames + 2;
	const bool bCurves = IsUsingCurveTypes();
	CUtlVector<DmeTime_t> times;
	CUtlVector<T> values;
	CUtlVector<int> curveTypes;
	times.EnsureCapacity(static_cast<int>(count < INT32_MAX ? count : INT32_MAX));
	values.EnsureCapacity(times.NumAllocated());
	DmeTime_t t = m_times[0];
	for (int64 i = 0; i < count; ++i)
	{
		times.AddToTail(t);
		values.AddToTail(GetValue(t));
		if (bCurves)
			curveTypes.AddToTail(0);
		if (int64(t.GetTenthsOfMS()) + frameTicks >= INT32_MAX)
			break; // the next frame start would pass the largest time
		t = FrameStartAfter(t, rate);
	}
	m_times.SwapArray(times);
	m_values.SwapArray(values);
	if (bCurves)
		m_curvetypes.SwapArray(curveTypes);
}

template <typename T>
void CDmeTypedLog<T>::ResampleAtInterval(double interval, double offset)
{
	for (int i = 0; i < GetNumLayers(); ++i)
	{
		if (CDmeLogLayer* pLayer = GetLayer(i))
			pLayer->ResampleAtInterval(interval, offset, false, DMETIME_MINTIME, DMETIME_MAXTIME, nullptr, nullptr);
	}
}

template <typename T>
void CDmeTypedLog<T>::ResampleAtFrameRate(const TickFrameRate_t& rate)
{
	for (int i = 0; i < GetNumLayers(); ++i)
	{
		if (CDmeLogLayer* pLayer = GetLayer(i))
			pLayer->ResampleAtFrameRate(rate);
	}
}

#define DME_LOG_RESAMPLE_INSTANTIATE(T)                                                                                \
	template void CDmeTypedLogLayer<T>::ResampleFromLayer(const CDmeLogLayer*, DmeTime_t, DmeTime_t, bool, DmeTime_t);  \
	template void CDmeTypedLogLayer<T>::ResampleAtInterval(double, double, bool, DmeTime_t, DmeTime_t, int*, int*);     \
	template void CDmeTypedLogLayer<T>::ResampleAtFrameRate(const TickFrameRate_t&);                                    \
	template void CDmeTypedLog<T>::ResampleAtInterval(double, double);                                                  \
	template void CDmeTypedLog<T>::ResampleAtFrameRate(const TickFrameRate_t&);
DME_LOG_FOR_EACH_TYPE(DME_LOG_RESAMPLE_INSTANTIATE)
#undef DME_LOG_RESAMPLE_INSTANTIATE
