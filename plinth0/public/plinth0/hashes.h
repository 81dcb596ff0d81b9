// Small non-cryptographic hashes used for bucket indices: FNV-1a, integer mixes and a hash combiner.
#pragma once

#include <plinth0/platform.h>

// FNV-1a (offset 0x811C9DC5, prime 16777619), optionally over A-Z folded bytes, always finished by
// h = (h ^ (h << 17)) + (h >> 21) to spread the low bits used as bucket index.
PLINTH0_API uint32 HashFnv1a32(const void* data, int len, bool bCaseBlind = false);

// Bob Jenkins' six-shift 32-bit integer mix. Pointer keys hash their low 32 bits.
constexpr uint32 HashIntJenkins32(uint32 a)
{
	a = (a + 0x7ed55d16u) + (a << 12);
	a = (a ^ 0xc761c23cu) ^ (a >> 19);
	a = (a + 0x165667b1u) + (a << 5);
	a = (a + 0xd3a2646cu) ^ (a << 9);
	a = (a + 0xfd7046c5u) + (a << 3);
	a = (a ^ 0xb55a4f09u) ^ (a >> 16);
	return a;
}

inline uint32 HashPointerJenkins32(const void* p)
{
	return HashIntJenkins32(static_cast<uint32>(reinterpret_cast<uintptr_t>(p)));
}

// Thomas Wang's 64-bit integer mix; callers take the low 32 bits.
constexpr uint64 HashIntWang64(uint64 k)
{
	k = ~k + (k << 21);
	k ^= k >> 24;
	k *= 265;
	k ^= k >> 14;
	k *= 21;
	k ^= k >> 28;
	k += k << 31;
	return k;
}

// seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2); returns the new seed.
constexpr uint32 HashCombine(uint32 seed, uint32 value)
{
	seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2);
	return seed;
}
