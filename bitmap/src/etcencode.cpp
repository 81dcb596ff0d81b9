// ETC1 colour blocks (individual and differential modes, both flips), ETC2 RGB blocks (those plus the T, H and
// planar modes, the closest kept per block) and EAC blocks.
#include <bitmap/blockencode.h>

#include <bitmap/blockdecode.h>

#include "etcfit.h"
#include "etctables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace etc
{
// The modifier of each 2-bit pixel index (bit 1: negative, bit 0: large) of each codeword.
constexpr auto kPaintModifiers = [] {
	std::array<std::array<float, 8>, 4> mods{};
	for (int idx = 0; idx < 4; ++idx)
		for (int t = 0; t < 8; ++t)
			mods[idx][t] = float((idx & 2) ? -kModifiers[t][idx & 1] : kModifiers[t][idx & 1]);
	return mods;
}();

// 2m and 3m^2 of the same modifiers.
constexpr auto kUnclampedTwice = [] {
	std::array<std::array<float, 8>, 4> terms{};
	for (int idx = 0; idx < 4; ++idx)
		for (int t = 0; t < 8; ++t)
			terms[idx][t] = 2.0f * kPaintModifiers[idx][t];
	return terms;
}();
constexpr auto kUnclampedSquares = [] {
	std::array<std::array<float, 8>, 4> terms{};
	for (int idx = 0; idx < 4; ++idx)
		for (int t = 0; t < 8; ++t)
			terms[idx][t] = 3.0f * kPaintModifiers[idx][t] * kPaintModifiers[idx][t];
	return terms;
}();

// Every codeword's error is found at once, the codewords side by side so the sums vectorise. Paint idx of codeword t
// moves channel c of the base by e = clamp(b + m) - b (m itself unless it clamps), so against a texel whose channels
// differ from the base by d its error is |d|^2 + sum(e^2) + 2 * sum(e * d). Every such sum is an integer well inside
// a float's 24 exact bits, so the float sums are the integer sums.
SubFit_t FitSubBlockScalar(const uint8 tex[16][4], const int texels[8], const int base[3])
{
	// A codeword that clamps no channel of this base moves all three by m: its sums then need only sum(d), and its
	// terms are the constants 2m and 3m^2. The large modifiers grow with the codeword, so such codewords come first;
	// each half of four is taken whole.
	const int lo = std::min({base[0], base[1], base[2]}), hi = std::max({base[0], base[1], base[2]});
	bool bHalfUnclamped[2];
	for (int h = 0; h < 2; ++h)
		bHalfUnclamped[h] = lo - kModifiers[4 * h + 3][1] >= 0 && hi + kModifiers[4 * h + 3][1] <= 255;

	float twiceMove[3][4][8]; // [channel][index][codeword]: 2e, for the halves that may clamp
	float moveSquares[4][8]; // [index][codeword]: sum of e^2, likewise
	for (int h = 0; h < 2; ++h)
	{
		if (bHalfUnclamped[h])
			continue;
		for (int idx = 0; idx < 4; ++idx)
			for (int j = 0; j < 4; ++j)
				moveSquares[idx][4 * h + j] = 0.0f;
		for (int c = 0; c < 3; ++c)
		{
			const float b = float(base[c]);
			for (int idx = 0; idx < 4; ++idx)
				for (int j = 0; j < 4; ++j)
				{
					const int t = 4 * h + j;
					const float moved = b + kPaintModifiers[idx][t];
					const float e = (moved < 0.0f ? 0.0f : moved > 255.0f ? 255.0f : moved) - b;
					twiceMove[c][idx][t] = 2.0f * e;
					moveSquares[idx][t] += e * e;
				}
		}
	}

	int sumDist2 = 0;
	float sums[8] = {};
	for (int k = 0; k < 8; ++k)
	{
		const uint8* px = tex[texels[k]];
		const int e0 = base[0] - px[0], e1 = base[1] - px[1], e2 = base[2] - px[2];
		sumDist2 += e0 * e0 + e1 * e1 + e2 * e2;
		const float d0 = float(e0), d1 = float(e1), d2 = float(e2), sum = float(e0 + e1 + e2);
		for (int h = 0; h < 2; ++h)
		{
			const int first = 4 * h;
			float best[4];
			if (bHalfUnclamped[h])
			{
				for (int j = 0; j < 4; ++j)
					best[j] = kUnclampedSquares[0][first + j] + kUnclampedTwice[0][first + j] * sum;
				for (int idx = 1; idx < 4; ++idx)
					for (int j = 0; j < 4; ++j)
					{
						const float e = kUnclampedSquares[idx][first + j] + kUnclampedTwice[idx][first + j] * sum;
						best[j] = e < best[j] ? e : best[j];
					}
			}
			else
			{
				for (int j = 0; j < 4; ++j)
				{
					const int t = first + j;
					best[j] = moveSquares[0][t] + twiceMove[0][0][t] * d0 + twiceMove[1][0][t] * d1 + twiceMove[2][0][t] * d2;
				}
				for (int idx = 1; idx < 4; ++idx)
					for (int j = 0; j < 4; ++j)
					{
						const int t = first + j;
						const float e = moveSquares[idx][t] + twiceMove[0][idx][t] * d0 + twiceMove[1][idx][t] * d1 +
							twiceMove[2][idx][t] * d2;
						best[j] = e < best[j] ? e : best[j];
					}
			}
			for (int j = 0; j < 4; ++j)
				sums[first + j] += best[j];
		}
	}

	SubFit_t fit;
	for (int t = 0; t < 8; ++t)
		if (sumDist2 + int(sums[t]) < fit.m_nError)
			fit.m_nError = sumDist2 + int(sums[t]), fit.m_nTable = t;
	return fit;
}

void SubBlockIndices(const uint8 tex[16][4], const int texels[8], const int base[3], int table, int idx[8])
{
	int moves[4][3];
	for (int i = 0; i < 4; ++i)
		for (int c = 0; c < 3; ++c)
			moves[i][c] = std::clamp(base[c] + int(kPaintModifiers[i][table]), 0, 255);
	for (int k = 0; k < 8; ++k)
	{
		int bestErr = INT32_MAX;
		for (int i = 0; i < 4; ++i)
		{
			int err = 0;
			for (int c = 0; c < 3; ++c)
			{
				const int v = moves[i][c] - tex[texels[k]][c];
				err += v * v;
			}
			if (err < bestErr)
				bestErr = err, idx[k] = i;
		}
	}
}

void SplitChannels(const uint8 tex[16][4], float channels[3][16])
{
	for (int c = 0; c < 3; ++c)
		for (int t = 0; t < 16; ++t)
			channels[c][t] = float(tex[t][c]);
}

// The sixteen texels side by side so the sums vectorise; every sum is an integer a float holds exactly.
int TBlockErrorScalar(const float channels[3][16], const int c1[3], const int c2[3], int d, int idx[16])
{
	float paints[4][3];
	for (int c = 0; c < 3; ++c)
	{
		const int a = c1[c] * 17, b = c2[c] * 17;
		paints[0][c] = float(a), paints[1][c] = float(std::min(b + d, 255)), paints[2][c] = float(b),
		paints[3][c] = float(std::max(b - d, 0));
	}
	float best[16], bestIdx[16];
	for (int t = 0; t < 16; ++t)
	{
		const float e0 = paints[0][0] - channels[0][t], e1 = paints[0][1] - channels[1][t],
					e2 = paints[0][2] - channels[2][t];
		best[t] = e0 * e0 + e1 * e1 + e2 * e2, bestIdx[t] = 0.0f;
	}
	// When c2 + d and c2 - d clamp no channel, their errors follow from c2's: |c2 - p|^2 +- 2d * sum(c2 - p) + 3d^2.
	if (std::min({c2[0], c2[1], c2[2]}) * 17 - d >= 0 && std::max({c2[0], c2[1], c2[2]}) * 17 + d <= 255)
	{
		const float twiceD = float(2 * d), square = float(3 * d * d);
		for (int t = 0; t < 16; ++t)
		{
			const float e0 = paints[2][0] - channels[0][t], e1 = paints[2][1] - channels[1][t],
						e2 = paints[2][2] - channels[2][t];
			const float centre = e0 * e0 + e1 * e1 + e2 * e2, offset = twiceD * (e0 + e1 + e2);
			const float up = centre + offset + square, down = centre - offset + square;
			bool bCloser = up < best[t];
			best[t] = bCloser ? up : best[t];
			bestIdx[t] = bCloser ? 1.0f : bestIdx[t];
			bCloser = centre < best[t];
			best[t] = bCloser ? centre : best[t];
			bestIdx[t] = bCloser ? 2.0f : bestIdx[t];
			bCloser = down < best[t];
			best[t] = bCloser ? down : best[t];
			bestIdx[t] = bCloser ? 3.0f : bestIdx[t];
		}
	}
	else
		for (int k = 1; k < 4; ++k)
			for (int t = 0; t < 16; ++t)
			{
				const float e0 = paints[k][0] - channels[0][t], e1 = paints[k][1] - channels[1][t],
							e2 = paints[k][2] - channels[2][t];
				const float err = e0 * e0 + e1 * e1 + e2 * e2;
				const bool bCloser = err < best[t];
				best[t] = bCloser ? err : best[t];
				bestIdx[t] = bCloser ? float(k) : bestIdx[t];
			}
	float sum = 0.0f;
	for (int t = 0; t < 16; ++t)
	{
		sum += best[t];
		idx[t] = int(bestIdx[t]);
	}
	return int(sum);
}

namespace
{
const bool s_bWideFits = WideFitsSupported();
}

SubFit_t FitSubBlock(const uint8 tex[16][4], const int texels[8], const int base[3])
{
	return (s_bWideFits ? g_WideFits : g_ScalarFits).m_pFitSubBlock(tex, texels, base);
}

int TBlockError(const float channels[3][16], const int c1[3], const int c2[3], int d, int idx[16])
{
	return (s_bWideFits ? g_WideFits : g_ScalarFits).m_pTBlockError(channels, c1, c2, d, idx);
}
} // namespace etc

namespace
{
using etc::kEACModifiers;
using etc::kModifiers;
using etc::SubFit_t;
using etc::FitKernels_t;
using etc::SplitChannels;

inline int Clamp255(int v)
{
	return std::clamp(v, 0, 255);
}

// Texels of sub-block s (0 or 1) under a flip, as texel numbers 4y + x.
void SubBlockTexels(bool bFlip, int s, int out[8])
{
	int n = 0;
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x)
			if ((bFlip ? (y >= 2) : (x >= 2)) == (s == 1))
				out[n++] = 4 * y + x;
}

inline int Expand4(int v)
{
	return v * 17;
}
inline int Expand5(int v)
{
	return (v << 3) | (v >> 2);
}

struct BlockFit_t
{
	bool m_bDiff = false, m_bFlip = false;
	int m_nBase[2][3] = {}; // quantised (4- or 5-bit)
	SubFit_t m_Sub[2];
	int Error() const { return m_Sub[0].m_nError == INT32_MAX || m_Sub[1].m_nError == INT32_MAX ? INT32_MAX : m_Sub[0].m_nError + m_Sub[1].m_nError; }
};

void Average(const uint8 tex[16][4], const int texels[8], float avg[3])
{
	avg[0] = avg[1] = avg[2] = 0.0f;
	for (int k = 0; k < 8; ++k)
		for (int c = 0; c < 3; ++c)
			avg[c] += tex[texels[k]][c];
	for (int c = 0; c < 3; ++c)
		avg[c] /= 8.0f;
}

// Candidates for one sub-block: each channel of the average rounded down or up to the base precision.
void FitQuantised(const FitKernels_t& fits, const uint8 tex[16][4], const int texels[8], const float avg[3], int nBits, int outQ[3], SubFit_t& outFit)
{
	const int maxQ = (1 << nBits) - 1;
	int lo[3];
	for (int c = 0; c < 3; ++c)
		lo[c] = std::clamp(int(std::floor(avg[c] * maxQ / 255.0f)), 0, maxQ);
	outFit = SubFit_t();
	for (int combo = 0; combo < 8; ++combo)
	{
		int q[3], base[3];
		for (int c = 0; c < 3; ++c)
		{
			q[c] = std::min(maxQ, lo[c] + ((combo >> c) & 1));
			base[c] = nBits == 4 ? Expand4(q[c]) : Expand5(q[c]);
		}
		const SubFit_t fit = fits.m_pFitSubBlock(tex, texels, base);
		if (fit.m_nError < outFit.m_nError)
			outFit = fit, std::copy(q, q + 3, outQ);
	}
}

void Pack(const uint8 tex[16][4], const BlockFit_t& fit, uint8 out[8])
{
	for (int c = 0; c < 3; ++c)
	{
		if (fit.m_bDiff)
		{
			const int d = fit.m_nBase[1][c] - fit.m_nBase[0][c];
			out[c] = uint8((fit.m_nBase[0][c] << 3) | (d & 7));
		}
		else
			out[c] = uint8((fit.m_nBase[0][c] << 4) | fit.m_nBase[1][c]);
	}
	out[3] = uint8((fit.m_Sub[0].m_nTable << 5) | (fit.m_Sub[1].m_nTable << 2) | (fit.m_bDiff ? 2 : 0) | (fit.m_bFlip ? 1 : 0));
	uint32 word = 0;
	for (int s = 0; s < 2; ++s)
	{
		int texels[8], base[3], indices[8];
		SubBlockTexels(fit.m_bFlip, s, texels);
		for (int c = 0; c < 3; ++c)
			base[c] = fit.m_bDiff ? Expand5(fit.m_nBase[s][c]) : Expand4(fit.m_nBase[s][c]);
		etc::SubBlockIndices(tex, texels, base, fit.m_Sub[s].m_nTable, indices);
		for (int k = 0; k < 8; ++k)
		{
			const int x = texels[k] & 3, y = texels[k] >> 2;
			const int i = x * 4 + y;
			const int idx = indices[k];
			word |= uint32(idx >> 1) << (16 + i);
			word |= uint32(idx & 1) << i;
		}
	}
	out[4] = uint8(word >> 24), out[5] = uint8(word >> 16), out[6] = uint8(word >> 8), out[7] = uint8(word);
}
const int s_ETCDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// Two groups split at the mean along the widest channel, refined by a few nearest-mean passes. Sums of whole texel
// values (and of sixteenths of them) are exact in a float, so they are kept as integers: the mean is the total / 16,
// the spread 1/16 of the sum of |16 v - total|, and v > mean is 16 v > total. Only the distances to the centres
// round, and they are summed channel by channel in the same order in every lane.
void SplitTwoGroups(const uint8 tex[16][4], int group[16], float centre[2][3])
{
	int total[3] = {};
	for (int t = 0; t < 16; ++t)
		for (int c = 0; c < 3; ++c)
			total[c] += tex[t][c];
	float mean[3];
	int spread[3] = {};
	for (int c = 0; c < 3; ++c)
	{
		mean[c] = float(total[c]) / 16.0f;
		for (int t = 0; t < 16; ++t)
			spread[c] += std::abs(16 * tex[t][c] - total[c]);
	}
	int widest = 0;
	for (int c = 1; c < 3; ++c)
		if (spread[c] > spread[widest])
			widest = c;
	for (int t = 0; t < 16; ++t)
		group[t] = 16 * tex[t][widest] > total[widest] ? 1 : 0;
#if defined(__SSE2__)
	__m128 texel[3][4];
	for (int c = 0; c < 3; ++c)
		for (int q = 0; q < 4; ++q)
			texel[c][q] = _mm_setr_ps(tex[4 * q][c], tex[4 * q + 1][c], tex[4 * q + 2][c], tex[4 * q + 3][c]);
#endif
	for (int pass = 0; pass < 4; ++pass)
	{
		int n1 = 0, sum1[3] = {};
		for (int t = 0; t < 16; ++t)
		{
			const int mask = -group[t];
			n1 += group[t];
			for (int c = 0; c < 3; ++c)
				sum1[c] += tex[t][c] & mask;
		}
		const int n[2] = {16 - n1, n1};
		for (int c = 0; c < 3; ++c)
		{
			const int sum[2] = {total[c] - sum1[c], sum1[c]};
			for (int g = 0; g < 2; ++g)
				centre[g][c] = n[g] ? float(sum[g]) / float(n[g]) : mean[c];
		}
#if defined(__SSE2__)
		for (int q = 0; q < 4; ++q)
		{
			__m128 d[2];
			for (int g = 0; g < 2; ++g)
			{
				const __m128 e0 = _mm_sub_ps(texel[0][q], _mm_set1_ps(centre[g][0])),
							 e1 = _mm_sub_ps(texel[1][q], _mm_set1_ps(centre[g][1])),
							 e2 = _mm_sub_ps(texel[2][q], _mm_set1_ps(centre[g][2]));
				d[g] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e0, e0), _mm_mul_ps(e1, e1)), _mm_mul_ps(e2, e2));
			}
			const int closer = _mm_movemask_ps(_mm_cmplt_ps(d[1], d[0]));
			for (int i = 0; i < 4; ++i)
				group[4 * q + i] = (closer >> i) & 1;
		}
#else
		for (int t = 0; t < 16; ++t)
		{
			float d[2] = {};
			for (int g = 0; g < 2; ++g)
				for (int c = 0; c < 3; ++c)
					d[g] += (tex[t][c] - centre[g][c]) * (tex[t][c] - centre[g][c]);
			group[t] = d[1] < d[0] ? 1 : 0;
		}
#endif
	}
}

// Squared error of the four paints of an H block, stopping once it reaches limit.
int HPaintsErrorScalar(const uint8 tex[16][4], const int paints[4][3], int limit, int idx[16])
{
	int err = 0;
	for (int t = 0; t < 16 && err < limit; ++t)
	{
		int e = INT32_MAX;
		for (int k = 0; k < 4; ++k)
		{
			int sum = 0;
			for (int c = 0; c < 3; ++c)
				sum += (paints[k][c] - tex[t][c]) * (paints[k][c] - tex[t][c]);
			if (sum < e)
				e = sum, idx[t] = k;
		}
		err += e;
	}
	return err;
}

// ETC2 "H" mode: two 4-bit colours, each with +d and -d. Returns the squared error and writes the block.
int EncodeHBlock(const FitKernels_t& fits, const uint8 tex[16][4], const float centre[2][3], uint8 out[8])
{
	int q[2][3];
	for (int g = 0; g < 2; ++g)
		for (int c = 0; c < 3; ++c)
			q[g][c] = std::clamp(etc::RoundHalfAway(centre[g][c] * 15.0f / 255.0f), 0, 15);

	int bestErr = INT32_MAX, bestDist = 0;
	int bestIdx[16] = {};
	bool bSwap = false;
	for (int swap = 0; swap < 2; ++swap)
	{
		const int* c1 = q[swap], *c2 = q[1 - swap];
		const int v1 = (c1[0] << 8) | (c1[1] << 4) | c1[2], v2 = (c2[0] << 8) | (c2[1] << 4) | c2[2];
		const int order = v1 >= v2 ? 1 : 0;
		for (int di = 0; di < 8; ++di)
		{
			if ((di & 1) != order)
				continue;
			const int d = s_ETCDistances[di];
			int paints[4][3];
			for (int c = 0; c < 3; ++c)
			{
				paints[0][c] = Clamp255(Expand4(c1[c]) + d), paints[1][c] = Clamp255(Expand4(c1[c]) - d);
				paints[2][c] = Clamp255(Expand4(c2[c]) + d), paints[3][c] = Clamp255(Expand4(c2[c]) - d);
			}
			int idx[16];
			const int err = fits.m_pHPaintsError(tex, paints, bestErr, idx);
			if (err < bestErr)
				bestErr = err, bestDist = di, bSwap = swap != 0, std::copy(idx, idx + 16, bestIdx);
		}
	}
	if (bestErr == INT32_MAX)
		return INT32_MAX;
	const int* c1 = q[bSwap ? 1 : 0], *c2 = q[bSwap ? 0 : 1];
	const int r1 = c1[0], g1 = c1[1], b1 = c1[2], r2 = c2[0], g2 = c2[1], b2 = c2[2];
	// Bit 7 of byte 0 keeps the red "differential" sum in range; the free bits of byte 1 push green's out of range,
	// which is what marks the block as H mode.
	const int dR = (g1 >> 1) & 7;
	out[0] = uint8((dR >= 4 ? 0x80 : 0) | (r1 << 3) | (g1 >> 1));
	const int v = 2 * (g1 & 1) + (b1 >> 3), d = 2 * ((b1 >> 2) & 1) + ((b1 >> 1) & 1);
	out[1] = uint8((v + d >= 4 ? 0xE0 : 0x04) | ((g1 & 1) << 4) | (b1 & 8) | ((b1 >> 1) & 3));
	out[2] = uint8(((b1 & 1) << 7) | (r2 << 3) | (g2 >> 1));
	out[3] = uint8(((g2 & 1) << 7) | (b2 << 3) | (bestDist & 4) | 2 | ((bestDist >> 1) & 1));
	uint32 word = 0;
	for (int t = 0; t < 16; ++t)
	{
		const int i = (t & 3) * 4 + (t >> 2);
		word |= uint32(bestIdx[t] >> 1) << (16 + i);
		word |= uint32(bestIdx[t] & 1) << i;
	}
	out[4] = uint8(word >> 24), out[5] = uint8(word >> 16), out[6] = uint8(word >> 8), out[7] = uint8(word);
	return bestErr;
}

// ETC2 "T" mode: a lone 4-bit colour and a 4-bit colour with +d and -d along grey. Starts from a two-group split
// (either group may be the lone one), then alternates nearest-paint assignment with refitting both colours.
constexpr int kMaxLoneSeeds = 6;

// The channels of a block's texels as 32-bit lanes, and their totals, for the sums of the T-mode refits.
struct TexelSums_t
{
	int m_Channels[3][16];
	int m_nTotal[3] = {};
	explicit TexelSums_t(const uint8 tex[16][4])
	{
		for (int c = 0; c < 3; ++c)
			for (int t = 0; t < 16; ++t)
				m_Channels[c][t] = tex[t][c], m_nTotal[c] += tex[t][c];
	}
};

// Per channel, the sum of the texels on the lone colour (paint 0) and the sum of the others less their offset (+d on
// paint 1, -d on paint 3), and how many are lone: the others' sum is the total less the lone sum and the offsets.
void LoneSums(const TexelSums_t& sums, const int idx[16], int d, int s1[3], int s2[3], int& n1)
{
	int nUp = 0, nDown = 0;
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1), three = _mm_set1_epi32(3);
	__m128i lone[3] = {zero, zero, zero}, counts[3] = {zero, zero, zero};
	for (int q = 0; q < 4; ++q)
	{
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(idx + 4 * q));
		const __m128i isLone = _mm_cmpeq_epi32(v, zero);
		counts[0] = _mm_sub_epi32(counts[0], isLone);
		counts[1] = _mm_sub_epi32(counts[1], _mm_cmpeq_epi32(v, one));
		counts[2] = _mm_sub_epi32(counts[2], _mm_cmpeq_epi32(v, three));
		for (int c = 0; c < 3; ++c)
			lone[c] = _mm_add_epi32(lone[c],
				_mm_and_si128(isLone, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.m_Channels[c] + 4 * q))));
	}
	auto sum = [](__m128i v) {
		v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
		v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
		return _mm_cvtsi128_si32(v);
	};
	for (int c = 0; c < 3; ++c)
		s1[c] = sum(lone[c]);
	n1 = sum(counts[0]), nUp = sum(counts[1]), nDown = sum(counts[2]);
#else
	s1[0] = s1[1] = s1[2] = 0, n1 = 0;
	for (int t = 0; t < 16; ++t)
	{
		for (int c = 0; c < 3; ++c)
			s1[c] += idx[t] == 0 ? sums.m_Channels[c][t] : 0;
		n1 += idx[t] == 0, nUp += idx[t] == 1, nDown += idx[t] == 3;
	}
#endif
	for (int c = 0; c < 3; ++c)
		s2[c] = sums.m_nTotal[c] - s1[c] - d * (nUp - nDown);
}

int EncodeTBlock(const FitKernels_t& fits, const uint8 tex[16][4], const int group[16], uint8 out[8])
{
	float channels[3][16];
	etc::SplitChannels(tex, channels);
	const TexelSums_t sums(tex);
	// Starting splits: either group of the two-way split as the lone colour, then each distinct texel colour as the
	// lone one (with the texels within half the distance to its nearest other colour), which finds a colour
	// standing apart from two or three others.
	int starts[2 + kMaxLoneSeeds][16];
	int nStarts = 0;
	for (int lone = 0; lone < 2; ++lone, ++nStarts)
		for (int t = 0; t < 16; ++t)
			starts[nStarts][t] = group[t] == lone ? 1 : 0;
	auto dist2 = [&](int a, int b) {
		int sum = 0;
		for (int c = 0; c < 3; ++c)
			sum += (tex[a][c] - tex[b][c]) * (tex[a][c] - tex[b][c]);
		return sum;
	};
	int distinct[16], nDistinct = 0;
	for (int s = 0; s < 16 && nDistinct <= kMaxLoneSeeds; ++s)
	{
		bool bSeen = false;
		for (int p = 0; p < nDistinct && !bSeen; ++p)
			bSeen = dist2(distinct[p], s) == 0;
		if (!bSeen)
			distinct[nDistinct++] = s;
	}
	// Blocks of many colours (noise, gradients) gain little from lone seeds and would pay for each of them.
	if (nDistinct > kMaxLoneSeeds)
		nDistinct = 0;
	for (int i = 0; i < nDistinct; ++i)
	{
		const int s = distinct[i];
		int nearest = INT32_MAX;
		for (int t = 0; t < 16; ++t)
			if (dist2(s, t) > 0)
				nearest = std::min(nearest, dist2(s, t));
		if (nearest == INT32_MAX)
			break; // solid block
		for (int t = 0; t < 16; ++t)
			starts[nStarts][t] = 4 * dist2(s, t) < nearest ? 1 : 0;
		bool bRepeat = false;
		for (int k = 0; k < nStarts && !bRepeat; ++k)
			bRepeat = std::equal(starts[k], starts[k] + 16, starts[nStarts]);
		nStarts += bRepeat ? 0 : 1;
	}

	int bestErr = INT32_MAX, bestDist = 0, bestC1[3] = {}, bestC2[3] = {};
	int bestIdx[16] = {};
	for (int st = 0; st < nStarts; ++st)
		for (int di = 0; di < 8; ++di)
		{
			const int d = s_ETCDistances[di];
			// Paint of each texel: 0 for the lone colour, else 2 (c2) to start.
			int idx[16];
			for (int t = 0; t < 16; ++t)
				idx[t] = starts[st][t] ? 0 : 2;
			for (int pass = 0; pass < 3; ++pass)
			{
				// Integer sums, so they are the float sums of the same terms (all far inside a float's exact range).
				int s1[3], s2[3], n1;
				LoneSums(sums, idx, d, s1, s2, n1);
				const int n2 = 16 - n1;
				int c1[3], c2[3];
				for (int c = 0; c < 3; ++c)
				{
					const float f1 = float(s1[c]), f2 = float(s2[c]);
					const float m1 = n1 ? f1 / n1 : f2 / std::max(n2, 1), m2 = n2 ? f2 / n2 : m1;
					c1[c] = std::clamp(etc::RoundHalfAway(m1 * 15.0f / 255.0f), 0, 15);
					c2[c] = std::clamp(etc::RoundHalfAway(m2 * 15.0f / 255.0f), 0, 15);
				}
				int newIdx[16];
				const int err = fits.m_pTBlockError(channels, c1, c2, d, newIdx);
				if (err < bestErr)
				{
					bestErr = err, bestDist = di;
					std::copy(c1, c1 + 3, bestC1), std::copy(c2, c2 + 3, bestC2), std::copy(newIdx, newIdx + 16, bestIdx);
				}
				if (std::equal(newIdx, newIdx + 16, idx))
					break;
				std::copy(newIdx, newIdx + 16, idx);
			}
		}
	if (bestErr == INT32_MAX)
		return INT32_MAX;
	// Rounding each channel alone to its best neighbour catches what the mean rounding misses.
	for (int pass = 0; pass < 2 && bestErr > 0; ++pass)
		for (int k = 0; k < 6; ++k)
			for (int step = -1; step <= 1; step += 2)
			{
				int* q = k < 3 ? &bestC1[k] : &bestC2[k - 3];
				const int keep = *q;
				*q = std::clamp(keep + step, 0, 15);
				int idx[16];
				const int err = fits.m_pTBlockError(channels, bestC1, bestC2, s_ETCDistances[bestDist], idx);
				if (err < bestErr)
					bestErr = err, std::copy(idx, idx + 16, bestIdx);
				else
					*q = keep;
			}
	const int r1 = bestC1[0];
	// The free bits of byte 0 push red's "differential" sum out of range, which marks the block as T mode.
	const int hi = r1 >> 2, lo = r1 & 3;
	out[0] = uint8((hi + lo >= 4 ? 0xE0 : 0x04) | (hi << 3) | lo);
	out[1] = uint8((bestC1[1] << 4) | bestC1[2]);
	out[2] = uint8((bestC2[0] << 4) | bestC2[1]);
	out[3] = uint8((bestC2[2] << 4) | ((bestDist >> 1) << 2) | 2 | (bestDist & 1));
	uint32 word = 0;
	for (int t = 0; t < 16; ++t)
	{
		const int i = (t & 3) * 4 + (t >> 2);
		word |= uint32(bestIdx[t] >> 1) << (16 + i);
		word |= uint32(bestIdx[t] & 1) << i;
	}
	out[4] = uint8(word >> 24), out[5] = uint8(word >> 16), out[6] = uint8(word >> 8), out[7] = uint8(word);
	return bestErr;
}

inline int Expand6(int v)
{
	return (v << 2) | (v >> 4);
}
inline int Expand7(int v)
{
	return (v << 1) | (v >> 6);
}

// Packs a planar block: origin, horizontal and vertical colours at 6, 7, 6 bits.
void PackPlanar(const int o[3], const int h[3], const int v[3], uint8 out[8])
{
	// Bits 7 of bytes 0 and 1 keep red's and green's "differential" sums in range; the free bits of byte 2 push
	// blue's out of range, which marks the block as planar.
	const int dR = ((o[0] & 3) << 1) | (o[1] >> 6), dG = ((o[1] & 3) << 1) | (o[2] >> 5);
	out[0] = uint8((dR >= 4 ? 0x80 : 0) | (o[0] << 1) | (o[1] >> 6));
	out[1] = uint8((dG >= 4 ? 0x80 : 0) | ((o[1] & 63) << 1) | (o[2] >> 5));
	const int bv = 2 * ((o[2] >> 4) & 1) + ((o[2] >> 3) & 1), bd = 2 * ((o[2] >> 2) & 1) + ((o[2] >> 1) & 1);
	out[2] = uint8((bv + bd >= 4 ? 0xE0 : 0x04) | (((o[2] >> 3) & 3) << 3) | ((o[2] >> 1) & 3));
	out[3] = uint8(((o[2] & 1) << 7) | ((h[0] >> 1) << 2) | 2 | (h[0] & 1));
	out[4] = uint8((h[1] << 1) | (h[2] >> 5));
	out[5] = uint8(((h[2] & 31) << 3) | (v[0] >> 3));
	out[6] = uint8(((v[0] & 7) << 5) | (v[1] >> 2));
	out[7] = uint8(((v[1] & 3) << 6) | v[2]);
}

// Squared error of one channel of a planar block; the channels' errors are independent, so the corner search
// below recomputes only the channel it moves.
int PlanarChannelErrorScalar(const uint8 tex[16][4], int c, int oq, int hq, int vq)
{
	const int oc = c == 1 ? Expand7(oq) : Expand6(oq);
	const int hc = c == 1 ? Expand7(hq) : Expand6(hq);
	const int vc = c == 1 ? Expand7(vq) : Expand6(vq);
	int err = 0;
	for (int t = 0; t < 16; ++t)
	{
		const int x = t & 3, y = t >> 2;
		const int d = Clamp255((x * (hc - oc) + y * (vc - oc) + 4 * oc + 2) >> 2) - tex[t][c];
		err += d * d;
	}
	return err;
}

// ETC2 planar mode: a least-squares plane per channel, then a +-1 search on each quantised corner.
int EncodePlanarBlock(const FitKernels_t& fits, const uint8 tex[16][4], uint8 out[8])
{
	int q[3][3]; // [corner O, H, V][channel]
	for (int c = 0; c < 3; ++c)
	{
		float mean = 0, sx = 0, sy = 0;
		for (int t = 0; t < 16; ++t)
		{
			const float x = float(t & 3) - 1.5f, y = float(t >> 2) - 1.5f;
			mean += tex[t][c] / 16.0f, sx += x * tex[t][c], sy += y * tex[t][c];
		}
		const float bx = sx / 20.0f, by = sy / 20.0f, a = mean - 1.5f * bx - 1.5f * by;
		const float maxQ = c == 1 ? 127.0f : 63.0f;
		const float corner[3] = {a, a + 4 * bx, a + 4 * by};
		for (int k = 0; k < 3; ++k)
			q[k][c] = std::clamp(etc::RoundHalfAway(corner[k] * maxQ / 255.0f), 0, int(maxQ));
	}
	int channelErr[3];
	for (int c = 0; c < 3; ++c)
		channelErr[c] = fits.m_pPlanarChannelError(tex, c, q[0][c], q[1][c], q[2][c]);
	int best = channelErr[0] + channelErr[1] + channelErr[2];
	for (int pass = 0; pass < 2 && best > 0; ++pass)
		for (int k = 0; k < 3; ++k)
			for (int c = 0; c < 3; ++c)
				for (int step = -1; step <= 1; step += 2)
				{
					const int keep = q[k][c];
					q[k][c] = std::clamp(keep + step, 0, c == 1 ? 127 : 63);
					const int moved = fits.m_pPlanarChannelError(tex, c, q[0][c], q[1][c], q[2][c]);
					const int err = best - channelErr[c] + moved;
					if (err < best)
						best = err, channelErr[c] = moved;
					else
						q[k][c] = keep;
				}
	PackPlanar(q[0], q[1], q[2], out);
	return best;
}

int BlockError(const uint8 tex[16][4], const uint8 block[8])
{
	uint8 dec[16][4];
	ImageLoader::DecodeETC2RGBBlock(block, dec);
	int err = 0;
	for (int t = 0; t < 16; ++t)
		for (int c = 0; c < 3; ++c)
			err += (dec[t][c] - tex[t][c]) * (dec[t][c] - tex[t][c]);
	return err;
}
} // namespace

namespace etc
{
void EncodeETC2RGBBlock(const FitKernels_t& fits, const uint8 texels[16][4], uint8 out[8])
{
	EncodeETC1Block(fits, texels, out);
	const int etc1Err = BlockError(texels, out);
	if (etc1Err == 0)
		return;
	int bestErr = etc1Err;
	uint8 candidate[8];
	int group[16];
	float centre[2][3];
	SplitTwoGroups(texels, group, centre);
	if (EncodeHBlock(fits, texels, centre, candidate) < bestErr)
	{
		const int err = BlockError(texels, candidate);
		if (err < bestErr)
			bestErr = err, std::memcpy(out, candidate, 8);
	}
	if (EncodeTBlock(fits, texels, group, candidate) < bestErr)
	{
		const int err = BlockError(texels, candidate);
		if (err < bestErr)
			bestErr = err, std::memcpy(out, candidate, 8);
	}
	if (EncodePlanarBlock(fits, texels, candidate) < bestErr)
	{
		const int err = BlockError(texels, candidate);
		if (err < bestErr)
			std::memcpy(out, candidate, 8);
	}
}

void EncodeETC1Block(const FitKernels_t& fits, const uint8 texels[16][4], uint8 out[8])
{
	BlockFit_t best;
	for (int flip = 0; flip < 2; ++flip)
	{
		int sub[2][8];
		float avg[2][3];
		for (int s = 0; s < 2; ++s)
		{
			SubBlockTexels(flip != 0, s, sub[s]);
			Average(texels, sub[s], avg[s]);
		}
		// Individual: two independent 4-bit colours.
		BlockFit_t ind;
		ind.m_bFlip = flip != 0;
		for (int s = 0; s < 2; ++s)
			FitQuantised(fits, texels, sub[s], avg[s], 4, ind.m_nBase[s], ind.m_Sub[s]);
		if (ind.Error() < best.Error())
			best = ind;

		// Differential: a 5-bit colour and a 3-bit signed step to the second.
		BlockFit_t diff;
		diff.m_bDiff = true;
		diff.m_bFlip = flip != 0;
		FitQuantised(fits, texels, sub[0], avg[0], 5, diff.m_nBase[0], diff.m_Sub[0]);
		int lo1[3];
		for (int c = 0; c < 3; ++c)
			lo1[c] = int(std::floor(avg[1][c] * 31.0f / 255.0f));
		for (int combo = 0; combo < 8; ++combo)
		{
			int q1[3], base[3];
			bool bFits = true;
			for (int c = 0; c < 3; ++c)
			{
				q1[c] = std::clamp(lo1[c] + ((combo >> c) & 1), diff.m_nBase[0][c] - 4, diff.m_nBase[0][c] + 3);
				bFits = bFits && q1[c] >= 0 && q1[c] <= 31;
				base[c] = Expand5(std::clamp(q1[c], 0, 31));
			}
			if (!bFits)
				continue;
			const SubFit_t fit = fits.m_pFitSubBlock(texels, sub[1], base);
			if (fit.m_nError < diff.m_Sub[1].m_nError)
				diff.m_Sub[1] = fit, std::copy(q1, q1 + 3, diff.m_nBase[1]);
		}
		if (diff.Error() < best.Error())
			best = diff;
	}
	Pack(texels, best, out);
}
} // namespace etc

namespace BlockEncode
{
void EncodeEACBlock(const uint8 values[16], uint8 out[8])
{
	int vMin = 255, vMax = 0;
	for (int i = 0; i < 16; ++i)
		vMin = std::min<int>(vMin, values[i]), vMax = std::max<int>(vMax, values[i]);

	// The sixteen texels side by side so the sums vectorise; every sum is an integer a float holds exactly.
	float texel[16];
	for (int i = 0; i < 16; ++i)
		texel[i] = float(values[i]);
	int bestErr = INT32_MAX, bestBase = vMin, bestMult = 0, bestTable = 0;
	auto evaluate = [&](int base, int mult, int table) {
		float paint[8];
		for (int k = 0; k < 8; ++k)
			paint[k] = float(Clamp255(base + kEACModifiers[table][k] * mult));
		// Four texels at a time, stopping once the sum is no better than the best so far.
		float sum = 0.0f;
		for (int i0 = 0; i0 < 16 && int(sum) < bestErr; i0 += 4)
		{
			float best[4];
			for (int i = 0; i < 4; ++i)
			{
				const float d = paint[0] - texel[i0 + i];
				best[i] = d * d;
			}
			for (int k = 1; k < 8; ++k)
				for (int i = 0; i < 4; ++i)
				{
					const float d = paint[k] - texel[i0 + i];
					best[i] = d * d < best[i] ? d * d : best[i];
				}
			sum += (best[0] + best[1]) + (best[2] + best[3]);
		}
		if (int(sum) < bestErr)
			bestErr = int(sum), bestBase = base, bestMult = mult, bestTable = table;
	};
	if (vMin == vMax)
		evaluate(vMin, 0, 13); // multiplier 0: every texel is the base
	for (int table = 0; table < 16 && bestErr > 0; ++table)
	{
		const int* mods = kEACModifiers[table];
		const int modMin = *std::min_element(mods, mods + 8), modMax = *std::max_element(mods, mods + 8);
		const float mult = float(vMax - vMin) / float(modMax - modMin);
		const int m0 = std::max(1, int(mult));
		for (int m = std::max(1, m0 - 1); m <= std::min(15, m0 + 2); ++m)
		{
			const int centre = etc::RoundHalfAway(vMin - modMin * m - (float(modMax - modMin) * m - float(vMax - vMin)) * 0.5f);
			for (int b = centre - 2; b <= centre + 2; ++b)
				evaluate(std::clamp(b, 0, 255), m, table);
		}
	}
	int bestIdx[16];
	for (int i = 0; i < 16; ++i)
	{
		int e = INT32_MAX;
		for (int k = 0; k < 8; ++k)
		{
			const int d = Clamp255(bestBase + kEACModifiers[bestTable][k] * bestMult) - values[i];
			if (d * d < e)
				e = d * d, bestIdx[i] = k;
		}
	}
	out[0] = uint8(bestBase);
	out[1] = uint8((bestMult << 4) | bestTable);
	uint64 bits = 0;
	for (int x = 0; x < 4; ++x)
		for (int y = 0; y < 4; ++y)
		{
			const int i = x * 4 + y;
			bits |= uint64(bestIdx[y * 4 + x]) << (45 - 3 * i);
		}
	for (int k = 0; k < 6; ++k)
		out[2 + k] = uint8(bits >> (40 - 8 * k));
}

void EncodeETC2RGBBlock(const uint8 texels[16][4], uint8 out[8])
{
	etc::EncodeETC2RGBBlock(etc::s_bWideFits ? etc::g_WideFits : etc::g_ScalarFits, texels, out);
}

void EncodeETC1Block(const uint8 texels[16][4], uint8 out[8])
{
	etc::EncodeETC1Block(etc::s_bWideFits ? etc::g_WideFits : etc::g_ScalarFits, texels, out);
}
} // namespace BlockEncode

namespace etc
{
const FitKernels_t g_ScalarFits = {FitSubBlockScalar, TBlockErrorScalar, HPaintsErrorScalar, PlanarChannelErrorScalar};
#if defined(__x86_64__) || defined(__i386__)
const FitKernels_t g_WideFits = {FitSubBlockWide, TBlockErrorWide, HPaintsErrorWide, PlanarChannelErrorWide};
#else
const FitKernels_t g_WideFits = g_ScalarFits; // never chosen: WideFitsSupported() is false
#endif
} // namespace etc
