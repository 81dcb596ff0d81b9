/*
 * Carves pieces from one block allocated up front and gives each piece that does not fit its own
 * allocation; pieces are released only all together, by Reset or destruction.
 */
#include <dmxloader/simpleheap.h>

#include <plinth0/logging.h>
#include <plinth0/memalloc.h>

#include <cstring>

namespace
{
// Slots hold pointers, 64-bit numbers, containers and 16-byte aligned matrices, so every piece starts on a
// 16-byte boundary.
constexpr int HEAP_ALIGN = 16;
} // namespace

CSimpleHeap::CSimpleHeap(int capacity) : m_nCapacity(capacity > 0 ? capacity : 0)
{
	m_pBlock = m_nCapacity ? static_cast<char*>(g_pMemAlloc->Alloc(static_cast<size_t>(m_nCapacity))) : nullptr;
}

CSimpleHeap::~CSimpleHeap()
{
	Reset();
	if (m_pBlock)
		g_pMemAlloc->Free(m_pBlock);
}

void* CSimpleHeap::Alloc(int size, bool zero)
{
	const ThreadId_t self = ThreadGetCurrentId();
	// The first call binds the heap to its thread, and Reset keeps that binding.
	if (!m_bHasOwner)
	{
		m_bHasOwner = true;
		m_nOwnerThread = self;
	}
	else if (m_nOwnerThread != self)
	{
		Msg("CSimpleHeap is single threaded only.\n");
		return nullptr;
	}
	if (size < 0)
		return nullptr;
	// 64-bit arithmetic keeps a size near the int limit from overflowing; 17 becomes 32.
	const int64 rounded = (int64(size) + HEAP_ALIGN - 1) & ~int64(HEAP_ALIGN - 1);
	// With 48 of 64 bytes used, 15 fits but 16 goes to m_Overflow, as the first test is strict.
	if (int64(m_nUsed) + size < m_nCapacity && int64(m_nUsed) + rounded <= m_nCapacity)
	{
		char* p = m_pBlock + m_nUsed;
		m_nUsed += static_cast<int>(rounded);
		if (zero)
			std::memset(p, 0, static_cast<size_t>(rounded));
		return p;
	}
	void* p = g_pMemAlloc->Alloc(static_cast<size_t>(size ? size : 1));
	if (zero)
		std::memset(p, 0, static_cast<size_t>(size));
	m_Overflow.AddToTail(p);
	return p;
}

void CSimpleHeap::Reset()
{
	// The block stays allocated, so later pieces overwrite earlier ones.
	m_nUsed = 0;
	for (int i = 0; i < m_Overflow.Count(); ++i)
		g_pMemAlloc->Free(m_Overflow[i]);
	m_Overflow.Purge();
}
