// Which key of the top layer, and which layers of the stack, concern a time; and the cheap key-state questions
// asked before a log's keys are read.
//
// A layer's span runs from its first key (the minimum time when left-infinite) to its last (the maximum time when
// right-infinite), both ends included; a side that needs a key and has none, or whose key time is the invalid time,
// leaves the layer without a span. An entry of "layers" that is no layer of the log's own type counts as missing.
#include "dmelog_evalmath.h"

#include <movieobjects/dmelog.h>

namespace
{
const CDmeLogLayer* LayerOfLogType(const CDmeLog& log, int index)
{
	const CDmeLogLayer* pLayer = log.GetLayer(index);
	return pLayer && pLayer->GetDataType() == log.GetDataType() ? pLayer : nullptr;
}

bool SpanHolds(const CDmeLogLayer& layer, DmeTime_t time)
{
	const DmeTime_t begin = layer.GetBeginTime();
	const DmeTime_t end = layer.GetEndTime();
	if (begin == DMETIME_INVALID || end == DMETIME_INVALID)
		return false;
	return !(time < begin) && !(end < time);
}
} // namespace

int CDmeLog::FindTopmostLayerAtTime(DmeTime_t time) const
{
	for (int i = GetTopLayerIndex(); i >= 0; --i)
	{
		const CDmeLogLayer* pLayer = LayerOfLogType(*this, i);
		if (pLayer && SpanHolds(*pLayer, time))
			return i;
	}
	return GetNumLayers() > 0 ? 0 : -1;
}

void CDmeLog::GatherLayersAtTime(DmeTime_t time, CUtlVector<int>& layers) const
{
	layers.RemoveAll();
	if (GetNumLayers() == 0)
		return;
	layers.AddToTail(0); // the base layer is listed whether it holds the time or not
	for (int i = 1; i < GetNumLayers(); ++i)
	{
		const CDmeLogLayer* pLayer = LayerOfLogType(*this, i);
		if (pLayer && SpanHolds(*pLayer, time))
			layers.AddToTail(i);
	}
}

bool CDmeLog::HasNoKeys() const
{
	for (int i = 0; i < GetNumLayers(); ++i)
	{
		const CDmeLogLayer* pLayer = LayerOfLogType(*this, i);
		if (pLayer && pLayer->GetKeyCount() > 0)
			return false; // a compressed layer keeps its times, so it counts too
	}
	return true;
}

template <typename T>
int CDmeTypedLog<T>::FindKeyWithinTolerance(DmeTime_t time, DmeTime_t tolerance)
{
	const CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer();
	if (!pTop)
		return -1;
	const CDmArrayVar<DmeTime_t>& times = pTop->Times();
	int lo = 0, hi = times.Count() - 1;
	int64 bestDistance = 0x7fffffff;
	int best = -1;
	while (lo <= hi)
	{
		const int mid = (lo + hi) >> 1;
		int64 d = int64(time.GetTenthsOfMS()) - times[mid].GetTenthsOfMS();
		if (d == 0)
			return mid; // exact, whatever the tolerance
		if (d > 0)
			lo = mid + 1;
		else
		{
			hi = mid - 1;
			d = -d;
		}
		if (d < bestDistance) // on a tie the key met first stays
		{
			bestDistance = d;
			best = mid;
		}
	}
	return bestDistance > tolerance.GetTenthsOfMS() ? -1 : best;
}

// Two values count as one by the type's rule: bytes, words and matrices bit for bit, Vec2D and Vec4D exactly,
// float, Vec3D and QAngle within s_threshold (QAngle as stored, no wrapping), rotations within s_threshold degrees.
// Keys are counted by their times and read through GetKeyValueAt, so a compressed layer that varies is no constant.
template <typename T>
bool CDmeTypedLogLayer<T>::HasSingleValue() const
{
	const int n = dmelog::UsableKeyCount(*this);
	if (n != 2)
		return n < 2;
	const T first = GetKeyValueAt(0);
	const T second = GetKeyValueAt(1);
	return dmelog::ValuesCountAsEqual(first, second, s_threshold);
}

#define INSTANTIATE(T)                                                                                                 \
	template int CDmeTypedLog<T>::FindKeyWithinTolerance(DmeTime_t, DmeTime_t);                                        \
	template bool CDmeTypedLogLayer<T>::HasSingleValue() const;
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
