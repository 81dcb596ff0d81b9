#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include "dmundorecords.h"

#include <limits>

template <typename T>
bool CDmArrayAttributeOp<T>::Begin()
{
	return IsValid() && m_pAttribute->PrepareChange();
}

template <typename T>
bool CDmArrayAttributeOp<T>::RecordUndo() const
{
	return g_pDataModel && g_pDataModel->IsUndoEnabledForElement(m_pAttribute->GetOwner());
}

template <typename T>
bool CDmArrayAttributeOp<T>::IsAcceptable(const T& value) const
{
	if constexpr (std::is_same_v<T, DmElementHandle_t>)
	{
		const CUtlSymbolLarge required = m_pAttribute->GetElementTypeSymbol();
		if (!required.IsValid() || value == DMELEMENT_HANDLE_INVALID || !g_pDataModel)
			return true;
		CDmElement* pElement = g_pDataModel->GetElement(value);
		return !pElement || pElement->IsA(required);
	}
	else
	{
		(void)value;
		return true;
	}
}

template <typename T>
void CDmArrayAttributeOp<T>::AddRefs(int first, int count)
{
	if constexpr (std::is_same_v<T, DmElementHandle_t>)
	{
		for (int i = first; i < first + count; ++i)
			if (Array()[i] != DMELEMENT_HANDLE_INVALID && g_pDataModel)
				g_pDataModel->OnAttributeReferenceAdded(Array()[i], m_pAttribute);
	}
	else
	{
		(void)first;
		(void)count;
	}
}

template <typename T>
void CDmArrayAttributeOp<T>::RemoveRefs(int first, int count)
{
	if constexpr (std::is_same_v<T, DmElementHandle_t>)
	{
		for (int i = first; i < first + count; ++i)
			if (Array()[i] != DMELEMENT_HANDLE_INVALID && g_pDataModel)
				g_pDataModel->OnAttributeReferenceRemoved(Array()[i], m_pAttribute);
	}
	else
	{
		(void)first;
		(void)count;
	}
}

template <typename T>
void CDmArrayAttributeOp<T>::Finish(int notifyFlag)
{
	constexpr bool bElements = std::is_same_v<T, DmElementHandle_t>;
	m_pAttribute->OnValueChanged(bElements, bElements ? NOTIFY_CHANGE_TOPOLOGICAL : notifyFlag);
}

template <typename T>
bool CDmArrayAttributeOp<T>::Set(int index, const T& value)
{
	if (!IsValid() || !Array().IsValidIndex(index) || DmValuesEqual(Array()[index], value) || !IsAcceptable(value))
		return false;
	if (!Begin())
		return false;
	if (RecordUndo())
		g_pDataModel->AddUndoElement(
			new CUndoArrayAttributeSetValueElement<T>(m_pAttribute, index, Array()[index], value));
	CDmElement* pOwner = m_pAttribute->GetOwner();
	pOwner->OnAttributeArrayElementRemoved(m_pAttribute, index, index);
	RemoveRefs(index, 1);
	Array()[index] = value;
	AddRefs(index, 1);
	pOwner->OnAttributeArrayElementAdded(m_pAttribute, index, index);
	Finish(NOTIFY_CHANGE_ATTRIBUTE_VALUE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::InsertBefore(int index, const T& value)
{
	if (!IsValid() || index < 0 || index > Array().Count() || !IsAcceptable(value) || !Begin())
		return false;
	if (RecordUndo())
		g_pDataModel->AddUndoElement(new CUndoAttributeArrayInsertCopyBefore<T>(m_pAttribute, index, value));
	Array().InsertBefore(index, value);
	AddRefs(index, 1);
	m_pAttribute->GetOwner()->OnAttributeArrayElementAdded(m_pAttribute, index, index);
	Finish(NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::InsertMultipleBefore(int index, int count)
{
	if (!IsValid() || count <= 0 || index < 0 || index > Array().Count() ||
		count > std::numeric_limits<int>::max() - Array().Count() || !Begin())
		return false;
	if (RecordUndo())
		g_pDataModel->AddUndoElement(new CUndoAttributeArrayInsertBefore<T>(m_pAttribute, index, count));
	Array().InsertMultipleBefore(index, count);
	for (int i = index; i < index + count; ++i)
		Array()[i] = DmDefaultValue<T>();
	m_pAttribute->GetOwner()->OnAttributeArrayElementAdded(m_pAttribute, index, index + count - 1);
	Finish(NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::Remove(int index)
{
	return RemoveMultiple(index, 1);
}

template <typename T>
bool CDmArrayAttributeOp<T>::RemoveMultiple(int index, int count)
{
	if (!IsValid() || count <= 0 || index < 0 || index > Array().Count() || count > Array().Count() - index ||
		!Begin())
		return false;
	if (RecordUndo())
		g_pDataModel->AddUndoElement(new CUndoAttributeArrayRemoveElement<T>(m_pAttribute, false, index, count));
	m_pAttribute->GetOwner()->OnAttributeArrayElementRemoved(m_pAttribute, index, index + count - 1);
	RemoveRefs(index, count);
	Array().RemoveMultiple(index, count);
	Finish(NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::RemoveIndices(const int* pIndices, int count)
{
	if (!IsValid() || count <= 0 || !pIndices)
		return false;
	const int size = Array().Count();
	for (int i = 0; i < count; ++i)
		if (pIndices[i] < 0 || pIndices[i] >= size || (i > 0 && pIndices[i] <= pIndices[i - 1]))
			return false;
	if (!Begin())
		return false;
	// Runs from the last to the first: each run's indices are still those of the whole array when it is handled,
	// so the records replay in either direction exactly as separate removals would.
	const bool bUndo = RecordUndo();
	CDmElement* pOwner = m_pAttribute->GetOwner();
	for (int end = count; end > 0;)
	{
		int begin = end - 1;
		while (begin > 0 && pIndices[begin - 1] == pIndices[begin] - 1)
			--begin;
		const int first = pIndices[begin];
		const int runCount = end - begin;
		if (bUndo)
			g_pDataModel->AddUndoElement(new CUndoAttributeArrayRemoveElement<T>(m_pAttribute, false, first, runCount));
		pOwner->OnAttributeArrayElementRemoved(m_pAttribute, first, first + runCount - 1);
		RemoveRefs(first, runCount);
		end = begin;
	}
	CUtlVector<T>& array = Array();
	int write = pIndices[0];
	for (int read = pIndices[0], next = 0; read < size; ++read)
	{
		if (next < count && read == pIndices[next])
		{
			++next;
			continue;
		}
		if (write != read)
			array[write] = std::move(array[read]);
		++write;
	}
	array.RemoveMultipleFromTail(size - write);
	Finish(NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::FastRemove(int index)
{
	if (!IsValid() || !Array().IsValidIndex(index) || !Begin())
		return false;
	if (RecordUndo())
		g_pDataModel->AddUndoElement(new CUndoAttributeArrayRemoveElement<T>(m_pAttribute, true, index, 1));
	const int last = Array().Count() - 1;
	m_pAttribute->GetOwner()->OnAttributeArrayElementRemoved(m_pAttribute, index, last);
	RemoveRefs(index, 1);
	Array().FastRemove(index);
	if (index < Array().Count())
		m_pAttribute->GetOwner()->OnAttributeArrayElementAdded(m_pAttribute, index, index);
	Finish(NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::RemoveAll()
{
	if (!IsValid() || !Begin())
		return false;
	if (RecordUndo())
		g_pDataModel->AddUndoElement(new CUndoAttributeArrayCopyAllElement<T>(m_pAttribute, nullptr, 0, false));
	const int count = Array().Count();
	if (count > 0)
		m_pAttribute->GetOwner()->OnAttributeArrayElementRemoved(m_pAttribute, 0, count - 1);
	RemoveRefs(0, count);
	Array().RemoveAll();
	Finish(NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::Purge()
{
	if (!RemoveAll())
		return false;
	Array().Purge();
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::SetMultiple(int index, int count, const T* pValues)
{
	// Compared as a difference: index + count could pass the int range.
	if (!IsValid() || count <= 0 || !pValues || index < 0 || index > Array().Count() || count > Array().Count() - index)
		return false;
	for (int i = 0; i < count; ++i)
		if (!IsAcceptable(pValues[i]))
			return false;
	if (!Begin())
		return false;
	if (RecordUndo())
		g_pDataModel->AddUndoElement(new CUndoArrayAttributeSetMultipleValueElement<T>(
			m_pAttribute, index, count, Array().Base() + index, pValues));
	m_pAttribute->GetOwner()->OnAttributeArrayElementRemoved(m_pAttribute, index, index + count - 1);
	RemoveRefs(index, count);
	for (int i = 0; i < count; ++i)
		Array()[index + i] = pValues[i];
	AddRefs(index, count);
	m_pAttribute->GetOwner()->OnAttributeArrayElementAdded(m_pAttribute, index, index + count - 1);
	Finish(NOTIFY_CHANGE_ATTRIBUTE_VALUE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::CopyArray(const T* pValues, int count)
{
	if (!IsValid() || count < 0 || (count > 0 && !pValues) || !Begin())
		return false;
	if (RecordUndo())
		g_pDataModel->AddUndoElement(new CUndoAttributeArrayCopyAllElement<T>(m_pAttribute, pValues, count, false));
	const int oldCount = Array().Count();
	if (count == 0 && oldCount == 0)
	{
		// An empty array set empty is still a change (marks, undo record, notification above and below), but has
		// no entries to hook, reference or copy: a save sets several such arrays on every node.
		Finish(NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
		return true;
	}
	CDmElement* pOwner = m_pAttribute->GetOwner();
	if (oldCount > 0)
		pOwner->OnAttributeArrayElementRemoved(m_pAttribute, 0, oldCount - 1);
	RemoveRefs(0, oldCount);
	Array().CopyArray(pValues, count); // copies first when pValues lies in the array itself
	AddRefs(0, count);
	if (count > 0)
		pOwner->OnAttributeArrayElementAdded(m_pAttribute, 0, count - 1);
	Finish(NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::SwapArray(CUtlVector<T>& values)
{
	if (!IsValid() || &values == &Array() || !Begin())
		return false;
	for (int i = 0; i < values.Count(); ++i)
		if (!IsAcceptable(values[i]))
			return false;
	if (RecordUndo())
		g_pDataModel->AddUndoElement(
			new CUndoAttributeArrayCopyAllElement<T>(m_pAttribute, values.Base(), values.Count(), false));
	CDmElement* pOwner = m_pAttribute->GetOwner();
	const int oldCount = Array().Count();
	if (oldCount > 0)
		pOwner->OnAttributeArrayElementRemoved(m_pAttribute, 0, oldCount - 1);
	RemoveRefs(0, oldCount);
	CUtlVector<T> tmp(std::move(Array()));
	Array() = std::move(values);
	values = std::move(tmp);
	AddRefs(0, Array().Count());
	if (Array().Count() > 0)
		pOwner->OnAttributeArrayElementAdded(m_pAttribute, 0, Array().Count() - 1);
	Finish(NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	return true;
}

template <typename T>
bool CDmArrayAttributeOp<T>::EnsureCapacity(int count)
{
	if (!IsValid() || count <= Array().NumAllocated())
		return false;
	Array().EnsureCapacity(count - Array().Count());
	return true;
}

template <typename T>
void CDmArrayRef<T>::Init(CDmAttribute* pAttribute)
{
	m_pAttribute = nullptr;
	m_pValues = nullptr;
	if (pAttribute && pAttribute->GetType() == CDmAttributeInfo<T>::ARRAY_TYPE)
	{
		m_pAttribute = pAttribute;
		m_pValues = &pAttribute->ArrayStorage<T>();
	}
}

template <typename T>
void CDmArrayRef<T>::Init(CDmElement* pElement, const char* name, bool bCreate)
{
	m_pAttribute = nullptr;
	m_pValues = nullptr;
	if (!pElement || !name)
		return;
	CDmAttribute* pAttr = pElement->FindAttribute(name);
	if (!pAttr && bCreate)
		pAttr = pElement->CreateAttribute(name, CDmAttributeInfo<T>::ARRAY_TYPE);
	Init(pAttr);
}

template <typename T>
const CUtlVector<T>& CDmArrayRef<T>::Get() const
{
	static const CUtlVector<T> s_Empty;
	return m_pValues ? *m_pValues : s_Empty;
}

template <typename T>
void CDmArrayRef<T>::SetCount(int count)
{
	if (!m_pAttribute || count < 0)
		return;
	const int current = Count();
	if (count > current)
		Op().InsertMultipleBefore(current, count - current);
	else if (count < current)
		Op().RemoveMultiple(count, current - count);
}

#define DM_INSTANTIATE_ARRAY_OP(T)                                                                                    \
	template class CDmArrayAttributeOp<T>;                                                                             \
	template class CDmArrayRef<T>;
DM_INSTANTIATE_ARRAY_OP(DmElementHandle_t)
DM_INSTANTIATE_ARRAY_OP(int)
DM_INSTANTIATE_ARRAY_OP(float)
DM_INSTANTIATE_ARRAY_OP(bool)
DM_INSTANTIATE_ARRAY_OP(CUtlSymbolLarge)
DM_INSTANTIATE_ARRAY_OP(CUtlBinaryBlock)
DM_INSTANTIATE_ARRAY_OP(DmeTime_t)
DM_INSTANTIATE_ARRAY_OP(Color)
DM_INSTANTIATE_ARRAY_OP(Vec2D<float>)
DM_INSTANTIATE_ARRAY_OP(Vec3D<float>)
DM_INSTANTIATE_ARRAY_OP(Vec4D<float>)
DM_INSTANTIATE_ARRAY_OP(QAngle)
DM_INSTANTIATE_ARRAY_OP(QuaternionStorage)
DM_INSTANTIATE_ARRAY_OP(VMatrix)
DM_INSTANTIATE_ARRAY_OP(uint64)
DM_INSTANTIATE_ARRAY_OP(uint8)
#undef DM_INSTANTIATE_ARRAY_OP
