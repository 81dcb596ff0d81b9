// Per-slot state of one pass over the components of a mesh (a mark per vertex, a cached normal per face). A pass that
// reaches a good share of the slots keeps a table over all of them; one that reaches a few (an edit of a few faces of
// a large mesh) keeps a hash map of the slots it touches, so that it costs what it reaches and not what the mesh holds.
#pragma once

#include <plinth0/utlvector.h>

#include <unordered_map>

// A pass that expects to reach fewer than one slot in this many takes the hash map.
constexpr int PASS_SLOT_SPARSE_SHARE = 32;

inline bool PassSlotsAreSparse(int nSlots, int nReach)
{
	return nReach >= 0 && static_cast<long long>(nReach) * PASS_SLOT_SPARSE_SHARE < nSlots;
}

template <class T, int INLINE>
class CPassSlotTable
{
public:
	// init(entry) readies a slot before the pass first reads it: every slot of a table, each slot of the hash map as
	// it is first met. It may leave parts unset that another part says are not yet written.
	template <class Init>
	CPassSlotTable(int nSlots, bool bSparse, Init&& init) : m_bSparse(bSparse)
	{
		init(m_Empty);
		if (m_bSparse)
			return;
		m_Dense.AddMultipleToTailUninitialized(nSlots);
		m_pDense = m_Dense.Base();
		for (int i = 0; i < nSlots; ++i)
			init(m_pDense[i]);
	}
	CPassSlotTable(const CPassSlotTable&) = delete;
	CPassSlotTable& operator=(const CPassSlotTable&) = delete;

	// The entry of a slot below the slot count; it stays where it is while the pass runs.
	T& operator[](int nSlot)
	{
		// A table's look-up stays a plain index in the passes' inner loops; the map's is kept out of line.
		if (!m_bSparse) [[likely]]
			return m_pDense[nSlot];
		return SparseEntry(nSlot);
	}

private:
	__attribute__((noinline)) T& SparseEntry(int nSlot) { return m_Sparse.try_emplace(nSlot, m_Empty).first->second; }

	bool m_bSparse;
	T m_Empty{};
	CUtlVectorFixedGrowable<T, INLINE> m_Dense;
	T* m_pDense = nullptr;
	std::unordered_map<int, T> m_Sparse;
};
