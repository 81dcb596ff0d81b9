// Fixed-size blocks for the data model's attributes: carved in order from large slabs, freed blocks reused first.
// When every block has been freed (a document or file unloaded as a whole) carving starts again at the first slab,
// so the next load fills memory in order instead of chasing a free list scattered by the unload.
#pragma once

#include <plinth0/platform.h>

#include <cstddef>
#include <vector>

class CDmBlockAllocator
{
public:
	// Blocks are blockSize rounded up to alignment (a power of two of at least the size of a pointer).
	CDmBlockAllocator(size_t blockSize, int blocksPerSlab, size_t alignment = alignof(std::max_align_t));
	~CDmBlockAllocator();
	CDmBlockAllocator(const CDmBlockAllocator&) = delete;
	CDmBlockAllocator& operator=(const CDmBlockAllocator&) = delete;

	// The two common cases (a freed block to reuse, room left in the slab being carved) inline; a new slab out of line.
	void* Alloc()
	{
		void* p = m_pFreeList;
		if (p)
			m_pFreeList = *static_cast<void**>(p);
		else if (m_nSlab < m_Slabs.size() && m_nCarved < m_nBlocksPerSlab)
			p = m_Slabs[m_nSlab] + m_nBlockSize * static_cast<size_t>(m_nCarved++);
		else
			return AllocFromNextSlab();
		++m_nCount;
		return p;
	}
	// In line as Alloc is: every attribute and element destroyed passes here.
	void Free(void* pBlock)
	{
		if (!pBlock)
			return;
#ifndef NDEBUG
		CheckOwned(pBlock);
#endif
		if (--m_nCount == 0)
		{
			// Nothing is in use: carve from the start again and forget the scattered free list.
			m_pFreeList = nullptr;
			m_nSlab = 0;
			m_nCarved = 0;
			return;
		}
		*static_cast<void**>(pBlock) = m_pFreeList;
		m_pFreeList = pBlock;
	}
	int Count() const { return m_nCount; }
	size_t MemoryUsed() const { return m_Slabs.size() * m_nBlockSize * static_cast<size_t>(m_nBlocksPerSlab); }
	// Whether p is a block of this allocator (a walk over the slabs: for checks, not for hot paths).
	bool Owns(const void* p) const;
	// Hands every slab to keep, blocks in use included, and starts empty: the slabs are never freed by this allocator.
	void KeepSlabs(std::vector<void*>* keep);

private:
	void* AllocFromNextSlab();
	void CheckOwned(const void* pBlock) const;

	size_t m_nBlockSize;
	int m_nBlocksPerSlab;
	std::vector<char*> m_Slabs;
	size_t m_nSlab = 0;   // slab being carved
	int m_nCarved = 0;    // blocks carved from it
	void* m_pFreeList = nullptr;
	int m_nCount = 0;
};
