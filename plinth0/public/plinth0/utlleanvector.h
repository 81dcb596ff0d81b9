// Vector with a small header: count, capacity (top bit marks borrowed storage) and pointer. The index
// type bounds it: 32,767 elements for 16-bit indices, 0x7FFFFFFF for 32-bit ones.
#pragma once

#include <plinth0/memallocallocator.h>
#include <plinth0/logging.h>
#include <plinth0/utlmemory.h>
#include <plinth0/utltypename.h>

#include <algorithm>
#include <limits>

// Keeps elements in one contiguous block and packs the count, the capacity and the ownership flag
// into two fields of the index type. Insertions go through OpenGap, which grows a full block
// through EnsureCapacity, shifts the tail and leaves a raw slot for its caller to construct into.
// Slots below the count hold live elements and the rest are raw memory, so removal destroys what
// it drops. Growth moves the elements to a new block, which ends earlier pointers, references and
// iterators.
template <class T, class I = int, class A = CMemAllocAllocator>
class CUtlLeanVectorBase
{
	static_assert(std::is_integral_v<I> && sizeof(I) <= 4);
	using U = std::make_unsigned_t<I>;
	// For a 16-bit index this is 0x8000, which leaves the low 15 bits for the capacity and makes
	// kMaxCount 32767.
	static constexpr U kExternalBit = U(1) << (sizeof(I) * 8 - 1);

public:
	static constexpr int kMaxCount = static_cast<int>(kExternalBit - 1);
	using iterator = T*;
	using const_iterator = const T*;

	CUtlLeanVectorBase() = default;
	// nFirstAllocation: the capacity of the first growth.
	explicit CUtlLeanVectorBase(int nFirstAllocation) : m_nFirstAllocation(nFirstAllocation) {}
	// Borrowed storage: never freed; growth copies the elements out into an owned block.
	CUtlLeanVectorBase(T* pMemory, int nCapacity) : m_nAllocated(U(nCapacity) | kExternalBit), m_pElements(pMemory) {}
	CUtlLeanVectorBase(const CUtlLeanVectorBase& other) { CopyFrom(other); }
	CUtlLeanVectorBase(CUtlLeanVectorBase&& other) noexcept { MoveFrom(other); }
	CUtlLeanVectorBase& operator=(const CUtlLeanVectorBase& other)
	{
		if (this != &other)
		{
			RemoveAll();
			CopyFrom(other);
		}
		return *this;
	}
	CUtlLeanVectorBase& operator=(CUtlLeanVectorBase&& other) noexcept
	{
		if (this != &other)
		{
			Purge();
			MoveFrom(other);
		}
		return *this;
	}
	~CUtlLeanVectorBase() { Purge(); }

	int Count() const { return static_cast<int>(static_cast<U>(m_nCount)); }
	bool IsEmpty() const { return m_nCount == 0; }
	int NumAllocated() const { return static_cast<int>(static_cast<U>(m_nAllocated) & ~kExternalBit); }
	bool IsExternallyAllocated() const { return (static_cast<U>(m_nAllocated) & kExternalBit) != 0; }
	T* Base() { return m_pElements; }
	const T* Base() const { return m_pElements; }
	T& operator[](int i) { return m_pElements[i]; }
	const T& operator[](int i) const { return m_pElements[i]; }
	T& Element(int i) { return m_pElements[i]; }
	const T& Element(int i) const { return m_pElements[i]; }
	T& Tail() { return m_pElements[Count() - 1]; }
	bool IsValidIndex(int i) const { return i >= 0 && i < Count(); }
	iterator begin() { return m_pElements; }
	iterator end() { return m_pElements + Count(); }
	const_iterator begin() const { return m_pElements; }
	const_iterator end() const { return m_pElements + Count(); }

	// Room for at least n elements: doubles from the first allocation, jumping to the limit once
	// doubling would pass it; beyond the limit the process ends naming this instance.
	void EnsureCapacity(int n)
	{
		const int nAllocated = NumAllocated();
		if (n <= nAllocated)
			return;
		if (n > kMaxCount)
		{
			const std::string name = UtlInstanceName<CUtlLeanVectorBase>("EnsureCapacity");
			Msg("%s allocation count overflow( %llu > %llu )\n", name.c_str(), static_cast<unsigned long long>(n),
				static_cast<unsigned long long>(kMaxCount));
			Plat_FatalError("%s allocation count overflow", name.c_str());
		}
		// From a capacity of 4, a request for 5 elements gives 8. With 16-bit indices, 16384 is
		// past 32767 / 2 = 16383, so the next step is 32767 rather than 32768, which would run
		// into the flag bit.
		int64 c = nAllocated;
		while (c < n)
		{
			if (c >= kMaxCount / 2)
			{
				c = kMaxCount;
				break;
			}
			c = std::max<int64>(c * 2, m_nFirstAllocation > 0 ? m_nFirstAllocation : 1);
		}
		const std::size_t nBytes = static_cast<std::size_t>(c) * sizeof(T);
		T* pNew = static_cast<T*>(A::Alloc(nBytes));
		// Slack the allocator hands out is used at once.
		const std::size_t nReal = std::max(A::GetSize(pNew), nBytes);
		// Bytes are turned back into whole elements and capped, so that extra room cannot spill
		// into the flag bit.
		c = std::min<int64>(static_cast<int64>(nReal / sizeof(T)), kMaxCount);
		UtlElements::Relocate(pNew, m_pElements, Count());
		// Must run while m_pElements and the flag still describe the old block; a borrowed one is
		// left to its owner. Storing the new capacity afterwards clears the flag, so the vector
		// owns the new block.
		FreeOwned();
		m_pElements = pNew;
		m_nAllocated = static_cast<I>(static_cast<U>(c));
	}

	int AddToTail() { return InsertBefore(Count()); }
	int AddToTail(const T& v) { return InsertBefore(Count(), v); }
	int AddToTail(T&& v) { return InsertBefore(Count(), std::move(v)); }
	int InsertBefore(int i)
	{
		OpenGap(i);
		::new (static_cast<void*>(m_pElements + i)) T();
		return i;
	}
	int InsertBefore(int i, const T& v)
	{
		T copy(v); // v may live in this vector
		OpenGap(i);
		::new (static_cast<void*>(m_pElements + i)) T(std::move(copy));
		return i;
	}
	int InsertBefore(int i, T&& v)
	{
		T tmp(std::move(v));
		OpenGap(i);
		::new (static_cast<void*>(m_pElements + i)) T(std::move(tmp));
		return i;
	}
	void Remove(int i) { RemoveMultiple(i, 1); }
	// Fills the hole with the last element instead of shifting the tail, so the order changes:
	// removing index 1 from a, b, c, d leaves a, d, c.
	void FastRemove(int i)
	{
		Assert(IsValidIndex(i));
		const int last = Count() - 1;
		if (i != last)
			m_pElements[i] = std::move(m_pElements[last]);
		m_pElements[last].~T();
		m_nCount = static_cast<I>(last);
	}
	void RemoveMultiple(int i, int n)
	{
		Assert(i >= 0 && n >= 0 && i + n <= Count());
		if (n <= 0)
			return;
		// With 5 elements, i = 1 and n = 2, elements 3 and 4 are move-assigned to slots 1 and 2;
		// slots 3 and 4 are then destroyed and the count becomes 3.
		std::move(m_pElements + i + n, m_pElements + Count(), m_pElements + i);
		UtlElements::Destroy(m_pElements + Count() - n, n);
		m_nCount = static_cast<I>(Count() - n);
	}
	void SetCount(int n)
	{
		if (n > Count())
		{
			EnsureCapacity(n);
			UtlElements::DefaultConstruct(m_pElements + Count(), n - Count());
			m_nCount = static_cast<I>(n);
		}
		else if (n < Count())
			RemoveMultiple(n, Count() - n);
	}
	void RemoveAll()
	{
		UtlElements::Destroy(m_pElements, Count());
		m_nCount = 0;
	}
	// Ends with no storage at all, unlike RemoveAll, which keeps the block. A borrowed buffer is
	// let go without being freed.
	void Purge()
	{
		RemoveAll();
		FreeOwned();
		m_pElements = nullptr;
		m_nAllocated = 0;
	}
	int Find(const T& v) const
	{
		for (int i = 0; i < Count(); ++i)
		{
			if (m_pElements[i] == v)
				return i;
		}
		return -1;
	}

private:
	void OpenGap(int i)
	{
		Assert(i >= 0 && i <= Count());
		const int n = Count();
		if (n + 1 > NumAllocated())
			EnsureCapacity(n + 1);
		// Works from the tail down so that each move lands on a raw slot: with 3 elements and i =
		// 1, element 2 goes to slot 3, then element 1 to slot 2.
		for (int k = n - 1; k >= i; --k)
		{
			::new (static_cast<void*>(m_pElements + k + 1)) T(std::move(m_pElements[k]));
			m_pElements[k].~T();
		}
		m_nCount = static_cast<I>(n + 1);
	}
	void FreeOwned()
	{
		if (m_pElements && !IsExternallyAllocated())
			A::Free(m_pElements);
	}
	// Expects no live elements here, as it constructs from slot 0 upwards without destroying
	// anything.
	void CopyFrom(const CUtlLeanVectorBase& other)
	{
		EnsureCapacity(other.Count());
		for (int i = 0; i < other.Count(); ++i)
			::new (static_cast<void*>(m_pElements + i)) T(other.m_pElements[i]);
		m_nCount = other.m_nCount;
	}
	void MoveFrom(CUtlLeanVectorBase& other)
	{
		m_nFirstAllocation = other.m_nFirstAllocation;
		if (!other.IsExternallyAllocated())
		{
			m_nCount = other.m_nCount;
			m_nAllocated = other.m_nAllocated;
			m_pElements = other.m_pElements;
			other.m_nCount = 0;
			other.m_nAllocated = 0;
			other.m_pElements = nullptr;
			return;
		}
		// A borrowed buffer is not taken over, as it still belongs to its owner. The elements move
		// into a block allocated here, and other keeps the buffer with a count of 0.
		EnsureCapacity(other.Count());
		UtlElements::Relocate(m_pElements, other.m_pElements, other.Count());
		m_nCount = other.m_nCount;
		other.m_nCount = 0;
	}

	I m_nCount = 0;
	I m_nAllocated = 0;
	int m_nFirstAllocation = 4;
	T* m_pElements = nullptr;
};

template <class T, class I = int>
using CUtlLeanVector = CUtlLeanVectorBase<T, I, CMemAllocAllocator>;
