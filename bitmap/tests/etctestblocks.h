// Blocks for the ETC encoder tests: every kind the mode searches treat apart, and a piece of a picture.
#pragma once

#include <plinth0/platform.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace etctestblocks
{
struct Block_t
{
	const char* m_pKind;
	uint8 m_Texels[16][4];
};

inline void SetTexel(Block_t& b, int t, int r, int g, int bl, int a)
{
	const int v[4] = {r, g, bl, a};
	for (int c = 0; c < 4; ++c)
		b.m_Texels[t][c] = uint8(std::clamp(v[c], 0, 255));
}

inline std::vector<Block_t> Blocks()
{
	std::vector<Block_t> blocks;
	std::mt19937 rng(1234);
	auto add = [&](const char* pKind, auto texel) {
		Block_t b{pKind, {}};
		for (int t = 0; t < 16; ++t)
		{
			int v[4];
			texel(t & 3, t >> 2, v);
			SetTexel(b, t, v[0], v[1], v[2], v[3]);
		}
		blocks.push_back(b);
	};
	// Flat, at the ends of the range and between.
	for (int level : {0, 1, 7, 8, 127, 128, 200, 248, 254, 255})
		add("flat", [&](int, int, int v[4]) { v[0] = level, v[1] = 255 - level, v[2] = level / 2, v[3] = level; });
	for (int i = 0; i < 60; ++i)
	{
		int a[3], b[3];
		for (int c = 0; c < 3; ++c)
			a[c] = int(rng() % 256), b[c] = int(rng() % 256);
		// Two colours split down, across, and as a lone texel or corner (the T and H shapes).
		add("two-colour", [&](int x, int y, int v[4]) {
			const bool bSecond = (i % 4 == 0) ? x >= 2 : (i % 4 == 1) ? y >= 2 : (i % 4 == 2) ? (x == 1 && y == 2) : (x + y < 2);
			for (int c = 0; c < 3; ++c)
				v[c] = bSecond ? b[c] : a[c];
			v[3] = 255;
		});
		// Gradients (the planar mode's blocks), steep enough to clamp for some.
		const int step = 1 + int(rng() % (i % 3 == 0 ? 80 : 12));
		add("gradient", [&](int x, int y, int v[4]) {
			for (int c = 0; c < 3; ++c)
				v[c] = a[c] + (c == 1 ? -1 : 1) * step * (x + (c == 2 ? 2 : 1) * y) / 2;
			v[3] = 255 - 17 * (x + 4 * y) / 4;
		});
		// Noise wide and tight, and squeezed against 0 and 255 where the large modifiers clamp.
		const int spread = (i % 3 == 0) ? 128 : (i % 3 == 1) ? 4 : 30;
		add("noise", [&](int, int, int v[4]) {
			for (int c = 0; c < 4; ++c)
			{
				int n = a[c % 3] + int(rng() % (2 * spread + 1)) - spread;
				if (i % 2 == 0)
					n = n < 128 ? n / 12 : 255 - (255 - n) / 12;
				v[c] = n;
			}
		});
		// A grey step of the T mode's distances around one colour, with a lone colour.
		add("grey steps", [&](int x, int y, int v[4]) {
			const int d = (i % 8) * 9 + 3, k = (x + y) % 3 - 1;
			for (int c = 0; c < 3; ++c)
				v[c] = (x == 3 && y == 3) ? b[c] : a[c] + k * d;
			v[3] = (x + y) % 2 ? 0 : 255;
		});
	}
	return blocks;
}

// A smaller piece of the benchmark's picture: smooth fields, edges, a little noise, a soft alpha ramp.
inline std::vector<Block_t> PictureBlocks(int nSize)
{
	std::vector<Block_t> blocks(std::size_t(nSize / 4) * (nSize / 4), Block_t{"picture", {}});
	uint32 s = 7;
	for (int y = 0; y < nSize; ++y)
		for (int x = 0; x < nSize; ++x)
		{
			s = s * 1664525u + 1013904223u;
			const int n = int((s >> 24) & 7) - 4;
			const float fx = x / float(nSize), fy = y / float(nSize);
			const bool bEdge = ((x / 23) + (y / 15)) % 5 == 0;
			Block_t& b = blocks[std::size_t(y / 4) * (nSize / 4) + x / 4];
			SetTexel(b, (y & 3) * 4 + (x & 3), int(200 * fx + 40 * std::sin(fy * 20)) + n + (bEdge ? 30 : 0),
				int(180 * fy + 50 * std::cos(fx * 13)) + n, int(120 + 100 * std::sin((fx + fy) * 9)) + n - (bEdge ? 40 : 0),
				int(255 * (1 - fx * fy)));
		}
	return blocks;
}

} // namespace etctestblocks
