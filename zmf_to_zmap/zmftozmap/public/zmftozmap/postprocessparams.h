// Parameter records of the post-processing effects (tone mapping, bloom, vignette, local contrast, fog scattering)
// and the resource record that gathers them. Plain values: the effect layers hold one each, and their KeyValues3
// form is the records' own member-by-member save and load.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlbinaryblock.h>
#include <schemasystem/schemaregistration.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct KV3TransferScope;

enum BloomBlendMode_t : int32
{
	BLOOM_BLEND_ADD = 0,
	BLOOM_BLEND_SCREEN = 1,
	BLOOM_BLEND_BLUR = 2,
};
DECLARE_SCHEMA_ENUM(BloomBlendMode_t);

// Registered beside the blend mode for the renderer's fade records; no record here uses it.
enum ViewFadeMode_t : int32
{
	VIEW_FADE_CONSTANT_COLOR = 0,
	VIEW_FADE_MODULATE = 1,
	VIEW_FADE_MOD2X = 2,
};
DECLARE_SCHEMA_ENUM(ViewFadeMode_t);

// Given to a load routine in place of a defaults scope: "use the class defaults of your own class".
extern const KV3TransferScope* const g_KV3ClassDefaultsMarker;

// Every record: members in stored order; GetKV3ClassDefaults gives the saved form of a default-constructed record
// (built once, kept until exit); Load reads from the context's current value with the given defaults (or the
// marker); Save writes into the current value, which the caller has made a table.
#define DECLARE_POSTPROCESS_RECORD(RecordName)                                                                        \
	DECLARE_SCHEMA_CLASS(RecordName)                                                                                  \
	static const KV3TransferScope* GetKV3ClassDefaults();                                                             \
	void Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);                                   \
	void Save(CKV3TransferSaveContext* context) const;

struct PostProcessingTonemapParameters_t
{
	DECLARE_POSTPROCESS_RECORD(PostProcessingTonemapParameters_t)

	float32 m_flExposureBias = 0.0f;
	float32 m_flShoulderStrength = 0.0f;
	float32 m_flLinearStrength = 0.0f;
	float32 m_flLinearAngle = 0.0f;
	float32 m_flToeStrength = 0.0f;
	float32 m_flToeNum = 0.0f;
	float32 m_flToeDenom = 0.0f;
	float32 m_flWhitePoint = 0.0f;
	float32 m_flLuminanceSource = 0.0f;
	float32 m_flExposureBiasShadows = 0.0f;
	float32 m_flExposureBiasHighlights = 0.0f;
	float32 m_flMinShadowLum = 0.0f;
	float32 m_flMaxShadowLum = 0.0f;
	float32 m_flMinHighlightLum = 0.0f;
	float32 m_flMaxHighlightLum = 0.0f;
};

struct PostProcessingBloomParameters_t
{
	DECLARE_POSTPROCESS_RECORD(PostProcessingBloomParameters_t)

	static constexpr int kBlurCount = 5;

	BloomBlendMode_t m_blendMode = BLOOM_BLEND_ADD;
	float32 m_flBloomStrength = 2.0f;
	float32 m_flScreenBloomStrength = 1.0f;
	float32 m_flBlurBloomStrength = 1.0f;
	float32 m_flBloomThreshold = 0.0f;
	float32 m_flBloomThresholdWidth = 1.0f;
	float32 m_flSkyboxBloomStrength = 1.0f;
	float32 m_flBloomStartValue = 1.0f;
	float32 m_flComputeBloomStrength = 0.03f;
	float32 m_flComputeBloomThreshold = 1.0f;
	float32 m_flComputeBloomRadius = 0.6f;
	float32 m_flComputeBloomEffectsScale = 1.0f;
	float32 m_flComputeBloomLensDirtStrength = 0.0f;
	float32 m_flComputeBloomLensDirtBlackLevel = 0.1f;
	float32 m_flBlurWeight[kBlurCount] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
	Vector m_vBlurTint[kBlurCount] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
};

struct PostProcessingVignetteParameters_t
{
	DECLARE_POSTPROCESS_RECORD(PostProcessingVignetteParameters_t)

	float32 m_flVignetteStrength = 0.0f;
	Vector2D m_vCenter{0.0f, 0.0f};
	float32 m_flRadius = 0.5f;
	float32 m_flRoundness = 1.0f;
	float32 m_flFeather = 0.5f;
	Vector m_vColorTint{1.0f, 1.0f, 1.0f};
};

struct PostProcessingLocalContrastParameters_t
{
	DECLARE_POSTPROCESS_RECORD(PostProcessingLocalContrastParameters_t)

	float32 m_flLocalContrastStrength = 0.0f;
	float32 m_flLocalContrastEdgeStrength = 0.0f;
	float32 m_flLocalContrastVignetteStart = 0.0f;
	float32 m_flLocalContrastVignetteEnd = 0.0f;
	float32 m_flLocalContrastVignetteBlur = 0.0f;
};

struct PostProcessingFogScatteringParameters_t
{
	DECLARE_POSTPROCESS_RECORD(PostProcessingFogScatteringParameters_t)

	float32 m_fRadius = 0.75f;
	float32 m_fScale = 0.0f;
	float32 m_fCubemapScale = 1.0f;
	float32 m_fVolumetricScale = 1.0f;
	float32 m_fGradientScale = 1.0f;
};

// Gathers an optional block of each kind with a colour-correction volume. Nothing here builds one; it is registered
// with its defaults and its save so that other tools can describe it. "Constrast" is the stored member's spelling.
struct PostProcessingResource_t
{
	DECLARE_SCHEMA_CLASS(PostProcessingResource_t)
	static const KV3TransferScope* GetKV3ClassDefaults();
	void Save(CKV3TransferSaveContext* context) const;

	bool m_bHasTonemapParams = false;
	PostProcessingTonemapParameters_t m_toneMapParams;
	bool m_bHasBloomParams = false;
	PostProcessingBloomParameters_t m_bloomParams;
	bool m_bHasVignetteParams = false;
	PostProcessingVignetteParameters_t m_vignetteParams;
	bool m_bHasLocalContrastParams = false;
	PostProcessingLocalContrastParameters_t m_localConstrastParams;
	int32 m_nColorCorrectionVolumeDim = 0;
	CUtlBinaryBlock m_colorCorrectionVolumeData;
	bool m_bHasColorCorrection = true;
	bool m_bHasFogScatteringParams = false;
	PostProcessingFogScatteringParameters_t m_fogScatteringParams;
};

// The working tone-mapping defaults: the linear set when the running mod's game configuration has a non-zero
// "Tonemapping_DefaultFilmicLinear" in "Engine2/RenderingPipeline", the default set otherwise.
void InitDefaultTonemapParameters(PostProcessingTonemapParameters_t& params);
