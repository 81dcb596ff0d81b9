/*
 * Hashes the key's text, not its address, so equal strings match.
 */
#include <plinth0/murmurhash.h>
#include <plinth0/utlhashmap.h>

#include <cstring>

uint32 CUtlHashMapStringHash::operator()(const char* key) const
{
	return MurmurHash2(key, static_cast<int>(std::strlen(key)), 0x31415926u);
}
