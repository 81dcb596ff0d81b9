// Visiting the used slots of a typed block or a subdivision pool set: the six used flags are read in one go, so the
// per-element steps of a data set (a few slots in use of six) skip the rest without a test each.
#pragma once

#include <meshutils/polygonmeshstreams.h>

#include <bit>
#include <cstring>

namespace PolygonMeshUsedSlots
{
// The six flags as the low six bytes of a word.
inline uint64 UsedSlotFlags(const uint8* pUsed)
{
	static_assert(POLYGONMESH_STREAM_SLOTS == 6);
	uint32 nLow;
	uint16 nHigh;
	std::memcpy(&nLow, pUsed, sizeof(nLow));
	std::memcpy(&nHigh, pUsed + 4, sizeof(nHigh));
	return uint64(nLow) | (uint64(nHigh) << 32);
}

// The top bit of byte s set in a word of flags when slot s is in use (any non-zero flag).
inline uint64 UsedSlotBitsOfFlags(uint64 nFlags)
{
	constexpr uint64 kLow7 = 0x7F7F7F7F7F7F7F7FULL;
	return (((nFlags & kLow7) + kLow7) | nFlags) & ~kLow7;
}

inline uint64 UsedSlotBits(const uint8* pUsed)
{
	return UsedSlotBitsOfFlags(UsedSlotFlags(pUsed));
}

// Non-zero when any of the six flags is set.
inline uint64 AnyUsedSlot(const uint8* pUsed)
{
	return UsedSlotFlags(pUsed);
}

// Calls fn(slot) for each used slot in ascending order.
template <class Fn>
inline void ForEachUsedSlot(const uint8* pUsed, Fn&& fn)
{
	// Most blocks of a set use no slot: they leave before the flags are turned into bits.
	const uint64 nFlags = UsedSlotFlags(pUsed);
	if (nFlags == 0)
		return;
	for (uint64 nBits = UsedSlotBitsOfFlags(nFlags); nBits != 0; nBits &= nBits - 1)
		fn(std::countr_zero(nBits) >> 3);
}
} // namespace PolygonMeshUsedSlots
