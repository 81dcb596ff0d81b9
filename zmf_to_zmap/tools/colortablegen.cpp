// Writes the four built-in saturation and vibrance lookup tables of the colour-correction layers as a C++ source
// file (one byte per channel: the entry is that many 255ths).
//
// Each table is a simple colour model worked in linear light (gamma 2.2) plus a smooth correction that makes it
// pass exactly through the entries the tables are known by; the correction is scaled by the input's chroma, so
// black, white and every grey map to themselves. The program checks every required property and entry of what it
// made and fails (writing nothing) when one is missed.
//
//   saturation -100: the grey of the colour's luminance, with weights red 0.2929, green 0.7071, blue 0
//   saturation +100: twice the colour's distance from that grey, clipped
//   vibrance -100:   a quarter of the way towards the grey of the brightest channel
//   vibrance +100:   away from that grey by a factor growing as the colour's saturation falls
//
// Usage: colortablegen <output.cpp>
#include "colortableanchors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kDim = 32;
constexpr int kCells = kDim * kDim * kDim;
constexpr double kGamma = 2.2;
constexpr double kRedWeight = 0.2929;
constexpr double kGreenWeight = 1.0 - kRedWeight;

using Rgb = std::array<double, 3>;

enum Table_t
{
	TABLE_SATURATION_MINUS,
	TABLE_SATURATION_PLUS,
	TABLE_VIBRANCE_MINUS,
	TABLE_VIBRANCE_PLUS,
	TABLE_COUNT,
};
const char* const kTableNames[TABLE_COUNT] = {"saturation -100", "saturation +100", "vibrance -100", "vibrance +100"};

static_assert(kColorTableAnchorTables == TABLE_COUNT, "one output per table");
constexpr int kAnchorCount = int(sizeof(kColorTableAnchors) / sizeof(kColorTableAnchors[0]));
constexpr double kCorrectionRadius = 0.3;

double Clamp01(double v)
{
	return std::min(1.0, std::max(0.0, v));
}

double ToLinear(double v)
{
	return std::pow(Clamp01(v), kGamma);
}

double FromLinear(double v)
{
	return std::pow(Clamp01(v), 1.0 / kGamma);
}

Rgb InputOf(const int index[3])
{
	return {index[0] / double(kDim - 1), index[1] / double(kDim - 1), index[2] / double(kDim - 1)};
}

// The model before correction.
Rgb BaseModel(Table_t table, const Rgb& c)
{
	const Rgb lin = {ToLinear(c[0]), ToLinear(c[1]), ToLinear(c[2])};
	const double grey = kRedWeight * lin[0] + kGreenWeight * lin[1];
	const double brightest = std::max({lin[0], lin[1], lin[2]});
	const double darkest = std::min({lin[0], lin[1], lin[2]});
	Rgb out{};
	for (int k = 0; k < 3; ++k)
	{
		double v = 0.0;
		switch (table)
		{
		case TABLE_SATURATION_MINUS:
			v = grey;
			break;
		case TABLE_SATURATION_PLUS:
			v = grey + (lin[k] - grey) * 2.0;
			break;
		case TABLE_VIBRANCE_MINUS:
			v = lin[k] + (brightest - lin[k]) * 0.25;
			break;
		default:
		{
			const double saturation = brightest > 0.0 ? (brightest - darkest) / brightest : 0.0;
			v = brightest + (lin[k] - brightest) * (1.0 + 1.5 * (1.0 - saturation));
			break;
		}
		}
		out[k] = FromLinear(v);
	}
	return out;
}

double Chroma(const Rgb& c)
{
	return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

double Kernel(const Rgb& a, const Rgb& b)
{
	double d2 = 0.0;
	for (int k = 0; k < 3; ++k)
		d2 += (a[k] - b[k]) * (a[k] - b[k]);
	return std::exp(-d2 / (kCorrectionRadius * kCorrectionRadius));
}

// Solves a * x = b in place by Gaussian elimination with partial pivoting.
bool Solve(std::vector<double> a, std::vector<double>& b, int n)
{
	for (int col = 0; col < n; ++col)
	{
		int pivot = col;
		for (int row = col + 1; row < n; ++row)
			if (std::fabs(a[row * n + col]) > std::fabs(a[pivot * n + col]))
				pivot = row;
		if (std::fabs(a[pivot * n + col]) < 1e-12)
			return false;
		for (int k = 0; k < n; ++k)
			std::swap(a[col * n + k], a[pivot * n + k]);
		std::swap(b[col], b[pivot]);
		for (int row = 0; row < n; ++row)
		{
			if (row == col)
				continue;
			const double f = a[row * n + col] / a[col * n + col];
			for (int k = col; k < n; ++k)
				a[row * n + k] -= f * a[col * n + k];
			b[row] -= f * b[col];
		}
	}
	for (int i = 0; i < n; ++i)
		b[i] /= a[i * n + i];
	return true;
}

// Per channel, the weights of the correction kernels: chroma(c) * sum of weight * kernel meets every anchor's
// residual exactly.
bool FitCorrection(Table_t table, std::array<std::vector<double>, 3>& weights)
{
	std::vector<double> kernel(kAnchorCount * kAnchorCount);
	for (int i = 0; i < kAnchorCount; ++i)
		for (int j = 0; j < kAnchorCount; ++j)
			kernel[i * kAnchorCount + j] = Kernel(InputOf(kColorTableAnchors[i].m_nIndex), InputOf(kColorTableAnchors[j].m_nIndex));
	for (int k = 0; k < 3; ++k)
	{
		std::vector<double> rhs(kAnchorCount);
		for (int i = 0; i < kAnchorCount; ++i)
		{
			const Rgb in = InputOf(kColorTableAnchors[i].m_nIndex);
			const double target = kColorTableAnchors[i].m_nOut[table][k] / 255.0;
			rhs[i] = (target - BaseModel(table, in)[k]) / Chroma(in);
		}
		if (!Solve(kernel, rhs, kAnchorCount))
			return false;
		weights[k] = rhs;
	}
	return true;
}

bool BuildTable(Table_t table, std::vector<unsigned char>& bytes)
{
	std::array<std::vector<double>, 3> weights;
	if (!FitCorrection(table, weights))
		return false;
	bytes.resize(kCells * 3);
	for (int b = 0; b < kDim; ++b)
		for (int g = 0; g < kDim; ++g)
			for (int r = 0; r < kDim; ++r)
			{
				const int index[3] = {r, g, b};
				const Rgb in = InputOf(index);
				const Rgb base = BaseModel(table, in);
				double out[3];
				for (int k = 0; k < 3; ++k)
				{
					double correction = 0.0;
					for (int a = 0; a < kAnchorCount; ++a)
						correction += weights[k][a] * Kernel(in, InputOf(kColorTableAnchors[a].m_nIndex));
					out[k] = Clamp01(base[k] + Chroma(in) * correction);
				}
				// Saturation -100 makes greys only: one channel decides all three.
				if (table == TABLE_SATURATION_MINUS)
					out[1] = out[2] = out[0];
				for (int k = 0; k < 3; ++k)
					bytes[((b * kDim + g) * kDim + r) * 3 + k] = (unsigned char)std::lround(out[k] * 255.0);
			}
	return true;
}

bool Check(Table_t table, const std::vector<unsigned char>& bytes)
{
	auto at = [&](int r, int g, int b, int k) { return int(bytes[((b * kDim + g) * kDim + r) * 3 + k]); };
	bool ok = true;
	for (int i = 0; i < kDim; ++i)
	{
		const int expected = int(std::lround(i * 255.0 / (kDim - 1)));
		for (int k = 0; k < 3; ++k)
			if (at(i, i, i, k) != expected)
			{
				std::fprintf(stderr, "%s: grey %d gives %d, not %d\n", kTableNames[table], i, at(i, i, i, k), expected);
				ok = false;
			}
	}
	for (const ColorTableAnchor_t& anchor : kColorTableAnchors)
		for (int k = 0; k < 3; ++k)
		{
			const int got = at(anchor.m_nIndex[0], anchor.m_nIndex[1], anchor.m_nIndex[2], k);
			if (got != anchor.m_nOut[table][k])
			{
				std::fprintf(stderr, "%s: (%d, %d, %d) channel %d gives %d, not %d\n", kTableNames[table],
					anchor.m_nIndex[0], anchor.m_nIndex[1], anchor.m_nIndex[2], k, got, anchor.m_nOut[table][k]);
				ok = false;
			}
		}
	if (table == TABLE_SATURATION_MINUS)
		for (int cell = 0; cell < kCells; ++cell)
			if (bytes[cell * 3] != bytes[cell * 3 + 1] || bytes[cell * 3] != bytes[cell * 3 + 2])
			{
				std::fprintf(stderr, "%s: cell %d is not a grey\n", kTableNames[table], cell);
				ok = false;
				break;
			}
	return ok;
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: colortablegen <output.cpp>\n");
		return 2;
	}
	std::vector<unsigned char> tables[TABLE_COUNT];
	for (int t = 0; t < TABLE_COUNT; ++t)
	{
		if (!BuildTable(Table_t(t), tables[t]))
		{
			std::fprintf(stderr, "%s: the correction cannot be fitted\n", kTableNames[t]);
			return 1;
		}
		if (!Check(Table_t(t), tables[t]))
			return 1;
	}
	FILE* f = std::fopen(argv[1], "w");
	if (!f)
	{
		std::fprintf(stderr, "colortablegen: cannot write %s\n", argv[1]);
		return 1;
	}
	std::fprintf(f, "// Made by zmf_to_zmap/tools/colortablegen.cpp at build time; do not edit.\n");
	std::fprintf(f, "extern const unsigned char g_SaturationVibranceTableBytes[4][%d];\n", kCells * 3);
	std::fprintf(f, "const unsigned char g_SaturationVibranceTableBytes[4][%d] = {\n", kCells * 3);
	for (int t = 0; t < TABLE_COUNT; ++t)
	{
		std::fprintf(f, "\t// %s\n\t{", kTableNames[t]);
		for (int i = 0; i < kCells * 3; ++i)
			std::fprintf(f, "%s%d,", i % 48 == 0 ? "\n\t\t" : "", tables[t][i]);
		std::fprintf(f, "\n\t},\n");
	}
	std::fprintf(f, "};\n");
	const bool written = std::fclose(f) == 0;
	return written ? 0 : 1;
}
