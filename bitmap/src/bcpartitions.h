// Partition and anchor tables shared by the BC6H and BC7 decoders.
#pragma once

#include <plinth0/platform.h>

namespace BCTables
{
// Two subsets: bit i of the mask is the subset of texel i.
extern const uint16 g_Partition2[64];
// Three subsets: bits 2i..2i+1 are the subset of texel i.
extern const uint32 g_Partition3[64];
extern const uint8 g_Anchor2Of2[64];
extern const uint8 g_Anchor2Of3[64];
extern const uint8 g_Anchor3Of3[64];

inline int Subset(int nSubsets, int partition, int texel)
{
	if (nSubsets == 2)
		return (g_Partition2[partition] >> texel) & 1;
	if (nSubsets == 3)
		return (g_Partition3[partition] >> (2 * texel)) & 3;
	return 0;
}

// True when the texel is the anchor of its subset (its index has one bit less).
inline bool IsAnchor(int nSubsets, int partition, int texel)
{
	if (texel == 0)
		return true;
	if (nSubsets == 2)
		return texel == g_Anchor2Of2[partition];
	if (nSubsets == 3)
		return texel == g_Anchor2Of3[partition] || texel == g_Anchor3Of3[partition];
	return false;
}

extern const int g_Weights2[4];
extern const int g_Weights3[8];
extern const int g_Weights4[16];

// Reads bits from a 128-bit little-endian block.
struct BitReader
{
	const uint8* m_pData;
	int m_nPos = 0;
	explicit BitReader(const uint8* p) : m_pData(p) {}
	int Read(int n)
	{
		int v = 0;
		for (int i = 0; i < n; ++i, ++m_nPos)
			v |= ((m_pData[m_nPos >> 3] >> (m_nPos & 7)) & 1) << i;
		return v;
	}
	int ReadBit() { return Read(1); }
};
} // namespace BCTables
