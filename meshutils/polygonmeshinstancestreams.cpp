// Per-instance stream overrides of a polygon mesh.
#include <meshutils/polygonmeshinstancestreams.h>

#include <algorithm>
#include <cstring>

namespace
{
// Components per stream type (low byte of the id): float, Vec2D, Vec3D, Vec4D, int.
int ComponentCountOfId(uint16 nStreamId)
{
	static constexpr int s_Components[5] = {1, 2, 3, 4, 1};
	const int nType = nStreamId & 0xFF;
	return nType < 5 ? s_Components[nType] : 0;
}
} // namespace

int CPolygonMeshInstanceStreams::FindSlot(uint16 nStreamId, int nKind) const
{
	for (int i = 0; i < MAX_STREAMS; ++i)
	{
		if (m_Slots[i].m_nKind != -1 && m_Slots[i].m_nStreamId == nStreamId && m_Slots[i].m_nKind == nKind)
			return i;
	}
	return -1;
}

const float* CPolygonMeshInstanceStreams::FindStreamValues(uint16 nStreamId, int nKind) const
{
	const int i = FindSlot(nStreamId, nKind);
	return i < 0 ? nullptr : m_Slots[i].m_Values.Base();
}

void CPolygonMeshInstanceStreams::CollectStreams(int nKind, CUtlVector<uint16>& outIds,
	CUtlVector<const float*>* pOutValues) const
{
	for (const Slot_t& slot : m_Slots)
	{
		if (slot.m_nKind == -1 || slot.m_nKind != nKind)
			continue;
		outIds.AddToTail(slot.m_nStreamId);
		if (pOutValues)
			pOutValues->AddToTail(slot.m_Values.Base());
	}
}

void CPolygonMeshInstanceStreams::SetElementCount(int nCount)
{
	if (nCount == m_nElementCount)
		return;
	m_nElementCount = nCount;
	for (Slot_t& slot : m_Slots)
	{
		if (slot.m_nKind == -1)
			continue;
		const int nFloats = ComponentCountOfId(slot.m_nStreamId) * (nCount > 0 ? nCount : 0);
		if (nFloats > slot.m_Values.Count())
			slot.m_Values.AddMultipleToTail(nFloats - slot.m_Values.Count());
		else
			slot.m_Values.RemoveMultipleFromTail(slot.m_Values.Count() - nFloats);
	}
	++m_nChangeCounter;
}

void CPolygonMeshInstanceStreams::SetStreamValues(uint16 nStreamId, int nKind, const float* pValues, int nFloatCount)
{
	int i = FindSlot(nStreamId, nKind);
	if (i < 0)
	{
		for (int k = 0; k < MAX_STREAMS && i < 0; ++k)
		{
			if (m_Slots[k].m_nKind == -1)
				i = k;
		}
		if (i < 0)
			return;
		m_Slots[i].m_nStreamId = nStreamId;
		m_Slots[i].m_nKind = nKind;
		// Readers get the values by pointer alone, so a used slot holds a value for every element from the start,
		// also when the values offered below are refused.
		CUtlVector<float>& claimed = m_Slots[i].m_Values;
		claimed.SetCount(std::max(0, ComponentCountOfId(nStreamId) * m_nElementCount));
		std::fill(claimed.begin(), claimed.end(), 0.0f);
	}
	if (nFloatCount != ComponentCountOfId(nStreamId) * m_nElementCount)
		return;
	// Without values the slot is only sized: what it held stays.
	CUtlVector<float>& values = m_Slots[i].m_Values;
	if (pValues)
		values.CopyArray(pValues, nFloatCount > 0 ? nFloatCount : 0);
	else
		values.SetCount(nFloatCount > 0 ? nFloatCount : 0);
	++m_nChangeCounter;
}

void CPolygonMeshInstanceStreams::RemoveStream(uint16 nStreamId, int nKind)
{
	const int i = FindSlot(nStreamId, nKind);
	if (i < 0)
		return;
	m_Slots[i].m_Values.Purge();
	m_Slots[i].m_nStreamId = 0xFFFF;
	m_Slots[i].m_nKind = -1;
	++m_nChangeCounter;
}
