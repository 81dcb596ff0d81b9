// sRGB transfer curve, colour-space conversions and the RGBM encoding.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/color.h>

enum ColorSpaceId : int
{
	COLOR_SPACE_XYZ = 0,
	COLOR_SPACE_XYY = 1,
	COLOR_SPACE_LINEAR_SRGB = 2,			 // negative results clamped to 0 on output
	COLOR_SPACE_LINEAR_SRGB_UNCLAMPED = 3,
	COLOR_SPACE_LAB = 4,					 // D65 white (95.0489, 100, 108.884)
};

float SRGBToLinear(float x);
float LinearToSRGB(float x);
// Alpha becomes 255; channels rounded to nearest, ties to even.
void LinearColorToSRGBBytes(Color& out, const Vector& linear);
void SRGBBytesToLinearColor(Vector& out, const Color& in);
// Only the low 8 bits of the ids are used; unknown source ids read the input as XYZ, unknown targets give 0.
void ConvertColorSpace(Vector& out, const Vector& in, int fromId, int toId);
void DecodeRGBMColor(Vector& out, const Vector4D& rgbm);
void EncodeRGBMColor(Vector4D& out, const Vector& linear);
