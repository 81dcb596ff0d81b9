// The vector input of particle operators and its variants: a literal vector or colour, named value, attribute,
// control-point quantity, three float inputs, an interpolation over one float input, or a random vector.
#pragma once

#include <mathlib/colorgradient.h>
#include <particleslib/particlefloatinput.h>
#include <plinth0/color.h>

class CParticleVecInput : public CParticleInput
{
public:
	explicit CParticleVecInput(const Vector& literal = Vector{0.0f, 0.0f, 0.0f});

	const char* GetClassName() const override { return "CParticleVecInput"; }
	void ReportControlPointUsage(CParticleControlPointUseList& uses) const override;
	void BindNamedValues(CParticleNamedValueTable& table) override;
	void AssignRandomStorage(int32& counter) override;
	void MarkPrepared() override;
	uint64 GetAttributesRead() const override;
	uint64 GetInitialAttributesRead() const override;

	bool IsEqual(const CParticleVecInput& other) const;

	// Short forms: "pvec_color_white"/"pvec_color_black" (any case) set the literal colour; any other value that
	// is not a table becomes a literal vector ((0, 0, 0) when unreadable). Nothing else changes.
	void LoadFromKV3(const KeyValues3& value, const KeyValues3* defaults = nullptr);
	void SaveToKV3(KeyValues3* table) const;
	static const KeyValues3& GetClassDefaults();

	int32 m_nType = PVEC_TYPE_LITERAL;
	Vector m_vLiteralValue{0.0f, 0.0f, 0.0f};
	Color m_LiteralColor{0, 0, 0, 255};
	CParticleNamedValueRef m_NamedValue;
	bool m_bFollowNamedValue = false;
	ParticleAttributeIndex_t m_nVectorAttribute = 6;
	Vector m_vVectorAttributeScale{1.0f, 1.0f, 1.0f};
	int32 m_nControlPoint = 0;
	int32 m_nDeltaControlPoint = 0;
	Vector m_vCPValueScale{1.0f, 1.0f, 1.0f};
	Vector m_vCPRelativePosition{0.0f, 0.0f, 0.0f};
	Vector m_vCPRelativeDir{1.0f, 0.0f, 0.0f};
	CParticleFloatInput m_FloatComponentX;
	CParticleFloatInput m_FloatComponentY;
	CParticleFloatInput m_FloatComponentZ;
	CParticleFloatInput m_FloatInterp;
	float32 m_flInterpInput0 = 0.0f;
	float32 m_flInterpInput1 = 1.0f;
	Vector m_vInterpOutput0{0.0f, 0.0f, 0.0f};
	Vector m_vInterpOutput1{1.0f, 1.0f, 1.0f};
	CColorGradient m_Gradient;
	Vector m_vRandomMin{0.0f, 0.0f, 0.0f};
	Vector m_vRandomMax{0.0f, 0.0f, 0.0f};
};

class CPerParticleVecInput : public CParticleVecInput
{
public:
	using CParticleVecInput::CParticleVecInput;
	const char* GetClassName() const override { return "CPerParticleVecInput"; }
	bool IsPerParticle() const override { return true; }
	static const KeyValues3& GetClassDefaults();
};

class CParticleCollectionVecInput : public CParticleVecInput
{
public:
	using CParticleVecInput::CParticleVecInput;
	const char* GetClassName() const override { return "CParticleCollectionVecInput"; }
	static const KeyValues3& GetClassDefaults();
};

class CParticleCollectionRendererVecInput : public CParticleCollectionVecInput
{
public:
	using CParticleCollectionVecInput::CParticleCollectionVecInput;
	const char* GetClassName() const override { return "CParticleCollectionRendererVecInput"; }
	static const KeyValues3& GetClassDefaults();
};

bool CParticleVecInputDefaultTestFunc(const KeyValues3& value, const KeyValues3& other);
