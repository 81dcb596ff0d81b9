// One row of 8-bit RGBX pixels (four bytes a pixel, the fourth ignored) into the four float channel rows of a bitmap.
#pragma once

#include <plinth0/platform.h>

struct RGBXToFloat_t
{
	// The value of each byte in the colour channels.
	float m_Table[256];
	// The value of every alpha texel.
	float m_flAlpha = 1.0f;
	// The colour values are computed rather than looked up, with the very values of the table: each byte times the
	// single-precision 1/255 (m_bReciprocal) or divided by 255.
	bool m_bArithmetic = false;
	bool m_bReciprocal = false;
};

// The code that does it: each wider path does the same as the plain one (bit for bit) where the processor has it.
enum RGBXRowPath_t
{
	RGBX_ROW_PLAIN, // one texel at a time, any processor
	RGBX_ROW_SSE2,  // four at a time
	RGBX_ROW_AVX2,  // eight at a time for the arithmetic, else as SSE2
	RGBX_ROW_BEST,  // the widest this processor runs
};

bool IsRGBXRowPathAvailable(RGBXRowPath_t path);

// rows[c] receives w floats of channel c (red, green, blue, alpha).
void RGBXRowToFloat(const RGBXToFloat_t& conv, const uint8* pRow, int w, float* const rows[4],
                    RGBXRowPath_t path = RGBX_ROW_BEST);
