/*
 * Interns strings as small ids: adding a text hashes it, looks in the index for an equal stored
 * one, and otherwise copies it into a page and records its pointer under the next id. Ids count up
 * from 0 and are positions in m_ppStrings, so the index holds only ids and compares texts through
 * that array. Hash and Equal must follow the same case rule, or equal texts would be stored twice.
 */
#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/murmurhash.h>
#include <plinth0/utlsymbol.h>

#include <cstring>

namespace
{
constexpr int kTextPageSize = 2048;
constexpr uint32 kSymbolSeed = 0x31415926u;

bool EqualCaseBlind(const char* a, const char* b)
{
	for (;; ++a, ++b)
	{
		unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
		if (ca >= 'A' && ca <= 'Z')
			ca = static_cast<unsigned char>(ca + 0x20);
		if (cb >= 'A' && cb <= 'Z')
			cb = static_cast<unsigned char>(cb + 0x20);
		if (ca != cb)
			return false;
		if (!ca)
			return true;
	}
}
} // namespace

CUtlSymbolTable::CUtlSymbolTable(int /*growSize*/, int initSize, bool bCaseInsensitive) : m_bInsensitive(bCaseInsensitive)
{
	if (initSize > 0)
	{
		m_ppStrings = static_cast<char**>(g_pMemAlloc->Alloc(sizeof(char*) * size_t(initSize)));
		m_nAllocated = initSize;
	}
}

CUtlSymbolTable::~CUtlSymbolTable()
{
	RemoveAll();
	if (m_ppStrings)
		g_pMemAlloc->Free(m_ppStrings);
}

uint32 CUtlSymbolTable::Hash(const char* text, int len) const
{
	return m_bInsensitive ? MurmurHash2LowerCase(text, len, kSymbolSeed) : MurmurHash2(text, len, kSymbolSeed);
}

bool CUtlSymbolTable::Equal(const char* a, const char* b) const
{
	return m_bInsensitive ? EqualCaseBlind(a, b) : std::strcmp(a, b) == 0;
}

// Pages stay where they are and only the array of page pointers is reallocated, so a returned
// pointer holds until RemoveAll.
char* CUtlSymbolTable::StoreText(const char* text, int len)
{
	const int need = len + 1;
	if (m_nPages == 0 || m_nPageUsed + need > m_nPageSize)
	{
		if (m_nPages == m_nPagesAllocated)
		{
			m_nPagesAllocated = m_nPagesAllocated ? m_nPagesAllocated * 2 : 4;
			m_ppPages = static_cast<char**>(g_pMemAlloc->Realloc(m_ppPages, sizeof(char*) * size_t(m_nPagesAllocated)));
		}
		// A text of 3000 characters needs 3001 bytes and gets a page of just that size; the free
		// end of the page before it is given up.
		m_nPageSize = need > kTextPageSize ? need : kTextPageSize;
		m_ppPages[m_nPages++] = static_cast<char*>(g_pMemAlloc->Alloc(size_t(m_nPageSize)));
		m_nPageUsed = 0;
	}
	char* dst = m_ppPages[m_nPages - 1] + m_nPageUsed;
	std::memcpy(dst, text, size_t(len));
	dst[len] = 0;
	m_nPageUsed += need;
	return dst;
}

CUtlSymbol CUtlSymbolTable::Find(const char* text) const
{
	if (!text)
		return CUtlSymbol();
	const uint32 hash = Hash(text, static_cast<int>(std::strlen(text)));
	const int bucket = m_Index.Find(hash, [&](UtlSymId_t id) { return Equal(m_ppStrings[id], text); });
	return bucket < 0 ? CUtlSymbol() : CUtlSymbol(m_Index.At(bucket));
}

CUtlSymbol CUtlSymbolTable::AddString(const char* text)
{
	if (!text)
		return CUtlSymbol();
	const int len = static_cast<int>(std::strlen(text));
	const uint32 hash = Hash(text, len);
	const int bucket = m_Index.Find(hash, [&](UtlSymId_t id) { return Equal(m_ppStrings[id], text); });
	if (bucket >= 0)
		return CUtlSymbol(m_Index.At(bucket));
	// The id equal to UTL_INVAL_SYMBOL is not handed out, since it would read as a failed look-up.
	if (m_nCount >= UTL_INVAL_SYMBOL)
	{
		Warning("CUtlSymbolTable: no room for more than %d symbols\n", int(UTL_INVAL_SYMBOL));
		return CUtlSymbol();
	}
	if (m_nCount == m_nAllocated)
	{
		m_nAllocated = m_nAllocated ? m_nAllocated * 2 : 16;
		m_ppStrings = static_cast<char**>(g_pMemAlloc->Realloc(m_ppStrings, sizeof(char*) * size_t(m_nAllocated)));
	}
	const UtlSymId_t id = static_cast<UtlSymId_t>(m_nCount);
	m_ppStrings[m_nCount++] = StoreText(text, len);
	m_Index.InsertNew(hash, id);
	return CUtlSymbol(id);
}

const char* CUtlSymbolTable::String(CUtlSymbol symbol) const
{
	const UtlSymId_t id = symbol;
	if (!symbol.IsValid() || id >= m_nCount)
		return "";
	return m_ppStrings[id];
}

void CUtlSymbolTable::RemoveAll()
{
	// The index goes first, as its ids refer to the texts freed below. m_ppStrings and
	// m_nAllocated stay for refilling the table; the destructor frees that array.
	m_Index.Purge();
	for (int i = 0; i < m_nPages; ++i)
		g_pMemAlloc->Free(m_ppPages[i]);
	if (m_ppPages)
		g_pMemAlloc->Free(m_ppPages);
	m_ppPages = nullptr;
	m_nPages = m_nPagesAllocated = m_nPageUsed = m_nPageSize = 0;
	m_nCount = 0;
}
