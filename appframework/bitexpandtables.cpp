/*
 * Fills two tables indexed by a byte value, one with expansion masks and one with set-bit counts,
 * once on first use even when several threads ask.
 */
#include <appframework/bitexpandtables.h>

#include <mutex>

namespace
{
uint64 s_Masks[256];
uint8 s_PopCounts[256];
std::once_flag s_Once;

void Build()
{
	for (int i = 0; i < 256; ++i)
	{
		uint64 mask = 0;
		int below = 0;
		for (int k = 0; k < 8; ++k)
		{
			// For i = 5, bytes 0 and 2 become 0 and 1, and the rest 0x80.
			const uint64 byteValue = (i >> k) & 1 ? static_cast<uint64>(below++) : 0x80u;
			mask |= byteValue << (8 * k);
		}
		s_Masks[i] = mask;
		s_PopCounts[i] = static_cast<uint8>(below);
	}
}
} // namespace

uint64 BuildBitExpandTables()
{
	std::call_once(s_Once, Build);
	return s_Masks[255];
}

const uint64* GetBitExpandMasks()
{
	BuildBitExpandTables();
	return s_Masks;
}

const uint8* GetBitExpandPopCounts()
{
	BuildBitExpandTables();
	return s_PopCounts;
}
