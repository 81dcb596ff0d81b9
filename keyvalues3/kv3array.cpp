// Generic arrays: the element record, growth, insertion and removal, and typed-array expansion.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>

#include "kv3internal.h"

#include <plinth0/memalloc.h>

#include <algorithm>
#include <cstring>

// Stores an array value as a block of child pointers, kept inside the record while they fit and in
// a heap block once they outgrow it. The record methods move pointers and keep count and capacity,
// while children are made and freed through the owning value passed in. The value-level methods
// sit on top: those that need child pointers first unpack a compact typed array into this generic
// form, and several turn a non-array value into an array. Growth can move the block, so a base
// pointer must be fetched again after it.
void CKeyValues3Array::Init(int slot, int capacity)
{
	m_nSlot = slot;
	m_nCapacity = capacity;
	m_nCount = 0;
	m_nInlineCapacity = uint8(std::min(capacity, 255));
	m_bExternal = false;
	m_nSpare = 0;
}

void CKeyValues3Array::FreeExternalBlock()
{
	// Capacity falls back to the inline size, which Init stored in a byte: a record set up with
	// 300 slots comes back with 255. Stored pointers are not carried back inline, so the count
	// must already be dealt with.
	if (m_bExternal)
	{
		g_pMemAlloc->Free(m_pExternal);
		m_bExternal = false;
		m_nCapacity = m_nInlineCapacity;
	}
}

// Makes room without changing m_nCount. noCopy matters only when leaving inline storage, since
// Realloc keeps the old contents anyway.
void CKeyValues3Array::EnsureElementCapacity(int count, bool exact, bool noCopy)
{
	if (m_nCapacity >= count)
		return;
	if (count > MAX_ELEMENTS)
		Plat_FatalError("%s: element count overflow (%u)\n", "CKeyValues3Array::EnsureElementCapacity", uint32(count));
	int capacity = count;
	if (!exact)
	{
		// Doubles from at least 4 so that repeated appends stay cheap: capacity 4 with count 9
		// goes 8, then 16.
		capacity = std::max(m_nCapacity, 4);
		do
		{
			// Stops before doubling could pass the limit; count was checked against MAX_ELEMENTS
			// above, so the clamped capacity still suffices.
			if (capacity > 0x7FFFFBF)
			{
				capacity = MAX_ELEMENTS;
				break;
			}
			capacity *= 2;
		} while (capacity < count);
	}
	if (m_bExternal)
	{
		m_pExternal = static_cast<KeyValues3**>(g_pMemAlloc->Realloc(m_pExternal, size_t(capacity) * sizeof(KeyValues3*)));
	}
	else
	{
		KeyValues3** block = static_cast<KeyValues3**>(g_pMemAlloc->Alloc(size_t(capacity) * sizeof(KeyValues3*)));
		if (!noCopy && m_nCount > 0)
			std::memcpy(block, m_Inline, size_t(m_nCount) * sizeof(KeyValues3*));
		m_pExternal = block;
		m_bExternal = true;
		// The context is told only for records with a slot number of zero or more, and only on the
		// first move to the heap, not on later growth.
		if (m_nSlot >= 0)
			CKeyValues3Context::NotePoolRecordOnHeap(this, m_nSlot, CKeyValues3Context::ARRAY_UNIT);
	}
	m_nCapacity = capacity;
}

// Existing children keep their types; type and subType apply only to added ones. Going from 3 to 5
// creates indexes 3 and 4, going from 5 to 3 frees them.
void CKeyValues3Array::SetCount(KeyValues3* owner, int count, KV3BasicType_t type, KV3SubType_t subType)
{
	if (count < 0)
		count = 0;
	if (count < m_nCount)
	{
		KeyValues3** base = Base();
		for (int i = count; i < m_nCount; ++i)
			owner->FreeChild(base[i], false);
	}
	else if (count > m_nCount)
	{
		EnsureElementCapacity(count, false, false);
		KeyValues3** base = Base();
		for (int i = m_nCount; i < count; ++i)
			base[i] = owner->NewChild(type, subType);
	}
	m_nCount = count;
}

void CKeyValues3Array::InsertMultipleBefore(KeyValues3* owner, int index, int n)
{
	if (index < 0 || index > m_nCount)
		Plat_FatalError("%s: invalid insert point %u (current count %u)\n", "CKeyValues3Array::InsertMultipleBefore",
			uint32(index), uint32(m_nCount));
	// Comparing with the room left avoids the signed overflow that m_nCount + n could cause.
	if (n < 0 || n > MAX_ELEMENTS - m_nCount)
		Plat_FatalError("%s: max element overflow, cur count %u + %u\n", "CKeyValues3Array::InsertMultipleBefore",
			uint32(m_nCount), uint32(n));
	if (n == 0)
		return;
	EnsureElementCapacity(m_nCount + n, false, false);
	KeyValues3** base = Base();
	// The ranges may overlap, hence memmove. Inserting 2 at index 1 of 5 shifts four pointers from
	// 1 to 3, then slots 1 and 2 get new null children.
	std::memmove(base + index + n, base + index, size_t(m_nCount - index) * sizeof(KeyValues3*));
	for (int i = 0; i < n; ++i)
		base[index + i] = owner->NewChild(KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
	m_nCount += n;
}

// Appends existing child pointers without creating or copying values; the array releases them
// later like its own. Growth is exact, so many small calls past the capacity reallocate each time.
void CKeyValues3Array::AdoptElements(KeyValues3* const* elements, int n)
{
	if (n <= 0)
		return;
	if (n > MAX_ELEMENTS - m_nCount)
		Plat_FatalError("%s: max element overflow, cur count %u + %u\n", "CKeyValues3Array::AdoptElements",
			uint32(m_nCount), uint32(n));
	EnsureElementCapacity(m_nCount + n, true, false);
	std::memcpy(Base() + m_nCount, elements, size_t(n) * sizeof(KeyValues3*));
	m_nCount += n;
}

void CKeyValues3Array::RemoveMultiple(KeyValues3* owner, int index, int n)
{
	if (n < 0 || n > m_nCount)
		Plat_FatalError("%s: invalid array remove count %u (current count %u)\n", "CKeyValues3Array::RemoveMultiple",
			uint32(n), uint32(m_nCount));
	// n is already known to be at most m_nCount, so the subtraction cannot go negative.
	if (index < 0 || index > m_nCount - n)
		Plat_FatalError("%s: invalid array remove point %u (current count %u)\n", "CKeyValues3Array::RemoveMultiple",
			uint32(index), uint32(m_nCount));
	KeyValues3** base = Base();
	for (int i = index; i < index + n; ++i)
		owner->FreeChild(base[i], false);
	// Closes the gap: removing 3 at index 2 of 6 moves one pointer from 5 to 2. Capacity is kept.
	std::memmove(base + index, base + index + n, size_t(m_nCount - index - n) * sizeof(KeyValues3*));
	m_nCount -= n;
}

void CKeyValues3Array::ReleaseAll(KeyValues3* owner, bool clearingContext)
{
	// When the whole context is being cleared the children are not freed one by one here, but the
	// heap block still is.
	if (!clearingContext)
	{
		KeyValues3** base = Base();
		for (int i = 0; i < m_nCount; ++i)
			owner->FreeChild(base[i], false);
	}
	m_nCount = 0;
	FreeExternalBlock();
}

int KeyValues3::GetArrayElementCount() const
{
	const uint8 typeByte = GetTypeByte();
	if (typeByte == KV3_TB_ARRAY)
		return m_pArray->m_nCount;
	if (KV3IsTypedArrayByte(typeByte))
		return GetTypedCount();
	return 0;
}

KeyValues3* KeyValues3::GetArrayElement(int index)
{
	// Even a read unpacks a typed array, because callers get a pointer to a real child value.
	ExpandTypedArray();
	if (GetTypeByte() != KV3_TB_ARRAY || index < 0 || index >= m_pArray->m_nCount)
		return nullptr;
	return m_pArray->Base()[index];
}

KeyValues3** KeyValues3::GetArrayBase()
{
	ExpandTypedArray();
	if (GetTypeByte() != KV3_TB_ARRAY)
		return nullptr;
	return m_pArray->Base();
}

void KeyValues3::SetArrayElementCount(int count, KV3BasicType_t type, KV3SubType_t subType)
{
	ExpandTypedArray();
	if (GetTypeByte() != KV3_TB_ARRAY)
		PrepareForType(KV3_TB_ARRAY, KV3_SUBTYPE_ARRAY, count);
	m_pArray->SetCount(this, count, type, subType);
}

void KeyValues3::SetToEmptyArray()
{
	PrepareForType(KV3_TB_ARRAY, KV3_SUBTYPE_ARRAY);
	CKeyValues3Array* record = m_pArray;
	KeyValues3** base = record->Base();
	// Children still held by the record are freed, while its capacity stays for refilling.
	for (int i = 0; i < record->m_nCount; ++i)
		FreeChild(base[i], false);
	record->m_nCount = 0;
}

KeyValues3* KeyValues3::ArrayAddToTail()
{
	if (!IsArray())
		SetToEmptyArray();
	ExpandTypedArray();
	// The old count is the new element's index; Base() is read after the insertion because the
	// block may have moved.
	const int count = m_pArray->m_nCount;
	m_pArray->InsertMultipleBefore(this, count, 1);
	return m_pArray->Base()[count];
}

void KeyValues3::InsertArrayElements(int index, int n)
{
	// A non-array becomes an empty array first, so any index but 0 is then a fatal error.
	if (!IsArray())
		SetToEmptyArray();
	ExpandTypedArray();
	m_pArray->InsertMultipleBefore(this, index, n);
}

void KeyValues3::RemoveArrayElements(int index, int n)
{
	ExpandTypedArray();
	if (GetTypeByte() == KV3_TB_ARRAY)
		m_pArray->RemoveMultiple(this, index, n);
}

void KeyValues3::SwapArrayElements(int a, int b)
{
	ExpandTypedArray();
	if (GetTypeByte() != KV3_TB_ARRAY)
		return;
	const int count = m_pArray->m_nCount;
	// Bad indexes are ignored here, unlike in insertion and removal, which abort.
	if (a < 0 || a >= count || b < 0 || b >= count)
		return;
	KeyValues3** base = m_pArray->Base();
	std::swap(base[a], base[b]);
}

void KeyValues3::ExpandTypedArray()
{
	const uint8 typeByte = GetTypeByte();
	if (!KV3IsTypedArrayByte(typeByte))
		return;
	const KV3TypedElement_t element = KV3TypedElementOf(typeByte);
	const int count = GetTypedCount();
	const bool owned = OwnsStorage();
	// Inline elements live in the value's own 8 bytes, which are zeroed below, so they are copied
	// out first.
	const uint64 payload = m_nUInt;
	const uint8* data = KV3IsInlineTypedArray(typeByte) ? reinterpret_cast<const uint8*>(&payload)
														: static_cast<const uint8*>(m_pBuffer);

	SetOwnsStorage(false);
	SetTypedCount(0);
	SetTypeByte(KV3_TB_ARRAY);
	m_nUInt = 0;
	CreateStorage(KV3_TB_ARRAY, count, nullptr, 0, false);
	CKeyValues3Array* record = m_pArray;
	record->EnsureElementCapacity(count, true, true);
	KeyValues3** base = record->Base();
	for (int i = 0; i < count; ++i)
	{
		KeyValues3* child = NewChild(element.m_nType, element.m_nSubType);
		switch (typeByte)
		{
		case KV3_TB_ARRAY_FLOAT32:
		{
			float32 f;
			std::memcpy(&f, data + 4 * i, 4);
			child->m_flDouble = f;
			break;
		}
		case KV3_TB_ARRAY_FLOAT64:
			std::memcpy(&child->m_flDouble, data + 8 * i, 8);
			break;
		case KV3_TB_ARRAY_INT16:
		case KV3_TB_ARRAY_INT16_INLINE:
		{
			int16 s;
			std::memcpy(&s, data + 2 * i, 2);
			// Sign-extends to 64 bits, so -1 stays -1; the default case zero-extends, so byte 200
			// becomes 200.
			child->m_nInt = s;
			break;
		}
		case KV3_TB_ARRAY_INT32:
		{
			int32 v;
			std::memcpy(&v, data + 4 * i, 4);
			child->m_nInt = v;
			break;
		}
		default:
			child->m_nUInt = data[i];
			break;
		}
		base[i] = child;
	}
	record->m_nCount = count;
	// Freed last because the loop reads from it; inline data points at the local copy and must not
	// be deleted.
	if (owned && !KV3IsInlineTypedArray(typeByte))
		::operator delete(const_cast<uint8*>(data));
}

// A negative count accepts any length and an unspecified subtype any subtype. An empty generic
// array matches every type.
bool KeyValues3::IsArrayOfType(KV3BasicType_t type, int count, KV3SubType_t subType)
{
	const uint8 typeByte = GetTypeByte();
	if (KV3IsTypedArrayByte(typeByte))
	{
		const KV3TypedElement_t element = KV3TypedElementOf(typeByte);
		if (count >= 0 && GetTypedCount() != count)
			return false;
		return element.m_nType == type && (subType == KV3_SUBTYPE_UNSPECIFIED || element.m_nSubType == subType);
	}
	if (typeByte != KV3_TB_ARRAY)
		return false;
	if (count >= 0 && m_pArray->m_nCount != count)
		return false;
	KeyValues3** base = m_pArray->Base();
	for (int i = 0; i < m_pArray->m_nCount; ++i)
	{
		if (base[i]->GetType() != type)
			return false;
		if (subType != KV3_SUBTYPE_UNSPECIFIED && base[i]->GetSubType() != subType)
			return false;
	}
	return true;
}

void KeyValues3::ConvertToArrayOfType(int count, KV3BasicType_t type, KV3SubType_t subType)
{
	if (count < 0)
		count = 0;
	// A matching typed array stays packed; anything else becomes generic, with added elements
	// starting as null before conversion.
	if (IsTypedArray() && IsArrayOfType(type, count, subType))
		return;
	ExpandTypedArray();
	if (GetTypeByte() != KV3_TB_ARRAY)
		PrepareForType(KV3_TB_ARRAY, KV3_SUBTYPE_ARRAY, count);
	m_pArray->SetCount(this, count, KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
	KeyValues3** base = m_pArray->Base();
	for (int i = 0; i < count; ++i)
		base[i]->ConvertToType(type, subType);
}
