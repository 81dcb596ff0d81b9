// Case-blind name hash and the open-addressed name index.
#include <smartprops/caselessnameindex.h>

#include <plinth0/strtools_text.h>

#include <utility>

uint32 HashCaselessName(const char* text)
{
	uint32 h = 2166136261u;
	if (text)
	{
		for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
		{
			uint32 c = *p;
			if (c >= 0x41 && c <= 0x5A)
				c += 0x20;
			h = (h ^ c) * 16777619u;
		}
	}
	return (h ^ (h << 17)) + (h >> 21);
}

namespace
{
int RoundUpToPowerOfTwo(int n)
{
	int slots = CCaselessNameIndex::kMinSlots;
	while (slots < n)
		slots *= 2;
	return slots;
}
} // namespace

int CCaselessNameIndex::FindHashed(const char* name, uint32 hash) const
{
	if (m_nUsed == 0)
		return -1;
	const int count = m_Slots.Count();
	const uint32 mask = uint32(count - 1);
	const uint32 home = hash & mask;
	// Every element of a home sits in one run that starts at or after the home slot, so the walk ends at the run's
	// last element or at an empty slot.
	for (int step = 0; step < count; ++step)
	{
		const Slot_t& slot = m_Slots[int((home + uint32(step)) & mask)];
		if (slot.m_nHash & kEmpty)
			return -1;
		if ((slot.m_nHash & kHashMask & mask) != home)
			continue;
		if (((slot.m_nHash ^ hash) & kHashMask) == 0 && Z_stricmp_fast(slot.m_Key.Get(), name ? name : "") == 0)
			return int((home + uint32(step)) & mask);
		if (slot.m_nHash & kLastOfRun)
			return -1;
	}
	return -1;
}

int CCaselessNameIndex::Find(const char* name) const
{
	return FindHashed(name, HashCaselessName(name));
}

void CCaselessNameIndex::InsertNew(uint32 hash, CUtlString&& key, int32 entryIndex)
{
	const int count = m_Slots.Count();
	const uint32 mask = uint32(count - 1);
	const uint32 home = hash & kHashMask & mask;
	// Linear probing: the new element takes the first empty slot from its home; the previous last element of the
	// same home loses its last-of-run mark.
	int target = -1;
	for (int step = 0; step < count; ++step)
	{
		const int i = int((home + uint32(step)) & mask);
		Slot_t& slot = m_Slots[i];
		if (slot.m_nHash & kEmpty)
		{
			target = i;
			break;
		}
		if ((slot.m_nHash & kHashMask & mask) == home)
			slot.m_nHash &= ~kLastOfRun;
	}
	Slot_t& slot = m_Slots[target];
	slot.m_nHash = (hash & kHashMask) | kLastOfRun;
	slot.m_Key = std::move(key);
	slot.m_nEntry = entryIndex;
	++m_nUsed;
}

void CCaselessNameIndex::Resize(int slots)
{
	CUtlVector<Slot_t> old(std::move(m_Slots));
	m_Slots.RemoveAll();
	m_Slots.SetCount(RoundUpToPowerOfTwo(slots));
	m_nUsed = 0;
	for (Slot_t& slot : old)
	{
		if (!(slot.m_nHash & kEmpty))
			InsertNew(HashCaselessName(slot.m_Key.Get()), std::move(slot.m_Key), slot.m_nEntry);
	}
}

int CCaselessNameIndex::FindOrInsert(const char* name, int32 entryIndex, bool* inserted)
{
	const uint32 hash = HashCaselessName(name);
	const int found = FindHashed(name, hash);
	if (found >= 0)
	{
		if (inserted)
			*inserted = false;
		return found;
	}
	if (!m_bNoGrow && 3 * m_Slots.Count() < 4 * (m_nUsed + 1))
		Resize(4 * (m_nUsed + 1) / 3);
	InsertNew(hash, CUtlString(name ? name : ""), entryIndex);
	if (inserted)
		*inserted = true;
	return FindHashed(name, hash);
}

void CCaselessNameIndex::RemoveAll(int expected)
{
	m_Slots.RemoveAll();
	m_nUsed = 0;
	if (expected > 0)
		m_Slots.SetCount(RoundUpToPowerOfTwo(4 * expected / 3));
}
