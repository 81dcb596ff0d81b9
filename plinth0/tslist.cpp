/*
 * Keeps a stack of linked nodes that threads can share without a lock. Push, Pop and Detach read
 * the head, build its replacement and retry the swap until no other thread has changed the head in
 * between. Each successful swap raises the sequence, so a head that comes back to the same address
 * still counts as changed. m_nCount is adjusted after the swap with relaxed order, so it can
 * briefly disagree with the chain.
 */
#include <plinth0/tslist.h>

#include <plinth0/tsqueue.h>

CTSListBase::CTSListBase() : m_Head{nullptr, 0} {}

void CTSListBase::Push(TSLNodeBase_t* node)
{
	using namespace tsl_detail;
	for (;;)
	{
		const TSLHead_t head = LoadHead(&m_Head);
		node->Next = static_cast<TSLNodeBase_t*>(head.m_pPointer);
		if (SwapHead(&m_Head, head, {node, head.m_nSequence + 1}))
			break;
	}
	m_nCount.fetch_add(1, std::memory_order_relaxed);
}

TSLNodeBase_t* CTSListBase::Pop()
{
	using namespace tsl_detail;
	for (;;)
	{
		const TSLHead_t head = LoadHead(&m_Head);
		TSLNodeBase_t* top = static_cast<TSLNodeBase_t*>(head.m_pPointer);
		if (!top)
			return nullptr;
		// top may have been popped and reused meanwhile; the sequence makes the swap fail in that case.
		TSLNodeBase_t* next = __atomic_load_n(&top->Next, __ATOMIC_RELAXED);
		if (SwapHead(&m_Head, head, {next, head.m_nSequence + 1}))
		{
			m_nCount.fetch_sub(1, std::memory_order_relaxed);
			return top;
		}
	}
}

TSLNodeBase_t* CTSListBase::Detach()
{
	using namespace tsl_detail;
	for (;;)
	{
		const TSLHead_t head = LoadHead(&m_Head);
		if (SwapHead(&m_Head, head, {nullptr, head.m_nSequence + 1}))
		{
			// The chain itself is counted, since m_nCount may already include or still lack nodes
			// of other threads.
			int n = 0;
			for (TSLNodeBase_t* p = static_cast<TSLNodeBase_t*>(head.m_pPointer); p; p = p->Next)
				++n;
			m_nCount.fetch_sub(n, std::memory_order_relaxed);
			return static_cast<TSLNodeBase_t*>(head.m_pPointer);
		}
	}
}

void TSQueue_CheckAlignment(const void* queue)
{
	if (reinterpret_cast<uintptr_t>(queue) % 16 != 0)
		Plat_FatalError("CTSQueue: Misaligned queue\n");
}
