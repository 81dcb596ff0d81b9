#include <datamodel/dmblockallocator.h>

#include <plinth0/logging.h>

#include <algorithm>
#include <cstdlib>
#include <new>

CDmBlockAllocator::CDmBlockAllocator(size_t blockSize, int blocksPerSlab, size_t alignment)
	: m_nBlockSize((std::max(blockSize, sizeof(void*)) + std::max(alignment, sizeof(void*)) - 1) &
				   ~(std::max(alignment, sizeof(void*)) - 1)),
	  m_nBlocksPerSlab(blocksPerSlab > 0 ? blocksPerSlab : 1)
{
}

CDmBlockAllocator::~CDmBlockAllocator()
{
	for (char* pSlab : m_Slabs)
		::operator delete(pSlab, std::align_val_t(alignof(std::max_align_t)));
}

// The free list is empty and the slab being carved (if any) is full: carving goes on in the next slab, made when
// there is none left from an earlier fill.
void* CDmBlockAllocator::AllocFromNextSlab()
{
	if (m_nSlab < m_Slabs.size() && m_nCarved == m_nBlocksPerSlab)
	{
		++m_nSlab;
		m_nCarved = 0;
	}
	if (m_nSlab == m_Slabs.size())
	{
		m_Slabs.push_back(static_cast<char*>(::operator new(m_nBlockSize * static_cast<size_t>(m_nBlocksPerSlab),
			std::align_val_t(alignof(std::max_align_t)))));
		m_nCarved = 0;
	}
	void* p = m_Slabs[m_nSlab] + m_nBlockSize * static_cast<size_t>(m_nCarved++);
	++m_nCount;
	return p;
}

void CDmBlockAllocator::CheckOwned(const void* pBlock) const
{
	Assert(Owns(pBlock));
}

bool CDmBlockAllocator::Owns(const void* p) const
{
	const char* pc = static_cast<const char*>(p);
	const size_t slabBytes = m_nBlockSize * static_cast<size_t>(m_nBlocksPerSlab);
	for (const char* pSlab : m_Slabs)
		if (pc >= pSlab && pc < pSlab + slabBytes)
			return static_cast<size_t>(pc - pSlab) % m_nBlockSize == 0;
	return false;
}

void CDmBlockAllocator::KeepSlabs(std::vector<void*>* keep)
{
	keep->insert(keep->end(), m_Slabs.begin(), m_Slabs.end());
	m_Slabs.clear();
	m_nSlab = 0;
	m_nCarved = 0;
	m_pFreeList = nullptr;
	m_nCount = 0;
}
