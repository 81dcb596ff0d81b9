// The id-path table: open addressing with chains per home slot, their last member marked in the state word.
#include <mapdoclib/entities/nodeidpathtable.h>

#include <utility>

namespace
{
int32 NextPowerOfTwo(int32 n)
{
	int32 p = 1;
	while (p < n && p < 0x40000000)
		p <<= 1;
	return p;
}
} // namespace

void CMapNodeIdPathTableBase::Place(int32 slot, uint32 state, const CMapNodeIdPath& key, void* value)
{
	Entry_t& entry = m_Slots[slot];
	entry.m_nState = state;
	entry.m_Key = key;
	entry.m_pValue = value;
}

int32 CMapNodeIdPathTableBase::Find(const CMapNodeIdPath& key, uint32 hash, int32* previous) const
{
	if (previous)
		*previous = -1;
	if (m_nUsed == 0 || m_Slots.Count() == 0)
		return -1;
	const int32 home = HomeOf(hash);
	const uint32 homeState = m_Slots[home].m_nState;
	if ((homeState & kFreeSlot) || HomeOf(homeState) != home)
		return -1;
	int32 prev = -1;
	int32 slot = home;
	for (int32 step = 0; step < m_Slots.Count(); ++step, slot = Next(slot))
	{
		const Entry_t& entry = m_Slots[slot];
		// Free slots and entries of other homes inside a chain are stepped over.
		if ((entry.m_nState & kFreeSlot) || HomeOf(entry.m_nState) != home)
			continue;
		if (((entry.m_nState ^ hash) & kHashMask) == 0 && entry.m_Key == key)
		{
			if (previous)
				*previous = prev;
			return slot;
		}
		if (entry.m_nState & kLastOfChain)
			return -1;
		prev = slot;
	}
	return -1;
}

void CMapNodeIdPathTableBase::MoveEntry(int32 s)
{
	const uint32 state = m_Slots[s].m_nState;
	const int32 home = HomeOf(state);
	bool movedCarriesBit = false;
	bool passedS = false;
	int32 f = -1;
	int32 slot = home;
	for (int32 step = 0; step < m_Slots.Count(); ++step, slot = Next(slot))
	{
		Entry_t& entry = m_Slots[slot];
		if (entry.m_nState & kFreeSlot)
		{
			f = slot;
			break;
		}
		if (slot == s)
			passedS = true;
		if (HomeOf(entry.m_nState) == home && (entry.m_nState & kLastOfChain))
		{
			entry.m_nState &= ~kLastOfChain;
			movedCarriesBit = true;
		}
	}
	if (f < 0)
		return; // a full table: growth happens before this can be reached

	// The free slot lies inside the chain, before s: the member nearest before s becomes the last one.
	if (!passedS && (m_Slots[s].m_nState & kLastOfChain))
	{
		m_Slots[s].m_nState &= ~kLastOfChain;
		movedCarriesBit = true;
		for (int32 back = (s - 1) & (m_Slots.Count() - 1); back != f; back = (back - 1) & (m_Slots.Count() - 1))
		{
			Entry_t& entry = m_Slots[back];
			if (!(entry.m_nState & kFreeSlot) && HomeOf(entry.m_nState) == home)
			{
				entry.m_nState |= kLastOfChain;
				movedCarriesBit = false;
				break;
			}
		}
	}

	Entry_t& from = m_Slots[s];
	const uint32 movedState = (from.m_nState & ~kLastOfChain) | (movedCarriesBit ? kLastOfChain : 0);
	Entry_t& to = m_Slots[f];
	to.m_nState = movedState;
	to.m_Key = std::move(from.m_Key);
	to.m_pValue = from.m_pValue;
	from.m_nState = kFreeSlot;
	from.m_Key.Clear();
	from.m_pValue = nullptr;
}

int32 CMapNodeIdPathTableBase::Insert(const CMapNodeIdPath& key, void* value, bool* inserted)
{
	const uint32 hash = key.Hash();
	const int32 found = Find(key, hash);
	if (found >= 0)
	{
		if (inserted)
			*inserted = false;
		return found;
	}
	if (!m_bGrowthForbidden && 3 * int64(m_Slots.Count()) < 4 * (int64(m_nUsed) + 1))
		Rehash((4 * m_nUsed + 4) / 3);
	if (m_nUsed >= m_Slots.Count())
	{
		if (inserted)
			*inserted = false;
		return -1;
	}

	++m_nUsed;
	const int32 home = HomeOf(hash);
	const uint32 homeState = m_Slots[home].m_nState;
	uint32 bit = kLastOfChain;
	if (!(homeState & kFreeSlot))
	{
		// A member of the same chain moves on and the new entry heads the chain; an entry of another chain moves
		// out of the way and the new entry is a chain of one.
		if (HomeOf(homeState) == home)
			bit = 0;
		MoveEntry(home);
	}
	Place(home, (hash & kHashMask) | bit, key, value);
	if (inserted)
		*inserted = true;
	return home;
}

int32 CMapNodeIdPathTableBase::Remove(const CMapNodeIdPath& key, uint32 hash)
{
	int32 previous = -1;
	const int32 slot = Find(key, hash, &previous);
	if (slot < 0)
		return -1;
	Entry_t& entry = m_Slots[slot];
	const bool wasLast = (entry.m_nState & kLastOfChain) != 0;
	const int32 home = HomeOf(entry.m_nState);
	const bool atHome = slot == home;
	entry.m_nState = kFreeSlot;
	entry.m_Key.Clear();
	entry.m_pValue = nullptr;
	--m_nUsed;

	if (wasLast && !atHome)
	{
		if (previous >= 0)
			m_Slots[previous].m_nState |= kLastOfChain;
	}
	else if (atHome && !wasLast)
	{
		// The chain must begin at its home slot: its next member moves there.
		int32 next = Next(slot);
		for (int32 step = 1; step < m_Slots.Count(); ++step, next = Next(next))
		{
			Entry_t& candidate = m_Slots[next];
			if (!(candidate.m_nState & kFreeSlot) && HomeOf(candidate.m_nState) == home)
			{
				Entry_t& head = m_Slots[slot];
				head.m_nState = candidate.m_nState;
				head.m_Key = std::move(candidate.m_Key);
				head.m_pValue = candidate.m_pValue;
				candidate.m_nState = kFreeSlot;
				candidate.m_Key.Clear();
				candidate.m_pValue = nullptr;
				break;
			}
		}
	}
	return slot;
}

void CMapNodeIdPathTableBase::RemoveAll()
{
	for (Entry_t& entry : m_Slots)
	{
		if (entry.m_nState & kFreeSlot)
			continue;
		entry.m_nState = kFreeSlot;
		entry.m_Key.Clear();
		entry.m_pValue = nullptr;
	}
	m_nUsed = 0;
}

void CMapNodeIdPathTableBase::Rehash(int32 slots)
{
	const int32 count = NextPowerOfTwo(slots > m_nMinimumSlots ? slots : m_nMinimumSlots);
	if (count < m_nUsed)
		return;
	CUtlVector<Entry_t> old(std::move(m_Slots));
	m_Slots.SetCount(count);
	for (Entry_t& entry : m_Slots)
	{
		entry.m_nState = kFreeSlot;
		entry.m_pValue = nullptr;
	}
	m_nUsed = 0;
	const bool growth = m_bGrowthForbidden;
	m_bGrowthForbidden = true;
	for (Entry_t& entry : old)
	{
		if (!(entry.m_nState & kFreeSlot))
			Insert(entry.m_Key, entry.m_pValue);
	}
	m_bGrowthForbidden = growth;
}
