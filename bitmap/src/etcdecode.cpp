// ETC2 RGB blocks (ETC1 individual and differential, and the T, H and planar modes) and EAC blocks.
#include <bitmap/blockdecode.h>

#include "etctables.h"

#include <algorithm>

namespace
{
using etc::kEACModifiers;
using etc::kModifiers;
const int s_ETCDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

inline uint8 Clamp255(int v)
{
	return uint8(std::clamp(v, 0, 255));
}
inline int Expand4(int v)
{
	// 17 is 255 / 15, so this repeats the nibble: 10 (0xA) gives 170 (0xAA), and 15 gives exactly
	// 255.
	return v * 17;
}
inline int Expand5(int v)
{
	// The top bits refill the empty low ones so that both ends are reached: 0 stays 0, and 31
	// gives 248 | 7 = 255.
	return (v << 3) | (v >> 2);
}
inline int Expand6(int v)
{
	return (v << 2) | (v >> 4);
}
inline int Expand7(int v)
{
	return (v << 1) | (v >> 6);
}

// The 2-bit index of texel (x, y): the index bits run down the columns.
inline int PixelIndex(const uint8* b, int x, int y)
{
	const uint32 word = (uint32(b[4]) << 24) | (uint32(b[5]) << 16) | (uint32(b[6]) << 8) | b[7];
	const int i = x * 4 + y;
	// The two halves of an index lie 16 bits apart: for texel (1, 2), i is 6, so the high bit is
	// bit 22 and the low bit is bit 6.
	return int(((word >> (16 + i)) & 1) << 1 | ((word >> i) & 1));
}

// Shared by the T and H modes. Paints may lie outside 0..255, since callers add and subtract the
// distance unclamped.
void DecodePaints(const uint8* b, const int paints[4][3], uint8 out[16][4])
{
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x)
		{
			const int* p = paints[PixelIndex(b, x, y)];
			uint8* o = out[y * 4 + x];
			o[0] = Clamp255(p[0]), o[1] = Clamp255(p[1]), o[2] = Clamp255(p[2]), o[3] = 255;
		}
}
} // namespace

namespace ImageLoader
{
void DecodeETC2RGBBlock(const uint8* b, uint8 out[16][4])
{
	const bool bDiff = (b[3] & 2) != 0;
	const bool bFlip = (b[3] & 1) != 0;
	int base[2][3];
	if (!bDiff)
	{
		for (int c = 0; c < 3; ++c)
		{
			base[0][c] = Expand4(b[c] >> 4);
			base[1][c] = Expand4(b[c] & 15);
		}
	}
	else
	{
		int v1[3], v2[3];
		for (int c = 0; c < 3; ++c)
		{
			v1[c] = b[c] >> 3;
			int d = b[c] & 7;
			// The step is 3-bit two's complement: 7 means -1 and 4 means -4. The sum must stay
			// unclamped, because a value outside 0..31 selects one of the modes below.
			v2[c] = v1[c] + (d >= 4 ? d - 8 : d);
		}
		// Test red, then green, then blue: once a channel is out of range, the later ones hold
		// that mode's payload and their sums mean nothing.
		if (v2[0] < 0 || v2[0] > 31)
		{
			// T mode.
			const int c1[3] = {Expand4(((b[0] >> 1) & 0xC) | (b[0] & 3)), Expand4(b[1] >> 4), Expand4(b[1] & 15)};
			const int c2[3] = {Expand4(b[2] >> 4), Expand4(b[2] & 15), Expand4(b[3] >> 4)};
			// Bit 1 of byte 3 is skipped because it is the differential flag: 0x0B gives 4 | 1 =
			// 5, a distance of 32.
			const int d = s_ETCDistances[((b[3] >> 1) & 6) | (b[3] & 1)];
			const int paints[4][3] = {{c1[0], c1[1], c1[2]},
				{c2[0] + d, c2[1] + d, c2[2] + d},
				{c2[0], c2[1], c2[2]},
				{c2[0] - d, c2[1] - d, c2[2] - d}};
			DecodePaints(b, paints, out);
			return;
		}
		if (v2[1] < 0 || v2[1] > 31)
		{
			// H mode.
			const int r1 = (b[0] >> 3) & 15, g1 = ((b[0] & 7) << 1) | ((b[1] >> 4) & 1);
			const int b1 = (b[1] & 8) | ((b[1] & 3) << 1) | (b[2] >> 7);
			const int r2 = (b[2] >> 3) & 15, g2 = ((b[2] & 7) << 1) | (b[3] >> 7), b2 = (b[3] >> 3) & 15;
			// The lowest bit of the distance index is not stored but follows from the order of the
			// two colours, with equal colours giving 1.
			const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
			const int d = s_ETCDistances[(b[3] & 4) | ((b[3] & 1) << 1) | order];
			const int c1[3] = {Expand4(r1), Expand4(g1), Expand4(b1)};
			const int c2[3] = {Expand4(r2), Expand4(g2), Expand4(b2)};
			const int paints[4][3] = {{c1[0] + d, c1[1] + d, c1[2] + d},
				{c1[0] - d, c1[1] - d, c1[2] - d},
				{c2[0] + d, c2[1] + d, c2[2] + d},
				{c2[0] - d, c2[1] - d, c2[2] - d}};
			DecodePaints(b, paints, out);
			return;
		}
		if (v2[2] < 0 || v2[2] > 31)
		{
			// Planar mode.
			const int ro = Expand6((b[0] >> 1) & 63);
			const int go = Expand7(((b[0] & 1) << 6) | ((b[1] >> 1) & 63));
			const int bo = Expand6(((b[1] & 1) << 5) | (((b[2] >> 3) & 3) << 3) | ((b[2] & 3) << 1) | (b[3] >> 7));
			const int rh = Expand6((((b[3] >> 2) & 31) << 1) | (b[3] & 1));
			const int gh = Expand7(b[4] >> 1);
			const int bh = Expand6(((b[4] & 1) << 5) | (b[5] >> 3));
			const int rv = Expand6(((b[5] & 7) << 3) | (b[6] >> 5));
			const int gv = Expand7(((b[6] & 31) << 2) | (b[7] >> 6));
			const int bv = Expand6(b[7] & 63);
			for (int y = 0; y < 4; ++y)
				for (int x = 0; x < 4; ++x)
				{
					uint8* o = out[y * 4 + x];
					// The origin is texel (0, 0); the other two colours sit at x = 4 and y = 4,
					// just past the block. The 2 rounds the division by 4: from 0 to 255 across, x
					// = 3 gives 767 >> 2 = 191. Slopes can add up beyond 255, hence the clamp.
					o[0] = Clamp255((x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2);
					o[1] = Clamp255((x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2);
					o[2] = Clamp255((x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2);
					o[3] = 255;
				}
			return;
		}
		for (int c = 0; c < 3; ++c)
		{
			base[0][c] = Expand5(v1[c]);
			base[1][c] = Expand5(v2[c]);
		}
	}
	const int table[2] = {b[3] >> 5, (b[3] >> 2) & 7};
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x)
		{
			const int sub = bFlip ? (y >= 2) : (x >= 2);
			const int idx = PixelIndex(b, x, y);
			const int mag = kModifiers[table[sub]][idx & 1];
			// One signed modifier moves all three channels, but each clamps on its own.
			const int mod = (idx & 2) ? -mag : mag;
			uint8* o = out[y * 4 + x];
			for (int c = 0; c < 3; ++c)
				o[c] = Clamp255(base[sub][c] + mod);
			o[3] = 255;
		}
}

void DecodeEACBlock(const uint8* b, uint8 out[16])
{
	const int base = b[0], mult = b[1] >> 4;
	const int* mods = kEACModifiers[b[1] & 15];
	uint64 bits = 0;
	for (int i = 2; i < 8; ++i)
		bits = (bits << 8) | b[i];
	for (int x = 0; x < 4; ++x)
		for (int y = 0; y < 4; ++y)
		{
			const int i = x * 4 + y;
			// Index 0 is in the top three of the 48 bits; texel (1, 2) has i = 6 and a shift of
			// 27.
			const int idx = int((bits >> (45 - 3 * i)) & 7);
			out[y * 4 + x] = Clamp255(base + mods[idx] * mult);
		}
}
} // namespace ImageLoader
