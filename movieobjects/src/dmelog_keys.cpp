// Finding and inserting keys of a layer: the search from the cached key, the insertion in time order, keys made at
// a time without changing what the layer plays there, and the keys of a time selection's four times.
#include <movieobjects/dmelog.h>

#include "dmelog_keys_align.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace
{
// t + ticks without leaving the 32-bit tick range.
DmeTime_t OffsetKeyTime(DmeTime_t t, int ticks)
{
	const int64 v = int64(t.GetTenthsOfMS()) + ticks;
	return DmeTime_t(static_cast<int32>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v));
}
} // namespace

// From the cached key towards the time key by key for a few keys (playback reads the next key or the one after),
// then in strides that double and a halving of the last stride: a key far from the cached one costs a few probes,
// where the walk cost one step per key passed. Over rising times it finds the key the walk finds, the last at or
// before the time; over times out of order (a damaged file) a key at or before the time whose successor lies after.
int CDmeLogLayer::FindKey(DmeTime_t time) const
{
	constexpr int WALK_STEPS = 4;
	const int n = m_times.Count();
	const DmeTime_t* t = m_times.Base();
	int c = m_nLastKey;
	// lo: a key at or before the time (-1 for none found); hi: a key after it (n for none).
	int lo, hi;
	if (c >= 0 && c < n && !(time < t[c]))
	{
		for (int step = 0; step < WALK_STEPS; ++step)
		{
			if (c == n - 1 || time < t[c + 1])
			{
				m_nLastKey = c;
				return c;
			}
			++c;
		}
		lo = c;
		hi = n;
		for (int stride = 1; lo + stride < n; stride *= 2)
		{
			if (time < t[lo + stride])
			{
				hi = lo + stride;
				break;
			}
			lo += stride;
		}
	}
	else
	{
		// Backwards from the cached key (the time lies before it), or from the end when it is outside the keys.
		hi = c >= 0 && c < n ? c : n;
		for (int step = 0; step < WALK_STEPS; ++step)
		{
			if (hi == 0)
				return -1;
			if (!(time < t[hi - 1]))
			{
				m_nLastKey = hi - 1;
				return hi - 1;
			}
			--hi;
		}
		lo = -1;
		for (int stride = 1; hi - stride >= 0; stride *= 2)
		{
			if (!(time < t[hi - stride]))
			{
				lo = hi - stride;
				break;
			}
			hi -= stride;
		}
	}
	while (hi - lo > 1)
	{
		const int mid = lo + (hi - lo) / 2;
		if (time < t[mid])
			hi = mid;
		else
			lo = mid;
	}
	if (lo >= 0)
		m_nLastKey = lo;
	return lo;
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

template <typename T>
void CDmeTypedLogLayer<T>::StoreKeys(const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values)
{
	const int count = std::min(times.Count(), values.Count());
	if (count == 0)
		return;
	Decompress();
	const bool bCurves = IsUsingCurveTypes();
	AlignKeyArrays(m_times, m_values, m_curvetypes, bCurves);
	const int n = m_times.Count();
	for (int i = 1; i < n; ++i)
	{
		if (!(m_times[i - 1] < m_times[i]))
		{
			// Keys out of order or sharing a time (a damaged layer): each goes where the key search puts it.
			for (int k = 0; k < count; ++k)
				StoreKey(times[k], values[k], 0, false);
			return;
		}
	}

	// The writes in time order, stably, so that the last write at a time is the last of its run.
	std::vector<int> order(count);
	std::iota(order.begin(), order.end(), 0);
	std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return times[a] < times[b]; });
	CUtlVector<DmeTime_t> newTimes;
	CUtlVector<T> newValues;
	CUtlVector<int> newCurveTypes;
	newTimes.EnsureCapacity(n + count);
	newValues.EnsureCapacity(n + count);
	if (bCurves)
		newCurveTypes.EnsureCapacity(n + count);
	const auto keep = [&](int k) {
		newTimes.AddToTail(m_times[k]);
		newValues.AddToTail(m_values[k]);
		if (bCurves)
			newCurveTypes.AddToTail(m_curvetypes[k]);
	};
	int k = 0;
	for (int w = 0; w < count;)
	{
		const DmeTime_t t = times[order[w]];
		while (w + 1 < count && times[order[w + 1]] == t)
			++w;
		while (k < n && m_times[k] < t)
			keep(k++);
		if (k < n && m_times[k] == t)
			++k; // the key at the time takes the written value
		newTimes.AddToTail(t);
		newValues.AddToTail(values[order[w]]);
		if (bCurves)
			newCurveTypes.AddToTail(0);
		++w;
	}
	while (k < n)
		keep(k++);
	m_times.SwapArray(newTimes);
	m_values.SwapArray(newValues);
	if (bCurves)
		m_curvetypes.SwapArray(newCurveTypes);
}

#define DME_LOG_KEYS_INSTANTIATE(T)                                                                                    \
	template int CDmeTypedLogLayer<T>::FindOrAddKey(DmeTime_t, int, const T&, int);                                    \
	template int CDmeTypedLogLayer<T>::FindOrAddKeyAtTime(DmeTime_t, int);                                             \
	template void CDmeTypedLogLayer<T>::InsertKeyFromLayer(DmeTime_t, const CDmeLogLayer*, DmeTime_t);                 \
	template int CDmeTypedLogLayer<T>::StoreKey(DmeTime_t, const T&, int, bool);                                       \
	template void CDmeTypedLogLayer<T>::StoreKeys(const CUtlVector<DmeTime_t>&, const CUtlVector<T>&);                 \
	template void CDmeTypedLogLayer<T>::InsertKeysForTimeSelection(                                                    \
		const LogTimeSelection*, int*, int*, int*, int*, CDmeChannel*);                                                \
	template int CDmeTypedLog<T>::FindOrAddKeyAtTime(DmeTime_t, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_KEYS_INSTANTIATE)
#undef DME_LOG_KEYS_INSTANTIATE
