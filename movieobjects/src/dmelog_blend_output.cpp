// Blends of a log's layers written key by key into an output layer over a time selection: two layers, three layers
// (a base moved toward the mix of two others), and the top layer faded into a lower one.
#include <movieobjects/dmelog.h>

#include "dmelog_blend.h"
#include "dmelog_evalmath.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

#include <algorithm>
#include <initializer_list>

namespace
{
DmeTime_t OffsetTime(DmeTime_t t, int64 ticks)
{
	const int64 v = int64(t.GetTenthsOfMS()) + ticks;
	return DmeTime_t(static_cast<int32>(std::clamp<int64>(v, INT32_MIN, INT32_MAX)));
}
DmeTime_t OffsetTime(DmeTime_t t, DmeTime_t offset)
{
	return OffsetTime(t, int64(offset.GetTenthsOfMS()));
}

bool IsEditingPhase()
{
	return !g_pDmElementFramework || g_pDmElementFramework->GetPhase() == DM_PHASE_EDITING;
}

// The keys a blend writes among the output's keys (StoreKey one after the other), merged in one pass when they are
// all known: stored one by one, each key that falls between keys already written shifts every key after it, a cost
// that grows with the square of the keys when the inputs' keys interleave. An output that is also an input is read
// between the writes, so there each key is stored at once, as it is written.
template <typename T>
class CKeyWrites
{
public:
	CKeyWrites(CDmeTypedLogLayer<T>* pOutput, std::initializer_list<const CDmeTypedLogLayer<T>*> inputs)
		: m_pOutput(pOutput), m_bDeferred(std::find(inputs.begin(), inputs.end(), pOutput) == inputs.end())
	{
	}
	void Store(DmeTime_t time, const T& value)
	{
		if (!m_bDeferred)
		{
			m_pOutput->StoreKey(time, value, 0, false);
			return;
		}
		m_Times.AddToTail(time);
		m_Values.AddToTail(value);
	}
	void Finish()
	{
		m_pOutput->StoreKeys(m_Times, m_Values);
		m_Times.RemoveAll();
		m_Values.RemoveAll();
	}

private:
	CDmeTypedLogLayer<T>* m_pOutput;
	bool m_bDeferred;
	CUtlVector<DmeTime_t> m_Times;
	CUtlVector<T> m_Values;
};

template <typename T>
const CDmeTypedLogLayer<T>* AsTyped(const CDmeLogLayer* pLayer)
{
	return pLayer && pLayer->IsA(CDmeTypedLogLayer<T>::GetStaticTypeSymbol())
		? static_cast<const CDmeTypedLogLayer<T>*>(pLayer)
		: nullptr;
}
} // namespace

template <typename T>
void CDmeTypedLog<T>::BlendTwoLayers(const CDmeLogLayer* pFirst, const CDmeLogLayer* pSecond, CDmeLogLayer* pOutput,
	const LogTimeSelection& selection, bool includeFirstKeys, bool useFalloff, bool addSelectionKeys, DmeTime_t offset)
{
	const CDmeTypedLogLayer<T>* a = AsTyped<T>(pFirst);
	const CDmeTypedLogLayer<T>* b = AsTyped<T>(pSecond);
	auto* out = const_cast<CDmeTypedLogLayer<T>*>(AsTyped<T>(pOutput));
	if (!a || !b || !out)
		return;
	const int mask = selection.ComponentMask;
	const DmeTime_t* sel = selection.SelectionTimes;
	auto fraction = [&](DmeTime_t t) { return selection.Amount * (useFalloff ? selection.WeightAtTime(t) : 1.0f); };

	if (includeFirstKeys)
	{
		const int n = dmelog::UsableKeyCount(*a);
		for (int i = 0; i < n; ++i)
		{
			const DmeTime_t t = a->GetKeyTime(i);
			if (t < sel[0])
				continue;
			if (sel[3] < t)
				break;
			const T first = a->GetKeyValueAt(i);
			const T value = dmelog::Mix(first, b->GetValue(t), fraction(t), mask);
			out->SetKey(OffsetTime(t, offset), value, 0, false);
		}
	}
	CKeyWrites<T> writes(out, {a, b});
	const int n = dmelog::UsableKeyCount(*b);
	for (int j = 0; j < n; ++j)
	{
		const DmeTime_t t = b->GetKeyTime(j);
		const DmeTime_t u = OffsetTime(t, offset);
		if (u < sel[0])
			continue;
		if (sel[3] < u)
			break;
		const T first = a->GetValue(t);
		writes.Store(u, dmelog::Mix(first, b->GetKeyValueAt(j), fraction(u), mask));
	}
	writes.Finish();
	if (IsEditingPhase())
		out->RemoveRedundantKeys(selection.Threshold, false);
	if (addSelectionKeys)
	{
		for (int k = 0; k < 4; ++k)
		{
			const DmeTime_t u = sel[k];
			const DmeTime_t s = OffsetTime(u, -int64(offset.GetTenthsOfMS()));
			const T first = a->GetValue(s);
			const T value = dmelog::Mix(first, b->GetValue(s), fraction(u), mask);
			out->StoreKey(u, value, 0, false);
		}
	}
	// Without a live base layer there is nothing to take the unselected components from.
	if (mask != 7)
		RestoreUnmaskedComponents<T>(out, GetTypedLayer(0), mask);
}

template <typename T>
void CDmeTypedLog<T>::BlendThreeLayers(const CDmeLogLayer* pBase, const CDmeLogLayer* pB, const CDmeLogLayer* pC,
	CDmeLogLayer* pOutput, const LogTimeSelection& selection, bool includeBaseKeys, DmeTime_t offset)
{
	const CDmeTypedLogLayer<T>* p = AsTyped<T>(pBase);
	const CDmeTypedLogLayer<T>* b = AsTyped<T>(pB);
	const CDmeTypedLogLayer<T>* c = AsTyped<T>(pC);
	auto* out = const_cast<CDmeTypedLogLayer<T>*>(AsTyped<T>(pOutput));
	if (!p || !b || !c || !out)
		return;
	const int mask = selection.ComponentMask;
	const DmeTime_t* sel = selection.SelectionTimes;
	// B and C mix by the amount over every component; the base moves toward that mix by the weight alone.
	auto combine = [&](const T& pv, const T& bv, const T& cv, DmeTime_t t) {
		return dmelog::Mix(pv, dmelog::Mix(bv, cv, selection.Amount, 7), selection.WeightAtTime(t), mask);
	};

	if (includeBaseKeys)
	{
		const int n = dmelog::UsableKeyCount(*p);
		for (int i = 0; i < n; ++i)
		{
			const DmeTime_t t = p->GetKeyTime(i);
			if (t < sel[0])
				continue;
			if (sel[3] < t)
				break;
			const T pv = p->GetKeyValueAt(i);
			const T bv = b->GetValue(t);
			const T cv = c->GetValue(t);
			out->SetKey(OffsetTime(t, offset), combine(pv, bv, cv, t), 0, false);
		}
	}
	CKeyWrites<T> writes(out, {p, b, c});
	for (int which = 0; which < 2; ++which)
	{
		const CDmeTypedLogLayer<T>* keyed = which == 0 ? b : c;
		const int n = dmelog::UsableKeyCount(*keyed);
		for (int k = 0; k < n; ++k)
		{
			const DmeTime_t t = keyed->GetKeyTime(k);
			const DmeTime_t u = OffsetTime(t, offset);
			if (u < sel[0])
				continue;
			if (sel[3] < u)
				break;
			const T pv = p->GetValue(t);
			const T own = keyed->GetKeyValueAt(k);
			const T other = (which == 0 ? c : b)->GetValue(t);
			writes.Store(u, which == 0 ? combine(pv, own, other, u) : combine(pv, other, own, u));
		}
	}
	writes.Finish();
	if (mask != 7)
		RestoreUnmaskedComponents<T>(out, GetTypedLayer(0), mask);
	if (IsEditingPhase())
		out->RemoveRedundantKeys(selection.Threshold, false);
}

template <typename T>
void CDmeTypedLog<T>::BlendTopLayerWithLayer(const LogTimeSelection& selection, int layerIndex)
{
	const int n = m_Layers.Count();
	if (n < 2 || layerIndex >= n - 1 || selection.ResampleInterval.GetTenthsOfMS() < 0)
		return;
	CDmeTypedLogLayer<T>* pTop = GetTypedLayer(n - 1);
	CDmeTypedLogLayer<T>* pLower = GetTypedLayer(layerIndex);
	if (!pTop || !pLower)
		return;
	// The blend goes through a layer of no log and no file, then replaces the top layer's keys at once.
	CDmeTypedLogLayer<T>* pScratch = CreateElement<T>(DmeLogTypeInfo<T>::LOG_NAME, DMFILEID_INVALID);
	if (!pScratch)
		return;
	BlendTwoLayers(pLower, pTop, pScratch, selection, true, true, true, DmeTime_t(0));
	pTop->CopyLayer(pScratch);
	g_pDataModel->DestroyElement(pScratch->GetHandle());
}

#define DME_LOG_BLEND_OUTPUT_INSTANTIATE(T)                                                                            \
	template void CDmeTypedLog<T>::BlendTwoLayers(const CDmeLogLayer*, const CDmeLogLayer*, CDmeLogLayer*,             \
		const LogTimeSelection&, bool, bool, bool, DmeTime_t);                                                         \
	template void CDmeTypedLog<T>::BlendThreeLayers(const CDmeLogLayer*, const CDmeLogLayer*, const CDmeLogLayer*,     \
		CDmeLogLayer*, const LogTimeSelection&, bool, DmeTime_t);                                                      \
	template void CDmeTypedLog<T>::BlendTopLayerWithLayer(const LogTimeSelection&, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_BLEND_OUTPUT_INSTANTIATE)
#undef DME_LOG_BLEND_OUTPUT_INSTANTIATE
