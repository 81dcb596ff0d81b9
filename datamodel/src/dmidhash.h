// The id map's hash of an element id. Every element made, read, looked up or destroyed hashes its id, so the hash is
// a few multiplies over the two 64-bit words: the second is spread by an odd multiplier and folded into the first,
// and the fold goes through a 64-bit finaliser whose every output bit depends on every input bit. Ids that differ
// anywhere (fresh random ids, or ids a tool wrote with a counter in one byte) land in unrelated slots.
#pragma once

#include <plinth0/platform.h>

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the words of an id are read in the machine's byte order");

inline uint32 HashElementId(const unsigned char* pId)
{
	uint64 words[2];
	std::memcpy(words, pId, sizeof(words));
	uint64 x = words[0] ^ (words[1] * 0x9E3779B97F4A7C15ull);
	x ^= x >> 33;
	x *= 0xFF51AFD7ED558CCDull;
	x ^= x >> 33;
	x *= 0xC4CEB9FE1A85EC53ull;
	x ^= x >> 33;
	return static_cast<uint32>(x);
}
