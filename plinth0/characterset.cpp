/*
 * Turns a string into a lookup table indexed by unsigned byte, so characters above 127 index
 * correctly; null text gives an empty set.
 */
#include <plinth0/characterset.h>

#include <cstring>

void CharacterSetBuild(characterset_t* pSet, const char* pszChars)
{
	if (!pSet)
		return;
	std::memset(pSet->m_Set, 0, sizeof(pSet->m_Set));
	if (!pszChars)
		return;
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pszChars); *p; ++p)
		pSet->m_Set[*p] = 1;
}
