// Member-name symbols of a context: case-sensitive interned texts addressed by index.
#include <keyvalues3/kv3context.h>

#include "kv3internal.h"

#include <plinth0/memalloc.h>
#include <plinth0/murmurhash.h>

#include <cstring>

static constexpr uint32 SYMBOL_HASH_SEED = 0x31415926u;
static constexpr uint32 POOL_PAGE_BYTES = 2048;
static constexpr uint32 POOL_LARGEST = 0x200000;
static_assert(KV3_SYMBOL_TEXT_MAX + 5 == POOL_LARGEST, "a text, its length word and its terminator fill the largest piece");

struct PoolPage_t
{
	PoolPage_t* m_pNext;
	uint32 m_nUsed;
	uint32 m_nCapacity;
	char* Data() { return reinterpret_cast<char*>(this + 1); }
};

// Each stored text is preceded by its length, so a candidate of another length is refused before any byte of it is
// read (a shorter stored text must not be read past its end).
static bool Matches(const char* stored, const char* text, uint32 n)
{
	uint32 length;
	std::memcpy(&length, stored - 4, 4);
	return length == n && KV3SameBytes(stored, text, n);
}

CKV3SymbolTable::~CKV3SymbolTable()
{
	Purge();
}

static PoolPage_t* NewPage(uint32 capacity)
{
	PoolPage_t* page = static_cast<PoolPage_t*>(g_pMemAlloc->Alloc(sizeof(PoolPage_t) + capacity));
	page->m_pNext = nullptr;
	page->m_nUsed = 0;
	page->m_nCapacity = capacity;
	return page;
}

// Pieces up to a page fill the pages in order; the page being filled is the last one that holds anything, so
// a piece never looks at more than that page and the next. A larger piece takes a page of its own from the large
// list: searching the pages for room would cost every long text a walk over all the long texts before it.
char* CKV3SymbolTable::PoolAlloc(uint32 bytes, bool anyLength)
{
	if (bytes > POOL_LARGEST && !anyLength)
		Plat_FatalError("%s: allocation of %u too large, max %u\n",
			"CUtlMemoryBlockAllocator<char,class CMemAllocAllocator>::Alloc", bytes, POOL_LARGEST);
	bytes = (bytes + 3) & ~3u; // keep the stored lengths aligned
	if (bytes > POOL_PAGE_BYTES)
		return LargePieceAlloc(bytes);
	PoolPage_t* page = m_pCurrentPage;
	if (page && page->m_nCapacity - page->m_nUsed < bytes)
		page = page->m_pNext; // emptied by RemoveAll, or none
	if (!page)
	{
		page = NewPage(POOL_PAGE_BYTES);
		if (m_pCurrentPage)
			m_pCurrentPage->m_pNext = page;
		else
			m_pPages = page;
	}
	m_pCurrentPage = page;
	char* memory = page->Data() + page->m_nUsed;
	page->m_nUsed += bytes;
	return memory;
}

// Pages kept by RemoveAll serve in the order they were first taken, so loading the same texts again reuses them
// one for one; a kept page too small for the piece asking next is given back, so each is looked at only once.
char* CKV3SymbolTable::LargePieceAlloc(uint32 bytes)
{
	PoolPage_t* page = nullptr;
	while (m_pLargeFree && !page)
	{
		PoolPage_t* candidate = m_pLargeFree;
		m_pLargeFree = candidate->m_pNext;
		if (candidate->m_nCapacity >= bytes)
			page = candidate;
		else
			g_pMemAlloc->Free(candidate);
	}
	if (!page)
		page = NewPage(bytes);
	page->m_pNext = nullptr;
	page->m_nUsed = bytes;
	if (m_pLargeUsedTail)
		m_pLargeUsedTail->m_pNext = page;
	else
		m_pLargeUsed = page;
	m_pLargeUsedTail = page;
	return page->Data();
}

static void FreePages(PoolPage_t* page)
{
	while (page)
	{
		PoolPage_t* next = page->m_pNext;
		g_pMemAlloc->Free(page);
		page = next;
	}
}

void CKV3SymbolTable::GrowIndex()
{
	uint32 buckets = m_nBuckets ? m_nBuckets * 2 : 64;
	while (uint64(m_nCount + 1) * 4 > uint64(buckets) * 3)
		buckets *= 2;
	Entry_t* entries = static_cast<Entry_t*>(g_pMemAlloc->Alloc(buckets * sizeof(Entry_t)));
	for (uint32 i = 0; i < buckets; ++i)
		entries[i].m_nIndex = -1;
	for (uint32 i = 0; i < m_nBuckets; ++i)
	{
		if (m_pBuckets[i].m_nIndex < 0)
			continue;
		uint32 b = m_pBuckets[i].m_nHash & (buckets - 1);
		while (entries[b].m_nIndex >= 0)
			b = (b + 1) & (buckets - 1);
		entries[b] = m_pBuckets[i];
	}
	g_pMemAlloc->Free(m_pBuckets);
	m_pBuckets = entries;
	m_nBuckets = buckets;
}

int32 CKV3SymbolTable::Find(const char* text, int32 length) const
{
	if (!text || !m_nBuckets)
		return -1;
	const uint32 n = length < 0 ? uint32(std::strlen(text)) : uint32(length);
	if (n == 0)
		return -1;
	const uint32 hash = MurmurHash2Const(text, int(n), SYMBOL_HASH_SEED);
	for (uint32 b = hash & (m_nBuckets - 1);; b = (b + 1) & (m_nBuckets - 1))
	{
		const Entry_t& entry = m_pBuckets[b];
		if (entry.m_nIndex < 0)
			return -1;
		if (entry.m_nHash == hash && Matches(m_pStrings[entry.m_nIndex], text, n))
			return entry.m_nIndex;
	}
}

int32 CKV3SymbolTable::Intern(const char* text, int32 length)
{
	return InternText(text, length, false);
}

int32 CKV3SymbolTable::InternAnyLength(const char* text, int32 length)
{
	return InternText(text, length, true);
}

int32 CKV3SymbolTable::InternText(const char* text, int32 length, bool anyLength)
{
	if (!text)
		return -1;
	const uint32 n = length < 0 ? uint32(std::strlen(text)) : uint32(length);
	if (n == 0)
		return -1;
	// One hash and one probe serve the look-up and the insertion: a new text goes to the empty bucket that ended
	// the look-up, unless the index must grow first. The hash is inlined: loaders intern every long string value.
	const uint32 hash = MurmurHash2Const(text, int(n), SYMBOL_HASH_SEED);
	uint32 b = 0;
	if (m_nBuckets)
	{
		for (b = hash & (m_nBuckets - 1); m_pBuckets[b].m_nIndex >= 0; b = (b + 1) & (m_nBuckets - 1))
		{
			if (m_pBuckets[b].m_nHash == hash && Matches(m_pStrings[m_pBuckets[b].m_nIndex], text, n))
				return m_pBuckets[b].m_nIndex;
		}
	}
	if (m_nCount >= 0x7FFFFFFE)
		Plat_FatalError("CUtlSymbolTableLarge element limit of %u exceeded\n", 0x7FFFFFFEu);
	if (uint64(m_nCount + 1) * 4 > uint64(m_nBuckets) * 3)
	{
		GrowIndex();
		for (b = hash & (m_nBuckets - 1); m_pBuckets[b].m_nIndex >= 0; b = (b + 1) & (m_nBuckets - 1))
		{
		}
	}
	char* entry = PoolAlloc(n + 5, anyLength);
	std::memcpy(entry, &n, 4);
	std::memcpy(entry + 4, text, n);
	entry[4 + n] = 0;
	if (m_nCount == m_nCapacity)
	{
		m_nCapacity = m_nCapacity ? m_nCapacity * 2 : 64;
		m_pStrings = static_cast<const char**>(g_pMemAlloc->Realloc(m_pStrings, size_t(m_nCapacity) * sizeof(char*)));
	}
	const int32 index = m_nCount++;
	m_pStrings[index] = entry + 4;
	m_pBuckets[b] = {hash, index};
	m_nTotalBytes += n + 1;
	return index;
}

void CKV3SymbolTable::RemoveAll()
{
	for (uint32 i = 0; i < m_nBuckets; ++i)
		m_pBuckets[i].m_nIndex = -1;
	m_nCount = 0;
	m_nTotalBytes = 0;
	for (PoolPage_t* page = m_pPages; page; page = page->m_pNext)
		page->m_nUsed = 0;
	m_pCurrentPage = m_pPages;
	// The large pages of this round go first, in the order they were taken; those still unused follow them.
	if (m_pLargeUsedTail)
	{
		m_pLargeUsedTail->m_pNext = m_pLargeFree;
		m_pLargeFree = m_pLargeUsed;
	}
	m_pLargeUsed = m_pLargeUsedTail = nullptr;
}

void CKV3SymbolTable::Purge()
{
	g_pMemAlloc->Free(m_pBuckets);
	g_pMemAlloc->Free(m_pStrings);
	FreePages(m_pPages);
	FreePages(m_pLargeUsed);
	FreePages(m_pLargeFree);
	m_pBuckets = nullptr;
	m_nBuckets = 0;
	m_pStrings = nullptr;
	m_nCount = m_nCapacity = 0;
	m_nTotalBytes = 0;
	m_pPages = m_pCurrentPage = nullptr;
	m_pLargeUsed = m_pLargeUsedTail = m_pLargeFree = nullptr;
}
