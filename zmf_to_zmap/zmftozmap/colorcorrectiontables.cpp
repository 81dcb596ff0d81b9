// The built-in colour tables: the brightness and contrast curves, and the saturation and vibrance tables made at
// build time by zmf_to_zmap/tools/colortablegen.cpp. Every stored value is k / 255 rounded to six decimals.
#include "colorcorrectiontables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

extern const unsigned char g_SaturationVibranceTableBytes[4][kColorCorrectionTableDim * kColorCorrectionTableDim *
	kColorCorrectionTableDim * 3];

namespace
{
constexpr int kCurveCount = 4;
constexpr int kTableValues = kColorCorrectionTableDim * kColorCorrectionTableDim * kColorCorrectionTableDim * 3;

// In 255ths, entry i for the input i / 31.
const uint8 kCurveSteps[kCurveCount][kColorCorrectionTableDim] = {
	// brightness -100
	{0, 3, 6, 10, 13, 16, 19, 23, 26, 29, 32, 35, 38, 42, 45, 48, 51, 55, 58, 61, 65, 69, 73, 78, 83, 89, 96, 103, 113,
		129, 152, 255},
	// brightness +100
	{0, 21, 41, 64, 85, 106, 126, 148, 167, 183, 196, 207, 218, 225, 231, 236, 240, 244, 246, 248, 250, 251, 252, 253,
		253, 254, 254, 254, 254, 255, 255, 255},
	// contrast -100
	{0, 11, 21, 33, 42, 52, 60, 70, 78, 86, 93, 100, 107, 114, 119, 125, 130, 136, 141, 148, 155, 162, 169, 177, 185,
		195, 203, 213, 222, 234, 244, 255},
	// contrast +100
	{0, 2, 5, 10, 14, 20, 26, 34, 42, 50, 60, 70, 82, 94, 106, 120, 135, 149, 161, 173, 185, 195, 205, 213, 221, 229,
		235, 241, 245, 250, 253, 255},
};

float StepValue(int k)
{
	return float(std::round(k / 255.0 * 1e6) / 1e6);
}

struct BuiltTables_t
{
	float m_Curves[kCurveCount][kColorCorrectionTableDim];
	float m_Tables[4][kTableValues];
};

const BuiltTables_t& Tables()
{
	// Built once; 1.5 MB, so on the heap rather than in every program that links the converter.
	static const BuiltTables_t* s_pTables = [] {
		BuiltTables_t* t = new BuiltTables_t;
		for (int c = 0; c < kCurveCount; ++c)
			for (int i = 0; i < kColorCorrectionTableDim; ++i)
				t->m_Curves[c][i] = StepValue(kCurveSteps[c][i]);
		for (int n = 0; n < 4; ++n)
			for (int i = 0; i < kTableValues; ++i)
				t->m_Tables[n][i] = StepValue(g_SaturationVibranceTableBytes[n][i]);
		return t;
	}();
	return *s_pTables;
}
} // namespace

const float* GetColorCorrectionCurve(ColorCorrectionCurve_t curve)
{
	return Tables().m_Curves[curve];
}

float SampleColorCorrectionCurve(const float* curve, float p)
{
	constexpr int32 m = kColorCorrectionTableDim - 1;
	float f = float(m) * p;
	f = f > 0.0f ? std::min(f, float(m)) : 0.0f;
	const int32 i0 = int32(f);
	const int32 i1 = std::min(i0 + 1, m);
	const float t = f - std::floor(f);
	return curve[i0] + (curve[i1] - curve[i0]) * t;
}

const float* GetColorCorrectionTable(ColorCorrectionTable_t table)
{
	return Tables().m_Tables[table];
}
