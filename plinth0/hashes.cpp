/*
 * Computes a 32-bit FNV-1a hash, optionally folding ASCII capitals, then mixes its bits with
 * shifts.
 */
#include <plinth0/hashes.h>

uint32 HashFnv1a32(const void* data, int len, bool bCaseBlind)
{
	const uint8* p = static_cast<const uint8*>(data);
	uint32 h = 0x811C9DC5u;
	for (int i = 0; i < len; ++i)
	{
		uint8 c = p[i];
		if (bCaseBlind && c >= 'A' && c <= 'Z')
			c = uint8(c + 0x20);
		h ^= c;
		h *= 16777619u;
	}
	return (h ^ (h << 17)) + (h >> 21);
}
