// The id map's hash of an element id: MurmurHash2 over the 16 bytes (four little-endian words) with seed 0x3501A674,
// written out for the one length so that making an element pays a few multiplies instead of the general byte loop.
#pragma once

#include <plinth0/murmurhash.h>

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the words of an id are read in the machine's byte order");

inline uint32 HashElementId(const unsigned char* pId)
{
	using namespace MurmurHashDetail;
	uint32 words[4];
	std::memcpy(words, pId, sizeof(words));
	uint32 h = 0x3501A674u ^ 16u;
	h = MixBlock(h, words[0]);
	h = MixBlock(h, words[1]);
	h = MixBlock(h, words[2]);
	h = MixBlock(h, words[3]);
	return Finish(h);
}
