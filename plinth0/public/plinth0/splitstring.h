// A text cut at every occurrence of a separator: the pieces are untrimmed and empty ones are kept.
#pragma once

#include <plinth0/platform.h>

class PLINTH0_API CSplitString
{
public:
	CSplitString() = default;
	CSplitString(const char* text, const char* separator) { Split(text, separator); }
	CSplitString(const CSplitString&) = delete;
	CSplitString& operator=(const CSplitString&) = delete;
	~CSplitString() { Purge(); }

	// Replaces the pieces. A null or empty text gives no pieces; an empty separator gives the text as one piece.
	void Split(const char* text, const char* separator);
	int Count() const { return m_nCount; }
	// The i-th piece; "" out of range.
	const char* operator[](int i) const { return (i >= 0 && i < m_nCount) ? m_ppPieces[i] : ""; }
	const char* Element(int i) const { return (*this)[i]; }
	void Purge();

private:
	char* m_pText = nullptr;
	char** m_ppPieces = nullptr;
	int m_nCount = 0;
};
