// The record behind a generic KeyValues3 array: element pointers inline or in a heap block.
#pragma once

#include <keyvalues3/keyvalues3.h>

class CKeyValues3Array
{
public:
	static constexpr int MAX_ELEMENTS = 0xFFFFF7F;
	static constexpr int POOL_INLINE = 6;

	// Bytes a record with room for count element pointers takes.
	static int RecordSize(int count) { return count < 1 ? 24 : 16 + 8 * count; }
	void Init(int slot, int capacity);

	int GetCount() const { return m_nCount; }
	int GetCapacity() const { return m_nCapacity; }
	int GetSlot() const { return m_nSlot; }
	bool HasExternalBlock() const { return m_bExternal; }
	KeyValues3** Base() { return m_bExternal ? m_pExternal : m_Inline; }
	KeyValues3* const* Base() const { return m_bExternal ? m_pExternal : m_Inline; }
	KeyValues3* Element(int i) const { return Base()[i]; }

	void SetCount(KeyValues3* owner, int count, KV3BasicType_t type, KV3SubType_t subType);
	void EnsureElementCapacity(int count, bool exact, bool noCopy);
	void InsertMultipleBefore(KeyValues3* owner, int index, int n);
	// Appends values made for the owner (in its context, or standalone for a standalone owner) and takes them over.
	void AdoptElements(KeyValues3* const* elements, int n);
	void RemoveMultiple(KeyValues3* owner, int index, int n);
	// Releases every element (not one by one when the whole context is being cleared) and frees the heap block.
	void ReleaseAll(KeyValues3* owner, bool clearingContext);
	void FreeExternalBlock();

private:
	friend class KeyValues3;
	friend class CKV3BinaryReader;
	int32 m_nSlot;
	int32 m_nCapacity;
	int32 m_nCount;
	uint8 m_nInlineCapacity;
	bool m_bExternal;
	uint16 m_nSpare;
	union
	{
		KeyValues3* m_Inline[1]; // really m_nInlineCapacity entries
		KeyValues3** m_pExternal;
	};
};
static_assert(sizeof(CKeyValues3Array) == 24, "array record header layout");
