/*
 * Hashes a name into m_nHashCode, which null or empty text leaves unassigned here.
 */
#include <plinth0/utlstringtoken.h>

#include <cstring>

CUtlStringToken::CUtlStringToken(const char* name)
{
	if (!name || !name[0])
		return;
	m_nHashCode = MurmurHash2LowerCase(name, static_cast<int>(std::strlen(name)), STRINGTOKEN_MURMURHASH_SEED);
}
