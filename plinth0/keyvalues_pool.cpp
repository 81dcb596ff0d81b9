// Storage of KeyValues nodes. Trees are read and dropped in bulk, tens of thousands of equal-sized nodes at a time,
// and the general heap serves such a stream slowly once a whole tree has been freed into it. Freed nodes go onto a
// free list of the freeing thread and are handed out again from there. The list is capped, so a huge tree freed
// once does not pin more than the heap itself keeps mapped for reuse (memalloc.cpp), and it is given back to the
// heap when the thread ends.
// A node freed on another thread than the one that made it simply joins that thread's list.
#include <plinth0/keyvalues.h>

#include <plinth0/memalloc.h>

#include <cstddef>

namespace
{
#if !PLINTH0_ASAN
struct FreeNode_t
{
	FreeNode_t* m_pNext;
};

// Up to 64 MiB of freed nodes per thread, the free heap top the process keeps mapped anyway: a large file's tree
// (a quarter of a million keys and more) is then read again from the list alone instead of from the heap's bins.
constexpr int MAX_POOLED_NODES = static_cast<int>((64u << 20) / sizeof(KeyValues));

// Trivially destructible, so it stays readable until the thread is gone, even after the closer below has run.
struct NodePool_t
{
	FreeNode_t* m_pHead;
	int m_nCount;
	bool m_bCloserArmed;
	bool m_bClosed;
};
// plinth0 is loaded with the program, never opened later, so its thread data can sit in the static block and be
// reached without a call per access.
__attribute__((tls_model("initial-exec"))) thread_local NodePool_t t_NodePool;

struct CNodePoolCloser
{
	~CNodePoolCloser()
	{
		NodePool_t& pool = t_NodePool;
		while (pool.m_pHead)
		{
			FreeNode_t* node = pool.m_pHead;
			pool.m_pHead = node->m_pNext;
			g_pMemAlloc->Free(node);
		}
		pool.m_nCount = 0;
		pool.m_bClosed = true; // nodes freed from now on (other thread-exit destructors) go straight to the heap
	}
};
thread_local CNodePoolCloser t_NodePoolCloser;
#endif
} // namespace

void* KeyValues::operator new(std::size_t size)
{
#if !PLINTH0_ASAN
	NodePool_t& pool = t_NodePool;
	if (size == sizeof(KeyValues) && pool.m_pHead)
	{
		FreeNode_t* node = pool.m_pHead;
		pool.m_pHead = node->m_pNext;
		--pool.m_nCount;
		// The list was written when a tree was freed, often long ago: fetch the next node while the caller fills
		// this one, so taking nodes one after another does not wait on each link in turn.
		__builtin_prefetch(pool.m_pHead, 1);
		return node;
	}
#endif
	return g_pMemAlloc->Alloc(size);
}

void KeyValues::operator delete(void* block, std::size_t size)
{
	if (!block)
		return;
#if !PLINTH0_ASAN
	NodePool_t& pool = t_NodePool;
	if (size == sizeof(KeyValues) && !pool.m_bClosed && pool.m_nCount < MAX_POOLED_NODES)
	{
		if (!pool.m_bCloserArmed)
		{
			pool.m_bCloserArmed = true;
			(void)&t_NodePoolCloser; // first use constructs it, so its destructor runs at thread exit
		}
		FreeNode_t* node = static_cast<FreeNode_t*>(block);
		node->m_pNext = pool.m_pHead;
		pool.m_pHead = node;
		++pool.m_nCount;
		return;
	}
#else
	(void)size;
#endif
	g_pMemAlloc->Free(block);
}
