// BC6H block decoding (unsigned half floats), all fourteen modes.
#include <bitmap/blockdecode.h>

#include "bcpartitions.h"

#include <mathlib/halffloat.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// Where each bit after the mode bits goes: endpoint e (0-3), channel c (0-2), value bit b.
struct BitTarget_t
{
	uint8 m_nEndpoint;
	uint8 m_nChannel;
	uint8 m_nBit;
};

struct BC6HMode_t
{
	int m_nModeValue; // bits 0-1 (two-bit modes) or 0-4 of the block
	int m_nModeBits;
	int m_nRegions;
	bool m_bTransformed;
	int m_nEndpointBits;
	int m_nDeltaBits[3];
	const char* m_pLayout; // fields in stream order; x[a:b] runs from bit b to bit a, lowest stream bit first
	std::vector<BitTarget_t> m_Targets;
};

BC6HMode_t s_Modes[14] = {
	{0x00, 2, 2, true, 10, {5, 5, 5},
		"g2[4] b2[4] b3[4] r0[9:0] g0[9:0] b0[9:0] r1[4:0] g3[4] g2[3:0] g1[4:0] b3[0] g3[3:0] b1[4:0] b3[1] b2[3:0] "
		"r2[4:0] b3[2] r3[4:0] b3[3]", {}},
	{0x01, 2, 2, true, 7, {6, 6, 6},
		"g2[5] g3[4] g3[5] r0[6:0] b3[0] b3[1] b2[4] g0[6:0] b2[5] b3[2] g2[4] b0[6:0] b3[3] b3[5] b3[4] r1[5:0] "
		"g2[3:0] g1[5:0] g3[3:0] b1[5:0] b2[3:0] r2[5:0] r3[5:0]", {}},
	{0x02, 5, 2, true, 11, {5, 4, 4},
		"r0[9:0] g0[9:0] b0[9:0] r1[4:0] r0[10] g2[3:0] g1[3:0] g0[10] b3[0] g3[3:0] b1[3:0] b0[10] b3[1] b2[3:0] "
		"r2[4:0] b3[2] r3[4:0] b3[3]", {}},
	{0x06, 5, 2, true, 11, {4, 5, 4},
		"r0[9:0] g0[9:0] b0[9:0] r1[3:0] r0[10] g3[4] g2[3:0] g1[4:0] g0[10] g3[3:0] b1[3:0] b0[10] b3[1] b2[3:0] "
		"r2[3:0] b3[0] b3[2] r3[3:0] g2[4] b3[3]", {}},
	{0x0a, 5, 2, true, 11, {4, 4, 5},
		"r0[9:0] g0[9:0] b0[9:0] r1[3:0] r0[10] b2[4] g2[3:0] g1[3:0] g0[10] b3[0] g3[3:0] b1[4:0] b0[10] b2[3:0] "
		"r2[3:0] b3[1] b3[2] r3[3:0] b3[4] b3[3]", {}},
	{0x0e, 5, 2, true, 9, {5, 5, 5},
		"r0[8:0] b2[4] g0[8:0] g2[4] b0[8:0] b3[4] r1[4:0] g3[4] g2[3:0] g1[4:0] b3[0] g3[3:0] b1[4:0] b3[1] "
		"b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]", {}},
	{0x12, 5, 2, true, 8, {6, 5, 5},
		"r0[7:0] g3[4] b2[4] g0[7:0] b3[2] g2[4] b0[7:0] b3[3] b3[4] r1[5:0] g2[3:0] g1[4:0] b3[0] g3[3:0] b1[4:0] "
		"b3[1] b2[3:0] r2[5:0] r3[5:0]", {}},
	{0x16, 5, 2, true, 8, {5, 6, 5},
		"r0[7:0] b3[0] b2[4] g0[7:0] g2[5] g2[4] b0[7:0] g3[5] b3[4] r1[4:0] g3[4] g2[3:0] g1[5:0] g3[3:0] b1[4:0] "
		"b3[1] b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]", {}},
	{0x1a, 5, 2, true, 8, {5, 5, 6},
		"r0[7:0] b3[1] b2[4] g0[7:0] b2[5] g2[4] b0[7:0] b3[5] b3[4] r1[4:0] g3[4] g2[3:0] g1[4:0] b3[0] g3[3:0] "
		"b1[5:0] b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]", {}},
	{0x1e, 5, 2, false, 6, {6, 6, 6},
		"r0[5:0] g3[4] b3[0] b3[1] b2[4] g0[5:0] g2[5] b2[5] b3[2] g2[4] b0[5:0] g3[5] b3[3] b3[5] b3[4] r1[5:0] "
		"g2[3:0] g1[5:0] g3[3:0] b1[5:0] b2[3:0] r2[5:0] r3[5:0]", {}},
	{0x03, 5, 1, false, 10, {10, 10, 10}, "r0[9:0] g0[9:0] b0[9:0] r1[9:0] g1[9:0] b1[9:0]", {}},
	{0x07, 5, 1, true, 11, {9, 9, 9}, "r0[9:0] g0[9:0] b0[9:0] r1[8:0] r0[10] g1[8:0] g0[10] b1[8:0] b0[10]", {}},
	{0x0b, 5, 1, true, 12, {8, 8, 8},
		"r0[9:0] g0[9:0] b0[9:0] r1[7:0] r0[10:11] g1[7:0] g0[10:11] b1[7:0] b0[10:11]", {}},
	{0x0f, 5, 1, true, 16, {4, 4, 4},
		"r0[9:0] g0[9:0] b0[9:0] r1[3:0] r0[10:15] g1[3:0] g0[10:15] b1[3:0] b0[10:15]", {}},
};

int ParseNumber(std::string_view s, std::size_t& i)
{
	int v = 0;
	while (i < s.size() && s[i] >= '0' && s[i] <= '9')
		v = v * 10 + (s[i++] - '0');
	return v;
}

void BuildTargets(BC6HMode_t& mode)
{
	std::string_view s(mode.m_pLayout);
	std::size_t i = 0;
	while (i < s.size())
	{
		if (s[i] == ' ')
		{
			++i;
			continue;
		}
		const uint8 channel = uint8(s[i] == 'r' ? 0 : (s[i] == 'g' ? 1 : 2));
		const uint8 endpoint = uint8(s[i + 1] - '0');
		i += 3; // "x0["
		const int a = ParseNumber(s, i);
		int b = a;
		if (s[i] == ':')
		{
			++i;
			b = ParseNumber(s, i);
		}
		++i; // ']'
		// x[hi:lo] is stored from lo up; x[lo:hi] (reversed fields) from hi down.
		const int step = a >= b ? 1 : -1;
		for (int bit = b;; bit += step)
		{
			mode.m_Targets.push_back({endpoint, channel, uint8(bit)});
			if (bit == a)
				break;
		}
	}
}

struct ModeTableInit
{
	ModeTableInit()
	{
		for (BC6HMode_t& m : s_Modes)
			BuildTargets(m);
	}
} s_ModeTableInit;

int SignExtend(int v, int nBits)
{
	return (v & (1 << (nBits - 1))) ? v - (1 << nBits) : v;
}

int Unquantize(int comp, int nBits)
{
	if (nBits >= 15)
		return comp;
	if (comp == 0)
		return 0;
	if (comp == (1 << nBits) - 1)
		return 0xFFFF;
	return ((comp << 16) + 0x8000) >> nBits;
}
} // namespace

namespace ImageLoader
{
void DecodeBC6HBlockUnsigned(const uint8* pBlock, float out[16][4])
{
	BCTables::BitReader bits(pBlock);
	int modeValue = bits.Read(2);
	if (modeValue >= 2)
		modeValue |= bits.Read(3) << 2;
	const BC6HMode_t* pMode = nullptr;
	for (const BC6HMode_t& m : s_Modes)
		if (m.m_nModeValue == modeValue)
			pMode = &m;
	if (!pMode)
	{
		for (int i = 0; i < 16; ++i)
			out[i][0] = out[i][1] = out[i][2] = 0.0f, out[i][3] = 1.0f;
		return;
	}
	int ep[4][3] = {};
	for (const BitTarget_t& t : pMode->m_Targets)
		ep[t.m_nEndpoint][t.m_nChannel] |= bits.ReadBit() << t.m_nBit;
	const int partition = pMode->m_nRegions == 2 ? bits.Read(5) : 0;

	const int nEndpoints = pMode->m_nRegions * 2;
	const int mask = (1 << pMode->m_nEndpointBits) - 1;
	if (pMode->m_bTransformed)
		for (int e = 1; e < nEndpoints; ++e)
			for (int c = 0; c < 3; ++c)
				ep[e][c] = (ep[0][c] + SignExtend(ep[e][c], pMode->m_nDeltaBits[c])) & mask;
	for (int e = 0; e < nEndpoints; ++e)
		for (int c = 0; c < 3; ++c)
			ep[e][c] = Unquantize(ep[e][c], pMode->m_nEndpointBits);

	const int nIndexBits = pMode->m_nRegions == 2 ? 3 : 4;
	const int* weights = nIndexBits == 3 ? BCTables::g_Weights3 : BCTables::g_Weights4;
	for (int i = 0; i < 16; ++i)
	{
		const int nSubsets = pMode->m_nRegions;
		const int index = bits.Read(nIndexBits - (BCTables::IsAnchor(nSubsets, partition, i) ? 1 : 0));
		const int s = BCTables::Subset(nSubsets, partition, i);
		const int w = weights[index];
		for (int c = 0; c < 3; ++c)
		{
			const int v = ((64 - w) * ep[2 * s][c] + w * ep[2 * s + 1][c] + 32) >> 6;
			const uint16 h = uint16((v * 31) >> 6);
			HalfToFloatArray(&out[i][c], &h, 1);
		}
		out[i][3] = 1.0f;
	}
}
} // namespace ImageLoader
