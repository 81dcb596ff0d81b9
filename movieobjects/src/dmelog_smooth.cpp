// Smoothing the values of a layer (a moving window over keys, or three samples a time radius apart) and of every
// layer of a log, and the reduction of a layer to the keys that reproduce it within a tolerance.
//
// Both filters read the values as they were before the call and hand the new values to "values" in one swap, so one
// undo record covers the whole layer; times, curve types and the key count stay.
#include "dmelog_evalmath.h"

#include <movieobjects/dmelog.h>

namespace
{
DmeTime_t SaturatedTicks(int64 ticks)
{
	return DmeTime_t(static_cast<int32>(std::clamp<int64>(ticks, INT32_MIN, INT32_MAX)));
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::SmoothByKeyRadius(int radius)
{
	Decompress();
	// A negative radius would make an empty or negative window; it smooths as radius 0.
	radius = std::max(radius, 0);
	const int n = m_values.Count();
	CUtlVector<T> smoothed;
	smoothed.EnsureCapacityExact(n);
	const T* pValues = m_values.Base();
	for (int i = 0; i < n; ++i)
	{
		// The window is centred on the key and shrinks symmetrically towards both ends.
		const int h = std::min({i, n - 1 - i, radius});
		smoothed.AddToTail(dmelog::WindowAverage(pValues + i - h, 2 * h + 1));
	}
	m_values.SwapArray(smoothed);
}

template <typename T>
void CDmeTypedLogLayer<T>::SmoothByTimeRadius(DmeTime_t radius)
{
	Decompress();
	const int n = dmelog::UsableKeyCount(*this);
	// Values beyond the keys that every array holds stay as they are.
	CUtlVector<T> smoothed;
	smoothed.CopyArray(m_values.Base(), m_values.Count());
	if (n > 0)
	{
		const int64 r = radius.GetTenthsOfMS();
		const int64 first = m_times[0].GetTenthsOfMS();
		for (int i = 0; i < n; ++i)
		{
			const int64 t = m_times[i].GetTenthsOfMS();
			// Every lookup runs, also at the ends, so the search hint moves as it always does.
			const T a = t - r < first ? m_values[0] : GetValue(SaturatedTicks(t - r));
			const T b = GetValue(m_times[i]);
			const T c = GetValue(SaturatedTicks(t + r));
			if (i > 0 && i < n - 1)
				smoothed[i] = dmelog::ThreeSampleAverage(a, b, c);
		}
	}
	m_values.SwapArray(smoothed);
}

template <typename T>
void CDmeTypedLog<T>::SmoothLayersByKeyRadius(int radius)
{
	for (int i = 0; i < GetNumLayers(); ++i)
	{
		if (CDmeTypedLogLayer<T>* pLayer = GetTypedLayer(i))
			pLayer->SmoothByKeyRadius(radius);
	}
}

template <typename T>
void CDmeTypedLog<T>::SmoothLayersByTimeRadius(DmeTime_t radius)
{
	for (int i = 0; i < GetNumLayers(); ++i)
	{
		if (CDmeTypedLogLayer<T>* pLayer = GetTypedLayer(i))
			pLayer->SmoothByTimeRadius(radius);
	}
}

// Between two keys, keeps adding to the destination the key of this layer that the destination reproduces worst,
// then refines the left part before moving on to the right part, until every key lies within the tolerance. The
// left parts are kept on an explicit stack instead of the call stack, so a long layer cannot exhaust it; the order
// of the insertions, and so every error measured, is that of the recursive form.
template <typename T>
void CDmeTypedLogLayer<T>::SimplifyKeysRecursive(
	float squaredTolerance, int start, int end, CDmeTypedLogLayer<T>* pDestination) const
{
	if constexpr (!dmelog::HasSimplificationError<T>)
	{
		(void)squaredTolerance, (void)start, (void)end, (void)pDestination; // no error measure for this type
	}
	else
	{
		if (!pDestination || pDestination == this)
			return;
		const int n = dmelog::UsableKeyCount(*this);
		struct Range
		{
			int start, end;
		};
		CUtlVector<Range> pending;
		pending.AddToTail({std::max(start, -1), std::min(end, n)});
		while (pending.Count() > 0)
		{
			Range& range = pending[pending.Count() - 1];
			if (range.start + 1 >= range.end)
			{
				pending.RemoveMultipleFromTail(1);
				continue;
			}
			int best = range.start;
			float bestError = 0.0f;
			for (int j = range.start + 1; j < range.end; ++j)
			{
				const T value = GetKeyValueAt(j);
				const T reduced = pDestination->GetValue(m_times[j]);
				const float error = dmelog::SimplificationError(value, reduced);
				if (error >= bestError) // a tie goes to the later key
				{
					best = j;
					bestError = error;
				}
			}
			// No candidate measured (all errors NaN) would add the range's own start again and again.
			if (best == range.start || bestError <= squaredTolerance)
			{
				pending.RemoveMultipleFromTail(1);
				continue;
			}
			const DmeTime_t time = m_times[best];
			const T value = GetKeyValueAt(best);
			pDestination->Decompress();
			const int index = pDestination->FindOrAddKey(time, 0, value, 0);
			pDestination->m_times.Set(index, time);
			pDestination->m_values.Set(index, value);
			if (pDestination->IsUsingCurveTypes())
				pDestination->m_curvetypes.Set(index, 0);
			const int left = range.start;
			range.start = best; // the right part continues once the left part is done
			pending.AddToTail({left, best});
		}
	}
}

#define INSTANTIATE(T)                                                                                                 \
	template void CDmeTypedLogLayer<T>::SmoothByKeyRadius(int);                                                        \
	template void CDmeTypedLogLayer<T>::SmoothByTimeRadius(DmeTime_t);                                                 \
	template void CDmeTypedLog<T>::SmoothLayersByKeyRadius(int);                                                       \
	template void CDmeTypedLog<T>::SmoothLayersByTimeRadius(DmeTime_t);                                                \
	template void CDmeTypedLogLayer<T>::SimplifyKeysRecursive(float, int, int, CDmeTypedLogLayer<T>*) const;
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
