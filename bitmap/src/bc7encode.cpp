// BC7 encoding in mode 6: one RGBA line per block with 7-bit endpoints, a p-bit per endpoint and 4-bit indices.
// The line comes from the principal axis of the block, then least-squares refinement over the chosen indices.
#include <bitmap/blockencode.h>

#include "bcbitwriter.h"
#include "bcpartitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using BCTables::g_Weights4;

struct Mode6Fit_t
{
	int m_nQ[2][4] = {}; // 7-bit endpoint channels
	int m_nP[2] = {};	 // p-bit of each endpoint
	uint8 m_Index[16] = {};
	int64 m_nError = INT64_MAX;
};

inline int Expand(int q, int p)
{
	return (q << 1) | p;
}

inline int Lerp(int e0, int e1, int w)
{
	return ((64 - w) * e0 + w * e1 + 32) >> 6;
}

int64 AssignIndices(const uint8 tex[16][4], Mode6Fit_t& fit, const int weights[4])
{
	int palette[16][4];
	for (int i = 0; i < 16; ++i)
		for (int c = 0; c < 4; ++c)
			palette[i][c] = Lerp(Expand(fit.m_nQ[0][c], fit.m_nP[0]), Expand(fit.m_nQ[1][c], fit.m_nP[1]), g_Weights4[i]);
	int64 total = 0;
	for (int t = 0; t < 16; ++t)
	{
		int64 best = INT64_MAX;
		int bestIndex = 0;
		for (int i = 0; i < 16; ++i)
		{
			int64 err = 0;
			for (int c = 0; c < 4; ++c)
			{
				const int d = palette[i][c] - tex[t][c];
				err += int64(weights[c]) * d * d;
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

inline int QuantizeChannel(float v, int p)
{
	return std::clamp(int(std::lround((v - float(p)) * 0.5f)), 0, 127);
}

// Quantises both float endpoints, with the best p-bit pair among those tried, and keeps the result if it beats best.
// An opaque block keeps both p-bits set so that its alpha stays exactly 255.
void TryEndpoints(const uint8 tex[16][4], const float e[2][4], const BlockEncode::BC7Params_t& params, bool bOpaque, Mode6Fit_t& best)
{
	auto tryPair = [&](int p0, int p1) {
		Mode6Fit_t fit;
		fit.m_nP[0] = p0, fit.m_nP[1] = p1;
		for (int c = 0; c < 4; ++c)
		{
			fit.m_nQ[0][c] = QuantizeChannel(e[0][c], p0);
			fit.m_nQ[1][c] = QuantizeChannel(e[1][c], p1);
		}
		if (AssignIndices(tex, fit, params.m_nWeights) < best.m_nError)
			best = fit;
	};
	if (bOpaque)
	{
		tryPair(1, 1);
		return;
	}
	if (params.m_bTryAllPBits)
	{
		for (int p = 0; p < 4; ++p)
			tryPair(p & 1, p >> 1);
		return;
	}
	// The p-bit that loses least in rounding each endpoint.
	int p[2];
	for (int k = 0; k < 2; ++k)
	{
		float err[2] = {};
		for (int bit = 0; bit < 2; ++bit)
			for (int c = 0; c < 4; ++c)
			{
				const float d = float(Expand(QuantizeChannel(e[k][c], bit), bit)) - e[k][c];
				err[bit] += float(params.m_nWeights[c]) * d * d;
			}
		p[k] = err[1] < err[0] ? 1 : 0;
	}
	tryPair(p[0], p[1]);
}

// A block of one colour: search index and endpoint pairs near the colour for an exact (or nearest) decode.
void FitSolid(const uint8 colour[4], const int weights[4], Mode6Fit_t& best)
{
	for (int p = 0; p < 4; ++p)
	{
		const int p0 = p & 1, p1 = p >> 1;
		for (int i = 0; i < 16; ++i)
		{
			Mode6Fit_t fit;
			fit.m_nP[0] = p0, fit.m_nP[1] = p1;
			int64 err = 0;
			for (int c = 0; c < 4; ++c)
			{
				int bestErr = INT32_MAX;
				const int q0c = colour[c] >> 1;
				for (int q0 = std::max(0, q0c - 2); q0 <= std::min(127, q0c + 2); ++q0)
					for (int q1 = std::max(0, q0c - 2); q1 <= std::min(127, q0c + 2); ++q1)
					{
						const int d = std::abs(Lerp(Expand(q0, p0), Expand(q1, p1), g_Weights4[i]) - colour[c]);
						if (d < bestErr)
							bestErr = d, fit.m_nQ[0][c] = q0, fit.m_nQ[1][c] = q1;
					}
				err += int64(weights[c]) * bestErr * bestErr;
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
}

void PrincipalAxisFit(const uint8 tex[16][4], const BlockEncode::BC7Params_t& params, Mode6Fit_t& best)
{
	bool bOpaque = true;
	for (int t = 0; t < 16; ++t)
		bOpaque = bOpaque && tex[t][3] == 255;
	float mean[4] = {};
	for (int t = 0; t < 16; ++t)
		for (int c = 0; c < 4; ++c)
			mean[c] += tex[t][c];
	for (float& m : mean)
		m /= 16.0f;
	float cov[4][4] = {};
	for (int t = 0; t < 16; ++t)
		for (int a = 0; a < 4; ++a)
			for (int b = 0; b < 4; ++b)
				cov[a][b] += (tex[t][a] - mean[a]) * (tex[t][b] - mean[b]);
	// Power iteration from the widest channel.
	float axis[4] = {};
	int widest = 0;
	for (int c = 1; c < 4; ++c)
		if (cov[c][c] > cov[widest][widest])
			widest = c;
	axis[widest] = 1.0f;
	for (int it = 0; it < 8; ++it)
	{
		float next[4] = {};
		for (int a = 0; a < 4; ++a)
			for (int b = 0; b < 4; ++b)
				next[a] += cov[a][b] * axis[b];
		float len = 0.0f;
		for (float v : next)
			len += v * v;
		if (len <= 1e-12f)
			break;
		len = 1.0f / std::sqrt(len);
		for (int c = 0; c < 4; ++c)
			axis[c] = next[c] * len;
	}
	float tMin = 0.0f, tMax = 0.0f;
	for (int t = 0; t < 16; ++t)
	{
		float s = 0.0f;
		for (int c = 0; c < 4; ++c)
			s += (tex[t][c] - mean[c]) * axis[c];
		tMin = std::min(tMin, s), tMax = std::max(tMax, s);
	}
	float e[2][4];
	for (int c = 0; c < 4; ++c)
	{
		e[0][c] = std::clamp(mean[c] + tMin * axis[c], 0.0f, 255.0f);
		e[1][c] = std::clamp(mean[c] + tMax * axis[c], 0.0f, 255.0f);
	}
	TryEndpoints(tex, e, params, bOpaque, best);

	// Least squares for the endpoints given the indices, then requantise.
	for (int pass = 0; pass < params.m_nRefinePasses; ++pass)
	{
		float aa = 0, ab = 0, bb = 0, ax[4] = {}, bx[4] = {};
		for (int t = 0; t < 16; ++t)
		{
			const float w1 = g_Weights4[best.m_Index[t]] / 64.0f, w0 = 1.0f - w1;
			aa += w0 * w0, ab += w0 * w1, bb += w1 * w1;
			for (int c = 0; c < 4; ++c)
				ax[c] += w0 * tex[t][c], bx[c] += w1 * tex[t][c];
		}
		const float det = aa * bb - ab * ab;
		if (std::fabs(det) < 1e-6f)
			break;
		for (int c = 0; c < 4; ++c)
		{
			e[0][c] = std::clamp((ax[c] * bb - bx[c] * ab) / det, 0.0f, 255.0f);
			e[1][c] = std::clamp((bx[c] * aa - ax[c] * ab) / det, 0.0f, 255.0f);
		}
		const int64 before = best.m_nError;
		TryEndpoints(tex, e, params, bOpaque, best);
		if (best.m_nError >= before)
			break;
	}
}
} // namespace

namespace BlockEncode
{
BC7Params_t MakeBC7Params(int nLevel, bool bPerceptual)
{
	BC7Params_t p;
	p.m_nRefinePasses = nLevel <= 1 ? 0 : (nLevel == 2 ? 1 : (nLevel <= 5 ? 2 : 4));
	p.m_bTryAllPBits = nLevel >= 3;
	if (bPerceptual)
	{
		const int w[4] = {3, 6, 1, 4};
		std::copy(w, w + 4, p.m_nWeights);
	}
	return p;
}

void EncodeBC7Mode6Block(const uint8 texels[16][4], uint8 out[16], const BC7Params_t& params)
{
	Mode6Fit_t best;
	bool bSolid = true;
	for (int t = 1; t < 16 && bSolid; ++t)
		bSolid = std::memcmp(texels[t], texels[0], 4) == 0;
	if (bSolid)
		FitSolid(texels[0], params.m_nWeights, best);
	else
		PrincipalAxisFit(texels, params, best);

	// Texel 0 is the anchor: its index must fit in 3 bits.
	if (best.m_Index[0] >= 8)
	{
		for (int c = 0; c < 4; ++c)
			std::swap(best.m_nQ[0][c], best.m_nQ[1][c]);
		std::swap(best.m_nP[0], best.m_nP[1]);
		for (uint8& i : best.m_Index)
			i = uint8(15 - i);
	}
	BCTables::BitWriter bits(out);
	bits.Write(1u << 6, 7);
	for (int c = 0; c < 4; ++c)
	{
		bits.Write(uint32(best.m_nQ[0][c]), 7);
		bits.Write(uint32(best.m_nQ[1][c]), 7);
	}
	bits.Write(uint32(best.m_nP[0]), 1);
	bits.Write(uint32(best.m_nP[1]), 1);
	bits.Write(best.m_Index[0], 3);
	for (int t = 1; t < 16; ++t)
		bits.Write(best.m_Index[t], 4);
}
} // namespace BlockEncode
