// Bump allocator: allocations come from pages in sequence and are all freed at once.
#pragma once

#include <plinth0/platform.h>

class PLINTH0_API CUtlScratchMemoryPool
{
public:
	explicit CUtlScratchMemoryPool(int nPageSize = 16384);
	CUtlScratchMemoryPool(const CUtlScratchMemoryPool&) = delete;
	CUtlScratchMemoryPool& operator=(const CUtlScratchMemoryPool&) = delete;
	~CUtlScratchMemoryPool();

	// nAlignment: a power of two (0 means 1); null for a bad alignment or size.
	void* AllocAligned(std::size_t nSize, std::size_t nAlignment);
	void FreeAll();
	int PageCount() const { return m_nPages; }

private:
	struct Page_t;
	Page_t* m_pPages = nullptr; // newest first
	std::size_t m_nPageSize;
	int m_nPages = 0;
};
