// Paged allocator handing out handles: page index in the high bits, offset (in elements) in the low
// bits. Pages never move, so a block's address stays valid until Purge. Memory is raw (the caller
// constructs what it puts there).
//
// Growable pages get larger with their page number (2 KB, then 64 KB, then 512 KB worth of
// elements), so the page-index bits left over by a large maximum allocation still reach far: the
// symbol tables' text pool (21 offset bits, 2,048 pages) holds about 1 GB instead of 4 MB.
#pragma once

#include <plinth0/memallocallocator.h>
#include <plinth0/utltypename.h>
#include <plinth0/utlvector.h>

using MemoryBlockHandle_t = uint32;
constexpr MemoryBlockHandle_t MEMORYBLOCKHANDLE_INVALID = 0xFFFFFFFFu;

template <class T, class A = CMemAllocAllocator>
class CUtlMemoryBlockAllocator
{
	struct Page_t
	{
		T* m_pData;
		uint32 m_nCapacity;
		uint32 m_nUsed;
	};

public:
	CUtlMemoryBlockAllocator() { Init(2048 / sizeof(T) ? 2048 / sizeof(T) : 1, 0x200000 / sizeof(T), false); }
	// Page size and largest allocation in elements; bFixedSize: every page holds exactly the rounded
	// page size (block-vector use).
	CUtlMemoryBlockAllocator(uint32 nPageSize, uint32 nMaxAllocation, bool bFixedSize)
	{
		Init(nPageSize, nMaxAllocation, bFixedSize);
	}
	CUtlMemoryBlockAllocator(const CUtlMemoryBlockAllocator&) = delete;
	CUtlMemoryBlockAllocator& operator=(const CUtlMemoryBlockAllocator&) = delete;
	~CUtlMemoryBlockAllocator() { Purge(); }

	// Drops every page. The largest allocation is rounded up to a power of two, which fixes the
	// handle split.
	void Init(uint32 nPageSize, uint32 nMaxAllocation, bool bFixedSize)
	{
		Purge();
		if (nPageSize < 1)
			nPageSize = 1;
		uint32 nRound = 2;
		const uint32 nLimit = bFixedSize ? nPageSize : (nMaxAllocation > nPageSize ? nMaxAllocation : nPageSize);
		m_nShift = 1;
		while (nRound < nLimit && m_nShift < 31)
		{
			nRound <<= 1;
			++m_nShift;
		}
		m_nMask = nRound - 1;
		m_nPageSize = bFixedSize ? nRound : nPageSize;
		m_nMaxAllocation = nRound;
		m_bFixedSize = bFixedSize;
	}

	// Fatal messages name the instance the way the text pool's callers expect:
	// "CUtlMemoryBlockAllocator<char,class CMemAllocAllocator>::Alloc".
	static std::string Name(const char* pszMember)
	{
		return std::string("CUtlMemoryBlockAllocator<") + std::string(UtlTypeName<T>()) + ",class " +
			   std::string(UtlTypeName<A>()) + ">::" + pszMember;
	}

	// nCount elements from the last page when it has room, else from a new page.
	MemoryBlockHandle_t Alloc(uint32 nCount)
	{
		if (nCount > m_nMaxAllocation)
			Plat_FatalError("%s: allocation of %u too large, max %u\n", Name("Alloc").c_str(), nCount,
				m_nMaxAllocation);
		if (m_Pages.Count() > 0)
		{
			Page_t& last = m_Pages.Tail();
			if (last.m_nCapacity - last.m_nUsed >= nCount)
			{
				const uint32 nOffset = last.m_nUsed;
				last.m_nUsed += nCount;
				return (static_cast<uint32>(m_Pages.Count() - 1) << m_nShift) | nOffset;
			}
		}
		const int nPage = AddPage(nCount);
		m_Pages[nPage].m_nUsed = nCount;
		return static_cast<uint32>(nPage) << m_nShift;
	}

	// Null for a page beyond the page list.
	T* GetBlock(MemoryBlockHandle_t h) const
	{
		const uint32 nPage = h >> m_nShift;
		if (h == MEMORYBLOCKHANDLE_INVALID || nPage >= static_cast<uint32>(m_Pages.Count()))
			return nullptr;
		return m_Pages[static_cast<int>(nPage)].m_pData + (h & m_nMask);
	}

	// Appends a page that holds at least nMinCount elements; returns its index.
	int AddPage(uint32 nMinCount = 0)
	{
		const uint64 nMaxPages = uint64(1) << (32 - m_nShift);
		if (static_cast<uint64>(m_Pages.Count()) >= nMaxPages)
			Plat_FatalError("%s: no space for allocation of %u\n", Name("AddPage").c_str(), nMinCount);
		if (m_Pages.Count() == UTL_MAX_VECTOR_COUNT)
			Plat_FatalError("%s allocation count overflow", Name("AddPage").c_str());
		uint32 nCapacity = m_bFixedSize ? m_nPageSize : GrowablePageCapacity(m_Pages.Count(), nMinCount);
		if (nCapacity > m_nMask + 1)
			nCapacity = m_nMask + 1;
		Page_t page;
		page.m_pData = static_cast<T*>(A::Alloc(static_cast<std::size_t>(nCapacity) * sizeof(T)));
		page.m_nCapacity = nCapacity;
		page.m_nUsed = 0;
		return m_Pages.AddToTail(page);
	}

	// Capacity of growable page nPage: 2 KB worth of elements for pages 0-7, 64 KB worth for pages
	// 8-15, 512 KB worth after that; never more than the offset bits reach, at least the configured
	// page size and at least the request.
	uint32 GrowablePageCapacity(int nPage, uint32 nMinCount) const
	{
		const uint32 nBytes = nPage < 8 ? 2048u : (nPage < 16 ? 65536u : 524288u);
		uint32 nCapacity = static_cast<uint32>(nBytes / sizeof(T));
		if (nCapacity < 1)
			nCapacity = 1;
		if (nCapacity > m_nMask + 1)
			nCapacity = m_nMask + 1;
		if (nCapacity < m_nPageSize)
			nCapacity = m_nPageSize;
		if (nCapacity < nMinCount)
			nCapacity = nMinCount;
		return nCapacity;
	}

	void Purge()
	{
		for (Page_t& page : m_Pages)
			A::Free(page.m_pData);
		m_Pages.Purge();
	}

	int PageCount() const { return m_Pages.Count(); }
	T* GetPage(int i) const { return m_Pages[i].m_pData; }
	uint32 GetPageCapacity(int i) const { return m_Pages[i].m_nCapacity; }
	uint32 Shift() const { return m_nShift; }
	uint32 Mask() const { return m_nMask; }
	uint32 MaxAllocation() const { return m_nMaxAllocation; }

private:
	CUtlVector<Page_t> m_Pages;
	uint32 m_nShift = 1;
	uint32 m_nMask = 1;
	uint32 m_nPageSize = 1;
	uint32 m_nMaxAllocation = 2;
	bool m_bFixedSize = false;
};
