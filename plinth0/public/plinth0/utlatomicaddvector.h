// Append-only vector for many threads: a fixed array claimed slot by slot through an atomic count,
// then an overflow vector under a spin mutex. Read it once the adding is over.
#pragma once

#include <plinth0/threadmutex.h>
#include <plinth0/utlvector.h>

#include <atomic>

template <class T>
class CUtlAtomicAddVector
{
public:
	explicit CUtlAtomicAddVector(int nFixedCapacity = 1024)
		: m_nFixedCapacity(nFixedCapacity > 0 ? nFixedCapacity : 1),
		  m_pFixed(UtlElements::AllocRaw<T>(m_nFixedCapacity))
	{
	}
	CUtlAtomicAddVector(const CUtlAtomicAddVector&) = delete;
	CUtlAtomicAddVector& operator=(const CUtlAtomicAddVector&) = delete;
	~CUtlAtomicAddVector()
	{
		RemoveAll();
		UtlElements::FreeRaw(m_pFixed);
	}

	// Thread-safe; returns the element's index.
	int AddToTail(const T& v)
	{
		const int nSlot = m_nClaimed.fetch_add(1, std::memory_order_relaxed);
		if (nSlot < m_nFixedCapacity)
		{
			::new (static_cast<void*>(m_pFixed + nSlot)) T(v);
			return nSlot;
		}
		m_OverflowMutex.Lock(__FILE__, __LINE__);
		const int i = m_Overflow.AddToTail(v);
		m_OverflowMutex.Unlock(__FILE__, __LINE__);
		return m_nFixedCapacity + i;
	}

	int Count() const
	{
		const int nClaimed = m_nClaimed.load(std::memory_order_acquire);
		return (nClaimed < m_nFixedCapacity ? nClaimed : m_nFixedCapacity) + m_Overflow.Count();
	}
	int FixedCapacity() const { return m_nFixedCapacity; }
	T& operator[](int i) { return i < m_nFixedCapacity ? m_pFixed[i] : m_Overflow[i - m_nFixedCapacity]; }
	const T& operator[](int i) const { return i < m_nFixedCapacity ? m_pFixed[i] : m_Overflow[i - m_nFixedCapacity]; }

	// Not thread-safe.
	void RemoveAll()
	{
		const int nClaimed = m_nClaimed.load();
		UtlElements::Destroy(m_pFixed, nClaimed < m_nFixedCapacity ? nClaimed : m_nFixedCapacity);
		m_nClaimed.store(0);
		m_Overflow.Purge();
	}

private:
	int m_nFixedCapacity;
	T* m_pFixed;
	std::atomic<int> m_nClaimed{0};
	CThreadSpinMutex m_OverflowMutex;
	CUtlVector<T> m_Overflow;
};
