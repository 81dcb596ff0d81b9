// Visiting the used slots of a typed block or a subdivision pool set: the six used flags are read in one go, so the
// per-element steps of a data set (a few slots in use of six) skip the rest without a test each.
#pragma once

#include <meshutils/polygonmeshstreams.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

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

// The six flags of a typed block in one word load: the changed flags follow the used ones, so the eight bytes from
// the first used flag lie inside the block. The shift drops the two changed flags among them, leaving slot s in
// byte s + 2 (a shift is cheaper than a mask, which needs a constant loaded on every use).
constexpr int kBlockFlagsByteShift = 8 - POLYGONMESH_STREAM_SLOTS;

template <class Block>
inline uint64 BlockUsedSlotFlagsShifted(const Block& block)
{
	static_assert(std::is_standard_layout_v<Block> && std::endian::native == std::endian::little);
	static_assert(offsetof(Block, m_bChanged) == offsetof(Block, m_bUsed) + POLYGONMESH_STREAM_SLOTS &&
		sizeof(Block::m_bChanged) >= sizeof(uint64) - POLYGONMESH_STREAM_SLOTS);
	uint64 nWord;
	std::memcpy(&nWord, reinterpret_cast<const unsigned char*>(&block) + offsetof(Block, m_bUsed), sizeof(nWord));
	return nWord << (8 * kBlockFlagsByteShift);
}

// Calls fn(slot) for each slot set in a word of flags, in ascending order; slot s is in byte s + nByteShift.
template <class Fn>
inline void ForEachUsedSlotOfFlags(uint64 nFlags, int nByteShift, Fn&& fn)
{
	// Most blocks of a set use no slot: they leave before the flags are turned into bits.
	if (nFlags == 0)
		return;
	for (uint64 nBits = UsedSlotBitsOfFlags(nFlags); nBits != 0; nBits &= nBits - 1)
		fn((std::countr_zero(nBits) >> 3) - nByteShift);
}

// Calls fn(slot) for each used slot in ascending order.
template <class Fn>
inline void ForEachUsedSlot(const uint8* pUsed, Fn&& fn)
{
	ForEachUsedSlotOfFlags(UsedSlotFlags(pUsed), 0, fn);
}

// The same over a typed block's flags.
template <class Block, class Fn>
inline void ForEachUsedBlockSlot(const Block& block, Fn&& fn)
{
	ForEachUsedSlotOfFlags(BlockUsedSlotFlagsShifted(block), kBlockFlagsByteShift, fn);
}
} // namespace PolygonMeshUsedSlots

// A data set's steps that only the library's own mesh code takes.
namespace PolygonMeshElementSteps
{
// data.AddFaceVertexElement(hOwner) and then data.CopyFaceVertexElement(new, nFrom) in one pass, each value written
// once. Only where that is shown the same: -1 and nothing done for a donor that is not an element yet, a subdivided
// donor or pool slots in use (the caller takes the two steps then).
int AppendFaceVertexElementFrom(CPolygonMeshComponentData& data, const HalfEdgeHandle_t& hOwner, int nFrom);
} // namespace PolygonMeshElementSteps
