// 16-byte random unique ids and their 36-character text form (8-4-4-4-12 lower-case hex, in memory byte order).
#pragma once

#include <plinth0/platform.h>

struct UniqueId_t
{
	unsigned char m_Value[16];
};

// Characters of the text form, without terminator; 40-byte buffers hold it with braces.
constexpr int UNIQUE_ID_TEXT_LENGTH = 36;

// 16 random bytes from the kernel in version-4 form.
PLINTH0_API void CreateUniqueId(UniqueId_t* pDest);
PLINTH0_API void CopyUniqueId(const UniqueId_t& src, UniqueId_t* pDest);
PLINTH0_API bool IsUniqueIdEqual(const UniqueId_t& a, const UniqueId_t& b);
// The invalid id is all zero.
PLINTH0_API void InvalidateUniqueId(UniqueId_t* pDest);
PLINTH0_API bool IsUniqueIdValid(const UniqueId_t& id);
// Writes the text form; false (and "" when there is room for it) when size cannot hold 37 bytes.
PLINTH0_API bool UniqueIdToString(const UniqueId_t& id, char* pBuf, int size);
// Reads exactly the text form, optionally inside one pair of braces; false leaves *pDest unchanged.
PLINTH0_API bool UniqueIdFromString(UniqueId_t* pDest, const char* text);
