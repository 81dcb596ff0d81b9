// Per-instance overrides of up to eight polygon-mesh data streams, kept by a node that shows an instance of a
// mesh; the instance render data watches the change counter.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CPolygonMeshInstanceStreams
{
public:
	static constexpr int MAX_STREAMS = 8;
	// Stream kinds the callers use: values applied to vertices, values applied to face corners.
	static constexpr int KIND_VERTEX = 0;
	static constexpr int KIND_FACE_VERTEX = 1;

	int GetChangeCounter() const { return m_nChangeCounter; }
	int GetElementCount() const { return m_nElementCount; }

	// The values of the slot with this id and kind; null when there is none.
	const float* FindStreamValues(uint16 nStreamId, int nKind) const;
	// Appends, in slot order, the id (and a pointer to the values) of every used slot of the kind.
	void CollectStreams(int nKind, CUtlVector<uint16>& outIds, CUtlVector<const float*>* pOutValues) const;
	// Resizes every used slot to its component count x count floats; the counter rises when the count changes.
	void SetElementCount(int nCount);
	// Claims a slot (the first free one for a new id and kind, which starts with zeros for every element) and takes
	// the values when floatCount matches component count x element count; values may be null (the slot is only sized).
	void SetStreamValues(uint16 nStreamId, int nKind, const float* pValues, int nFloatCount);
	void RemoveStream(uint16 nStreamId, int nKind);

private:
	struct Slot_t
	{
		uint16 m_nStreamId = 0xFFFF;
		int32 m_nKind = -1;
		CUtlVector<float> m_Values;
	};
	int FindSlot(uint16 nStreamId, int nKind) const;

	int32 m_nElementCount = 0;
	Slot_t m_Slots[MAX_STREAMS];
	int32 m_nChangeCounter = 0;
};
