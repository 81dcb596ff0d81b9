// CKeyValues3Context: owns a tree of KeyValues3 values, their pooled pages and the member-name symbols.
#pragma once

#include <keyvalues3/keyvalues3.h>

#include <cstddef>

class CKeyValues3Array;
class CKeyValues3Table;

using KV3MetatextType_t = int32;

// Per-value metadata of a page with metadata: file position, a number, a file name and metatexts by kind.
struct KV3MetaData_t
{
	uint64 m_nPosition = 0;
	int32 m_nNumber = 0;
	const char* m_pszFileName = nullptr; // interned in the context
	uint8 m_nField = 0;

	const char* GetMetatext(KV3MetatextType_t kind) const;
	void SetMetatext(KV3MetatextType_t kind, const char* text);
	int GetMetatextCount() const { return m_nMetatexts; }
	KV3MetatextType_t GetMetatextKind(int i) const { return m_pMetatexts[i].m_nKind; }
	const char* GetMetatextAt(int i) const { return m_pMetatexts[i].m_pszText; }
	void Reset();

private:
	struct Entry_t
	{
		KV3MetatextType_t m_nKind;
		char* m_pszText;
	};
	Entry_t* m_pMetatexts = nullptr; // ordered by kind
	int32 m_nMetatexts = 0;
};

// Header of every page, lying immediately before its first unit.
struct KV3PageHeader_t
{
	CKeyValues3Context* m_pOwner;
	void* m_pFreeHead;
	int32 m_nCapacity; // top bit: heap page
	int32 m_nUsed;
	KV3PageHeader_t* m_pNext;
	KV3PageHeader_t* m_pPrev;
	KV3MetaData_t* m_pMetadata;

	int Capacity() const { return m_nCapacity & 0x7FFFFFFF; }
	bool IsHeapPage() const { return (m_nCapacity & 0x80000000) != 0; }
	uint8* Units() { return reinterpret_cast<uint8*>(this + 1); }
};
static_assert(sizeof(KV3PageHeader_t) == 48 && sizeof(KV3PageHeader_t) == KeyValues3::PAGE_HEADER_BYTES, "page header layout");
static_assert(offsetof(KV3PageHeader_t, m_pOwner) == 0, "KeyValues3::GetContext reads the owner first");

// Interned member names and symbol strings, addressed by index.
class CKV3SymbolTable
{
public:
	CKV3SymbolTable() = default;
	~CKV3SymbolTable();
	CKV3SymbolTable(const CKV3SymbolTable&) = delete;
	CKV3SymbolTable& operator=(const CKV3SymbolTable&) = delete;

	// -1 for an empty or absent text; the stored copy stays valid until the table is emptied.
	int32 Intern(const char* text, int32 length = -1);
	// Intern without the pool's limit on one text (a context's pool ends the process past it): for tables that
	// only collect texts, such as a writer's string table.
	int32 InternAnyLength(const char* text, int32 length = -1);
	int32 Find(const char* text, int32 length = -1) const;
	const char* String(int32 index) const { return (index >= 0 && index < m_nCount) ? m_pStrings[index] : nullptr; }
	int32 Count() const { return m_nCount; }
	uint64 TotalBytes() const { return m_nTotalBytes; }
	void RemoveAll(); // memory kept
	void Purge();

private:
	struct Entry_t
	{
		uint32 m_nHash;
		int32 m_nIndex;
	};
	void GrowIndex();
	int32 InternText(const char* text, int32 length, bool anyLength);
	char* PoolAlloc(uint32 bytes, bool anyLength);
	char* LargePieceAlloc(uint32 bytes);

	Entry_t* m_pBuckets = nullptr; // open addressing; m_nIndex -1 empty
	uint32 m_nBuckets = 0;
	const char** m_pStrings = nullptr; // by index, point just past the stored length
	int32 m_nCount = 0;
	int32 m_nCapacity = 0;
	uint64 m_nTotalBytes = 0;
	struct PoolPage_t* m_pPages = nullptr;
	PoolPage_t* m_pCurrentPage = nullptr; // the page being filled
	// Pieces larger than a page, one page each: those in use in order taken, and those RemoveAll kept.
	PoolPage_t* m_pLargeUsed = nullptr;
	PoolPage_t* m_pLargeUsedTail = nullptr;
	PoolPage_t* m_pLargeFree = nullptr;
};

class CKeyValues3Context
{
public:
	static constexpr int VALUES_PER_PAGE = 253;
	static constexpr int ARRAYS_PER_PAGE = 32;
	static constexpr int TABLES_PER_PAGE = 64;
	static constexpr int ARRAY_UNIT = 64;
	static constexpr int TABLE_UNIT = 192;
	static constexpr uint8 FLAG_METADATA = 1;
	static constexpr uint8 FLAG_LOADER_STATE = 2;
	static constexpr uint8 FLAG_ROOT = 4;

	explicit CKeyValues3Context(bool pool = false);
	~CKeyValues3Context();
	CKeyValues3Context(const CKeyValues3Context&) = delete;
	CKeyValues3Context& operator=(const CKeyValues3Context&) = delete;

	KeyValues3* Root();
	void CopyRoot(CKeyValues3Context* other);
	void Clear();
	bool IsRootContext() const { return (m_nFlags & FLAG_ROOT) != 0; }
	uint8 GetFlags() const { return m_nFlags; }
	// Metadata for value pages created from now on (and the embedded page).
	void EnableMetadata(bool enable);

	KeyValues3* AllocValue(KV3BasicType_t type = KV3_TYPE_NULL, KV3SubType_t subType = KV3_SUBTYPE_UNSPECIFIED);
	// n null values (subtype null) in one pass over the free pages, as n calls of AllocValue would give.
	void AllocValues(KeyValues3** out, int n);
	void ReleaseValue(KeyValues3* value);
	CKeyValues3Array* AllocArrayRecord(int count);
	CKeyValues3Table* AllocTableRecord(int count);
	void ReleaseArrayRecord(CKeyValues3Array* record);
	void ReleaseTableRecord(CKeyValues3Table* record);
	// Reserve blocks from which records are carved front to back (the loaders size them exactly).
	void ReserveRecordMemory(int arrayBytes, int tableBytes);
	static int ArrayPieceSize(int count) { return 8 + (count < 1 ? 24 : 16 + 8 * count); }
	static int TablePieceSize(int count);
	bool IsInReserveBlock(const void* record) const;
	// A pool record (array or table unit, slot >= 0) took a heap block: clearing must then visit the record pages.
	static void NotePoolRecordOnHeap(const void* record, int slot, int unitSize);

	const char* InternString(const char* text, int32* index = nullptr);
	const char* InternString(const char* text, int32 length, int32* index);
	CKV3SymbolTable& Symbols() { return m_Symbols; }
	const CKV3SymbolTable& Symbols() const { return m_Symbols; }

	KV3MetaData_t* GetMetadata(const KeyValues3* value) const;
	int GetUsedValueCount() const; // live values over all pages
	int GetValuePageCount() const; // embedded page included

private:
	struct PageList_t
	{
		KV3PageHeader_t* m_pHead = nullptr;
		KV3PageHeader_t* m_pTail = nullptr;
		void PushHead(KV3PageHeader_t* page);
		void Remove(KV3PageHeader_t* page);
	};
	struct ReserveBlock_t
	{
		int32 m_nUsed = 0;
		int32 m_nCapacity = 0;
		uint8* m_pBase = nullptr;
	};

	KV3PageHeader_t* NewPage(int units, int unitSize, bool withMetadata);
	static void InitFreeList(KV3PageHeader_t* page);
	void* AllocUnit(PageList_t& free, PageList_t& full, int units, int unitSize, bool withMetadata, int* slot);
	KV3PageHeader_t* FreeValuePage();
	void FillValuePage(KV3PageHeader_t* page, int taken);
	void ReleaseUnit(void* unit, int slot, int unitSize, PageList_t& free, PageList_t& full);
	void ClearValuePage(KV3PageHeader_t* page);
	void ClearRecordPage(KV3PageHeader_t* page, bool tables);
	void ClearReserve(ReserveBlock_t& block, bool tables);
	void ClearAll(bool destroying);
	void TakeRootSlot();

	CKeyValues3Context* m_pOwner;
	KV3PageHeader_t m_FirstPageHeader;
	uint8 m_FirstPageSlots[VALUES_PER_PAGE * sizeof(KeyValues3)]; // directly after its header
	PageList_t m_FreeValuePages;
	PageList_t m_FullValuePages;
	PageList_t m_FreeArrayPages;
	PageList_t m_FullArrayPages;
	ReserveBlock_t m_ArrayReserve;
	PageList_t m_FreeTablePages;
	PageList_t m_FullTablePages;
	ReserveBlock_t m_TableReserve;
	CKV3SymbolTable m_Symbols;
	uint8 m_nFlags = 0;
	// Some pool record holds a heap block (or a table its fast index) since the last clear.
	bool m_bPoolRecordsOnHeap = false;
	// Some value took storage of its own outside the pools and reserve blocks since the last clear (a heap string,
	// blob, typed-array buffer or heap record): only then must clearing walk the values of pages without metadata.
	bool m_bValuesHoldStorage = false;
	friend class KeyValues3;
};

// The two values the class-defaults getters of the schema transfer fill once.
struct KV3TransferScope
{
	KV3TransferScope(KeyValues3* defaults, KeyValues3* shared) : m_pDefaults(defaults), m_pShared(shared) {}
	// The member of the defaults table, else defaultValue (also when there is no table).
	KeyValues3* FindMember(const KV3MemberName_t& name, KeyValues3* defaultValue) const;
	KeyValues3* m_pDefaults;
	KeyValues3* m_pShared;
};
