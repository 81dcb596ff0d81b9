// Helpers for vectors of owned strings.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// Opens a gap of count null strings before index; nothing for count <= 0. Returns index.
inline int InsertEmptyStrings(CUtlVector<CUtlString>& strings, int index, int count)
{
	return strings.InsertMultipleBefore(index, count);
}

// Cuts text at every occurrence of separator and appends the pieces (untrimmed) to out; empty pieces are kept
// unless dropEmpty. A null text appends nothing; an empty separator appends the whole text.
PLINTH0_API void Z_SplitString(const char* text, const char* separator, CUtlVector<CUtlString>& out,
	bool dropEmpty = false);
