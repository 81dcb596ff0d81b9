// Where each entry of a list of distinct pointers stands, beside the list, so that finding and removing one costs the
// same however long the list grows (thousands of references to one node). Short lists are searched instead: the index
// is made only once a list reaches kPointerSlotIndexFrom entries, and then follows every append and removal. The list
// itself is unchanged: it keeps its order, and a removal still fills the hole with the last entry.
#pragma once

#include <plinth0/utlvector.h>

#include <unordered_map>

struct PointerSlotIndex_t
{
	std::unordered_map<const void*, int> m_Slots;
};

inline constexpr int kPointerSlotIndexFrom = 16;

// The slot of p in list, or -1.
template <class T>
int FindPointerSlot(const CUtlVector<T*>& list, const PointerSlotIndex_t* index, T* p)
{
	if (!index)
		return list.Find(p);
	auto it = index->m_Slots.find(p);
	return it == index->m_Slots.end() ? -1 : it->second;
}

// Appends p, which the list does not hold.
template <class T>
void AppendPointerSlot(CUtlVector<T*>& list, PointerSlotIndex_t*& index, T* p)
{
	list.AddToTail(p);
	if (index)
	{
		index->m_Slots.emplace(p, list.Count() - 1);
		return;
	}
	if (list.Count() < kPointerSlotIndexFrom)
		return;
	index = new PointerSlotIndex_t();
	index->m_Slots.reserve(size_t(list.Count()) * 2);
	for (int i = 0; i < list.Count(); ++i)
		index->m_Slots.emplace(list[i], i);
}

// Removes the entry at slot; the last entry moves into the hole.
template <class T>
void RemovePointerSlot(CUtlVector<T*>& list, PointerSlotIndex_t* index, int slot)
{
	if (index)
	{
		const int last = list.Count() - 1;
		index->m_Slots.erase(list[slot]);
		if (slot != last)
			index->m_Slots[list[last]] = slot;
	}
	list.FastRemove(slot);
}

// Lets go of the index of a list that is being emptied.
inline void FreePointerSlots(PointerSlotIndex_t*& index)
{
	delete index;
	index = nullptr;
}
