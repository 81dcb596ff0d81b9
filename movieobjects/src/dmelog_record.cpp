// Recording values into a layer one key after the other: cutting at a time, appending with the key before pruned
// when it adds nothing, holding the value up to a time, removing keys by index; and the log's operations that pass
// these edits on to its top layer.
#include <movieobjects/dmelog.h>

#include <datamodel/dmarrayattributeop.h>

#include "dmelog_channelvalue.h"
#include "dmelog_evalmath.h"
#include "dmelog_keys_align.h"
#include "dmelog_record_equal.h"

namespace
{
enum EarlyPrune_t
{
	PRUNE_LATER, // the general path decides after the append
	KEPT,
	PRUNED,
};

// The common case of recording, decided before the arrays change: the layer reads no curves and the key before
// the new one lies on what its neighbours give without it, so the new key takes its place instead of being appended
// after it. The arrays end as an append and a removal would leave them, with half the array edits.
template <typename T>
EarlyPrune_t PruneBeforeAppend(CDmeTypedLogLayer<T>& layer, DmeTime_t time, const T& value, int curveType, bool bCurves)
{
	const CUtlVector<DmeTime_t>& times = layer.Times().Get();
	const CUtlVector<T>& values = layer.Values().Get();
	const int count = times.Count();
	if (count < 2 || values.Count() != count)
		return PRUNE_LATER;
	if (bCurves)
	{
		if constexpr (dmelog::HasCurveForm<T>)
			return PRUNE_LATER; // read through the curve types: the layer itself is asked after the append
		const CUtlVector<int>& curveTypes = layer.CurveTypes().Get();
		if (curveTypes.Count() != count)
			return PRUNE_LATER;
		// Only a key of the new key's curve type can go.
		if (curveType != curveTypes[count - 1])
			return KEPT;
	}
	const int m = count - 1;
	T computed = values[m - 1];
	if constexpr (dmelog::IsInterpolable<T>)
		computed = dmelog::Mix(computed, value, FractionOfTimeRange(times[m], times[m - 1], time, false));
	if (!DmeLogValueIsRedundant(computed, values[m], CDmeTypedLogLayer<T>::s_threshold))
		return KEPT;
	layer.SetKeyTime(m, time);
	layer.SetKeyValue(m, value);
	return PRUNED;
}

// Drops the entries of an array from index on.
template <typename A>
void TruncateFrom(A& array, int index)
{
	if (index < array.Count())
		array.RemoveMultiple(index, array.Count() - index);
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::RemoveKeysFromTime(DmeTime_t time)
{
	Decompress();
	const int b = FindKey(time);
	if (b < 0)
	{
		ClearKeys();
		return;
	}
	const int c = m_times[b] == time ? b : b + 1;
	const int count = m_times.Count();
	if (c >= count)
		return;
	// Each array loses its own tail: entries a shorter array lacks were never keys.
	TruncateFrom(m_times, c);
	TruncateFrom(m_values, c);
	if (IsUsingCurveTypes())
		TruncateFrom(m_curvetypes, c);
	if (m_nLastKey >= c && m_nLastKey < count)
		m_nLastKey = c > 0 ? c - 1 : 0;
}

template <typename T>
void CDmeTypedLogLayer<T>::SetKey(DmeTime_t time, const T& value, int curveType, bool removeRedundant)
{
	Decompress();
	const bool bCurves = IsUsingCurveTypes();
	AlignKeyArrays(m_times, m_values, m_curvetypes, bCurves);
	const int count = m_times.Count();
	// Recording appends after the last key; only a time at or before it cuts the layer first.
	if (count > 0 && !(m_times[count - 1] < time))
		RemoveKeysFromTime(time);

	const EarlyPrune_t early = removeRedundant ? PruneBeforeAppend(*this, time, value, curveType, bCurves) : PRUNE_LATER;
	if (early == PRUNED)
		return;

	m_times.AddToTail(time);
	m_values.AddToTail(value);
	if (bCurves)
		m_curvetypes.AddToTail(curveType);

	// Pruning reads the key before the new one and its neighbours, which needs arrays that agree.
	const int n = m_values.Count();
	if (n < 3 || m_times.Count() != n)
		return;
	if (bCurves)
	{
		if (m_curvetypes.Count() != n || curveType != m_curvetypes[n - 1] || curveType != m_curvetypes[n - 2])
			return;
	}
	if (!removeRedundant || early == KEPT)
		return;
	const T computed = GetValueSkippingKey(n - 2);
	if (!DmeLogValueIsRedundant(computed, m_values[n - 2], s_threshold))
		return;
	m_times.Remove(n - 2);
	m_values.Remove(n - 2);
	if (bCurves)
		m_curvetypes.Remove(n - 2);
}

template <typename T>
void CDmeTypedLogLayer<T>::SetKey(DmeTime_t time, const CDmAttribute* pAttr, int index, int curveType)
{
	if (!pAttr)
		return;
	const int type = pAttr->GetType();
	T value;
	if (IsValueType(type))
		value = DmeChannelValue::ReadScalarAs<T>(pAttr, DmeLogZeroValue<T>());
	else if (type == CDmAttributeInfo<T>::ARRAY_TYPE)
	{
		// An entry of an array of T that exists; any other array gives no value to record.
		const CUtlVector<T>& values = pAttr->ArrayStorage<T>();
		if (index < 0 || index >= values.Count())
			return;
		value = values[index];
	}
	else
		return;
	SetKey(time, value, curveType, true);
}

template <typename T>
bool CDmeTypedLogLayer<T>::HoldValueUntil(DmeTime_t time)
{
	Decompress();
	const int count = m_times.Count();
	if (count == 0 || m_times[count - 1] == time)
		return false;
	const T value = GetValue(time);
	SetKey(time, value, 0, true);
	return true;
}

template <typename T>
void CDmeTypedLogLayer<T>::RemoveKey(int index, int count)
{
	Decompress();
	m_times.RemoveMultiple(index, count);
	m_values.RemoveMultiple(index, count);
	if (IsUsingCurveTypes())
		m_curvetypes.RemoveMultiple(index, count);
}

namespace
{
// The ascending indices that lie inside the array, removed in one pass; an array shorter than the keys (a damaged
// layer) keeps what it holds past its end untouched.
template <typename T>
void RemoveIndicesInside(CDmArrayVar<T>& array, const CUtlVector<int>& indices)
{
	int n = indices.Count();
	while (n > 0 && indices[n - 1] >= array.Count())
		--n;
	if (n > 0)
		CDmArrayAttributeOp<T>(array.GetAttribute()).RemoveIndices(indices.Base(), n);
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::RemoveKeysAt(const CUtlVector<int>& indices)
{
	if (indices.Count() == 0)
		return;
	Decompress();
	RemoveIndicesInside(m_times, indices);
	RemoveIndicesInside(m_values, indices);
	if (IsUsingCurveTypes())
		RemoveIndicesInside(m_curvetypes, indices);
}

// --- The log's edits of its top layer --------------------------------------------------------------------------------

template <typename T>
void CDmeTypedLog<T>::SetKey(DmeTime_t time, const CDmAttribute* pAttr, int index, int curveType)
{
	if (CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer())
		pTop->SetKey(time, pAttr, index, curveType);
}

template <typename T>
void CDmeTypedLog<T>::SetKey(DmeTime_t time, const T& value, int curveType)
{
	if (CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer())
		pTop->SetKey(time, value, curveType, true);
}

template <typename T>
bool CDmeTypedLog<T>::HoldValueUntil(DmeTime_t time)
{
	CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer();
	return pTop && pTop->HoldValueUntil(time);
}

template <typename T>
void CDmeTypedLog<T>::RemoveKey(int index, int count)
{
	if (CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer())
		pTop->RemoveKey(index, count);
}

template <typename T>
void CDmeTypedLog<T>::RemoveRedundantKeys(float threshold, bool keepEnds)
{
	if (CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer())
		pTop->RemoveRedundantKeys(threshold, keepEnds);
}

template <typename T>
void CDmeTypedLog<T>::RemoveRedundantKeys(bool keepEnds)
{
	if (CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer())
		pTop->RemoveRedundantKeys(keepEnds);
}

template <typename T>
void CDmeTypedLog<T>::RemoveTopLayer()
{
	// The layer element lives on; the undo of adding a layer holds it.
	m_Layers.Remove(m_Layers.Count() - 1);
}

template <typename T>
void CDmeTypedLog<T>::OnEvaluated()
{
	for (int i = 0; i < GetNumLayers(); ++i)
		if (CDmeLogLayer* pLayer = GetLayer(i))
			pLayer->SetOwnerLog(this);
}

#define DME_LOG_RECORD_INSTANTIATE(T)                                                                                  \
	template void CDmeTypedLogLayer<T>::RemoveKeysFromTime(DmeTime_t);                                                 \
	template void CDmeTypedLogLayer<T>::SetKey(DmeTime_t, const T&, int, bool);                                        \
	template void CDmeTypedLogLayer<T>::SetKey(DmeTime_t, const CDmAttribute*, int, int);                              \
	template bool CDmeTypedLogLayer<T>::HoldValueUntil(DmeTime_t);                                                     \
	template void CDmeTypedLogLayer<T>::RemoveKey(int, int);                                                           \
	template void CDmeTypedLogLayer<T>::RemoveKeysAt(const CUtlVector<int>&);                                          \
	template void CDmeTypedLog<T>::SetKey(DmeTime_t, const CDmAttribute*, int, int);                                   \
	template void CDmeTypedLog<T>::SetKey(DmeTime_t, const T&, int);                                                   \
	template bool CDmeTypedLog<T>::HoldValueUntil(DmeTime_t);                                                          \
	template void CDmeTypedLog<T>::RemoveKey(int, int);                                                                \
	template void CDmeTypedLog<T>::RemoveRedundantKeys(float, bool);                                                   \
	template void CDmeTypedLog<T>::RemoveRedundantKeys(bool);                                                          \
	template void CDmeTypedLog<T>::RemoveTopLayer();                                                                   \
	template void CDmeTypedLog<T>::OnEvaluated();
DME_LOG_FOR_EACH_TYPE(DME_LOG_RECORD_INSTANTIATE)
#undef DME_LOG_RECORD_INSTANTIATE
