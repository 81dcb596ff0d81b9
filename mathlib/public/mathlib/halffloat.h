// IEEE 754 binary16 conversions: sign bit 15, five exponent bits (bias 15), ten mantissa bits.
#pragma once

#include <plinth0/platform.h>

// Rounds to nearest on the first dropped bit (ties away from zero); overflow gives infinity 0x7C00, NaN 0x7E00.
void FloatToHalfArray(uint16* out, const float* in, int count);
// Exact for zeros, subnormals and normals; exponent 31 gives infinities and NaNs with their payload.
void HalfToFloatArray(float* out, const uint16* in, int count);

// The truncating single conversion of the image and import code: the mantissa is cut, not rounded; a NaN gives a
// signed zero and anything at or beyond 65504 in magnitude (infinity included) gives the largest finite half.
uint16 FloatToHalf(float x);
void FloatToHalfOut(uint16* out, float x);
