// Growable array of constructed elements. Growth doubles from 4 up to 0x7FFFFFFF elements; growth
// that cannot be met (past that count, or past borrowed or fixed storage) is fatal.
#pragma once

#include <plinth0/logging.h>
#include <plinth0/utlmemory.h>

#include <algorithm>
#include <initializer_list>

template <class T, class S = CUtlMemory<T>>
class CUtlVector
{
public:
	using ElemType_t = T;
	using iterator = T*;
	using const_iterator = const T*;

	CUtlVector() = default;
	// Borrowed storage, never reallocated: the first nLive elements are already constructed there.
	CUtlVector(T* pMemory, int nAllocationCount, int nLive = 0)
		requires std::is_same_v<S, CUtlMemory<T>>
		: m_Memory(pMemory, nAllocationCount), m_nCount(nLive)
	{
	}
	CUtlVector(std::initializer_list<T> init)
	{
		EnsureCapacityExact(static_cast<int>(init.size()));
		for (const T& v : init)
			AddToTail(v);
	}
	CUtlVector(const CUtlVector& other) { CopyArray(other.Base(), other.Count()); }
	CUtlVector(CUtlVector&& other) noexcept { MoveFrom(other); }
	CUtlVector& operator=(const CUtlVector& other)
	{
		if (this != &other)
			CopyArray(other.Base(), other.Count());
		return *this;
	}
	CUtlVector& operator=(CUtlVector&& other) noexcept
	{
		if (this != &other)
		{
			Purge();
			MoveFrom(other);
		}
		return *this;
	}
	~CUtlVector() { Purge(); }

	// Access
	int Count() const { return m_nCount; }
	int Size() const { return m_nCount; }
	bool IsEmpty() const { return m_nCount == 0; }
	int NumAllocated() const { return m_Memory.NumAllocated(); }
	bool IsExternallyAllocated() const { return m_Memory.IsExternallyAllocated(); }
	T* Base() { return m_Memory.Base(); }
	const T* Base() const { return m_Memory.Base(); }
	T& operator[](int i) { return Base()[i]; }
	const T& operator[](int i) const { return Base()[i]; }
	T& Element(int i) { return Base()[i]; }
	const T& Element(int i) const { return Base()[i]; }
	T& Head() { return Base()[0]; }
	const T& Head() const { return Base()[0]; }
	T& Tail() { return Base()[m_nCount - 1]; }
	const T& Tail() const { return Base()[m_nCount - 1]; }
	bool IsValidIndex(int i) const { return i >= 0 && i < m_nCount; }
	static int InvalidIndex() { return -1; }

	iterator begin() { return Base(); }
	iterator end() { return Base() + m_nCount; }
	const_iterator begin() const { return Base(); }
	const_iterator end() const { return Base() + m_nCount; }

	// Adding
	int AddToTail() { return InsertBefore(m_nCount); }
	int AddToTail(const T& v) { return InsertBefore(m_nCount, v); }
	int AddToTail(T&& v) { return InsertBefore(m_nCount, std::move(v)); }
	int AddToHead() { return InsertBefore(0); }
	int AddToHead(const T& v) { return InsertBefore(0, v); }
	int AddToHead(T&& v) { return InsertBefore(0, std::move(v)); }
	int InsertAfter(int i, const T& v) { return InsertBefore(i + 1, v); }

	int InsertBefore(int i) { return Emplace(i); }
	int InsertBefore(int i, const T& v)
	{
		if (IsInOwnStorage(&v))
		{
			T copy(v); // v may move during growth or shifting
			return Emplace(i, std::move(copy));
		}
		return Emplace(i, v);
	}
	int InsertBefore(int i, T&& v) { return Emplace(i, std::move(v)); }

	template <class... Args>
	int Emplace(int i, Args&&... args)
	{
		Assert(i >= 0 && i <= m_nCount);
		GrowBy(1);
		ShiftRight(i, 1);
		::new (static_cast<void*>(Base() + i)) T(std::forward<Args>(args)...);
		return i;
	}
	template <class... Args>
	T& EmplaceToTail(Args&&... args)
	{
		// The index first: growth may move the storage Base() would have read.
		const int i = Emplace(m_nCount, std::forward<Args>(args)...);
		return Base()[i];
	}

	// n default-made elements before i (or copies of pSrc when given); returns i.
	int InsertMultipleBefore(int i, int n, const T* pSrc = nullptr)
	{
		Assert(i >= 0 && i <= m_nCount);
		if (n <= 0)
			return i;
		if (pSrc && IsInOwnStorage(pSrc))
		{
			CUtlVector copy;
			copy.CopyArray(pSrc, n);
			return InsertMultipleBefore(i, n, copy.Base());
		}
		GrowBy(n);
		ShiftRight(i, n);
		for (int k = 0; k < n; ++k)
		{
			if (pSrc)
				::new (static_cast<void*>(Base() + i + k)) T(pSrc[k]);
			else
				::new (static_cast<void*>(Base() + i + k)) T();
		}
		return i;
	}
	int AddMultipleToTail(int n, const T* pSrc = nullptr) { return InsertMultipleBefore(m_nCount, n, pSrc); }
	// n more elements at the tail left unset, for a caller that fills them at once (a bulk copy from a file):
	// skips zeroing what is overwritten next. Returns the index of the first.
	int AddMultipleToTailUninitialized(int n)
		requires std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>
	{
		const int i = m_nCount;
		if (n <= 0)
			return i;
		GrowBy(n);
		m_nCount += n;
		return i;
	}
	int AddVectorToTail(const CUtlVector& src) { return AddMultipleToTail(src.Count(), src.Base()); }

	// Makes the vector a copy of n elements.
	void CopyArray(const T* pSrc, int n)
	{
		if (pSrc && IsInOwnStorage(pSrc))
		{
			CUtlVector copy;
			copy.CopyArray(pSrc, n);
			*this = std::move(copy);
			return;
		}
		RemoveAll();
		AddMultipleToTail(n, pSrc);
	}
	void FillWithValue(const T& v)
	{
		for (int i = 0; i < m_nCount; ++i)
			Base()[i] = v;
	}

	// Removing
	// Keeps the order of the rest.
	void Remove(int i) { RemoveMultiple(i, 1); }
	// The last element moves into the hole.
	void FastRemove(int i)
	{
		Assert(IsValidIndex(i));
		T* p = Base();
		if (i != m_nCount - 1)
			p[i] = std::move(p[m_nCount - 1]);
		p[m_nCount - 1].~T();
		--m_nCount;
	}
	void RemoveMultiple(int i, int n)
	{
		Assert(i >= 0 && n >= 0 && i + n <= m_nCount);
		if (n <= 0)
			return;
		T* p = Base();
		std::move(p + i + n, p + m_nCount, p + i);
		UtlElements::Destroy(p + m_nCount - n, n);
		m_nCount -= n;
	}
	void RemoveMultipleFromHead(int n) { RemoveMultiple(0, n); }
	void RemoveMultipleFromTail(int n) { RemoveMultiple(m_nCount - n, n); }
	bool FindAndRemove(const T& v)
	{
		const int i = Find(v);
		if (i < 0)
			return false;
		Remove(i);
		return true;
	}
	bool FindAndFastRemove(const T& v)
	{
		const int i = Find(v);
		if (i < 0)
			return false;
		FastRemove(i);
		return true;
	}
	// Destroys every element and keeps the storage.
	void RemoveAll()
	{
		UtlElements::Destroy(Base(), m_nCount);
		m_nCount = 0;
	}
	// Destroys every element and frees owned storage (borrowed storage is only forgotten).
	void Purge()
	{
		RemoveAll();
		m_Memory.Purge();
	}
	// For vectors of owning pointers.
	void PurgeAndDeleteElements()
	{
		for (int i = 0; i < m_nCount; ++i)
			delete Base()[i];
		Purge();
	}

	// Sizing
	// New elements are default-made; dropped ones destroyed.
	void SetCount(int n)
	{
		Assert(n >= 0);
		if (n > m_nCount)
			AddMultipleToTail(n - m_nCount);
		else if (n < m_nCount)
			RemoveMultipleFromTail(m_nCount - n);
	}
	void SetSize(int n) { SetCount(n); }
	// Room for nToAdd more elements by the growth rule; nothing below 1 or for borrowed storage.
	void EnsureCapacity(int nToAdd)
	{
		if (nToAdd < 1 || IsExternallyAllocated())
			return;
		GrowBy(nToAdd);
	}
	// Capacity of exactly nTotal when it is larger than the current one.
	void EnsureCapacityExact(int nTotal)
	{
		if (nTotal <= NumAllocated())
			return;
		if (!m_Memory.CanReallocate())
			UtlVectorMemory_FailedAllocation(NumAllocated(), nTotal - NumAllocated());
		m_Memory.Reallocate(nTotal, m_nCount);
	}
	// Trims owned storage to the count.
	void Compact()
	{
		if (m_Memory.CanReallocate() && NumAllocated() > m_nCount)
			m_Memory.Reallocate(m_nCount, m_nCount);
	}

	// Searching and ordering
	int Find(const T& v) const
	{
		for (int i = 0; i < m_nCount; ++i)
		{
			if (Base()[i] == v)
				return i;
		}
		return -1;
	}
	bool HasElement(const T& v) const { return Find(v) >= 0; }
	// qsort-style comparison: negative, zero or positive.
	void Sort(int (*pfnCompare)(const T*, const T*))
	{
		std::stable_sort(begin(), end(), [pfnCompare](const T& a, const T& b) { return pfnCompare(&a, &b) < 0; });
	}
	template <class Less>
	void SortPredicate(Less less)
	{
		std::stable_sort(begin(), end(), less);
	}
	void Swap(CUtlVector& other)
	{
		CUtlVector tmp(std::move(other));
		other = std::move(*this);
		*this = std::move(tmp);
	}

private:
	bool IsInOwnStorage(const T* p) const
	{
		const auto a = reinterpret_cast<std::uintptr_t>(p);
		const auto b = reinterpret_cast<std::uintptr_t>(Base());
		return Base() && a >= b && a < b + sizeof(T) * static_cast<std::size_t>(NumAllocated());
	}

	void GrowBy(int nToAdd)
	{
		const int64 nNeeded = static_cast<int64>(m_nCount) + nToAdd;
		const int nAllocated = NumAllocated();
		if (nNeeded <= nAllocated)
			return;
		if (nNeeded > UTL_MAX_VECTOR_COUNT || !m_Memory.CanReallocate())
			UtlVectorMemory_FailedAllocation(nAllocated, nToAdd);
		const int64 nNew = UtlGrowCapacity(nAllocated, nNeeded, 4, UTL_MAX_VECTOR_COUNT);
		m_Memory.Reallocate(static_cast<int>(nNew), m_nCount);
	}

	// Opens a gap of n uninitialised slots at i; capacity is already there.
	void ShiftRight(int i, int n)
	{
		T* p = Base();
		const int nTail = m_nCount - i;
		if constexpr (std::is_trivially_copyable_v<T>)
		{
			if (nTail > 0)
				std::memmove(static_cast<void*>(p + i + n), static_cast<const void*>(p + i),
					static_cast<std::size_t>(nTail) * sizeof(T));
		}
		else
		{
			for (int k = m_nCount - 1; k >= i; --k)
			{
				::new (static_cast<void*>(p + k + n)) T(std::move(p[k]));
				p[k].~T();
			}
		}
		m_nCount += n;
	}

	void MoveFrom(CUtlVector& other)
	{
		if (other.m_Memory.CanSteal())
		{
			m_Memory.StealFrom(other.m_Memory);
			m_nCount = other.m_nCount;
			other.m_nCount = 0;
			return;
		}
		EnsureCapacityExact(other.m_nCount);
		UtlElements::Relocate(Base(), other.Base(), other.m_nCount);
		m_nCount = other.m_nCount;
		other.m_nCount = 0;
	}

	S m_Memory;
	int m_nCount = 0;
};

// N elements inline; growth past N is fatal.
template <class T, int N>
class CUtlVectorFixed : public CUtlVector<T, CUtlMemoryFixed<T, N>>
{
	using Base_t = CUtlVector<T, CUtlMemoryFixed<T, N>>;

public:
	using Base_t::Base_t;
	CUtlVectorFixed() = default;
};

// N elements inline, then heap storage.
template <class T, int N>
class CUtlVectorFixedGrowable : public CUtlVector<T, CUtlMemoryFixedGrowable<T, N>>
{
	using Base_t = CUtlVector<T, CUtlMemoryFixedGrowable<T, N>>;

public:
	using Base_t::Base_t;
	CUtlVectorFixedGrowable() = default;
};

template <class T, int N>
using CUtlVectorFixedGrowableCompat = CUtlVectorFixedGrowable<T, N>;
