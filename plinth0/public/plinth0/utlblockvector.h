// Vector whose elements live in fixed-size pages that never move: element addresses stay valid while
// it grows. Element i is in page i >> shift, slot i & mask.
#pragma once

#include <plinth0/utlmemoryblockallocator.h>

template <class T, class A = CMemAllocAllocator>
class CUtlBlockVector
{
public:
	// Elements per page, rounded up to a power of two (1024, 128 and 64 are in use).
	explicit CUtlBlockVector(uint32 nElementsPerPage = 1024) : m_Allocator(nElementsPerPage, nElementsPerPage, true) {}
	CUtlBlockVector(const CUtlBlockVector&) = delete;
	CUtlBlockVector& operator=(const CUtlBlockVector&) = delete;
	~CUtlBlockVector() { Purge(); }

	int Count() const { return m_nCount; }
	bool IsEmpty() const { return m_nCount == 0; }
	int NumAllocated() const { return m_nAllocated; }
	int ElementsPerPage() const { return static_cast<int>(m_Allocator.Mask() + 1); }
	bool IsValidIndex(int i) const { return i >= 0 && i < m_nCount; }
	T& operator[](int i) { return *Slot(i); }
	const T& operator[](int i) const { return *Slot(i); }
	T& Element(int i) { return *Slot(i); }
	const T& Element(int i) const { return *Slot(i); }
	T& Tail() { return *Slot(m_nCount - 1); }

	// Room for n elements in all: the allocated count doubles (at least 4, saturating at the largest
	// int) and whole pages are added for it.
	void EnsureCapacity(int n)
	{
		if (n <= m_nAllocated)
			return;
		SetAllocated(static_cast<int>(UtlGrowCapacity(m_nAllocated, n, 4, UTL_MAX_VECTOR_COUNT)));
	}
	// Exactly n allocated (pages are added, never taken away before Purge).
	void EnsureCapacityExact(int n)
	{
		if (n > m_nAllocated)
			SetAllocated(n);
	}

	int AddToTail()
	{
		GrowCount(1);
		::new (static_cast<void*>(Slot(m_nCount))) T();
		return m_nCount++;
	}
	int AddToTail(const T& v)
	{
		T copy(v); // v may be one of ours
		GrowCount(1);
		::new (static_cast<void*>(Slot(m_nCount))) T(std::move(copy));
		return m_nCount++;
	}
	int AddMultipleToTail(int n)
	{
		const int first = m_nCount;
		if (n <= 0)
			return first;
		GrowCount(n);
		for (int i = 0; i < n; ++i)
			::new (static_cast<void*>(Slot(m_nCount + i))) T();
		m_nCount += n;
		return first;
	}
	// Dropped elements are destroyed.
	void SetCount(int n)
	{
		if (n > m_nCount)
			AddMultipleToTail(n - m_nCount);
		else
			RemoveMultipleFromTail(m_nCount - n);
	}
	void RemoveMultipleFromTail(int n)
	{
		for (; n > 0 && m_nCount > 0; --n)
			Slot(--m_nCount)->~T();
	}
	// The last element moves into the hole.
	void FastRemove(int i)
	{
		Assert(IsValidIndex(i));
		if (i != m_nCount - 1)
			*Slot(i) = std::move(*Slot(m_nCount - 1));
		Slot(--m_nCount)->~T();
	}
	void RemoveAll() { RemoveMultipleFromTail(m_nCount); }
	void Purge()
	{
		RemoveAll();
		m_Allocator.Purge();
		m_nAllocated = 0;
	}

	static std::string Name() { return UtlInstanceName<CUtlBlockVector>("GrowCount"); }

private:
	T* Slot(int i) const { return m_Allocator.GetPage(i >> m_Allocator.Shift()) + (i & m_Allocator.Mask()); }

	void GrowCount(int n)
	{
		if (static_cast<int64>(m_nCount) + n > UTL_MAX_VECTOR_COUNT)
			Plat_FatalError("%s: unable to grow count by %u (currently %u)\n", Name().c_str(), static_cast<uint32>(n),
				static_cast<uint32>(m_nCount));
		EnsureCapacity(m_nCount + n);
	}
	void SetAllocated(int n)
	{
		const int64 nPerPage = m_Allocator.Mask() + 1;
		const int64 nPages = (static_cast<int64>(n) + nPerPage - 1) / nPerPage;
		while (m_Allocator.PageCount() < nPages)
			m_Allocator.AddPage();
		m_nAllocated = n;
	}

	CUtlMemoryBlockAllocator<T, A> m_Allocator;
	int m_nCount = 0;
	int m_nAllocated = 0;
};
