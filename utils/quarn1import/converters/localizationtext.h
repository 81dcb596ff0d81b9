// The layout of a localization file (KeyValues text read with escape sequences on), found without rebuilding the
// text, so that a converter can change parts of it and leave every other byte, comment and condition as it was.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/utlvector.h>

namespace textconv
{
// Bytes [m_nBegin, m_nEnd) of the text: a string without its quotes.
struct TextSpan_t
{
	int m_nBegin = 0;
	int m_nEnd = 0;
	bool m_bQuoted = true; // false for a bare word (a blank, a quote, a brace or a comment ends it) or a [value]
};

struct LocalizationLayout_t
{
	CUtlVector<TextSpan_t> m_Values;     // every value (not keys, not blocks), in file order
	CUtlVector<TextSpan_t> m_TokenNames; // keys directly inside the first "Tokens" block of the root
	int m_nTokensClose = -1;             // offset of the "}" that closes that block; -1 without one
};

// False, with the reason and its line in error, for text the KeyValues reader would refuse: an unterminated
// string or bracketed value, a key without a value, a condition after a key without its block, unbalanced braces,
// nesting deeper than 512.
bool ScanLocalizationText(const char* text, int length, LocalizationLayout_t& layout, CBufferString& error);

// Appends value to out with every key-binding placeholder %command% (command: one or more of A-Z a-z 0-9 _ + -)
// written {binding:command}; returns the number rewritten.
int RewriteKeyBindingPlaceholders(const char* value, int length, CBufferString& out);
} // namespace textconv
