// Lists a culling gather fills and drops on every call, kept per thread so that a pass over many overlays does not
// allocate and free them each time. A lease takes the thread's next free set, so a gather that runs inside another
// one on the same thread never touches the outer one's lists.
#pragma once

#include <plinth0/utlvector.h>

#include <memory>
#include <vector>

// Lists grown past this many elements by an unusually large gather are given back rather than kept.
constexpr int MESH_GATHER_SCRATCH_KEEP_LIMIT = 1 << 16;

template <class T>
void EmptyMeshGatherScratchList(CUtlVector<T>& list)
{
	if (list.NumAllocated() > MESH_GATHER_SCRATCH_KEEP_LIMIT)
		list.Purge();
	else
		list.RemoveAll();
}

// Scratch_t has a Clear() that empties every list with EmptyMeshGatherScratchList.
template <class Scratch_t>
class CMeshGatherScratchLease
{
public:
	CMeshGatherScratchLease()
	{
		std::vector<std::unique_ptr<Scratch_t>>& stack = Stack();
		if (InUse() == int(stack.size()))
			stack.push_back(std::make_unique<Scratch_t>());
		m_pScratch = stack[size_t(InUse()++)].get();
		m_pScratch->Clear();
	}
	~CMeshGatherScratchLease()
	{
		m_pScratch->Clear();
		--InUse();
	}
	CMeshGatherScratchLease(const CMeshGatherScratchLease&) = delete;
	CMeshGatherScratchLease& operator=(const CMeshGatherScratchLease&) = delete;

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
