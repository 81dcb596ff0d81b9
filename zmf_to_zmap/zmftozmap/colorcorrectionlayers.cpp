// Colour-correction layers: construction with each kind's defaults and display name, the lookup-table and curve
// helpers the adjustments share.
#include <zmftozmap/colorcorrectionlayers.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Every kind's display-name counter. Nothing advances them, so each new layer is number 1 of its kind.
const int32 s_nLayerNameCounters[MAX_LAYER_TYPES] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Resets points to the straight line from (0, 0) to (255, 255), which maps a value to itself. The
// matching spline array is not touched, so UpdateCurveSplines must run afterwards.
void SetDefaultCurve(CUtlVector<Vector2D>& points)
{
	points.RemoveAll();
	points.AddToTail(Vector2D(0.0f, 0.0f));
	points.AddToTail(Vector2D(255.0f, 255.0f));
}
} // namespace

// type indexes the counter array, so it must be below MAX_LAYER_TYPES. nameFormat must take
// exactly one int; a result longer than 63 characters is cut off.
CColorCorrectionLayer::CColorCorrectionLayer(LayerType_t type, const char* nameFormat) : m_nLayerType(type)
{
	char name[64];
	std::snprintf(name, sizeof(name), nameFormat, s_nLayerNameCounters[type]);
	m_name = name;
}

CColorCorrectionLayer::~CColorCorrectionLayer()
{
	// The layer owns its mask. A null mask is fine here, as deleting null does nothing.
	delete m_pLayerMask;
}

CLevelsColorCorrectionLayer::CLevelsColorCorrectionLayer() : CColorCorrectionLayer(LAYER_TYPE_LEVELS, "Levels %d") {}

CVibranceColorCorrectionLayer::CVibranceColorCorrectionLayer()
	: CColorCorrectionLayer(LAYER_TYPE_VIBRANCE, "Saturation/Vibrance %d")
{
}

CBrightnessContrastColorCorrectionLayer::CBrightnessContrastColorCorrectionLayer()
	: CColorCorrectionLayer(LAYER_TYPE_BRIGHTNESS_CONTRAST, "Brightness/Contrast %d")
{
}

CColorLookupColorCorrectionLayer::CColorLookupColorCorrectionLayer()
	: CColorCorrectionLayer(LAYER_TYPE_LUT, "Lookup Table %d")
{
}

CColorBalanceColorCorrectionLayer::CColorBalanceColorCorrectionLayer()
	: CColorCorrectionLayer(LAYER_TYPE_COLOR_BALANCE, "Color Balance %d")
{
}

CColorTintColorCorrectionLayer::CColorTintColorCorrectionLayer()
	: CColorCorrectionLayer(LAYER_TYPE_COLOR_TINT, "Color Tint %d")
{
}

CHueSaturationColorCorrectionLayer::CHueSaturationColorCorrectionLayer()
	: CColorCorrectionLayer(LAYER_TYPE_HUE_SATURATION, "Hue/Saturation %d")
{
}

CCurvesColorCorrectionLayer::CCurvesColorCorrectionLayer() : CColorCorrectionLayer(LAYER_TYPE_CURVES, "Curves %d")
{
	SetDefaultCurve(m_curvePointsRGB);
	SetDefaultCurve(m_curvePointsR);
	SetDefaultCurve(m_curvePointsG);
	SetDefaultCurve(m_curvePointsB);
	// Runs after the points are set: evaluation passes values through unchanged while a curve's
	// spline count differs from its point count.
	UpdateCurveSplines();
}

CToneMappingLayer::CToneMappingLayer() : CColorCorrectionLayer(LAYER_TYPE_TONEMAPPING, "Tone Mapping %d")
{
	InitDefaultTonemapParameters(m_params);
}

CBloomLayer::CBloomLayer() : CColorCorrectionLayer(LAYER_TYPE_BLOOM, "Bloom %d") {}

CVignetteLayer::CVignetteLayer() : CColorCorrectionLayer(LAYER_TYPE_VIGNETTE, "Vignette %d") {}

CLocalContrastLayer::CLocalContrastLayer() : CColorCorrectionLayer(LAYER_TYPE_LOCAL_CONTRAST, "Local Contrast %d") {}

CFogScatteringLayer::CFogScatteringLayer() : CColorCorrectionLayer(LAYER_TYPE_FOG_SCATTERING, "Fog Scattering %d") {}

// Replaces the table with a copy of dim cubed RGB triples, so the caller keeps its own buffer.
// With null values or a dim of 0 or less the table ends up empty while dim is still stored;
// HasUsableTable then refuses it.
void CColorLookupColorCorrectionLayer::SetLookupTable(const float* values, int32 dim)
{
	m_lut.RemoveAll();
	const int64 cells = int64(dim) * dim * dim;
	if (cells > 0 && values)
	{
		m_lut.SetCount(int(cells * 3));
		std::copy(values, values + cells * 3, m_lut.Base());
	}
	m_nDim = dim;
}

bool CColorLookupColorCorrectionLayer::HasUsableTable() const
{
	if (m_nDim < 1 || m_lut.Count() == 0 || m_lut.Count() % 3 != 0)
		return false;
	// A stored dimension can be any int32: its cube is only formed once it is known not to exceed the cell count.
	const int64 cells = m_lut.Count() / 3;
	const int64 dim = m_nDim;
	// With 32768 cells, dim 32 gives 32768 / 32 / 32 = 32 and passes both tests. Dim 33 gives 992
	// / 33 = 30 and stops at the first, before any cube is formed.
	return dim <= cells / dim / dim && dim * dim * dim == cells;
}

void CCurvesColorCorrectionLayer::UpdateCurveSplines()
{
	ComputeSplineSecondDerivatives(m_curvePointsRGB, m_curveSplineRGB);
	ComputeSplineSecondDerivatives(m_curvePointsR, m_curveSplineR);
	ComputeSplineSecondDerivatives(m_curvePointsG, m_curveSplineG);
	ComputeSplineSecondDerivatives(m_curvePointsB, m_curveSplineB);
}

// Trilinear lookup in a table whose red index runs fastest. It does not check the table, which
// must hold dim cubed triples with dim at least 1.
Vector SampleColorLookupTable(const float* table, int32 dim, float r, float g, float b)
{
	const int32 m = dim - 1;
	const float channels[3] = {r, g, b};
	int32 i0[3], i1[3];
	float t[3];
	for (int c = 0; c < 3; ++c)
	{
		// For dim 32 a channel of 0.5 gives 15.5: cells 15 and 16, blended half and half. The
		// clamp comes before the integer cast, which is undefined for values out of range.
		float f = float(m) * channels[c];
		// NaN reads the first cell, like any value below the table.
		f = f > 0.0f ? std::min(f, float(m)) : 0.0f;
		i0[c] = int32(f);
		// At the top end both indices are the last cell, so nothing past the table is read.
		i1[c] = std::min(i0[c] + 1, m);
		t[c] = f - std::floor(f);
	}
	auto cell = [&](int32 ri, int32 gi, int32 bi) { return table + ((int64(bi) * dim + gi) * dim + ri) * 3; };
	auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
	float out[3];
	for (int c = 0; c < 3; ++c)
	{
		// Blends the four edges along red first; the results are then blended along green and last
		// along blue.
		const float r00 = lerp(cell(i0[0], i0[1], i0[2])[c], cell(i1[0], i0[1], i0[2])[c], t[0]);
		const float r10 = lerp(cell(i0[0], i1[1], i0[2])[c], cell(i1[0], i1[1], i0[2])[c], t[0]);
		const float r01 = lerp(cell(i0[0], i0[1], i1[2])[c], cell(i1[0], i0[1], i1[2])[c], t[0]);
		const float r11 = lerp(cell(i0[0], i1[1], i1[2])[c], cell(i1[0], i1[1], i1[2])[c], t[0]);
		out[c] = lerp(lerp(r00, r10, t[1]), lerp(r01, r11, t[1]), t[2]);
	}
	return Vector(out[0], out[1], out[2]);
}

// Finds the second derivatives of a natural cubic spline, one per point. Points must be in
// strictly rising x order, since the slopes divide by the x distances. One or two points give all
// zeros, hence a straight line.
void ComputeSplineSecondDerivatives(const CUtlVector<Vector2D>& points, CUtlVector<float>& out)
{
	const int n = points.Count();
	out.SetCount(n);
	if (n == 0)
		return;
	// Tridiagonal rows (sub, diag, super) and right-hand side; the end rows pin the derivative to 0.
	std::vector<float> sub(n, 0.0f), diag(n, 1.0f), super(n, 0.0f), rhs(n, 0.0f);
	for (int i = 1; i < n - 1; ++i)
	{
		const Vector2D& a = points[i - 1];
		const Vector2D& p = points[i];
		const Vector2D& c = points[i + 1];
		sub[i] = (p.x - a.x) / 6.0f;
		diag[i] = (c.x - a.x) / 3.0f;
		super[i] = (c.x - p.x) / 6.0f;
		// The right side is the change of slope at the point. For (0, 0), (100, 50), (200, 200) it
		// is 1.5 - 0.5 = 1 and diag is 66.67, so the middle derivative is 0.015.
		rhs[i] = (c.y - p.y) / (c.x - p.x) - (p.y - a.y) / (p.x - a.x);
	}
	// Forward pass: removes each sub entry using the row above, which must already be reduced.
	for (int i = 1; i < n; ++i)
	{
		const float f = sub[i] / diag[i - 1];
		diag[i] -= f * super[i - 1];
		rhs[i] -= f * rhs[i - 1];
	}
	// Backward pass: removes the super entries from the bottom up. diag stays as it is, because
	// the row below has nothing left in this column.
	for (int i = n - 2; i >= 0; --i)
	{
		const float f = super[i] / diag[i + 1];
		rhs[i] -= f * rhs[i + 1];
	}
	for (int i = 0; i < n; ++i)
		out[i] = rhs[i] / diag[i];
}
