// CUtlSymbolTable: interns texts as 16-bit symbols handed out 0, 1, 2, ... in order of first addition.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlhashtable.h>

using UtlSymId_t = uint16;
constexpr UtlSymId_t UTL_INVAL_SYMBOL = 0xFFFF;

class CUtlSymbol
{
public:
	constexpr CUtlSymbol() = default;
	constexpr CUtlSymbol(UtlSymId_t id) : m_Id(id) {}

	constexpr bool IsValid() const { return m_Id != UTL_INVAL_SYMBOL; }
	constexpr operator UtlSymId_t() const { return m_Id; }
	constexpr bool operator==(const CUtlSymbol& other) const = default;

private:
	UtlSymId_t m_Id = UTL_INVAL_SYMBOL;
};

class PLINTH0_API CUtlSymbolTable
{
public:
	// growSize is accepted for callers' sake; the text pool grows by pages. initSize reserves symbol slots.
	explicit CUtlSymbolTable(int growSize = 0, int initSize = 16, bool bCaseInsensitive = false);
	~CUtlSymbolTable();
	CUtlSymbolTable(const CUtlSymbolTable&) = delete;
	CUtlSymbolTable& operator=(const CUtlSymbolTable&) = delete;

	// The existing symbol for an equal text (case-blind when the table is), else a new one. Null gives the invalid
	// symbol; so does a full table (65,535 symbols), with a warning.
	CUtlSymbol AddString(const char* text);
	CUtlSymbol Find(const char* text) const;
	// "" for an invalid or unknown symbol.
	const char* String(CUtlSymbol symbol) const;
	int GetNumStrings() const { return m_nCount; }
	bool IsCaseInsensitive() const { return m_bInsensitive; }
	void RemoveAll();

private:
	uint32 Hash(const char* text, int len) const;
	bool Equal(const char* a, const char* b) const;
	char* StoreText(const char* text, int len);

	CUtlOpenHashTable<UtlSymId_t> m_Index;
	char** m_ppStrings = nullptr; // text of each symbol
	int m_nCount = 0;
	int m_nAllocated = 0;
	char** m_ppPages = nullptr; // text pool pages, never moved
	int m_nPages = 0;
	int m_nPagesAllocated = 0;
	int m_nPageUsed = 0;
	int m_nPageSize = 0;
	bool m_bInsensitive = false;
};
