// Edits of where keys lie in time: a layer cut down to a range with keys on its bounds, key times repaired into
// rising order, and a whole log's key and bookmark times shifted or scaled.
#include <movieobjects/dmelog.h>

#include <movieobjects/dmetimemath.h>

#include "dmelog_keys_align.h"

#include <utility>

template <typename T>
void CDmeTypedLogLayer<T>::TrimKeysToTimeRange(DmeTime_t startTime, DmeTime_t endTime)
{
	Decompress();
	// Keys move and go by index: every array must hold one entry per key.
	AlignKeyArrays(m_times, m_values, m_curvetypes, IsUsingCurveTypes());
	// The key at or before the start moves onto it, holding the value the layer had there; the keys before go.
	const int b = FindKey(startTime);
	if (b >= 0)
	{
		if (m_times[b] != startTime)
		{
			const T value = GetValue(startTime);
			m_times.Set(b, startTime);
			m_values.Set(b, value);
		}
		if (b > 0)
			RemoveKey(0, b);
	}
	// The first key after the end moves onto it; the keys after go.
	const int n = m_times.Count();
	int d = FindKey(endTime);
	if (d < 0 || d + 1 >= n)
		return;
	if (m_times[d] != endTime)
	{
		const T value = GetValue(endTime);
		++d;
		m_times.Set(d, endTime);
		m_values.Set(d, value);
	}
	if (n - d - 1 > 0)
		RemoveKey(d + 1, n - d - 1);
}

void CDmeLogLayer::RepairKeyTimes(int first, int last)
{
	const int count = m_times.Count();
	if (last < 0 || last >= count)
		last = count - 1;
	if (first < 0)
		first = 0;
	if (first >= last)
		return;
	// The range's end times as they stand before any change bound every move: a key may reach either end time
	// but never pass it.
	const int32 lo = m_times[first].GetTenthsOfMS();
	const int32 hi = m_times[last].GetTenthsOfMS();
	// Pairs from the end: a tie moves the later key a tick later, else the earlier a tick earlier, while that stays
	// inside [lo, hi] and short of the neighbour on that side; otherwise, or when the later key lies before the
	// earlier, the later key goes. Removals wait until the walk is done, so that a run of them costs one pass over
	// the arrays instead of one each: meanwhile indices stay those of the keys as they were, and the neighbour after
	// a key is the nearest one above it that stays.
	CUtlVector<int> removed;
	int next = last + 1 < count ? last + 1 : -1;
	for (int c = last; c > first; --c)
	{
		const int32 g = m_times[c - 1].GetTenthsOfMS();
		const int32 h = m_times[c].GetTenthsOfMS();
		if (g == h)
		{
			if (h < hi && (next < 0 || h + 1 < m_times[next].GetTenthsOfMS()))
				m_times.Set(c, DmeTime_t(h + 1));
			// g > lo puts c - 1 above first, so the key before it lies in the layer.
			else if (g > lo && g - 1 > m_times[c - 2].GetTenthsOfMS())
				m_times.Set(c - 1, DmeTime_t(g - 1));
			else
			{
				removed.AddToTail(c);
				continue;
			}
		}
		else if (g > h)
		{
			removed.AddToTail(c);
			continue;
		}
		next = c;
	}
	if (removed.Count() == 0)
		return;
	for (int i = 0, j = removed.Count() - 1; i < j; ++i, --j)
		std::swap(removed[i], removed[j]);
	RemoveKeysAt(removed);
}

void CDmeLog::ScaleTimes(float scale)
{
	const int layerCount = GetNumLayers();
	for (int i = 0; i < layerCount; ++i)
	{
		CDmeLogLayer* pLayer = GetLayer(i);
		if (!pLayer)
			continue;
		const int keyCount = pLayer->GetKeyCount();
		for (int k = 0; k < keyCount; ++k)
			pLayer->SetKeyTime(k, MultiplyTimeSaturated(pLayer->GetKeyTime(k), scale));
		// Rounding can make neighbours meet, and a negative scale reverses them.
		pLayer->RepairKeyTimes(0, -1);
	}
	// Bookmarks get no collision pass.
	for (CDmArrayVar<DmeTime_t>& bookmarks : m_Bookmarks)
		for (int k = 0; k < bookmarks.Count(); ++k)
			bookmarks.Set(k, MultiplyTimeSaturated(bookmarks[k], scale));
}

void CDmeLog::ShiftKeyTimes(DmeTime_t offset)
{
	for (int i = 0; i < GetNumLayers(); ++i)
	{
		CDmeLogLayer* pLayer = GetLayer(i);
		if (!pLayer)
			continue;
		const int keyCount = pLayer->GetKeyCount();
		for (int k = 0; k < keyCount; ++k)
			pLayer->SetKeyTime(k, AddTimeSaturated(pLayer->GetKeyTime(k), offset));
	}
	for (CDmArrayVar<DmeTime_t>& bookmarks : m_Bookmarks)
		for (int k = 0; k < bookmarks.Count(); ++k)
			bookmarks.Set(k, AddTimeSaturated(bookmarks[k], offset));
}

#define DME_LOG_TIME_INSTANTIATE(T) template void CDmeTypedLogLayer<T>::TrimKeysToTimeRange(DmeTime_t, DmeTime_t);
DME_LOG_FOR_EACH_TYPE(DME_LOG_TIME_INSTANTIATE)
#undef DME_LOG_TIME_INSTANTIATE
