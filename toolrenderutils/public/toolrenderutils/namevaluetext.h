// Small text helpers for showing, parsing and naming things: integer lists as text, float and integer lists from
// text, splitting a qualified name at its separator, and names made unique among existing ones.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// Appends the numbers separated by single spaces (no trailing space); nothing for an empty vector.
void AppendIntListText(const CUtlVector<int>& values, CUtlString& text);
// Reads up to maxCount whitespace-separated tokens into values in order; a slot is written only when its token
// converts, else it keeps what it held. Further tokens are ignored.
void ParseFloatList(const char* text, float* values, int maxCount);
// Appends every token's 32-bit integer value (0 for a token that does not convert).
void ParseIntList(const char* text, CUtlVector<int>& out);
// At the first occurrence of separator: left is the text before it, right the text after its first character, and
// the answer true. Not found (or no separator): false, both outputs untouched.
bool SplitAtFirst(const char* text, const char* separator, CUtlString& left, CUtlString& right);
// base when no existing name equals it (without regard to letter case); else base's stem followed by the first free
// number counting up from its trailing number plus 1 (1 without one; leading zeros stay in the stem). With
// maxLength of at least 1 the stem is cut so that stem and number fit in maxLength - 1 characters. Empty when no
// number up to the count of existing names is free. Numbers are counted as decimal text, so any length works.
void MakeUniqueName(const char* base, const CUtlVector<const char*>& existing, CUtlString& out, int maxLength);
