// Weak pointer: each CUtlReference links itself into its target's reference list, and the list
// clears every reference when the target dies. The target type gives access to its list through
// `CUtlReferenceList<T>* GetReferenceList()`.
#pragma once

template <class T>
class CUtlReference;

template <class T>
class CUtlReferenceList
{
public:
	CUtlReferenceList() = default;
	// A copied target starts with no references of its own.
	CUtlReferenceList(const CUtlReferenceList&) {}
	CUtlReferenceList& operator=(const CUtlReferenceList&) { return *this; }
	~CUtlReferenceList() { ClearAll(); }

	// Nulls every reference (the target is going away).
	void ClearAll()
	{
		while (m_pHead)
			m_pHead->Set(nullptr);
	}
	CUtlReference<T>* Head() const { return m_pHead; }
	int Count() const
	{
		int n = 0;
		for (CUtlReference<T>* p = m_pHead; p; p = p->m_pNext)
			++n;
		return n;
	}

private:
	friend class CUtlReference<T>;
	CUtlReference<T>* m_pHead = nullptr;
};

template <class T>
class CUtlReference
{
public:
	CUtlReference() = default;
	explicit CUtlReference(T* pTarget) { Set(pTarget); }
	CUtlReference(const CUtlReference& other) { Set(other.m_pTarget); }
	CUtlReference& operator=(const CUtlReference& other)
	{
		Set(other.m_pTarget);
		return *this;
	}
	CUtlReference& operator=(T* pTarget)
	{
		Set(pTarget);
		return *this;
	}
	~CUtlReference() { Set(nullptr); }

	void Set(T* pTarget)
	{
		if (pTarget == m_pTarget)
			return;
		Unlink();
		m_pTarget = pTarget;
		if (pTarget)
		{
			CUtlReferenceList<T>* pList = pTarget->GetReferenceList();
			m_pNext = pList->m_pHead;
			if (m_pNext)
				m_pNext->m_pPrev = this;
			pList->m_pHead = this;
		}
	}
	T* Get() const { return m_pTarget; }
	operator T*() const { return m_pTarget; }
	T* operator->() const { return m_pTarget; }
	bool IsValid() const { return m_pTarget != nullptr; }

private:
	friend class CUtlReferenceList<T>;
	void Unlink()
	{
		if (!m_pTarget)
			return;
		if (m_pPrev)
			m_pPrev->m_pNext = m_pNext;
		else
			m_pTarget->GetReferenceList()->m_pHead = m_pNext;
		if (m_pNext)
			m_pNext->m_pPrev = m_pPrev;
		m_pNext = m_pPrev = nullptr;
		m_pTarget = nullptr;
	}

	CUtlReference* m_pNext = nullptr;
	CUtlReference* m_pPrev = nullptr;
	T* m_pTarget = nullptr;
};
