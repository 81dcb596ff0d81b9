// Events: CThreadEvent (auto or manual reset) and waiting for one or all of several events.
#pragma once

#include <plinth0/platform.h>

#include <condition_variable>
#include <mutex>

class PLINTH0_API CThreadEvent
{
public:
	explicit CThreadEvent(bool manualReset = false) : m_bManualReset(manualReset) {}
	CThreadEvent(const CThreadEvent&) = delete;
	CThreadEvent& operator=(const CThreadEvent&) = delete;
	virtual ~CThreadEvent() = default;

	void Set();
	void Reset();
	// Waits until set; -1 waits forever. An auto-reset event is consumed by the waiter it releases.
	bool Wait(int timeoutMs = -1);
	// Signalled state without waiting or consuming it.
	bool Check();
	bool IsManualReset() const { return m_bManualReset; }

private:
	friend PLINTH0_API int ThreadMultiWait(CThreadEvent* const* events, int count, bool waitAll, int timeoutMs);
	bool TakeLocked();

	std::mutex m_Mutex;
	std::condition_variable m_Cond;
	bool m_bSignaled = false;
	const bool m_bManualReset;
};

// An event that may take part in ThreadMultiWait (every CThreadEvent can; the name is kept for callers).
class PLINTH0_API CThreadMultiWaitEvent : public CThreadEvent
{
public:
	explicit CThreadMultiWaitEvent(bool manualReset = false) : CThreadEvent(manualReset) {}
};

// Waits for any event (returns its index, the lowest one signalled) or for all of them (returns 0).
// Returns -1 on time-out or bad arguments. Auto-reset events that satisfied the wait are consumed.
PLINTH0_API int ThreadMultiWait(CThreadEvent* const* events, int count, bool waitAll, int timeoutMs = -1);
