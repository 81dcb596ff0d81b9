// Copying the keys of another layer of the same value type: mirrored in time about a pivot (the layer itself may be
// the input: its keys are read in full before any is written), or the part that falls
// in a time range. The other layer is read through GetKeyValueAt, so a compressed one is copied without being
// decompressed.
#include "dmelog_copy_source.h"
#include "dmelog_evalmath.h"

#include <movieobjects/dmelog.h>

#include <plinth0/utlbinaryblock.h>

namespace
{
// to - from in two's-complement ticks: a mirror or a rebase of times far apart wraps as the stored ticks do, where
// the plain int difference would overflow.
DmeTime_t CopyTicksBetween(DmeTime_t from, DmeTime_t to)
{
	const uint32 ticks = static_cast<uint32>(to.GetTenthsOfMS()) - static_cast<uint32>(from.GetTenthsOfMS());
	return DmeTime_t(static_cast<int32>(ticks));
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::CopyReversedLayer(const CDmeLogLayer* pInputLayer, DmeTime_t pivot)
{
	const CDmeTypedLogLayer<T>* pInput = SourceLayerOfType<T>(pInputLayer, nullptr);
	if (!pInput)
		return;
	const bool bWasCompressed = pInput->IsCompressed();
	// The keys the input plays: a layer read from a file may hold fewer values than times, and the times without one
	// would come over holding the zero value, which the input never plays there.
	const int n = dmelog::UsableKeyCount(*pInput);
	CUtlVector<DmeTime_t> times;
	CUtlVector<T> values;
	times.SetCount(n);
	values.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		times[n - 1 - i] = CopyTicksBetween(pInput->GetKeyTime(i), pivot);
		values[n - 1 - i] = pInput->GetKeyValueAt(i);
	}
	m_compressed.Set(CUtlBinaryBlock());

	// Curve types are reversed with their keys, each pair as it stands (incoming and outgoing are not exchanged).
	CUtlVector<int> curveTypes;
	if (pInput->IsUsingCurveTypes() && pInput->CurveTypes().Count() == pInput->GetKeyCount())
	{
		curveTypes.SetCount(n);
		for (int i = 0; i < n; ++i)
			curveTypes[n - 1 - i] = pInput->CurveTypes()[i];
	}
	m_times.CopyArray(times.Base(), times.Count());
	m_values.CopyArray(values.Base(), values.Count());
	m_curvetypes.CopyArray(curveTypes.Base(), curveTypes.Count());
	m_nLastKey = pInput->m_nLastKey;
	m_bLeftInfinite = pInput->m_bLeftInfinite;
	m_bRightInfinite = pInput->m_bRightInfinite;
	if (bWasCompressed)
		Compress();
}

template <typename T>
int CDmeTypedLogLayer<T>::CopyPartialLayer(const CDmeLogLayer* pInputLayer, DmeTime_t start, DmeTime_t end, bool rebase)
{
	const CDmeTypedLogLayer<T>* pInput = SourceLayerOfType<T>(pInputLayer, this);
	if (!pInput)
		return m_nLastKey;
	Decompress();
	m_times.RemoveAll();
	m_values.RemoveAll();
	m_curvetypes.RemoveAll();
	// Only the keys that every array holds, as for the reversed copy.
	const int n = dmelog::UsableKeyCount(*pInput);
	const bool bCurves = pInput->IsUsingCurveTypes() && pInput->CurveTypes().Count() == pInput->GetKeyCount();
	for (int i = 0; i < n; ++i)
	{
		const DmeTime_t t = pInput->GetKeyTime(i);
		if (t < start || end < t)
			continue;
		m_times.AddToTail(rebase ? CopyTicksBetween(start, t) : t);
		m_values.AddToTail(T(pInput->GetKeyValueAt(i)));
		if (bCurves)
			m_curvetypes.AddToTail(pInput->CurveTypes()[i]);
	}
	m_nLastKey = m_times.Count() - 1;
	return m_nLastKey;
}

#define DME_LOG_COPY_INSTANTIATE(T)                                                                                    \
	template void CDmeTypedLogLayer<T>::CopyReversedLayer(const CDmeLogLayer*, DmeTime_t);                            \
	template int CDmeTypedLogLayer<T>::CopyPartialLayer(const CDmeLogLayer*, DmeTime_t, DmeTime_t, bool);
DME_LOG_FOR_EACH_TYPE(DME_LOG_COPY_INSTANTIATE)
#undef DME_LOG_COPY_INSTANTIATE
