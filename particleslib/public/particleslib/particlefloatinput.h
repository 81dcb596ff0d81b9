// The float input of particle operators and its variants: a literal, named value, random number, age, control-
// point quantity, attribute or noise, optionally reshaped by a mapping.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mathlib/piecewisecurve.h>
#include <mathlib/vector.h>
#include <particleslib/particleenums.h>
#include <particleslib/particleinput.h>
#include <particleslib/particlenamedvalues.h>
#include <plinth0/utlstring.h>

class CParticleFloatInput : public CParticleInput
{
public:
	explicit CParticleFloatInput(float32 literal = 0.0f);

	const char* GetClassName() const override { return "CParticleFloatInput"; }
	void ReportControlPointUsage(CParticleControlPointUseList& uses) const override;
	void BindNamedValues(CParticleNamedValueTable& table) override;
	void AssignRandomStorage(int32& counter) override;
	uint64 GetAttributesRead() const override;
	uint64 GetInitialAttributesRead() const override;

	// Equality is claimed only for literal and particle-float inputs; floats compare exactly, NaN never equal.
	bool IsEqual(const CParticleFloatInput& other) const;

	// A value that is not a table is a short form: the record becomes a literal of the value and nothing else
	// changes. Without defaults those of CParticleFloatInput are used.
	void LoadFromKV3(const KeyValues3& value, const KeyValues3* defaults = nullptr);
	// All members, in order, into table (made an empty table first).
	void SaveToKV3(KeyValues3* table) const;
	// Built once per process from a literal 0; read-only afterwards.
	static const KeyValues3& GetClassDefaults();

	int32 m_nType = PF_TYPE_LITERAL;
	int32 m_nMapType = PF_MAP_TYPE_DIRECT;
	float32 m_flLiteralValue = 0.0f;
	CParticleNamedValueRef m_NamedValue;
	int32 m_nControlPoint = 0;
	ParticleAttributeIndex_t m_nScalarAttribute = 3;
	ParticleAttributeIndex_t m_nVectorAttribute = 6;
	int32 m_nVectorComponent = 0;
	bool m_bReverseOrder = false;
	float32 m_flRandomMin = 0.0f;
	float32 m_flRandomMax = 1.0f;
	bool m_bHasRandomSignFlip = false;
	int32 m_nRandomSeed = -1;
	int32 m_nRandomMode = PF_RANDOM_MODE_CONSTANT;
	CUtlString m_strSnapshotSubset;
	float32 m_flLOD0 = 0.0f;
	float32 m_flLOD1 = 0.0f;
	float32 m_flLOD2 = 0.0f;
	float32 m_flLOD3 = 0.0f;
	ParticleAttributeIndex_t m_nNoiseInputVectorAttribute = 0;
	float32 m_flNoiseOutputMin = 0.0f;
	float32 m_flNoiseOutputMax = 1.0f;
	float32 m_flNoiseScale = 0.1f;
	Vector m_vecNoiseOffsetRate{0.0f, 0.0f, 0.0f};
	float32 m_flNoiseOffset = 0.0f;
	int32 m_nNoiseOctaves = 1;
	int32 m_nNoiseTurbulence = PF_NOISE_TURB_NONE;
	int32 m_nNoiseType = PF_NOISE_TYPE_PERLIN;
	int32 m_nNoiseModifier = PF_NOISE_MODIFIER_NONE;
	float32 m_flNoiseTurbulenceScale = 1.0f;
	float32 m_flNoiseTurbulenceMix = 0.5f;
	float32 m_flNoiseImgPreviewScale = 1.0f;
	bool m_bNoiseImgPreviewLive = true;
	float32 m_flNoCameraFallback = 0.0f;
	bool m_bUseBoundsCenter = false;
	int32 m_nInputMode = PF_INPUT_MODE_CLAMPED;
	float32 m_flMultFactor = 1.0f;
	float32 m_flInput0 = 0.0f;
	float32 m_flInput1 = 1.0f;
	float32 m_flOutput0 = 0.0f;
	float32 m_flOutput1 = 1.0f;
	float32 m_flNotchedRangeMin = 0.0f;
	float32 m_flNotchedRangeMax = 1.0f;
	float32 m_flNotchedOutputOutside = 0.0f;
	float32 m_flNotchedOutputInside = 1.0f;
	int32 m_nRoundType = PF_ROUND_TYPE_NEAREST;
	int32 m_nBiasType = PF_BIAS_TYPE_STANDARD;
	float32 m_flBiasParameter = 0.0f;
	CPiecewiseCurve m_Curve;

	// Run-time fields, never transferred.
	int32 m_nRandomStorageOffset = -1;
	int32 m_nRuntimeReserved = 0;
	bool m_bRuntimeReserved = false;
};

class CPerParticleFloatInput : public CParticleFloatInput
{
public:
	using CParticleFloatInput::CParticleFloatInput;
	const char* GetClassName() const override { return "CPerParticleFloatInput"; }
	bool IsPerParticle() const override { return true; }
	static const KeyValues3& GetClassDefaults();
};

class CParticleCollectionFloatInput : public CParticleFloatInput
{
public:
	using CParticleFloatInput::CParticleFloatInput;
	const char* GetClassName() const override { return "CParticleCollectionFloatInput"; }
	static const KeyValues3& GetClassDefaults();
};

class CParticleCollectionRendererFloatInput : public CParticleCollectionFloatInput
{
public:
	using CParticleCollectionFloatInput::CParticleCollectionFloatInput;
	const char* GetClassName() const override { return "CParticleCollectionRendererFloatInput"; }
	static const KeyValues3& GetClassDefaults();
};

class CParticleRemapFloatInput : public CParticleFloatInput
{
public:
	// A remap starts out invalid: the conversion must say what it remaps.
	explicit CParticleRemapFloatInput(float32 literal = 0.0f) : CParticleFloatInput(literal) { m_nType = PF_TYPE_INVALID; }
	const char* GetClassName() const override { return "CParticleRemapFloatInput"; }
	static const KeyValues3& GetClassDefaults();
};

// Whether the first value describes the same float input as the second.
bool CParticleFloatInputDefaultTestFunc(const KeyValues3& value, const KeyValues3& other);
