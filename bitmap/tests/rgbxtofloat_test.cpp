// RGBX rows into float channel rows: every path this processor runs gives the plain per-texel values bit for bit.
#include "../src/bytetofloat.h"
#include "../src/rgbxtofloat.h"

#include <bitmap/floatbitmap.h>

#include <plinth0/strtools_math.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
struct Mode_t
{
	const char* m_pName;
	int m_nGamma;
	bool m_bReciprocal;
	bool m_bArithmetic;
};

RGBXToFloat_t MakeConversion(const Mode_t& mode)
{
	RGBXToFloat_t conv;
	EXPECT_TRUE(BuildByteToFloatTable(conv.m_Table, mode.m_nGamma, mode.m_bReciprocal));
	conv.m_bArithmetic = mode.m_bArithmetic;
	conv.m_bReciprocal = mode.m_bReciprocal;
	conv.m_flAlpha = ByteToUnit(255, mode.m_bReciprocal);
	return conv;
}

// The value of colour byte b, worked out on its own rather than through the conversion's table.
float Expected(const Mode_t& mode, uint8 b)
{
	if (mode.m_nGamma == FBM_GAMMA_SRGB)
		return g_Mathlib_GammaToLinearByteTable[b];
	return mode.m_bReciprocal ? float(b) * (1.0f / 255.0f) : float(b) / 255.0f;
}

// Each channel row holds the plain value of every texel, and the pad floats either side of it still hold the guard.
void ExpectRowsAndGuards(const RGBXToFloat_t& conv, const Mode_t& mode, const std::vector<uint8>& px, int w,
                         float* const rows[4], int nPad, float flGuard)
{
	for (int c = 0; c < 4; ++c)
		for (int i = -nPad; i < w + nPad; ++i)
		{
			const float want = i < 0 || i >= w ? flGuard
			                   : c == 3        ? conv.m_flAlpha
			                                   : Expected(mode, px[std::size_t(i) * 4 + c]);
			const float got = rows[c][i];
			ASSERT_EQ(std::memcmp(&got, &want, 4), 0)
			    << "channel " << c << " at " << i << ": " << got << " instead of " << want;
		}
}
} // namespace

TEST(RGBXRowToFloat, EveryPathGivesThePlainValuesOfEveryTexel)
{
	const Mode_t modes[] = {
	    {"linear, times 1/255", FBM_GAMMA_LINEAR, true, true},
	    {"linear, divided by 255", FBM_GAMMA_LINEAR, false, true},
	    {"none, divided by 255", FBM_GAMMA_NONE, false, true},
	    {"sRGB through the table", FBM_GAMMA_SRGB, false, false},
	};
	const RGBXRowPath_t paths[] = {RGBX_ROW_PLAIN, RGBX_ROW_SSE2, RGBX_ROW_AVX2, RGBX_ROW_BEST};
	// Every count of texels left over by the eight- and four-wide loops, and long rows.
	std::vector<int> widths;
	for (int w = 0; w <= 33; ++w)
		widths.push_back(w);
	for (int w : {63, 64, 65, 255, 256, 257, 1021, 1024})
		widths.push_back(w);
	constexpr float GUARD = -7.0f;
	constexpr int PAD = 8;
	int nPathsRun = 0;
	for (const RGBXRowPath_t path : paths)
	{
		if (!IsRGBXRowPathAvailable(path))
			continue;
		++nPathsRun;
		for (const Mode_t& mode : modes)
		{
			const RGBXToFloat_t conv = MakeConversion(mode);
			for (const int w : widths)
			{
				SCOPED_TRACE(testing::Message() << "path " << int(path) << ", " << mode.m_pName << ", width " << w);
				// Every byte value in each channel, and a fourth byte that is not 255: it must not be read into alpha.
				std::vector<uint8> px(std::size_t(w) * 4);
				for (int x = 0; x < w; ++x)
					for (int c = 0; c < 4; ++c)
						px[std::size_t(x) * 4 + c] = uint8(x * 97 + c * 61 + (x >> 8) * 13);
				// Rows one float off the vector alignment, with guards either side that must keep their values.
				std::vector<float> planes[4];
				float* rows[4];
				for (int c = 0; c < 4; ++c)
				{
					planes[c].assign(std::size_t(w) + 2 * PAD + 1, GUARD);
					rows[c] = planes[c].data() + PAD + 1;
				}
				RGBXRowToFloat(conv, px.data(), w, rows, path);
				ASSERT_NO_FATAL_FAILURE(ExpectRowsAndGuards(conv, mode, px, w, rows, PAD, GUARD));
			}
		}
	}
	// The plain path, the best one and (on x86) the four-wide one at the least.
	EXPECT_GE(nPathsRun, 2);
}
