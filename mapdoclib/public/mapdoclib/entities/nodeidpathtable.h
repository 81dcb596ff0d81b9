// An open-addressing hash table keyed by node id paths, holding a pointer per key: per-placement data of helpers
// and nodes. The key's 30-bit hash is kept in each entry's state word, so a probe compares keys only when the
// hashes match; the entries of one home slot form a chain met in probe order whose last member carries a mark, and
// free slots inside a chain do not stop a search. The table grows before it passes three quarters of its slots.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>

class CMapNodeIdPathTableBase
{
public:
	static constexpr uint32 kFreeSlot = 0x80000000u;
	static constexpr uint32 kLastOfChain = 0x40000000u;
	static constexpr uint32 kHashMask = 0x3fffffffu;

	struct Entry_t
	{
		uint32 m_nState = kFreeSlot;
		CMapNodeIdPath m_Key;
		void* m_pValue = nullptr;
	};

	explicit CMapNodeIdPathTableBase(int32 minimumSlots = 32) : m_nMinimumSlots(minimumSlots) {}
	CMapNodeIdPathTableBase(const CMapNodeIdPathTableBase&) = delete;
	CMapNodeIdPathTableBase& operator=(const CMapNodeIdPathTableBase&) = delete;

	// The entry's slot or -1; previous (optional) gets the slot of the entry before it in its chain (-1 at the head).
	int32 Find(const CMapNodeIdPath& key, uint32 hash, int32* previous = nullptr) const;
	int32 Find(const CMapNodeIdPath& key) const { return Find(key, key.Hash()); }
	// The key's slot; inserts (key, value) when absent. An existing entry keeps its value.
	int32 Insert(const CMapNodeIdPath& key, void* value, bool* inserted = nullptr);
	// -1 when absent.
	int32 Remove(const CMapNodeIdPath& key, uint32 hash);
	int32 Remove(const CMapNodeIdPath& key) { return Remove(key, key.Hash()); }
	// Every used entry becomes free; the values are not touched.
	void RemoveAll();
	// Grows (or shrinks) to the next power of two of max(slots, minimum) and re-inserts every entry.
	void Rehash(int32 slots);
	void SetGrowthForbidden(bool forbidden) { m_bGrowthForbidden = forbidden; }

	int32 Count() const { return m_nUsed; }
	int32 SlotCount() const { return m_Slots.Count(); }
	bool IsSlotUsed(int32 slot) const { return !(m_Slots[slot].m_nState & kFreeSlot); }
	uint32 GetSlotState(int32 slot) const { return m_Slots[slot].m_nState; }
	const CMapNodeIdPath& KeyAt(int32 slot) const { return m_Slots[slot].m_Key; }
	void* ValueAt(int32 slot) const { return m_Slots[slot].m_pValue; }
	void SetValueAt(int32 slot, void* value) { m_Slots[slot].m_pValue = value; }

private:
	int32 HomeOf(uint32 hash) const { return static_cast<int32>(hash & static_cast<uint32>(m_Slots.Count() - 1)); }
	int32 Next(int32 slot) const { return (slot + 1) & (m_Slots.Count() - 1); }
	// Moves the entry at slot s to the first free slot of its chain's walk; returns with s free.
	void MoveEntry(int32 s);
	void Place(int32 slot, uint32 state, const CMapNodeIdPath& key, void* value);

	CUtlVector<Entry_t> m_Slots;
	int32 m_nUsed = 0;
	int32 m_nMinimumSlots;
	bool m_bGrowthForbidden = false;
};

// The typed face: values are pointers to V (null allowed).
template <typename V>
class CMapNodeIdPathTable : public CMapNodeIdPathTableBase
{
public:
	using CMapNodeIdPathTableBase::CMapNodeIdPathTableBase;
	int32 Insert(const CMapNodeIdPath& key, V* value, bool* inserted = nullptr)
	{
		return CMapNodeIdPathTableBase::Insert(key, value, inserted);
	}
	V* Element(int32 slot) const { return static_cast<V*>(ValueAt(slot)); }
	// Null when absent.
	V* FindValue(const CMapNodeIdPath& key) const
	{
		const int32 slot = Find(key);
		return slot >= 0 ? Element(slot) : nullptr;
	}
};
