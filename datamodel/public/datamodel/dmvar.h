// Members of element classes bound to attributes of their own element: the value lives in the member, the attribute
// (created with external storage in the class's construction hook) points at it. Every write goes through the
// attribute, so read-only and phase refusals, change marks, undo and the owner's notification apply as for any
// attribute. A member whose attribute could not be made (the name was taken) stays unbound: writes then change the
// member alone and array edits do nothing.
#pragma once

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>

class CDmElement;

// Binds storage to a new external attribute of owner and ORs flags (type bits masked off) into it; null when the
// owner already has an attribute of that name.
CDmAttribute* DmBindMemberAttribute(CDmElement* pOwner, const char* name, int typeId, void* pStorage, uint32 flags);
// The same with the name's symbol: an element class made often binds its members by symbols interned once.
CDmAttribute* DmBindMemberAttribute(CDmElement* pOwner, CUtlSymbolLarge name, int typeId, void* pStorage, uint32 flags);
// The element of a handle, or null.
CDmElement* DmResolveElementHandle(DmElementHandle_t handle);
// True when the handle resolves to an element that IsA the type (the empty type accepts any element).
bool DmElementHandleIsA(DmElementHandle_t handle, CUtlSymbolLarge typeSymbol);
// The interned text (the null symbol for null).
CUtlSymbolLarge DmInternString(const char* text);
// The element's handle; the invalid handle for null.
DmElementHandle_t DmHandleOfElement(const CDmElement* pElement);

// Tells the owner of every attribute that refers to the element (except references flagged FATTRIB_NEVERCOPY) that
// pChanged changed, through its OnAttributeChanged.
void InvokeAttributeChangedOnReferrers(DmElementHandle_t hElement, CDmAttribute* pChanged);

template <typename T>
class CDmVar
{
public:
	// name: the member's text or its symbol.
	template <class Name>
	void Init(CDmElement* pOwner, Name name, uint32 flags = 0)
	{
		m_pAttribute = DmBindMemberAttribute(pOwner, name, CDmAttributeInfo<T>::ATTRIBUTE_TYPE, &m_Value, flags);
	}
	// The default is written before the flags are added, so a notified attribute does not report it.
	void InitAndSet(CDmElement* pOwner, const char* name, const T& value, uint32 flags = 0)
	{
		Init(pOwner, name);
		Set(value);
		if (m_pAttribute)
			m_pAttribute->AddFlag(flags);
	}

	const T& Get() const { return m_Value; }
	operator const T&() const { return m_Value; }
	const T* operator->() const { return &m_Value; }

	// False when nothing changed (equal value, refused write).
	bool Set(const T& value)
	{
		if (m_pAttribute)
			return m_pAttribute->SetValue<T>(value);
		if (DmValuesEqual(m_Value, value))
			return false;
		m_Value = value;
		return true;
	}
	bool Set(const char* text)
		requires std::is_same_v<T, CUtlSymbolLarge>
	{
		return Set(DmInternString(text));
	}
	// The text of a string member ("" for the null symbol).
	const char* GetString() const
		requires std::is_same_v<T, CUtlSymbolLarge>
	{
		return m_Value.IsValid() ? m_Value.String() : "";
	}
	CDmVar& operator=(const T& value)
	{
		Set(value);
		return *this;
	}

	CDmAttribute* GetAttribute() const { return m_pAttribute; }
	// Changed since the owner's last refresh.
	bool IsDirty() const { return m_pAttribute && m_pAttribute->IsFlagSet(FATTRIB_DIRTY); }

private:
	T m_Value = DmDefaultValue<T>();
	CDmAttribute* m_pAttribute = nullptr;
};

// An element attribute member that accepts elements of type E (E provides GetStaticTypeSymbol).
template <class E = CDmElement>
class CDmElementVar
{
public:
	// name: the member's text or its symbol.
	template <class Name>
	void Init(CDmElement* pOwner, Name name, uint32 flags = 0)
	{
		m_ElementType = E::GetStaticTypeSymbol();
		m_pAttribute = DmBindMemberAttribute(pOwner, name, AT_ELEMENT, &m_hElement, 0);
		if (m_pAttribute)
		{
			m_pAttribute->SetElementTypeSymbol(m_ElementType);
			m_pAttribute->AddFlag(flags);
		}
	}

	DmElementHandle_t GetHandle() const { return m_hElement; }
	// The element when the handle resolves to one of type E, else null.
	E* GetElement() const
	{
		return DmElementHandleIsA(m_hElement, m_ElementType) ? static_cast<E*>(DmResolveElementHandle(m_hElement))
															 : nullptr;
	}
	operator E*() const { return GetElement(); }
	E* operator->() const { return GetElement(); }

	bool Set(DmElementHandle_t handle)
	{
		if (m_pAttribute)
			return m_pAttribute->SetValue<DmElementHandle_t>(handle);
		if (handle != DMELEMENT_HANDLE_INVALID && !DmElementHandleIsA(handle, m_ElementType))
			return false;
		m_hElement = handle;
		return true;
	}
	bool Set(const CDmElement* pElement) { return Set(DmHandleOfElement(pElement)); }

	CDmAttribute* GetAttribute() const { return m_pAttribute; }
	bool IsDirty() const { return m_pAttribute && m_pAttribute->IsFlagSet(FATTRIB_DIRTY); }

private:
	DmElementHandle_t m_hElement = DMELEMENT_HANDLE_INVALID;
	CUtlSymbolLarge m_ElementType;
	CDmAttribute* m_pAttribute = nullptr;
};

// An array attribute member of value type T.
template <typename T>
class CDmArrayVar
{
public:
	// name: the member's text or its symbol.
	template <class Name>
	void Init(CDmElement* pOwner, Name name, uint32 flags = 0)
	{
		m_pAttribute = DmBindMemberAttribute(pOwner, name, CDmAttributeInfo<T>::ARRAY_TYPE, &m_Values, flags);
	}

	int Count() const { return m_Values.Count(); }
	bool IsValidIndex(int i) const { return i >= 0 && i < m_Values.Count(); }
	const T& operator[](int i) const { return m_Values[i]; }
	const T& Element(int i) const { return m_Values[i]; }
	const CUtlVector<T>& Get() const { return m_Values; }
	const T* Base() const { return m_Values.Base(); }
	int Find(const T& value) const
	{
		for (int i = 0; i < m_Values.Count(); ++i)
			if (DmValuesEqual(m_Values[i], value))
				return i;
		return -1;
	}

	// Each edit does nothing on an unbound member, a read-only attribute or a phase that refuses the change.
	bool Set(int index, const T& value) { return Op().Set(index, value); }
	bool SetMultiple(int index, int count, const T* pValues) { return Op().SetMultiple(index, count, pValues); }
	// The new entry's index, or -1 when refused.
	int AddToTail(const T& value) { return InsertBefore(Count(), value); }
	int InsertBefore(int index, const T& value) { return Op().InsertBefore(index, value) ? index : -1; }
	int InsertMultipleBefore(int index, int count)
	{
		return Op().InsertMultipleBefore(index, count) ? index : -1;
	}
	bool Remove(int index) { return Op().Remove(index); }
	bool RemoveMultiple(int index, int count) { return Op().RemoveMultiple(index, count); }
	bool RemoveAll() { return Op().RemoveAll(); }
	bool CopyArray(const T* pValues, int count) { return Op().CopyArray(pValues, count); }
	bool SwapArray(CUtlVector<T>& values) { return Op().SwapArray(values); }
	bool EnsureCapacity(int count) { return Op().EnsureCapacity(count); }
	// Grows with default entries to at least count; never shrinks.
	void EnsureCount(int count)
	{
		if (count > Count())
			Op().InsertMultipleBefore(Count(), count - Count());
	}
	// Grows with default entries or drops the tail.
	void SetCount(int count)
	{
		if (count > Count())
			Op().InsertMultipleBefore(Count(), count - Count());
		else if (count >= 0 && count < Count())
			Op().RemoveMultiple(count, Count() - count);
	}

	CDmAttribute* GetAttribute() const { return m_pAttribute; }
	bool IsDirty() const { return m_pAttribute && m_pAttribute->IsFlagSet(FATTRIB_DIRTY); }

protected:
	CDmArrayAttributeOp<T> Op() const { return CDmArrayAttributeOp<T>(m_pAttribute); }

	CUtlVector<T> m_Values;
	CDmAttribute* m_pAttribute = nullptr;
};

// An element_array member that accepts elements of type E; entries that are missing or of another type read as null.
template <class E = CDmElement>
class CDmElementArrayVar
{
public:
	// name: the member's text or its symbol.
	template <class Name>
	void Init(CDmElement* pOwner, Name name, uint32 flags = 0)
	{
		m_ElementType = E::GetStaticTypeSymbol();
		m_pAttribute = DmBindMemberAttribute(pOwner, name, AT_ELEMENT_ARRAY, &m_Handles, 0);
		if (m_pAttribute)
		{
			m_pAttribute->SetElementTypeSymbol(m_ElementType);
			m_pAttribute->AddFlag(flags);
		}
	}

	int Count() const { return m_Handles.Count(); }
	bool IsValidIndex(int i) const { return i >= 0 && i < m_Handles.Count(); }
	DmElementHandle_t GetHandle(int i) const { return m_Handles[i]; }
	const CUtlVector<DmElementHandle_t>& Get() const { return m_Handles; }
	// Entry i when it resolves to an element of type E; null for an index outside the array too.
	E* Element(int i) const
	{
		if (!IsValidIndex(i) || !DmElementHandleIsA(m_Handles[i], m_ElementType))
			return nullptr;
		return static_cast<E*>(DmResolveElementHandle(m_Handles[i]));
	}
	E* operator[](int i) const { return Element(i); }
	int Find(DmElementHandle_t handle) const { return m_Handles.Find(handle); }
	int Find(const CDmElement* pElement) const { return Find(DmHandleOfElement(pElement)); }

	// The new entry's index, or -1 when refused (an element of another type, a read-only attribute, the phase).
	int AddToTail(DmElementHandle_t handle) { return InsertBefore(Count(), handle); }
	int AddToTail(const CDmElement* pElement) { return AddToTail(DmHandleOfElement(pElement)); }
	int InsertBefore(int index, DmElementHandle_t handle) { return Op().InsertBefore(index, handle) ? index : -1; }
	bool Set(int index, DmElementHandle_t handle) { return Op().Set(index, handle); }
	bool Set(int index, const CDmElement* pElement) { return Set(index, DmHandleOfElement(pElement)); }
	// Removes the reference only; the element itself lives on.
	bool Remove(int index) { return Op().Remove(index); }
	bool RemoveMultiple(int index, int count) { return Op().RemoveMultiple(index, count); }
	bool RemoveAll() { return Op().RemoveAll(); }
	bool CopyArray(const DmElementHandle_t* pHandles, int count) { return Op().CopyArray(pHandles, count); }

	CDmAttribute* GetAttribute() const { return m_pAttribute; }
	bool IsDirty() const { return m_pAttribute && m_pAttribute->IsFlagSet(FATTRIB_DIRTY); }

private:
	CDmArrayAttributeOp<DmElementHandle_t> Op() const { return CDmArrayAttributeOp<DmElementHandle_t>(m_pAttribute); }

	CUtlVector<DmElementHandle_t> m_Handles;
	CUtlSymbolLarge m_ElementType;
	CDmAttribute* m_pAttribute = nullptr;
};
