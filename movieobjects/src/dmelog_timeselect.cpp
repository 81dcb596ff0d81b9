// Working sampled values into a layer over a time selection (linear falloffs, the hold at the given weight), and the
// extra sample times that curved falloffs need.
#include <movieobjects/dmelog.h>

#include "dmelog_blend.h"
#include "dmelog_evalmath.h"
#include "dmelog_keys_align.h"

#include <algorithm>

namespace
{
// (t - start) / (end - start) in single precision, 0 for an empty range; ticks differ in 64 bits, so the open ends
// of a selection do not overflow.
float FractionOfSpan(int64 t, int64 start, int64 end)
{
	if (start == end)
		return 0.0f;
	return static_cast<float>(t - start) / static_cast<float>(end - start);
}
} // namespace

void AddResampleTimes(CUtlVector<DmeTime_t>& times, int startIndex, DmeTime_t start, DmeTime_t end, DmeTime_t interval)
{
	const int64 step = interval.GetTenthsOfMS();
	const int64 stop = end.GetTenthsOfMS();
	int64 g = int64(start.GetTenthsOfMS()) + step;
	// A step of no length (or backwards) would never reach the end.
	if (step <= 0 || g >= stop)
		return;
	const int n = times.Count();
	startIndex = std::clamp(startIndex, 0, n);

	CUtlVector<DmeTime_t> merged;
	merged.EnsureCapacity(static_cast<int>(std::min<int64>(n + 2 + (stop - g) / step, INT32_MAX / 8)));
	for (int i = 0; i < startIndex; ++i)
		merged.AddToTail(times[i]);
	int i = startIndex;
	while (g < stop || (i < n && times[i].GetTenthsOfMS() < stop))
	{
		// On a tie the generated time goes first.
		if (g < stop && (i >= n || g <= times[i].GetTenthsOfMS()))
		{
			merged.AddToTail(DmeTime_t(static_cast<int32>(g)));
			g += step;
		}
		else
			merged.AddToTail(times[i++]);
	}
	for (; i < n; ++i)
		merged.AddToTail(times[i]);
	times.Swap(merged);
}

template <typename T>
void CDmeTypedLogLayer<T>::BlendValuesUsingTimeSelection(const DmeTime_t selectionTimes[4],
	const CUtlVector<DmeTime_t>& sampleTimes, const TypedAttributeValue& sampleValues, float weight, int componentMask)
{
	static const CUtlVector<T> s_NoValues;
	const CUtlVector<T>& values = sampleValues.GetType() == DmeLogTypeInfo<T>::ARRAY_TYPE
		? sampleValues.As<CUtlVector<T>>()
		: s_NoValues;
	BlendTypedValuesUsingTimeSelection(selectionTimes, sampleTimes, values, weight, componentMask);
}

template <typename T>
void CDmeTypedLogLayer<T>::BlendTypedValuesUsingTimeSelection(const DmeTime_t selectionTimes[4],
	const CUtlVector<DmeTime_t>& sampleTimes, const CUtlVector<T>& sampleValues, float weight, int componentMask)
{
	// A short value list pairs with the first times only.
	const int ns = std::min(sampleTimes.Count(), sampleValues.Count());
	if (m_times.Count() == 0 || ns == 0)
		return;
	// Keys are read by index below: a compressed layer has no values to read.
	Decompress();
	// The merged keys replace a stretch in place: every array must hold one entry per key, or times without values
	// would keep places among the merged keys and new keys would lose their values and curve types.
	const bool bCurves = IsUsingCurveTypes();
	AlignKeyArrays(m_times, m_values, m_curvetypes, bCurves);
	const int n = m_times.Count();
	if (n == 0)
		return;

	const int64 t0 = selectionTimes[0].GetTenthsOfMS(), t1 = selectionTimes[1].GetTenthsOfMS();
	const int64 t2 = selectionTimes[2].GetTenthsOfMS(), t3 = selectionTimes[3].GetTenthsOfMS();
	int c = FindKey(selectionTimes[0]);
	if (c < 0 || m_times[c].GetTenthsOfMS() < t0)
		++c;

	// Curve types follow their keys; new keys take the default curve type.
	const int defaultCurveType = bCurves ? GetDefaultCurveType() : 0;
	CUtlVector<DmeTime_t> mergedTimes;
	CUtlVector<T> mergedValues;
	CUtlVector<int> mergedCurveTypes;
	mergedTimes.EnsureCapacity(ns);
	mergedValues.EnsureCapacity(ns);

	// A walk that has run out is told apart by its index, not by its time: the latest time is a valid key time.
	constexpr int64 END = INT32_MAX;
	int j = c, l = 0;
	for (;;)
	{
		const bool bKey = j < n, bSample = l < ns;
		if (!bKey && !bSample)
			break;
		const int64 h = bKey ? m_times[j].GetTenthsOfMS() : END;
		const int64 s = bSample ? sampleTimes[l].GetTenthsOfMS() : END;
		// Which of the two the time m belongs to: a sample without a key, a key without a sample, or both.
		const bool bSampleOnly = bSample && (!bKey || s < h);
		const bool bKeyOnly = bKey && (!bSample || h < s);
		const int64 m = bSampleOnly ? s : h;
		if (m >= t0)
		{
			if (m > t3)
				break;
			float w = weight;
			if (m < t1)
				w = weight * FractionOfSpan(m, t0, t1);
			else if (m > t2)
				w = weight * FractionOfSpan(m, t3, t2);
			const DmeTime_t time(static_cast<int32>(m));
			const T layerValue = bSampleOnly ? GetValue(time) : m_values[j];
			T sampleValue = layerValue;
			if constexpr (dmelog::IsInterpolable<T>)
			{
				if (bKeyOnly)
				{
					if (l == 0)
						sampleValue = sampleValues[0];
					else if (l == ns)
						sampleValue = sampleValues[ns - 1];
					else
					{
						const float f = FractionOfSpan(m, sampleTimes[l - 1].GetTenthsOfMS(), sampleTimes[l].GetTenthsOfMS());
						sampleValue = dmelog::Mix(sampleValues[l - 1], sampleValues[l], f, 7);
					}
				}
				else
					sampleValue = sampleValues[l];
			}
			mergedTimes.AddToTail(time);
			mergedValues.AddToTail(dmelog::Mix(layerValue, sampleValue, w, componentMask));
			if (bCurves)
				mergedCurveTypes.AddToTail(bSampleOnly ? defaultCurveType : m_curvetypes[j]);
		}
		if (!bSampleOnly)
			++j;
		if (!bKeyOnly)
			++l;
	}

	const int consumed = j - c;
	const int count = mergedTimes.Count();
	ReplaceArrayRange(m_times, c, consumed, mergedTimes.Base(), count);
	ReplaceArrayRange(m_values, c, consumed, mergedValues.Base(), count);
	if (bCurves)
		ReplaceArrayRange(m_curvetypes, c, consumed, mergedCurveTypes.Base(), count);
}

#define DME_LOG_TIMESELECT_INSTANTIATE(T)                                                                              \
	template void CDmeTypedLogLayer<T>::BlendValuesUsingTimeSelection(                                                 \
		const DmeTime_t[4], const CUtlVector<DmeTime_t>&, const TypedAttributeValue&, float, int);                     \
	template void CDmeTypedLogLayer<T>::BlendTypedValuesUsingTimeSelection(                                            \
		const DmeTime_t[4], const CUtlVector<DmeTime_t>&, const CUtlVector<T>&, float, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_TIMESELECT_INSTANTIATE)
#undef DME_LOG_TIMESELECT_INSTANTIATE
