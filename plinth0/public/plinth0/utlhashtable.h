// Open-addressing hash index with an exact bucket layout (saved files walk maps in bucket order).
//
// Bucket state word: bit 31 set = free; otherwise bits 0-29 hold the key's hash and bit 30 marks the last entry of
// its chain. A chain is the set of entries with one home bucket (hash & (buckets - 1)); it always starts at its home
// and its members lie in probe order (next bucket, wrapping) with other chains' entries, or holes left by removal,
// between them. The payload (key and value, or just a value) is constructed only in used buckets.
#pragma once

#include <plinth0/memalloc.h>
#include <plinth0/platform.h>

#include <new>
#include <utility>

template <typename Payload>
class CUtlOpenHashTable
{
public:
	static constexpr uint32 FREE_BIT = 0x80000000u;
	static constexpr uint32 LAST_BIT = 0x40000000u;
	static constexpr uint32 HASH_MASK = 0x3fffffffu;
	static constexpr int MAX_BUCKETS = 0x40000000;

	explicit CUtlOpenHashTable(int nMinBuckets = 32) { SetMinBuckets(nMinBuckets); }
	~CUtlOpenHashTable() { Purge(); }
	CUtlOpenHashTable(const CUtlOpenHashTable& other) : m_nMinBuckets(other.m_nMinBuckets), m_bGrowthLocked(other.m_bGrowthLocked)
	{
		CopyFrom(other);
	}
	CUtlOpenHashTable& operator=(const CUtlOpenHashTable& other)
	{
		if (this != &other)
		{
			Purge();
			m_nMinBuckets = other.m_nMinBuckets;
			m_bGrowthLocked = other.m_bGrowthLocked;
			CopyFrom(other);
		}
		return *this;
	}
	CUtlOpenHashTable(CUtlOpenHashTable&& other) noexcept { Swap(other); }
	CUtlOpenHashTable& operator=(CUtlOpenHashTable&& other) noexcept
	{
		if (this != &other)
		{
			Purge();
			Swap(other);
		}
		return *this;
	}

	void Swap(CUtlOpenHashTable& other) noexcept
	{
		std::swap(m_pStates, other.m_pStates);
		std::swap(m_pPayloads, other.m_pPayloads);
		std::swap(m_nCapacity, other.m_nCapacity);
		std::swap(m_nBuckets, other.m_nBuckets);
		std::swap(m_nMinBuckets, other.m_nMinBuckets);
		std::swap(m_nUsed, other.m_nUsed);
		std::swap(m_bGrowthLocked, other.m_bGrowthLocked);
	}

	int Count() const { return m_nUsed; }
	int BucketCount() const { return m_nBuckets; }
	int StorageCapacity() const { return m_nCapacity; }
	void SetMinBuckets(int n) { m_nMinBuckets = n < 1 ? 1 : n; }
	// While locked, inserts do not grow the index (unless it is completely full, which would lose the entry).
	void SetGrowthLocked(bool bLocked) { m_bGrowthLocked = bLocked; }
	bool IsGrowthLocked() const { return m_bGrowthLocked; }

	bool IsUsed(int bucket) const { return bucket >= 0 && bucket < m_nBuckets && !(m_pStates[bucket] & FREE_BIT); }
	uint32 State(int bucket) const { return m_pStates[bucket]; }
	uint32 StoredHash(int bucket) const { return m_pStates[bucket] & HASH_MASK; }
	bool IsLastOfChain(int bucket) const { return (m_pStates[bucket] & LAST_BIT) != 0; }
	int HomeBucket(uint32 hash) const { return static_cast<int>(hash & HASH_MASK & uint32(m_nBuckets - 1)); }
	Payload& At(int bucket) { return m_pPayloads[bucket]; }
	const Payload& At(int bucket) const { return m_pPayloads[bucket]; }

	// Iteration in bucket order; -1 ends.
	int FirstUsed() const { return NextUsed(-1); }
	int NextUsed(int bucket) const
	{
		for (int i = bucket + 1; i < m_nBuckets; ++i)
			if (!(m_pStates[i] & FREE_BIT))
				return i;
		return -1;
	}

	// The bucket of the chain member with this hash for which match(payload) holds, or -1. *pPrev gets the bucket of
	// the previous member of the chain (-1 when it is the first).
	template <typename Match>
	int Find(uint32 hash, Match&& match, int* pPrev = nullptr) const
	{
		if (pPrev)
			*pPrev = -1;
		if (m_nUsed == 0)
			return -1;
		const uint32 mask = uint32(m_nBuckets - 1);
		const int home = HomeBucket(hash);
		if (!IsChainMember(home, home))
			return -1;
		int prev = -1;
		int i = home;
		for (int steps = 0; steps < m_nBuckets; ++steps, i = int((uint32(i) + 1) & mask))
		{
			if (!IsChainMember(i, home))
				continue;
			const uint32 st = m_pStates[i];
			if (((st ^ hash) & HASH_MASK) == 0 && match(m_pPayloads[i]))
			{
				if (pPrev)
					*pPrev = prev;
				return i;
			}
			if (st & LAST_BIT)
				return -1;
			prev = i;
		}
		return -1;
	}

	// Adds an entry for hash (no duplicate check) and constructs its payload from args; returns its bucket.
	template <typename... Args>
	int InsertNew(uint32 hash, Args&&... args)
	{
		const int bucket = PrepareInsert(hash);
		::new (static_cast<void*>(&m_pPayloads[bucket])) Payload(std::forward<Args>(args)...);
		return bucket;
	}

	// Frees the entry at bucket; prev is the previous member of its chain (from Find), -1 when it is the first.
	void RemoveAt(int bucket, int prev)
	{
		const uint32 mask = uint32(m_nBuckets - 1);
		const uint32 st = m_pStates[bucket];
		const int home = HomeBucket(st);
		m_pPayloads[bucket].~Payload();
		m_pStates[bucket] = FREE_BIT;
		--m_nUsed;
		const bool bAtHome = bucket == home;
		const bool bLast = (st & LAST_BIT) != 0;
		if (bLast && !bAtHome)
		{
			if (prev >= 0)
				m_pStates[prev] |= LAST_BIT;
		}
		else if (bAtHome && !bLast)
		{
			// Keep "a chain starts at its home": pull the chain's next member into the home bucket.
			int next = int((uint32(bucket) + 1) & mask);
			while (!IsChainMember(next, home))
				next = int((uint32(next) + 1) & mask);
			MoveEntry(next, bucket, m_pStates[next]);
		}
	}

	template <typename Match>
	int Remove(uint32 hash, Match&& match)
	{
		int prev;
		const int bucket = Find(hash, match, &prev);
		if (bucket >= 0)
			RemoveAt(bucket, prev);
		return bucket;
	}

	// Moves the entry at bucket one place along its chain to the first free bucket from its home, keeping the
	// last-of-chain mark on the chain's furthest member; frees bucket and returns the entry's new bucket.
	int DisplaceEntry(int bucket)
	{
		const uint32 mask = uint32(m_nBuckets - 1);
		const uint32 st = m_pStates[bucket];
		const int home = HomeBucket(st);
		bool bMovedLast = (st & LAST_BIT) != 0;
		bool bMetSource = false;
		int f = home;
		while (!(m_pStates[f] & FREE_BIT))
		{
			if (f == bucket)
				bMetSource = true;
			if (IsChainMember(f, home) && (m_pStates[f] & LAST_BIT))
			{
				if (f != bucket)
					m_pStates[f] &= ~LAST_BIT;
				bMovedLast = true;
			}
			f = int((uint32(f) + 1) & mask);
		}
		if (!bMetSource && (st & LAST_BIT))
		{
			// The entry jumps back over members of its chain: the furthest of those becomes the last.
			for (int i = int((uint32(bucket) - 1) & mask); i != f; i = int((uint32(i) - 1) & mask))
			{
				if (IsChainMember(i, home))
				{
					m_pStates[i] |= LAST_BIT;
					bMovedLast = false;
					break;
				}
			}
		}
		MoveEntry(bucket, f, (st & HASH_MASK) | (bMovedLast ? LAST_BIT : 0));
		return f;
	}

	// Rebuilds the index with the next power of two of max(count, minimum) buckets, doubled while the doubled count
	// still fits the entry storage; entries are re-inserted in bucket order by their stored hash.
	void Rehash(int count)
	{
		int64 target = count > m_nMinBuckets ? count : m_nMinBuckets;
		if (target > MAX_BUCKETS)
			target = MAX_BUCKETS;
		int64 n = 1;
		while (n < target)
			n <<= 1;
		while (n * 2 <= m_nCapacity && n * 2 <= MAX_BUCKETS)
			n <<= 1;
		if (n < m_nUsed)
			return; // cannot hold the entries; callers never ask for this

		CUtlOpenHashTable fresh(m_nMinBuckets);
		fresh.m_bGrowthLocked = m_bGrowthLocked;
		fresh.AllocateStorage(n > m_nCapacity ? int(n) : m_nCapacity);
		fresh.m_nBuckets = int(n);
		for (int i = 0; i < fresh.m_nBuckets; ++i)
			fresh.m_pStates[i] = FREE_BIT;
		for (int i = 0; i < m_nBuckets; ++i)
		{
			if (m_pStates[i] & FREE_BIT)
				continue;
			const int slot = fresh.PlaceEntry(m_pStates[i] & HASH_MASK);
			::new (static_cast<void*>(&fresh.m_pPayloads[slot])) Payload(std::move(m_pPayloads[i]));
		}
		Swap(fresh);
	}

	// Makes room for count entries of storage (the next rehash may then use more buckets).
	void EnsureStorage(int count)
	{
		if (count <= m_nCapacity)
			return;
		if (m_nBuckets == 0)
		{
			FreeStorage();
			AllocateStorage(count);
			return;
		}
		CUtlOpenHashTable fresh(m_nMinBuckets);
		fresh.AllocateStorage(count);
		fresh.m_nBuckets = m_nBuckets;
		fresh.m_nUsed = m_nUsed;
		fresh.m_bGrowthLocked = m_bGrowthLocked;
		for (int i = 0; i < m_nBuckets; ++i)
		{
			fresh.m_pStates[i] = m_pStates[i];
			if (!(m_pStates[i] & FREE_BIT))
				::new (static_cast<void*>(&fresh.m_pPayloads[i])) Payload(std::move(m_pPayloads[i]));
		}
		Swap(fresh);
	}

	// Every used entry becomes free; storage and bucket count stay.
	void RemoveAll()
	{
		for (int i = 0; i < m_nBuckets; ++i)
		{
			if (!(m_pStates[i] & FREE_BIT))
				m_pPayloads[i].~Payload();
			m_pStates[i] = FREE_BIT;
		}
		m_nUsed = 0;
	}

	void Purge()
	{
		RemoveAll();
		FreeStorage();
		m_nBuckets = 0;
	}

private:
	bool IsChainMember(int bucket, int home) const
	{
		const uint32 st = m_pStates[bucket];
		return !(st & FREE_BIT) && HomeBucket(st) == home;
	}

	void MoveEntry(int from, int to, uint32 newState)
	{
		::new (static_cast<void*>(&m_pPayloads[to])) Payload(std::move(m_pPayloads[from]));
		m_pPayloads[from].~Payload();
		m_pStates[to] = newState;
		m_pStates[from] = FREE_BIT;
	}

	int PrepareInsert(uint32 hash)
	{
		const bool bFull = m_nUsed >= m_nBuckets;
		if (bFull || (!m_bGrowthLocked && int64(m_nBuckets) * 3 < (int64(m_nUsed) + 1) * 4))
			Rehash(int((int64(m_nUsed) * 4 + 4) / 3));
		if (m_nUsed >= m_nBuckets)
			Plat_FatalError("CUtlOpenHashTable: unable to grow past %d buckets\n", m_nBuckets);
		return PlaceEntry(hash & HASH_MASK);
	}

	// Counts a new entry and readies its bucket (payload not constructed yet).
	int PlaceEntry(uint32 hash)
	{
		++m_nUsed;
		const int home = HomeBucket(hash);
		uint32 mark = LAST_BIT;
		if (!(m_pStates[home] & FREE_BIT))
		{
			if (HomeBucket(m_pStates[home]) == home)
				mark = 0; // the newcomer heads its existing chain
			DisplaceEntry(home);
		}
		m_pStates[home] = hash | mark;
		return home;
	}

	void AllocateStorage(int count)
	{
		m_pStates = static_cast<uint32*>(g_pMemAlloc->Alloc(sizeof(uint32) * size_t(count)));
		m_pPayloads = static_cast<Payload*>(g_pMemAlloc->Alloc(sizeof(Payload) * size_t(count)));
		m_nCapacity = count;
	}

	void FreeStorage()
	{
		if (m_pStates)
			g_pMemAlloc->Free(m_pStates);
		if (m_pPayloads)
			g_pMemAlloc->Free(m_pPayloads);
		m_pStates = nullptr;
		m_pPayloads = nullptr;
		m_nCapacity = 0;
	}

	void CopyFrom(const CUtlOpenHashTable& other)
	{
		if (!other.m_nCapacity)
			return;
		AllocateStorage(other.m_nCapacity);
		m_nBuckets = other.m_nBuckets;
		m_nUsed = other.m_nUsed;
		for (int i = 0; i < m_nBuckets; ++i)
		{
			m_pStates[i] = other.m_pStates[i];
			if (!(m_pStates[i] & FREE_BIT))
				::new (static_cast<void*>(&m_pPayloads[i])) Payload(other.m_pPayloads[i]);
		}
	}

	uint32* m_pStates = nullptr;
	Payload* m_pPayloads = nullptr;
	int m_nCapacity = 0;
	int m_nBuckets = 0;
	int m_nMinBuckets = 32;
	int m_nUsed = 0;
	bool m_bGrowthLocked = false;
};
