// BC7 encoding. Mode 6 holds one RGBA line per block (7-bit endpoints, a p-bit per endpoint, 4-bit indices); a block
// may instead split into two subsets of the 64 shapes, each with its own line (RGB in modes 1 and 3 for opaque blocks,
// RGBA in mode 7 for blocks with alpha), which follows 2-D gradients and blocks of three or four colours. Lines come from the principal axis, then least squares over the
// chosen indices; the encoder keeps whichever mode decodes closest.
#include <bitmap/blockencode.h>

#include "bcbitwriter.h"
#include "bcpartitions.h"
#include "principalaxis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
using BCTables::g_Weights4;

struct Mode6Fit_t
{
	int m_nQ[2][4] = {}; // 7-bit endpoint channels
	int m_nP[2] = {};    // p-bit of each endpoint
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
			palette[i][c] =
			    Lerp(Expand(fit.m_nQ[0][c], fit.m_nP[0]), Expand(fit.m_nQ[1][c], fit.m_nP[1]), g_Weights4[i]);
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
void TryEndpoints(const uint8 tex[16][4], const float e[2][4], const BlockEncode::BC7Params_t& params, bool bOpaque,
                  Mode6Fit_t& best)
{
	auto tryPair = [&](int p0, int p1)
	{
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
	float axis[4];
	PowerIterateAxis(cov, 8, axis);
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

void FitMode6(const uint8 texels[16][4], const BlockEncode::BC7Params_t& params, Mode6Fit_t& best)
{
	bool bSolid = true;
	for (int t = 1; t < 16 && bSolid; ++t)
		bSolid = std::memcmp(texels[t], texels[0], 4) == 0;
	if (bSolid)
		FitSolid(texels[0], params.m_nWeights, best);
	else
		PrincipalAxisFit(texels, params, best);
}

void WriteMode6(Mode6Fit_t best, uint8 out[16])
{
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

// Largest eigenvalue of an N x N covariance and its unit axis: the matrix, scaled by its trace so that nothing
// overflows, raised to the eighth power by three squarings; its strongest column then points along the axis, with
// one square root instead of one per power step. A block without spread keeps the unit axis of its widest channel.
template <int N> float PrincipalAxis(const float (&cov)[N][N], float (&axis)[N])
{
	int widest = 0;
	for (int c = 1; c < N; ++c)
		if (cov[c][c] > cov[widest][widest])
			widest = c;
	for (float& a : axis)
		a = 0.0f;
	axis[widest] = 1.0f;
	float trace = 0.0f;
	for (int c = 0; c < N; ++c)
		trace += cov[c][c];
	if (trace <= 1e-6f)
		return 0.0f;
	float m[N][N];
	for (int a = 0; a < N; ++a)
		for (int b = 0; b < N; ++b)
			m[a][b] = cov[a][b] / trace;
	for (int k = 0; k < 3; ++k)
	{
		float sq[N][N];
		for (int a = 0; a < N; ++a)
			for (int b = 0; b < N; ++b)
			{
				float v = 0.0f;
				for (int j = 0; j < N; ++j)
					v += m[a][j] * m[j][b];
				sq[a][b] = v;
			}
		std::memcpy(m, sq, sizeof(m));
	}
	int strongest = 0;
	for (int c = 1; c < N; ++c)
		if (m[c][c] > m[strongest][strongest])
			strongest = c;
	float len = 0.0f;
	for (int c = 0; c < N; ++c)
		len += m[c][strongest] * m[c][strongest];
	if (len <= 1e-30f)
		return cov[widest][widest];
	const float inv = 1.0f / std::sqrt(len);
	for (int c = 0; c < N; ++c)
		axis[c] = m[c][strongest] * inv;
	float lambda = 0.0f;
	for (int a = 0; a < N; ++a)
		for (int b = 0; b < N; ++b)
			lambda += axis[a] * cov[a][b] * axis[b];
	return lambda;
}

// ---- Two subsets: for opaque blocks mode 1 (RGB 6-bit endpoints, a p-bit per subset, 3-bit indices) or mode 3
// (RGB 7-bit endpoints, a p-bit per endpoint, 2-bit indices), whose alpha decodes as 255; for blocks with alpha,
// mode 7 (RGBA 5-bit endpoints, a p-bit per endpoint, 2-bit indices).

struct PartitionMode_t
{
	int m_nMode;
	int m_nChannels;    // 3: alpha is not stored; 4: RGBA endpoints
	int m_nColorBits;   // stored bits of an endpoint channel, before its p-bit
	bool m_bSharedPBit; // one p-bit for both endpoints of a subset
	int m_nIndexBits;
};
constexpr PartitionMode_t s_Mode1 = {1, 3, 6, true, 3};
constexpr PartitionMode_t s_Mode3 = {3, 3, 7, false, 2};
constexpr PartitionMode_t s_Mode7 = {7, 4, 5, false, 2};

const int* WeightsFor(int nIndexBits)
{
	return nIndexBits == 2 ? BCTables::g_Weights2 : BCTables::g_Weights3;
}

// An endpoint channel as decoded: q and its p-bit, widened to 8 bits by repeating the top bits.
inline int Unquantize(int q, int p, int nColorBits)
{
	const int x = (q << 1) | p, n = nColorBits + 1;
	return (x << (8 - n)) | (x >> (2 * n - 8));
}

inline int QuantizeNearest(float v, int p, int nColorBits)
{
	const int nMax = (1 << nColorBits) - 1;
	const float scale = float((1 << (nColorBits + 1)) - 1) / 255.0f;
	const int q0 = std::min(int(std::max((v * scale - float(p)) * 0.5f, 0.0f) + 0.5f), nMax);
	int best = q0;
	float bestErr = std::fabs(float(Unquantize(q0, p, nColorBits)) - v);
	for (int q : {q0 - 1, q0 + 1})
		if (q >= 0 && q <= nMax)
		{
			const float err = std::fabs(float(Unquantize(q, p, nColorBits)) - v);
			if (err < bestErr)
				bestErr = err, best = q;
		}
	return best;
}

// The texels of one subset, in block order.
struct Subset_t
{
	int m_nCount = 0;
	uint8 m_nTexel[16] = {};
	int m_Tex[16][4] = {};
};

struct SubsetFit_t
{
	int m_nQ[2][4] = {};
	int m_nP[2] = {};
	uint8 m_Index[16] = {}; // per texel of the subset
	int64 m_nError = INT64_MAX;
};

int64 AssignSubsetIndices(const Subset_t& s, const PartitionMode_t& m, const int weights[4], SubsetFit_t& fit)
{
	const int nLevels = 1 << m.m_nIndexBits, nChannels = m.m_nChannels;
	const int* w = WeightsFor(m.m_nIndexBits);
	int e[2][4];
	for (int k = 0; k < 2; ++k)
		for (int c = 0; c < nChannels; ++c)
			e[k][c] = Unquantize(fit.m_nQ[k][c], fit.m_nP[k], m.m_nColorBits);
	int palette[8][4];
	for (int i = 0; i < nLevels; ++i)
		for (int c = 0; c < nChannels; ++c)
			palette[i][c] = Lerp(e[0][c], e[1][c], w[i]);
	auto error = [&](int t, int i) {
		int64 err = 0;
		for (int c = 0; c < nChannels; ++c)
		{
			const int d = palette[i][c] - s.m_Tex[t][c];
			err += int64(weights[c]) * d * d;
		}
		return err;
	};
	// Past four levels, the texel's projection on the line picks the level; its neighbours cover the rounding of
	// the palette and the channel weights.
	int dir[4] = {}, dd = 0;
	for (int c = 0; c < nChannels; ++c)
		dir[c] = e[1][c] - e[0][c], dd += dir[c] * dir[c];
	const bool bProject = nLevels > 4 && dd > 0;
	const float scale = bProject ? float(nLevels - 1) / float(dd) : 0.0f;
	int64 total = 0;
	for (int t = 0; t < s.m_nCount; ++t)
	{
		int first = 0, last = nLevels - 1;
		if (bProject)
		{
			int dot = 0;
			for (int c = 0; c < nChannels; ++c)
				dot += (s.m_Tex[t][c] - e[0][c]) * dir[c];
			const int guess = int(std::clamp(float(dot) * scale, 0.0f, float(nLevels - 1)) + 0.5f);
			first = std::max(0, guess - 1), last = std::min(nLevels - 1, guess + 1);
		}
		int64 best = INT64_MAX;
		int bestIndex = first;
		for (int i = first; i <= last; ++i)
		{
			const int64 err = error(t, i);
			if (err < best)
				best = err, bestIndex = i;
		}
		fit.m_Index[t] = uint8(bestIndex);
		total += best;
	}
	fit.m_nError = total;
	return total;
}

// Quantises both float endpoints under every p-bit choice the mode allows and keeps the closest.
void TrySubsetEndpoints(const Subset_t& s, const float e[2][4], const PartitionMode_t& m,
                        const BlockEncode::BC7Params_t& params, SubsetFit_t& best)
{
	auto tryPair = [&](int p0, int p1) {
		SubsetFit_t fit;
		fit.m_nP[0] = p0, fit.m_nP[1] = p1;
		for (int k = 0; k < 2; ++k)
			for (int c = 0; c < m.m_nChannels; ++c)
				fit.m_nQ[k][c] = QuantizeNearest(e[k][c], fit.m_nP[k], m.m_nColorBits);
		if (AssignSubsetIndices(s, m, params.m_nWeights, fit) < best.m_nError)
			best = fit;
	};
	if (m.m_bSharedPBit)
	{
		tryPair(0, 0);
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
			for (int c = 0; c < m.m_nChannels; ++c)
			{
				const float d = float(Unquantize(QuantizeNearest(e[k][c], bit, m.m_nColorBits), bit, m.m_nColorBits)) - e[k][c];
				err[bit] += float(params.m_nWeights[c]) * d * d;
			}
		p[k] = err[1] < err[0] ? 1 : 0;
	}
	tryPair(p[0], p[1]);
}

// Principal-axis endpoints of the subset's N channels.
template <int N> void SubsetLine(const Subset_t& s, float e[2][4])
{
	float mean[N] = {};
	for (int t = 0; t < s.m_nCount; ++t)
		for (int c = 0; c < N; ++c)
			mean[c] += float(s.m_Tex[t][c]);
	for (float& v : mean)
		v /= float(s.m_nCount);
	float cov[N][N] = {};
	for (int t = 0; t < s.m_nCount; ++t)
		for (int a = 0; a < N; ++a)
			for (int b = 0; b < N; ++b)
				cov[a][b] += (float(s.m_Tex[t][a]) - mean[a]) * (float(s.m_Tex[t][b]) - mean[b]);
	float axis[N];
	PrincipalAxis(cov, axis);
	float tMin = 0.0f, tMax = 0.0f;
	for (int t = 0; t < s.m_nCount; ++t)
	{
		float d = 0.0f;
		for (int c = 0; c < N; ++c)
			d += (float(s.m_Tex[t][c]) - mean[c]) * axis[c];
		tMin = std::min(tMin, d), tMax = std::max(tMax, d);
	}
	for (int c = 0; c < N; ++c)
	{
		e[0][c] = std::clamp(mean[c] + tMin * axis[c], 0.0f, 255.0f);
		e[1][c] = std::clamp(mean[c] + tMax * axis[c], 0.0f, 255.0f);
	}
}

// Principal-axis endpoints of the subset, then least squares over the chosen indices.
SubsetFit_t FitSubset(const Subset_t& s, const PartitionMode_t& m, const BlockEncode::BC7Params_t& params,
                      int nRefinePasses)
{
	const int nChannels = m.m_nChannels;
	float e[2][4] = {};
	if (nChannels == 4)
		SubsetLine<4>(s, e);
	else
		SubsetLine<3>(s, e);
	SubsetFit_t best;
	TrySubsetEndpoints(s, e, m, params, best);

	const int* w = WeightsFor(m.m_nIndexBits);
	for (int pass = 0; pass < nRefinePasses && best.m_nError > 0; ++pass)
	{
		float aa = 0, ab = 0, bb = 0, ax[4] = {}, bx[4] = {};
		for (int t = 0; t < s.m_nCount; ++t)
		{
			const float w1 = float(w[best.m_Index[t]]) / 64.0f, w0 = 1.0f - w1;
			aa += w0 * w0, ab += w0 * w1, bb += w1 * w1;
			for (int c = 0; c < nChannels; ++c)
				ax[c] += w0 * float(s.m_Tex[t][c]), bx[c] += w1 * float(s.m_Tex[t][c]);
		}
		const float det = aa * bb - ab * ab;
		if (std::fabs(det) < 1e-6f)
			break;
		for (int c = 0; c < nChannels; ++c)
		{
			e[0][c] = std::clamp((ax[c] * bb - bx[c] * ab) / det, 0.0f, 255.0f);
			e[1][c] = std::clamp((bx[c] * aa - ax[c] * ab) / det, 0.0f, 255.0f);
		}
		const int64 before = best.m_nError;
		TrySubsetEndpoints(s, e, m, params, best);
		if (best.m_nError >= before)
			break;
	}
	return best;
}

// Sums of the texels of one subset and of their products (upper triangle), channels scaled by the square root of
// their error weight.
template <int N> struct Moments_t
{
	float m_S[N] = {};
	float m_SS[N][N] = {};
	int m_nCount = 0;

	void Add(const float v[4], float sign)
	{
		for (int a = 0; a < N; ++a)
		{
			m_S[a] += sign * v[a];
			for (int b = a; b < N; ++b)
				m_SS[a][b] += sign * v[a] * v[b];
		}
		m_nCount += sign > 0 ? 1 : -1;
	}
};

// Cheap error estimate of one subset as a line with the given number of levels: the spread off the principal axis
// plus the rounding to the levels along it.
template <int N> float EstimateLineError(const Moments_t<N>& m, float flRounding)
{
	if (m.m_nCount <= 1)
		return 0.0f;
	const float inv = 1.0f / float(m.m_nCount);
	float cov[N][N];
	for (int a = 0; a < N; ++a)
		for (int b = a; b < N; ++b)
			cov[a][b] = cov[b][a] = m.m_SS[a][b] - m.m_S[a] * m.m_S[b] * inv;
	// The spread along the line: the Rayleigh quotient of the widest channel's column after one more product, a
	// power step that ranks well enough at a fraction of a full axis.
	int widest = 0;
	float trace = cov[0][0];
	for (int c = 1; c < N; ++c)
	{
		trace += cov[c][c];
		if (cov[c][c] > cov[widest][widest])
			widest = c;
	}
	float vv = 0.0f, vCv = 0.0f;
	for (int a = 0; a < N; ++a)
	{
		vv += cov[a][widest] * cov[a][widest];
		float row = 0.0f;
		for (int b = 0; b < N; ++b)
			row += cov[a][b] * cov[b][widest];
		vCv += cov[a][widest] * row;
	}
	if (vv <= 1e-12f)
		return trace;
	const float lambda = std::min(vCv / vv, trace);
	return std::max(0.0f, trace - lambda) + lambda * flRounding;
}

struct PartitionFit_t
{
	const PartitionMode_t* m_pMode = nullptr;
	int m_nShape = 0;
	Subset_t m_Subsets[2];
	SubsetFit_t m_Fits[2];
	int64 m_nError = INT64_MAX;
};

void SplitBlock(const uint8 tex[16][4], int shape, Subset_t subsets[2])
{
	subsets[0].m_nCount = subsets[1].m_nCount = 0;
	for (int t = 0; t < 16; ++t)
	{
		Subset_t& s = subsets[BCTables::Subset(2, shape, t)];
		s.m_nTexel[s.m_nCount] = uint8(t);
		for (int c = 0; c < 4; ++c)
			s.m_Tex[s.m_nCount][c] = tex[t][c];
		++s.m_nCount;
	}
}

// The shapes ranked by the estimate of both subsets as lines over N channels, best first.
template <int N>
void RankShapes(const uint8 tex[16][4], const int weights[4], float flRounding, std::pair<float, int> (&ranked)[64],
                int nTry)
{
	float scaled[16][4] = {};
	for (int c = 0; c < N; ++c)
	{
		const float w = std::sqrt(float(weights[c]));
		for (int t = 0; t < 16; ++t)
			scaled[t][c] = float(tex[t][c]) * w;
	}
	Moments_t<N> whole;
	for (int t = 0; t < 16; ++t)
		whole.Add(scaled[t], 1.0f);
	for (int shape = 0; shape < 64; ++shape)
	{
		Moments_t<N> one, zero = whole;
		for (uint32 mask = BCTables::g_Partition2[shape]; mask; mask &= mask - 1)
		{
			const int t = std::countr_zero(mask);
			one.Add(scaled[t], 1.0f);
			zero.Add(scaled[t], -1.0f);
		}
		ranked[shape] = {EstimateLineError(zero, flRounding) + EstimateLineError(one, flRounding), shape};
	}
	std::partial_sort(ranked, ranked + nTry, ranked + 64);
}

// Ranks the 64 shapes by estimate and fits the best few in every mode the block may take: modes 1 and 3 for an
// opaque block, mode 7 for one with alpha.
void PartitionSearch(const uint8 tex[16][4], const BlockEncode::BC7Params_t& params, bool bOpaque,
                     PartitionFit_t& best)
{
	const int nTry = std::min(params.m_nPartitionShapes, 64);
	std::pair<float, int> ranked[64];
	// The rounding term: a uniform spread along the line loses about 1 / (levels - 1)^2 of its variance.
	if (bOpaque)
		RankShapes<3>(tex, params.m_nWeights, 1.0f / 49.0f, ranked, nTry);
	else
		RankShapes<4>(tex, params.m_nWeights, 1.0f / 9.0f, ranked, nTry);
	static constexpr const PartitionMode_t* s_OpaqueModes[] = {&s_Mode1, &s_Mode3};
	static constexpr const PartitionMode_t* s_AlphaModes[] = {&s_Mode7};
	const PartitionMode_t* const* modes = bOpaque ? s_OpaqueModes : s_AlphaModes;
	const int nModes = bOpaque ? 2 : 1;
	// Principal-axis fits of the best-ranked shapes; least squares then refines only the closest.
	for (int r = 0; r < nTry; ++r)
	{
		PartitionFit_t fit;
		fit.m_nShape = ranked[r].second;
		SplitBlock(tex, fit.m_nShape, fit.m_Subsets);
		for (int i = 0; i < nModes; ++i)
		{
			const PartitionMode_t* m = modes[i];
			fit.m_pMode = m;
			fit.m_Fits[0] = FitSubset(fit.m_Subsets[0], *m, params, 0);
			fit.m_Fits[1] = FitSubset(fit.m_Subsets[1], *m, params, 0);
			fit.m_nError = fit.m_Fits[0].m_nError + fit.m_Fits[1].m_nError;
			if (fit.m_nError < best.m_nError)
				best = fit;
		}
	}
	if (!best.m_pMode)
		return;
	const int nPasses = std::max(1, params.m_nRefinePasses);
	for (int k = 0; k < 2; ++k)
	{
		const SubsetFit_t refined = FitSubset(best.m_Subsets[k], *best.m_pMode, params, nPasses);
		if (refined.m_nError < best.m_Fits[k].m_nError)
			best.m_Fits[k] = refined;
	}
	best.m_nError = best.m_Fits[0].m_nError + best.m_Fits[1].m_nError;
}

void WritePartitioned(PartitionFit_t& fit, uint8 out[16])
{
	const PartitionMode_t& m = *fit.m_pMode;
	const int nMaxIndex = (1 << m.m_nIndexBits) - 1;
	int index[16] = {};
	for (int s = 0; s < 2; ++s)
	{
		const Subset_t& sub = fit.m_Subsets[s];
		SubsetFit_t& f = fit.m_Fits[s];
		// The anchor texel of each subset stores one index bit less: its top bit must be clear.
		const int anchor = s == 0 ? 0 : BCTables::g_Anchor2Of2[fit.m_nShape];
		for (int t = 0; t < sub.m_nCount; ++t)
			if (sub.m_nTexel[t] == anchor && f.m_Index[t] > nMaxIndex / 2)
			{
				for (int c = 0; c < 4; ++c)
					std::swap(f.m_nQ[0][c], f.m_nQ[1][c]);
				std::swap(f.m_nP[0], f.m_nP[1]);
				for (int k = 0; k < sub.m_nCount; ++k)
					f.m_Index[k] = uint8(nMaxIndex - f.m_Index[k]);
			}
		for (int t = 0; t < sub.m_nCount; ++t)
			index[sub.m_nTexel[t]] = f.m_Index[t];
	}
	BCTables::BitWriter bits(out);
	bits.Write(1u << m.m_nMode, m.m_nMode + 1);
	bits.Write(uint32(fit.m_nShape), 6);
	for (int c = 0; c < m.m_nChannels; ++c)
		for (int s = 0; s < 2; ++s)
			for (int k = 0; k < 2; ++k)
				bits.Write(uint32(fit.m_Fits[s].m_nQ[k][c]), m.m_nColorBits);
	for (int s = 0; s < 2; ++s)
		for (int k = 0; k < (m.m_bSharedPBit ? 1 : 2); ++k)
			bits.Write(uint32(fit.m_Fits[s].m_nP[k]), 1);
	for (int t = 0; t < 16; ++t)
		bits.Write(uint32(index[t]), m.m_nIndexBits - (BCTables::IsAnchor(2, fit.m_nShape, t) ? 1 : 0));
}
} // namespace

namespace BlockEncode
{
BC7Params_t MakeBC7Params(int nLevel, bool bPerceptual)
{
	BC7Params_t p;
	p.m_nRefinePasses = nLevel <= 1 ? 0 : (nLevel == 2 ? 1 : (nLevel <= 5 ? 2 : 4));
	p.m_bTryAllPBits = nLevel >= 3;
	static constexpr int s_nShapes[6] = {0, 2, 4, 8, 12, 24};
	p.m_nPartitionShapes = s_nShapes[std::clamp(nLevel, 1, 6) - 1];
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
	FitMode6(texels, params, best);
	WriteMode6(best, out);
}

void EncodeBC7Block(const uint8 texels[16][4], uint8 out[16], const BC7Params_t& params)
{
	Mode6Fit_t mode6;
	FitMode6(texels, params, mode6);
	bool bOpaque = true;
	for (int t = 0; t < 16; ++t)
		bOpaque = bOpaque && texels[t][3] == 255;
	if (params.m_nPartitionShapes > 0 && mode6.m_nError > 0)
	{
		PartitionFit_t partitioned;
		PartitionSearch(texels, params, bOpaque, partitioned);
		if (partitioned.m_nError < mode6.m_nError)
		{
			WritePartitioned(partitioned, out);
			return;
		}
	}
	WriteMode6(mode6, out);
}
} // namespace BlockEncode
