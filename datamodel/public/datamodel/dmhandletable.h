// A table mapping 32-bit handles (index + serial) to objects, with oldest-first slot reuse and retirement of slots
// whose serial reaches the reuse limit.
#pragma once

#include <plinth0/logging.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CDmHandleTable
{
public:
	static constexpr uint32 INVALID = 0xFFFFFFFFu;
	static constexpr uint32 NOT_LIVE_BIT = 0x80000000u;
	static constexpr uint32 SERIAL_MASK = 0x7FFFFFFFu;

	// indexBits: 23 for elements and attributes, 20 for files; reuseLimit: 255 or 2047.
	CDmHandleTable(int indexBits, uint32 reuseLimit, const char* pName)
		: m_nIndexBits(indexBits), m_nReuseLimit(reuseLimit), m_pName(pName)
	{
		// A slot's serial never passes the smaller of the two limits (see Free), and an entry keeps it in 15 bits.
		Assert((reuseLimit < MaxSerial() + 1u ? reuseLimit : MaxSerial() + 1u) <= ENTRY_SERIAL_LIMIT);
	}

	// A new handle, or INVALID (with a message, nothing appended) when the index space is used up.
	uint32 Allocate();
	// Room for count more handles without growing the table on the way (queued free slots count).
	void Reserve(int count)
	{
		if (count > m_nQueueCount)
			m_Entries.EnsureCapacity(count - m_nQueueCount);
	}
	// The serial moves on; the slot is queued for reuse unless it reached the reuse limit.
	void Free(uint32 handle);
	// Stores the pointer (making the entry live) for a handle whose serial matches.
	void SetPointer(uint32 handle, void* p);
	// Live: not -1, index in range, serial equal, not-live bit clear.
	bool IsValid(uint32 handle) const
	{
		const int index = IndexOf(handle);
		if (handle == INVALID || index >= m_Entries.Count())
			return false;
		// Live with the handle's serial. The top 16 bits shifted down with their sign: a live entry gives its serial,
		// a hidden one (the not-live bit is the sign) a negative number, which no serial equals.
		const int64 state = static_cast<int64>(m_Entries[index].m_nBits) >> Entry_t::STATE_SHIFT;
		return state == static_cast<int64>(SerialOf(handle));
	}
	void* Lookup(uint32 handle) const { return IsValid(handle) ? m_Entries[IndexOf(handle)].Object() : nullptr; }
	// The pointer of an entry whose serial matches, live or not.
	void* LookupAny(uint32 handle) const { return SerialMatches(handle) ? m_Entries[IndexOf(handle)].Object() : nullptr; }
	bool SerialMatches(uint32 handle) const
	{
		if (handle == INVALID)
			return false;
		const int index = IndexOf(handle);
		return index < m_Entries.Count() && (m_Entries[index].State() & SERIAL_MASK) == SerialOf(handle);
	}
	bool IsHidden(uint32 handle) const;
	// Valid handle -> entry becomes not live (pointer kept).
	bool MarkInvalid(uint32 handle);
	// Matching serial with the not-live bit set -> live again.
	bool MarkValid(uint32 handle);

	int LiveCount() const { return m_nLive; }
	int EntryCount() const { return m_Entries.Count(); }
	uint32 HandleAt(int index) const;
	void* PointerAt(int index) const { return m_Entries[index].Object(); }
	bool IsLiveAt(int index) const { return (m_Entries[index].State() & NOT_LIVE_BIT) == 0; }
	int IndexOf(uint32 handle) const { return static_cast<int>(handle & IndexMask()); }
	uint32 SerialOf(uint32 handle) const { return handle >> m_nIndexBits; }
	uint32 MaxEntries() const { return 1u << m_nIndexBits; }
	int FreeQueueCount() const { return m_nQueueCount; }
	size_t MemoryUsed() const
	{
		return sizeof(Entry_t) * static_cast<size_t>(m_Entries.NumAllocated()) +
			   sizeof(uint32) * static_cast<size_t>(m_FreeQueue.Count());
	}
	void Purge();

private:
	// A table has an entry for every element or attribute ever live at once, so an entry is one word rather than a
	// 16-byte pair: the low 48 bits hold the pointer (a user-space address has no more), the top 16 the state, a
	// serial of at most 15 bits below the not-live bit.
	static constexpr uint32 ENTRY_SERIAL_LIMIT = 0x7FFFu;
	struct Entry_t
	{
		static constexpr int STATE_SHIFT = 48;
		static constexpr uint64 OBJECT_MASK = (uint64(1) << STATE_SHIFT) - 1;
		static constexpr uint64 SERIAL_BITS = uint64(ENTRY_SERIAL_LIMIT) << STATE_SHIFT;
		static constexpr uint64 NOT_LIVE = uint64(1) << 63;
		uint64 m_nBits;

		// The state in the 32-bit form of the handle: bits 0-30 serial, bit 31 not live.
		uint32 State() const
		{
			const uint32 bits = static_cast<uint32>(m_nBits >> STATE_SHIFT);
			return (bits & ENTRY_SERIAL_LIMIT) | ((bits & 0x8000u) << 16);
		}
		void* Object() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_nBits & OBJECT_MASK)); }
	};
	uint32 IndexMask() const { return (1u << m_nIndexBits) - 1u; }
	uint32 MaxSerial() const { return 0xFFFFFFFFu >> m_nIndexBits; }
	void QueuePush(uint32 index);
	uint32 QueuePop();

	int m_nLive = 0;
	CUtlVector<Entry_t> m_Entries;
	// FIFO ring of free slot indices.
	CUtlVector<uint32> m_FreeQueue;
	int m_nQueueHead = 0;
	int m_nQueueCount = 0;
	int m_nIndexBits;
	uint32 m_nReuseLimit;
	const char* m_pName;
};
