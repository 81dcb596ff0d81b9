// CTSQueue<T>: lock-free multi-producer, multi-consumer FIFO (Michael and Scott). Head and tail are pointer +
// sequence pairs swapped with one 16-byte compare-and-swap; nodes are recycled through a CTSListBase.
#pragma once

#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/platform.h>
#include <plinth0/tslist.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>

PLINTH0_API void TSQueue_CheckAlignment(const void* queue);

template <typename T> class alignas(16) CTSQueue
{
	static_assert(std::is_trivially_copyable_v<T>, "CTSQueue holds plain values");

public:
	// Next links the free pool; m_Link is the queue successor with a version that changes on every swap and on
	// every reuse, so a producer holding a stale view of a recycled node can never link onto it.
	struct Node_t : TSLNodeBase_t
	{
		TSLHead_t m_Link;
		T value;
	};

	CTSQueue()
	{
		TSQueue_CheckAlignment(this);
		Node_t* sentinel = NewNode();
		m_Head = {sentinel, 0};
		m_Tail = {sentinel, 0};
	}
	~CTSQueue()
	{
		RemoveAll();
		g_pMemAlloc->Free(tsl_detail::LoadHead(&m_Head).m_pPointer);
	}
	CTSQueue(const CTSQueue&) = delete;
	CTSQueue& operator=(const CTSQueue&) = delete;

	void PushItem(const T& value)
	{
		Node_t* node = static_cast<Node_t*>(m_FreeNodes.Pop());
		if (!node)
			node = NewNode();
		node->value = value;
		PushNode(node);
	}

	// False exactly when the queue is empty.
	bool PopItem(T* out)
	{
		Node_t* node = PopNode();
		if (!node)
			return false;
		if (out)
			*out = node->value;
		m_FreeNodes.Push(node);
		return true;
	}
	void Push(const T& value) { PushItem(value); }
	bool Pop(T& out) { return PopItem(&out); }
	int Count() const { return m_nCount.load(std::memory_order_relaxed); }

	// Pops until empty, frees every pooled node and restarts both sequences. Not safe against concurrent use.
	void RemoveAll()
	{
		while (Node_t* node = PopNode())
			g_pMemAlloc->Free(node);
		for (TSLNodeBase_t* n = m_FreeNodes.Detach(); n;)
		{
			TSLNodeBase_t* next = n->Next;
			g_pMemAlloc->Free(n);
			n = next;
		}
		m_Head.m_nSequence = 0;
		m_Tail.m_nSequence = 0;
	}

	// Failed attempts after which every further failure reports "CTSQueue corruption".
	static constexpr int64 kCorruptionTries = 10000000;

private:
	// The end of the chain is the queue's own address, never a node.
	void* End() { return this; }

	static bool SameHead(const TSLHead_t& a, const TSLHead_t& b)
	{
		return a.m_pPointer == b.m_pPointer && a.m_nSequence == b.m_nSequence;
	}

	Node_t* NewNode()
	{
		Node_t* node = static_cast<Node_t*>(g_pMemAlloc->Alloc(sizeof(Node_t)));
		new (node) Node_t{};
		node->m_Link = {End(), 0};
		return node;
	}

	void PushNode(Node_t* node)
	{
		using namespace tsl_detail;
		// Reuse: a new version first, then the end marker. Nobody can swap a link that does not read End, and
		// a stale view of the old version no longer matches.
		const uint64 version = __atomic_load_n(&node->m_Link.m_nSequence, __ATOMIC_RELAXED);
		__atomic_store_n(&node->m_Link.m_nSequence, version + 1, __ATOMIC_RELAXED);
		__atomic_store_n(&node->m_Link.m_pPointer, End(), __ATOMIC_RELEASE);

		int64 failures = 0;
		TSLHead_t tail;
		for (;;)
		{
			tail = LoadHead(&m_Tail);
			Node_t* last = static_cast<Node_t*>(tail.m_pPointer);
			const TSLHead_t next = LoadHead(&last->m_Link);
			if (SameHead(tail, LoadHead(&m_Tail)))
			{
				if (next.m_pPointer == End())
				{
					if (SwapHead(&last->m_Link, next, {node, next.m_nSequence + 1}))
						break;
				}
				else
				{
					// Another producer linked first: help it by swinging the tail to the node that is really last.
					SwapHead(&m_Tail, tail, {next.m_pPointer, tail.m_nSequence + 1});
				}
			}
			if (++failures >= kCorruptionTries)
				AssertMsg(false, "CTSQueue corruption");
		}
		SwapHead(&m_Tail, tail, {node, tail.m_nSequence + 1});
		m_nCount.fetch_add(1, std::memory_order_relaxed);
	}

	// Returns the old head node carrying the popped value, or null when empty.
	Node_t* PopNode()
	{
		using namespace tsl_detail;
		for (;;)
		{
			const TSLHead_t head = LoadHead(&m_Head);
			const TSLHead_t tail = LoadHead(&m_Tail);
			Node_t* first = static_cast<Node_t*>(head.m_pPointer);
			const TSLHead_t next = LoadHead(&first->m_Link);
			if (!SameHead(head, LoadHead(&m_Head)))
				continue;
			if (head.m_pPointer == tail.m_pPointer)
			{
				if (next.m_pPointer == End())
					return nullptr;
				SwapHead(&m_Tail, tail, {next.m_pPointer, tail.m_nSequence + 1});
				continue;
			}
			if (next.m_pPointer == End())
				continue; // torn view; read again
			// Read before the swap: once the head moves on, the successor may be popped and recycled.
			const T value = static_cast<Node_t*>(next.m_pPointer)->value;
			if (SwapHead(&m_Head, head, {next.m_pPointer, head.m_nSequence + 1}))
			{
				m_nCount.fetch_sub(1, std::memory_order_relaxed);
				first->value = value;
				return first;
			}
		}
	}

	TSLHead_t m_Head;
	TSLHead_t m_Tail;
	std::atomic<int> m_nCount{0};
	CTSListBase m_FreeNodes;
};
