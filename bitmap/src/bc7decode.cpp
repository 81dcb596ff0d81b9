// BC7 block decoding, all eight modes.
#include <bitmap/blockdecode.h>

#include "bcpartitions.h"

#include <cstring>
#include <utility>

namespace
{
// One row per mode. The widths are in bits, and zero marks a field the mode lacks.
struct BC7Mode_t
{
	int m_nSubsets;
	int m_nPartitionBits;
	int m_nRotationBits;
	int m_nIndexSelectionBits;
	int m_nColorBits;
	int m_nAlphaBits;
	int m_nEndpointPBits; // one p-bit per endpoint
	int m_nSharedPBits;	  // one p-bit per subset
	int m_nIndexBits;
	int m_nIndexBits2;
};

// Indexed by mode number. With its prefix and the shortened anchor indices, each row adds up to
// 128 bits: mode 6 takes 7 + 42 + 14 + 2 + 63.
const BC7Mode_t s_BC7Modes[8] = {
	{3, 4, 0, 0, 4, 0, 1, 0, 3, 0},
	{2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
	{3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
	{2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
	{1, 0, 2, 1, 5, 6, 0, 0, 2, 3},
	{1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
	{1, 0, 0, 0, 7, 7, 1, 0, 4, 0},
	{2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

const int* WeightsFor(int nBits)
{
	return nBits == 2 ? BCTables::g_Weights2 : (nBits == 3 ? BCTables::g_Weights3 : BCTables::g_Weights4);
}

inline int Interpolate(int e0, int e1, int w)
{
	// Adding 32, half the divisor, rounds to nearest.
	return ((64 - w) * e0 + w * e1 + 32) >> 6;
}
} // namespace

namespace ImageLoader
{
void DecodeBC7Block(const uint8* pBlock, uint8 out[16][4])
{
	int mode = 0;
	// The lowest set bit names the mode: a first byte of 0x40 gives mode 6.
	while (mode < 8 && !(pBlock[0] & (1 << mode)))
		++mode;
	if (mode == 8)
	{
		// A zero first byte selects no mode, so the block decodes to transparent black.
		std::memset(out, 0, 16 * 4);
		return;
	}
	const BC7Mode_t& m = s_BC7Modes[mode];
	BCTables::BitReader bits(pBlock);
	bits.Read(mode + 1);
	const int partition = bits.Read(m.m_nPartitionBits);
	const int rotation = bits.Read(m.m_nRotationBits);
	const int indexSelection = bits.Read(m.m_nIndexSelectionBits);

	const int nEndpoints = m.m_nSubsets * 2;
	int ep[6][4] = {};
	// The stream holds one channel for every endpoint before the next channel, so the channel loop
	// stays outside.
	for (int c = 0; c < 3; ++c)
		for (int e = 0; e < nEndpoints; ++e)
			ep[e][c] = bits.Read(m.m_nColorBits);
	for (int e = 0; e < nEndpoints; ++e)
		ep[e][3] = m.m_nAlphaBits ? bits.Read(m.m_nAlphaBits) : 255;

	int colorBits = m.m_nColorBits, alphaBits = m.m_nAlphaBits;
	if (m.m_nEndpointPBits || m.m_nSharedPBits)
	{
		int p[6];
		if (m.m_nEndpointPBits)
			for (int e = 0; e < nEndpoints; ++e)
				p[e] = bits.ReadBit();
		else
			for (int s = 0; s < m.m_nSubsets; ++s)
				p[2 * s] = p[2 * s + 1] = bits.ReadBit();
		// The p-bit becomes the lowest bit of each stored channel; an alpha of 255 that was filled
		// in is left alone.
		for (int e = 0; e < nEndpoints; ++e)
			for (int c = 0; c < 4; ++c)
				if (c < 3 || m.m_nAlphaBits)
					ep[e][c] = (ep[e][c] << 1) | p[e];
		++colorBits;
		if (alphaBits)
			++alphaBits;
	}
	// Widen to 8 bits by repeating the top bits.
	for (int e = 0; e < nEndpoints; ++e)
		for (int c = 0; c < 4; ++c)
		{
			const int n = c < 3 ? colorBits : alphaBits;
			if (n == 0)
				continue;
			// Five bits 10110 (22) shift to 176, and 176 >> 5 adds 5, giving 181. Full scale thus
			// reaches 255.
			int v = ep[e][c] << (8 - n);
			ep[e][c] = v | (v >> n);
		}

	// An anchor's top index bit is implied zero and not stored; reading it would misalign every
	// later index.
	int index1[16], index2[16] = {};
	for (int i = 0; i < 16; ++i)
		index1[i] = bits.Read(m.m_nIndexBits - (BCTables::IsAnchor(m.m_nSubsets, partition, i) ? 1 : 0));
	if (m.m_nIndexBits2)
		for (int i = 0; i < 16; ++i)
			index2[i] = bits.Read(m.m_nIndexBits2 - (i == 0 ? 1 : 0));

	for (int i = 0; i < 16; ++i)
	{
		const int s = BCTables::Subset(m.m_nSubsets, partition, i);
		const int* e0 = ep[2 * s];
		const int* e1 = ep[2 * s + 1];
		int colorIndex = index1[i], colorBitsIdx = m.m_nIndexBits;
		int alphaIndex = m.m_nIndexBits2 ? index2[i] : index1[i];
		int alphaBitsIdx = m.m_nIndexBits2 ? m.m_nIndexBits2 : m.m_nIndexBits;
		// The widths swap with the indices so that each index still meets its own weight table.
		if (indexSelection)
		{
			std::swap(colorIndex, alphaIndex);
			std::swap(colorBitsIdx, alphaBitsIdx);
		}
		const int* wc = WeightsFor(colorBitsIdx);
		const int* wa = WeightsFor(alphaBitsIdx);
		int px[4];
		for (int c = 0; c < 3; ++c)
			px[c] = Interpolate(e0[c], e1[c], wc[colorIndex]);
		px[3] = Interpolate(e0[3], e1[3], wa[alphaIndex]);
		// Rotation 1, 2 or 3 exchanges alpha with red, green or blue, after each was interpolated
		// with its own index.
		if (rotation)
			std::swap(px[3], px[rotation - 1]);
		for (int c = 0; c < 4; ++c)
			out[i][c] = uint8(px[c]);
	}
}
} // namespace ImageLoader
