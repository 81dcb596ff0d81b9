// Whole key sets and single values put into a layer without key logic of their own: sample data taken back, all
// keys replaced, one value overwritten, and key times made strictly increasing again.
#include <movieobjects/dmelog.h>

template <typename T>
void CDmeTypedLogLayer<T>::AdoptSampleData(CLogLayerSampleData** ppData, bool swap)
{
	if (!ppData || !*ppData || (*ppData)->GetDataType() != GetDataType())
		return;
	auto* pData = static_cast<CTypedLogLayerSampleData<T>*>(*ppData);
	if (swap)
	{
		// The sample data leaves with the layer's former keys.
		m_values.SwapArray(pData->m_Values);
		m_times.SwapArray(pData->m_Times);
		m_curvetypes.SwapArray(pData->m_CurveTypes);
	}
	else
	{
		m_values.CopyArray(pData->m_Values.Base(), pData->m_Values.Count());
		m_times.CopyArray(pData->m_Times.Base(), pData->m_Times.Count());
		m_curvetypes.CopyArray(pData->m_CurveTypes.Base(), pData->m_CurveTypes.Count());
	}
	delete pData;
	*ppData = nullptr;
}

template <typename T>
void CDmeTypedLogLayer<T>::SetAllKeys(const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values)
{
	Decompress();
	if (times.Count() != values.Count())
		return;
	m_times.CopyArray(times.Base(), times.Count());
	m_values.CopyArray(values.Base(), values.Count());
	m_nLastKey = 0;
	if (!IsUsingCurveTypes())
	{
		m_curvetypes.RemoveAll();
		return;
	}
	CUtlVector<int> curveTypes;
	curveTypes.SetCount(times.Count());
	const int defaultCurveType = GetDefaultCurveType();
	for (int i = 0; i < curveTypes.Count(); ++i)
		curveTypes[i] = defaultCurveType;
	m_curvetypes.SwapArray(curveTypes);
}

template <typename T>
void CDmeTypedLogLayer<T>::SetKeyValue(int index, const T& value)
{
	Decompress();
	m_values.Set(index, value);
}

template <typename T>
void CDmeTypedLog<T>::SetKeyValue(int index, const T& value)
{
	if (CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer())
		pTop->SetKeyValue(index, value);
}

template <typename T>
void CDmeTypedLogLayer<T>::MakeKeyTimesUnique(int first, int last)
{
	Decompress();
	if (last < 0 || last >= m_times.Count())
		last = m_times.Count() - 1;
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
	// earlier, the later key goes.
	for (int c = last; c > first && c < m_times.Count(); --c)
	{
		const int32 g = m_times[c - 1].GetTenthsOfMS();
		const int32 h = m_times[c].GetTenthsOfMS();
		if (g < h)
			continue;
		if (g == h)
		{
			// No key after (the range's last key was removed): no neighbour to tie with on that side.
			const bool bHasNext = c + 1 < m_times.Count();
			if (h < hi && (!bHasNext || h + 1 < m_times[c + 1].GetTenthsOfMS()))
			{
				m_times.Set(c, DmeTime_t(h + 1));
				continue;
			}
			// g > lo puts c - 1 above first, so the key before it lies in the layer.
			if (g > lo && g - 1 > m_times[c - 2].GetTenthsOfMS())
			{
				m_times.Set(c - 1, DmeTime_t(g - 1));
				continue;
			}
		}
		RemoveKey(c, 1);
	}
}

#define DME_LOG_BULK_INSTANTIATE(T)                                                                                    \
	template void CDmeTypedLogLayer<T>::AdoptSampleData(CLogLayerSampleData**, bool);                                 \
	template void CDmeTypedLogLayer<T>::SetAllKeys(const CUtlVector<DmeTime_t>&, const CUtlVector<T>&);                \
	template void CDmeTypedLogLayer<T>::SetKeyValue(int, const T&);                                                    \
	template void CDmeTypedLog<T>::SetKeyValue(int, const T&);                                                         \
	template void CDmeTypedLogLayer<T>::MakeKeyTimesUnique(int, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_BULK_INSTANTIATE)
#undef DME_LOG_BULK_INSTANTIATE
