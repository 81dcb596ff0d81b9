// MurmurHash2 family: the 32-bit hash (plain and with A-Z folded) and the 64-bit two-lane "B" variant.
// The constexpr forms give the run-time values bit for bit, so tokens computed at build time match.
#pragma once

#include <plinth0/platform.h>

namespace MurmurHashDetail
{
constexpr uint32 kMultiplier = 0x5bd1e995u;
constexpr int kShift = 24;

constexpr uint8 FoldByte(uint8 c)
{
	return (c >= 'A' && c <= 'Z') ? uint8(c + 0x20) : c;
}

constexpr uint32 MixBlock(uint32 h, uint32 k)
{
	k *= kMultiplier;
	k ^= k >> kShift;
	k *= kMultiplier;
	h *= kMultiplier;
	return h ^ k;
}

constexpr uint32 Finish(uint32 h)
{
	h ^= h >> 13;
	h *= kMultiplier;
	h ^= h >> 15;
	return h;
}

// Byte access through a functor keeps one body for the char-based constexpr form and both folding modes.
template <bool bFold, typename Byte>
constexpr uint32 Hash32(const Byte* data, int len, uint32 seed)
{
	auto at = [data](int i) -> uint32
	{
		const uint8 c = static_cast<uint8>(data[i]);
		return bFold ? FoldByte(c) : c;
	};
	uint32 h = seed ^ static_cast<uint32>(len);
	int i = 0;
	for (; len - i >= 4; i += 4)
		h = MixBlock(h, at(i) | (at(i + 1) << 8) | (at(i + 2) << 16) | (at(i + 3) << 24));
	switch (len - i)
	{
	case 3:
		h ^= at(i + 2) << 16;
		[[fallthrough]];
	case 2:
		h ^= at(i + 1) << 8;
		[[fallthrough]];
	case 1:
		h ^= at(i);
		h *= kMultiplier;
		break;
	default:
		break;
	}
	return Finish(h);
}
} // namespace MurmurHashDetail

// MurmurHash2 over len bytes; seed XOR len starts the state (no other XOR). Length 0 still mixes the seed.
PLINTH0_API uint32 MurmurHash2(const void* data, int len, uint32 seed);
// The same over a private copy with only A-Z folded to lower case; the caller's bytes never change.
PLINTH0_API uint32 MurmurHash2LowerCase(const void* text, int len, uint32 seed);
// MurmurHash2LowerCase over a zero-terminated text (null counts as empty).
PLINTH0_API uint32 MurmurHash2LowerCaseSz(const char* text, uint32 seed);
// Two 32-bit lanes; the first lane forms the high half of the result. The low half of the seed starts lane one
// (XOR len), the high half starts lane two.
PLINTH0_API uint64 MurmurHash64B(const void* data, int len, uint64 seed);

// Build-time forms over character data (identical results to the run-time functions).
constexpr uint32 MurmurHash2Const(const char* data, int len, uint32 seed)
{
	return MurmurHashDetail::Hash32<false>(data, len, seed);
}
constexpr uint32 MurmurHash2LowerCaseConst(const char* text, int len, uint32 seed)
{
	return MurmurHashDetail::Hash32<true>(text, len, seed);
}
