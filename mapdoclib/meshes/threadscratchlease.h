// Working lists a pass fills and drops on every call (a culling gather, an overlay's projection), kept per thread so
// that a pass over many overlays does not allocate and free them each time, often on another thread than the one
// that grew them. A lease takes the thread's next free set, so a call that runs inside another one on the same
// thread (a gather inside a gather, or a projection a waiting thread picks up from the pool) never touches the outer
// one's lists.
#pragma once

#include <plinth0/utlvector.h>

#include <memory>
#include <vector>

// Lists grown past this many elements by an unusually large call are given back rather than kept by the thread.
constexpr int THREAD_SCRATCH_KEEP_LIMIT = 1 << 16;

template <class T>
void EmptyThreadScratchList(CUtlVector<T>& list)
{
	if (list.NumAllocated() > THREAD_SCRATCH_KEEP_LIMIT)
		list.Purge();
	else
		list.RemoveAll();
}

// Scratch_t has a Clear() that empties every list with EmptyThreadScratchList; a set is emptied when taken and when
// given back.
template <class Scratch_t>
class CThreadScratchLease
{
public:
	CThreadScratchLease()
	{
		std::vector<std::unique_ptr<Scratch_t>>& stack = Stack();
		if (InUse() == int(stack.size()))
			stack.push_back(std::make_unique<Scratch_t>());
		m_pScratch = stack[size_t(InUse()++)].get();
		m_pScratch->Clear();
	}
	~CThreadScratchLease()
	{
		m_pScratch->Clear();
		--InUse();
	}
	CThreadScratchLease(const CThreadScratchLease&) = delete;
	CThreadScratchLease& operator=(const CThreadScratchLease&) = delete;

	Scratch_t& Get() const { return *m_pScratch; }

private:
	static std::vector<std::unique_ptr<Scratch_t>>& Stack()
	{
		thread_local std::vector<std::unique_ptr<Scratch_t>> t_Stack;
		return t_Stack;
	}
	static int& InUse()
	{
		thread_local int t_nInUse = 0;
		return t_nInUse;
	}
	Scratch_t* m_pScratch;
};
