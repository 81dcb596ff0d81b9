// Flattening of a log's layer stack: the span list and the two trees of the walk (events ordered by time, active
// layers ordered by stack position), the layered lookup, the end-of-span step, and the trace format of values.
#pragma once

#include <movieobjects/dmelog.h>

#include <plinth0/utlrbtree.h>

#include <cstddef>

// Both trees address their nodes with 16-bit indices: at most 32,767 nodes each.
template <typename T>
using CLayerEventTree = CUtlRBTree<LayerEvent_t<T>, unsigned short, CUtlDefaultLess<LayerEvent_t<T>>>;
template <typename T>
using CActiveLayerTree = CUtlRBTree<ActiveLayer_t<T>*, unsigned short, CUtlDefaultLess<ActiveLayer_t<T>*>>;

template <typename T>
inline CLayerEventTree<T> MakeLayerEventTree()
{
	return CLayerEventTree<T>(CUtlDefaultLess<LayerEvent_t<T>>(&LayerEvent_t<T>::LessFunc));
}
template <typename T>
inline CActiveLayerTree<T> MakeActiveLayerTree()
{
	return CActiveLayerTree<T>(CUtlDefaultLess<ActiveLayer_t<T>*>(&ActiveLayer_t<T>::PriorityLessFunc));
}

// The most layers one flattening can list: two events each must fit the event tree.
constexpr int DMELOG_MAX_FLATTEN_LAYERS = CUtlRBTree<int, unsigned short>::kMaxNodes / 2;

// How many layers a flattening onto baseLayer lists: the base (when it is a layer of the log's type) and every layer
// above it of the log's type that covers some time.
template <typename T>
int CountLayersToFlatten(const CDmeTypedLog<T>* pLog, int baseLayer);

// Fills the empty list with one record per listed layer, bottom to top, and the empty tree with each record's start
// and end event (equal times kept side by side in that order). Entries that are no layer of the log's own type are
// passed over, as are layers above the base without a span; the base spans all time.
template <typename T>
void BuildLayerEvents(
	const CDmeTypedLog<T>* pLog, CUtlVector<ActiveLayer_t<T>>& list, CLayerEventTree<T>& events, int baseLayer);

// The end of a listed layer's span: writes its end helper keys into the output and takes it off the active tree.
// Answers the time from which the keys of the layer now on top are copied.
template <typename T>
DmeTime_t RemoveLayerFromStack(bool trace, bool addHelperKeys, CDmeTypedLog<T>* pLog, const LayerEvent_t<T>& event,
	const CUtlVector<ActiveLayer_t<T>>& list, CActiveLayerTree<T>& active, CDmeTypedLogLayer<T>* pOutput);

// A value as the flattening traces print it.
template <typename T>
void FormatLogTraceValue(const T& value, char* pOut, std::size_t size);
