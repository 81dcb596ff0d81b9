// Copying keys from another layer while the edges of a time range move: the curve up to the range start slides by
// one offset, the curve from the range end on by another, and the gap between the moved edges is bridged between
// the other layer's values at the two edges. A component mask picks, per component, the edited or the unedited
// curve for every key written.
#include "dmelog_copy_source.h"
#include "dmelog_evalmath.h"
#include "dmelog_range_select.h"

#include <movieobjects/dmelog.h>

namespace
{
DmeTime_t AddTicks(DmeTime_t t, DmeTime_t offset)
{
	return DmeTime_t(static_cast<int32>(static_cast<uint32>(t.GetTenthsOfMS()) + static_cast<uint32>(offset.GetTenthsOfMS())));
}
DmeTime_t SubtractTicks(DmeTime_t t, DmeTime_t offset)
{
	return DmeTime_t(static_cast<int32>(static_cast<uint32>(t.GetTenthsOfMS()) - static_cast<uint32>(offset.GetTenthsOfMS())));
}
// Where t lies in [from, to] as a fraction, unclamped; 0 for an empty range. Differences in 64 bits, so far-apart
// times do not wrap.
float FractionBetween(DmeTime_t t, DmeTime_t from, DmeTime_t to)
{
	if (from == to)
		return 0.0f;
	return static_cast<float>(int64(t.GetTenthsOfMS()) - from.GetTenthsOfMS()) /
		static_cast<float>(int64(to.GetTenthsOfMS()) - from.GetTenthsOfMS());
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::CopyKeysMovingRangeEdges(CDmeLogLayer* pFromLayer, DmeTime_t start, DmeTime_t end,
	DmeTime_t startOffset, DmeTime_t endOffset, int componentMask)
{
	const CDmeTypedLogLayer<T>* pFrom = SourceLayerOfType<T>(pFromLayer, this);
	if (!pFrom)
		return;
	const T startValue = pFrom->GetValue(start);
	const T endValue = pFrom->GetValue(end);
	const DmeTime_t movedStart = AddTicks(start, startOffset);
	const DmeTime_t movedEnd = AddTicks(end, endOffset);
	const auto bridge = [&](DmeTime_t t) {
		return dmelog::Mix(startValue, endValue, FractionBetween(t, movedStart, movedEnd));
	};
	const auto select = [&](const T& edited, const T& kept) {
		return dmelog::SelectComponents(edited, kept, componentMask);
	};
	// The keys are written once all are known, merged into the layer in one pass: stored one by one, each key
	// written ahead of the keys already moved past it was inserted before them all, so long moves cost the square of
	// the keys.
	CUtlVector<DmeTime_t> writtenTimes;
	CUtlVector<T> writtenValues;
	const auto store = [&](DmeTime_t t, const T& value) {
		writtenTimes.AddToTail(t);
		writtenValues.AddToTail(value);
	};

	const int n = dmelog::UsableKeyCount(*pFrom);
	for (int i = 0; i < n; ++i)
	{
		const DmeTime_t t = pFrom->GetKeyTime(i);
		const T v = pFrom->GetKeyValueAt(i);
		const bool bHead = !(start < t);
		const bool bTail = !bHead && !(t < end);
		if (bHead || bTail)
		{
			const DmeTime_t d = bHead ? startOffset : endOffset;
			if (d.GetTenthsOfMS() == 0)
			{
				store(t, v);
				continue;
			}
			const DmeTime_t moved = AddTicks(t, d);
			store(moved, select(v, T(pFrom->GetValue(moved))));
			if (movedStart < t && t < movedEnd)
				store(t, select(bridge(t), v));
			else
				store(t, select(T(pFrom->GetValue(SubtractTicks(t, d))), v));
		}
		else if (!(movedStart < t))
			store(t, select(T(pFrom->GetValue(SubtractTicks(t, startOffset))), v));
		else if (!(t < movedEnd))
			store(t, select(T(pFrom->GetValue(SubtractTicks(t, endOffset))), v));
		else
			store(t, select(bridge(t), v));
	}
	StoreKeys(writtenTimes, writtenValues);
}

#define DME_LOG_COPY_EDGES_INSTANTIATE(T)                                                                              \
	template void CDmeTypedLogLayer<T>::CopyKeysMovingRangeEdges(                                                      \
		CDmeLogLayer*, DmeTime_t, DmeTime_t, DmeTime_t, DmeTime_t, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_COPY_EDGES_INSTANTIATE)
#undef DME_LOG_COPY_EDGES_INSTANTIATE
