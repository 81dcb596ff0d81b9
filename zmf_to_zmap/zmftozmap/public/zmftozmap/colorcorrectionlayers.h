// Colour-correction layers: one image adjustment (levels, curves, hue and saturation, ...) or one post-processing
// effect described by its parameter record, stacked in a post-processing description. Each adjustment transforms a
// flat list of RGB float triples in place (the cells of a colour lookup table are such a list); nothing here
// composites a stack by opacity, visibility or mask.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <schemasystem/schemaregistration.h>
#include <zmftozmap/postprocessparams.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct KV3TransferScope;

enum LayerType_t : int32
{
	LAYER_TYPE_LEVELS = 0,
	LAYER_TYPE_VIBRANCE = 1,
	LAYER_TYPE_BRIGHTNESS_CONTRAST = 2,
	LAYER_TYPE_LUT = 3,
	LAYER_TYPE_COLOR_BALANCE = 4,
	LAYER_TYPE_COLOR_TINT = 5,
	LAYER_TYPE_HUE_SATURATION = 6,
	LAYER_TYPE_CURVES = 7,
	LAYER_TYPE_TONEMAPPING = 8,
	LAYER_TYPE_BLOOM = 9,
	LAYER_TYPE_VIGNETTE = 10,
	LAYER_TYPE_LOCAL_CONTRAST = 11,
	LAYER_TYPE_FOG_SCATTERING = 12,
	MAX_LAYER_TYPES = 13,
};
DECLARE_SCHEMA_ENUM(LayerType_t);

// A luminance band (centre and width on the 0..255 scale, a shape code, an inversion flag); stored with its layer,
// never evaluated here.
class CLayerMask
{
public:
	virtual const SchemaClassBinding* GetSchemaBinding() const;
	virtual void Save(CKV3TransferSaveContext* context) const;
	virtual void Load(CKV3TransferLoadContext* context);
	virtual const char* GetClassNameText() const { return "CLayerMask"; }
	virtual ~CLayerMask() = default;
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CLayerMask)
	static const KV3TransferScope* GetSchemaClassDefaults();

	int32 m_nLumMaskCenter = 128;
	int32 m_nLumMaskWidth = 82;
	int32 m_nLumMaskShape = 0;
	bool m_bInverted = false;
};

class CColorCorrectionLayer
{
public:
	virtual const SchemaClassBinding* GetSchemaBinding() const;
	// The base members; every kind writes them first and then its own.
	virtual void Save(CKV3TransferSaveContext* context) const;
	virtual void Load(CKV3TransferLoadContext* context) = 0;
	virtual const char* GetClassNameText() const = 0;
	virtual ~CColorCorrectionLayer();
	// colors holds count RGB triples, changed in place at the layer's full strength; false (colours unchanged) when
	// the kind has no colour operation or nothing to apply.
	virtual bool ApplyToColors(float* colors, int32 count) const = 0;
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CColorCorrectionLayer)
	// The base cannot be made, so it has no class defaults: null. Each kind has its own.
	static const KV3TransferScope* GetSchemaClassDefaults();

	CColorCorrectionLayer(const CColorCorrectionLayer&) = delete;
	CColorCorrectionLayer& operator=(const CColorCorrectionLayer&) = delete;

	CUtlString m_name;
	int32 m_nOpacityPercent = 100;
	bool m_bVisible = true;
	CLayerMask* m_pLayerMask = nullptr; // owned
	LayerType_t m_nLayerType;			// not stored: the class tells

protected:
	// The display name is the kind's format filled in with its counter (which nothing advances, so always 1).
	CColorCorrectionLayer(LayerType_t type, const char* nameFormat);
	// Base members from the current value with the kind's own defaults.
	void LoadBaseMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
};

// The operations every kind overrides, and its class defaults (the stored form of a new layer of the kind).
#define DECLARE_COLOR_CORRECTION_LAYER(ClassName)                                                                     \
public:                                                                                                              \
	const SchemaClassBinding* GetSchemaBinding() const override;                                                      \
	void Save(CKV3TransferSaveContext* context) const override;                                                       \
	void Load(CKV3TransferLoadContext* context) override;                                                            \
	const char* GetClassNameText() const override { return #ClassName; }                                             \
	bool ApplyToColors(float* colors, int32 count) const override;                                                   \
	static const SchemaClassBinding* Schema_StaticBinding();                                                          \
	static const SchemaClassBinding* Schema_BuildBinding();                                                           \
	const SchemaClassBinding* Schema_GetBinding() const override { return Schema_StaticBinding(); }                   \
	static const KV3TransferScope* GetSchemaClassDefaults();                                                          \
	ClassName();

class CLevelsColorCorrectionLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CLevelsColorCorrectionLayer)

	int32 m_nInputBlackPointRGB = 0;
	int32 m_nInputBlackPointR = 0;
	int32 m_nInputBlackPointG = 0;
	int32 m_nInputBlackPointB = 0;
	int32 m_nInputWhitePointRGB = 255;
	int32 m_nInputWhitePointR = 255;
	int32 m_nInputWhitePointG = 255;
	int32 m_nInputWhitePointB = 255;
	int32 m_nOutputBlackPointRGB = 0;
	int32 m_nOutputBlackPointR = 0;
	int32 m_nOutputBlackPointG = 0;
	int32 m_nOutputBlackPointB = 0;
	int32 m_nOutputWhitePointRGB = 255;
	int32 m_nOutputWhitePointR = 255;
	int32 m_nOutputWhitePointG = 255;
	int32 m_nOutputWhitePointB = 255;
	float32 m_flGammaRGB = 1.0f;
	float32 m_flGammaR = 1.0f;
	float32 m_flGammaG = 1.0f;
	float32 m_flGammaB = 1.0f;
};

class CVibranceColorCorrectionLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CVibranceColorCorrectionLayer)

	int32 m_nVibrance = 0;
	int32 m_nSaturation = 0;
};

class CBrightnessContrastColorCorrectionLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CBrightnessContrastColorCorrectionLayer)

	int32 m_nBrightness = 0;
	int32 m_nContrast = 0;
};

class CColorLookupColorCorrectionLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CColorLookupColorCorrectionLayer)

	// Copies 3 * dim^3 floats (none when dim is 0) and keeps dim.
	void SetLookupTable(const float* values, int32 dim);
	// A table whose length is exactly 3 * m_nDim^3 with m_nDim at least 1; anything else is applied as no table.
	bool HasUsableTable() const;

	CUtlString m_fileName;
	CUtlVector<float> m_lut; // red index fastest, see SampleColorLookupTable
	int32 m_nDim = 0;
};

class CColorBalanceColorCorrectionLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CColorBalanceColorCorrectionLayer)

	int32 m_nRedCyanBalS = 0;
	int32 m_nRedCyanBalM = 0;
	int32 m_nRedCyanBalH = 0;
	int32 m_nGreenMagentaBalS = 0;
	int32 m_nGreenMagentaBalM = 0;
	int32 m_nGreenMagentaBalH = 0;
	int32 m_nBlueYellowBalS = 0;
	int32 m_nBlueYellowBalM = 0;
	int32 m_nBlueYellowBalH = 0;
	bool m_bPreserveLuminosity = true;
};

class CColorTintColorCorrectionLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CColorTintColorCorrectionLayer)

	int32 m_nTintColorR = 255;
	int32 m_nTintColorG = 150;
	int32 m_nTintColorB = 20;
	int32 m_nStrength = 20;
	bool m_bPreserveLuminosity = true;
};

class CHueSaturationColorCorrectionLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CHueSaturationColorCorrectionLayer)

	int32 m_nHueMaster = 0;
	int32 m_nHueRed = 0;
	int32 m_nHueYellow = 0;
	int32 m_nHueGreen = 0;
	int32 m_nHueCyan = 0;
	int32 m_nHueBlue = 0;
	int32 m_nHueMagenta = 0;
	int32 m_nSaturationMaster = 0;
	int32 m_nSaturationRed = 0;
	int32 m_nSaturationYellow = 0;
	int32 m_nSaturationGreen = 0;
	int32 m_nSaturationCyan = 0;
	int32 m_nSaturationBlue = 0;
	int32 m_nSaturationMagenta = 0;
	int32 m_nBrightnessMaster = 0;
	int32 m_nBrightnessRed = 0;
	int32 m_nBrightnessYellow = 0;
	int32 m_nBrightnessGreen = 0;
	int32 m_nBrightnessCyan = 0;
	int32 m_nBrightnessBlue = 0;
	int32 m_nBrightnessMagenta = 0;
};

class CCurvesColorCorrectionLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CCurvesColorCorrectionLayer)

	// Recomputes the second derivatives of all four curves; call it after changing any point list.
	void UpdateCurveSplines();

	// Control points (x, y) in 0..255 units with x strictly rising; a loaded list that breaks this is refused.
	CUtlVector<Vector2D> m_curvePointsRGB;
	CUtlVector<Vector2D> m_curvePointsR;
	CUtlVector<Vector2D> m_curvePointsG;
	CUtlVector<Vector2D> m_curvePointsB;
	// Derived, never stored: one second derivative per point of the matching curve.
	CUtlVector<float> m_curveSplineRGB;
	CUtlVector<float> m_curveSplineR;
	CUtlVector<float> m_curveSplineG;
	CUtlVector<float> m_curveSplineB;
};

class CToneMappingLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CToneMappingLayer)

	PostProcessingTonemapParameters_t m_params;
};

class CBloomLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CBloomLayer)

	PostProcessingBloomParameters_t m_params;
};

class CVignetteLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CVignetteLayer)

	PostProcessingVignetteParameters_t m_params;
};

class CLocalContrastLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CLocalContrastLayer)

	PostProcessingLocalContrastParameters_t m_params;
};

class CFogScatteringLayer : public CColorCorrectionLayer
{
	DECLARE_COLOR_CORRECTION_LAYER(CFogScatteringLayer)

	PostProcessingFogScatteringParameters_t m_params;
};

// Trilinear lookup in a table of dim^3 RGB triples, red index fastest: the triple of red index i, green j, blue k
// starts at float ((k * dim + j) * dim + i) * 3, and index i stands for the input i / (dim - 1). Inputs outside 0..1
// read the table's edge. dim must be at least 1 and the table 3 * dim^3 floats long.
Vector SampleColorLookupTable(const float* table, int32 dim, float r, float g, float b);

// Second derivatives of the natural cubic spline through the points (x strictly rising), one per point.
void ComputeSplineSecondDerivatives(const CUtlVector<Vector2D>& points, CUtlVector<float>& out);
