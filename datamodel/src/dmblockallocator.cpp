/*
 * Hands out fixed-size blocks cut from large slabs, each slab starting with a header and a bitmap
 * in which a set bit is a free block. A second bitmap, one bit per slab, records which slabs have
 * room, and m_nLowSlab is where the search for one starts. When none has room a slab is added;
 * slabs go back to the heap only in the destructor, unless KeepSlabs has passed them on.
 */
#include <datamodel/dmblockallocator.h>

#include <plinth0/logging.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
size_t RoundUp(size_t n, size_t alignment)
{
	// The mask needs a power-of-two alignment: 17 with 8 gives 24.
	return (n + alignment - 1) & ~(alignment - 1);
}

// The inverse of an odd number modulo 2^32 (Newton's iteration: each step doubles the bits that are right).
uint32 OddInverse(uint32 nOdd)
{
	// An odd number squared is 1 modulo 8, so the start is right in 3 bits; four steps reach 48,
	// past the 32 needed.
	uint32 x = nOdd;
	for (int i = 0; i < 5; ++i)
		x *= 2u - nOdd * x;
	return x;
}
} // namespace

CDmBlockAllocator::CDmBlockAllocator(size_t blockSize, int blocksPerSlab, size_t alignment)
	: m_nBlockSize((std::max(blockSize, sizeof(void*)) + std::max(alignment, sizeof(void*)) - 1) &
				   ~(std::max(alignment, sizeof(void*)) - 1)),
	  m_nBlocksPerSlab(blocksPerSlab > 0 ? blocksPerSlab : 1)
{
	m_nWords = uint32((m_nBlocksPerSlab + 63) / 64);
	const size_t nBlockAlignment = std::max({alignment, sizeof(void*), alignof(Slab_t)});
	m_nHeaderBytes = RoundUp(sizeof(Slab_t) + sizeof(uint64) * m_nWords, nBlockAlignment);
	// A power of two no smaller than the slab, so clearing the low bits of an address inside it
	// yields the header.
	m_nSlabAlignment = std::bit_ceil(m_nHeaderBytes + m_nBlockSize * static_cast<size_t>(m_nBlocksPerSlab));
	// A 72-byte block is 9 << 3: shift 3, and the inverse of 9 replaces a division.
	m_nSizeShift = uint32(std::countr_zero(m_nBlockSize));
	m_nOddInverse = OddInverse(uint32(m_nBlockSize >> m_nSizeShift));
}

CDmBlockAllocator::~CDmBlockAllocator()
{
	for (Slab_t* pSlab : m_Slabs)
		::operator delete(static_cast<void*>(pSlab), std::align_val_t(m_nSlabAlignment));
}

// Every slab is full: a new one, all of its blocks free, and its first block.
void* CDmBlockAllocator::AllocFromNewSlab()
{
	void* pMemory = ::operator new(m_nHeaderBytes + m_nBlockSize * static_cast<size_t>(m_nBlocksPerSlab),
		std::align_val_t(m_nSlabAlignment));
	Slab_t* pSlab = static_cast<Slab_t*>(pMemory);
	pSlab->m_pBlocks = static_cast<char*>(pMemory) + m_nHeaderBytes;
	pSlab->m_nIndex = uint32(m_Slabs.size());
	pSlab->m_nFree = uint32(m_nBlocksPerSlab);
	pSlab->m_nFirstWord = 0;
	uint64* pFree = FreeBits(pSlab);
	for (uint32 w = 0; w < m_nWords; ++w)
	{
		const int nInWord = std::min(64, m_nBlocksPerSlab - int(w) * 64);
		// Shifting by 64 is undefined, hence the separate full word; with 100 blocks the second
		// word gets 36 bits.
		pFree[w] = nInWord == 64 ? ~uint64(0) : (uint64(1) << nInWord) - 1;
	}
	m_Slabs.push_back(pSlab);
	m_nLowSlab = m_Slabs.size() - 1;
	if (m_SlabsWithRoom.size() * 64 < m_Slabs.size())
		m_SlabsWithRoom.push_back(0);
	m_SlabsWithRoom[m_nLowSlab >> 6] |= uint64(1) << (m_nLowSlab & 63);
	return Alloc();
}

bool CDmBlockAllocator::FindLowSlab()
{
	// The bits of slabs below m_nLowSlab are clear (they are full), so the first word is taken whole.
	for (size_t nWord = m_nLowSlab >> 6; nWord < m_SlabsWithRoom.size(); ++nWord)
	{
		if (m_SlabsWithRoom[nWord] != 0)
		{
			m_nLowSlab = nWord * 64 + size_t(std::countr_zero(m_SlabsWithRoom[nWord]));
			return true;
		}
	}
	// The index the next new slab will take.
	m_nLowSlab = m_Slabs.size();
	return false;
}

void CDmBlockAllocator::CheckOwned(const void* pBlock) const
{
	Assert(Owns(pBlock));
}

bool CDmBlockAllocator::Owns(const void* p) const
{
	const char* pc = static_cast<const char*>(p);
	const size_t blockBytes = m_nBlockSize * static_cast<size_t>(m_nBlocksPerSlab);
	for (const Slab_t* pSlab : m_Slabs)
		if (pc >= pSlab->m_pBlocks && pc < pSlab->m_pBlocks + blockBytes)
			return static_cast<size_t>(pc - pSlab->m_pBlocks) % m_nBlockSize == 0;
	return false;
}

void CDmBlockAllocator::KeepSlabs(std::vector<void*>* keep)
{
	keep->insert(keep->end(), m_Slabs.begin(), m_Slabs.end());
	m_Slabs.clear();
	m_SlabsWithRoom.clear();
	m_nLowSlab = 0;
	m_nCount = 0;
}
