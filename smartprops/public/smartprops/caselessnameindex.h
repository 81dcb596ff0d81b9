// The case-blind name hash and the open-addressed name index behind every name-keyed smart-prop list.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// FNV-1a over the bytes with ASCII capitals lowered, then mixed: ((h ^ (h << 17)) + (h >> 21)).
uint32 HashCaselessName(const char* text);

// Name -> 32-bit entry index. Slots: bit 31 of the hash word marks an empty slot, bit 30 the last element of its run,
// bits 0-29 the name's hash; elements of one home lie in the slots reached from it by +1 with wrap-around.
class CCaselessNameIndex
{
public:
	static constexpr int kMinSlots = 32;

	CCaselessNameIndex() = default;
	CCaselessNameIndex(const CCaselessNameIndex& other) = default;
	CCaselessNameIndex& operator=(const CCaselessNameIndex& other) = default;

	// Slot of the name, or -1.
	int Find(const char* name) const;
	// Slot of the name; an absent name is inserted with entryIndex (*inserted true).
	int FindOrInsert(const char* name, int32 entryIndex, bool* inserted = nullptr);
	int32 GetEntryIndex(int slot) const { return m_Slots[slot].m_nEntry; }
	const char* GetKey(int slot) const { return m_Slots[slot].m_Key.Get(); }

	// Empties every slot; with expected > 0 sizes the table for that many names first.
	void RemoveAll(int expected = 0);
	int Count() const { return m_nUsed; }
	int SlotCount() const { return m_Slots.Count(); }

private:
	static constexpr uint32 kEmpty = 0x80000000u;
	static constexpr uint32 kLastOfRun = 0x40000000u;
	static constexpr uint32 kHashMask = 0x3FFFFFFFu;

	struct Slot_t
	{
		uint32 m_nHash = kEmpty;
		CUtlString m_Key;
		int32 m_nEntry = -1;
	};

	int FindHashed(const char* name, uint32 hash) const;
	void Resize(int slots);
	void InsertNew(uint32 hash, CUtlString&& key, int32 entryIndex);

	CUtlVector<Slot_t> m_Slots;
	int m_nUsed = 0;
	bool m_bNoGrow = false;
};
