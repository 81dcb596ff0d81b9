// A file of the data model: where its elements came from, and the set of their handles.
#pragma once

#include <datamodel/dmhandles.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

// Open-addressing set of element handles (power-of-two slots, linear probing, removal by marking the slot).
// 0xFFFFFFFE marks a removed slot: it is no element handle, since element serials stay below 255.
class CDmElementHandleHashSet
{
public:
	CDmElementHandleHashSet() = default;
	bool Insert(DmElementHandle_t handle);
	bool Remove(DmElementHandle_t handle);
	bool Contains(DmElementHandle_t handle) const;
	// Slots for count more handles without growing on the way.
	void Reserve(int count);
	int Count() const { return m_nCount; }
	int SlotCount() const { return m_Slots.Count(); }
	void Purge();
	// Appends every handle (ascending index, then serial).
	void CopyTo(CUtlVector<DmElementHandle_t>& out) const;

private:
	static constexpr DmElementHandle_t TOMBSTONE = static_cast<DmElementHandle_t>(0xFFFFFFFEu);
	int Find(DmElementHandle_t handle) const;
	void Grow();
	void Rehash(int size);
	CUtlVector<DmElementHandle_t> m_Slots; // DMELEMENT_HANDLE_INVALID marks an empty slot, TOMBSTONE a removed one
	int m_nCount = 0;
	int m_nTombstones = 0;
};

struct DmFileRecord_t
{
	CUtlSymbolLarge m_Name;
	CUtlSymbolLarge m_Format;
	DmElementHandle_t m_hRoot = DMELEMENT_HANDLE_INVALID;
	uint8 m_bLoaded = 1;
	uint32 m_nTime = 0;
	uint8 m_bOrphanTracking = 1;
	CDmElementHandleHashSet m_Elements;
};
