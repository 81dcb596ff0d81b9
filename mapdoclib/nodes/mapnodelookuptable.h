// The look-up tables of a world's registries: node by node id, by reference id and by name.
//
// Open addressing over one flat array of slots: a power-of-two slot count, linear probing, at most three quarters of
// the slots in use, doubled when an insert would pass that. Each run keeps its entries in the order of their home
// slots (an entry placed further from its home takes the slot of one nearer to its own), so a look-up for a missing key
// and a removal stop at the first entry that sits at its home instead of walking the whole run: the node ids of a map
// are a dense run of slots, and removing a group of n nodes walked the rest of that run for each, O(n^2). A removal
// shifts the later entries of its run back (no tombstones), so a world that gains and loses nodes for a long time
// keeps short runs. A node-based hash map cost a heap block and a cache miss per entry, and a second miss per look-up
// to reach the key; random 64-bit reference ids made that the larger part of adding a node to a world.
#pragma once

#include <plinth0/hashes.h>
#include <plinth0/platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

class CMapNode;

// Traits_t gives: static uint32 Hash(const Key_t&); static bool Equal(const Key_t& stored, const Key_t& asked).
template <typename Key_t, typename Traits_t>
class CMapNodeLookupTable
{
public:
	CMapNodeLookupTable() = default;
	CMapNodeLookupTable(const CMapNodeLookupTable&) = delete;
	CMapNodeLookupTable& operator=(const CMapNodeLookupTable&) = delete;

	int Count() const { return m_nCount; }
	int SlotCount() const { return int(m_nMask + (m_pSlots ? 1 : 0)); }

	// Room for count entries without growing.
	void Reserve(int count)
	{
		if (count <= 0)
			return;
		uint32 slots = 16;
		while (uint64(slots) * 3 < uint64(count) * 4)
			slots *= 2;
		if (!m_pSlots || slots > m_nMask + 1)
			Rehash(slots);
	}

	CMapNode* Find(const Key_t& key) const
	{
		const int slot = FindSlot(key);
		return slot >= 0 ? m_pSlots[slot].m_pNode : nullptr;
	}

	// How many slots past its home the entry of key sits (0: in its home slot), or -1 when the table lacks it.
	int ProbeDistance(const Key_t& key) const
	{
		const int slot = FindSlot(key);
		return slot >= 0 ? int(DistanceAt(uint32(slot))) : -1;
	}

	// Enters node under key when the key is free and answers whether it did; holder, when given, is set to the node
	// that holds the key afterwards.
	bool Insert(const Key_t& key, CMapNode* node, CMapNode** holder = nullptr)
	{
		if (holder)
			*holder = nullptr;
		if (!node)
			return false;
		if (const int found = FindSlot(key); found >= 0)
		{
			if (holder)
				*holder = m_pSlots[found].m_pNode;
			return false;
		}
		if (!m_pSlots || uint64(m_nCount + 1) * 4 > uint64(m_nMask + 1) * 3)
			Rehash(m_pSlots ? (m_nMask + 1) * 2 : 16);
		Place(Slot_t{key, node});
		++m_nCount;
		if (holder)
			*holder = node;
		return true;
	}

	// Removes the entry of key when it names node; answers whether one went.
	bool Remove(const Key_t& key, const CMapNode* node)
	{
		if (!node)
			return false;
		const int found = FindSlot(key);
		if (found < 0 || m_pSlots[found].m_pNode != node)
			return false;
		// Entries are kept in the order of their homes along a run, so the ones after the gap that sit past their home
		// move back one slot each; the first free slot or entry at home ends the run that can move.
		uint32 gap = uint32(found);
		for (uint32 j = (gap + 1) & m_nMask; m_pSlots[j].m_pNode && DistanceAt(j) > 0; j = (j + 1) & m_nMask)
		{
			m_pSlots[gap] = m_pSlots[j];
			gap = j;
		}
		m_pSlots[gap] = Slot_t();
		--m_nCount;
		return true;
	}

private:
	struct Slot_t
	{
		Key_t m_Key{};
		CMapNode* m_pNode = nullptr; // null: a free slot
	};

	uint32 Home(const Key_t& key) const { return Traits_t::Hash(key) & m_nMask; }
	uint32 DistanceAt(uint32 i) const { return (i - Home(m_pSlots[i].m_Key)) & m_nMask; }

	// The slot of key, or -1. A run keeps its entries in the order of their homes, so the search ends at the first
	// entry that sits nearer its home than key would.
	int FindSlot(const Key_t& key) const
	{
		if (!m_pSlots)
			return -1;
		const uint32 home = Home(key);
		for (uint32 i = home, distance = 0;; i = (i + 1) & m_nMask, ++distance)
		{
			const Slot_t& slot = m_pSlots[i];
			if (!slot.m_pNode || DistanceAt(i) < distance)
				return -1;
			if (Traits_t::Equal(slot.m_Key, key))
				return int(i);
		}
	}

	// Puts a key the table lacks in its run: an entry nearer its home than the one being placed gives up its slot and
	// is placed further on, which keeps the runs in home order.
	void Place(Slot_t entry)
	{
		for (uint32 i = Home(entry.m_Key), distance = 0;; i = (i + 1) & m_nMask, ++distance)
		{
			Slot_t& slot = m_pSlots[i];
			if (!slot.m_pNode)
			{
				slot = entry;
				return;
			}
			const uint32 resident = DistanceAt(i);
			if (resident < distance)
			{
				std::swap(slot, entry);
				distance = resident;
			}
		}
	}

	void Rehash(uint32 slotCount)
	{
		std::unique_ptr<Slot_t[]> old = std::move(m_pSlots);
		const uint32 oldCount = old ? m_nMask + 1 : 0;
		m_pSlots.reset(new Slot_t[slotCount]);
		m_nMask = slotCount - 1;
		for (uint32 s = 0; s < oldCount; ++s)
		{
			if (old[s].m_pNode)
				Place(old[s]);
		}
	}

	std::unique_ptr<Slot_t[]> m_pSlots;
	uint32 m_nMask = 0;
	int m_nCount = 0;
};

// Node ids are handed out one after another, so a map's ids are a dense run. Kept in place (the bits above the
// table's reach folded into the low ones), consecutive ids fill consecutive slots: adding nodes in creation order writes
// the table front to back, a cache line serving four ids, where a scattering hash cost a cache miss an id, and growing
// the table moves the entries in order. A dense run never collides, so probe runs stay short.
struct NodeIdLookupTraits_t
{
	static uint32 Hash(int key) { return uint32(key) ^ (uint32(key) >> 16); }
	static bool Equal(int stored, int asked) { return stored == asked; }
};

// Thomas Wang's 64-bit integer hash, its low 32 bits.
struct ReferenceIdLookupTraits_t
{
	static uint32 Hash(uint64 key) { return uint32(HashIntWang64(key)); }
	static bool Equal(uint64 stored, uint64 asked) { return stored == asked; }
};
