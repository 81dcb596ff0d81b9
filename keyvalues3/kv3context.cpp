// Contexts: pooled value slots, array and table records, reserve blocks, metadata and clearing.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3table.h>

#include <plinth0/memalloc.h>

#include <algorithm>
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

void CKeyValues3Context::InitFreeList(KV3PageHeader_t* page, int units, int unitSize)
{
	uint8* base = page->Units();
	for (int i = 0; i < units; ++i)
	{
		void* next = i + 1 < units ? base + size_t(i + 1) * size_t(unitSize) : nullptr;
		std::memcpy(base + size_t(i) * size_t(unitSize), &next, sizeof(void*));
	}
	page->m_pFreeHead = base;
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
	InitFreeList(page, units, unitSize);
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
	std::memcpy(&page->m_pFreeHead, unit, sizeof(void*));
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
	InitFreeList(&m_FirstPageHeader, VALUES_PER_PAGE, sizeof(KeyValues3));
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
	std::memcpy(&page->m_pFreeHead, page->Units(), sizeof(void*));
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
		Plat_FatalError("%s called on a pool context (no root available)\n", "CKeyValues3Context::CopyRoot");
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

KeyValues3* CKeyValues3Context::AllocValue(KV3BasicType_t type, KV3SubType_t subType)
{
	int slot = 0;
	void* unit = AllocUnit(m_FreeValuePages, m_FullValuePages, VALUES_PER_PAGE, sizeof(KeyValues3),
		(m_nFlags & FLAG_METADATA) != 0, &slot);
	KeyValues3* value = static_cast<KeyValues3*>(unit);
	value->InitInSlot(slot, type, subType);
	return value;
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

void CKeyValues3Context::ClearValuePage(KV3PageHeader_t* page)
{
	bool isFree[VALUES_PER_PAGE] = {};
	uint8* base = page->Units();
	for (uint8* unit = static_cast<uint8*>(page->m_pFreeHead); unit;)
	{
		isFree[(unit - base) / sizeof(KeyValues3)] = true;
		std::memcpy(&unit, unit, sizeof(void*));
	}
	for (int i = 0; i < page->Capacity(); ++i)
	{
		if (isFree[i])
			continue;
		KeyValues3* value = reinterpret_cast<KeyValues3*>(base + size_t(i) * sizeof(KeyValues3));
		value->ReleaseContent(true);
		if (page->m_pMetadata)
			page->m_pMetadata[i].Reset();
	}
	InitFreeList(page, page->Capacity(), sizeof(KeyValues3));
}

void CKeyValues3Context::ClearAll(bool destroying)
{
	// Values first: each frees its own heap blocks, heap records and fast indexes; pages are reset afterwards.
	for (PageList_t* list : {&m_FreeValuePages, &m_FullValuePages})
	{
		for (KV3PageHeader_t* page = list->m_pHead; page; page = page->m_pNext)
			ClearValuePage(page);
	}
	auto resetPages = [this, destroying](PageList_t& free, PageList_t& full, int unitSize)
	{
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
			InitFreeList(page, page->Capacity(), unitSize);
			free.PushHead(page);
		}
	};
	resetPages(m_FreeValuePages, m_FullValuePages, sizeof(KeyValues3));
	resetPages(m_FreeArrayPages, m_FullArrayPages, ARRAY_UNIT);
	resetPages(m_FreeTablePages, m_FullTablePages, TABLE_UNIT);
	m_ArrayReserve.m_nUsed = 0;
	m_TableReserve.m_nUsed = 0;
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
