// CUtlSymbolTableLarge: case-sensitive interning of texts; a CUtlSymbolLarge is a pointer to the stored text, valid
// until the table is purged or destroyed. Each text is stored as its 32-bit hash, the bytes and a zero in 2,048-byte
// pages, so the hash sits in the four bytes before the text.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlhashtable.h>
#include <plinth0/utlmemoryblockallocator.h>
#include <plinth0/utlvector.h>

#include <cstring>
#include <mutex>

class CUtlSymbolLarge
{
public:
	constexpr CUtlSymbolLarge() = default;
	constexpr explicit CUtlSymbolLarge(const char* pStored) : m_pString(pStored) {}

	constexpr bool IsValid() const { return m_pString != nullptr; }
	// "" for the null symbol.
	constexpr const char* String() const { return m_pString ? m_pString : ""; }
	// The hash stored in front of the text (0 for the null symbol).
	uint32 GetHash() const
	{
		uint32 h = 0;
		if (m_pString)
			std::memcpy(&h, m_pString - sizeof(uint32), sizeof(h));
		return h;
	}
	constexpr bool operator==(const CUtlSymbolLarge& other) const { return m_pString == other.m_pString; }
	constexpr bool operator<(const CUtlSymbolLarge& other) const { return m_pString < other.m_pString; }

private:
	const char* m_pString = nullptr;
};

constexpr uint32 UTLSYMBOLLARGE_SEED = 0x31415926u;
constexpr uint32 UTLSYMBOLLARGE_DEFAULT_ELEMENT_LIMIT = 0x7ffffffeu;

class PLINTH0_API CUtlSymbolTableLarge
{
public:
	// initialCapacity >= 1 reserves the record list for that many symbols. With pMutexName the table takes an internal
	// mutex, so one table can be shared between threads.
	explicit CUtlSymbolTableLarge(int initialCapacity = 0, const char* pMutexName = nullptr);
	~CUtlSymbolTableLarge();
	CUtlSymbolTableLarge(const CUtlSymbolTableLarge&) = delete;
	CUtlSymbolTableLarge& operator=(const CUtlSymbolTableLarge&) = delete;

	// The existing symbol for equal bytes, else a new one; the null symbol for null text, len <= 0 or a first byte 0.
	// Past the element limit: fatal with fail-hard on, else a warning and the null symbol.
	CUtlSymbolLarge AddString(const char* text, int len);
	CUtlSymbolLarge AddString(const char* text) { return AddString(text, text ? static_cast<int>(std::strlen(text)) : 0); }
	// Interns count texts in one go (one lock, table lookups fetched ahead): out[i] gets what AddString(texts[i],
	// lens[i]) would give. Meant for a file's string table, where thousands of texts arrive at once.
	void AddStrings(const char* const* texts, const int* lens, int count, CUtlSymbolLarge* out);
	CUtlSymbolLarge Find(const char* text, int len) const;
	CUtlSymbolLarge Find(const char* text) const { return Find(text, text ? static_cast<int>(std::strlen(text)) : 0); }

	// Bucket of the entry whose text has exactly these len bytes, or -1.
	int FindBucket(uint32 hash, const char* text, int len) const;
	// Bucket of the first chain entry whose text equals the text of symbol index (or holding that index), or -1;
	// *pPrevBucket gets the chain entry before it (-1 when first).
	int FindBucketForSymbol(uint32 hash, int symbolIndex, int* pPrevBucket = nullptr) const;
	// Text of a symbol index (steps over at most 31 texts from a listed record); null for an index out of range.
	const char* String(int symbolIndex) const;

	// Frees the text pool, the record lists and the index; every symbol becomes invalid.
	void Purge();

	int GetNumStrings() const { return m_nCount; }
	// Sum of length + 1 over all symbols.
	int GetTotalTextSize() const { return m_nTotalText; }
	int HashBucketCount() const { return m_Index.BucketCount(); }

	void SetElementLimit(uint32 nLimit) { m_nElementLimit = nLimit; }
	uint32 GetElementLimit() const { return m_nElementLimit; }
	void SetFailHard(bool bFailHard) { m_bFailHard = bFailHard; }
	bool GetFailHard() const { return m_bFailHard; }
	const char* GetMutexName() const { return m_pMutexName; }

	static uint32 HashText(const char* text, int len);

private:
	// A text with a zero inside: its stored record is longer than the zero-terminated text says.
	struct ZeroText_t
	{
		int32 m_nSymbol;
		int32 m_nLength;
	};

	CUtlSymbolLarge AddStringLocked(const char* text, int len);
	CUtlSymbolLarge AddHashedLocked(const char* text, int len, uint32 hash);
	MemoryBlockHandle_t RecordOf(int symbolIndex) const;
	const char* TextAt(MemoryBlockHandle_t record) const { return m_Pool.GetBlock(record) + sizeof(uint32); }
	int FindBucketForRecord(uint32 hash, MemoryBlockHandle_t record, int* pPrevBucket) const;

	// Records lie in the pool in the order of their symbols, each right after the one before or at the start of the
	// next page, so a symbol's record is found from a sparse list of records by stepping over texts: no handle is
	// kept per symbol, and the index holds the record itself.
	CUtlOpenHashTable<uint32> m_Index;     // pool handle of each indexed record
	CUtlVector<uint32> m_Checkpoints;      // record of every 32nd symbol, from the first
	CUtlVector<int32> m_PageFirstSymbols;  // index of the first symbol stored on each pool page
	CUtlVector<ZeroText_t> m_ZeroTexts;    // in symbol order
	CUtlMemoryBlockAllocator<char> m_Pool; // hash, text and zero of each symbol
	uint32 m_nElementLimit = UTLSYMBOLLARGE_DEFAULT_ELEMENT_LIMIT;
	bool m_bFailHard = true;
	int32 m_nCount = 0;
	int32 m_nTotalText = 0;
	const char* m_pMutexName = nullptr;
	mutable std::mutex* m_pMutex = nullptr;
};

// The process-wide, mutex-guarded table of element type names.
class PLINTH0_API CDmElementTypeSymbolMap
{
public:
	CUtlSymbolLarge AddString(const char* name);
	CUtlSymbolLarge Find(const char* name) const;
	void AddStrings(const char* const* names, const int* lens, int count, CUtlSymbolLarge* out);
	const char* String(CUtlSymbolLarge symbol) const { return symbol.String(); }
	int GetCount() const;
	// Bytes taken in the text pool (hash, text and zero of every name).
	int GetBytesUsed() const;

private:
	mutable std::mutex m_Mutex;
	CUtlSymbolTableLarge m_Table{16};
};

PLINTH0_API CDmElementTypeSymbolMap& GetDmElementTypeSymbolMap();
