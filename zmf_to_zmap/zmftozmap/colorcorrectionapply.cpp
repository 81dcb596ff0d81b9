// The colour operations of the adjustment layers. Each works in place on count RGB triples, in single precision,
// with its per-call factors worked out once before the loop.
#include <zmftozmap/colorcorrectionlayers.h>

#include "colorcorrectiontables.h"

#include <mathlib/colorspace.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
float Clamp01(float v)
{
	return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// |setting| / 100 of a stored setting, taken of its float value: every int32 has one, the lowest included.
float SettingWeight(int32 setting)
{
	return std::fabs(float(setting)) / 100.0f;
}

// One levels stage of one channel. Equal input points make a step at the black point: the formula's limit as the
// white point closes in on the black one from above.
struct LevelsStage_t
{
	float m_flBlack;	 // IB / 255
	float m_flScale;	 // 255 / (IW - IB)
	float m_flOutScale; // (OW - OB) / 255
	float m_flOutBlack; // OB / 255
	float m_flGamma;
	bool m_bStep;

	LevelsStage_t(int32 ib, int32 iw, int32 ob, int32 ow, float gamma)
		: m_flBlack(float(ib) / 255.0f), m_flScale(iw != ib ? 255.0f / (float(iw) - float(ib)) : 0.0f),
		  m_flOutScale((float(ow) - float(ob)) / 255.0f), m_flOutBlack(float(ob) / 255.0f), m_flGamma(gamma),
		  m_bStep(iw == ib)
	{
	}

	float Apply(float p) const
	{
		float t = m_bStep ? (p > m_flBlack ? 1.0f : 0.0f) : Clamp01((p - m_flBlack) * m_flScale);
		if (m_flGamma != 1.0f) // pow(t, 1) is t: the common stage skips the call
			t = std::pow(t, m_flGamma);
		return t * m_flOutScale + m_flOutBlack;
	}
};

// Moves the adjusted colour back to the input's luminance (no change when the adjusted one is black).
void PreserveLuminosity(const float in[3], float* out)
{
	const float adjusted = 0.3f * out[0] + 0.59f * out[1] + 0.11f * out[2];
	if (adjusted == 0.0f)
		return;
	const float q = (0.3f * in[0] + 0.59f * in[1] + 0.11f * in[2]) / adjusted;
	for (int k = 0; k < 3; ++k)
		out[k] = Clamp01(q * out[k]);
}

// Two passes through built-in tables: the first table's colour weighted by w1, then the second's by w2.
template <class SampleFn>
void BlendTwoPasses(float* colors, int32 count, float w1, float w2, SampleFn first, SampleFn second)
{
	for (int32 i = 0; i < count; ++i)
	{
		float* c = colors + 3 * i;
		const Vector a = first(c[0], c[1], c[2]);
		const float c1[3] = {c[0] + (a.x - c[0]) * w1, c[1] + (a.y - c[1]) * w1, c[2] + (a.z - c[2]) * w1};
		const Vector b = second(c1[0], c1[1], c1[2]);
		c[0] = c1[0] + (b.x - c1[0]) * w2;
		c[1] = c1[1] + (b.y - c1[1]) * w2;
		c[2] = c1[2] + (b.z - c1[2]) * w2;
	}
}

// The bit pattern one unit in the last place above the float nearest 0.7.
const float kBalanceK = std::bit_cast<float>(0x3F333334u);

float BalanceChannel(float p, int32 vs, int32 vm, int32 vh)
{
	// The roots below are only defined on 0..1.
	p = Clamp01(p);
	const float f = vm > 0 ? 2.0f - 2.0f / (p + 1.0f) : -p / (p - 2.0f);
	const float a = Clamp01(p + (f - p) * std::fabs(float(vm)) / 100.0f);
	float d;
	if (vs > 0)
		d = (std::sqrt(p) / std::sqrt(2.0f - p) - p) * float(vs) / 100.0f;
	else
	{
		const float k = -kBalanceK * std::fabs(float(vs)) / 100.0f;
		d = (1.0f - k) * p + k - p;
	}
	const float b = Clamp01(a + d);
	if (vh > 0)
		d = (1.0f + kBalanceK * float(vh) / 100.0f) * p - p;
	else
		d = (1.0f - std::sqrt(1.0f - p * p) / (p + 1.0f) - p) * std::fabs(float(vh)) / 100.0f;
	return Clamp01(b + d);
}

// Natural cubic spline through the points, limited to 0..255; outside the points their end values. A curve without
// points passes the value through.
float EvaluateCurve(const CUtlVector<Vector2D>& points, const CUtlVector<float>& d2, float x)
{
	const int n = points.Count();
	if (n == 0 || d2.Count() != n)
		return x;
	if (x <= points[0].x)
		return points[0].y;
	if (x >= points[n - 1].x)
		return points[n - 1].y;
	int j = 1;
	while (j < n - 1 && !(points[j].x > x))
		++j;
	const int i = j - 1;
	const float h = points[j].x - points[i].x;
	const float t = (x - points[i].x) / h;
	const float u = 1.0f - t;
	const float y =
		t * points[j].y + u * points[i].y + ((t * t * t - t) * d2[j] + (u * u * u - u) * d2[i]) * h * h / 6.0f;
	return std::min(255.0f, std::max(0.0f, y));
}
} // namespace

bool CLevelsColorCorrectionLayer::ApplyToColors(float* colors, int32 count) const
{
	const LevelsStage_t channel[3] = {
		{m_nInputBlackPointR, m_nInputWhitePointR, m_nOutputBlackPointR, m_nOutputWhitePointR, m_flGammaR},
		{m_nInputBlackPointG, m_nInputWhitePointG, m_nOutputBlackPointG, m_nOutputWhitePointG, m_flGammaG},
		{m_nInputBlackPointB, m_nInputWhitePointB, m_nOutputBlackPointB, m_nOutputWhitePointB, m_flGammaB},
	};
	const LevelsStage_t composite(m_nInputBlackPointRGB, m_nInputWhitePointRGB, m_nOutputBlackPointRGB,
		m_nOutputWhitePointRGB, m_flGammaRGB);
	for (int32 i = 0; i < count; ++i)
		for (int k = 0; k < 3; ++k)
			colors[3 * i + k] = composite.Apply(channel[k].Apply(colors[3 * i + k]));
	return true;
}

bool CBrightnessContrastColorCorrectionLayer::ApplyToColors(float* colors, int32 count) const
{
	const float* brightness = GetColorCorrectionCurve(m_nBrightness > 0 ? CC_CURVE_BRIGHTNESS_PLUS : CC_CURVE_BRIGHTNESS_MINUS);
	const float* contrast = GetColorCorrectionCurve(m_nContrast > 0 ? CC_CURVE_CONTRAST_PLUS : CC_CURVE_CONTRAST_MINUS);
	auto curveSampler = [](const float* curve) {
		return [curve](float r, float g, float b) {
			return Vector(SampleColorCorrectionCurve(curve, r), SampleColorCorrectionCurve(curve, g),
				SampleColorCorrectionCurve(curve, b));
		};
	};
	BlendTwoPasses(colors, count, SettingWeight(m_nBrightness), SettingWeight(m_nContrast),
		curveSampler(brightness), curveSampler(contrast));
	return true;
}

bool CVibranceColorCorrectionLayer::ApplyToColors(float* colors, int32 count) const
{
	const float* saturation =
		GetColorCorrectionTable(m_nSaturation > 0 ? CC_TABLE_SATURATION_PLUS : CC_TABLE_SATURATION_MINUS);
	const float* vibrance = GetColorCorrectionTable(m_nVibrance > 0 ? CC_TABLE_VIBRANCE_PLUS : CC_TABLE_VIBRANCE_MINUS);
	auto tableSampler = [](const float* table) {
		return [table](float r, float g, float b) {
			return SampleColorLookupTable(table, kColorCorrectionTableDim, r, g, b);
		};
	};
	BlendTwoPasses(colors, count, SettingWeight(m_nSaturation), SettingWeight(m_nVibrance),
		tableSampler(saturation), tableSampler(vibrance));
	return true;
}

bool CColorLookupColorCorrectionLayer::ApplyToColors(float* colors, int32 count) const
{
	if (!HasUsableTable())
		return false;
	const float* table = m_lut.Base();
	for (int32 i = 0; i < count; ++i)
	{
		float* c = colors + 3 * i;
		const Vector v = SampleColorLookupTable(table, m_nDim, c[0], c[1], c[2]);
		c[0] = v.x;
		c[1] = v.y;
		c[2] = v.z;
	}
	return true;
}

bool CColorBalanceColorCorrectionLayer::ApplyToColors(float* colors, int32 count) const
{
	for (int32 i = 0; i < count; ++i)
	{
		float* c = colors + 3 * i;
		const float in[3] = {c[0], c[1], c[2]};
		c[0] = BalanceChannel(in[0], m_nRedCyanBalS, m_nRedCyanBalM, m_nRedCyanBalH);
		c[1] = BalanceChannel(in[1], m_nGreenMagentaBalS, m_nGreenMagentaBalM, m_nGreenMagentaBalH);
		c[2] = BalanceChannel(in[2], m_nBlueYellowBalS, m_nBlueYellowBalM, m_nBlueYellowBalH);
		if (m_bPreserveLuminosity)
			PreserveLuminosity(in, c);
	}
	return true;
}

bool CColorTintColorCorrectionLayer::ApplyToColors(float* colors, int32 count) const
{
	const float s = float(m_nStrength) / 100.0f;
	const float tint[3] = {float(m_nTintColorR) / 255.0f, float(m_nTintColorG) / 255.0f, float(m_nTintColorB) / 255.0f};
	for (int32 i = 0; i < count; ++i)
	{
		float* c = colors + 3 * i;
		const float in[3] = {c[0], c[1], c[2]};
		for (int k = 0; k < 3; ++k)
			c[k] = in[k] + (in[k] * tint[k] - in[k]) * s;
		if (m_bPreserveLuminosity)
			PreserveLuminosity(in, c);
	}
	return true;
}

bool CHueSaturationColorCorrectionLayer::ApplyToColors(float* colors, int32 count) const
{
	// Master first, then the six hue ranges centred 60 degrees apart from red.
	const int32 hue[7] = {m_nHueMaster, m_nHueRed, m_nHueYellow, m_nHueGreen, m_nHueCyan, m_nHueBlue, m_nHueMagenta};
	const int32 saturation[7] = {m_nSaturationMaster, m_nSaturationRed, m_nSaturationYellow, m_nSaturationGreen,
		m_nSaturationCyan, m_nSaturationBlue, m_nSaturationMagenta};
	const int32 lightness[7] = {m_nBrightnessMaster, m_nBrightnessRed, m_nBrightnessYellow, m_nBrightnessGreen,
		m_nBrightnessCyan, m_nBrightnessBlue, m_nBrightnessMagenta};
	auto towards = [](float v, int32 setting, float w) {
		const float target = setting > 0 ? 1.0f : 0.0f;
		const float moved = v + (target - v) * std::fabs(float(setting)) / 100.0f;
		return v + (moved - v) * w;
	};
	for (int32 i = 0; i < count; ++i)
	{
		float* c = colors + 3 * i;
		const Vector hsl = RGBToHSL(Vector(c[0], c[1], c[2]));
		const float h0 = hsl.x;
		float h = h0, s = hsl.y, l = hsl.z;
		for (int range = 0; range < 7; ++range)
		{
			float w = 1.0f;
			if (range > 0)
			{
				const float centre = float(range - 1) * 60.0f;
				const float dist = std::min(std::fabs(h0 - centre), std::fabs(h0 - 360.0f - centre));
				w = Clamp01(1.5f - dist * 0.033333335f);
			}
			float hs = float(hue[range]) + h;
			if (hs < 0.0f)
				hs += 360.0f;
			if (hs > 360.0f)
				hs -= 360.0f;
			h = h + (hs - h) * w;
			s = towards(s, saturation[range], w);
			l = towards(l, lightness[range], w);
		}
		const Vector rgb = HSLToRGB(Vector(h, s, l));
		c[0] = rgb.x;
		c[1] = rgb.y;
		c[2] = rgb.z;
	}
	return true;
}

bool CCurvesColorCorrectionLayer::ApplyToColors(float* colors, int32 count) const
{
	const CUtlVector<Vector2D>* points[3] = {&m_curvePointsR, &m_curvePointsG, &m_curvePointsB};
	const CUtlVector<float>* d2[3] = {&m_curveSplineR, &m_curveSplineG, &m_curveSplineB};
	for (int32 i = 0; i < count; ++i)
		for (int k = 0; k < 3; ++k)
		{
			float& p = colors[3 * i + k];
			const float v = EvaluateCurve(*points[k], *d2[k], p * 255.0f);
			p = EvaluateCurve(m_curvePointsRGB, m_curveSplineRGB, v) / 255.0f;
		}
	return true;
}

// The effect layers describe renderer passes; they have no colour operation of their own.
bool CToneMappingLayer::ApplyToColors(float*, int32) const
{
	return false;
}

bool CBloomLayer::ApplyToColors(float*, int32) const
{
	return false;
}

bool CVignetteLayer::ApplyToColors(float*, int32) const
{
	return false;
}

bool CLocalContrastLayer::ApplyToColors(float*, int32) const
{
	return false;
}

bool CFogScatteringLayer::ApplyToColors(float*, int32) const
{
	return false;
}
