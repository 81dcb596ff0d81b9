#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/utlmemorypool.h>

#include <cstdint>
#include <cstring>

// Blob header; blocks follow at the first aligned address.
struct CUtlMemoryPoolBase::Blob_t
{
	Blob_t* m_pNext;
	char* m_pFirst;
	int m_nBlocks;
};

namespace
{
int RoundUp(int n, int align)
{
	return (n + align - 1) / align * align;
}
} // namespace

CUtlMemoryPoolBase::CUtlMemoryPoolBase(int nBlockSize, int nBlocksPerBlob, int nGrowMode, int nAlignment,
	const char* pszName)
	: m_nGrowMode(nGrowMode), m_pszName(pszName ? pszName : "CUtlMemoryPool")
{
	// A free block holds the free-list link, so blocks are at least a pointer wide and aligned to one.
	m_nAlignment = nAlignment > 0 ? nAlignment : 8;
	if (m_nAlignment & (m_nAlignment - 1))
	{
		Warning("%s: alignment %d is not a power of two, using 8\n", m_pszName, nAlignment);
		m_nAlignment = 8;
	}
	if (m_nAlignment < static_cast<int>(alignof(void*)))
		m_nAlignment = alignof(void*);
	m_nBlockSize = RoundUp(nBlockSize < static_cast<int>(sizeof(void*)) ? static_cast<int>(sizeof(void*)) : nBlockSize,
		m_nAlignment);
	m_nBlocksPerBlob = nBlocksPerBlob > 0 ? nBlocksPerBlob : 1;
	m_nNextBlobBlocks = m_nBlocksPerBlob;
}

CUtlMemoryPoolBase::~CUtlMemoryPoolBase()
{
	if (m_nBlocksAllocated > 0)
		DevWarning("%s: %d blocks still allocated at destruction\n", m_pszName, m_nBlocksAllocated);
	Clear();
}

bool CUtlMemoryPoolBase::AddBlob()
{
	if (m_nGrowMode == GROW_NONE && m_nBlobs > 0)
		return false;
	const int nBlocks = m_nNextBlobBlocks;
	const std::size_t nBytes =
		sizeof(Blob_t) + static_cast<std::size_t>(m_nAlignment) + static_cast<std::size_t>(nBlocks) * m_nBlockSize;
	char* pRaw = static_cast<char*>(g_pMemAlloc->Alloc(nBytes));
	Blob_t* pBlob = reinterpret_cast<Blob_t*>(pRaw);
	std::uintptr_t first = reinterpret_cast<std::uintptr_t>(pRaw + sizeof(Blob_t));
	first = (first + m_nAlignment - 1) & ~static_cast<std::uintptr_t>(m_nAlignment - 1);
	pBlob->m_pFirst = reinterpret_cast<char*>(first);
	pBlob->m_nBlocks = nBlocks;
	pBlob->m_pNext = m_pBlobs;
	m_pBlobs = pBlob;
	++m_nBlobs;
	// The new blocks are handed out from this untouched run in address order once the free list is empty; only
	// blocks given out and freed are ever linked, so a blob of 512 blocks of which a mesh uses four costs four.
	m_pUntouched = pBlob->m_pFirst;
	m_pUntouchedEnd = pBlob->m_pFirst + static_cast<std::size_t>(nBlocks) * m_nBlockSize;
	if (m_nGrowMode == GROW_FAST && m_nNextBlobBlocks <= (1 << 29))
		m_nNextBlobBlocks *= 2;
	return true;
}

void* CUtlMemoryPoolBase::Alloc()
{
	void* p = m_pFreeList;
	if (p)
		m_pFreeList = *static_cast<void**>(p);
	else
	{
		if (m_pUntouched == m_pUntouchedEnd && !AddBlob())
			return nullptr;
		p = m_pUntouched;
		m_pUntouched += m_nBlockSize;
	}
	if (++m_nBlocksAllocated > m_nPeakAlloc)
		m_nPeakAlloc = m_nBlocksAllocated;
	return p;
}

void* CUtlMemoryPoolBase::AllocZero()
{
	void* p = Alloc();
	if (p)
		std::memset(p, 0, m_nBlockSize);
	return p;
}

void CUtlMemoryPoolBase::Free(void* pBlock)
{
	if (!pBlock)
		return;
#ifndef NDEBUG
	// The membership walk is linear in the number of blobs: debug and sanitizer builds only.
	Assert(IsAllocationWithinPool(pBlock));
#endif
	*static_cast<void**>(pBlock) = m_pFreeList;
	m_pFreeList = pBlock;
	--m_nBlocksAllocated;
}

void CUtlMemoryPoolBase::Clear()
{
	while (m_pBlobs)
	{
		Blob_t* pNext = m_pBlobs->m_pNext;
		g_pMemAlloc->Free(m_pBlobs);
		m_pBlobs = pNext;
	}
	m_nBlobs = 0;
	m_pFreeList = nullptr;
	m_pUntouched = m_pUntouchedEnd = nullptr;
	m_nBlocksAllocated = 0;
	m_nNextBlobBlocks = m_nBlocksPerBlob;
}

bool CUtlMemoryPoolBase::IsAllocationWithinPool(const void* p) const
{
	const char* pc = static_cast<const char*>(p);
	for (const Blob_t* pBlob = m_pBlobs; pBlob; pBlob = pBlob->m_pNext)
	{
		const char* pEnd = pBlob->m_pFirst + static_cast<std::size_t>(pBlob->m_nBlocks) * m_nBlockSize;
		if (pc >= pBlob->m_pFirst && pc < pEnd)
			return (pc - pBlob->m_pFirst) % m_nBlockSize == 0;
	}
	return false;
}
