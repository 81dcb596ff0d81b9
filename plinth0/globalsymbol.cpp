/*
 * Interns strings so that equal texts share one stored pointer, which the symbol types wrap. Two
 * separate tables serve case-blind and case-sensitive symbols, each with its own mutex, hash index
 * and character pool. Making a symbol adds a missing text, while finding one only looks it up.
 */
#include <plinth0/globalsymbol.h>
#include <plinth0/murmurhash.h>
#include <plinth0/utlhashtable.h>
#include <plinth0/utlmemoryblockallocator.h>

#include <cstring>
#include <mutex>

namespace
{
constexpr uint32 kSeed = 0x31415926u;

// Folds only ASCII A-Z, so bytes above 127 must match exactly.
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

// One interning table; the pool's pages never move, so stored texts stay put for the life of the process.
class CGlobalSymbolTable
{
public:
	explicit CGlobalSymbolTable(bool bCaseBlind) : m_bCaseBlind(bCaseBlind) {}

	const char* Intern(const char* text, bool bCreate)
	{
		if (!text || !text[0])
			return nullptr;
		const int len = static_cast<int>(std::strlen(text));
		// The hash has to agree with the comparison below: "Foo" and "foo" need the same hash in
		// the case-blind table, or the second would be stored as a new symbol.
		const uint32 hash = m_bCaseBlind ? MurmurHash2LowerCase(text, len, kSeed) : MurmurHash2(text, len, kSeed);
		// Held across both look-up and insertion, so two threads cannot each add the same text.
		std::lock_guard<std::mutex> lock(m_Mutex);
		const int bucket = m_Index.Find(hash,
			[&](const char* stored) { return m_bCaseBlind ? EqualCaseBlind(stored, text) : std::strcmp(stored, text) == 0; });
		if (bucket >= 0)
			return m_Index.At(bucket);
		if (!bCreate)
			return nullptr;
		char* stored = m_Pool.GetBlock(m_Pool.Alloc(static_cast<uint32>(len) + 1));
		// Copies the terminator too. The first spelling wins: after "Foo", a case-blind "foo"
		// returns the stored "Foo".
		std::memcpy(stored, text, size_t(len) + 1);
		m_Index.InsertNew(hash, static_cast<const char*>(stored));
		return stored;
	}

private:
	std::mutex m_Mutex;
	CUtlOpenHashTable<const char*> m_Index;
	CUtlMemoryBlockAllocator<char> m_Pool{2048, 0x200000, false};
	bool m_bCaseBlind;
};

// Never destroyed: symbols are used until the process ends, static destructors included.
CGlobalSymbolTable& CaseBlindTable()
{
	static CGlobalSymbolTable* s_pTable = new CGlobalSymbolTable(true);
	return *s_pTable;
}
CGlobalSymbolTable& CaseSensitiveTable()
{
	static CGlobalSymbolTable* s_pTable = new CGlobalSymbolTable(false);
	return *s_pTable;
}
} // namespace

CGlobalSymbol _MakeGlobalSymbol(const char* text)
{
	return CGlobalSymbol(CaseBlindTable().Intern(text, true));
}

CGlobalSymbolCaseSensitive _MakeGlobalSymbolCaseSensitive(const char* text)
{
	return CGlobalSymbolCaseSensitive(CaseSensitiveTable().Intern(text, true));
}

CGlobalSymbol FindGlobalSymbol(const char* text)
{
	// An unknown text gives a symbol built from null.
	return CGlobalSymbol(CaseBlindTable().Intern(text, false));
}
