// CTSListBase / CTSList<T>: lock-free LIFO stacks whose head is a pointer + sequence pair swapped with one 16-byte
// compare-and-swap, so a node popped and pushed back between a reader's load and its swap cannot fool it.
#pragma once

#include <plinth0/memalloc.h>
#include <plinth0/platform.h>

#include <atomic>
#include <new>

// Intrusive link; a node type used with CTSListBase starts with it.
struct TSLNodeBase_t
{
	TSLNodeBase_t* Next;
};

// A pointer and a sequence number that change together.
struct alignas(16) TSLHead_t
{
	void* m_pPointer;
	uint64 m_nSequence;
};

namespace tsl_detail
{
typedef unsigned __int128 __attribute__((may_alias)) Uint128Alias_t;

// Torn reads are harmless: any mix of old and new halves fails the swap that follows.
inline TSLHead_t LoadHead(const TSLHead_t* head)
{
	TSLHead_t h;
	h.m_nSequence = __atomic_load_n(&head->m_nSequence, __ATOMIC_ACQUIRE);
	h.m_pPointer = __atomic_load_n(&head->m_pPointer, __ATOMIC_ACQUIRE);
	return h;
}

inline unsigned __int128 Pack(const TSLHead_t& h)
{
	return static_cast<unsigned __int128>(reinterpret_cast<uintptr_t>(h.m_pPointer)) |
	       (static_cast<unsigned __int128>(h.m_nSequence) << 64);
}

// One cmpxchg16b (-mcx16), no library call and no lock.
inline bool SwapHead(TSLHead_t* head, const TSLHead_t& expected, const TSLHead_t& desired)
{
	return __sync_bool_compare_and_swap(reinterpret_cast<Uint128Alias_t*>(head), Pack(expected), Pack(desired));
}
} // namespace tsl_detail

class __attribute__((visibility("default"), aligned(16))) CTSListBase
{
public:
	CTSListBase();
	~CTSListBase() = default;
	CTSListBase(const CTSListBase&) = delete;
	CTSListBase& operator=(const CTSListBase&) = delete;

	void Push(TSLNodeBase_t* node);
	// Null when empty.
	TSLNodeBase_t* Pop();
	// Takes the whole chain at once (linked through Next, newest first); the stack is empty afterwards.
	TSLNodeBase_t* Detach();
	int Count() const { return m_nCount.load(std::memory_order_relaxed); }

private:
	TSLHead_t m_Head;
	std::atomic<int> m_nCount{0};
};

// A stack of values; nodes are recycled through a second stack and freed only by Purge or the destructor,
// so a concurrent Pop never reads freed memory.
template <typename T> class alignas(16) CTSList
{
public:
	struct Node_t : TSLNodeBase_t
	{
		T elem;
	};

	CTSList() = default;
	~CTSList() { Purge(); }
	CTSList(const CTSList&) = delete;
	CTSList& operator=(const CTSList&) = delete;

	void PushItem(const T& value)
	{
		Node_t* node = static_cast<Node_t*>(m_FreeNodes.Pop());
		if (!node)
			node = static_cast<Node_t*>(g_pMemAlloc->Alloc(sizeof(Node_t)));
		new (node) Node_t;
		node->elem = value;
		m_Stack.Push(node);
	}
	bool PopItem(T* out)
	{
		Node_t* node = static_cast<Node_t*>(m_Stack.Pop());
		if (!node)
			return false;
		if (out)
			*out = node->elem;
		node->~Node_t();
		m_FreeNodes.Push(node);
		return true;
	}
	void Push(const T& value) { PushItem(value); }
	bool Pop(T& out) { return PopItem(&out); }
	int Count() const { return m_Stack.Count(); }

	// Not safe against concurrent use.
	void Purge()
	{
		while (PopItem(nullptr))
		{
		}
		for (TSLNodeBase_t* n = m_FreeNodes.Detach(); n;)
		{
			TSLNodeBase_t* next = n->Next;
			g_pMemAlloc->Free(n);
			n = next;
		}
	}

private:
	CTSListBase m_Stack;
	CTSListBase m_FreeNodes;
};
