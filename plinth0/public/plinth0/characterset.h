// Membership set over byte values, for tokenizers: one flag per unsigned character value.
#pragma once

#include <plinth0/platform.h>

struct characterset_t
{
	char m_Set[256];
};

// Clears the set, then adds every byte of chars (null: empty set).
PLINTH0_API void CharacterSetBuild(characterset_t* pSet, const char* pszChars);

inline bool IN_CHARACTERSET(const characterset_t& set, char c)
{
	return set.m_Set[static_cast<unsigned char>(c)] != 0;
}
