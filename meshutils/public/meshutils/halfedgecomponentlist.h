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

template <class T>
class CHalfEdgeComponentList;

// The prior contents of every record and slot a list changes while the journal is attached, so a trial edit can be
// taken back bit for bit (records, slots, serials and free-list order) at the cost of what it touched.
template <class T>
class CHalfEdgeComponentJournal
{
public:
	void Begin(CHalfEdgeComponentList<T>& list)
	{
		m_pList = &list;
		m_nRecordCount = list.m_Records.Count();
		m_nSlotCount = list.m_Slots.Count();
		m_nFreeHead = list.m_nFreeHead;
		m_nFreeTail = list.m_nFreeTail;
		m_Records.RemoveAll();
		m_Slots.RemoveAll();
		list.m_pJournal = this;
	}
	// Detaches the journal; the list keeps its changes.
	void End()
	{
		if (m_pList)
			m_pList->m_pJournal = nullptr;
		m_pList = nullptr;
	}
	// Puts the list back as it was at Begin, then detaches.
	void RollBack()
	{
		CHalfEdgeComponentList<T>* pList = m_pList;
		End();
		if (!pList)
			return;
		// Every position below the old count that was overwritten or dropped has an entry; the earliest one of a
		// position holds its value at Begin, so the entries are replayed newest first.
		pList->m_Records.SetCount(m_nRecordCount);
		for (int i = m_Records.Count() - 1; i >= 0; --i)
		{
			if (m_Records[i].m_nIndex < m_nRecordCount)
				pList->m_Records[m_Records[i].m_nIndex] = m_Records[i].m_Value;
		}
		pList->m_Slots.SetCount(m_nSlotCount);
		for (int i = m_Slots.Count() - 1; i >= 0; --i)
		{
			if (m_Slots[i].m_nIndex < m_nSlotCount)
				pList->m_Slots[m_Slots[i].m_nIndex] = m_Slots[i].m_Value;
		}
		pList->m_nFreeHead = m_nFreeHead;
		pList->m_nFreeTail = m_nFreeTail;
	}

	void SaveRecord(int nIndex, const T& value)
	{
		if (nIndex < m_nRecordCount)
			m_Records.AddToTail(Entry_t<T>{nIndex, value});
	}
	void SaveSlot(int nIndex, const ComponentSlot_t& value)
	{
		if (nIndex < m_nSlotCount)
			m_Slots.AddToTail(Entry_t<ComponentSlot_t>{nIndex, value});
	}

private:
	template <class V>
	struct Entry_t
	{
		int m_nIndex;
		V m_Value;
	};
	CHalfEdgeComponentList<T>* m_pList = nullptr;
	int m_nRecordCount = 0;
	int m_nSlotCount = 0;
	int m_nFreeHead = 0;
	int m_nFreeTail = 0;
	CUtlVector<Entry_t<T>> m_Records;
	CUtlVector<Entry_t<ComponentSlot_t>> m_Slots;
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
	T* Get(const ComponentHandleWithListPointer_t& h)
	{
		if (!IsValid(h))
			return nullptr;
		const int nRecord = m_Slots[h.GetIndex()].m_nRecordIndex;
		if (m_pJournal)
			m_pJournal->SaveRecord(nRecord, m_Records[nRecord]);
		return &m_Records[nRecord];
	}
	const T* Get(const ComponentHandleWithListPointer_t& h) const
	{
		return IsValid(h) ? &m_Records[m_Slots[h.GetIndex()].m_nRecordIndex] : nullptr;
	}
	// Unchecked access for handles already validated.
	T& Record(const ComponentHandleWithListPointer_t& h)
	{
		const int nRecord = m_Slots[h.GetIndex()].m_nRecordIndex;
		if (m_pJournal)
			m_pJournal->SaveRecord(nRecord, m_Records[nRecord]);
		return m_Records[nRecord];
	}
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
			if (m_pJournal)
				m_pJournal->SaveSlot(nSlot, m_Slots[nSlot]);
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

	// Allocates n one after another. The arrays grow geometrically rather than to the exact total: appending many
	// small meshes to one in turn would otherwise copy the whole arrays on every append.
	void AllocateComponents(int n, ComponentHandleWithListPointer_t* pOut)
	{
		const int nTotal = m_Records.Count() + n;
		if (nTotal > m_Records.NumAllocated())
			m_Records.EnsureCapacity(n);
		if (nTotal > m_Slots.NumAllocated())
			m_Slots.EnsureCapacity(nTotal - m_Slots.Count());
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
		if (m_pJournal)
		{
			m_pJournal->SaveRecord(nRecord, m_Records[nRecord]);
			m_pJournal->SaveRecord(nLast, m_Records[nLast]);
			m_pJournal->SaveSlot(m_Records[nLast].m_nSlot, m_Slots[m_Records[nLast].m_nSlot]);
			m_pJournal->SaveSlot(nSlot, m_Slots[nSlot]);
			if (m_nFreeTail != POLYGONMESH_INVALID_INDEX)
				m_pJournal->SaveSlot(m_nFreeTail, m_Slots[m_nFreeTail]);
		}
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
	// Set while a trial edit runs (see CHalfEdgeComponentJournal); never copied.
	CHalfEdgeComponentJournal<T>* m_pJournal = nullptr;
};
