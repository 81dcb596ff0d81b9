// Flattening: merges every layer above a base layer into it, span by span between the layers' edges, keeping the keys
// of the layer on top in each span and, unless asked not to, helper keys at each edge. One undo step.
#include "dmelog_flatten.h"
#include "dmelog_undo.h"

#include <datamodel/datamodel.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
DmeTime_t Later(DmeTime_t t, int ticks)
{
	return DmeTime_t(t.GetTenthsOfMS() + ticks);
}

// Puts the undo switch back when the flattening ends, whichever way it ends.
class CUndoOffScope
{
public:
	CUndoOffScope() : m_bUndo(g_pDataModel->IsUndoEnabled()) { g_pDataModel->SetUndoEnabled(false); }
	~CUndoOffScope() { g_pDataModel->SetUndoEnabled(m_bUndo); }
	CUndoOffScope(const CUndoOffScope&) = delete;
	CUndoOffScope& operator=(const CUndoOffScope&) = delete;

private:
	bool m_bUndo;
};

// The curve type a copied key keeps: its own while its layer uses curve types, else the curve info's default.
template <typename T>
int CopiedCurveType(const CDmeTypedLogLayer<T>* pLayer, int key)
{
	const CDmeLog* pOwner = pLayer->GetOwnerLog();
	const CDmeCurveInfo* pCurveInfo = pOwner ? pOwner->GetCurveInfo() : nullptr;
	if (!pCurveInfo)
		return 0;
	return key < pLayer->CurveTypes().Count() ? pLayer->CurveTypes()[key] : pCurveInfo->GetDefaultCurveType();
}
// The keys a layer can give: a plain layer read from a file may hold fewer values than times.
template <typename T>
int UsableKeys(const CDmeTypedLogLayer<T>* pLayer)
{
	const int times = pLayer->GetKeyCount();
	return pLayer->IsCompressed() ? times : std::min(times, pLayer->Values().Count());
}
} // namespace

template <typename T>
DmeTime_t RemoveLayerFromStack(bool trace, bool addHelperKeys, CDmeTypedLog<T>* pLog, const LayerEvent_t<T>& event,
	const CUtlVector<ActiveLayer_t<T>>& list, CActiveLayerTree<T>& active, CDmeTypedLogLayer<T>* pOutput)
{
	const DmeTime_t t = event.Time;
	ActiveLayer_t<T>* pEntry = const_cast<ActiveLayer_t<T>*>(&list[event.ListIndex]);
	if (trace)
		Msg("removing layer %d from stack\n", pEntry->LayerIndex);

	const char* pLabel = trace ? "end" : nullptr;
	if (addHelperKeys && t != DMETIME_MAXTIME)
	{
		// The ending layer's own value at its last tick, then the value beneath one tick later.
		const T own = GetLayeredValue(list, t, event.ListIndex);
		pOutput->AddHelperKey(pLog, t, own, pLabel);
		if (active.Count() >= 2)
			pOutput->AddHelperKey(pLog, Later(t, 1), event.Value, pLabel);
	}

	const unsigned short node = active.Find(pEntry);
	if (node != active.InvalidIndex())
		active.RemoveAt(node);
	return active.Count() >= 2 && t != DMETIME_MAXTIME ? Later(t, 1) : t;
}

template <typename T>
void CDmeTypedLog<T>::FlattenLayers(float threshold, int flags, int baseLayer)
{
	if (baseLayer < 0 || GetNumLayers() - baseLayer - 1 <= 0)
		return;
	CDmeTypedLogLayer<T>* pBase = GetTypedLayer(baseLayer);
	if (!pBase)
		return;

	// Every listed layer needs two event nodes; a stack beyond what the 16-bit trees address is refused up front,
	// before anything (the undo history included) changes.
	const int nListed = CountLayersToFlatten(this, baseLayer);
	if (nListed > DMELOG_MAX_FLATTEN_LAYERS)
	{
		Warning("FlattenLayers: log \"%s\" would merge %d layers, more than the %d its layer trees can hold; the log "
				"is left unchanged\n",
			GetName(), nListed, DMELOG_MAX_FLATTEN_LAYERS);
		return;
	}

	if (g_pDataModel->IsUndoEnabledForElement(this))
		g_pDataModel->AddUndoElement(new CUndoFlattenLayers("FlattenLayers", this, threshold, flags, baseLayer));

	CUndoOffScope undoOff;
	CDmeTypedLogLayer<T>* pResult = CreateLayer<T>(nullptr);
	if (!pResult)
		return;
	pResult->SetOwnerLog(this);
	pResult->SetInfinite(pBase->IsLeftInfinite(), pBase->IsRightInfinite());

	const bool bHelperKeys = (flags & FLATTEN_NO_HELPER_KEYS) == 0;
	const bool bVerbose = (flags & FLATTEN_VERBOSE) != 0;
	const char* pStartLabel = bVerbose ? "start" : nullptr;

	CUtlVector<ActiveLayer_t<T>> list;
	list.EnsureCapacity(nListed);
	CLayerEventTree<T> events = MakeLayerEventTree<T>();
	events.EnsureCapacity(2 * nListed);
	CActiveLayerTree<T> active = MakeActiveLayerTree<T>();
	active.EnsureCapacity(nListed);
	BuildLayerEvents(this, list, events, baseLayer);

	if (bVerbose)
	{
		for (unsigned short i = events.FirstInorder(); i != events.InvalidIndex(); i = events.NextInorder(i))
		{
			const LayerEvent_t<T>& e = events[i];
			Msg("Event %u layer %i at time %i type %s\n", static_cast<unsigned>(i), e.ListIndex,
				e.Time.GetTenthsOfMS(), e.Type == 0 ? "start" : "end");
		}
	}

	// The walk keeps every key that changes the value at all.
	const float savedThreshold = CDmeTypedLogLayer<T>::s_threshold;
	CDmeTypedLogLayer<T>::s_threshold = 0.0f;

	// Where each listed layer's next copy may start: every key before it lies before the next event's time, which no
	// later copy starts before.
	std::vector<int> resume(list.Count(), 0);
	char valueText[256];
	DmeTime_t copyFrom = DMETIME_MINTIME;
	for (unsigned short e = events.FirstInorder(); e != events.InvalidIndex();)
	{
		const LayerEvent_t<T>& event = events[e];
		if (event.Type == 0)
		{
			ActiveLayer_t<T>* pEntry = &list[event.ListIndex];
			if (active.Find(pEntry) == active.InvalidIndex())
			{
				if (bVerbose)
					Msg("adding layer %d to stack\n", pEntry->LayerIndex);
				active.Insert(pEntry);
				if (bHelperKeys && event.Time != DMETIME_MINTIME)
				{
					if (active.Count() >= 2)
						pResult->AddHelperKey(this, Later(event.Time, -1), event.Value, pStartLabel);
					const T own = GetLayeredValue(list, event.Time, event.ListIndex);
					pResult->AddHelperKey(this, event.Time, own, pStartLabel);
				}
			}
			copyFrom = event.Time;
		}
		else
			copyFrom = RemoveLayerFromStack(bVerbose, bHelperKeys, this, event, list, active, pResult);

		const unsigned short next = events.NextInorder(e);
		if (next == events.InvalidIndex() || active.Count() == 0)
			break;
		const int copyUntil = events[next].Time.GetTenthsOfMS();

		// The keys of the layer on top, from copyFrom up to the next event.
		const ActiveLayer_t<T>* pTop = active[active.LastInorder()];
		const CDmeTypedLogLayer<T>* pLayer = pTop->Layer;
		const int listIndex = static_cast<int>(pTop - list.Base());
		const int keyCount = UsableKeys(pLayer);
		int key = resume[listIndex];
		int needed = -1; // the first key passed over that a later copy may still take
		for (; key < keyCount; ++key)
		{
			const int time = pLayer->GetKeyTime(key).GetTenthsOfMS();
			if (time < copyFrom.GetTenthsOfMS())
			{
				// An end step can resume one tick after an event on the same tick: such a key is not done with.
				if (needed < 0 && time >= copyUntil)
					needed = key;
				continue;
			}
			if (time >= copyUntil)
				break;
			const T value = pLayer->GetKeyValueAt(key);
			if (bVerbose)
			{
				FormatLogTraceValue(value, valueText, sizeof(valueText));
				Msg("Layer %d:  adding key at time %d [%d -> %d], value %s\n", pTop->LayerIndex, time,
					pTop->StartTime.GetTenthsOfMS(), pTop->EndTime.GetTenthsOfMS(), valueText);
			}
			pResult->SetKey(DmeTime_t(time), value, CopiedCurveType(pLayer, key), true);
		}
		resume[listIndex] = needed >= 0 ? needed : key;
		pResult->SetInfinite(pResult->IsLeftInfinite() || pLayer->IsLeftInfinite(),
			pResult->IsRightInfinite() || pLayer->IsRightInfinite());
		e = next;
	}

	CDmeTypedLogLayer<T>::s_threshold = savedThreshold;
	while (GetNumLayers() > baseLayer + 1)
	{
		const int before = GetNumLayers();
		RemoveTopLayer();
		if (GetNumLayers() == before)
			break; // a stack that refuses the removal (read-only) keeps its layers
	}
	pResult->RemoveRedundantKeys(threshold, true);
	pBase->CopyLayer(pResult);
	g_pDataModel->DestroyElement(pResult->GetHandle());
}

#define INSTANTIATE(T)                                                                                                 \
	template void CDmeTypedLog<T>::FlattenLayers(float, int, int);                                                     \
	template DmeTime_t RemoveLayerFromStack<T>(bool, bool, CDmeTypedLog<T>*, const LayerEvent_t<T>&,                  \
		const CUtlVector<ActiveLayer_t<T>>&, CActiveLayerTree<T>&, CDmeTypedLogLayer<T>*);
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
