// Unsigned BC6H encoding: mode 11 (one region, two 10-bit endpoints stored whole, 4-bit indices) and the two-region
// modes (four endpoints, stored whole or as deltas from the first, 3-bit indices, one of 32 shapes). The fit works on
// the half-float bit patterns, which the format interpolates in, so error is measured where the decoder works.
#include <bitmap/blockencode.h>

#include "bcbitwriter.h"
#include "bcpartitions.h"
#include "principalaxis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
using BCTables::g_Weights3;
using BCTables::g_Weights4;

constexpr int MAX_HALF = 0x7BFF; // largest finite half

// The value of half bits 0..MAX_HALF: shifted into a float's place, then scaled by 2^(127 - 15); exact for subnormal
// halves too.
inline float HalfValue(int h)
{
	return std::bit_cast<float>(uint32(h) << 13) * 0x1p112f;
}

// Largest difference in value of one channel of one texel between the texels and their palette entries (half bits).
template <int NUM_ENTRIES>
float WorstTexel(const int tex[16][3], const int (&palette)[NUM_ENTRIES][3], const uint8 index[16])
{
	float worst = 0.0f;
	for (int t = 0; t < 16; ++t)
		for (int c = 0; c < 3; ++c)
			worst = std::max(worst, std::fabs(HalfValue(palette[index[t]][c]) - HalfValue(tex[t][c])));
	return worst;
}

struct Mode11Fit_t
{
	int m_nQ[2][3] = {};
	uint8 m_Index[16] = {};
	int64 m_nError = INT64_MAX;
	float m_flWorst = INFINITY; // largest difference of one channel of one texel, in value
};

// The decoder's unquantisation of a 10-bit endpoint.
inline int Unquantize(int q)
{
	if (q == 0)
		return 0;
	if (q == 1023)
		return 0xFFFF;
	return ((q << 16) + 0x8000) >> 10;
}

// Half bits that the decoder produces between two unquantised endpoints.
inline int Decoded(int u0, int u1, int w)
{
	return ((((64 - w) * u0 + w * u1 + 32) >> 6) * 31) >> 6;
}

int QuantizeToHalf(float h)
{
	int best = 0, bestErr = INT32_MAX;
	const int guess = int(std::lround((h - 15.0f) / 31.0f));
	for (int q = std::max(0, guess - 1); q <= std::min(1023, guess + 1); ++q)
	{
		const int err = std::abs(Decoded(Unquantize(q), 0, 0) - int(std::lround(h)));
		if (err < bestErr)
			bestErr = err, best = q;
	}
	return best;
}

int64 AssignIndices(const int tex[16][3], Mode11Fit_t& fit)
{
	int palette[16][3];
	for (int c = 0; c < 3; ++c)
	{
		const int u0 = Unquantize(fit.m_nQ[0][c]), u1 = Unquantize(fit.m_nQ[1][c]);
		for (int i = 0; i < 16; ++i)
			palette[i][c] = Decoded(u0, u1, g_Weights4[i]);
	}
	int64 total = 0;
	for (int t = 0; t < 16; ++t)
	{
		int64 best = INT64_MAX;
		int bestIndex = 0;
		for (int i = 0; i < 16; ++i)
		{
			int64 err = 0;
			for (int c = 0; c < 3; ++c)
			{
				const int64 d = palette[i][c] - tex[t][c];
				err += d * d;
			}
			if (err < best)
				best = err, bestIndex = i;
		}
		fit.m_Index[t] = uint8(bestIndex);
		total += best;
	}
	fit.m_nError = total;
	fit.m_flWorst = WorstTexel(tex, palette, fit.m_Index);
	return total;
}

void TryEndpoints(const int tex[16][3], const float e[2][3], Mode11Fit_t& best)
{
	Mode11Fit_t fit;
	for (int k = 0; k < 2; ++k)
		for (int c = 0; c < 3; ++c)
			fit.m_nQ[k][c] = QuantizeToHalf(std::clamp(e[k][c], 0.0f, float(MAX_HALF)));
	if (AssignIndices(tex, fit) < best.m_nError)
		best = fit;
}

void FitSolid(const int colour[3], Mode11Fit_t& best)
{
	for (int i = 0; i < 16; ++i)
	{
		Mode11Fit_t fit;
		int64 err = 0;
		for (int c = 0; c < 3; ++c)
		{
			const int guess = QuantizeToHalf(float(colour[c]));
			int bestErr = INT32_MAX;
			for (int q0 = std::max(0, guess - 2); q0 <= std::min(1023, guess + 2); ++q0)
				for (int q1 = std::max(0, guess - 2); q1 <= std::min(1023, guess + 2); ++q1)
				{
					const int d = std::abs(Decoded(Unquantize(q0), Unquantize(q1), g_Weights4[i]) - colour[c]);
					if (d < bestErr)
						bestErr = d, fit.m_nQ[0][c] = q0, fit.m_nQ[1][c] = q1;
				}
			err += int64(bestErr) * bestErr;
		}
		if (err < best.m_nError)
		{
			std::memset(fit.m_Index, i, 16);
			fit.m_nError = err;
			fit.m_flWorst = 0.0f;
			for (int c = 0; c < 3; ++c)
			{
				const int entry = Decoded(Unquantize(fit.m_nQ[0][c]), Unquantize(fit.m_nQ[1][c]), g_Weights4[i]);
				fit.m_flWorst = std::max(fit.m_flWorst, std::fabs(HalfValue(entry) - HalfValue(colour[c])));
			}
			best = fit;
			if (err == 0)
				return;
		}
	}
}

void LineFit(const int tex[16][3], const BlockEncode::BC6HParams_t& params, Mode11Fit_t& best)
{
	float mean[3] = {};
	for (int t = 0; t < 16; ++t)
		for (int c = 0; c < 3; ++c)
			mean[c] += float(tex[t][c]);
	for (float& m : mean)
		m /= 16.0f;
	float cov[3][3] = {};
	for (int t = 0; t < 16; ++t)
		for (int a = 0; a < 3; ++a)
			for (int b = 0; b < 3; ++b)
				cov[a][b] += (tex[t][a] - mean[a]) * (tex[t][b] - mean[b]);
	float axis[3];
	PowerIterateAxis(cov, 8, axis);
	float tMin = 0.0f, tMax = 0.0f;
	for (int t = 0; t < 16; ++t)
	{
		float s = 0.0f;
		for (int c = 0; c < 3; ++c)
			s += (tex[t][c] - mean[c]) * axis[c];
		tMin = std::min(tMin, s), tMax = std::max(tMax, s);
	}
	float e[2][3];
	for (int c = 0; c < 3; ++c)
		e[0][c] = mean[c] + tMin * axis[c], e[1][c] = mean[c] + tMax * axis[c];
	TryEndpoints(tex, e, best);

	for (int pass = 0; pass < params.m_nRefinePasses; ++pass)
	{
		float aa = 0, ab = 0, bb = 0, ax[3] = {}, bx[3] = {};
		for (int t = 0; t < 16; ++t)
		{
			const float w1 = g_Weights4[best.m_Index[t]] / 64.0f, w0 = 1.0f - w1;
			aa += w0 * w0, ab += w0 * w1, bb += w1 * w1;
			for (int c = 0; c < 3; ++c)
				ax[c] += w0 * float(tex[t][c]), bx[c] += w1 * float(tex[t][c]);
		}
		const float det = aa * bb - ab * ab;
		if (std::fabs(det) < 1e-6f)
			break;
		for (int c = 0; c < 3; ++c)
		{
			e[0][c] = (ax[c] * bb - bx[c] * ab) / det;
			e[1][c] = (bx[c] * aa - ax[c] * ab) / det;
		}
		const int64 before = best.m_nError;
		TryEndpoints(tex, e, best);
		if (best.m_nError >= before)
			break;
	}

	// Coordinate search on the quantised endpoints.
	for (int step = 1; step <= params.m_nEndpointSearch; ++step)
		for (int k = 0; k < 2; ++k)
			for (int c = 0; c < 3; ++c)
				for (int sign = -1; sign <= 1; sign += 2)
				{
					Mode11Fit_t fit = best;
					fit.m_nQ[k][c] = std::clamp(best.m_nQ[k][c] + sign * step, 0, 1023);
					if (AssignIndices(tex, fit) < best.m_nError)
						best = fit;
				}
}

// ---- Two regions ----

struct TwoRegionMode_t
{
	int m_nModeValue; // the block's first two (values 0, 1) or five bits
	bool m_bTransformed; // endpoints 1-3 stored as signed deltas from endpoint 0
	int m_nEndpointBits;
	int m_nDeltaBits[3];
	const char* m_pLayout; // fields in stream order; x[a:b] holds bits b up to a of endpoint x's channel
};

const TwoRegionMode_t s_TwoRegionModes[] = {
	{0x00, true, 10, {5, 5, 5},
		"g2[4] b2[4] b3[4] r0[9:0] g0[9:0] b0[9:0] r1[4:0] g3[4] g2[3:0] g1[4:0] b3[0] g3[3:0] b1[4:0] b3[1] b2[3:0] "
		"r2[4:0] b3[2] r3[4:0] b3[3]"},
	{0x01, true, 7, {6, 6, 6},
		"g2[5] g3[4] g3[5] r0[6:0] b3[0] b3[1] b2[4] g0[6:0] b2[5] b3[2] g2[4] b0[6:0] b3[3] b3[5] b3[4] r1[5:0] "
		"g2[3:0] g1[5:0] g3[3:0] b1[5:0] b2[3:0] r2[5:0] r3[5:0]"},
	{0x02, true, 11, {5, 4, 4},
		"r0[9:0] g0[9:0] b0[9:0] r1[4:0] r0[10] g2[3:0] g1[3:0] g0[10] b3[0] g3[3:0] b1[3:0] b0[10] b3[1] b2[3:0] "
		"r2[4:0] b3[2] r3[4:0] b3[3]"},
	{0x06, true, 11, {4, 5, 4},
		"r0[9:0] g0[9:0] b0[9:0] r1[3:0] r0[10] g3[4] g2[3:0] g1[4:0] g0[10] g3[3:0] b1[3:0] b0[10] b3[1] b2[3:0] "
		"r2[3:0] b3[0] b3[2] r3[3:0] g2[4] b3[3]"},
	{0x0a, true, 11, {4, 4, 5},
		"r0[9:0] g0[9:0] b0[9:0] r1[3:0] r0[10] b2[4] g2[3:0] g1[3:0] g0[10] b3[0] g3[3:0] b1[4:0] b0[10] b2[3:0] "
		"r2[3:0] b3[1] b3[2] r3[3:0] b3[4] b3[3]"},
	{0x0e, true, 9, {5, 5, 5},
		"r0[8:0] b2[4] g0[8:0] g2[4] b0[8:0] b3[4] r1[4:0] g3[4] g2[3:0] g1[4:0] b3[0] g3[3:0] b1[4:0] b3[1] "
		"b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]"},
	{0x12, true, 8, {6, 5, 5},
		"r0[7:0] g3[4] b2[4] g0[7:0] b3[2] g2[4] b0[7:0] b3[3] b3[4] r1[5:0] g2[3:0] g1[4:0] b3[0] g3[3:0] b1[4:0] "
		"b3[1] b2[3:0] r2[5:0] r3[5:0]"},
	{0x16, true, 8, {5, 6, 5},
		"r0[7:0] b3[0] b2[4] g0[7:0] g2[5] g2[4] b0[7:0] g3[5] b3[4] r1[4:0] g3[4] g2[3:0] g1[5:0] g3[3:0] b1[4:0] "
		"b3[1] b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]"},
	{0x1a, true, 8, {5, 5, 6},
		"r0[7:0] b3[1] b2[4] g0[7:0] b2[5] g2[4] b0[7:0] b3[5] b3[4] r1[4:0] g3[4] g2[3:0] g1[4:0] b3[0] g3[3:0] "
		"b1[5:0] b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]"},
	{0x1e, false, 6, {6, 6, 6},
		"r0[5:0] g3[4] b3[0] b3[1] b2[4] g0[5:0] g2[5] b2[5] b3[2] g2[4] b0[5:0] g3[5] b3[3] b3[5] b3[4] r1[5:0] "
		"g2[3:0] g1[5:0] g3[3:0] b1[5:0] b2[3:0] r2[5:0] r3[5:0]"},
};
constexpr int NUM_TWO_REGION_MODES = int(sizeof(s_TwoRegionModes) / sizeof(s_TwoRegionModes[0]));

// Writes the endpoint fields of a layout: value[e][c] holds what is stored for endpoint e, channel c.
void WriteLayout(BCTables::BitWriter& bits, const char* pLayout, const int value[4][3])
{
	for (const char* p = pLayout; *p;)
	{
		if (*p == ' ')
		{
			++p;
			continue;
		}
		const int c = *p == 'r' ? 0 : (*p == 'g' ? 1 : 2), e = p[1] - '0';
		p += 3; // "x0["
		int hi = 0;
		while (*p >= '0' && *p <= '9')
			hi = hi * 10 + (*p++ - '0');
		int lo = hi;
		if (*p == ':')
		{
			lo = 0, ++p;
			while (*p >= '0' && *p <= '9')
				lo = lo * 10 + (*p++ - '0');
		}
		++p; // ']'
		for (int b = lo; b <= hi; ++b)
			bits.Write(uint32(value[e][c] >> b) & 1, 1);
	}
}

inline int UnquantizeBits(int q, int nBits)
{
	if (q == 0)
		return 0;
	if (q == (1 << nBits) - 1)
		return 0xFFFF;
	return ((q << 16) + 0x8000) >> nBits;
}

int QuantizeToHalfBits(float h, int nBits)
{
	const int maxQ = (1 << nBits) - 1;
	const int guess = int(std::lround(h * (64.0f / 31.0f) * float(1 << nBits) / 65536.0f));
	int best = 0, bestErr = INT32_MAX;
	for (int q = std::max(0, guess - 1); q <= std::min(maxQ, guess + 1); ++q)
	{
		const int err = std::abs(Decoded(UnquantizeBits(q, nBits), 0, 0) - int(std::lround(h)));
		if (err < bestErr)
			bestErr = err, best = q;
	}
	return best;
}

struct TwoRegionFit_t
{
	int m_nPartition = 0;
	int m_nMode = 0;
	int m_nQ[4][3] = {}; // whole quantised endpoints (deltas are taken when writing)
	uint8 m_Index[16] = {};
	int64 m_nError = INT64_MAX;
	float m_flWorst = INFINITY; // largest difference of one channel of one texel, in value
};

// The two-region fits are ranked under a bound on the worst texel (mode 11's): a fit within it beats any fit past it,
// then the lower total wins. The total alone, in half-float bits, weighs a step near 0 as much as one near 1, so it
// would let a bright texel go far off in value where dark ones come closer.
inline bool Closer(const TwoRegionFit_t& a, const TwoRegionFit_t& b, float flWorstBound)
{
	const bool bWithinA = a.m_flWorst <= flWorstBound, bWithinB = b.m_flWorst <= flWorstBound;
	if (bWithinA != bWithinB)
		return bWithinA;
	return a.m_nError < b.m_nError;
}

// The stored deltas of a transformed mode must fit their signed widths.
bool DeltasFit(const TwoRegionFit_t& fit)
{
	const TwoRegionMode_t& m = s_TwoRegionModes[fit.m_nMode];
	if (!m.m_bTransformed)
		return true;
	for (int e = 1; e < 4; ++e)
		for (int c = 0; c < 3; ++c)
		{
			const int d = fit.m_nQ[e][c] - fit.m_nQ[0][c], half = 1 << (m.m_nDeltaBits[c] - 1);
			if (d < -half || d >= half)
				return false;
		}
	return true;
}

// Nearest palette entry per texel; then each region's anchor gets an index below 4 by swapping that region's
// endpoints. Returns the error, or INT64_MAX where the swap leaves a delta out of range.
int64 AssignTwoRegion(const int tex[16][3], TwoRegionFit_t& fit)
{
	const int nBits = s_TwoRegionModes[fit.m_nMode].m_nEndpointBits;
	int palette[2][8][3];
	for (int s = 0; s < 2; ++s)
		for (int c = 0; c < 3; ++c)
		{
			const int u0 = UnquantizeBits(fit.m_nQ[2 * s][c], nBits), u1 = UnquantizeBits(fit.m_nQ[2 * s + 1][c], nBits);
			for (int i = 0; i < 8; ++i)
				palette[s][i][c] = Decoded(u0, u1, g_Weights3[i]);
		}
	int64 total = 0;
	for (int t = 0; t < 16; ++t)
	{
		const int s = BCTables::Subset(2, fit.m_nPartition, t);
		int64 best = INT64_MAX;
		int bestIndex = 0;
		for (int i = 0; i < 8; ++i)
		{
			int64 err = 0;
			for (int c = 0; c < 3; ++c)
			{
				const int64 d = palette[s][i][c] - tex[t][c];
				err += d * d;
			}
			if (err < best)
				best = err, bestIndex = i;
		}
		fit.m_Index[t] = uint8(bestIndex);
		total += best;
	}
	float worst = 0.0f;
	for (int t = 0; t < 16; ++t)
		for (int c = 0; c < 3; ++c)
		{
			const int entry = palette[BCTables::Subset(2, fit.m_nPartition, t)][fit.m_Index[t]][c];
			worst = std::max(worst, std::fabs(HalfValue(entry) - HalfValue(tex[t][c])));
		}
	const int anchors[2] = {0, BCTables::g_Anchor2Of2[fit.m_nPartition]};
	for (int s = 0; s < 2; ++s)
		if (fit.m_Index[anchors[s]] >= 4)
		{
			for (int c = 0; c < 3; ++c)
				std::swap(fit.m_nQ[2 * s][c], fit.m_nQ[2 * s + 1][c]);
			for (int t = 0; t < 16; ++t)
				if (BCTables::Subset(2, fit.m_nPartition, t) == s)
					fit.m_Index[t] = uint8(7 - fit.m_Index[t]);
		}
	const bool bFits = DeltasFit(fit);
	fit.m_nError = bFits ? total : INT64_MAX;
	fit.m_flWorst = bFits ? worst : INFINITY;
	return fit.m_nError;
}

// Quantises float endpoints for every two-region mode and keeps the closest block.
void TryTwoRegionEndpoints(const int tex[16][3], int partition, const float e[4][3], float flWorstBound,
                           TwoRegionFit_t& best)
{
	for (int m = 0; m < NUM_TWO_REGION_MODES; ++m)
	{
		const TwoRegionMode_t& mode = s_TwoRegionModes[m];
		TwoRegionFit_t fit;
		fit.m_nPartition = partition, fit.m_nMode = m;
		// A transformed mode whose deltas cannot reach the endpoints is skipped; the last mode stores them whole.
		bool bReach = true;
		for (int k = 0; k < 4 && bReach; ++k)
			for (int c = 0; c < 3 && bReach; ++c)
			{
				fit.m_nQ[k][c] = QuantizeToHalfBits(std::clamp(e[k][c], 0.0f, float(MAX_HALF)), mode.m_nEndpointBits);
				const int half = 1 << (mode.m_nDeltaBits[c] - 1), d = fit.m_nQ[k][c] - fit.m_nQ[0][c];
				bReach = !mode.m_bTransformed || (d >= -half && d < half);
			}
		if (!bReach)
			continue;
		AssignTwoRegion(tex, fit);
		if (Closer(fit, best, flWorstBound))
			best = fit;
	}
}

// Mean, principal axis and squared distance off that axis of the texels in a mask (bit t: texel t).
float MaskLine(const int tex[16][3], uint32 mask, float (&mean)[3], float (&axis)[3])
{
	int n = 0;
	mean[0] = mean[1] = mean[2] = 0.0f;
	for (int t = 0; t < 16; ++t)
		if ((mask >> t) & 1)
		{
			++n;
			for (int c = 0; c < 3; ++c)
				mean[c] += float(tex[t][c]);
		}
	axis[0] = axis[1] = axis[2] = 0.0f;
	if (n == 0)
		return 0.0f;
	for (int c = 0; c < 3; ++c)
		mean[c] /= float(n);
	float cov[3][3] = {};
	for (int t = 0; t < 16; ++t)
		if ((mask >> t) & 1)
			for (int a = 0; a < 3; ++a)
				for (int b = 0; b < 3; ++b)
					cov[a][b] += (tex[t][a] - mean[a]) * (tex[t][b] - mean[b]);
	PowerIterateAxis(cov, 6, axis);
	float along = 0.0f;
	for (int a = 0; a < 3; ++a)
		for (int b = 0; b < 3; ++b)
			along += axis[a] * cov[a][b] * axis[b];
	return cov[0][0] + cov[1][1] + cov[2][2] - along;
}

inline uint32 RegionMask(int partition, int s)
{
	return s ? BCTables::g_Partition2[partition] : (~uint32(BCTables::g_Partition2[partition]) & 0xFFFF);
}

void FitPartition(const int tex[16][3], int partition, const BlockEncode::BC6HParams_t& params, float flWorstBound,
                  TwoRegionFit_t& best)
{
	float e[4][3];
	for (int s = 0; s < 2; ++s)
	{
		float mean[3], axis[3];
		MaskLine(tex, RegionMask(partition, s), mean, axis);
		float tMin = 0.0f, tMax = 0.0f;
		for (int t = 0; t < 16; ++t)
			if (BCTables::Subset(2, partition, t) == s)
			{
				float d = 0.0f;
				for (int c = 0; c < 3; ++c)
					d += (tex[t][c] - mean[c]) * axis[c];
				tMin = std::min(tMin, d), tMax = std::max(tMax, d);
			}
		for (int c = 0; c < 3; ++c)
			e[2 * s][c] = mean[c] + tMin * axis[c], e[2 * s + 1][c] = mean[c] + tMax * axis[c];
	}
	TwoRegionFit_t fit;
	TryTwoRegionEndpoints(tex, partition, e, flWorstBound, fit);

	// Least squares on each region's endpoints for the chosen indices.
	for (int pass = 0; pass < params.m_nRefinePasses && fit.m_nError != INT64_MAX; ++pass)
	{
		bool bSolved = true;
		for (int s = 0; s < 2 && bSolved; ++s)
		{
			float aa = 0, ab = 0, bb = 0, ax[3] = {}, bx[3] = {};
			for (int t = 0; t < 16; ++t)
				if (BCTables::Subset(2, partition, t) == s)
				{
					const float w1 = g_Weights3[fit.m_Index[t]] / 64.0f, w0 = 1.0f - w1;
					aa += w0 * w0, ab += w0 * w1, bb += w1 * w1;
					for (int c = 0; c < 3; ++c)
						ax[c] += w0 * float(tex[t][c]), bx[c] += w1 * float(tex[t][c]);
				}
			const float det = aa * bb - ab * ab;
			bSolved = std::fabs(det) >= 1e-6f;
			for (int c = 0; c < 3 && bSolved; ++c)
			{
				e[2 * s][c] = (ax[c] * bb - bx[c] * ab) / det;
				e[2 * s + 1][c] = (bx[c] * aa - ax[c] * ab) / det;
			}
		}
		const TwoRegionFit_t before = fit;
		if (bSolved)
			TryTwoRegionEndpoints(tex, partition, e, flWorstBound, fit);
		if (!Closer(fit, before, flWorstBound))
			break;
	}

	// Coordinate search on the quantised endpoints, in the chosen mode.
	const int maxQ = (1 << s_TwoRegionModes[fit.m_nMode].m_nEndpointBits) - 1;
	for (int step = 1; step <= params.m_nEndpointSearch && fit.m_nError != INT64_MAX; ++step)
		for (int k = 0; k < 4; ++k)
			for (int c = 0; c < 3; ++c)
				for (int sign = -1; sign <= 1; sign += 2)
				{
					TwoRegionFit_t next = fit;
					next.m_nQ[k][c] = std::clamp(fit.m_nQ[k][c] + sign * step, 0, maxQ);
					AssignTwoRegion(tex, next);
					if (Closer(next, fit, flWorstBound))
						fit = next;
				}
	if (Closer(fit, best, flWorstBound))
		best = fit;
}

// Ranks the 32 shapes by how far their regions' texels lie off one line each, then fits the best few fully. Blocks
// that no shape brings much closer to lines than the whole block's one line (noise, smooth ramps) are left to mode 11.
constexpr float MIN_SHAPE_GAIN = 0.25f; // a shape must bring the texels at least twice as close to lines

void FitTwoRegions(const int tex[16][3], const BlockEncode::BC6HParams_t& params, float flWorstBound, TwoRegionFit_t& best)
{
	constexpr int NUM_SHAPES = 32;
	float score[NUM_SHAPES], mean[3], axis[3];
	int order[NUM_SHAPES];
	for (int p = 0; p < NUM_SHAPES; ++p)
	{
		score[p] = MaskLine(tex, RegionMask(p, 0), mean, axis) + MaskLine(tex, RegionMask(p, 1), mean, axis);
		order[p] = p;
	}
	const float oneLine = MaskLine(tex, 0xFFFF, mean, axis);
	if (*std::min_element(score, score + NUM_SHAPES) > MIN_SHAPE_GAIN * oneLine)
		return;
	const int nTry = std::min(NUM_SHAPES, 1 + params.m_nRefinePasses);
	std::partial_sort(order, order + nTry, order + NUM_SHAPES,
		[&](int a, int b) { return score[a] < score[b] || (score[a] == score[b] && a < b); });
	for (int i = 0; i < nTry; ++i)
		FitPartition(tex, order[i], params, flWorstBound, best);
}

void WriteTwoRegion(const TwoRegionFit_t& fit, uint8 out[16])
{
	const TwoRegionMode_t& m = s_TwoRegionModes[fit.m_nMode];
	int value[4][3];
	for (int e = 0; e < 4; ++e)
		for (int c = 0; c < 3; ++c)
			value[e][c] = (m.m_bTransformed && e > 0) ? ((fit.m_nQ[e][c] - fit.m_nQ[0][c]) & ((1 << m.m_nDeltaBits[c]) - 1))
													  : fit.m_nQ[e][c];
	BCTables::BitWriter bits(out);
	bits.Write(uint32(m.m_nModeValue), m.m_nModeValue < 2 ? 2 : 5); // values 0 and 1 are the two-bit modes
	WriteLayout(bits, m.m_pLayout, value);
	bits.Write(uint32(fit.m_nPartition), 5);
	for (int t = 0; t < 16; ++t)
		bits.Write(fit.m_Index[t], BCTables::IsAnchor(2, fit.m_nPartition, t) ? 2 : 3);
}

int HalfBits(uint16 h)
{
	if (h & 0x8000)
		return 0; // negatives and -0
	if ((h & 0x7C00) == 0x7C00)
		return (h & 0x3FF) ? 0 : MAX_HALF; // NaN, infinity
	return h;
}
} // namespace

namespace BlockEncode
{
BC6HParams_t MakeBC6HParams(int nProfile)
{
	static const BC6HParams_t s_Profiles[6] = {{0, 0}, {1, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}};
	return s_Profiles[std::clamp(nProfile, 0, 5)];
}
} // namespace BlockEncode

namespace
{
void EncodeMode11(const int tex[16][3], bool bSolid, const BlockEncode::BC6HParams_t& params, Mode11Fit_t& best)
{
	if (bSolid)
		FitSolid(tex[0], best);
	else
		LineFit(tex, params, best);
}

void WriteMode11(Mode11Fit_t best, uint8 out[16])
{
	if (best.m_Index[0] >= 8)
	{
		for (int c = 0; c < 3; ++c)
			std::swap(best.m_nQ[0][c], best.m_nQ[1][c]);
		for (uint8& i : best.m_Index)
			i = uint8(15 - i);
	}
	BCTables::BitWriter bits(out);
	bits.Write(0x03, 5);
	for (int k = 0; k < 2; ++k)
		for (int c = 0; c < 3; ++c)
			bits.Write(uint32(best.m_nQ[k][c]), 10);
	bits.Write(best.m_Index[0], 3);
	for (int t = 1; t < 16; ++t)
		bits.Write(best.m_Index[t], 4);
}

bool ReadTexels(const uint16 texels[16][3], int tex[16][3])
{
	bool bSolid = true;
	for (int t = 0; t < 16; ++t)
		for (int c = 0; c < 3; ++c)
		{
			tex[t][c] = HalfBits(texels[t][c]);
			bSolid = bSolid && tex[t][c] == tex[0][c];
		}
	return bSolid;
}
} // namespace

namespace BlockEncode
{
void EncodeBC6HMode11Block(const uint16 texels[16][3], uint8 out[16], const BC6HParams_t& params)
{
	int tex[16][3];
	const bool bSolid = ReadTexels(texels, tex);
	Mode11Fit_t best;
	EncodeMode11(tex, bSolid, params, best);
	WriteMode11(best, out);
}

void EncodeBC6HBlock(const uint16 texels[16][3], uint8 out[16], const BC6HParams_t& params)
{
	int tex[16][3];
	const bool bSolid = ReadTexels(texels, tex);
	Mode11Fit_t one;
	EncodeMode11(tex, bSolid, params, one);
	// Where one line is already within a few half-float steps per channel (about half a step of 8-bit content), a
	// second region has little to win.
	constexpr int64 CLOSE_ENOUGH = 16 * 3 * 4 * 4;
	if (one.m_nError > CLOSE_ENOUGH)
	{
		TwoRegionFit_t two;
		FitTwoRegions(tex, params, one.m_flWorst, two);
		if (two.m_nError < one.m_nError && two.m_flWorst <= one.m_flWorst)
		{
			WriteTwoRegion(two, out);
			return;
		}
	}
	WriteMode11(one, out);
}
} // namespace BlockEncode
