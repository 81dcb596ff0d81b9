// The light loader's bump allocator: one block per load, handed out in order and emptied all at once.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/threadid.h>
#include <plinth0/utlvector.h>

class CSimpleHeap
{
public:
	explicit CSimpleHeap(int capacity);
	~CSimpleHeap();
	CSimpleHeap(const CSimpleHeap&) = delete;
	CSimpleHeap& operator=(const CSimpleHeap&) = delete;

	// Memory from the block while it lasts, then from the general allocator; null for a negative size or when
	// called from any thread but the first one that allocated.
	void* Alloc(int size, bool zero);
	// Empties the block (it stays) and gives back what came from the general allocator.
	void Reset();

	int GetCapacity() const { return m_nCapacity; }
	int GetUsed() const { return m_nUsed; }

private:
	char* m_pBlock;
	int m_nCapacity;
	int m_nUsed = 0;
	ThreadId_t m_nOwnerThread = 0;
	bool m_bHasOwner = false;
	CUtlVector<void*> m_Overflow;
};
