// Reads and edits of the keys in a time range: the samples of a range (with values at range ends where no key
// sits) and the straightening of a range between the layer's values at its ends.
#include "dmelog_evalmath.h"
#include "dmelog_range_select.h"

#include <movieobjects/dmelog.h>

template <typename T>
void CDmeTypedLogLayer<T>::GetSamplesInTimeRange(
	DmeTime_t start, DmeTime_t end, CUtlVector<DmeTime_t>& times, CUtlVector<T>& values, bool includeBounds)
{
	times.RemoveAll();
	values.RemoveAll();
	if (end < start)
		return; // an empty range holds no key and has no ends to sample
	const int n = dmelog::UsableKeyCount(*this);
	if (n == 0 && !includeBounds)
		return;
	int first = 0, count = 0;
	if (n > 0 && !(end < m_times[0]) && !(m_times[n - 1] < start))
	{
		while (first < n && m_times[first] < start)
			++first;
		int last = n - 1;
		while (last > 0 && end < m_times[last])
			--last;
		count = last - first + 1;
	}
	// Values are copied out at once: reads of compressed keys and of values between keys share one slot per type.
	if (includeBounds && !(start == DMETIME_MINTIME) && (count <= 0 || start < m_times[first]))
	{
		values.AddToTail(T(GetValue(start)));
		times.AddToTail(start);
	}
	for (int i = first; i < first + count; ++i)
	{
		values.AddToTail(T(GetKeyValueAt(i)));
		times.AddToTail(m_times[i]);
	}
	if (includeBounds && !(end == DMETIME_MAXTIME) && (count <= 0 || m_times[first + count - 1] < end))
	{
		values.AddToTail(T(GetValue(end)));
		times.AddToTail(end);
	}
}

template <typename T>
void CDmeTypedLogLayer<T>::GetSamplesInTimeRangeUntyped(
	DmeTime_t start, DmeTime_t end, CUtlVector<DmeTime_t>& times, void* pValues, bool includeBounds)
{
	if (!pValues)
		return;
	TypedAttributeValue& holder = *static_cast<TypedAttributeValue*>(pValues);
	if (holder.GetType() != DmeLogTypeInfo<T>::ARRAY_TYPE)
		holder.SetType(DmeLogTypeInfo<T>::ARRAY_TYPE);
	CUtlVector<T>& array = holder.As<CUtlVector<T>>();
	array.RemoveAll();
	GetSamplesInTimeRange(start, end, times, array, includeBounds);
}

template <typename T>
bool CDmeTypedLogLayer<T>::InterpolateKeysInTimeRange(
	DmeTime_t start, DmeTime_t end, int componentMask, bool holdEndValue, bool holdStartValue)
{
	T startValue = GetValue(start);
	T endValue = GetValue(end);
	if (holdStartValue)
		endValue = dmelog::SelectComponents(startValue, endValue, componentMask);
	else if (holdEndValue)
		startValue = dmelog::SelectComponents(endValue, startValue, componentMask);
	// The span in 64 bits: a range longer than 2^31 ticks (between times near the two ends of the range of times)
	// wrapped to a negative span in 32 and was refused as empty, its keys left unstraightened.
	const int64 duration = int64(end.GetTenthsOfMS()) - start.GetTenthsOfMS();
	if (duration < 1)
		return false;
	// Editing needs plain keys; the count is taken before, when a compressed layer holds one key per time.
	const int n = dmelog::UsableKeyCount(*this);
	bool result = false;
	for (int i = 0; i < n; ++i)
	{
		const DmeTime_t t = m_times[i];
		if (t < start)
			continue;
		if (end < t)
			break;
		result = true;
		const T own = GetKeyValueAt(i);
		const float w = static_cast<float>(static_cast<double>(int64(t.GetTenthsOfMS()) - start.GetTenthsOfMS()) /
			static_cast<double>(duration));
		const T value = dmelog::SelectComponents(dmelog::Mix(startValue, endValue, w), own, componentMask);
		Decompress();
		m_values.Set(i, value);
	}
	return result;
}

template <typename T>
bool CDmeTypedLog<T>::InterpolateKeysInTimeRange(
	DmeTime_t start, DmeTime_t end, int componentMask, bool holdEndValue, bool holdStartValue)
{
	CDmeLogLayer* pTop = GetTopLayer();
	return pTop && pTop->InterpolateKeysInTimeRange(start, end, componentMask, holdEndValue, holdStartValue);
}

#define DME_LOG_RANGE_INSTANTIATE(T)                                                                                   \
	template void CDmeTypedLogLayer<T>::GetSamplesInTimeRange(                                                         \
		DmeTime_t, DmeTime_t, CUtlVector<DmeTime_t>&, CUtlVector<T>&, bool);                                           \
	template void CDmeTypedLogLayer<T>::GetSamplesInTimeRangeUntyped(                                                  \
		DmeTime_t, DmeTime_t, CUtlVector<DmeTime_t>&, void*, bool);                                                    \
	template bool CDmeTypedLogLayer<T>::InterpolateKeysInTimeRange(DmeTime_t, DmeTime_t, int, bool, bool);           \
	template bool CDmeTypedLog<T>::InterpolateKeysInTimeRange(DmeTime_t, DmeTime_t, int, bool, bool);
DME_LOG_FOR_EACH_TYPE(DME_LOG_RANGE_INSTANTIATE)
#undef DME_LOG_RANGE_INSTANTIATE
