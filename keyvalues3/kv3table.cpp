// Tables: the member record, growth, lookup with its hint and lazily built index, names, removal and renaming.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3table.h>

#include <plinth0/memalloc.h>

#include <algorithm>
#include <cstring>

// Token -> first position with that token; open addressing, power-of-two size, linear probing. A token and its
// position share one slot, so a probe of a large table costs one cache line, not two.
struct KV3FastIndex_t
{
	struct Slot_t
	{
		uint32 m_nToken;
		int32 m_nPosition; // -1: empty bucket
	};
	Slot_t* m_pSlots = nullptr;
	uint32 m_nMask = 0;
	int32 m_nCount = 0;
	uint8 m_bStale = 0;
	// Counts lookups while the index is stale, so that FindMember can put off the rebuild.
	uint8 m_nLookups = 0;

	~KV3FastIndex_t() { g_pMemAlloc->Free(m_pSlots); }
	static uint32 Mix(uint32 token) { return token * 0x9E3779B1u; }
	static Slot_t* NewSlots(uint32 buckets)
	{
		Slot_t* slots = static_cast<Slot_t*>(g_pMemAlloc->Alloc(buckets * sizeof(Slot_t)));
		// Bytes of 0xFF make every m_nPosition -1, so all buckets start empty.
		std::memset(slots, 0xFF, buckets * sizeof(Slot_t));
		return slots;
	}
	// Sizes the index so that expected + 1 tokens stay within the load limit of Insert: 95 tokens
	// need buckets * 3 >= 384 and get 128, 96 need 388 and get 256. The old block is reused when
	// the size stays the same.
	void Reset(int expected)
	{
		uint32 buckets = 32;
		while (uint64(buckets) * 3 < uint64(expected) * 4 + 4)
			buckets *= 2;
		if (buckets != m_nMask + 1 || !m_pSlots)
		{
			g_pMemAlloc->Free(m_pSlots);
			m_pSlots = static_cast<Slot_t*>(g_pMemAlloc->Alloc(buckets * sizeof(Slot_t)));
			m_nMask = buckets - 1;
		}
		std::memset(m_pSlots, 0xFF, (m_nMask + 1) * sizeof(Slot_t));
		m_nCount = 0;
		m_bStale = 0;
		m_nLookups = 0;
	}
	// Needs slots made by Reset. The loop has no bound of its own: it ends because the load limit
	// keeps some buckets empty.
	int Find(uint32 token) const
	{
		for (uint32 i = Mix(token) & m_nMask;; i = (i + 1) & m_nMask)
		{
			const Slot_t& slot = m_pSlots[i];
			if (slot.m_nPosition < 0)
				return -1;
			if (slot.m_nToken == token)
				return slot.m_nPosition;
		}
	}
	void Insert(uint32 token, int position)
	{
		// At most three quarters of the buckets fill up: 32 buckets take 24 tokens, and the 25th
		// doubles them, as 25 * 4 > 32 * 3.
		if (uint64(m_nCount + 1) * 4 > uint64(m_nMask + 1) * 3)
			Grow();
		for (uint32 i = Mix(token) & m_nMask;; i = (i + 1) & m_nMask)
		{
			Slot_t& slot = m_pSlots[i];
			if (slot.m_nPosition < 0)
			{
				slot.m_nToken = token;
				slot.m_nPosition = position;
				++m_nCount;
				return;
			}
			if (slot.m_nToken == token)
				return; // the first position of a token stays
		}
	}
	void Grow()
	{
		const uint32 oldBuckets = m_nMask + 1;
		Slot_t* old = m_pSlots;
		m_nMask = oldBuckets * 2 - 1;
		m_pSlots = NewSlots(m_nMask + 1);
		m_nCount = 0;
		// A bucket depends on the mask, so every entry is placed anew. The doubled size keeps
		// these inserts from growing the table again.
		for (uint32 i = 0; i < oldBuckets; ++i)
		{
			if (old[i].m_nPosition >= 0)
				Insert(old[i].m_nToken, old[i].m_nPosition);
		}
		g_pMemAlloc->Free(old);
	}
};

static const char s_EmptyName[] = "";

void CKeyValues3Table::Init(int slot, int capacity)
{
	m_nSlot = slot;
	m_nCapacity = capacity;
	m_pFastIndex = nullptr;
	m_nCount = 0;
	m_nInlineCapacity = uint8(std::min(capacity, 255));
	m_bExternal = false;
	m_nSpare = 0;
}

// Moves nothing back inline and leaves m_nCount alone, so the members must be gone already.
void CKeyValues3Table::FreeExternalBlock()
{
	if (m_bExternal)
	{
		g_pMemAlloc->Free(m_pExternal);
		m_bExternal = false;
		m_nCapacity = m_nInlineCapacity;
	}
}

void CKeyValues3Table::FreeFastIndex()
{
	delete m_pFastIndex;
	m_pFastIndex = nullptr;
}

// Never shrinks. With noCopy the contents are undefined after a growth, which suits an empty
// table. Pointers got earlier from Tokens(), Values(), Names() or NameFlags() are invalid once the
// arrays have moved.
void CKeyValues3Table::EnsureMemberCapacity(int count, bool exact, bool noCopy)
{
	if (m_nCapacity >= count)
		return;
	if (count > MAX_MEMBERS)
		Plat_FatalError("%s: member count overflow (%u)\n", "CKeyValues3Table::EnsureMemberCapacity", uint32(count));
	int capacity = count;
	if (!exact)
	{
		// The loop doubles at least once: capacity 0 with count 1 gives 8, capacity 8 with count
		// 20 gives 32.
		capacity = std::max(m_nCapacity, 4);
		do
		{
			if (capacity > 51130538)
			{
				capacity = MAX_MEMBERS;
				break;
			}
			capacity *= 2;
		} while (capacity < count);
	}
	const int oldCapacity = m_nCapacity;
	// The block holds tokens, values, names and flags in a row, and all but the tokens start at an
	// offset that depends on the capacity. Going from 4 to 8, the flags move from values + 64 to
	// values + 128.
	const size_t n = size_t(m_nCount);
	if (m_bExternal)
	{
		uint8* block = static_cast<uint8*>(g_pMemAlloc->Realloc(m_pExternal, size_t(BlockSize(capacity))));
		if (!noCopy && n > 0)
		{
			// Highest arrays move first so nothing is overwritten before it has moved; tokens stay at the start.
			const int oldValues = ValuesOffset(oldCapacity), newValues = ValuesOffset(capacity);
			std::memmove(block + newValues + 16 * size_t(capacity), block + oldValues + 16 * size_t(oldCapacity), n);
			std::memmove(block + newValues + 8 * size_t(capacity), block + oldValues + 8 * size_t(oldCapacity), 8 * n);
			std::memmove(block + newValues, block + oldValues, 8 * n);
		}
		m_pExternal = block;
	}
	else
	{
		uint8* block = static_cast<uint8*>(g_pMemAlloc->Alloc(size_t(BlockSize(capacity))));
		if (!noCopy && n > 0)
		{
			const uint8* old = m_Inline;
			const int oldValues = ValuesOffset(oldCapacity), newValues = ValuesOffset(capacity);
			std::memcpy(block, old, 4 * n);
			std::memcpy(block + newValues, old + oldValues, 8 * n);
			std::memcpy(block + newValues + 8 * size_t(capacity), old + oldValues + 8 * size_t(oldCapacity), 8 * n);
			std::memcpy(block + newValues + 16 * size_t(capacity), old + oldValues + 16 * size_t(oldCapacity), n);
		}
		m_pExternal = block;
		m_bExternal = true;
		if (m_nSlot >= 0)
			CKeyValues3Context::NotePoolRecordOnHeap(this, m_nSlot, CKeyValues3Context::TABLE_UNIT);
	}
	m_nCapacity = capacity;
}

void CKeyValues3Table::BuildFastIndex()
{
	if (!m_pFastIndex)
	{
		m_pFastIndex = new KV3FastIndex_t;
		if (m_nSlot >= 0)
			CKeyValues3Context::NotePoolRecordOnHeap(this, m_nSlot, CKeyValues3Context::TABLE_UNIT);
	}
	// Clears the stale mark too. Inserting in ascending order lets the first of equal tokens win,
	// as the linear scan does.
	m_pFastIndex->Reset(m_nCount);
	const uint32* tokens = Tokens();
	for (int i = 0; i < m_nCount; ++i)
		m_pFastIndex->Insert(tokens[i], i);
}

// For changes that shift positions or replace a token. The slots stay allocated but are not read
// until BuildFastIndex refills them; a further change restarts the lookup count.
void CKeyValues3Table::MarkFastIndexStale()
{
	if (m_pFastIndex)
	{
		m_pFastIndex->m_bStale = 1;
		m_pFastIndex->m_nLookups = 1;
	}
}

// Compares tokens, not text. A hit sets the hint to the next position, so reading members in
// stored order succeeds at the first compare; a miss leaves the hint as it was. A usable index
// ignores the incoming hint.
int CKeyValues3Table::FindMember(uint32 token, int* hint)
{
	int position = -1;
	bool linear = true;
	if (m_pFastIndex)
	{
		if (m_pFastIndex->m_bStale)
		{
			if (m_pFastIndex->m_nLookups < 255)
				++m_pFastIndex->m_nLookups;
			// The count starts at 1, so three lookups after a change scan the tokens and the
			// fourth rebuilds the index. Removals in quick succession thus cost no rebuild.
			if (m_pFastIndex->m_nLookups >= 5)
			{
				BuildFastIndex();
				linear = false;
			}
		}
		else
		{
			linear = false;
		}
		if (!linear)
			position = m_pFastIndex->Find(token);
	}
	if (linear)
	{
		const uint32* tokens = Tokens();
		const int h = hint ? *hint : -1;
		if (h >= 0 && h < m_nCount && tokens[h] == token)
		{
			position = h;
		}
		else
		{
			for (int i = 0; i < m_nCount; ++i)
			{
				if (tokens[i] == token)
				{
					position = i;
					break;
				}
			}
		}
	}
	if (position >= 0 && hint)
		*hint = position + 1;
	return position;
}

// The flags tell the forms of a name apart: borrowed pointer, symbol index, or 0 for a heap copy.
// The old slot is overwritten without being freed, so call FreeOwnedName before replacing a name.
void CKeyValues3Table::SetMemberName(KeyValues3* owner, int position, const KV3MemberName_t& name, bool borrowed)
{
	uint64& slot = Names()[position];
	uint8& flags = NameFlags()[position];
	const char* text = name.m_pszText ? name.m_pszText : "";
	if (borrowed)
	{
		// Just the pointer is kept: the text must outlive its use in this table.
		slot = reinterpret_cast<uint64>(text);
		flags = NAME_BORROWED;
		return;
	}
	if (CKeyValues3Context* context = owner->GetContext())
	{
		int32 index = -1;
		// A symbol index is valid in one context only, so it is used if this context has the same
		// text under it; otherwise the text is interned here.
		const char* known = name.m_nSymbol >= 0 ? context->Symbols().String(name.m_nSymbol) : nullptr;
		if (known && (known == text || std::strcmp(known, text) == 0))
			index = name.m_nSymbol;
		else
			index = context->Symbols().Intern(text);
		if (index >= 0)
		{
			slot = uint64(uint32(index));
			flags = NAME_SYMBOL;
		}
		else
		{
			// Interning failed. A static string can stand here because FreeOwnedName frees text
			// only for a standalone owner.
			slot = reinterpret_cast<uint64>(s_EmptyName);
			flags = 0;
		}
		return;
	}
	slot = reinterpret_cast<uint64>(MemAlloc_StrDupFunc(text));
	flags = 0;
}

// Turns the stored forms back into text and does not return null. The text lives no longer than
// the member's name or, for a symbol, the context's symbols.
const char* CKeyValues3Table::MemberNameText(const KeyValues3* owner, int position) const
{
	CKeyValues3Table* self = const_cast<CKeyValues3Table*>(this);
	const uint64 slot = self->Names()[position];
	if (self->NameFlags()[position] & NAME_SYMBOL)
	{
		const CKeyValues3Context* context = owner->GetContext();
		const char* text = context ? context->Symbols().String(int32(uint32(slot))) : nullptr;
		return text ? text : "";
	}
	const char* text = reinterpret_cast<const char*>(slot);
	return text ? text : "";
}

int32 CKeyValues3Table::MemberSymbol(int position) const
{
	CKeyValues3Table* self = const_cast<CKeyValues3Table*>(this);
	return (self->NameFlags()[position] & NAME_SYMBOL) ? int32(uint32(self->Names()[position])) : -1;
}

// Zeroes the slot but leaves the flags, which the caller must then overwrite or drop with the
// member.
void CKeyValues3Table::FreeOwnedName(KeyValues3* owner, int position)
{
	if (NameFlags()[position] == 0 && owner->IsStandalone())
		g_pMemAlloc->Free(reinterpret_cast<char*>(Names()[position]));
	Names()[position] = 0;
}

// Does not look for an equal token; FindOrCreateMember and the text reader search first to keep
// names unique.
int CKeyValues3Table::AddMember(KeyValues3* owner, const KV3MemberName_t& name, bool borrowed)
{
	if (m_nCount >= FAST_INDEX_THRESHOLD && !m_pFastIndex)
		BuildFastIndex();
	if (m_nCount >= m_nCapacity)
		EnsureMemberCapacity(m_nCount + 1, false, false);
	const int position = m_nCount++;
	Tokens()[position] = name.m_nToken;
	CKeyValues3Context* context = owner->GetContext();
	const char* text = name.m_pszText ? name.m_pszText : "";
	if (!borrowed && context && name.m_nSymbol >= 0 && context->Symbols().String(name.m_nSymbol) == text)
	{
		// A symbol of this context already (the loaders intern names once per file).
		Names()[position] = uint64(uint32(name.m_nSymbol));
		NameFlags()[position] = NAME_SYMBOL;
	}
	else
	{
		NameFlags()[position] = 0;
		SetMemberName(owner, position, name, borrowed);
	}
	Values()[position] = context ? context->AllocValue(KV3_TYPE_NULL, KV3_SUBTYPE_NULL) : owner->NewChild(KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
	// A stale index is skipped, as its rebuild will pick up this member from the tokens.
	if (m_pFastIndex && !m_pFastIndex->m_bStale)
		m_pFastIndex->Insert(name.m_nToken, position);
	return position;
}

void CKeyValues3Table::RemoveAt(KeyValues3* owner, int position)
{
	--m_nCount;
	owner->FreeChild(Values()[position], false);
	FreeOwnedName(owner, position);
	// m_nCount is already one lower: removing position 1 of 5 members shifts 4 - 1 = 3 down.
	const size_t tail = size_t(m_nCount - position);
	std::memmove(Tokens() + position, Tokens() + position + 1, 4 * tail);
	std::memmove(Values() + position, Values() + position + 1, 8 * tail);
	std::memmove(Names() + position, Names() + position + 1, 8 * tail);
	std::memmove(NameFlags() + position, NameFlags() + position + 1, tail);
	MarkFastIndexStale();
}

// With clearingContext, values and names are not freed one by one, so the caller must dispose of
// them itself. The index goes in both cases, while the capacity stays for reuse.
void CKeyValues3Table::RemoveAll(KeyValues3* owner, bool clearingContext)
{
	if (!clearingContext)
	{
		KeyValues3** values = Values();
		for (int i = 0; i < m_nCount; ++i)
		{
			owner->FreeChild(values[i], false);
			FreeOwnedName(owner, i);
		}
	}
	FreeFastIndex();
	m_nCount = 0;
}

void CKeyValues3Table::Clear(KeyValues3* owner, int capacity)
{
	RemoveAll(owner, false);
	if (capacity > 0)
	{
		EnsureMemberCapacity(capacity, true, true);
		if (capacity >= FAST_INDEX_THRESHOLD)
		{
			m_pFastIndex = new KV3FastIndex_t;
			m_pFastIndex->Reset(capacity);
			if (m_nSlot >= 0)
				CKeyValues3Context::NotePoolRecordOnHeap(this, m_nSlot, CKeyValues3Context::TABLE_UNIT);
		}
	}
}

// Clear frees this table's members before the source is read, so otherTable must be neither this
// table nor one below it.
void CKeyValues3Table::CopyFrom(KeyValues3* receiver, const KeyValues3& other, const CKeyValues3Table& otherTable)
{
	const int n = otherTable.m_nCount;
	Clear(receiver, n);
	m_nCount = n;
	std::memcpy(Tokens(), otherTable.Tokens(), 4 * size_t(n));
	const bool sameContext = !receiver->IsStandalone() && receiver->GetContext() == other.GetContext();
	CKeyValues3Table& source = const_cast<CKeyValues3Table&>(otherTable);
	for (int i = 0; i < n; ++i)
	{
		const uint8 flags = source.NameFlags()[i];
		if ((flags & NAME_SYMBOL) && sameContext)
		{
			Names()[i] = source.Names()[i];
			NameFlags()[i] = NAME_SYMBOL;
		}
		else
		{
			NameFlags()[i] = 0;
			// The source's symbol index means nothing to another context, hence -1 and the text.
			// Borrowed names become owned ones, so the copy does not depend on the lender.
			SetMemberName(receiver, i, KV3MemberName_t(Tokens()[i], -1, source.MemberNameText(&other, i)), false);
		}
		Values()[i] = receiver->NewChild(KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
		Values()[i]->CopyTreeFrom(*source.Values()[i]);
	}
	// The tokens were copied in bulk, bypassing any index made by Clear, so it is filled here.
	if (n >= FAST_INDEX_THRESHOLD)
		BuildFastIndex();
}

int KeyValues3::GetMemberCount() const
{
	return GetType() == KV3_TYPE_TABLE ? m_pTable->m_nCount : 0;
}

KeyValues3* KeyValues3::GetMember(int position) const
{
	if (GetType() != KV3_TYPE_TABLE || position < 0 || position >= m_pTable->m_nCount)
		return nullptr;
	return m_pTable->Values()[position];
}

KV3MemberName_t KeyValues3::GetMemberName(int position) const
{
	if (GetType() != KV3_TYPE_TABLE || position < 0 || position >= m_pTable->m_nCount)
		return KV3MemberName_t(0, -1, "");
	return KV3MemberName_t(m_pTable->Tokens()[position], m_pTable->MemberSymbol(position),
		m_pTable->MemberNameText(this, position));
}

const char* KeyValues3::GetMemberNameText(int position) const
{
	if (GetType() != KV3_TYPE_TABLE || position < 0 || position >= m_pTable->m_nCount)
		return nullptr;
	return m_pTable->MemberNameText(this, position);
}

KeyValues3* KeyValues3::FindMember(const KV3MemberName_t& name, int* hint, KeyValues3* defaultValue)
{
	if (GetType() != KV3_TYPE_TABLE)
		return defaultValue;
	const int position = m_pTable->FindMember(name.m_nToken, hint);
	return position >= 0 ? m_pTable->Values()[position] : defaultValue;
}

KeyValues3* KeyValues3::FindMemberNoHint(const KV3MemberName_t& name, KeyValues3* defaultValue)
{
	int hint = -1;
	return FindMember(name, &hint, defaultValue);
}

// Adds the member only after a failed search, so tokens stay unique; a value of another type is
// made a table first.
KeyValues3* KeyValues3::FindOrCreateMember(const KV3MemberName_t& name, bool* created)
{
	if (GetType() != KV3_TYPE_TABLE)
		PrepareForType(KV3_TB_TABLE, KV3_SUBTYPE_TABLE);
	int hint = -1;
	int position = m_pTable->FindMember(name.m_nToken, &hint);
	const bool isNew = position < 0;
	if (isNew)
		position = m_pTable->AddMember(this, name, false);
	if (created)
		*created = isNew;
	return m_pTable->Values()[position];
}

bool KeyValues3::RemoveMemberAt(int position)
{
	if (GetType() != KV3_TYPE_TABLE || position < 0 || position >= m_pTable->m_nCount)
		return false;
	m_pTable->RemoveAt(this, position);
	return true;
}

bool KeyValues3::RemoveMemberByName(const KV3MemberName_t& name)
{
	if (GetType() != KV3_TYPE_TABLE)
		return false;
	int hint = -1;
	// A miss gives -1, which RemoveMemberAt rejects.
	return RemoveMemberAt(m_pTable->FindMember(name.m_nToken, &hint));
}

bool KeyValues3::RemoveMemberByValue(const KeyValues3* member)
{
	if (GetType() != KV3_TYPE_TABLE)
		return false;
	KeyValues3** values = m_pTable->Values();
	for (int i = 0; i < m_pTable->m_nCount; ++i)
	{
		if (values[i] == member)
			return RemoveMemberAt(i);
	}
	return false;
}

KeyValues3* KeyValues3::RenameMember(const KV3MemberName_t& oldName, const KV3MemberName_t& newName)
{
	if (GetType() != KV3_TYPE_TABLE || !newName.m_pszText || !*newName.m_pszText)
		return nullptr;
	int hint = -1;
	// A token already in use is refused, and that includes the member's own, so names with equal
	// tokens cannot be exchanged for each other.
	if (m_pTable->FindMember(newName.m_nToken, &hint) >= 0)
		return nullptr;
	hint = -1;
	const int position = m_pTable->FindMember(oldName.m_nToken, &hint);
	if (position < 0)
		return nullptr;
	// The old name is freed while its slot and flags still describe it.
	m_pTable->FreeOwnedName(this, position);
	m_pTable->NameFlags()[position] = 0;
	m_pTable->SetMemberName(this, position, newName, false);
	m_pTable->Tokens()[position] = newName.m_nToken;
	// The index still has the member under its old token.
	m_pTable->MarkFastIndexStale();
	return m_pTable->Values()[position];
}

void KeyValues3::SetToEmptyTable()
{
	PrepareForType(KV3_TB_TABLE, KV3_SUBTYPE_TABLE);
	m_pTable->RemoveAll(this, false);
}

void KeyValues3::SetToTableWithCapacity(int count, void* memory, int memorySize, bool owned)
{
	// With caller memory an existing table is dropped first, so PrepareForType starts from a null
	// value and wasTable is false.
	if (memorySize > 0 && GetType() == KV3_TYPE_TABLE)
		SetToNull();
	const bool wasTable = GetType() == KV3_TYPE_TABLE;
	PrepareForType(KV3_TB_TABLE, KV3_SUBTYPE_TABLE, count, memory, memorySize, owned);
	if (wasTable)
		m_pTable->Clear(this, count);
	else if (count > m_pTable->m_nCapacity)
		m_pTable->EnsureMemberCapacity(count, true, true);
}
