// Edits of one array attribute, with refusals, element hooks, change notification and undo records.
#pragma once

#include <datamodel/dmattribute.h>

template <typename T>
class CDmArrayAttributeOp
{
public:
	explicit CDmArrayAttributeOp(CDmAttribute* pAttribute) : m_pAttribute(pAttribute) {}

	bool IsValid() const { return m_pAttribute && m_pAttribute->GetType() == CDmAttributeInfo<T>::ARRAY_TYPE; }
	int Count() const { return IsValid() ? Array().Count() : 0; }

	// Each returns false when it changed nothing (refused, out of range, equal value).
	bool Set(int index, const T& value);
	bool InsertBefore(int index, const T& value);
	bool InsertMultipleBefore(int index, int count);
	bool Remove(int index);
	bool RemoveMultiple(int index, int count);
	// Removes the entries at count strictly ascending indices in one pass over the array: the same result, undo
	// records and hooks as removing each run of adjacent indices with RemoveMultiple, from the last run to the
	// first. The entries that stay keep their order and their reference-list nodes. Refused as a whole (nothing
	// changes) when an index is out of range or out of order.
	bool RemoveIndices(const int* pIndices, int count);
	bool FastRemove(int index);
	bool RemoveAll();
	bool Purge();
	bool SetMultiple(int index, int count, const T* pValues);
	bool CopyArray(const T* pValues, int count);
	bool SwapArray(CUtlVector<T>& values);
	bool EnsureCapacity(int count);

private:
	CUtlVector<T>& Array() const { return m_pAttribute->ArrayStorage<T>(); }
	// Read-only, phase and type refusals; then the change guard.
	bool Begin();
	// Element arrays refuse elements that are not of the required type.
	bool IsAcceptable(const T& value) const;
	void AddRefs(int first, int count);
	void RemoveRefs(int first, int count);
	void Finish(int notifyFlag);
	bool RecordUndo() const;

	CDmAttribute* m_pAttribute;
};

// A view of an array attribute; empty (count 0, writes do nothing) when not bound to an attribute of T's array type.
template <typename T>
class CDmArrayRef
{
public:
	CDmArrayRef() = default;
	explicit CDmArrayRef(CDmAttribute* pAttribute) { Init(pAttribute); }
	CDmArrayRef(CDmElement* pElement, const char* name, bool bCreate = false) { Init(pElement, name, bCreate); }

	void Init(CDmAttribute* pAttribute);
	void Init(CDmElement* pElement, const char* name, bool bCreate = false);
	bool IsValid() const { return m_pAttribute != nullptr; }
	CDmAttribute* GetAttribute() const { return m_pAttribute; }

	int Count() const { return m_pValues ? m_pValues->Count() : 0; }
	const T& operator[](int i) const { return (*m_pValues)[i]; }
	const T& Element(int i) const { return (*m_pValues)[i]; }
	const CUtlVector<T>& Get() const;

	void Set(int index, const T& value) { Op().Set(index, value); }
	int AddToTail(const T& value) { return InsertBefore(Count(), value); }
	int InsertBefore(int index, const T& value)
	{
		if (!m_pAttribute || index < 0 || index > Count())
			return -1;
		return Op().InsertBefore(index, value) ? index : -1;
	}
	void Remove(int index) { Op().Remove(index); }
	void RemoveMultiple(int index, int count) { Op().RemoveMultiple(index, count); }
	void RemoveIndices(const int* pIndices, int count) { Op().RemoveIndices(pIndices, count); }
	void FastRemove(int index) { Op().FastRemove(index); }
	void RemoveAll() { Op().RemoveAll(); }
	void Purge() { Op().Purge(); }
	void CopyArray(const T* pValues, int count) { Op().CopyArray(pValues, count); }
	void SwapArray(CUtlVector<T>& values) { Op().SwapArray(values); }
	void SetMultiple(int index, int count, const T* pValues) { Op().SetMultiple(index, count, pValues); }
	// New entries hold the default value (the invalid handle for element arrays).
	void SetCount(int count);
	void EnsureCapacity(int count) { Op().EnsureCapacity(count); }
	int Find(const T& value) const
	{
		for (int i = 0; i < Count(); ++i)
			if (DmValuesEqual((*m_pValues)[i], value))
				return i;
		return -1;
	}

private:
	CDmArrayAttributeOp<T> Op() const { return CDmArrayAttributeOp<T>(m_pAttribute); }

	CDmAttribute* m_pAttribute = nullptr;
	CUtlVector<T>* m_pValues = nullptr;
};

using CDmElementArrayRef = CDmArrayRef<DmElementHandle_t>;

// Entry count of any array attribute (0 for scalars).
class CDmGenericArrayRef
{
public:
	explicit CDmGenericArrayRef(const CDmAttribute* pAttribute) : m_pAttribute(pAttribute) {}
	int Count() const { return m_pAttribute ? m_pAttribute->GetArrayCount() : 0; }

private:
	const CDmAttribute* m_pAttribute;
};
