// Work that must wait until the interfaces are connected: run once after each connection, in priority order.
#pragma once

#include <plinth0/platform.h>

class CPostConnectCallback
{
public:
	// Pushes this object on the process-wide pending list with the next registration index.
	explicit CPostConnectCallback(int32 priority);
	virtual ~CPostConnectCallback() = default;

	// 1 asks to run again after the next connection; anything else is done.
	virtual int32 Run() = 0;

	int32 GetPriority() const { return m_nPriority; }
	int32 GetRegistrationIndex() const { return m_nRegistrationIndex; }

	// Appends to the pending list with a fresh registration index.
	void Queue();

	CPostConnectCallback* m_pNext = nullptr;

private:
	int32 m_nPriority;
	int32 m_nRegistrationIndex = 0;
};

// Priority ascending, then registration index ascending (context unused; the Z_qsort_s form).
int ComparePostConnectCallbacks(void* context, const void* a, const void* b);

// Runs every pending callback in order and empties the list; those that return 1 are queued again.
void RunPostConnectCallbacks();
// Length of the pending list (which is also the next registration index).
int32 GetPendingPostConnectCallbackCount();
