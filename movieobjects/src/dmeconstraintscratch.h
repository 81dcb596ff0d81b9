// Per-target scratch storage of the constraint evaluations: a few targets fit in the object itself; a file may
// name any number of targets, and those beyond the fixed count come from the heap instead of the stack.
#pragma once

#include <vector>

template <typename T, int INLINE_COUNT = 16>
class CConstraintScratch
{
public:
	explicit CConstraintScratch(int count)
	{
		if (count > INLINE_COUNT)
		{
			m_Heap.resize(static_cast<size_t>(count));
			m_pData = m_Heap.data();
		}
	}
	CConstraintScratch(const CConstraintScratch&) = delete;
	CConstraintScratch& operator=(const CConstraintScratch&) = delete;

	T* Base() { return m_pData; }
	T& operator[](int i) { return m_pData[i]; }

private:
	T m_Inline[INLINE_COUNT] = {};
	std::vector<T> m_Heap;
	T* m_pData = m_Inline;
};
