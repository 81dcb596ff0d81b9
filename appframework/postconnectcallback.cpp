#include <appframework/postconnectcallback.h>

#include <plinth0/strtools_text.h>
#include <plinth0/utlvector.h>

namespace
{
struct PendingList_t
{
	CPostConnectCallback* m_pHead = nullptr;
	int32 m_nCount = 0;
};

PendingList_t& Pending()
{
	static PendingList_t s_List;
	return s_List;
}
} // namespace

CPostConnectCallback::CPostConnectCallback(int32 priority) : m_nPriority(priority)
{
	Queue();
}

void CPostConnectCallback::Queue()
{
	PendingList_t& list = Pending();
	m_nRegistrationIndex = list.m_nCount++;
	m_pNext = list.m_pHead;
	list.m_pHead = this;
}

int ComparePostConnectCallbacks(void* /*context*/, const void* a, const void* b)
{
	const CPostConnectCallback* pa = *static_cast<CPostConnectCallback* const*>(a);
	const CPostConnectCallback* pb = *static_cast<CPostConnectCallback* const*>(b);
	if (pa->GetPriority() != pb->GetPriority())
		return pa->GetPriority() < pb->GetPriority() ? -1 : 1;
	if (pa->GetRegistrationIndex() != pb->GetRegistrationIndex())
		return pa->GetRegistrationIndex() < pb->GetRegistrationIndex() ? -1 : 1;
	return 0;
}

void RunPostConnectCallbacks()
{
	PendingList_t& list = Pending();
	if (list.m_nCount == 0)
		return;

	CUtlVector<CPostConnectCallback*> sorted;
	sorted.EnsureCapacity(list.m_nCount);
	for (CPostConnectCallback* cb = list.m_pHead; cb; cb = cb->m_pNext)
		sorted.AddToTail(cb);
	Z_qsort_s(sorted.Base(), static_cast<std::size_t>(sorted.Count()), sizeof(CPostConnectCallback*),
	          ComparePostConnectCallbacks, nullptr);

	list.m_pHead = nullptr;
	list.m_nCount = 0;
	for (CPostConnectCallback* cb : sorted)
	{
		cb->m_pNext = nullptr;
		if (cb->Run() == 1)
			cb->Queue();
	}
}

int32 GetPendingPostConnectCallbackCount()
{
	return Pending().m_nCount;
}
