// Per-slot state of one pass over the components of a mesh (a mark per vertex, a cached normal per face). A pass that
// reaches a good share of the slots keeps a table over all of them; one that reaches a few (an edit of a few faces of
// a large mesh) keeps a hash map of the slots it touches, so that it costs what it reaches and not what the mesh holds.
#pragma once

#include <plinth0/utlvector.h>

#include <algorithm>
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
	// pEmpty: the value every slot starts with; null leaves a table's slots unset (for values another table says
	// are not yet written). A slot of the hash map always starts with *pEmpty, or T{} without one.
	CPassSlotTable(int nSlots, bool bSparse, const T* pEmpty) : m_bSparse(bSparse), m_Empty(pEmpty ? *pEmpty : T{})
	{
		if (m_bSparse)
			return;
		m_Dense.AddMultipleToTailUninitialized(nSlots);
		m_pDense = m_Dense.Base();
		if (pEmpty && nSlots > 0)
			std::fill(m_pDense, m_pDense + nSlots, *pEmpty);
	}
	CPassSlotTable(const CPassSlotTable&) = delete;
	CPassSlotTable& operator=(const CPassSlotTable&) = delete;

	// The entry of a slot below the slot count; it stays where it is while the pass runs.
	T& operator[](int nSlot)
	{
		if (!m_bSparse)
			return m_pDense[nSlot];
		return m_Sparse.try_emplace(nSlot, m_Empty).first->second;
	}

private:
	bool m_bSparse;
	T m_Empty;
	CUtlVectorFixedGrowable<T, INLINE> m_Dense;
	T* m_pDense = nullptr;
	std::unordered_map<int, T> m_Sparse;
};
