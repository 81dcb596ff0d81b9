// The ETC encoder's inner fits against the plain clamped sums they shortcut: every codeword, paint and texel summed
// one by one, the first of equal errors kept. Blocks near 0 and 255 make the large modifiers clamp.
#include <bitmap/blockdecode.h>
#include <bitmap/blockencode.h>

#include "../src/etcfit.h"
#include "../src/etctables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace
{
struct Block_t
{
	uint8 m_Texels[16][4] = {};
};

// Random blocks of several kinds: wide noise, tight noise around a colour, two colours, and each of those squeezed
// towards 0 and 255.
std::vector<Block_t> Blocks()
{
	std::mt19937 rng(99);
	std::vector<Block_t> blocks;
	for (int b = 0; b < 3000; ++b)
	{
		Block_t block;
		int centre[3];
		for (int& c : centre)
			c = int(rng() % 256);
		const int spread = (b % 3 == 0) ? 128 : (b % 3 == 1) ? 6 : 40;
		for (int t = 0; t < 16; ++t)
			for (int c = 0; c < 4; ++c)
			{
				int v = (b % 5 == 0 && t % 3 == 0) ? 255 - centre[c % 3]
												   : centre[c % 3] + int(rng() % (2 * spread + 1)) - spread;
				if (b % 4 == 0)
					v = v < 128 ? v / 10 : 255 - (255 - v) / 10;
				block.m_Texels[t][c] = uint8(std::clamp(v, 0, 255));
			}
		blocks.push_back(block);
	}
	return blocks;
}

int Modifier(int table, int idx)
{
	const int mag = etc::kModifiers[table][idx & 1];
	return (idx & 2) ? -mag : mag;
}

int PaintError(const uint8* px, const int paint[3])
{
	int err = 0;
	for (int c = 0; c < 3; ++c)
		err += (paint[c] - px[c]) * (paint[c] - px[c]);
	return err;
}

// Error and first-best index of every texel of a sub-block under one codeword.
int SubBlockErrorByHand(const uint8 tex[16][4], const int texels[8], const int base[3], int table, int idx[8])
{
	int total = 0;
	for (int k = 0; k < 8; ++k)
	{
		int best = INT_MAX;
		for (int i = 0; i < 4; ++i)
		{
			int paint[3];
			for (int c = 0; c < 3; ++c)
				paint[c] = std::clamp(base[c] + Modifier(table, i), 0, 255);
			const int err = PaintError(tex[texels[k]], paint);
			if (err < best)
				best = err, idx[k] = i;
		}
		total += best;
	}
	return total;
}

constexpr int kHalves[2][8] = {{0, 1, 4, 5, 8, 9, 12, 13}, {2, 3, 6, 7, 10, 11, 14, 15}};

struct Kernels_t
{
	const char* m_pName;
	const etc::FitKernels_t* m_pFits;
};

// The scalar kernels everywhere, the wide ones where the processor runs them.
std::vector<Kernels_t> Kernels()
{
	std::vector<Kernels_t> kernels = {{"scalar", &etc::g_ScalarFits}};
	if (etc::WideFitsSupported())
		kernels.push_back({"wide", &etc::g_WideFits});
	return kernels;
}
} // namespace

TEST(ETCFit, SubBlockFitIsTheFirstBestCodewordOfTheClampedSums)
{
	std::mt19937 rng(5);
	int nClamped = 0;
	for (const Block_t& block : Blocks())
		for (const int* texels : kHalves)
		{
			// The base near the texels, as the encoder tries it, and anywhere, clamping or not.
			int base[3];
			for (int c = 0; c < 3; ++c)
				base[c] = (rng() % 2) ? int(rng() % 256)
									  : std::clamp(block.m_Texels[texels[0]][c] + int(rng() % 9) - 4, 0, 255);
			// Codewords 2 and up clamp some channel of such a base.
			nClamped += std::min({base[0], base[1], base[2]}) < 29 || std::max({base[0], base[1], base[2]}) > 226;

			int bestTable = 0, bestErr = INT_MAX, bestIdx[8] = {};
			for (int t = 0; t < 8; ++t)
			{
				int idx[8];
				const int err = SubBlockErrorByHand(block.m_Texels, texels, base, t, idx);
				if (err < bestErr)
					bestErr = err, bestTable = t, std::copy(idx, idx + 8, bestIdx);
			}
			for (const Kernels_t& k : Kernels())
			{
				const etc::SubFit_t fit = k.m_pFits->m_pFitSubBlock(block.m_Texels, texels, base);
				ASSERT_EQ(fit.m_nError, bestErr) << k.m_pName;
				ASSERT_EQ(fit.m_nTable, bestTable) << k.m_pName;
			}

			for (int t = 0; t < 8; ++t)
			{
				int idx[8], expected[8];
				SubBlockErrorByHand(block.m_Texels, texels, base, t, expected);
				etc::SubBlockIndices(block.m_Texels, texels, base, t, idx);
				ASSERT_TRUE(std::equal(idx, idx + 8, expected)) << t;
			}
		}
	EXPECT_GT(nClamped, 1000);
}

TEST(ETCFit, TBlockErrorIsTheClampedSumOverTheNearestPaint)
{
	std::mt19937 rng(6);
	for (const Block_t& block : Blocks())
	{
		int c1[3], c2[3];
		for (int c = 0; c < 3; ++c)
			c1[c] = int(rng() % 16), c2[c] = (rng() % 2) ? int(rng() % 16) : block.m_Texels[5][c] * 15 / 255;
		const int d = etc::kModifiers[0][0] + int(rng() % 64); // from below the smallest to past the largest T distance
		int expectedIdx[16], expected = 0;
		for (int t = 0; t < 16; ++t)
		{
			int paints[4][3];
			for (int c = 0; c < 3; ++c)
				paints[0][c] = c1[c] * 17, paints[1][c] = std::min(c2[c] * 17 + d, 255), paints[2][c] = c2[c] * 17,
				paints[3][c] = std::max(c2[c] * 17 - d, 0);
			int best = INT_MAX;
			for (int k = 0; k < 4; ++k)
				if (PaintError(block.m_Texels[t], paints[k]) < best)
					best = PaintError(block.m_Texels[t], paints[k]), expectedIdx[t] = k;
			expected += best;
		}
		float channels[3][16];
		etc::SplitChannels(block.m_Texels, channels);
		for (const Kernels_t& k : Kernels())
		{
			int idx[16];
			ASSERT_EQ(k.m_pFits->m_pTBlockError(channels, c1, c2, d, idx), expected) << k.m_pName;
			ASSERT_TRUE(std::equal(idx, idx + 16, expectedIdx)) << k.m_pName;
		}
	}
}

// Every texel of an EAC block sits on the nearest (first of equal) of the eight values its base, multiplier and
// table give.
TEST(ETCFit, EACTexelsTakeTheNearestValueOfTheirBlock)
{
	for (const Block_t& block : Blocks())
	{
		uint8 values[16];
		for (int t = 0; t < 16; ++t)
			values[t] = block.m_Texels[t][0];
		uint8 enc[8];
		BlockEncode::EncodeEACBlock(values, enc);
		const int base = enc[0], mult = enc[1] >> 4, table = enc[1] & 15;
		uint64 bits = 0;
		for (int k = 0; k < 6; ++k)
			bits = (bits << 8) | enc[2 + k];
		for (int x = 0; x < 4; ++x)
			for (int y = 0; y < 4; ++y)
			{
				const int i = x * 4 + y;
				const int stored = int((bits >> (45 - 3 * i)) & 7);
				int expected = 0, best = INT_MAX;
				for (int k = 0; k < 8; ++k)
				{
					const int d = std::clamp(base + etc::kEACModifiers[table][k] * mult, 0, 255) - values[y * 4 + x];
					if (d * d < best)
						best = d * d, expected = k;
				}
				ASSERT_EQ(stored, expected) << x << "," << y;
			}
	}
}

// The encoder's rounding is std::lround over the range its means and corners take: at and beside every half and
// whole number (where a rounding helper goes wrong), and between.
TEST(ETCFit, RoundHalfAwayIsLround)
{
	std::mt19937 rng(8);
	std::uniform_real_distribution<float> anywhere(-4000.0f, 4000.0f);
	int nChecked = 0;
	auto check = [&](float x) {
		ASSERT_EQ(etc::RoundHalfAway(x), int(std::lround(x))) << x;
		++nChecked;
	};
	for (int twice = -2400; twice <= 2400; ++twice)
	{
		float x = twice * 0.5f, below = x, above = x;
		check(x);
		for (int ulp = 0; ulp < 8; ++ulp)
		{
			below = std::nextafter(below, -1e9f), above = std::nextafter(above, 1e9f);
			check(below);
			check(above);
		}
	}
	for (int i = 0; i < 200000; ++i)
		check(anywhere(rng));
	EXPECT_GT(nChecked, 270000);
}
