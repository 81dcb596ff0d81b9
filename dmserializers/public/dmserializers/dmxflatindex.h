// An insert-only table from a key to its position in insertion order, open-addressed in one flat array: the binary
// writer files every element and every string of a file in one, and a node-based map cost it an allocation (and a
// cache miss) for every look-up and every attempt to add a key already there.
#pragma once

#include <plinth0/hashes.h>
#include <plinth0/uniqueid.h>

#include <cstring>
#include <vector>

// Keys: pointers (stored as their address, any value including null) and 16-byte ids.
struct DmxPointerKey_t
{
	static uint64 Hash(const void* p) { return HashIntWang64(static_cast<uint64>(reinterpret_cast<uintptr_t>(p))); }
	static bool Equal(const void* a, const void* b) { return a == b; }
};

struct DmxIdKey_t
{
	static uint64 Hash(const UniqueId_t& id)
	{
		uint64 lo, hi;
		std::memcpy(&lo, id.m_Value, 8);
		std::memcpy(&hi, id.m_Value + 8, 8);
		return HashIntWang64(lo ^ HashIntWang64(hi));
	}
	static bool Equal(const UniqueId_t& a, const UniqueId_t& b) { return std::memcmp(a.m_Value, b.m_Value, 16) == 0; }
};

template <typename Key, typename Traits>
class CDmxFlatIndex
{
public:
	explicit CDmxFlatIndex(size_t expected = 0) { Grow(expected); }

	int Count() const { return m_nCount; }

	// The position of key, or -1.
	int Find(const Key& key) const
	{
		for (size_t slot = Traits::Hash(key) & m_nMask;; slot = (slot + 1) & m_nMask)
		{
			const Slot_t& s = m_Slots[slot];
			if (s.m_nIndex < 0)
				return -1;
			if (Traits::Equal(s.m_Key, key))
				return s.m_nIndex;
		}
	}

	// The position of key, filing it under the next position when it is new; added tells which.
	int Insert(const Key& key, bool& added)
	{
		if (size_t(m_nCount + 1) * 2 > m_Slots.size())
			Grow(size_t(m_nCount + 1));
		for (size_t slot = Traits::Hash(key) & m_nMask;; slot = (slot + 1) & m_nMask)
		{
			Slot_t& s = m_Slots[slot];
			if (s.m_nIndex < 0)
			{
				s.m_Key = key;
				s.m_nIndex = m_nCount++;
				added = true;
				return s.m_nIndex;
			}
			if (Traits::Equal(s.m_Key, key))
			{
				added = false;
				return s.m_nIndex;
			}
		}
	}

private:
	struct Slot_t
	{
		Key m_Key;
		int m_nIndex = -1; // -1: empty
	};

	// Room for at least 2 x count slots, a power of two; the filed keys move over.
	void Grow(size_t count)
	{
		size_t size = 16;
		while (size < count * 2)
			size *= 2;
		if (size <= m_Slots.size())
			return;
		std::vector<Slot_t> old;
		old.swap(m_Slots);
		m_Slots.assign(size, Slot_t{});
		m_nMask = size - 1;
		for (const Slot_t& s : old)
		{
			if (s.m_nIndex < 0)
				continue;
			size_t slot = Traits::Hash(s.m_Key) & m_nMask;
			while (m_Slots[slot].m_nIndex >= 0)
				slot = (slot + 1) & m_nMask;
			m_Slots[slot] = s;
		}
	}

	std::vector<Slot_t> m_Slots;
	size_t m_nMask = 0;
	int m_nCount = 0;
};
