// One token of a text tokenizer: a range of the caller's text, with a zero-terminated copy made only on request.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/platform.h>

class TextToken
{
public:
	TextToken() = default;
	// Copies take the range and ordinal; the owned copy always stays with one token.
	TextToken(const TextToken& other);
	TextToken& operator=(const TextToken& other);
	TextToken(TextToken&& other) noexcept;
	TextToken& operator=(TextToken&& other) noexcept;
	~TextToken();

	// The token as a zero-terminated text, copied on first call; null for an unset or empty range.
	const char* GetText() const;
	// The range unchanged.
	void CopyRawText(CBufferString& out) const;
	// The range without its quotes, escapes resolved.
	void GetUnquotedText(CBufferString& out) const;
	bool Equals(const char* text, bool caseSensitive) const;
	// At least two characters, first and last both '"'.
	bool IsQuoted() const;
	// Non-empty and made of '+', '-', '.', digits, 'E' and 'e' only (a character check, not a grammar).
	bool IsNumber() const;
	// Non-empty, an optional leading sign, then digits only.
	bool IsInteger() const;

	int Length() const { return m_pStart && m_pEnd > m_pStart ? int(m_pEnd - m_pStart) : 0; }
	// Sets the range (leading start = start) and ordinal; drops any owned copy.
	void SetRange(const char* leadingStart, const char* start, const char* end, int32 ordinal);
	void Clear() { SetRange(nullptr, nullptr, nullptr, -1); }

	mutable char* m_pszOwnedText = nullptr;
	const char* m_pLeadingStart = nullptr; // where scanning began: the end of the previous token
	const char* m_pStart = nullptr;
	const char* m_pEnd = nullptr; // one past the last character
	int32 m_nOrdinal = -1;		  // running token number; -1 when not read by a tokenizer
};

// Removes the quotes of a token range (end null: zero-terminated). Triple-quoted ranges lose their framing
// newlines; otherwise a quote or apostrophe first or last is dropped and, with escapes, \n, \t and \x -> x.
void UnquoteTokenText(const char* start, const char* end, bool escapes, CBufferString& out);

// "nan", "inf", "+inf" or "-inf" (ASCII case-blind) as the whole range; false leaves *out alone.
bool ParseNanInf(const char* start, const char* end, float64* out);
bool ParseNanInfString(const char* text, float64* out);
