// Whole key sets and single values put into a layer without key logic of their own: sample data taken back, all
// keys replaced, one value overwritten, and key times made strictly increasing again.
#include <movieobjects/dmelog.h>

// Replaces a layer's keys wholesale or overwrites single values, without searching for where a key
// belongs. A key's time, value and curve type share one index across three arrays, so the bulk
// paths set all three together. Taking sample data back also takes ownership: on success the
// object is deleted and the caller's pointer nulled, while a null or a differing data type leaves
// both sides untouched. The other layer edits call Decompress first, since they work on the plain
// arrays.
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
	// Unequal counts would leave entries without a partner at their index, so the current keys
	// stay.
	if (times.Count() != values.Count())
		return;
	m_times.CopyArray(times.Base(), times.Count());
	m_values.CopyArray(values.Base(), values.Count());
	// The cached index belonged to the old keys; FindKey starts its next search from here.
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

// Expects the index of an existing key, whose time and curve type stay as they are.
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

// Times 5, 5, 9 with the range (0, -1) become 5, 6, 9: a negative last stands for the last key.
template <typename T>
void CDmeTypedLogLayer<T>::MakeKeyTimesUnique(int first, int last)
{
	Decompress();
	RepairKeyTimes(first, last);
}

#define DME_LOG_BULK_INSTANTIATE(T)                                                                                    \
	template void CDmeTypedLogLayer<T>::AdoptSampleData(CLogLayerSampleData**, bool);                                 \
	template void CDmeTypedLogLayer<T>::SetAllKeys(const CUtlVector<DmeTime_t>&, const CUtlVector<T>&);                \
	template void CDmeTypedLogLayer<T>::SetKeyValue(int, const T&);                                                    \
	template void CDmeTypedLog<T>::SetKeyValue(int, const T&);                                                         \
	template void CDmeTypedLogLayer<T>::MakeKeyTimesUnique(int, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_BULK_INSTANTIATE)
#undef DME_LOG_BULK_INSTANTIATE
