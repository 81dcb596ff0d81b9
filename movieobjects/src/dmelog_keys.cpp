// Finding and inserting keys of a layer: the search from the cached key, the insertion in time order, keys made at
// a time without changing what the layer plays there, and the keys of a time selection's four times.
#include <movieobjects/dmelog.h>

#include "dmelog_keys_align.h"

namespace
{
// t + ticks without leaving the 32-bit tick range.
DmeTime_t OffsetKeyTime(DmeTime_t t, int ticks)
{
	const int64 v = int64(t.GetTenthsOfMS()) + ticks;
	return DmeTime_t(static_cast<int32>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v));
}
} // namespace

int CDmeLogLayer::FindKey(DmeTime_t time) const
{
	const int n = m_times.Count();
	int c = m_nLastKey;
	if (c >= 0 && c < n && !(time < m_times[c]))
	{
		while (c < n - 1 && !(time < m_times[c + 1]))
			m_nLastKey = ++c;
		return c;
	}
	// Backwards from the hint (the time lies before it), or from the end when the hint is outside the keys.
	for (int i = (c >= 0 && c < n ? c : n) - 1; i >= 0; --i)
	{
		if (!(time < m_times[i]))
		{
			m_nLastKey = i;
			return i;
		}
	}
	return -1;
}

template <typename T>
int CDmeTypedLogLayer<T>::FindOrAddKey(DmeTime_t time, int tolerance, const T& value, int curveType)
{
	Decompress();
	const bool bCurves = IsUsingCurveTypes();
	AlignKeyArrays(m_times, m_values, m_curvetypes, bCurves);
	// Bisection, keeping the nearest key probed (the first probed on a tie).
	int lo = 0;
	int hi = m_times.Count() - 1;
	int64 bestDistance = INT32_MAX;
	int best = -1;
	while (lo <= hi)
	{
		const int mid = (lo + hi) >> 1;
		const int64 diff = int64(time.GetTenthsOfMS()) - m_times[mid].GetTenthsOfMS();
		if (diff == 0)
		{
			best = mid;
			bestDistance = 0;
			hi = mid;
			break;
		}
		int64 distance;
		if (diff > 0)
		{
			lo = mid + 1;
			distance = diff;
		}
		else
		{
			hi = mid - 1;
			distance = -diff;
		}
		if (distance < bestDistance)
		{
			bestDistance = distance;
			best = mid;
		}
	}
	if (best != -1 && int64(tolerance) >= bestDistance)
		return best;

	// After an exact key when the tolerance is negative.
	const int index = m_times.InsertBefore(hi + 1, time);
	if (index < 0)
		return -1;
	m_values.InsertBefore(index, value);
	if (bCurves)
		m_curvetypes.InsertBefore(index, curveType);
	return index;
}

template <typename T>
int CDmeTypedLogLayer<T>::FindOrAddKeyAtTime(DmeTime_t time, int curveType)
{
	Decompress();
	// Copied: the read may hand back storage that the next read of the type overwrites.
	const T value = GetValue(time);
	Decompress();
	const int index = FindOrAddKey(time, 0, value, 0);
	m_times.Set(index, time);
	m_values.Set(index, value);
	if (IsUsingCurveTypes())
		m_curvetypes.Set(index, curveType);
	return index;
}

template <typename T>
void CDmeTypedLogLayer<T>::InsertKeyFromLayer(DmeTime_t time, const CDmeLogLayer* pFromLayer, DmeTime_t fromTime)
{
	// A layer of another value type has no value of T to give.
	if (!pFromLayer || !pFromLayer->IsA(CDmeTypedLogLayer<T>::GetStaticTypeSymbol()))
		return;
	Decompress();
	const T value = static_cast<const CDmeTypedLogLayer<T>*>(pFromLayer)->GetValue(fromTime);
	Decompress();
	const int index = FindOrAddKey(time, 0, value, 0);
	m_times.Set(index, time);
	m_values.Set(index, value);
	if (IsUsingCurveTypes())
		m_curvetypes.Set(index, 0);
}

template <typename T>
int CDmeTypedLogLayer<T>::StoreKey(DmeTime_t time, const T& value, int curveType, bool forceNewKey)
{
	Decompress();
	const int index = FindOrAddKey(time, forceNewKey ? -1 : 0, value, 0);
	m_times.Set(index, time);
	m_values.Set(index, value);
	if (IsUsingCurveTypes())
		m_curvetypes.Set(index, curveType);
	return index;
}

template <typename T>
void CDmeTypedLogLayer<T>::InsertKeysForTimeSelection(
	const LogTimeSelection* pSelection, int* i0, int* i1, int* i2, int* i3, CDmeChannel* pChannel)
{
	if (!pSelection)
		return;
	Decompress();
	AddFirstKeyInTimeSelection(*pSelection, pChannel);
	const DmeTime_t* times = pSelection->SelectionTimes;
	int k0 = 0, k1 = 0, k2, k3;
	if (times[0] != DMETIME_MINTIME)
	{
		// A falloff of no length still gets its outer key, one tick outside the hold.
		k0 = FindOrAddKeyAtTime(times[0] == times[1] ? OffsetKeyTime(times[0], -1) : times[0], 0);
		k1 = FindOrAddKeyAtTime(times[1], 0);
	}
	if (times[3] != DMETIME_MAXTIME)
	{
		k2 = FindOrAddKeyAtTime(times[3] == times[2] ? OffsetKeyTime(times[2], -1) : times[2], 0);
		k3 = FindOrAddKeyAtTime(times[3], 0);
	}
	else
		k2 = k3 = m_times.Count() - 1;
	if (i0)
		*i0 = k0;
	if (i1)
		*i1 = k1;
	if (i2)
		*i2 = k2;
	if (i3)
		*i3 = k3;
}

template <typename T>
int CDmeTypedLog<T>::FindOrAddKeyAtTime(DmeTime_t time, int curveType)
{
	CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer();
	return pTop ? pTop->FindOrAddKeyAtTime(time, curveType) : -1;
}

#define DME_LOG_KEYS_INSTANTIATE(T)                                                                                    \
	template int CDmeTypedLogLayer<T>::FindOrAddKey(DmeTime_t, int, const T&, int);                                    \
	template int CDmeTypedLogLayer<T>::FindOrAddKeyAtTime(DmeTime_t, int);                                             \
	template void CDmeTypedLogLayer<T>::InsertKeyFromLayer(DmeTime_t, const CDmeLogLayer*, DmeTime_t);                 \
	template int CDmeTypedLogLayer<T>::StoreKey(DmeTime_t, const T&, int, bool);                                       \
	template void CDmeTypedLogLayer<T>::InsertKeysForTimeSelection(                                                    \
		const LogTimeSelection*, int*, int*, int*, int*, CDmeChannel*);                                                \
	template int CDmeTypedLog<T>::FindOrAddKeyAtTime(DmeTime_t, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_KEYS_INSTANTIATE)
#undef DME_LOG_KEYS_INSTANTIATE
