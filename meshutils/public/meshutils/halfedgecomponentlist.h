// One kind of polygon-mesh component: a dense array of live records, one slot per index ever issued, and a
// free list of slots (reused oldest first, serial advanced on every free).
#pragma once

#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlvector.h>

struct ComponentSlot_t
{
	int32 m_nRecordIndex = -1; // -1 while the slot is free
	uint32 m_nHandle = 0;      // in use: own index and serial; free: next free slot and serial
	const void* m_pList = nullptr;
};

// T carries its own slot index in m_nSlot so a record moved inside the dense array can repoint its slot.
template <class T>
class CHalfEdgeComponentList
{
public:
	int Count() const { return m_Records.Count(); }
	int SlotCount() const { return m_Slots.Count(); }

	bool IsValid(const ComponentHandleWithListPointer_t& h) const
	{
		const uint32 nIndex = h.m_nHandle & POLYGONMESH_INDEX_MASK;
		if (nIndex == POLYGONMESH_INDEX_MASK || nIndex >= static_cast<uint32>(m_Slots.Count()))
			return false;
		const ComponentSlot_t& slot = m_Slots[static_cast<int>(nIndex)];
		return slot.m_nHandle == h.m_nHandle && slot.m_nRecordIndex != -1;
	}
	T* Get(const ComponentHandleWithListPointer_t& h) { return IsValid(h) ? &m_Records[m_Slots[h.GetIndex()].m_nRecordIndex] : nullptr; }
	const T* Get(const ComponentHandleWithListPointer_t& h) const
	{
		return IsValid(h) ? &m_Records[m_Slots[h.GetIndex()].m_nRecordIndex] : nullptr;
	}
	// Unchecked access for handles already validated.
	T& Record(const ComponentHandleWithListPointer_t& h) { return m_Records[m_Slots[h.GetIndex()].m_nRecordIndex]; }
	const T& Record(const ComponentHandleWithListPointer_t& h) const { return m_Records[m_Slots[h.GetIndex()].m_nRecordIndex]; }
	// -1 for a handle that is not valid here.
	int RecordIndex(const ComponentHandleWithListPointer_t& h) const { return IsValid(h) ? m_Slots[h.GetIndex()].m_nRecordIndex : -1; }
	ComponentHandleWithListPointer_t HandleOfRecord(int nRecord) const
	{
		const ComponentSlot_t& slot = m_Slots[m_Records[nRecord].m_nSlot];
		return {slot.m_nHandle, slot.m_pList};
	}
	ComponentHandleWithListPointer_t HandleOfSlot(int nSlot) const { return {m_Slots[nSlot].m_nHandle, m_Slots[nSlot].m_pList}; }
	bool IsSlotInUse(int nSlot) const { return nSlot >= 0 && nSlot < m_Slots.Count() && m_Slots[nSlot].m_nRecordIndex != -1; }

	// A new record (fields left to the caller apart from its slot); the invalid handle when the list is full.
	ComponentHandleWithListPointer_t AllocateComponent()
	{
		if (m_Records.Count() >= POLYGONMESH_MAX_RECORDS)
			return ComponentHandleWithListPointer_t{};
		const int nRecord = m_Records.AddToTail();
		int nSlot;
		if (m_nFreeHead == POLYGONMESH_INVALID_INDEX || m_nFreeHead >= m_Slots.Count())
		{
			nSlot = m_Slots.AddToTail();
			m_Slots[nSlot].m_nHandle = static_cast<uint32>(nSlot);
			m_Slots[nSlot].m_pList = this;
		}
		else
		{
			nSlot = m_nFreeHead;
			ComponentSlot_t& slot = m_Slots[nSlot];
			m_nFreeHead = static_cast<int>(slot.m_nHandle & POLYGONMESH_INDEX_MASK);
			if (m_nFreeHead == POLYGONMESH_INVALID_INDEX)
				m_nFreeHead = m_nFreeTail = POLYGONMESH_INVALID_INDEX;
			slot.m_nHandle = (slot.m_nHandle & ~POLYGONMESH_INDEX_MASK) | static_cast<uint32>(nSlot);
		}
		m_Slots[nSlot].m_nRecordIndex = nRecord;
		m_Records[nRecord].m_nSlot = nSlot;
		return {m_Slots[nSlot].m_nHandle, m_Slots[nSlot].m_pList};
	}

	// Reserves room for n more, then allocates n one after another.
	void AllocateComponents(int n, ComponentHandleWithListPointer_t* pOut)
	{
		Reserve(m_Records.Count() + n);
		for (int i = 0; i < n; ++i)
		{
			const ComponentHandleWithListPointer_t h = AllocateComponent();
			if (pOut)
				pOut[i] = h;
		}
	}

	void Reserve(int nTotal)
	{
		if (nTotal > m_Records.NumAllocated())
			m_Records.EnsureCapacityExact(nTotal);
		if (nTotal > m_Slots.NumAllocated())
			m_Slots.EnsureCapacityExact(nTotal);
	}

	// Frees the record of a valid handle: the last record moves into its place, the slot goes to the tail of
	// the free list with its serial advanced (modulo 1024). Nothing for a handle that is not valid.
	void FreeComponent(const ComponentHandleWithListPointer_t& h)
	{
		if (!IsValid(h))
			return;
		const int nSlot = h.GetIndex();
		const int nRecord = m_Slots[nSlot].m_nRecordIndex;
		const int nLast = m_Records.Count() - 1;
		if (nRecord != nLast)
		{
			m_Records[nRecord] = m_Records[nLast];
			m_Slots[m_Records[nRecord].m_nSlot].m_nRecordIndex = nRecord;
		}
		m_Records.RemoveMultipleFromTail(1);
		if (m_nFreeTail == POLYGONMESH_INVALID_INDEX)
			m_nFreeHead = nSlot;
		else
			m_Slots[m_nFreeTail].m_nHandle = (m_Slots[m_nFreeTail].m_nHandle & ~POLYGONMESH_INDEX_MASK) | static_cast<uint32>(nSlot);
		m_nFreeTail = nSlot;
		ComponentSlot_t& slot = m_Slots[nSlot];
		slot.m_nRecordIndex = -1;
		slot.m_nHandle = (slot.m_nHandle | POLYGONMESH_INDEX_MASK) + POLYGONMESH_SERIAL_STEP;
	}

	void Clear()
	{
		m_Records.RemoveAll();
		m_Slots.RemoveAll();
		m_nFreeHead = m_nFreeTail = POLYGONMESH_INVALID_INDEX;
	}

	// Records, slots and free-list ends bit for bit; slots keep pointing at this list.
	void CopyFrom(const CHalfEdgeComponentList& other)
	{
		m_Records = other.m_Records;
		m_Slots = other.m_Slots;
		for (ComponentSlot_t& slot : m_Slots)
			slot.m_pList = this;
		m_nFreeHead = other.m_nFreeHead;
		m_nFreeTail = other.m_nFreeTail;
	}

	CUtlVector<T> m_Records;
	CUtlVector<ComponentSlot_t> m_Slots;
	int m_nFreeHead = POLYGONMESH_INVALID_INDEX;
	int m_nFreeTail = POLYGONMESH_INVALID_INDEX;
};
