// The record behind a KeyValues3 table: tokens, values, names and name flags in four parallel arrays.
#pragma once

#include <keyvalues3/keyvalues3.h>

// Finds a member by its position, which is the same index into each of the four arrays of one
// block. That block lies right behind the header fields or, while m_bExternal is set, wherever
// m_pExternal points. The accessors work out each array's start from m_nCapacity on every call, so
// a pointer taken earlier is stale once the capacity or the block changes.
struct KV3FastIndex_t;

class CKeyValues3Table
{
public:
	// Keeps BlockSize within a signed 32-bit int: 102261076 members need 2147482596 bytes, just
	// under 2^31.
	static constexpr int MAX_MEMBERS = 0x6186154;
	static constexpr int POOL_INLINE = 8;
	static constexpr int FAST_INDEX_THRESHOLD = 128;

	enum NameFlags_t : uint8
	{
		NAME_BORROWED = 1,
		NAME_SYMBOL = 2,
	};

	// Per member 4 bytes of token, 8 of value pointer, 8 of name and 1 of flags; only the tokens
	// are padded, so capacity 3 gives 16 + 51 = 67.
	static int BlockSize(int capacity) { return ((4 * capacity + 7) & ~7) + 17 * capacity; }
	// Even an empty record keeps 8 bytes after the 24-byte header, room for m_pExternal.
	// POOL_INLINE members give 24 + 168 = 192.
	static int RecordSize(int count) { return count < 1 ? 32 : 24 + BlockSize(count); }
	void Init(int slot, int capacity);

	int GetCount() const { return m_nCount; }
	int GetCapacity() const { return m_nCapacity; }
	int GetSlot() const { return m_nSlot; }
	bool HasFastIndex() const { return m_pFastIndex != nullptr; }
	bool HasExternalBlock() const { return m_bExternal; }

	uint32* Tokens() { return reinterpret_cast<uint32*>(Block()); }
	KeyValues3** Values() { return reinterpret_cast<KeyValues3**>(Block() + ValuesOffset(m_nCapacity)); }
	uint64* Names() { return reinterpret_cast<uint64*>(Block() + ValuesOffset(m_nCapacity) + 8 * m_nCapacity); }
	// Last because bytes need no alignment: at capacity 3 values start at 16, names at 40, flags
	// at 64.
	uint8* NameFlags() { return Block() + ValuesOffset(m_nCapacity) + 16 * m_nCapacity; }
	const uint32* Tokens() const { return const_cast<CKeyValues3Table*>(this)->Tokens(); }
	KeyValues3* const* Values() const { return const_cast<CKeyValues3Table*>(this)->Values(); }

	// Position of the member with the token, or -1; the hint is read and advanced.
	int FindMember(uint32 token, int* hint);
	int AddMember(KeyValues3* owner, const KV3MemberName_t& name, bool borrowed);
	void SetMemberName(KeyValues3* owner, int position, const KV3MemberName_t& name, bool borrowed);
	// Text of a member name (symbols resolved through the owner's context).
	const char* MemberNameText(const KeyValues3* owner, int position) const;
	int32 MemberSymbol(int position) const;
	void EnsureMemberCapacity(int count, bool exact, bool noCopy);
	void BuildFastIndex();
	void MarkFastIndexStale();
	void RemoveAt(KeyValues3* owner, int position);
	void RemoveAll(KeyValues3* owner, bool clearingContext);
	void Clear(KeyValues3* owner, int capacity);
	void CopyFrom(KeyValues3* receiver, const KeyValues3& other, const CKeyValues3Table& otherTable);
	void FreeExternalBlock();
	void FreeFastIndex();

private:
	friend class KeyValues3;
	friend class CKV3BinaryReader;
	static int ValuesOffset(int capacity) { return (4 * capacity + 7) & ~7; }
	uint8* Block() { return m_bExternal ? m_pExternal : m_Inline; }
	const uint8* Block() const { return m_bExternal ? m_pExternal : m_Inline; }
	void FreeOwnedName(KeyValues3* owner, int position);

	int32 m_nSlot;
	int32 m_nCapacity;
	KV3FastIndex_t* m_pFastIndex;
	int32 m_nCount;
	uint8 m_nInlineCapacity;
	bool m_bExternal;
	uint16 m_nSpare;
	// Storing m_pExternal overwrites the first two inline tokens, so inline contents must be
	// copied out before the switch.
	union
	{
		alignas(8) uint8 m_Inline[8]; // really BlockSize(m_nInlineCapacity) bytes
		uint8* m_pExternal;
	};
};
static_assert(sizeof(CKeyValues3Table) == 32, "table record header layout");
