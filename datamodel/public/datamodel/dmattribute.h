// An attribute of an element: a name, a flag word holding the type id, and a value owned by the data model or held
// in a member of the element.
#pragma once

#include <datamodel/dmattributetypes.h>

class CDmElement;
class CUtlBuffer;

// Scalar values of at most 16 bytes live inside the attribute instead of on the heap.
template <typename T>
constexpr bool DmFitsInline = sizeof(T) <= 16 && alignof(T) <= 8;

// Bit n set: a scalar of type id n is held inside the attribute.
constexpr uint64 DmInlineTypeMask()
{
	uint64 mask = 0;
	for (int typeId = 0; typeId < 64; ++typeId)
	{
		bool bInline = false;
		switch (typeId)
		{
		case AT_ELEMENT: bInline = DmFitsInline<DmElementHandle_t>; break;
		case AT_INT: bInline = DmFitsInline<int>; break;
		case AT_FLOAT: bInline = DmFitsInline<float>; break;
		case AT_BOOL: bInline = DmFitsInline<bool>; break;
		case AT_STRING: bInline = DmFitsInline<CUtlSymbolLarge>; break;
		case AT_VOID: bInline = DmFitsInline<CUtlBinaryBlock>; break;
		case AT_TIME: bInline = DmFitsInline<DmeTime_t>; break;
		case AT_COLOR: bInline = DmFitsInline<Color>; break;
		case AT_VECTOR2: bInline = DmFitsInline<Vec2D<float>>; break;
		case AT_VECTOR3: bInline = DmFitsInline<Vec3D<float>>; break;
		case AT_VECTOR4: bInline = DmFitsInline<Vec4D<float>>; break;
		case AT_QANGLE: bInline = DmFitsInline<QAngle>; break;
		case AT_QUATERNION: bInline = DmFitsInline<QuaternionStorage>; break;
		case AT_VMATRIX: bInline = DmFitsInline<VMatrix>; break;
		case AT_UINT64: bInline = DmFitsInline<uint64>; break;
		case AT_UINT8: bInline = DmFitsInline<uint8>; break;
		default: break;
		}
		if (bInline)
			mask |= uint64(1) << typeId;
	}
	return mask;
}
constexpr uint64 DM_INLINE_TYPE_MASK = DmInlineTypeMask();

// The scalars held inside an attribute of the short record, whose storage is 8 bytes. Not the element handle: an
// element attribute keeps its required element type beside it.
constexpr uint64 DmNarrowInlineTypeMask()
{
	uint64 mask = 0;
	for (int typeId = 0; typeId < 64; ++typeId)
	{
		bool bNarrow = false;
		switch (typeId)
		{
		case AT_INT: bNarrow = sizeof(int) <= 8; break;
		case AT_FLOAT: bNarrow = sizeof(float) <= 8; break;
		case AT_BOOL: bNarrow = sizeof(bool) <= 8; break;
		case AT_STRING: bNarrow = sizeof(CUtlSymbolLarge) <= 8; break;
		case AT_VOID: bNarrow = sizeof(CUtlBinaryBlock) <= 8; break;
		case AT_TIME: bNarrow = sizeof(DmeTime_t) <= 8; break;
		case AT_COLOR: bNarrow = sizeof(Color) <= 8; break;
		case AT_VECTOR2: bNarrow = sizeof(Vec2D<float>) <= 8; break;
		case AT_VECTOR3: bNarrow = sizeof(Vec3D<float>) <= 8; break;
		case AT_VECTOR4: bNarrow = sizeof(Vec4D<float>) <= 8; break;
		case AT_QANGLE: bNarrow = sizeof(QAngle) <= 8; break;
		case AT_QUATERNION: bNarrow = sizeof(QuaternionStorage) <= 8; break;
		case AT_UINT64: bNarrow = sizeof(uint64) <= 8; break;
		case AT_UINT8: bNarrow = sizeof(uint8) <= 8; break;
		default: break;
		}
		if (bNarrow)
			mask |= uint64(1) << typeId;
	}
	return mask & DM_INLINE_TYPE_MASK;
}
constexpr uint64 DM_NARROW_INLINE_TYPE_MASK = DmNarrowInlineTypeMask();

class CDmAttribute
{
public:
	int GetType() const { return static_cast<int>((m_nOwnerBits >> TAG_SHIFT) & FATTRIB_TYPEMASK); }
	const char* GetTypeString() const { return GetAttributeTypeName(GetType()); }
	bool IsArray() const { return IsArrayType(GetType()); }
	template <typename T>
	bool IsA() const
	{
		return GetType() == CDmAttributeInfo<T>::ATTRIBUTE_TYPE;
	}

	const char* GetName() const { return GetNameSymbol().String(); }
	CUtlSymbolLarge GetNameSymbol() const
	{
		return CUtlSymbolLarge(reinterpret_cast<const char*>(static_cast<uintptr_t>(m_nNameBits & POINTER_MASK)));
	}
	CDmElement* GetOwner() const
	{
		return reinterpret_cast<CDmElement*>(static_cast<uintptr_t>(m_nOwnerBits & POINTER_MASK));
	}
	CDmAttribute* NextAttribute() const
	{
		return reinterpret_cast<CDmAttribute*>(static_cast<uintptr_t>(m_nNextBits & POINTER_MASK));
	}

	// The flag word: the type id and the flags of DmAttributeFlags_t (bits 0 to 17).
	uint32 GetFlags() const { return FlagWord() & ~WIDE_RECORD; }
	bool IsFlagSet(uint32 flags) const { return (FlagWord() & flags & ~WIDE_RECORD) != 0; }
	// Each word is touched only when a flag of its half is named (with a constant argument, one or-in or and-out).
	void AddFlag(uint32 flags)
	{
		const uint32 mask = flags & SETTABLE_FLAGS;
		if (mask & 0xFFFFu)
			m_nOwnerBits |= uint64(mask & 0xFFFFu) << TAG_SHIFT;
		if (mask >> 16)
			m_nNextBits |= uint64(mask >> 16) << TAG_SHIFT;
	}
	void RemoveFlag(uint32 flags)
	{
		const uint32 mask = flags & SETTABLE_FLAGS;
		if (mask & 0xFFFFu)
			m_nOwnerBits &= ~(uint64(mask & 0xFFFFu) << TAG_SHIFT);
		if (mask >> 16)
			m_nNextBits &= ~(uint64(mask >> 16) << TAG_SHIFT);
	}

	// Created in the data model's attribute table on first use.
	DmAttributeHandle_t GetHandle(bool bCreate = true);

	// Typed reads: a reference to the value for the matching type; int, float and bool also convert int, float, bool
	// and time; any other type prints the type-mismatch message and gives the type's zero value.
	template <typename T>
	const T& GetValue() const;
	// Converting reads; out is left untouched for types that do not convert.
	template <typename T>
	void GetValueConverted(T& out) const;
	// The text of a string attribute ("" for the null symbol); null for other types.
	const char* GetStringValue() const;
	// The value as text (the text form of the value encodings) into buf.
	void GetValueAsString(char* buf, int size) const;
	// The element an element attribute refers to, or null.
	CDmElement* GetValueElement() const;

	// Typed writes; false when nothing changed (refused, other type, equal value).
	template <typename T>
	bool SetValue(const T& value);
	bool SetValue(const char* text); // strings: interned first
	// Sets through the type's operation; ignored when the type ids differ.
	bool SetValueOfType(int typeId, const void* pValue);
	void SetValueFromAttribute(const CDmAttribute* pOther);
	void SetValueFromString(const char* text);
	void SetToDefaultValue();

	// Renames; refused (false) with a warning when another attribute of the owner has the name.
	bool SetName(const char* name);
	// True when the attribute holds typeId afterwards.
	bool ChangeType(int typeId);
	// The element type required of element and element_array values.
	void SetElementTypeSymbol(CUtlSymbolLarge typeSymbol);
	CUtlSymbolLarge GetElementTypeSymbol() const;

	// Element count of an array attribute (0 for scalars).
	int GetArrayCount() const;

	// Value encodings (text or binary buffer).
	bool Serialize(CUtlBuffer& buf) const;
	bool Unserialize(CUtlBuffer& buf);
	bool SerializeElement(int index, CUtlBuffer& buf) const;
	bool UnserializeElement(CUtlBuffer& buf);
	bool UnserializeElement(int index, CUtlBuffer& buf);
	// False for non-finite float, vector, qangle and quaternion values.
	bool IsValueValid() const;

	// Marks the attribute and its owner changed (unless the phase forbids changes).
	void MarkChanged();

	// Raw storage: the value (scalar) or the CUtlVector of entries (array).
	void* GetValueStorage() { return Data(); }
	const void* GetValueStorage() const { return Data(); }
	template <typename T>
	CUtlVector<T>& ArrayStorage()
	{
		return *static_cast<CUtlVector<T>*>(StoredPointer());
	}
	template <typename T>
	const CUtlVector<T>& ArrayStorage() const
	{
		return *static_cast<const CUtlVector<T>*>(StoredPointer());
	}

	// The phase and read-only check every write makes.
	bool IsModifiable() const;
	// The change guard: first-change hook, change marks, dirty owner. False (no marks) when not modifiable.
	bool PrepareChange();
	// After the value changed: owner hooks and notification bit.
	void OnValueChanged(bool bStructural, int notifyFlag);

	// Size of the value's own storage (for memory estimates).
	int EstimateDataSize() const;

	// The element that owns the storage binds it through CDmElement::AddExternalAttribute.
	CDmAttribute(CDmElement* pOwner, int typeId, CUtlSymbolLarge name, void* pExternalStorage);
	~CDmAttribute();
	CDmAttribute(const CDmAttribute&) = delete;
	CDmAttribute& operator=(const CDmAttribute&) = delete;

private:
	friend class CDmElement;
	friend class CDataModel;
	friend class CUndoAttributeAddRemove;
	friend class CDmReadFill;
	template <typename>
	friend class CDmArrayAttributeOp;

	template <typename T>
	bool StoreValue(const T& value);
	// The marks of PrepareChange, for a caller that has checked IsModifiable.
	void MarkChanging();
	// Plain small scalars (most attributes) take their bytes in line; the rest goes through the type dispatch.
	void AllocateStorage(void* pExternal);
	void AllocateDispatchedStorage(void* pExternal);
	void FreeStorage();
	void FreeDispatchedValue();
	// Reference bookkeeping for the handles an element or element_array value holds. Every creation and destruction
	// asks, and most attributes hold no handles: the type test is made in line.
	void LinkReferences(bool bAdd)
	{
		const int type = GetType();
		if (type == AT_ELEMENT || type == AT_ELEMENT_ARRAY)
			LinkElementReferences(bAdd);
	}
	void LinkElementReferences(bool bAdd);

	// True when the value itself sits in the storage (small scalars the attribute owns; the long record's 16 bytes hold
	// every inline type, the short one's 8 bytes only the narrow ones).
	bool IsStoredInline() const
	{
		const uint64 mask = IsWideRecord() ? DM_INLINE_TYPE_MASK : DM_NARROW_INLINE_TYPE_MASK;
		return !(LowFlags() & FATTRIB_EXTERNAL) && ((mask >> GetType()) & 1) != 0;
	}
	bool IsWideRecord() const { return ((m_nNextBits >> TAG_SHIFT) & NEXT_TAG_WIDE) != 0; }
	// The bytes of storage: 16 in the long record, 8 in the short one.
	int StorageSize() const { return IsWideRecord() ? 16 : 8; }
	// The storage follows the record in the same pool block (the data model allocates the record with it).
	unsigned char* StorageBytes() const
	{
		return reinterpret_cast<unsigned char*>(const_cast<CDmAttribute*>(this) + 1);
	}
	void ClearStorage(bool bWide)
	{
		// Two fixed sizes, so that each is a store or two in line rather than a call.
		if (bWide)
			__builtin_memset(StorageBytes(), 0, 16);
		else
			__builtin_memset(StorageBytes(), 0, 8);
	}
	// The required element type of an element or element_array attribute: in the long record, or in the block of a
	// short record that became an element attribute.
	unsigned char* ElementTypeBytes() const
	{
		return (IsWideRecord() ? StorageBytes() : static_cast<unsigned char*>(StoredPointer())) + ELEMENT_TYPE_OFFSET;
	}
	// The pointer held in the first bytes of the storage (arrays, large scalars, an element's member storage).
	void* StoredPointer() const
	{
		void* p;
		__builtin_memcpy(&p, StorageBytes(), sizeof(p));
		return p;
	}
	void SetStoredPointer(void* p) { __builtin_memcpy(StorageBytes(), &p, sizeof(p)); }
	void* Data() const
	{
		return IsStoredInline() ? StorageBytes() : StoredPointer();
	}

	// Attributes are the data model's most numerous objects (one per value of every element), so they come in two
	// records: most values (numbers, flags, strings, times, colours) take the short one of 40 bytes, a 32-byte record
	// followed by 8 bytes of storage; arrays, element handles and the vectors, angles and quaternions take the long
	// one of 48, with 16 bytes of storage. The storage is no member: it is the rest of the record's pool block, which
	// the data model allocates with the record. A small scalar lives in the storage itself, anything else is reached
	// through a pointer in its first 8 bytes. Element and element_array attributes keep their required element type
	// in bytes 8 to 15 of the long record's storage, beside a 4-byte handle or the pointer. The record kind is fixed
	// at creation: a short record whose type changes to a long one's holds the 16 bytes in a block of their own,
	// through the pointer.
	static constexpr int ELEMENT_TYPE_OFFSET = 8;
	static constexpr uint32 WIDE_RECORD = 0x80000000u; // in the flag word, hidden from GetFlags and the flag calls

	// The record is three words, the next attribute, the owner and the name's text, each a pointer in its low 48 bits
	// (a user-space address has no more, as the handle tables' entries rely on too). The 16 bits above them hold the
	// flag word and the attribute's handle: the owner's word the flag word's low half (the type id and the flags read
	// on every write), the next's the flag bits 16 and 17, the long-record bit and the low 13 bits of the handle's
	// table index, the name's the index's high bits. The index is kept plus one (0: no handle yet), and the handle's
	// serial is its table entry's. So a record is 24 bytes rather than 32 with a flag word and a handle of its own:
	// every element has a name attribute, and most one per value besides.
	static constexpr int TAG_SHIFT = 48;
	static constexpr uint64 POINTER_MASK = (uint64(1) << TAG_SHIFT) - 1;
	static constexpr uint32 NEXT_TAG_WIDE = 0x4;		  // the long-record bit in the next word's tag
	static constexpr uint32 NEXT_TAG_FLAGS = 0x7;		  // flag bits 16 and 17 and the long-record bit
	static constexpr int NEXT_TAG_SLOT_SHIFT = 3;		  // the handle index's low bits above them
	static constexpr int SLOT_LOW_BITS = 16 - NEXT_TAG_SLOT_SHIFT;
	static constexpr uint32 FLAG_WORD_BITS = 0x3FFFFu | WIDE_RECORD; // what the record keeps of a flag word
	static constexpr uint32 SETTABLE_FLAGS = 0x3FFFFu & ~uint32(FATTRIB_TYPEMASK); // what AddFlag and RemoveFlag reach

	static uint64 PointerBits(const void* p) { return static_cast<uint64>(reinterpret_cast<uintptr_t>(p)); }
	void SetNextAttribute(CDmAttribute* pNext) { m_nNextBits = (m_nNextBits & ~POINTER_MASK) | PointerBits(pNext); }
	void SetNameSymbol(CUtlSymbolLarge name)
	{
		m_nNameBits = (m_nNameBits & ~POINTER_MASK) | PointerBits(name.IsValid() ? name.String() : nullptr);
	}
	// The flag word's low half alone: every flag a write or a walk tests lies there.
	uint32 LowFlags() const { return static_cast<uint32>(m_nOwnerBits >> TAG_SHIFT); }
	uint32 FlagWord() const
	{
		const uint32 nextTag = static_cast<uint32>(m_nNextBits >> TAG_SHIFT);
		return LowFlags() | ((nextTag & 0x3u) << 16) | ((nextTag & NEXT_TAG_WIDE) ? WIDE_RECORD : 0u);
	}
	void SetFlagWord(uint32 flags)
	{
		m_nOwnerBits = (m_nOwnerBits & POINTER_MASK) | (uint64(flags & 0xFFFFu) << TAG_SHIFT);
		const uint64 nextTag = ((flags >> 16) & 0x3u) | ((flags & WIDE_RECORD) ? NEXT_TAG_WIDE : 0u);
		m_nNextBits = (m_nNextBits & ~(uint64(NEXT_TAG_FLAGS) << TAG_SHIFT)) | (nextTag << TAG_SHIFT);
	}
	// The marks every change makes (changed since the last resolve and the last sort, no longer not yet changed),
	// each word written once in place: every value set passes here.
	void MarkChangeFlags()
	{
		static_assert(((FATTRIB_DIRTY | FATTRIB_OPERATOR_DIRTY) >> 16) == 0 && (FATTRIB_NOT_YET_CHANGED >> 16) <= 0x3u);
		m_nOwnerBits |= uint64(FATTRIB_DIRTY | FATTRIB_OPERATOR_DIRTY) << TAG_SHIFT;
		m_nNextBits &= ~(uint64(FATTRIB_NOT_YET_CHANGED >> 16) << TAG_SHIFT);
	}
	// The handle's table index plus one (0: none).
	uint32 HandleSlot() const
	{
		return static_cast<uint32>((m_nNextBits >> (TAG_SHIFT + NEXT_TAG_SLOT_SHIFT)) |
								   ((m_nNameBits >> TAG_SHIFT) << SLOT_LOW_BITS));
	}
	void SetHandleSlot(uint32 slot)
	{
		const uint64 low = slot & ((1u << SLOT_LOW_BITS) - 1u);
		m_nNextBits = (m_nNextBits & (POINTER_MASK | (uint64(NEXT_TAG_FLAGS) << TAG_SHIFT))) |
					  (low << (TAG_SHIFT + NEXT_TAG_SLOT_SHIFT));
		m_nNameBits = (m_nNameBits & POINTER_MASK) | (uint64(slot >> SLOT_LOW_BITS) << TAG_SHIFT);
	}

	uint64 m_nNextBits = 0;
	uint64 m_nOwnerBits;
	uint64 m_nNameBits;
};
