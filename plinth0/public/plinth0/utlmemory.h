// Element storage behind the vector family: heap storage that grows through g_pMemAlloc, borrowed
// ("never reallocate") storage, inline storage, and the element construct/move/destroy helpers.
#pragma once

#include <plinth0/memalloc.h>
#include <plinth0/platform.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Ends the process: a vector holding nCapacity elements could not make room for nRequested more.
[[noreturn]] PLINTH0_API void UtlVectorMemory_FailedAllocation(int nCapacity, int nRequested);
// Non-fatal report for inline storage whose address is not a multiple of 8.
PLINTH0_API void ReportMisalignedByteArray();

constexpr int UTL_MAX_VECTOR_COUNT = 0x7FFFFFFF;

// Capacity after growth: doubles from nFirst until nRequested fits, never past nMax.
constexpr int64 UtlGrowCapacity(int64 nCurrent, int64 nRequested, int64 nFirst, int64 nMax)
{
	int64 n = nCurrent;
	while (n < nRequested)
	{
		n = n < nFirst ? nFirst : n * 2;
		if (n >= nMax)
			return nMax;
	}
	return n;
}

namespace UtlElements
{
// Raw block of n elements from the process allocator (no construction).
template <class T>
T* AllocRaw(int64 n)
{
	static_assert(alignof(T) <= 16, "process allocator blocks are 16-byte aligned");
	return static_cast<T*>(g_pMemAlloc->Alloc(static_cast<std::size_t>(n) * sizeof(T)));
}

template <class T>
void FreeRaw(T* p)
{
	if (p)
		g_pMemAlloc->Free(p);
}

template <class T>
void DefaultConstruct(T* p, int n)
{
	for (int i = 0; i < n; ++i)
		::new (static_cast<void*>(p + i)) T();
}

template <class T>
void CopyConstruct(T* p, int n, const T& src)
{
	for (int i = 0; i < n; ++i)
		::new (static_cast<void*>(p + i)) T(src);
}

template <class T>
void Destroy(T* p, int n)
{
	if constexpr (!std::is_trivially_destructible_v<T>)
	{
		for (int i = 0; i < n; ++i)
			p[i].~T();
	}
}

// Moves n live elements from src to uninitialised dst (ranges do not overlap); src ends destroyed.
template <class T>
void Relocate(T* dst, T* src, int n)
{
	if (n <= 0)
		return;
	if constexpr (std::is_trivially_copyable_v<T>)
		std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), static_cast<std::size_t>(n) * sizeof(T));
	else
	{
		for (int i = 0; i < n; ++i)
		{
			::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
			src[i].~T();
		}
	}
}
} // namespace UtlElements

// Heap storage; or borrowed storage that is never reallocated nor freed.
template <class T>
class CUtlMemory
{
public:
	CUtlMemory() = default;
	CUtlMemory(T* pExternal, int nCount) : m_pMemory(pExternal), m_nAllocationCount(nCount), m_bExternal(true) {}
	CUtlMemory(const CUtlMemory&) = delete;
	CUtlMemory& operator=(const CUtlMemory&) = delete;
	~CUtlMemory() { FreeOwned(); }

	T* Base() { return m_pMemory; }
	const T* Base() const { return m_pMemory; }
	int NumAllocated() const { return m_nAllocationCount; }
	bool IsExternallyAllocated() const { return m_bExternal; }
	bool CanReallocate() const { return !m_bExternal; }
	bool CanSteal() const { return !m_bExternal; }

	// The caller has destroyed every element first.
	void SetExternalBuffer(T* p, int nCount)
	{
		FreeOwned();
		m_pMemory = p;
		m_nAllocationCount = nCount;
		m_bExternal = true;
	}

	// New capacity (>= nLive); the first nLive elements move along.
	void Reallocate(int nCapacity, int nLive)
	{
		if (nCapacity == m_nAllocationCount)
			return;
		T* pNew = nCapacity > 0 ? UtlElements::AllocRaw<T>(nCapacity) : nullptr;
		UtlElements::Relocate(pNew, m_pMemory, nLive);
		FreeOwned();
		m_pMemory = pNew;
		m_nAllocationCount = nCapacity;
		m_bExternal = false;
	}

	// Drops the storage; no element is live.
	void Purge()
	{
		FreeOwned();
		m_pMemory = nullptr;
		m_nAllocationCount = 0;
		m_bExternal = false;
	}

	void StealFrom(CUtlMemory& other)
	{
		FreeOwned();
		m_pMemory = other.m_pMemory;
		m_nAllocationCount = other.m_nAllocationCount;
		m_bExternal = other.m_bExternal;
		other.m_pMemory = nullptr;
		other.m_nAllocationCount = 0;
		other.m_bExternal = false;
	}

private:
	void FreeOwned()
	{
		if (!m_bExternal)
			UtlElements::FreeRaw(m_pMemory);
	}

	T* m_pMemory = nullptr;
	int m_nAllocationCount = 0;
	bool m_bExternal = false;
};

// Byte storage for N elements inside the object, checked for 8-byte alignment when made.
template <class T, int N>
class CUtlInlineStorage
{
public:
	CUtlInlineStorage()
	{
		if (reinterpret_cast<std::uintptr_t>(m_Bytes) & 7)
			ReportMisalignedByteArray();
	}
	CUtlInlineStorage(const CUtlInlineStorage&) = delete;
	CUtlInlineStorage& operator=(const CUtlInlineStorage&) = delete;
	T* Get() { return std::launder(reinterpret_cast<T*>(m_Bytes)); }
	const T* Get() const { return std::launder(reinterpret_cast<const T*>(m_Bytes)); }

private:
	alignas(alignof(T) > 8 ? alignof(T) : 8) unsigned char m_Bytes[sizeof(T) * N];
};

// N elements inline; any growth past them is fatal.
template <class T, int N>
class CUtlMemoryFixed
{
public:
	static_assert(N > 0);
	T* Base() { return m_Inline.Get(); }
	const T* Base() const { return m_Inline.Get(); }
	int NumAllocated() const { return N; }
	bool IsExternallyAllocated() const { return false; }
	bool CanReallocate() const { return false; }
	bool CanSteal() const { return false; }
	void Reallocate(int, int) {}
	void Purge() {}
	void StealFrom(CUtlMemoryFixed&) {}

private:
	CUtlInlineStorage<T, N> m_Inline;
};

// N elements inline, then heap storage once more are needed.
template <class T, int N>
class CUtlMemoryFixedGrowable
{
public:
	static_assert(N > 0);
	CUtlMemoryFixedGrowable() = default;
	CUtlMemoryFixedGrowable(const CUtlMemoryFixedGrowable&) = delete;
	CUtlMemoryFixedGrowable& operator=(const CUtlMemoryFixedGrowable&) = delete;
	~CUtlMemoryFixedGrowable() { UtlElements::FreeRaw(m_pHeap); }

	T* Base() { return m_pHeap ? m_pHeap : m_Inline.Get(); }
	const T* Base() const { return m_pHeap ? m_pHeap : m_Inline.Get(); }
	int NumAllocated() const { return m_pHeap ? m_nHeapCount : N; }
	bool IsExternallyAllocated() const { return false; }
	bool CanReallocate() const { return true; }
	bool CanSteal() const { return m_pHeap != nullptr; }

	void Reallocate(int nCapacity, int nLive)
	{
		T* pOld = Base();
		if (nCapacity <= N)
		{
			if (!m_pHeap)
				return;
			UtlElements::Relocate(m_Inline.Get(), pOld, nLive);
			UtlElements::FreeRaw(m_pHeap);
			m_pHeap = nullptr;
			m_nHeapCount = 0;
			return;
		}
		if (nCapacity == NumAllocated())
			return;
		T* pNew = UtlElements::AllocRaw<T>(nCapacity);
		UtlElements::Relocate(pNew, pOld, nLive);
		UtlElements::FreeRaw(m_pHeap);
		m_pHeap = pNew;
		m_nHeapCount = nCapacity;
	}

	void Purge()
	{
		UtlElements::FreeRaw(m_pHeap);
		m_pHeap = nullptr;
		m_nHeapCount = 0;
	}

	// Only called when other.CanSteal().
	void StealFrom(CUtlMemoryFixedGrowable& other)
	{
		UtlElements::FreeRaw(m_pHeap);
		m_pHeap = other.m_pHeap;
		m_nHeapCount = other.m_nHeapCount;
		other.m_pHeap = nullptr;
		other.m_nHeapCount = 0;
	}

private:
	CUtlInlineStorage<T, N> m_Inline;
	T* m_pHeap = nullptr;
	int m_nHeapCount = 0;
};
