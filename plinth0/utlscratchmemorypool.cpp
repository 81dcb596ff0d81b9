/*
 * Hands out aligned memory by bumping an offset through a linked list of pages. AllocAligned tries
 * the page at the head of the list and adds a page when the request does not fit; FreeAll, also
 * run by the destructor, returns all pages at once.
 */
#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/utlscratchmemorypool.h>

#include <cstdint>

struct CUtlScratchMemoryPool::Page_t
{
	Page_t* m_pNext;
	std::size_t m_nSize; // usable bytes after the header
	std::size_t m_nUsed;
	unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
};

CUtlScratchMemoryPool::CUtlScratchMemoryPool(int nPageSize)
	: m_nPageSize(nPageSize > 0 ? static_cast<std::size_t>(nPageSize) : 16384)
{
}

CUtlScratchMemoryPool::~CUtlScratchMemoryPool()
{
	FreeAll();
}

void* CUtlScratchMemoryPool::AllocAligned(std::size_t nSize, std::size_t nAlignment)
{
	if (nAlignment == 0)
		nAlignment = 1;
	if (nAlignment & (nAlignment - 1))
	{
		Warning("CUtlScratchMemoryPool: alignment %zu is not a power of two\n", nAlignment);
		return nullptr;
	}
	if (nSize > SIZE_MAX / 2 - nAlignment - sizeof(Page_t))
		return nullptr;
	auto placeIn = [&](Page_t* pPage) -> void*
	{
		const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(pPage->Data());
		// Rounds the address, not the offset: if base plus used is 0x1009 and the alignment 16,
		// the block starts at 0x1010 and 7 bytes are skipped.
		const std::uintptr_t at = (base + pPage->m_nUsed + nAlignment - 1) & ~(nAlignment - 1);
		const std::size_t nEnd = static_cast<std::size_t>(at - base) + nSize;
		if (nEnd > pPage->m_nSize)
			return nullptr;
		pPage->m_nUsed = nEnd;
		return reinterpret_cast<void*>(at);
	};
	if (m_pPages)
	{
		if (void* p = placeIn(m_pPages))
			return p;
	}
	// Larger requests get a page of their own size.
	const std::size_t nNeeded = nSize + nAlignment;
	// Padding is at most nAlignment - 1, so the final placeIn fits. With 16384-byte pages, 20000
	// bytes at alignment 16 need 20016 and get their own page.
	const std::size_t nPage = nNeeded > m_nPageSize ? nNeeded : m_nPageSize;
	Page_t* pPage = static_cast<Page_t*>(g_pMemAlloc->Alloc(sizeof(Page_t) + nPage));
	pPage->m_nSize = nPage;
	pPage->m_nUsed = 0;
	if (nNeeded > m_nPageSize && m_pPages)
	{
		// Keep bumping in the current page: slot the big one behind it.
		pPage->m_pNext = m_pPages->m_pNext;
		m_pPages->m_pNext = pPage;
	}
	else
	{
		pPage->m_pNext = m_pPages;
		m_pPages = pPage;
	}
	++m_nPages;
	return placeIn(pPage);
}

void CUtlScratchMemoryPool::FreeAll()
{
	while (m_pPages)
	{
		// The link lives in the block about to be freed, so it is read first.
		Page_t* pNext = m_pPages->m_pNext;
		g_pMemAlloc->Free(m_pPages);
		m_pPages = pNext;
	}
	m_nPages = 0;
}
