// The bookkeeping that belongs to an element handle rather than to the element: reference counters and the list of
// attributes whose value refers to the handle.
#pragma once

#include <datamodel/dmhandles.h>

class CDmAttribute;

struct DmAttributeReference_t
{
	DmAttributeHandle_t m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
	// Bytes the pointer's alignment leaves free. In a handle block's inline first node the first two hold the block's
	// state bits, and the other two belong to the element whose record holds the block (its state byte and its
	// attribute-list stamp, see CDmElement): so the block, and every element record, is 8 bytes smaller twice over.
	// Unused in the other nodes.
	uint16 m_nBlockState = 0;
	uint8 m_nOwnerBytes[2] = {0, 0};
	DmAttributeReference_t* m_pNext = nullptr;
};

// A node of the list other than the block's inline first one. It knows the node before it (null: the inline node), so
// that a reference the block's look-up finds leaves the list without a walk to it.
struct DmAttributeReferenceNode_t : DmAttributeReference_t
{
	DmAttributeReferenceNode_t* m_pPrev = nullptr;
};

struct DmHandleBlock_t
{
	static constexpr uint8 STATE_TRACKED = 0x1;
	// A look-up from attribute handle to the list's nodes is kept beside the model (the list was long when searched).
	static constexpr uint8 STATE_INDEXED = 0x2;

	// The reference counts, one field of REF_FIELD_BITS per kind (kind n at bit n * REF_FIELD_BITS). A count that
	// would reach REF_FIELD_LIMIT moves all three to the data model's table of large counts and sets REF_COUNTS_ASIDE
	// (the fields are then zero), so no count wraps to zero while references remain; they come back once every count
	// is below the limit again. So every element record carries one word of counts, not three: almost no handle has
	// a thousand references of one kind.
	static constexpr int REF_FIELD_BITS = 10;
	static constexpr uint32 REF_FIELD_LIMIT = (1u << REF_FIELD_BITS) - 1u;
	static constexpr uint32 REF_COUNTS_ASIDE = 0x80000000u;

	DmElementHandle_t m_hElement = DMELEMENT_HANDLE_INVALID;
	uint32 m_nRefCounts = 0;
	// The first node is held inline; -1 in it means the list is empty. It also holds the block's state bits.
	DmAttributeReference_t m_FirstRef;

	bool IsTracked() const { return (m_FirstRef.m_nBlockState & STATE_TRACKED) != 0; }
	void MarkTracked() { m_FirstRef.m_nBlockState |= STATE_TRACKED; }
	bool HasAttributeReferences() const { return m_FirstRef.m_hAttribute != DMATTRIBUTE_HANDLE_INVALID; }
	bool IsReferenced() const
	{
		// Counts kept aside are at the limit, so not zero.
		return HasAttributeReferences() || m_nRefCounts != 0;
	}
	bool AreRefCountsAside() const { return (m_nRefCounts & REF_COUNTS_ASIDE) != 0; }
	// A count held in the block's own fields (counts kept aside are the data model's).
	uint32 FieldCount(int kind) const { return (m_nRefCounts >> (kind * REF_FIELD_BITS)) & REF_FIELD_LIMIT; }
	// Adds at the head (the inline node moves into a new node).
	void AddAttribute(CDmAttribute* pAttribute);
	void AddAttributeHandle(DmAttributeHandle_t hAttribute);
	// Removes the first node of that attribute; false when it is not listed.
	bool RemoveAttribute(CDmAttribute* pAttribute);
	bool RemoveAttributeHandle(DmAttributeHandle_t hAttribute);
	// The nodes that name the attribute (0 for one that has no handle yet, which no list can name).
	int CountAttribute(CDmAttribute* pAttribute) const;
	// Frees the extra nodes and empties the list.
	void FreeReferences();
	// Empties the list without freeing its nodes (another block took them over, with its look-up); the other state bits
	// stay.
	void ForgetReferences()
	{
		m_FirstRef.m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
		m_FirstRef.m_pNext = nullptr;
		m_FirstRef.m_nBlockState = uint16(m_FirstRef.m_nBlockState & ~STATE_INDEXED);
	}
	int ExtraNodeCount() const;
	// Takes over another block (handle, counters, tracked bit, list) and keeps the bytes of the element that holds
	// this one: a block kept apart for a handle carries whatever its element's were.
	void TakeOver(const DmHandleBlock_t& other)
	{
		const uint8 owner0 = m_FirstRef.m_nOwnerBytes[0];
		const uint8 owner1 = m_FirstRef.m_nOwnerBytes[1];
		*this = other;
		m_FirstRef.m_nOwnerBytes[0] = owner0;
		m_FirstRef.m_nOwnerBytes[1] = owner1;
	}

private:
	bool IsIndexed() const { return (m_FirstRef.m_nBlockState & STATE_INDEXED) != 0; }
	void DropIndex();
};
