// Filling an output layer with a base layer blended toward a target layer inside a time selection: the base keys
// outside the selection are copied, every key time of either layer inside it (and resample times in curved falloffs)
// gets the mix by the selection weight times the amount, and the four selection bounds get keys of their own.
#include <movieobjects/dmelog.h>

#include "dmelog_blend.h"
#include "dmelog_evalmath.h"

#include <datamodel/dmelementframework.h>
#include <plinth0/profscope.h>

#include <algorithm>
#include <type_traits>

namespace
{
DmeTime_t ClampedTicks(int64 ticks)
{
	return DmeTime_t(static_cast<int32>(std::clamp<int64>(ticks, INT32_MIN + 1, INT32_MAX)));
}

// The blend at full weight: only the components the mask selects take the target; the stepping types and the
// whole-value types take it for any non-zero mask.
template <typename T>
T FullWeightMix(const T& base, const T& target, int mask)
{
	if constexpr (std::is_same_v<T, Vec3D<float>>)
	{
		T out;
		for (int c = 0; c < 3; ++c)
			out[c] = (mask & (1 << c)) ? target[c] : base[c];
		return out;
	}
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
	{
		// The round trip through Euler angles happens also when every bit is set.
		QuaternionStorage out;
		MergeRotationAxes(out, base, target, mask);
		return out;
	}
	else
		return mask != 0 ? target : base;
}
} // namespace

template <typename T>
void CDmeTypedLog<T>::BlendLayersUsingTimeSelection(
	const LogTimeSelection& selection, CDmeLogLayer* pBaseLayer, CDmeLogLayer* pTargetLayer, CDmeLogLayer* pOutputLayer)
{
	ZPROF_SCOPE("CDmeTypedLog< T >::BlendLayersUsingTimeSelection");
	const CUtlSymbolLarge layerType = CDmeTypedLogLayer<T>::GetStaticTypeSymbol();
	if (!pBaseLayer || !pTargetLayer || !pOutputLayer || !pBaseLayer->IsA(layerType) || !pTargetLayer->IsA(layerType) ||
		!pOutputLayer->IsA(layerType))
		return;
	auto* pBase = static_cast<CDmeTypedLogLayer<T>*>(pBaseLayer);
	auto* pTarget = static_cast<CDmeTypedLogLayer<T>*>(pTargetLayer);
	auto* pOutput = static_cast<CDmeTypedLogLayer<T>*>(pOutputLayer);

	const DmeTime_t* sel = selection.SelectionTimes;
	const int64 t1 = sel[1].GetTenthsOfMS(), t2 = sel[2].GetTenthsOfMS();
	// start lies strictly before the hold and end strictly after it, also without falloffs.
	const DmeTime_t start = ClampedTicks(std::min<int64>(sel[0].GetTenthsOfMS(), t1 - 1));
	const DmeTime_t end = ClampedTicks(std::max<int64>(t2 + 1, sel[3].GetTenthsOfMS()));
	auto weightAt = [&selection](DmeTime_t t) { return selection.WeightAtTime(t) * selection.Amount; };

	const int nBase = dmelog::UsableKeyCount(*pBase);
	const int nTarget = dmelog::UsableKeyCount(*pTarget);
	CUtlVector<DmeTime_t> times;
	CUtlVector<T> values;
	times.EnsureCapacity(nBase + nTarget);
	values.EnsureCapacity(nBase + nTarget);

	// Head: the base keys up to start, as stored.
	int b = 0;
	for (; b < nBase && !(start < pBase->GetKeyTime(b)); ++b)
	{
		times.AddToTail(pBase->GetKeyTime(b));
		values.AddToTail(pBase->GetKeyValueAt(b));
	}
	const int head = b;

	// Merge of the key times inside the selection; a time both layers hold is listed twice, the base one first.
	int g = pTarget->FindKey(start) + 1;
	g = std::min(g, nTarget);
	constexpr int64 EXHAUSTED = INT32_MAX;
	const int64 stop = end.GetTenthsOfMS();
	for (;;)
	{
		const int64 a = b < nBase ? pBase->GetKeyTime(b).GetTenthsOfMS() : EXHAUSTED;
		const int64 t = g < nTarget ? pTarget->GetKeyTime(g).GetTenthsOfMS() : EXHAUSTED;
		if (!(a < stop || t < stop))
			break;
		if (t < a)
		{
			times.AddToTail(DmeTime_t(static_cast<int32>(t)));
			++g;
		}
		else
		{
			times.AddToTail(DmeTime_t(static_cast<int32>(a)));
			++b;
		}
	}

	// Curved falloffs are sampled more densely; straight ones blend linearly between the keys already.
	constexpr int LINEAR = 6;
	if (selection.FalloffInCurveType != LINEAR)
		AddResampleTimes(times, head, start, sel[1], selection.ResampleInterval);
	if (selection.FalloffOutCurveType != LINEAR)
	{
		int holdCount = times.Count();
		while (holdCount > 0 && sel[2] < times[holdCount - 1])
			--holdCount;
		AddResampleTimes(times, holdCount, sel[2], end, selection.ResampleInterval);
	}

	for (int i = head; i < times.Count(); ++i)
	{
		const float w = weightAt(times[i]);
		const T target = pTarget->GetValue(times[i]);
		const T base = pBase->GetValue(times[i]);
		values.AddToTail(w < 1.0f ? dmelog::Mix(base, target, w, selection.ComponentMask)
								  : FullWeightMix(base, target, selection.ComponentMask));
	}

	// Tail: the base keys from end on, as stored.
	for (; b < nBase; ++b)
	{
		times.AddToTail(pBase->GetKeyTime(b));
		values.AddToTail(pBase->GetKeyValueAt(b));
	}

	pOutput->Decompress();
	pOutput->SetAllKeys(times, values);
	if (!g_pDmElementFramework || g_pDmElementFramework->GetPhase() == DM_PHASE_EDITING)
		pOutput->RemoveRedundantKeys(selection.Threshold, false);

	const DmeTime_t stamps[4] = {start, sel[1], sel[2], end};
	for (const DmeTime_t time : stamps)
	{
		const float w = weightAt(time);
		const T target = pTarget->GetValue(time);
		const T base = pBase->GetValue(time);
		const T value = dmelog::Mix(base, target, w, selection.ComponentMask);
		pOutput->Decompress();
		const int index = pOutput->FindOrAddKey(time, 0, value, 0);
		if (index < 0)
			continue;
		pOutput->m_times.Set(index, time);
		pOutput->m_values.Set(index, value);
		if (pOutput->IsUsingCurveTypes())
			pOutput->m_curvetypes.Set(index, 0);
	}
}

#define DME_LOG_BLEND_INSTANTIATE(T)                                                                                   \
	template void CDmeTypedLog<T>::BlendLayersUsingTimeSelection(                                                      \
		const LogTimeSelection&, CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*);
DME_LOG_FOR_EACH_TYPE(DME_LOG_BLEND_INSTANTIATE)
#undef DME_LOG_BLEND_INSTANTIATE
