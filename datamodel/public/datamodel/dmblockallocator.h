// Fixed-size blocks for the data model's attributes: carved from large slabs, and always the free block of lowest
// place handed out next (the lowest slab with a free block, its lowest free block). Blocks freed in any order (a
// loaded tree destroyed, a save's temporary elements removed) are so taken again one after the other in memory,
// as a fresh slab's are, instead of in the scattered order of a list of freed blocks: what is made next lies in the
// order it is made, and a walk over it (a write, a read's fill) runs through memory instead of jumping about it.
// When every block has been freed carving starts again at the first slab, as it always takes the lowest.
#pragma once

#include <plinth0/platform.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class CDmBlockAllocator
{
public:
	// Blocks are blockSize rounded up to alignment (a power of two of at least the size of a pointer).
	CDmBlockAllocator(size_t blockSize, int blocksPerSlab, size_t alignment = alignof(std::max_align_t));
	~CDmBlockAllocator();
	CDmBlockAllocator(const CDmBlockAllocator&) = delete;
	CDmBlockAllocator& operator=(const CDmBlockAllocator&) = delete;

	// The common case (the lowest slab with a free block known) inline; the search for it and a new slab out of line.
	void* Alloc()
	{
		if (m_nLowSlab >= m_Slabs.size() || m_Slabs[m_nLowSlab]->m_nFree == 0) [[unlikely]]
		{
			if (!FindLowSlab())
				return AllocFromNewSlab();
		}
		Slab_t* pSlab = m_Slabs[m_nLowSlab];
		// No free block lies below the first word's; the slab has one, so the scan ends inside its words.
		uint64* pFree = FreeBits(pSlab);
		uint32 nWord = pSlab->m_nFirstWord;
		while (pFree[nWord] == 0)
			++nWord;
		pSlab->m_nFirstWord = nWord;
		const uint64 bits = pFree[nWord];
		pFree[nWord] = bits & (bits - 1);
		if (--pSlab->m_nFree == 0)
			m_SlabsWithRoom[m_nLowSlab >> 6] &= ~(uint64(1) << (m_nLowSlab & 63));
		++m_nCount;
		const size_t nBlock = size_t(nWord) * 64 + size_t(std::countr_zero(bits));
		return pSlab->m_pBlocks + nBlock * m_nBlockSize;
	}
	// In line as Alloc is: every attribute and element destroyed passes here.
	void Free(void* pBlock)
	{
		if (!pBlock)
			return;
#ifndef NDEBUG
		CheckOwned(pBlock);
#endif
		// Slabs are aligned to their (power of two) reservation: the header sits at the start of the block's.
		Slab_t* pSlab = reinterpret_cast<Slab_t*>(reinterpret_cast<uintptr_t>(pBlock) & ~(m_nSlabAlignment - 1));
		// A block's offset is an exact multiple of the block size: a shift and a multiply by the inverse of its odd
		// part give the index without a division.
		const uint32 nOffset = uint32(static_cast<char*>(pBlock) - pSlab->m_pBlocks);
		const uint32 nBlock = (nOffset >> m_nSizeShift) * m_nOddInverse;
		const uint32 nWord = nBlock >> 6;
		FreeBits(pSlab)[nWord] |= uint64(1) << (nBlock & 63);
		if (pSlab->m_nFree++ == 0)
			m_SlabsWithRoom[pSlab->m_nIndex >> 6] |= uint64(1) << (pSlab->m_nIndex & 63);
		if (nWord < pSlab->m_nFirstWord)
			pSlab->m_nFirstWord = nWord;
		if (pSlab->m_nIndex < m_nLowSlab)
			m_nLowSlab = pSlab->m_nIndex;
		--m_nCount;
	}
	int Count() const { return m_nCount; }
	// The bytes of the slabs' blocks (their headers aside).
	size_t MemoryUsed() const { return m_Slabs.size() * m_nBlockSize * static_cast<size_t>(m_nBlocksPerSlab); }
	// Whether p is a block of this allocator (a walk over the slabs: for checks, not for hot paths).
	bool Owns(const void* p) const;
	// Hands every slab to keep, blocks in use included, and starts empty: the slabs are never freed by this allocator.
	void KeepSlabs(std::vector<void*>* keep);

private:
	// At the start of every slab: where its blocks start, its place among the slabs, how many of its blocks are free
	// and the first bitmap word that may hold a free one; the bitmap follows (bit n of it: block n is free).
	struct Slab_t
	{
		char* m_pBlocks;
		uint32 m_nIndex;
		uint32 m_nFree;
		uint32 m_nFirstWord;
	};
	static uint64* FreeBits(Slab_t* pSlab) { return reinterpret_cast<uint64*>(pSlab + 1); }

	// Moves m_nLowSlab on to the lowest slab with a free block; false when every slab is full.
	bool FindLowSlab();
	void* AllocFromNewSlab();
	void CheckOwned(const void* pBlock) const;

	size_t m_nBlockSize;
	int m_nBlocksPerSlab;
	uint32 m_nWords;         // bitmap words of a slab
	size_t m_nHeaderBytes;   // header and bitmap, rounded up to the block alignment
	size_t m_nSlabAlignment; // power of two of at least header and blocks
	uint32 m_nSizeShift;     // the block size is its odd part shifted by this
	uint32 m_nOddInverse;    // inverse of the odd part, modulo 2^32
	std::vector<Slab_t*> m_Slabs;
	size_t m_nLowSlab = 0; // every slab below is full
	// Bit n: slab n has a free block. The search for the lowest such slab reads these words, not the slabs' headers
	// (one line of memory each), so freeing one block of an early slab among many full ones costs the next
	// allocations no walk over the slabs between.
	std::vector<uint64> m_SlabsWithRoom;
	int m_nCount = 0;
};
