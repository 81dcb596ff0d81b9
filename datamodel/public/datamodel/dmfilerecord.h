// A file of the data model: where its elements came from, and the set of their handles.
#pragma once

#include <datamodel/dmhandles.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

// Open-addressing set of element handles (power-of-two slots, Jenkins hash, backward-shift removal).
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
	// Appends every handle (slot order).
	void CopyTo(CUtlVector<DmElementHandle_t>& out) const;

private:
	int Find(DmElementHandle_t handle) const;
	void Grow();
	CUtlVector<DmElementHandle_t> m_Slots; // DMELEMENT_HANDLE_INVALID marks an empty slot
	int m_nCount = 0;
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
