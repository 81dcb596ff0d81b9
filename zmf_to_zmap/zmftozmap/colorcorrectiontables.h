// The built-in tables of dimension 32 behind the brightness/contrast and saturation/vibrance layers.
#pragma once

#include <plinth0/platform.h>

constexpr int32 kColorCorrectionTableDim = 32;

// Brightness and contrast treat the channels apart: one curve of 32 entries, the same for red, green and blue.
enum ColorCorrectionCurve_t
{
	CC_CURVE_BRIGHTNESS_MINUS,
	CC_CURVE_BRIGHTNESS_PLUS,
	CC_CURVE_CONTRAST_MINUS,
	CC_CURVE_CONTRAST_PLUS,
};
// Entry i is the output for the input i / 31.
const float* GetColorCorrectionCurve(ColorCorrectionCurve_t curve);
// The curve interpolated linearly at p (inputs outside 0..1 read its ends): what a trilinear lookup in the table
// made of the curve gives for that channel.
float SampleColorCorrectionCurve(const float* curve, float p);

// Saturation and vibrance are full colour tables (an output channel depends on all three inputs).
enum ColorCorrectionTable_t
{
	CC_TABLE_SATURATION_MINUS,
	CC_TABLE_SATURATION_PLUS,
	CC_TABLE_VIBRANCE_MINUS,
	CC_TABLE_VIBRANCE_PLUS,
};
// 32^3 RGB triples in the layout of SampleColorLookupTable.
const float* GetColorCorrectionTable(ColorCorrectionTable_t table);
