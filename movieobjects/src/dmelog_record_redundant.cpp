// Rebuilding a layer without the keys its values do not need: the runs of equal values at its ends (unless they are
// kept) and the inner keys that their neighbours reproduce. Float layers keep, recursively, the key that deviates
// most from the line of the kept ones; the other types drop keys in one greedy pass in key order. Kept keys keep
// their exact times and values.
#include <movieobjects/dmelog.h>

#include "dmelog_record_equal.h"

#include <datamodel/datamodel.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace
{
// The types whose comparison value is simply the key before (they do not interpolate).
template <typename T>
constexpr bool ComparesWithPreviousKey = std::is_same_v<T, uint8> || std::is_same_v<T, int> ||
										 std::is_same_v<T, Vec4D<float>> || std::is_same_v<T, CUtlSymbolLarge> ||
										 std::is_same_v<T, uint64> || std::is_same_v<T, bool>;

// Undo recording off for the life of the scope, back to what it was afterwards.
class CUndoDisabledScope
{
public:
	CUndoDisabledScope() : m_bWasEnabled(g_pDataModel->IsUndoEnabled()) { g_pDataModel->SetUndoEnabled(false); }
	~CUndoDisabledScope() { g_pDataModel->SetUndoEnabled(m_bWasEnabled); }
	CUndoDisabledScope(const CUndoDisabledScope&) = delete;
	CUndoDisabledScope& operator=(const CUndoDisabledScope&) = delete;

private:
	bool m_bWasEnabled;
};

// Puts the first count keys in time order, stably, so that keys sharing a time keep the order they were stored in;
// entries past them go.
template <typename T>
void SortKeysByTime(CDmArrayVar<DmeTime_t>& times, CDmArrayVar<T>& values, CDmArrayVar<int>& curveTypes, int count)
{
	std::vector<int> order(count);
	for (int i = 0; i < count; ++i)
		order[i] = i;
	std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return times[a] < times[b]; });
	CUtlVector<DmeTime_t> sortedTimes;
	CUtlVector<T> sortedValues;
	sortedTimes.EnsureCapacity(count);
	sortedValues.EnsureCapacity(count);
	for (const int i : order)
	{
		sortedTimes.AddToTail(times[i]);
		sortedValues.AddToTail(values[i]);
	}
	times.SwapArray(sortedTimes);
	values.SwapArray(sortedValues);
	if (curveTypes.Count() < count)
		return;
	CUtlVector<int> sortedCurveTypes;
	sortedCurveTypes.EnsureCapacity(count);
	for (const int i : order)
		sortedCurveTypes.AddToTail(curveTypes[i]);
	curveTypes.SwapArray(sortedCurveTypes);
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::RemoveRedundantKeys(float threshold, bool keepEnds)
{
	Decompress();
	if (!GetOwnerLog())
		return;
	const float previous = s_threshold;
	s_threshold = threshold;
	RemoveRedundantKeys(keepEnds);
	s_threshold = previous;
}

template <typename T>
void CDmeTypedLogLayer<T>::RemoveRedundantKeys(bool keepEnds)
{
	if (!GetOwnerLog() || m_times.Count() < 3 || s_threshold < 0.0f)
		return;
	Decompress();
	// Keys are the entries both arrays hold; the rebuilt layer has no others.
	const int n = m_times.Count() < m_values.Count() ? m_times.Count() : m_values.Count();
	if (n < 3)
		return;
	// Redundancy is a matter of neighbours in time, and the rebuilt layer takes its keys by time: keys a file stores
	// out of order are put in order first. Taken as they lay, each would be judged against keys that are not its
	// neighbours and inserted into the middle of the rebuilt layer, a cost that grows with the square of the keys.
	for (int i = 1; i < n; ++i)
	{
		if (m_times[i] < m_times[i - 1])
		{
			SortKeysByTime(m_times, m_values, m_curvetypes, n);
			break;
		}
	}

	CDmeTypedLogLayer<T>* pScratch;
	{
		CUndoDisabledScope undoOff;
		pScratch = CreateElement<T>(DmeLogTypeInfo<T>::LOG_NAME, DMFILEID_INVALID);
		if (!pScratch)
			return;
		pScratch->SetInfinite(m_bLeftInfinite, m_bRightInfinite);
		pScratch->m_times.EnsureCapacity(n);
		pScratch->m_values.EnsureCapacity(n);

		// The kept range: without kept ends, from the last key of the leading run of equal values to the first key
		// of the trailing one.
		int first = 0;
		int last = n - 1;
		if (!keepEnds)
		{
			int i = 1;
			while (i < n && DmeLogValuesExactlyEqual(m_values[i], m_values[i - 1]))
				++i;
			first = i - 1;
			while (last >= 1 && DmeLogValuesExactlyEqual(m_values[last], m_values[last - 1]))
				--last;
		}

		if (last <= first)
			pScratch->StoreKey(m_times[0], m_values[0], 0, false);
		else if constexpr (std::is_same_v<T, float>)
		{
			pScratch->StoreKey(m_times[first], m_values[first], 0, false);
			pScratch->StoreKey(m_times[last], m_values[last], 0, false);
			SimplifyKeysRecursive(s_threshold * s_threshold, first, last, pScratch);
		}
		else
		{
			// Greedy: each inner key is tested once its successor is in, against its neighbours in the new layer.
			pScratch->SetOwnerLog(GetOwnerLog());
			for (int k = first; k <= last; ++k)
			{
				pScratch->StoreKey(m_times[k], m_values[k], 0, false);
				const int c = pScratch->m_times.Count();
				if (c <= 2)
					continue;
				const int m = c - 2;
				const T& stored = pScratch->m_values[m];
				bool bDrop;
				if constexpr (ComparesWithPreviousKey<T>)
					bDrop = DmeLogValuesExactlyEqual(pScratch->m_values[m - 1], stored);
				else
				{
					const T computed = pScratch->GetValueSkippingKey(m);
					bDrop = DmeLogValueIsRedundant(computed, stored, s_threshold);
				}
				if (bDrop)
					pScratch->RemoveKey(m, 1);
			}
		}
	}

	CopyLayer(pScratch);
	// The kept keys read with the default curve type.
	if (IsUsingCurveTypes() && m_curvetypes.Count() != m_times.Count())
		ResetCurveTypes(true, 0);

	CUndoDisabledScope undoOff;
	g_pDataModel->DestroyElement(pScratch->GetHandle());
}

#define DME_LOG_REDUNDANT_INSTANTIATE(T)                                                                               \
	template void CDmeTypedLogLayer<T>::RemoveRedundantKeys(float, bool);                                              \
	template void CDmeTypedLogLayer<T>::RemoveRedundantKeys(bool);
DME_LOG_FOR_EACH_TYPE(DME_LOG_REDUNDANT_INSTANTIATE)
#undef DME_LOG_REDUNDANT_INSTANTIATE
