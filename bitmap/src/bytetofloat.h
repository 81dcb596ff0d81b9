// The float each byte value of an 8-bit channel becomes when an image is read into a float bitmap.
#pragma once

#include <plinth0/platform.h>

// table[b] for the colour channels under the gamma mode, as reading RGBA8888 and then the gamma step would give.
// bReciprocal: bytes scale by the single-precision 1/255 (the four-at-a-time RGBA8888 reader) rather than / 255.
// False for a mode the gamma step does not support.
bool BuildByteToFloatTable(float table[256], int nGammaMode, bool bReciprocal);

// The base value of byte b before any gamma step.
inline float ByteToUnit(uint8 b, bool bReciprocal)
{
	return bReciprocal ? b * (1.0f / 255.0f) : b / 255.0f;
}
