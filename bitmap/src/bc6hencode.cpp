// Unsigned BC6H encoding in mode 11: one region, two 10-bit endpoints stored whole, 4-bit indices. The fit works on
// the half-float bit patterns, which the format interpolates in, so error is measured where the decoder works.
#include <bitmap/blockencode.h>

#include "bcbitwriter.h"
#include "bcpartitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using BCTables::g_Weights4;

constexpr int MAX_HALF = 0x7BFF; // largest finite half

struct Mode11Fit_t
{
	int m_nQ[2][3] = {};
	uint8 m_Index[16] = {};
	int64 m_nError = INT64_MAX;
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
	float axis[3] = {};
	int widest = 0;
	for (int c = 1; c < 3; ++c)
		if (cov[c][c] > cov[widest][widest])
			widest = c;
	axis[widest] = 1.0f;
	for (int it = 0; it < 8; ++it)
	{
		float next[3] = {};
		for (int a = 0; a < 3; ++a)
			for (int b = 0; b < 3; ++b)
				next[a] += cov[a][b] * axis[b];
		const float len2 = next[0] * next[0] + next[1] * next[1] + next[2] * next[2];
		if (len2 <= 1e-12f)
			break;
		const float inv = 1.0f / std::sqrt(len2);
		for (int c = 0; c < 3; ++c)
			axis[c] = next[c] * inv;
	}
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

void EncodeBC6HMode11Block(const uint16 texels[16][3], uint8 out[16], const BC6HParams_t& params)
{
	int tex[16][3];
	bool bSolid = true;
	for (int t = 0; t < 16; ++t)
		for (int c = 0; c < 3; ++c)
		{
			tex[t][c] = HalfBits(texels[t][c]);
			bSolid = bSolid && tex[t][c] == tex[0][c];
		}
	Mode11Fit_t best;
	if (bSolid)
		FitSolid(tex[0], best);
	else
		LineFit(tex, params, best);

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
} // namespace BlockEncode
