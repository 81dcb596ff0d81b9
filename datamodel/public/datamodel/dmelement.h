// The element: a typed, named object with an id, a file and a list of attributes.
#pragma once

#include <datamodel/dmattribute.h>
#include <datamodel/dmhandleblock.h>

#include <type_traits>

struct DmMemoryInfo_t;
class CDmElementHandleSet;

// One step of a reference path: the element, the attribute of it that refers on, and the array index (-1 scalar).
struct ElementPathItem_t
{
	DmElementHandle_t m_hElement = DMELEMENT_HANDLE_INVALID;
	DmAttributeHandle_t m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
	int m_nIndex = -1;
};

class CDmElement
{
public:
	// Element state bits.
	static constexpr uint8 STATE_CHANGED = 0x1;
	static constexpr uint8 STATE_OPERATOR_DIRTY = 0x2;
	static constexpr uint8 STATE_LOADED = 0x4;
	static constexpr uint8 STATE_DETACHED = 0x8;
	static constexpr uint8 STATE_PROPAGATED = 0x10;
	static constexpr uint8 STATE_CHANGE_KIND_SHIFT = 5; // two bits of recorded change kinds

	CDmElement(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,
		DmFileHandle_t file);

	// Virtual operations.
	virtual void OnAttributeChanged(CDmAttribute* /*pAttribute*/) {}
	virtual void OnAttributeArrayElementAdded(CDmAttribute* /*pAttribute*/, int /*first*/, int /*last*/) {}
	virtual void OnAttributeArrayElementRemoved(CDmAttribute* /*pAttribute*/, int /*first*/, int /*last*/) {}
	virtual void OnEvaluated() {}
	// True for the element's own type, the types it derives from, and the base type "DmElement".
	virtual bool IsA(CUtlSymbolLarge typeSymbol) const;
	virtual int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const;
	virtual void Resolve() {}
	virtual void OnBeforeSave() {}
	virtual int GetObjectSize() const { return static_cast<int>(sizeof(CDmElement)); }
	virtual ~CDmElement();
	virtual void OnConstruction() {}
	virtual void OnDestruction() {}
	virtual void OnAttach() {}
	virtual void OnDetach() {}

	// The class symbol of "DmElement", given by factory installation.
	static CUtlSymbolLarge GetStaticTypeSymbol();
	static void SetTypeSymbol(CUtlSymbolLarge symbol);

	// Identity.
	DmElementHandle_t GetHandle() const { return m_HandleBlock.m_hElement; }
	void SetHandle(DmElementHandle_t handle) { m_HandleBlock.m_hElement = handle; }
	DmHandleBlock_t* GetHandleBlock() { return &m_HandleBlock; }
	// Takes over the handle, counters, tracked bit and attribute reference list of block.
	void TakeHandleBlock(const DmHandleBlock_t& block);
	const DmElementId_t& GetId() const { return m_Id; }
	void SetId(const DmElementId_t& id) { CopyUniqueId(id, &m_Id); }
	CUtlSymbolLarge GetType() const { return CUtlSymbolLarge(static_cast<const char*>(PointerOf(m_nTypeBits))); }
	const char* GetTypeString() const { return GetType().String(); }
	// Only while the data model creates untyped elements.
	void SetType(const char* typeName);
	const char* GetName() const;
	// The interned name (the null symbol for an empty name): GetName without a symbol-table lookup to get back to it.
	CUtlSymbolLarge GetNameSymbol() const;
	void SetName(const char* name);
	DmFileHandle_t GetFileId() const
	{
		return static_cast<DmFileHandle_t>(static_cast<uint32>(m_nFirstAttributeBits >> TAG_SHIFT) |
										   (static_cast<uint32>(m_nNameAttributeBits >> TAG_SHIFT) << 16));
	}
	// Moves the element (and with a traversal kind other than TD_NONE what it reaches) to another file.
	void SetFileId(DmFileHandle_t file, TraversalDepth_t depth = TD_NONE);

	// Attributes.
	CDmAttribute* FirstAttribute() const { return static_cast<CDmAttribute*>(PointerOf(m_nFirstAttributeBits)); }
	CDmAttribute* FindAttribute(const char* name) const;
	// By interned name (file readers hold names as symbols): no hashing of the text.
	CDmAttribute* FindAttribute(CUtlSymbolLarge name) const;
	bool HasAttribute(const char* name, int typeId = AT_UNKNOWN) const;
	// Linked at the head; null for an invalid type. Does not check for an existing name.
	CDmAttribute* CreateAttribute(const char* name, int typeId);
	CDmAttribute* CreateAttribute(CUtlSymbolLarge name, int typeId) { return CreateAttribute(name.String(), name, typeId); }
	// Storage in the element's member; null when the name exists or the type is invalid.
	CDmAttribute* AddExternalAttribute(const char* name, int typeId, void* pMemberStorage);
	// By the name's symbol, made once by a class that adds its members to every element it constructs.
	CDmAttribute* AddExternalAttribute(CUtlSymbolLarge name, int typeId, void* pMemberStorage);
	void RemoveAttribute(const char* name);
	void RemoveAttributeByPtr(CDmAttribute* pAttribute);
	void RenameAttribute(const char* name, const char* newName);
	void RemoveAllAttributes();
	bool IsNameAttribute(const CDmAttribute* pAttribute) const { return pAttribute == NameAttribute(); }
	int AttributeCount() const;
	// A stamp of the attribute list for look-up tables built over it. Two stamps of one element are equal only when
	// no attribute was added, removed or renamed between them (undo, redo and loads included); once a stamp has been
	// taken, the element's destruction makes every later stamp of any element differ from it, so a table that also
	// keeps the element's handle and address can tell it is stale. Value changes leave the stamp alone. Safe to call
	// from several threads while nobody changes the model.
	uint64 GetAttributeListStamp() const;

	// Convenience access by name.
	template <typename T>
	const T& GetValue(const char* name) const;
	template <typename T>
	T GetValue(const char* name, const T& defaultValue) const;
	// Creates the attribute with the type of T when it is missing.
	template <typename T>
	CDmAttribute* SetValue(const char* name, const T& value);
	CDmAttribute* SetValue(const char* name, const char* text);
	// Existing attributes only: strings intern the text, other types parse it.
	void SetStringValue(const char* name, const char* text);

	// A new element of the same type, name and file with this element's attributes; elements reached through the
	// attributes the traversal kind follows are copied too (each once), other references are shared.
	CDmElement* Copy(TraversalDepth_t depth = TD_DEEP) const;
	// This element and everything reachable under the traversal kind, destroyed through the data model.
	void DestroyElementTree(TraversalDepth_t depth = TD_ALL);
	// True when hAncestor refers to this element directly or through referring attributes; path gets the chain.
	bool FindReferencePath(DmElementHandle_t hAncestor, CUtlVector<ElementPathItem_t>& path,
		TraversalDepth_t depth = TD_ALL) const;

	// User flag word (bit numbers 0-15).
	bool IsFlagSet(int bit) const { return ((m_nTypeBits >> TAG_SHIFT) & (1u << bit)) != 0; }
	void SetFlag(int bit, bool value)
	{
		const uint64 mask = uint64(1u << bit) << TAG_SHIFT;
		m_nTypeBits = value ? (m_nTypeBits | mask) : (m_nTypeBits & ~mask);
	}
	// Sets the bit here and on everything reachable that does not already have the value (iterative, so a cycle or a
	// deep chain ends).
	void SetFlagRecursive(bool value, TraversalDepth_t depth, int bit);

	int EstimateMemory(CDmElementHandleSet& visited, TraversalDepth_t depth, DmMemoryInfo_t* pInfo) const;

	// Change state.
	uint8 GetState() const { return uint8(StateByte() & ~STATE_NAME_INDEXED); }
	bool IsChanged() const { return (StateByte() & STATE_CHANGED) != 0; }
	bool IsOperatorDirty() const { return (StateByte() & STATE_OPERATOR_DIRTY) != 0; }
	void ClearOperatorDirty() { StateByte() &= ~STATE_OPERATOR_DIRTY; }
	void MarkDirty();
	// Listed as changed and propagated with these kinds since the last clean-up: the most common call (the second
	// and later change of an element) returns here, without a call.
	void MarkChanged(bool bStructural = false)
	{
		const uint8 kinds = uint8((bStructural ? 3 : 2) << STATE_CHANGE_KIND_SHIFT);
		const uint8 settled = uint8(STATE_CHANGED | STATE_PROPAGATED | kinds);
		if ((StateByte() & settled) != settled)
			MarkUnsettledChanged(bStructural);
	}
	void PropagateChange(int kinds);
	void ClearChanged();
	void ClearPropagationMarks();
	void DispatchChangeCallbacks() {}
	void NotifyRemoval() {}
	bool IsDetached() const { return (StateByte() & STATE_DETACHED) != 0; }
	void SetDetached(bool detached);
	bool IsUnserialized() const { return (StateByte() & STATE_LOADED) != 0; }
	void MarkBeingUnserialized() { StateByte() &= ~STATE_LOADED; }
	void MarkUnserialized() { StateByte() |= STATE_LOADED; }
	void OnUnserialized();

	// Walks the attributes that hold element references: fn(attribute, index or -1, handle).
	template <typename Fn>
	void ForEachReference(TraversalDepth_t depth, Fn&& fn) const;
	static bool ShouldTraverse(const CDmAttribute* pAttribute, TraversalDepth_t depth);

	CDmElement(const CDmElement&) = delete;
	CDmElement& operator=(const CDmElement&) = delete;

	// Elements (of every element class) come from block pools, one per size in steps of 8 bytes: after attributes
	// they are the data model's most numerous heap objects, and a pool block carries no allocator header. The data
	// model is used from one thread at a time, as its attribute pools are.
	static void* operator new(size_t size);
	static void operator delete(void* p, size_t size);

private:
	friend class CDataModel;
	friend class CDmAttribute;
	friend class CUndoAttributeAddRemove;
	friend class CDmReadFill;
	// The element has an attribute look-up by name beside the model (its list is long and was searched).
	static constexpr uint8 STATE_NAME_INDEXED = 0x80;
	void MarkUnsettledChanged(bool bStructural);
	// A search that walked the first entries of a long list without a match goes on here.
	CDmAttribute* FindIndexedAttribute(CUtlSymbolLarge name) const;
	// A change of the list the look-up does not follow (the list cleared): it is built again by the next long search.
	void DropAttributeIndex();
	// False when pAttribute is not in the list; else true, with the attribute in front of it in *ppPrev (null at the
	// head). A long list is asked through its look-up, which this builds when it has none.
	bool FindAttributeInFront(const CDmAttribute* pAttribute, CDmAttribute** ppPrev);
	// Takes pAttribute, linked behind pPrev, out of the list (its own link is left as it is).
	void UnlinkAfter(CDmAttribute* pPrev, CDmAttribute* pAttribute);
	// Every change of the attribute list (link, unlink, rename) passes here.
	void OnAttributeListChanged();
	// nChanges changes of the list at once (the same stamp as that many calls of the above).
	void OnAttributeListChanged(uint32 nChanges);
	// FindAttribute that also hands back the name's symbol (null when the name was never interned), so a caller
	// that goes on to create the attribute does not intern the name a second time.
	CDmAttribute* FindAttribute(const char* name, CUtlSymbolLarge* pSymbol) const;
	// CreateAttribute with the name's symbol when the caller has it (a null symbol interns name).
	CDmAttribute* CreateAttribute(const char* name, CUtlSymbolLarge symbol, int typeId);
	void LinkAttribute(CDmAttribute* pAttribute);
	// The checked name of a new member attribute, allocated and linked.
	CDmAttribute* LinkExternalAttribute(CUtlSymbolLarge name, int typeId, void* pMemberStorage);
	void DestroyAttribute(CDmAttribute* pAttribute);
	// An attribute already out of the list: its name role, references and record released.
	void FreeUnlinkedAttribute(CDmAttribute* pAttribute);
	// Every attribute, from the head: each leaves the list as DestroyAttribute takes it, without a search for it.
	void DestroyAllAttributes();
	void UnlinkAttribute(CDmAttribute* pAttribute);

	// The record is 72 bytes: what does not fill a word of its own rides in bits the words leave free. The three
	// pointers below keep their targets in the low 48 bits (a user-space address has no more), with the user flag
	// word above the type's and the file handle's halves above the two attribute pointers; the state byte and the
	// attribute-list stamp sit in the spare bytes of the handle block's first node.
	static constexpr int TAG_SHIFT = 48;
	static constexpr uint64 POINTER_MASK = (uint64(1) << TAG_SHIFT) - 1;
	static void* PointerOf(uint64 bits) { return reinterpret_cast<void*>(static_cast<uintptr_t>(bits & POINTER_MASK)); }
	static uint64 WithPointer(uint64 bits, const void* p)
	{
		return (bits & ~POINTER_MASK) | static_cast<uint64>(reinterpret_cast<uintptr_t>(p));
	}
	void SetFirstAttribute(CDmAttribute* pAttribute)
	{
		m_nFirstAttributeBits = WithPointer(m_nFirstAttributeBits, pAttribute);
	}
	CDmAttribute* NameAttribute() const { return static_cast<CDmAttribute*>(PointerOf(m_nNameAttributeBits)); }
	void SetNameAttribute(CDmAttribute* pAttribute)
	{
		m_nNameAttributeBits = WithPointer(m_nNameAttributeBits, pAttribute);
	}
	void StoreType(CUtlSymbolLarge type)
	{
		m_nTypeBits = WithPointer(m_nTypeBits, type.IsValid() ? type.String() : nullptr);
	}
	void StoreFileId(DmFileHandle_t file)
	{
		const uint32 bits = static_cast<uint32>(file);
		m_nFirstAttributeBits = (m_nFirstAttributeBits & POINTER_MASK) | (uint64(bits & 0xFFFFu) << TAG_SHIFT);
		m_nNameAttributeBits = (m_nNameAttributeBits & POINTER_MASK) | (uint64(bits >> 16) << TAG_SHIFT);
	}
	// The state bits (STATE_*) and the attribute-list change count (low 7 bits, wrapping) with whether a stamp was
	// ever taken (high bit).
	uint8& StateByte() { return m_HandleBlock.m_FirstRef.m_nOwnerBytes[0]; }
	uint8 StateByte() const { return m_HandleBlock.m_FirstRef.m_nOwnerBytes[0]; }
	// For the one mark a const search makes (atomically: searches may run on several threads).
	uint8& SharedStateByte() const { return const_cast<uint8&>(m_HandleBlock.m_FirstRef.m_nOwnerBytes[0]); }
	uint8& ListStampByte() const { return const_cast<uint8&>(m_HandleBlock.m_FirstRef.m_nOwnerBytes[1]); }

	DmHandleBlock_t m_HandleBlock;
	DmElementId_t m_Id;
	uint64 m_nTypeBits = 0;
	uint64 m_nFirstAttributeBits = 0;
	uint64 m_nNameAttributeBits = 0;
};

template <typename Fn>
void CDmElement::ForEachReference(TraversalDepth_t depth, Fn&& fn) const
{
	for (CDmAttribute* pAttr = FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
	{
		if (!ShouldTraverse(pAttr, depth))
			continue;
		if (pAttr->GetType() == AT_ELEMENT)
			fn(pAttr, -1, pAttr->GetValue<DmElementHandle_t>());
		else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
		{
			const CUtlVector<DmElementHandle_t>& arr = pAttr->ArrayStorage<DmElementHandle_t>();
			for (int i = 0; i < arr.Count(); ++i)
				fn(pAttr, i, arr[i]);
		}
	}
}

template <typename T>
const T& CDmElement::GetValue(const char* name) const
{
	static const T s_Zero = DmDefaultValue<T>();
	const CDmAttribute* pAttr = FindAttribute(name);
	return pAttr ? pAttr->GetValue<T>() : s_Zero;
}

template <typename T>
T CDmElement::GetValue(const char* name, const T& defaultValue) const
{
	const CDmAttribute* pAttr = FindAttribute(name);
	return pAttr ? pAttr->GetValue<T>() : defaultValue;
}

template <typename T>
CDmAttribute* CDmElement::SetValue(const char* name, const T& value)
{
	CUtlSymbolLarge symbol;
	CDmAttribute* pAttr = FindAttribute(name, &symbol);
	if (!pAttr)
		pAttr = CreateAttribute(name, symbol, CDmAttributeInfo<T>::ATTRIBUTE_TYPE);
	if (pAttr)
		pAttr->SetValue<T>(value);
	return pAttr;
}
