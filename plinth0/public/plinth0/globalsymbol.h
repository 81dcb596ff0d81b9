// Process-wide interned names. CGlobalSymbol is case-blind (texts equal ignoring ASCII case share one symbol, which
// keeps the first spelling); CGlobalSymbolCaseSensitive compares exactly. Symbols are pointers to the stored text,
// thread-safe to make and never freed before exit; two symbols are equal when their pointers are.
#pragma once

#include <plinth0/platform.h>

class CGlobalSymbol
{
public:
	constexpr CGlobalSymbol() = default;
	constexpr explicit CGlobalSymbol(const char* pStored) : m_pString(pStored) {}
	constexpr bool IsValid() const { return m_pString != nullptr; }
	// "" for the null symbol.
	constexpr const char* Get() const { return m_pString ? m_pString : ""; }
	constexpr const char* String() const { return Get(); }
	constexpr bool operator==(const CGlobalSymbol& other) const { return m_pString == other.m_pString; }

private:
	const char* m_pString = nullptr;
};

class CGlobalSymbolCaseSensitive
{
public:
	constexpr CGlobalSymbolCaseSensitive() = default;
	constexpr explicit CGlobalSymbolCaseSensitive(const char* pStored) : m_pString(pStored) {}
	constexpr bool IsValid() const { return m_pString != nullptr; }
	constexpr const char* Get() const { return m_pString ? m_pString : ""; }
	constexpr const char* String() const { return Get(); }
	constexpr bool operator==(const CGlobalSymbolCaseSensitive& other) const { return m_pString == other.m_pString; }

private:
	const char* m_pString = nullptr;
};

// Null or "" give the null symbol.
PLINTH0_API CGlobalSymbol _MakeGlobalSymbol(const char* text);
PLINTH0_API CGlobalSymbolCaseSensitive _MakeGlobalSymbolCaseSensitive(const char* text);
// Looks a name up without interning it (null symbol when absent).
PLINTH0_API CGlobalSymbol FindGlobalSymbol(const char* text);

inline CGlobalSymbol MakeGlobalSymbol(const char* text)
{
	return _MakeGlobalSymbol(text);
}
inline CGlobalSymbolCaseSensitive MakeGlobalSymbolCaseSensitive(const char* text)
{
	return _MakeGlobalSymbolCaseSensitive(text);
}
