// The layer list and event tree of a flattening, and the value the listed layers show at a time.
#include "dmelog_flatten.h"

#include <algorithm>

namespace
{
bool Covers(const DmeTime_t& start, const DmeTime_t& end, DmeTime_t time)
{
	return start.GetTenthsOfMS() <= time.GetTenthsOfMS() && time.GetTenthsOfMS() <= end.GetTenthsOfMS();
}

// The span a layer takes part with; false when a layer above the base has none (no keys, no infinite side, or, in a
// damaged layer, a first key after its last: the log reads such a layer nowhere, so merging it would change the curve).
bool ListedSpan(const CDmeLogLayer* pLayer, bool bBase, DmeTime_t& start, DmeTime_t& end)
{
	if (bBase)
	{
		start = DMETIME_MINTIME;
		end = DMETIME_MAXTIME;
		return true;
	}
	start = pLayer->GetBeginTime();
	end = pLayer->GetEndTime();
	return start != DMETIME_INVALID && end != DMETIME_INVALID && !(end < start);
}
} // namespace

template <typename T>
const T& GetLayeredValue(const CUtlVector<ActiveLayer_t<T>>& list, DmeTime_t time, int topIndex)
{
	const int count = list.Count();
	for (int i = std::min(topIndex, count - 1); i >= 0; --i)
	{
		const ActiveLayer_t<T>& entry = list[i];
		if (Covers(entry.StartTime, entry.EndTime, time))
			return entry.Layer->GetValue(time);
	}
	if (count > 0)
	{
		const CDmeTypedLog<T>* pLog = list[0].Layer->GetTypedOwnerLog();
		if (pLog && pLog->IsUsingDefaultValue())
			return pLog->GetDefaultValue();
	}
	return DmeLogZeroValue<T>();
}

template <typename T>
int CountLayersToFlatten(const CDmeTypedLog<T>* pLog, int baseLayer)
{
	int count = 0;
	for (int i = std::max(baseLayer, 0); i < pLog->GetNumLayers(); ++i)
	{
		DmeTime_t start, end;
		const CDmeTypedLogLayer<T>* pLayer = pLog->GetTypedLayer(i);
		if (pLayer && ListedSpan(pLayer, i == baseLayer, start, end))
			++count;
	}
	return count;
}

template <typename T>
void BuildLayerEvents(
	const CDmeTypedLog<T>* pLog, CUtlVector<ActiveLayer_t<T>>& list, CLayerEventTree<T>& events, int baseLayer)
{
	for (int i = std::max(baseLayer, 0); i < pLog->GetNumLayers(); ++i)
	{
		// An entry of another type, or one that does not resolve, counts as missing: it cannot be read as T.
		CDmeTypedLogLayer<T>* pLayer = pLog->GetTypedLayer(i);
		DmeTime_t start, end;
		if (!pLayer || !ListedSpan(pLayer, i == baseLayer, start, end))
			continue;
		const int position = list.AddToTail(ActiveLayer_t<T>{i, start, end, pLayer});

		// The values beneath, one tick outside the span (the open ends are read where they are).
		LayerEvent_t<T> event{&list, 0, position, start, T()};
		const DmeTime_t before = start == DMETIME_MINTIME ? start : DmeTime_t(start.GetTenthsOfMS() - 1);
		event.Value = GetLayeredValue(list, before, position - 1);
		// Equal times stay side by side in insertion order (bottom up, start before end), so every layer takes part.
		events.InsertWithDupes(event);

		event.Type = 1;
		event.Time = end;
		const DmeTime_t after = end == DMETIME_MAXTIME ? end : DmeTime_t(end.GetTenthsOfMS() + 1);
		event.Value = GetLayeredValue(list, after, position - 1);
		events.InsertWithDupes(event);
	}
}

#define INSTANTIATE(T)                                                                                                 \
	template const T& GetLayeredValue<T>(const CUtlVector<ActiveLayer_t<T>>&, DmeTime_t, int);                       \
	template int CountLayersToFlatten<T>(const CDmeTypedLog<T>*, int);                                                 \
	template void BuildLayerEvents<T>(                                                                                 \
		const CDmeTypedLog<T>*, CUtlVector<ActiveLayer_t<T>>&, CLayerEventTree<T>&, int);
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
