// Edits of where keys lie in time: a layer cut down to a range with keys on its bounds, and a whole log's key and
// bookmark times shifted or scaled.
#include <movieobjects/dmelog.h>

#include <movieobjects/dmetimemath.h>

#include "dmelog_keys_align.h"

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
		if (keyCount < 2)
			continue;

		// Rounding can make neighbours meet (and a negative scale reverses them): from the last pair down, a tie
		// moves the later key a tick later or the earlier a tick earlier when there is room, else the later key goes.
		const int32 first = pLayer->GetKeyTime(0).GetTenthsOfMS();
		const int32 last = pLayer->GetKeyTime(keyCount - 1).GetTenthsOfMS();
		for (int c = keyCount - 1; c >= 1; --c)
		{
			const int count = pLayer->GetKeyCount();
			if (c >= count)
				continue;
			const int32 g = pLayer->GetKeyTime(c - 1).GetTenthsOfMS();
			const int32 h = pLayer->GetKeyTime(c).GetTenthsOfMS();
			if (g < h)
				continue;
			if (g == h && h < last && c + 1 < count && int64(h) + 1 < pLayer->GetKeyTime(c + 1).GetTenthsOfMS())
				pLayer->SetKeyTime(c, DmeTime_t(h + 1));
			else if (g == h && g > first && c >= 2 && int64(g) - 1 > pLayer->GetKeyTime(c - 2).GetTenthsOfMS())
				pLayer->SetKeyTime(c - 1, DmeTime_t(g - 1));
			else
				pLayer->RemoveKey(c, 1);
		}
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
