// Visiting the used slots of a typed block or a subdivision pool set: the six used flags are read in one go, so the
// per-element steps of a data set (a few slots in use of six) skip the rest without a test each.
#pragma once

#include <meshutils/polygonmeshstreams.h>

#include <bit>
#include <cstring>

namespace PolygonMeshUsedSlots
{
// The top bit of byte s set when slot s is in use (any non-zero flag).
inline uint64 UsedSlotBits(const uint8* pUsed)
{
	static_assert(POLYGONMESH_STREAM_SLOTS == 6);
	uint32 nLow;
	uint16 nHigh;
	std::memcpy(&nLow, pUsed, sizeof(nLow));
	std::memcpy(&nHigh, pUsed + 4, sizeof(nHigh));
	const uint64 nFlags = uint64(nLow) | (uint64(nHigh) << 32);
	constexpr uint64 kLow7 = 0x7F7F7F7F7F7F7F7FULL;
	return (((nFlags & kLow7) + kLow7) | nFlags) & ~kLow7;
}

// Calls fn(slot) for each used slot in ascending order.
template <class Fn>
inline void ForEachUsedSlot(const uint8* pUsed, Fn&& fn)
{
	for (uint64 nBits = UsedSlotBits(pUsed); nBits != 0; nBits &= nBits - 1)
		fn(std::countr_zero(nBits) >> 3);
}
} // namespace PolygonMeshUsedSlots
