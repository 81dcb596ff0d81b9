// Undo records of attribute changes. They hold no pointers: each replay finds the element by handle and the
// attribute by name.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmvalueencoding.h>
#include <datamodel/undomanager.h>

#include <plinth0/utlbuffer.h>

#include <cstdio>
#include <type_traits>

// A record that can put element handles back into an attribute holds an undo reference on each of them. Without it
// an element that only the history can bring back would be destroyed by the orphan check (which detaches, rather
// than destroys, what an undo reference holds), and replaying would restore a handle that resolves to nothing.
// Values of other types hold nothing.
template <typename T>
void HoldUndoValues(const T* pValues, int count)
{
	// A handle that occurs twice takes two references, so the release has to run over the same
	// values.
	if constexpr (std::is_same_v<T, DmElementHandle_t>)
		for (int i = 0; i < count; ++i)
			AddElementReference(pValues[i], DM_REFERENCE_UNDO);
}
// Gives back one reference per entry. The record's stored values must not change between hold and
// release, or the count of the wrong element would drop.
template <typename T>
void ReleaseUndoValues(const T* pValues, int count)
{
	if constexpr (std::is_same_v<T, DmElementHandle_t>)
		for (int i = 0; i < count; ++i)
			RemoveElementReference(pValues[i], DM_REFERENCE_UNDO);
}

// The records' debugging lines share one buffer: a line stays until the next record is asked for its own.
constexpr int UNDO_DEBUG_TEXT_SIZE = 512;
// Because the function is inline, all sources that include this header share the one buffer. The
// caller doesn't own the text and must copy it to keep it.
inline char* UndoDebugText()
{
	static char s_Text[UNDO_DEBUG_TEXT_SIZE];
	return s_Text;
}

// A value's text form, as a text file holds it.
template <typename T>
CUtlString UndoValueText(const T& value)
{
	// The buffer's text mode is what makes Serialize choose its text form. The length is passed on
	// explicitly, so the copy doesn't depend on a closing zero.
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	Serialize(text, value);
	return CUtlString(static_cast<const char*>(text.Base()), text.TellMaxPut());
}

// Common part of the typed records.
class CUndoAttributeRecordBase : public CUndoElement
{
public:
	// The attribute must have an owner at this point, since the owner's handle is read at once.
	// The undo reference lasts as long as the record, so that a later replay can still resolve the
	// handle.
	CUndoAttributeRecordBase(const char* pDesc, CDmAttribute* pAttribute)
		: CUndoElement(pDesc), m_AttributeName(pAttribute->GetNameSymbol()),
		  m_hElement(pAttribute->GetOwner()->GetHandle())
	{
		AddElementReference(m_hElement, DM_REFERENCE_UNDO);
	}
	~CUndoAttributeRecordBase() override
	{
		if (g_pDataModel)
			RemoveElementReference(m_hElement, DM_REFERENCE_UNDO);
	}

protected:
	// Finds the attribute anew for each replay. It returns null when the element is gone, when no
	// attribute has that name, or when the type differs from the required one; AT_UNKNOWN accepts
	// any type. The replays below treat null as nothing to do.
	CDmAttribute* FindTarget(int requiredType) const
	{
		CDmElement* pElement = g_pDataModel->GetElement(m_hElement);
		if (!pElement)
			return nullptr;
		CDmAttribute* pAttr = pElement->FindAttribute(m_AttributeName.String());
		if (!pAttr || (requiredType != AT_UNKNOWN && pAttr->GetType() != requiredType))
			return nullptr;
		return pAttr;
	}

	CUtlSymbolLarge m_AttributeName;
	DmElementHandle_t m_hElement;
};

// Change of one whole value. Both values are kept, so undo and redo are the same write with a
// different source.
template <typename T>
class CUndoAttributeSetValueElement : public CUndoAttributeRecordBase
{
public:
	CUndoAttributeSetValueElement(CDmAttribute* pAttribute, const T& oldValue, const T& newValue)
		: CUndoAttributeRecordBase("CUndoAttributeSetValueElement", pAttribute), m_OldValue(oldValue),
		  m_NewValue(newValue)
	{
		// Both are held: after the change the record may be the last to know the old element, and
		// after an undo the last to know the new one.
		HoldUndoValues(&m_OldValue, 1);
		HoldUndoValues(&m_NewValue, 1);
	}
	~CUndoAttributeSetValueElement() override
	{
		ReleaseUndoValues(&m_OldValue, 1);
		ReleaseUndoValues(&m_NewValue, 1);
	}
	void Undo() override { Apply(m_OldValue); }
	void Redo() override { Apply(m_NewValue); }
	const char* GetDebugDesc() override
	{
		const CUtlString value = UndoValueText(m_NewValue);
		// Longer text is cut at 511 characters plus the closing zero. An empty value is shown as a
		// pair of quotes so that the line doesn't end in nothing.
		std::snprintf(UndoDebugText(), UNDO_DEBUG_TEXT_SIZE, "%s(%s) = %s", m_pDesc, m_AttributeName.String(),
			value.IsEmpty() ? "\"\"" : value.Get());
		return UndoDebugText();
	}

private:
	// The read-only flag is tested at replay time, so a record made before the flag was set leaves
	// the attribute as it is.
	void Apply(const T& value)
	{
		CDmAttribute* pAttr = FindTarget(AT_UNKNOWN);
		if (pAttr && !pAttr->IsFlagSet(FATTRIB_READONLY))
			pAttr->SetValue<T>(value);
	}
	T m_OldValue;
	T m_NewValue;
};

// Ties the lookup to the array type of T. If the name now belongs to a single value or to an array
// of another type, FindArray gives null, and ArrayStorage<T> is never reached with the wrong type.
template <typename T>
class CUndoAttributeArrayBase : public CUndoAttributeRecordBase
{
public:
	CUndoAttributeArrayBase(const char* pDesc, CDmAttribute* pAttribute) : CUndoAttributeRecordBase(pDesc, pAttribute)
	{
	}

protected:
	CDmAttribute* FindArray() const { return FindTarget(CDmAttributeInfo<T>::ARRAY_TYPE); }
};

// Change of one array entry. The index is stored as it was at the time of the change, so it fits
// only when records are replayed in history order and the array has the same layout again.
template <typename T>
class CUndoArrayAttributeSetValueElement : public CUndoAttributeArrayBase<T>
{
public:
	CUndoArrayAttributeSetValueElement(CDmAttribute* pAttribute, int index, const T& oldValue, const T& newValue)
		: CUndoAttributeArrayBase<T>("CUndoArrayAttributeSetValueElement", pAttribute), m_nIndex(index),
		  m_OldValue(oldValue), m_NewValue(newValue)
	{
		HoldUndoValues(&m_OldValue, 1);
		HoldUndoValues(&m_NewValue, 1);
	}
	~CUndoArrayAttributeSetValueElement() override
	{
		ReleaseUndoValues(&m_OldValue, 1);
		ReleaseUndoValues(&m_NewValue, 1);
	}
	void Undo() override
	{
		// The base class depends on T, so its members are found only through this->.
		if (CDmAttribute* pAttr = this->FindArray())
			CDmArrayAttributeOp<T>(pAttr).Set(m_nIndex, m_OldValue);
	}
	void Redo() override
	{
		if (CDmAttribute* pAttr = this->FindArray())
			CDmArrayAttributeOp<T>(pAttr).Set(m_nIndex, m_NewValue);
	}

private:
	int32 m_nIndex;
	T m_OldValue;
	T m_NewValue;
};

// Change of a run of entries that keeps the array's length. The old and new runs have the same
// count and start at the same index.
template <typename T>
class CUndoArrayAttributeSetMultipleValueElement : public CUndoAttributeArrayBase<T>
{
public:
	CUndoArrayAttributeSetMultipleValueElement(CDmAttribute* pAttribute, int index, int count, const T* pOld,
		const T* pNew)
		: CUndoAttributeArrayBase<T>("CUndoArrayAttributeSetMultipleValueElement", pAttribute), m_nIndex(index)
	{
		// The record works from its own copies, so the caller's arrays need to last only for this
		// call. The references are taken on the copies, which are what the destructor releases.
		m_OldValues.CopyArray(pOld, count);
		m_NewValues.CopyArray(pNew, count);
		HoldUndoValues(m_OldValues.Base(), m_OldValues.Count());
		HoldUndoValues(m_NewValues.Base(), m_NewValues.Count());
	}
	~CUndoArrayAttributeSetMultipleValueElement() override
	{
		ReleaseUndoValues(m_OldValues.Base(), m_OldValues.Count());
		ReleaseUndoValues(m_NewValues.Base(), m_NewValues.Count());
	}
	void Undo() override { Apply(m_OldValues); }
	void Redo() override { Apply(m_NewValues); }

private:
	// Writes entry by entry: with index 4 and three values, entries 4, 5 and 6 are set.
	void Apply(const CUtlVector<T>& values)
	{
		if (CDmAttribute* pAttr = this->FindArray())
		{
			for (int i = 0; i < values.Count(); ++i)
				CDmArrayAttributeOp<T>(pAttr).Set(m_nIndex + i, values[i]);
		}
	}
	int32 m_nIndex;
	CUtlVector<T> m_OldValues;
	CUtlVector<T> m_NewValues;
};

// Insertion of a run without given values. Only place and count are kept: with index 2 and count
// 3, undo removes entries 2 to 4. Redo makes the room again but doesn't restore what was written
// there later; that takes records of its own.
template <typename T>
class CUndoAttributeArrayInsertBefore : public CUndoAttributeArrayBase<T>
{
public:
	CUndoAttributeArrayInsertBefore(CDmAttribute* pAttribute, int index, int count)
		: CUndoAttributeArrayBase<T>("CUndoAttributeArrayInsertBefore", pAttribute), m_nIndex(index), m_nCount(count)
	{
	}
	void Undo() override
	{
		if (CDmAttribute* pAttr = this->FindArray())
			CDmArrayAttributeOp<T>(pAttr).RemoveMultiple(m_nIndex, m_nCount);
	}
	void Redo() override
	{
		if (CDmAttribute* pAttr = this->FindArray())
			CDmArrayAttributeOp<T>(pAttr).InsertMultipleBefore(m_nIndex, m_nCount);
	}

private:
	int32 m_nIndex;
	int32 m_nCount;
};

// Insertion of one given value. The value is kept, and held, because redo has to supply it again
// after undo has taken it out of the array.
template <typename T>
class CUndoAttributeArrayInsertCopyBefore : public CUndoAttributeArrayBase<T>
{
public:
	CUndoAttributeArrayInsertCopyBefore(CDmAttribute* pAttribute, int index, const T& value)
		: CUndoAttributeArrayBase<T>("CUndoAttributeArrayInsertCopyBefore", pAttribute), m_nIndex(index),
		  m_Value(value)
	{
		HoldUndoValues(&m_Value, 1);
	}
	~CUndoAttributeArrayInsertCopyBefore() override { ReleaseUndoValues(&m_Value, 1); }
	void Undo() override
	{
		if (CDmAttribute* pAttr = this->FindArray())
			CDmArrayAttributeOp<T>(pAttr).Remove(m_nIndex);
	}
	void Redo() override
	{
		if (CDmAttribute* pAttr = this->FindArray())
			CDmArrayAttributeOp<T>(pAttr).InsertBefore(m_nIndex, m_Value);
	}

private:
	int32 m_nIndex;
	T m_Value;
};

// Removal of a run, or of one entry by the fast way, which fills the gap with the last entry
// instead of moving the tail down. Undo has to reverse whichever way was used, or the order of the
// array would differ from what earlier records expect.
template <typename T>
class CUndoAttributeArrayRemoveElement : public CUndoAttributeArrayBase<T>
{
public:
	// Must be made before the entries are removed, as the values are read from the attribute here;
	// index up to index + count - 1 must exist. The fast form replays a single entry, so it goes
	// with a count of 1.
	CUndoAttributeArrayRemoveElement(CDmAttribute* pAttribute, bool bFastRemove, int index, int count)
		: CUndoAttributeArrayBase<T>("CUndoAttributeArrayRemoveElement", pAttribute), m_bFastRemove(bFastRemove),
		  m_nIndex(index), m_nCount(count)
	{
		const CUtlVector<T>& arr = pAttribute->ArrayStorage<T>();
		for (int i = 0; i < count; ++i)
			m_RemovedValues.AddToTail(arr[index + i]);
		HoldUndoValues(m_RemovedValues.Base(), m_RemovedValues.Count());
	}
	~CUndoAttributeArrayRemoveElement() override
	{
		ReleaseUndoValues(m_RemovedValues.Base(), m_RemovedValues.Count());
	}
	void Undo() override
	{
		CDmAttribute* pAttr = this->FindArray();
		if (!pAttr)
			return;
		CDmArrayAttributeOp<T> op(pAttr);
		if (!m_bFastRemove)
		{
			// The run goes back in one insertion, then takes its values: put back one entry at a time, the entries
			// behind it would move once per entry, and undoing the removal of half of a long array would cost the
			// square of its length. When an element of the run is refused by the array now, the insertions one by
			// one decide where the others go, as before.
			const int count = m_RemovedValues.Count();
			if (count > 0 && op.InsertMultipleBefore(m_nIndex, count))
			{
				if (op.SetMultiple(m_nIndex, count, m_RemovedValues.Base()))
					return;
				// The values were refused, so the run that was just inserted is taken out again.
				// Otherwise the single insertions below would add to it and the array would end up
				// too long.
				op.RemoveMultiple(m_nIndex, count);
			}
			for (int i = 0; i < count; ++i)
				op.InsertBefore(m_nIndex + i, m_RemovedValues[i]);
			return;
		}
		// Fast removal of entry 1 from A B C D leaves A D C. Undo saves D, puts B back at 1 and
		// appends D, which gives A B C D. If the removed entry was the last one, the index equals
		// the count and the value is simply appended.
		const int count = op.Count();
		if (m_nIndex < count)
		{
			// A copy, not a reference: the next line overwrites this slot.
			const T moved = pAttr->ArrayStorage<T>()[m_nIndex];
			op.Set(m_nIndex, m_RemovedValues[0]);
			op.InsertBefore(op.Count(), moved);
		}
		else
			op.InsertBefore(count, m_RemovedValues[0]);
	}
	const char* GetDebugDesc() override
	{
		std::snprintf(UndoDebugText(), UNDO_DEBUG_TEXT_SIZE, "%s (%s) = remove( pos %i, count %i )", this->m_pDesc,
			this->m_AttributeName.String(), m_nIndex, m_nCount);
		return UndoDebugText();
	}
	void Redo() override
	{
		CDmAttribute* pAttr = this->FindArray();
		if (!pAttr)
			return;
		// Has to repeat the original way of removal, since the two leave the remaining entries in
		// different orders and later records store indices into the result.
		if (m_bFastRemove)
			CDmArrayAttributeOp<T>(pAttr).FastRemove(m_nIndex);
		else
			CDmArrayAttributeOp<T>(pAttr).RemoveMultiple(m_nIndex, m_nCount);
	}

private:
	bool m_bFastRemove;
	int32 m_nIndex;
	int32 m_nCount;
	CUtlVector<T> m_RemovedValues;
};

// Replacement of the whole contents. Both full arrays are stored, so the cost of a record grows
// with the array and not with the size of the change.
template <typename T>
class CUndoAttributeArrayCopyAllElement : public CUndoAttributeArrayBase<T>
{
public:
	CUndoAttributeArrayCopyAllElement(CDmAttribute* pAttribute, const T* pNew, int newCount, bool bPurge)
		: CUndoAttributeArrayBase<T>("CUndoAttributeArrayCopyAllElement", pAttribute), m_bPurge(bPurge)
	{
		// The old contents are read from the attribute, so the record must be made before they are
		// replaced. A null pNew or a count of 0 records a clearing, with no new values.
		m_OldValues = pAttribute->ArrayStorage<T>();
		if (pNew && newCount > 0)
			m_NewValues.CopyArray(pNew, newCount);
		HoldUndoValues(m_OldValues.Base(), m_OldValues.Count());
		HoldUndoValues(m_NewValues.Base(), m_NewValues.Count());
	}
	~CUndoAttributeArrayCopyAllElement() override
	{
		ReleaseUndoValues(m_OldValues.Base(), m_OldValues.Count());
		ReleaseUndoValues(m_NewValues.Base(), m_NewValues.Count());
	}
	// Undo never purges, because it has contents to put back; redo repeats the purge if the
	// recorded change had one.
	void Undo() override { Apply(m_OldValues, false); }
	void Redo() override { Apply(m_NewValues, m_bPurge); }

private:
	void Apply(const CUtlVector<T>& values, bool bPurge)
	{
		CDmAttribute* pAttr = this->FindArray();
		if (!pAttr)
			return;
		CDmArrayAttributeOp<T> op(pAttr);
		op.RemoveAll();
		// The count is asked again for each entry, so every value goes to the current end even if
		// the array refused an earlier one.
		for (int i = 0; i < values.Count(); ++i)
			op.InsertBefore(op.Count(), values[i]);
		if (bPurge)
			op.Purge();
	}
	CUtlVector<T> m_OldValues;
	CUtlVector<T> m_NewValues;
	bool m_bPurge;
};

// Stands apart from the attribute records because those look up one fixed name, while here the
// name itself changes: undo must look for the new name and redo for the old one.
class CUndoAttributeRenameElement : public CUndoElement
{
public:
	// The attribute serves only to find its owner and isn't kept. The owner is held by an undo
	// reference, as in the other records.
	CUndoAttributeRenameElement(CDmAttribute* pAttribute, CUtlSymbolLarge oldName, CUtlSymbolLarge newName)
		: CUndoElement("CUndoAttributeRenameElement"), m_OldName(oldName), m_NewName(newName),
		  m_hElement(pAttribute->GetOwner()->GetHandle())
	{
		AddElementReference(m_hElement, DM_REFERENCE_UNDO);
	}
	~CUndoAttributeRenameElement() override
	{
		if (g_pDataModel)
			RemoveElementReference(m_hElement, DM_REFERENCE_UNDO);
	}
	void Undo() override
	{
		// If the element no longer resolves, the replay does nothing.
		if (CDmElement* pElement = g_pDataModel->GetElement(m_hElement))
			pElement->RenameAttribute(m_NewName.String(), m_OldName.String());
	}
	void Redo() override
	{
		if (CDmElement* pElement = g_pDataModel->GetElement(m_hElement))
			pElement->RenameAttribute(m_OldName.String(), m_NewName.String());
	}
	const char* GetDebugDesc() override
	{
		std::snprintf(UndoDebugText(), UNDO_DEBUG_TEXT_SIZE, "%s (%s -> %s)", m_pDesc, m_OldName.String(), m_NewName.String());
		return UndoDebugText();
	}

private:
	CUtlSymbolLarge m_OldName;
	CUtlSymbolLarge m_NewName;
	DmElementHandle_t m_hElement;
};

// Keeps a removed attribute (and its value) for undo of RemoveAttribute / CreateAttribute.
class CUndoAttributeAddRemove : public CUndoElement
{
public:
	// bRemoved: the record holds a removed attribute (undo relinks it); otherwise it names a created one.
	CUndoAttributeAddRemove(CDmElement* pElement, CDmAttribute* pAttribute, bool bRemoved);
	~CUndoAttributeAddRemove() override;
	void Undo() override;
	void Redo() override;

private:
	DmElementHandle_t m_hElement;
	CUtlSymbolLarge m_Name;
	CDmAttribute* m_pHeld; // owned while detached from the element
	bool m_bRemoved;
};
