// The colour operations of the colour-correction layers, their display names and the shared lookup and spline
// helpers.
#include "../../tools/colortableanchors.h"

#include <zmftozmap/colorcorrectionlayers.h>

#include <gtest/gtest.h>
#include <mathlib/colorspace.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct ColorCorrectionRgb_t
{
	float r, g, b;
};

ColorCorrectionRgb_t ColorCorrectionApply(const CColorCorrectionLayer& layer, ColorCorrectionRgb_t in, bool* applied = nullptr)
{
	float c[3] = {in.r, in.g, in.b};
	const bool ok = layer.ApplyToColors(c, 1);
	if (applied)
		*applied = ok;
	return {c[0], c[1], c[2]};
}

#define COLORCORRECTION_EXPECT_RGB(actual, er, eg, eb, tolerance)                                                     \
	do                                                                                                               \
	{                                                                                                                \
		const ColorCorrectionRgb_t colorCorrectionActual = (actual);                                                 \
		EXPECT_NEAR(colorCorrectionActual.r, (er), (tolerance));                                                     \
		EXPECT_NEAR(colorCorrectionActual.g, (eg), (tolerance));                                                     \
		EXPECT_NEAR(colorCorrectionActual.b, (eb), (tolerance));                                                     \
	} while (0)

struct ColorCorrectionKind_t
{
	std::function<CColorCorrectionLayer*()> m_Make;
	const char* m_pszClass;
	const char* m_pszName;
	LayerType_t m_nType;
	bool m_bHasColorOperation;
	bool m_bDefaultsKeepColours = true; // the default tint is a real tint
};

std::vector<ColorCorrectionKind_t> ColorCorrectionKinds()
{
	return {
		{[] { return new CLevelsColorCorrectionLayer; }, "CLevelsColorCorrectionLayer", "Levels 1", LAYER_TYPE_LEVELS, true},
		{[] { return new CVibranceColorCorrectionLayer; }, "CVibranceColorCorrectionLayer", "Saturation/Vibrance 1",
			LAYER_TYPE_VIBRANCE, true},
		{[] { return new CBrightnessContrastColorCorrectionLayer; }, "CBrightnessContrastColorCorrectionLayer",
			"Brightness/Contrast 1", LAYER_TYPE_BRIGHTNESS_CONTRAST, true},
		{[] { return new CColorLookupColorCorrectionLayer; }, "CColorLookupColorCorrectionLayer", "Lookup Table 1",
			LAYER_TYPE_LUT, false},
		{[] { return new CColorBalanceColorCorrectionLayer; }, "CColorBalanceColorCorrectionLayer", "Color Balance 1",
			LAYER_TYPE_COLOR_BALANCE, true},
		{[] { return new CColorTintColorCorrectionLayer; }, "CColorTintColorCorrectionLayer", "Color Tint 1",
			LAYER_TYPE_COLOR_TINT, true, false},
		{[] { return new CHueSaturationColorCorrectionLayer; }, "CHueSaturationColorCorrectionLayer", "Hue/Saturation 1",
			LAYER_TYPE_HUE_SATURATION, true},
		{[] { return new CCurvesColorCorrectionLayer; }, "CCurvesColorCorrectionLayer", "Curves 1", LAYER_TYPE_CURVES, true},
		{[] { return new CToneMappingLayer; }, "CToneMappingLayer", "Tone Mapping 1", LAYER_TYPE_TONEMAPPING, false},
		{[] { return new CBloomLayer; }, "CBloomLayer", "Bloom 1", LAYER_TYPE_BLOOM, false},
		{[] { return new CVignetteLayer; }, "CVignetteLayer", "Vignette 1", LAYER_TYPE_VIGNETTE, false},
		{[] { return new CLocalContrastLayer; }, "CLocalContrastLayer", "Local Contrast 1", LAYER_TYPE_LOCAL_CONTRAST, false},
		{[] { return new CFogScatteringLayer; }, "CFogScatteringLayer", "Fog Scattering 1", LAYER_TYPE_FOG_SCATTERING, false},
	};
}
} // namespace

TEST(ColorCorrectionLayers, EveryKindStartsWithItsNameTypeAndBaseDefaults)
{
	for (const ColorCorrectionKind_t& kind : ColorCorrectionKinds())
	{
		SCOPED_TRACE(kind.m_pszClass);
		std::unique_ptr<CColorCorrectionLayer> first(kind.m_Make());
		std::unique_ptr<CColorCorrectionLayer> second(kind.m_Make());
		EXPECT_STREQ(first->m_name.Get(), kind.m_pszName);
		EXPECT_STREQ(second->m_name.Get(), kind.m_pszName); // the counters never move
		EXPECT_STREQ(first->GetClassNameText(), kind.m_pszClass);
		EXPECT_EQ(first->m_nLayerType, kind.m_nType);
		EXPECT_EQ(first->m_nOpacityPercent, 100);
		EXPECT_TRUE(first->m_bVisible);
		EXPECT_EQ(first->m_pLayerMask, nullptr);
		ASSERT_NE(first->GetSchemaBinding(), nullptr);
		EXPECT_STREQ(first->GetSchemaBinding()->m_pszName, kind.m_pszClass);

		// Defaults change nothing but the tint; kinds without a colour operation (and an empty lookup layer) say so.
		bool applied = false;
		const ColorCorrectionRgb_t out = ColorCorrectionApply(*first, {0.8f, 0.5f, 0.2f}, &applied);
		EXPECT_EQ(applied, kind.m_bHasColorOperation);
		if (kind.m_bDefaultsKeepColours)
			COLORCORRECTION_EXPECT_RGB(out, 0.8f, 0.5f, 0.2f, 1e-5f);
	}
}

TEST(ColorCorrectionLayers, ToneMappingLayerTakesTheWorkingDefaultsAndEffectRecordsTheirOwn)
{
	CToneMappingLayer tonemap;
	EXPECT_FLOAT_EQ(tonemap.m_params.m_flShoulderStrength, 0.15f);
	EXPECT_FLOAT_EQ(tonemap.m_params.m_flWhitePoint, 4.0f);
	CBloomLayer bloom;
	EXPECT_FLOAT_EQ(bloom.m_params.m_flBloomStrength, 2.0f);
	EXPECT_FLOAT_EQ(bloom.m_params.m_flComputeBloomRadius, 0.6f);
	CFogScatteringLayer fog;
	EXPECT_FLOAT_EQ(fog.m_params.m_fRadius, 0.75f);
}

TEST(ColorCorrectionLevels, ChannelThenCompositeStages)
{
	struct Case_t
	{
		const char* m_pszWhat;
		std::function<void(CLevelsColorCorrectionLayer&)> m_Set;
		ColorCorrectionRgb_t m_In, m_Out;
	};
	const Case_t cases[] = {
		{"defaults clamp outside 0..1", [](CLevelsColorCorrectionLayer&) {}, {-0.5f, 0.25f, 1.5f}, {0.0f, 0.25f, 1.0f}},
		{"gamma is the exponent", [](CLevelsColorCorrectionLayer& l) { l.m_flGammaR = 2.0f; }, {0.5f, 0.5f, 0.5f},
			{0.25f, 0.5f, 0.5f}},
		{"input range stretched", [](CLevelsColorCorrectionLayer& l) { l.m_nInputWhitePointG = 127; },
			{0.5f, 0.25f, 0.5f}, {0.5f, 0.25f * 255.0f / 127.0f, 0.5f}},
		{"output range after the channel", [](CLevelsColorCorrectionLayer& l) {
			 l.m_nOutputBlackPointRGB = 51;
			 l.m_nOutputWhitePointRGB = 102;
		 },
			{0.0f, 1.0f, 0.5f}, {0.2f, 0.4f, 0.3f}},
		// Equal input points: a step at the black point (100 / 255 = 0.392...).
		{"equal points step", [](CLevelsColorCorrectionLayer& l) {
			 l.m_nInputBlackPointR = 100;
			 l.m_nInputWhitePointR = 100;
		 },
			{0.39f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}},
		{"equal points step above", [](CLevelsColorCorrectionLayer& l) {
			 l.m_nInputBlackPointRGB = 100;
			 l.m_nInputWhitePointRGB = 100;
		 },
			{0.4f, 100.0f / 255.0f, 0.1f}, {1.0f, 0.0f, 0.0f}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CLevelsColorCorrectionLayer layer;
		c.m_Set(layer);
		const ColorCorrectionRgb_t out = ColorCorrectionApply(layer, c.m_In);
		EXPECT_FALSE(std::isnan(out.r) || std::isnan(out.g) || std::isnan(out.b));
		COLORCORRECTION_EXPECT_RGB(out, c.m_Out.r, c.m_Out.g, c.m_Out.b, 1e-5f);
	}
}

TEST(ColorCorrectionBrightnessContrast, CurvesReachTheirEndsAtFullStrength)
{
	struct Case_t
	{
		int32 m_nBrightness, m_nContrast;
		float m_flIn, m_flOut;
	};
	const Case_t cases[] = {
		{100, 0, 16.0f / 31.0f, 240.0f / 255.0f},
		{-100, 0, 16.0f / 31.0f, 51.0f / 255.0f},
		{0, 100, 1.0f / 31.0f, 2.0f / 255.0f},
		{0, -100, 30.0f / 31.0f, 244.0f / 255.0f},
		{50, 0, 16.0f / 31.0f, 0.5f * (16.0f / 31.0f + 240.0f / 255.0f)},
		// Both: brightness first, then contrast of that (0 and 1 are fixed points of every curve).
		{100, 100, 0.0f, 0.0f},
		{100, 100, 1.0f, 1.0f},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.m_nBrightness << " " << c.m_nContrast << " " << c.m_flIn);
		CBrightnessContrastColorCorrectionLayer layer;
		layer.m_nBrightness = c.m_nBrightness;
		layer.m_nContrast = c.m_nContrast;
		COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {c.m_flIn, c.m_flIn, c.m_flIn}), c.m_flOut, c.m_flOut,
			c.m_flOut, 2e-6f);
	}
	// Channels are independent: a brightened red leaves a zero green and blue at zero.
	CBrightnessContrastColorCorrectionLayer layer;
	layer.m_nBrightness = 100;
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {16.0f / 31.0f, 0.0f, 1.0f}), 240.0f / 255.0f, 0.0f, 1.0f, 2e-6f);
}

TEST(ColorCorrectionSaturationVibrance, TablesMeetTheirTellingEntries)
{
	// The tables' telling entries, as the generator had to meet them.
	const auto& cases = kColorTableAnchors;
	const int32 settings[4][2] = {{-100, 0}, {100, 0}, {0, -100}, {0, 100}}; // saturation, vibrance
	for (int table = 0; table < 4; ++table)
	{
		CVibranceColorCorrectionLayer layer;
		layer.m_nSaturation = settings[table][0];
		layer.m_nVibrance = settings[table][1];
		for (const ColorTableAnchor_t& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "table " << table << " input " << c.m_nIndex[0] << "," << c.m_nIndex[1]
											<< "," << c.m_nIndex[2]);
			const ColorCorrectionRgb_t out =
				ColorCorrectionApply(layer, {c.m_nIndex[0] / 31.0f, c.m_nIndex[1] / 31.0f, c.m_nIndex[2] / 31.0f});
			COLORCORRECTION_EXPECT_RGB(out, c.m_nOut[table][0] / 255.0f, c.m_nOut[table][1] / 255.0f,
				c.m_nOut[table][2] / 255.0f, 2e-6f);
		}
		// Black, white and every grey map to themselves (to the nearest 255th).
		for (int i = 0; i < 32; ++i)
		{
			const float grey = i / 31.0f;
			const float expected = std::round(grey * 255.0f) / 255.0f;
			COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {grey, grey, grey}), expected, expected, expected, 2e-6f);
		}
	}
}

TEST(ColorCorrectionSaturationVibrance, FullDesaturationGivesGreysEverywhere)
{
	CVibranceColorCorrectionLayer layer;
	layer.m_nSaturation = -100;
	for (float r = 0.0f; r <= 1.0f; r += 0.13f)
		for (float g = 0.0f; g <= 1.0f; g += 0.17f)
			for (float b = 0.0f; b <= 1.0f; b += 0.19f)
			{
				const ColorCorrectionRgb_t out = ColorCorrectionApply(layer, {r, g, b});
				EXPECT_FLOAT_EQ(out.r, out.g);
				EXPECT_FLOAT_EQ(out.r, out.b);
			}
}

TEST(ColorCorrectionLookup, TrilinearTableAndItsRefusals)
{
	// Identity of dimension 2: entry (i, j, k) = (i, j, k).
	const float identity[24] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
	CColorLookupColorCorrectionLayer layer;
	layer.SetLookupTable(identity, 2);
	EXPECT_EQ(layer.m_nDim, 2);
	EXPECT_EQ(layer.m_lut.Count(), 24);
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {0.8f, 0.5f, 0.2f}), 0.8f, 0.5f, 0.2f, 1e-6f);
	// Outside 0..1 reads the edge.
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {-1.0f, 2.0f, 0.25f}), 0.0f, 1.0f, 0.25f, 1e-6f);

	// Layout: red fastest. A table that is (1 - r, g, b) shows which axis is which.
	float swapped[24];
	for (int k = 0; k < 2; ++k)
		for (int j = 0; j < 2; ++j)
			for (int i = 0; i < 2; ++i)
			{
				float* cell = swapped + ((k * 2 + j) * 2 + i) * 3;
				cell[0] = float(1 - i);
				cell[1] = float(j);
				cell[2] = float(k);
			}
	layer.SetLookupTable(swapped, 2);
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {0.25f, 0.5f, 0.75f}), 0.75f, 0.5f, 0.75f, 1e-6f);

	// No table, and a table that does not match its dimension, change nothing.
	bool applied = true;
	layer.SetLookupTable(identity, 0);
	EXPECT_EQ(layer.m_lut.Count(), 0);
	ColorCorrectionApply(layer, {0.1f, 0.2f, 0.3f}, &applied);
	EXPECT_FALSE(applied);
	layer.SetLookupTable(identity, 2);
	layer.m_nDim = 3; // 24 values cannot hold 3^3 cells
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {0.1f, 0.2f, 0.3f}, &applied), 0.1f, 0.2f, 0.3f, 0.0f);
	EXPECT_FALSE(applied);
}

TEST(ColorCorrectionBalance, DefaultsKeepColoursAndOutOfRangeInputsStayDefined)
{
	CColorBalanceColorCorrectionLayer layer;
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {0.8f, 0.5f, 0.2f}), 0.8f, 0.5f, 0.2f, 1e-5f);
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {0.0f, 1.0f, 0.0f}), 0.0f, 1.0f, 0.0f, 1e-5f);

	// The highlight and shadow terms take roots of 1 - p^2 and 2 - p: an input outside 0..1 is taken as its limit.
	layer.m_bPreserveLuminosity = false;
	layer.m_nRedCyanBalH = -50;
	layer.m_nGreenMagentaBalS = 40;
	const ColorCorrectionRgb_t inside = ColorCorrectionApply(layer, {1.0f, 0.0f, 0.5f});
	const ColorCorrectionRgb_t outside = ColorCorrectionApply(layer, {1.5f, -0.5f, 0.5f});
	EXPECT_FALSE(std::isnan(outside.r) || std::isnan(outside.g));
	COLORCORRECTION_EXPECT_RGB(outside, inside.r, inside.g, inside.b, 0.0f);
}

TEST(ColorCorrectionBalance, EachSettingMovesItsOwnChannel)
{
	struct Case_t
	{
		const char* m_pszWhat;
		std::function<void(CColorBalanceColorCorrectionLayer&)> m_Set;
		float m_flIn, m_flOut;
	};
	// Worked by hand from the three terms; K is the float just above 0.7.
	const Case_t cases[] = {
		{"midtones +100", [](CColorBalanceColorCorrectionLayer& l) { l.m_nRedCyanBalM = 100; }, 0.5f, 2.0f - 2.0f / 1.5f},
		{"midtones -100", [](CColorBalanceColorCorrectionLayer& l) { l.m_nRedCyanBalM = -100; }, 0.5f, 0.5f / 1.5f},
		{"shadows +100", [](CColorBalanceColorCorrectionLayer& l) { l.m_nRedCyanBalS = 100; }, 0.25f,
			std::sqrt(0.25f) / std::sqrt(1.75f)},
		{"shadows -100", [](CColorBalanceColorCorrectionLayer& l) { l.m_nRedCyanBalS = -100; }, 0.5f, 1.7f * 0.5f - 0.7f},
		{"highlights +100", [](CColorBalanceColorCorrectionLayer& l) { l.m_nRedCyanBalH = 100; }, 0.5f, 0.85f},
		{"highlights -100", [](CColorBalanceColorCorrectionLayer& l) { l.m_nRedCyanBalH = -100; }, 0.5f,
			1.0f - std::sqrt(0.75f) / 1.5f},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CColorBalanceColorCorrectionLayer layer;
		layer.m_bPreserveLuminosity = false;
		c.m_Set(layer);
		COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {c.m_flIn, 0.3f, 0.6f}), c.m_flOut, 0.3f, 0.6f, 1e-5f);
	}
}

TEST(ColorCorrectionTint, DefaultTintKeepsLuminosityAndBlack)
{
	CColorTintColorCorrectionLayer layer;
	const ColorCorrectionRgb_t out = ColorCorrectionApply(layer, {0.8f, 0.5f, 0.2f});
	COLORCORRECTION_EXPECT_RGB(out, 0.84f, 0.48f, 0.17f, 0.005f);
	EXPECT_NEAR(0.3f * out.r + 0.59f * out.g + 0.11f * out.b, 0.3f * 0.8f + 0.59f * 0.5f + 0.11f * 0.2f, 1e-5f);
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {0.0f, 0.0f, 0.0f}), 0.0f, 0.0f, 0.0f, 0.0f);

	// Without the luminosity step nothing is clamped: the plain blend towards the tinted colour.
	layer.m_bPreserveLuminosity = false;
	layer.m_nStrength = 200;
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {1.0f, 1.0f, 1.0f}), 1.0f, 1.0f + (150.0f / 255.0f - 1.0f) * 2.0f,
		1.0f + (20.0f / 255.0f - 1.0f) * 2.0f, 1e-5f);
}

TEST(ColorCorrectionHueSaturation, RangesWeighByDistanceFromTheirCentre)
{
	CHueSaturationColorCorrectionLayer cyan;
	cyan.m_nHueMaster = 180;
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(cyan, {1.0f, 0.0f, 0.0f}), 0.0f, 1.0f, 1.0f, 1e-5f);

	// Saturation of the red range only: full within 15 degrees, 1/6 at 40, none at 60.
	CHueSaturationColorCorrectionLayer red;
	red.m_nSaturationRed = -100;
	struct Case_t
	{
		float m_flHue;
		float m_flKept; // share of the saturation that stays
	};
	const Case_t cases[] = {{10.0f, 0.0f}, {40.0f, 5.0f / 6.0f}, {60.0f, 1.0f}, {350.0f, 0.0f}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_flHue);
		const Vector in = HSLToRGB(Vector(c.m_flHue, 0.8f, 0.5f));
		float rgb[3] = {in.x, in.y, in.z};
		red.ApplyToColors(rgb, 1);
		const float before = 0.8f;
		const float maxC = std::max({rgb[0], rgb[1], rgb[2]}), minC = std::min({rgb[0], rgb[1], rgb[2]});
		const float l = 0.5f * (maxC + minC);
		const float s = maxC - minC < 1e-4f ? 0.0f : (maxC - minC) / (1.0f - std::fabs(2.0f * l - 1.0f));
		EXPECT_NEAR(s, before * c.m_flKept, 1e-3f);
		EXPECT_NEAR(l, 0.5f, 1e-4f);
	}
}

TEST(ColorCorrectionCurves, SplineThroughThePointsAndEndValuesOutside)
{
	CCurvesColorCorrectionLayer layer;
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {0.8f, 0.5f, 0.2f}), 0.8f, 0.5f, 0.2f, 1e-5f);
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(layer, {-0.2f, 1.3f, 0.0f}), 0.0f, 1.0f, 0.0f, 0.0f);

	// A point in the middle of the green curve: passed exactly, and the spline bends smoothly around it.
	layer.m_curvePointsG.InsertBefore(1, Vector2D(128.0f, 64.0f));
	layer.UpdateCurveSplines();
	ASSERT_EQ(layer.m_curveSplineG.Count(), 3);
	const ColorCorrectionRgb_t out = ColorCorrectionApply(layer, {0.5f, 128.0f / 255.0f, 0.5f});
	EXPECT_NEAR(out.g, 64.0f / 255.0f, 1e-5f);
	EXPECT_NEAR(out.r, 0.5f, 1e-5f);
	const float lower = ColorCorrectionApply(layer, {0.0f, 64.0f / 255.0f, 0.0f}).g;
	EXPECT_GT(lower, 0.0f);
	EXPECT_LT(lower, 64.0f / 255.0f);

	// The composite curve acts on the channel curve's result.
	layer.m_curvePointsRGB.RemoveAll();
	layer.m_curvePointsRGB.AddToTail(Vector2D(0.0f, 255.0f));
	layer.m_curvePointsRGB.AddToTail(Vector2D(255.0f, 0.0f));
	layer.UpdateCurveSplines();
	EXPECT_NEAR(ColorCorrectionApply(layer, {0.5f, 128.0f / 255.0f, 0.25f}).g, 1.0f - 64.0f / 255.0f, 1e-5f);
}

TEST(ColorCorrectionCurves, SecondDerivativesOfANaturalSpline)
{
	CUtlVector<Vector2D> points;
	CUtlVector<float> d2;
	ComputeSplineSecondDerivatives(points, d2);
	EXPECT_EQ(d2.Count(), 0);

	points.AddToTail(Vector2D(0.0f, 0.0f));
	points.AddToTail(Vector2D(1.0f, 1.0f));
	points.AddToTail(Vector2D(2.0f, 0.0f));
	ComputeSplineSecondDerivatives(points, d2);
	ASSERT_EQ(d2.Count(), 3);
	EXPECT_FLOAT_EQ(d2[0], 0.0f);
	EXPECT_FLOAT_EQ(d2[1], -3.0f); // -2 / (2 / 3)
	EXPECT_FLOAT_EQ(d2[2], 0.0f);

	// Four points: the 2x2 inner system (2/3, 1/6; 1/6, 2/3) d = (-2, 2) gives d = (-4, 4).
	points.AddToTail(Vector2D(3.0f, 1.0f));
	ComputeSplineSecondDerivatives(points, d2);
	ASSERT_EQ(d2.Count(), 4);
	EXPECT_NEAR(d2[1], -4.0f, 1e-5f);
	EXPECT_NEAR(d2[2], 4.0f, 1e-5f);
}

TEST(ColorCorrectionLookup, SampleReadsTheEightCellsAroundTheColour)
{
	// A table of dimension 3 whose red output is the red index times 10 plus the green index: interpolation along
	// each axis separately.
	float table[3 * 27];
	for (int k = 0; k < 3; ++k)
		for (int j = 0; j < 3; ++j)
			for (int i = 0; i < 3; ++i)
			{
				float* cell = table + ((k * 3 + j) * 3 + i) * 3;
				cell[0] = float(10 * i + j);
				cell[1] = float(k);
				cell[2] = 0.0f;
			}
	const Vector v = SampleColorLookupTable(table, 3, 0.75f, 0.25f, 1.0f);
	EXPECT_NEAR(v.x, 10.0f * 1.5f + 0.5f, 1e-5f);
	EXPECT_NEAR(v.y, 2.0f, 1e-6f);
	const Vector nan = SampleColorLookupTable(table, 3, std::nanf(""), 0.0f, 0.0f);
	EXPECT_FLOAT_EQ(nan.x, 0.0f);
}

// Stored settings are used as given, the ends of the int32 range included: magnitudes are taken of the float value
// and differences of points are formed in float, so the lowest int32 extrapolates like any other large setting.
TEST(ColorCorrectionSettings, TheEndsOfTheInt32RangeAreUsedAsGiven)
{
	constexpr int32 kLowest = INT32_MIN;
	constexpr int32 kHighest = INT32_MAX;
	const float scale = 2147483648.0f / 100.0f; // |kLowest| / 100

	// Levels: input points spanning the whole range put every input near the middle; output points spanning it
	// stretch the middle far beyond 0..1, where the composite stage clamps.
	CLevelsColorCorrectionLayer levels;
	levels.m_nInputBlackPointR = kLowest;
	levels.m_nInputWhitePointR = kHighest;
	levels.m_nOutputBlackPointG = kLowest;
	levels.m_nOutputWhitePointG = kHighest;
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(levels, {0.2f, 0.75f, 0.3f}), 0.5f, 1.0f, 0.3f, 1e-4f);
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(levels, {0.9f, 0.25f, 0.3f}), 0.5f, 0.0f, 0.3f, 1e-4f);

	// Brightness and saturation: the blend towards the table's colour scaled by |setting| / 100, in the same
	// direction as at -100.
	const ColorCorrectionRgb_t in = {0.8f, 0.5f, 0.2f};
	auto expectScaledBlend = [&](const CColorCorrectionLayer& atEnd, const CColorCorrectionLayer& atHundred) {
		const ColorCorrectionRgb_t far = ColorCorrectionApply(atEnd, in);
		const ColorCorrectionRgb_t near = ColorCorrectionApply(atHundred, in);
		const float pairs[3][3] = {{far.r, near.r, in.r}, {far.g, near.g, in.g}, {far.b, near.b, in.b}};
		for (const auto& p : pairs)
		{
			const float expected = (p[1] - p[2]) * scale;
			EXPECT_NEAR(p[0] - p[2], expected, std::fabs(expected) * 1e-4f + 1e-3f);
		}
	};
	CBrightnessContrastColorCorrectionLayer brightness, brightness100;
	brightness.m_nBrightness = kLowest;
	brightness100.m_nBrightness = -100;
	expectScaledBlend(brightness, brightness100);
	CVibranceColorCorrectionLayer saturation, saturation100;
	saturation.m_nSaturation = kLowest;
	saturation100.m_nSaturation = -100;
	expectScaledBlend(saturation, saturation100);

	// Colour balance: every correction at the lowest setting pushes each channel of 0 < p < 1 down to 0.
	CColorBalanceColorCorrectionLayer balance;
	for (int32* setting : {&balance.m_nRedCyanBalS, &balance.m_nRedCyanBalM, &balance.m_nRedCyanBalH,
			 &balance.m_nGreenMagentaBalS, &balance.m_nGreenMagentaBalM, &balance.m_nGreenMagentaBalH,
			 &balance.m_nBlueYellowBalS, &balance.m_nBlueYellowBalM, &balance.m_nBlueYellowBalH})
		*setting = kLowest;
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(balance, in), 0.0f, 0.0f, 0.0f, 0.0f);

	// Hue/saturation: the red range at the lowest settings leaves a green colour (weight 0) as a default layer does.
	CHueSaturationColorCorrectionLayer hue, plain;
	hue.m_nSaturationRed = kLowest;
	hue.m_nBrightnessRed = kLowest;
	const Vector green = HSLToRGB(Vector(120.0f, 0.8f, 0.5f));
	const ColorCorrectionRgb_t kept = ColorCorrectionApply(plain, {green.x, green.y, green.z});
	COLORCORRECTION_EXPECT_RGB(ColorCorrectionApply(hue, {green.x, green.y, green.z}), kept.r, kept.g, kept.b, 0.0f);
}
