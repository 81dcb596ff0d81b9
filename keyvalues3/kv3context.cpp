// Contexts: pooled value slots, array and table records, reserve blocks, metadata and clearing.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3table.h>

#include <plinth0/memalloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

// ---- metadata ----

const char* KV3MetaData_t::GetMetatext(KV3MetatextType_t kind) const
{
	for (int i = 0; i < m_nMetatexts; ++i)
	{
		if (m_pMetatexts[i].m_nKind == kind)
			return m_pMetatexts[i].m_pszText;
	}
	return nullptr;
}

void KV3MetaData_t::SetMetatext(KV3MetatextType_t kind, const char* text)
{
	int i = 0;
	while (i < m_nMetatexts && m_pMetatexts[i].m_nKind < kind)
		++i;
	if (i < m_nMetatexts && m_pMetatexts[i].m_nKind == kind)
	{
		g_pMemAlloc->Free(m_pMetatexts[i].m_pszText);
	}
	else
	{
		m_pMetatexts = static_cast<Entry_t*>(g_pMemAlloc->Realloc(m_pMetatexts, size_t(m_nMetatexts + 1) * sizeof(Entry_t)));
		std::memmove(m_pMetatexts + i + 1, m_pMetatexts + i, size_t(m_nMetatexts - i) * sizeof(Entry_t));
		++m_nMetatexts;
		m_pMetatexts[i].m_nKind = kind;
	}
	m_pMetatexts[i].m_pszText = MemAlloc_StrDupFunc(text ? text : "");
}

void KV3MetaData_t::Reset()
{
	for (int i = 0; i < m_nMetatexts; ++i)
		g_pMemAlloc->Free(m_pMetatexts[i].m_pszText);
	g_pMemAlloc->Free(m_pMetatexts);
	m_pMetatexts = nullptr;
	m_nMetatexts = 0;
	m_nPosition = 0;
	m_nNumber = 0;
	m_pszFileName = nullptr;
	m_nField = 0;
}

static KV3MetaData_t* NewMetadataArray(int count)
{
	return new KV3MetaData_t[size_t(count)];
}

static void FreeMetadataArray(KV3PageHeader_t* page)
{
	if (page->m_pMetadata)
	{
		for (int i = 0; i < page->Capacity(); ++i)
			page->m_pMetadata[i].Reset();
		delete[] page->m_pMetadata;
		page->m_pMetadata = nullptr;
	}
}

// ---- page lists ----

void CKeyValues3Context::PageList_t::PushHead(KV3PageHeader_t* page)
{
	page->m_pPrev = nullptr;
	page->m_pNext = m_pHead;
	if (m_pHead)
		m_pHead->m_pPrev = page;
	else
		m_pTail = page;
	m_pHead = page;
}

void CKeyValues3Context::PageList_t::Remove(KV3PageHeader_t* page)
{
	if (page->m_pPrev)
		page->m_pPrev->m_pNext = page->m_pNext;
	else
		m_pHead = page->m_pNext;
	if (page->m_pNext)
		page->m_pNext->m_pPrev = page->m_pPrev;
	else
		m_pTail = page->m_pPrev;
	page->m_pNext = page->m_pPrev = nullptr;
}

// A free list may end in a run of untouched units: the unit whose link is FRESH_RUN and every unit after it up to
// the end of the page are free, in order. Emptying a page is then a single store, and taking units from the run
// needs no load of a link written long ago. Real links are unit addresses, so never odd.
static constexpr uintptr_t FRESH_RUN = 1;

static uintptr_t LinkOf(const void* unit)
{
	uintptr_t link;
	std::memcpy(&link, unit, sizeof(link));
	return link;
}

static void SetLink(void* unit, uintptr_t link)
{
	std::memcpy(unit, &link, sizeof(link));
}

// The free list's next head once its head unit is taken.
static void* NextFree(KV3PageHeader_t* page, void* unit, int unitSize)
{
	const uintptr_t link = LinkOf(unit);
	if (link != FRESH_RUN)
		return reinterpret_cast<void*>(link);
	uint8* following = static_cast<uint8*>(unit) + unitSize;
	if (following == page->Units() + size_t(page->Capacity()) * size_t(unitSize))
		return nullptr;
	SetLink(following, FRESH_RUN);
	return following;
}

void CKeyValues3Context::InitFreeList(KV3PageHeader_t* page)
{
	page->m_pFreeHead = page->Units();
	SetLink(page->Units(), FRESH_RUN);
	page->m_nUsed = 0;
}

KV3PageHeader_t* CKeyValues3Context::NewPage(int units, int unitSize, bool withMetadata)
{
	KV3PageHeader_t* page =
		static_cast<KV3PageHeader_t*>(g_pMemAlloc->Alloc(sizeof(KV3PageHeader_t) + size_t(units) * size_t(unitSize)));
	page->m_pOwner = this;
	page->m_nCapacity = int32(uint32(units) | 0x80000000u);
	page->m_pNext = page->m_pPrev = nullptr;
	page->m_pMetadata = withMetadata ? NewMetadataArray(units) : nullptr;
	InitFreeList(page);
	return page;
}

void* CKeyValues3Context::AllocUnit(PageList_t& free, PageList_t& full, int units, int unitSize, bool withMetadata, int* slot)
{
	KV3PageHeader_t* page = free.m_pHead;
	if (!page)
	{
		page = NewPage(units, unitSize, withMetadata);
		free.PushHead(page);
	}
	uint8* unit = static_cast<uint8*>(page->m_pFreeHead);
	page->m_pFreeHead = NextFree(page, unit, unitSize);
	++page->m_nUsed;
	*slot = int((unit - page->Units()) / unitSize);
	if (page->m_nUsed == page->Capacity())
	{
		free.Remove(page);
		full.PushHead(page);
	}
	return unit;
}

void CKeyValues3Context::ReleaseUnit(void* unit, int slot, int unitSize, PageList_t& free, PageList_t& full)
{
	KV3PageHeader_t* page = reinterpret_cast<KV3PageHeader_t*>(static_cast<uint8*>(unit) - size_t(slot) * size_t(unitSize)) - 1;
	const bool wasFull = page->m_nUsed == page->Capacity();
	std::memcpy(unit, &page->m_pFreeHead, sizeof(void*));
	page->m_pFreeHead = unit;
	--page->m_nUsed;
	if (wasFull)
	{
		full.Remove(page);
		free.PushHead(page);
	}
	if (page->m_nUsed == 0 && page->IsHeapPage())
	{
		free.Remove(page);
		FreeMetadataArray(page);
		g_pMemAlloc->Free(page);
	}
}

// ---- context ----

CKeyValues3Context::CKeyValues3Context(bool pool) : m_pOwner(this)
{
	if (reinterpret_cast<uint8*>(&m_FirstPageHeader + 1) != m_FirstPageSlots)
		Plat_FatalError("CKeyValues3Context: the embedded value page is not contiguous\n");
	m_FirstPageHeader.m_pOwner = this;
	m_FirstPageHeader.m_nCapacity = VALUES_PER_PAGE;
	m_FirstPageHeader.m_pNext = m_FirstPageHeader.m_pPrev = nullptr;
	m_FirstPageHeader.m_pMetadata = nullptr;
	InitFreeList(&m_FirstPageHeader);
	m_FreeValuePages.PushHead(&m_FirstPageHeader);
	if (!pool)
	{
		m_nFlags |= FLAG_ROOT;
		TakeRootSlot();
	}
}

CKeyValues3Context::~CKeyValues3Context()
{
	ClearAll(true);
}

void CKeyValues3Context::TakeRootSlot()
{
	// The embedded page's free list starts at slot 0 after construction and after clearing.
	KV3PageHeader_t* page = &m_FirstPageHeader;
	if (page->m_pFreeHead != page->Units())
		Plat_FatalError("CKeyValues3Context: root slot is not free\n");
	if (page->m_nUsed + 1 == page->Capacity())
	{
		m_FreeValuePages.Remove(page);
		m_FullValuePages.PushHead(page);
	}
	page->m_pFreeHead = NextFree(page, page->Units(), sizeof(KeyValues3));
	++page->m_nUsed;
	reinterpret_cast<KeyValues3*>(page->Units())->InitInSlot(0, KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
}

KeyValues3* CKeyValues3Context::Root()
{
	if (!IsRootContext())
		Plat_FatalError("%s called on a pool context (no root available)\n", "CKeyValues3Context::Root");
	return reinterpret_cast<KeyValues3*>(m_FirstPageSlots);
}

void CKeyValues3Context::CopyRoot(CKeyValues3Context* other)
{
	if (!IsRootContext() || !other || !other->IsRootContext())
		Plat_FatalError("%s called on a pool context (no root available)\n", "CKeyValues3Context::Root");
	Root()->CopyFrom(*other->Root());
}

void CKeyValues3Context::EnableMetadata(bool enable)
{
	if (!enable)
	{
		m_nFlags &= uint8(~FLAG_METADATA);
		return;
	}
	m_nFlags |= FLAG_METADATA;
	for (PageList_t* list : {&m_FreeValuePages, &m_FullValuePages})
	{
		for (KV3PageHeader_t* page = list->m_pHead; page; page = page->m_pNext)
		{
			if (!page->m_pMetadata)
				page->m_pMetadata = NewMetadataArray(page->Capacity());
		}
	}
}

// Value slots are the hot path of every loader: the unit size is a constant here, so slots come from a shift.
KV3PageHeader_t* CKeyValues3Context::FreeValuePage()
{
	KV3PageHeader_t* page = m_FreeValuePages.m_pHead;
	if (!page)
	{
		page = NewPage(VALUES_PER_PAGE, sizeof(KeyValues3), (m_nFlags & FLAG_METADATA) != 0);
		m_FreeValuePages.PushHead(page);
	}
	return page;
}

void CKeyValues3Context::FillValuePage(KV3PageHeader_t* page, int taken)
{
	page->m_nUsed += taken;
	if (page->m_nUsed == page->Capacity())
	{
		m_FreeValuePages.Remove(page);
		m_FullValuePages.PushHead(page);
	}
}

KeyValues3* CKeyValues3Context::AllocValue(KV3BasicType_t type, KV3SubType_t subType)
{
	KV3PageHeader_t* page = FreeValuePage();
	KeyValues3* value = static_cast<KeyValues3*>(page->m_pFreeHead);
	page->m_pFreeHead = NextFree(page, value, sizeof(KeyValues3));
	FillValuePage(page, 1);
	const int slot = int(value - reinterpret_cast<KeyValues3*>(page->Units()));
	if (type == KV3_TYPE_NULL && subType == KV3_SUBTYPE_NULL)
	{
		// What the loaders ask for, member by member: the header is a constant but for the slot.
		value->m_nHeader = KeyValues3::SlotHeader(slot, KV3_TB_NULL, KV3_SUBTYPE_NULL);
		value->m_nUInt = 0;
		return value;
	}
	value->InitInSlot(slot, type, subType);
	return value;
}

void CKeyValues3Context::AllocValues(KeyValues3** out, int n)
{
	while (n > 0)
	{
		KV3PageHeader_t* page = FreeValuePage();
		const int taken = std::min(n, page->Capacity() - page->m_nUsed);
		KeyValues3* first = reinterpret_cast<KeyValues3*>(page->Units());
		KeyValues3* const end = first + page->Capacity();
		KeyValues3* unit = static_cast<KeyValues3*>(page->m_pFreeHead);
		for (int i = 0; i < taken;)
		{
			if (LinkOf(unit) == FRESH_RUN)
			{
				// Consecutive slots: no links to follow.
				const int run = std::min(taken - i, int(end - unit));
				for (int k = 0; k < run; ++k, ++i, ++unit)
				{
					unit->m_nHeader = KeyValues3::SlotHeader(int(unit - first), KV3_TB_NULL, KV3_SUBTYPE_NULL);
					unit->m_nUInt = 0;
					out[i] = unit;
				}
				if (unit == end)
					unit = nullptr;
				else
					SetLink(unit, FRESH_RUN);
				continue;
			}
			KeyValues3* next = reinterpret_cast<KeyValues3*>(LinkOf(unit));
			unit->m_nHeader = KeyValues3::SlotHeader(int(unit - first), KV3_TB_NULL, KV3_SUBTYPE_NULL);
			unit->m_nUInt = 0;
			out[i++] = unit;
			unit = next;
		}
		page->m_pFreeHead = unit;
		FillValuePage(page, taken);
		out += taken;
		n -= taken;
	}
}

void CKeyValues3Context::ReleaseValue(KeyValues3* value)
{
	if (!value)
		return;
	if (KV3MetaData_t* metadata = GetMetadata(value))
		metadata->Reset();
	value->ReleaseContent(false);
	ReleaseUnit(value, value->GetSlot(), sizeof(KeyValues3), m_FreeValuePages, m_FullValuePages);
}

int CKeyValues3Context::TablePieceSize(int count)
{
	if (count < 1)
		return 40;
	return 8 + ((24 + 17 * count + 7) & ~7) + ((4 * count + 7) & ~7);
}

CKeyValues3Array* CKeyValues3Context::AllocArrayRecord(int count)
{
	const int piece = ArrayPieceSize(count);
	if (m_ArrayReserve.m_pBase && m_ArrayReserve.m_nUsed + piece <= (m_ArrayReserve.m_nCapacity & 0x7FFFFFFF))
	{
		uint8* memory = m_ArrayReserve.m_pBase + m_ArrayReserve.m_nUsed;
		uint8* end = memory + piece;
		std::memcpy(memory, &end, sizeof(end));
		m_ArrayReserve.m_nUsed += piece;
		CKeyValues3Array* record = reinterpret_cast<CKeyValues3Array*>(memory + 8);
		record->Init(-1, std::max(count, 0));
		return record;
	}
	if (count > CKeyValues3Array::POOL_INLINE)
		return nullptr;
	int slot = 0;
	void* unit = AllocUnit(m_FreeArrayPages, m_FullArrayPages, ARRAYS_PER_PAGE, ARRAY_UNIT, false, &slot);
	CKeyValues3Array* record = static_cast<CKeyValues3Array*>(unit);
	record->Init(slot, CKeyValues3Array::POOL_INLINE);
	return record;
}

CKeyValues3Table* CKeyValues3Context::AllocTableRecord(int count)
{
	const int piece = TablePieceSize(count);
	if (m_TableReserve.m_pBase && m_TableReserve.m_nUsed + piece <= (m_TableReserve.m_nCapacity & 0x7FFFFFFF))
	{
		uint8* memory = m_TableReserve.m_pBase + m_TableReserve.m_nUsed;
		uint8* end = memory + piece;
		std::memcpy(memory, &end, sizeof(end));
		m_TableReserve.m_nUsed += piece;
		CKeyValues3Table* record = reinterpret_cast<CKeyValues3Table*>(memory + 8);
		record->Init(-1, std::max(count, 0));
		return record;
	}
	if (count > CKeyValues3Table::POOL_INLINE)
		return nullptr;
	int slot = 0;
	void* unit = AllocUnit(m_FreeTablePages, m_FullTablePages, TABLES_PER_PAGE, TABLE_UNIT, false, &slot);
	CKeyValues3Table* record = static_cast<CKeyValues3Table*>(unit);
	record->Init(slot, CKeyValues3Table::POOL_INLINE);
	return record;
}

void CKeyValues3Context::ReleaseArrayRecord(CKeyValues3Array* record)
{
	record->FreeExternalBlock();
	ReleaseUnit(record, record->GetSlot(), ARRAY_UNIT, m_FreeArrayPages, m_FullArrayPages);
}

void CKeyValues3Context::ReleaseTableRecord(CKeyValues3Table* record)
{
	record->FreeFastIndex();
	record->FreeExternalBlock();
	ReleaseUnit(record, record->GetSlot(), TABLE_UNIT, m_FreeTablePages, m_FullTablePages);
}

void CKeyValues3Context::ReserveRecordMemory(int arrayBytes, int tableBytes)
{
	auto reserve = [](ReserveBlock_t& block, int bytes)
	{
		// Pieces in use cannot move; a block is only resized while empty.
		if (bytes <= 0 || block.m_nUsed != 0 || (block.m_nCapacity & 0x7FFFFFFF) >= bytes)
			return;
		if (block.m_nCapacity & 0x80000000)
			return; // not ours
		block.m_pBase = static_cast<uint8*>(g_pMemAlloc->Realloc(block.m_pBase, size_t(bytes)));
		block.m_nCapacity = bytes;
	};
	reserve(m_ArrayReserve, arrayBytes);
	reserve(m_TableReserve, tableBytes);
}

bool CKeyValues3Context::IsInReserveBlock(const void* record) const
{
	const uint8* p = static_cast<const uint8*>(record);
	for (const ReserveBlock_t* block : {&m_ArrayReserve, &m_TableReserve})
	{
		if (block->m_pBase && p >= block->m_pBase && p < block->m_pBase + (block->m_nCapacity & 0x7FFFFFFF))
			return true;
	}
	return false;
}

const char* CKeyValues3Context::InternString(const char* text, int32* index)
{
	return InternString(text, -1, index);
}

const char* CKeyValues3Context::InternString(const char* text, int32 length, int32* index)
{
	const int32 symbol = m_Symbols.Intern(text, length);
	if (index)
		*index = symbol;
	const char* stored = m_Symbols.String(symbol);
	return stored ? stored : "";
}

KV3MetaData_t* CKeyValues3Context::GetMetadata(const KeyValues3* value) const
{
	if (!value || value->IsStandalone())
		return nullptr;
	const int slot = value->GetSlot();
	const KV3PageHeader_t* page =
		reinterpret_cast<const KV3PageHeader_t*>(reinterpret_cast<const uint8*>(value) - size_t(slot) * sizeof(KeyValues3)) - 1;
	return page->m_pMetadata ? &page->m_pMetadata[slot] : nullptr;
}

int CKeyValues3Context::GetUsedValueCount() const
{
	int used = 0;
	for (const PageList_t* list : {&m_FreeValuePages, &m_FullValuePages})
	{
		for (const KV3PageHeader_t* page = list->m_pHead; page; page = page->m_pNext)
			used += page->m_nUsed;
	}
	return used;
}

int CKeyValues3Context::GetValuePageCount() const
{
	int pages = 0;
	for (const PageList_t* list : {&m_FreeValuePages, &m_FullValuePages})
	{
		for (const KV3PageHeader_t* page = list->m_pHead; page; page = page->m_pNext)
			++pages;
	}
	return pages;
}

// Type bytes whose values own nothing outside their 16 bytes: clearing the page is all they need.
static bool HoldsNothingToFree(uint8 typeByte)
{
	switch (typeByte)
	{
	case KV3_TB_INVALID:
	case KV3_TB_NULL:
	case KV3_TB_BOOL:
	case KV3_TB_INT:
	case KV3_TB_UINT:
	case KV3_TB_DOUBLE:
	case KV3_TB_STRING_INLINE:
	case KV3_TB_STRING_EXTERNAL:
	case KV3_TB_STRING_SYMBOL:
	case KV3_TB_ARRAY_UINT8_INLINE:
	case KV3_TB_ARRAY_INT16_INLINE:
		return true;
	default:
		return false;
	}
}

// Releases what the live values of a page hold. Records carved from the reserve blocks are left to ClearReserve,
// which walks them in memory order.
void CKeyValues3Context::ClearValuePage(KV3PageHeader_t* page)
{
	const int capacity = page->Capacity();
	if (page->m_nUsed == 0)
		return; // released slots had their content and metadata released with them
	KeyValues3* values = reinterpret_cast<KeyValues3*>(page->Units());
	bool isFree[VALUES_PER_PAGE] = {};
	if (page->m_nUsed < capacity)
	{
		for (KeyValues3* unit = static_cast<KeyValues3*>(page->m_pFreeHead); unit;)
		{
			if (LinkOf(unit) == FRESH_RUN)
			{
				std::fill(isFree + (unit - values), isFree + capacity, true);
				break;
			}
			isFree[unit - values] = true;
			unit = reinterpret_cast<KeyValues3*>(LinkOf(unit));
		}
	}
	auto inReserve = [](const ReserveBlock_t& block, const void* record)
	{
		const uintptr_t p = reinterpret_cast<uintptr_t>(record), base = reinterpret_cast<uintptr_t>(block.m_pBase);
		return p - base < uintptr_t(block.m_nUsed);
	};
	// Telling a heap record from a pool record reads the record: fetch those a few values ahead, so the page walk
	// does not wait on each in turn.
	constexpr int PREFETCH_AHEAD = 8;
	auto prefetchRecord = [&](int i)
	{
		const uint8 typeByte = values[i].GetTypeByte();
		if (!isFree[i] && (typeByte == KV3_TB_TABLE || typeByte == KV3_TB_ARRAY))
			__builtin_prefetch(values[i].m_pPointer);
	};
	for (int i = 0; i < PREFETCH_AHEAD && i < capacity; ++i)
		prefetchRecord(i);
	for (int i = 0; i < capacity; ++i)
	{
		if (i + PREFETCH_AHEAD < capacity)
			prefetchRecord(i + PREFETCH_AHEAD);
		if (isFree[i])
			continue;
		KeyValues3* value = values + i;
		const uint8 typeByte = value->GetTypeByte();
		// Pool records are left to the record pages (ClearRecordPage), reserve pieces to ClearReserve; heap
		// records and heap payloads are released here.
		if (typeByte == KV3_TB_TABLE && value->m_pTable)
		{
			CKeyValues3Table* table = value->m_pTable;
			if (table->GetSlot() < 0 && !inReserve(m_TableReserve, table))
				value->ReleaseContent(true);
		}
		else if (typeByte == KV3_TB_ARRAY && value->m_pArray)
		{
			CKeyValues3Array* array = value->m_pArray;
			if (array->GetSlot() < 0 && !inReserve(m_ArrayReserve, array))
				value->ReleaseContent(true);
		}
		else if (!HoldsNothingToFree(typeByte))
		{
			value->ReleaseContent(true);
		}
		if (page->m_pMetadata)
			page->m_pMetadata[i].Reset();
	}
}

void CKeyValues3Context::NotePoolRecordOnHeap(const void* record, int slot, int unitSize)
{
	const KV3PageHeader_t* page =
		reinterpret_cast<const KV3PageHeader_t*>(static_cast<const uint8*>(record) - size_t(slot) * size_t(unitSize)) - 1;
	page->m_pOwner->m_bPoolRecordsOnHeap = true;
}

// Frees the heap blocks of a record page's units. Every unit before the page's untouched run was handed out since
// the page was last reset: live ones may hold blocks; released ones gave theirs back when released, and their
// free-list link covers only the slot and capacity fields.
void CKeyValues3Context::ClearRecordPage(KV3PageHeader_t* page, bool tables)
{
	const int unitSize = tables ? TABLE_UNIT : ARRAY_UNIT;
	uint8* const units = page->Units();
	int handedOut = page->Capacity();
	for (uint8* unit = static_cast<uint8*>(page->m_pFreeHead); unit; unit = reinterpret_cast<uint8*>(LinkOf(unit)))
	{
		if (LinkOf(unit) == FRESH_RUN)
		{
			handedOut = int((unit - units) / unitSize);
			break;
		}
	}
	for (int i = 0; i < handedOut; ++i)
	{
		uint8* unit = units + size_t(i) * size_t(unitSize);
		if (tables)
		{
			CKeyValues3Table* record = reinterpret_cast<CKeyValues3Table*>(unit);
			if (record->HasFastIndex())
				record->FreeFastIndex();
			if (record->HasExternalBlock())
				record->FreeExternalBlock();
		}
		else
		{
			CKeyValues3Array* record = reinterpret_cast<CKeyValues3Array*>(unit);
			if (record->HasExternalBlock())
				record->FreeExternalBlock();
		}
	}
}

// Every piece carved since the last clear holds a record, live or released (a released one has nothing left).
void CKeyValues3Context::ClearReserve(ReserveBlock_t& block, bool tables)
{
	uint8* piece = block.m_pBase;
	uint8* const end = block.m_pBase + block.m_nUsed;
	while (piece < end)
	{
		uint8* next;
		std::memcpy(&next, piece, sizeof(next));
		if (tables)
		{
			CKeyValues3Table* record = reinterpret_cast<CKeyValues3Table*>(piece + 8);
			record->FreeFastIndex();
			record->FreeExternalBlock();
		}
		else
		{
			reinterpret_cast<CKeyValues3Array*>(piece + 8)->FreeExternalBlock();
		}
		piece = next;
	}
	block.m_nUsed = 0;
}

void CKeyValues3Context::ClearAll(bool destroying)
{
	// Values first: each frees its own heap blocks, heap records and fast indexes; pages are reset afterwards. When
	// no value took storage of its own since the last clear, only pages with metadata have anything to release.
	for (PageList_t* list : {&m_FreeValuePages, &m_FullValuePages})
	{
		for (KV3PageHeader_t* page = list->m_pHead; page; page = page->m_pNext)
		{
			if (m_bValuesHoldStorage || page->m_pMetadata)
				ClearValuePage(page);
		}
	}
	m_bValuesHoldStorage = false;
	if (m_bPoolRecordsOnHeap)
	{
		PageList_t* const lists[4] = {&m_FreeArrayPages, &m_FullArrayPages, &m_FreeTablePages, &m_FullTablePages};
		for (int i = 0; i < 4; ++i)
		{
			for (KV3PageHeader_t* page = lists[i]->m_pHead; page; page = page->m_pNext)
				ClearRecordPage(page, i >= 2);
		}
		m_bPoolRecordsOnHeap = false;
	}
	ClearReserve(m_ArrayReserve, false);
	ClearReserve(m_TableReserve, true);
	auto resetPages = [destroying](PageList_t& free, PageList_t& full)
	{
		if (!destroying)
		{
			// Each page is touched once: its free list rebuilt, then the full list is joined after the free one.
			for (PageList_t* list : {&free, &full})
			{
				for (KV3PageHeader_t* page = list->m_pHead; page; page = page->m_pNext)
					InitFreeList(page);
			}
			if (full.m_pHead)
			{
				if (free.m_pTail)
				{
					free.m_pTail->m_pNext = full.m_pHead;
					full.m_pHead->m_pPrev = free.m_pTail;
				}
				else
				{
					free.m_pHead = full.m_pHead;
				}
				free.m_pTail = full.m_pTail;
				full = PageList_t();
			}
			return;
		}
		PageList_t all;
		for (PageList_t* list : {&free, &full})
		{
			while (KV3PageHeader_t* page = list->m_pHead)
			{
				list->Remove(page);
				all.PushHead(page);
			}
		}
		while (KV3PageHeader_t* page = all.m_pHead)
		{
			all.Remove(page);
			if (destroying && page->IsHeapPage())
			{
				FreeMetadataArray(page);
				g_pMemAlloc->Free(page);
				continue;
			}
			InitFreeList(page);
			free.PushHead(page);
		}
	};
	resetPages(m_FreeValuePages, m_FullValuePages);
	resetPages(m_FreeArrayPages, m_FullArrayPages);
	resetPages(m_FreeTablePages, m_FullTablePages);
	m_nFlags &= uint8(~FLAG_LOADER_STATE);
	if (destroying)
	{
		FreeMetadataArray(&m_FirstPageHeader);
		for (ReserveBlock_t* block : {&m_ArrayReserve, &m_TableReserve})
		{
			if (!(block->m_nCapacity & 0x80000000))
				g_pMemAlloc->Free(block->m_pBase);
			*block = ReserveBlock_t();
		}
		m_Symbols.Purge();
		return;
	}
	m_Symbols.RemoveAll();
	// The embedded page goes to the head so the root takes slot 0 again.
	m_FreeValuePages.Remove(&m_FirstPageHeader);
	m_FreeValuePages.PushHead(&m_FirstPageHeader);
	if (IsRootContext())
		TakeRootSlot();
}

void CKeyValues3Context::Clear()
{
	ClearAll(false);
}
