// Where an operator takes a transform from (named value, control point, control-point range) and where it takes a
// model from (named model, named entity handle, control point).
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <particleslib/particleenums.h>
#include <particleslib/particleinput.h>
#include <particleslib/particlenamedvalues.h>

class CParticleTransformInput : public CParticleInput
{
public:
	const char* GetClassName() const override { return "CParticleTransformInput"; }
	void ReportControlPointUsage(CParticleControlPointUseList& uses) const override;
	void BindNamedValues(CParticleNamedValueTable& table) override;

	// m_bSupportsDisabled takes part in no comparison.
	bool IsEqual(const CParticleTransformInput& other) const;
	// No short forms: a value that is neither a table nor null reports "Class data is a '%s', not a table" once per
	// member and loads the defaults.
	void LoadFromKV3(const KeyValues3& value, const KeyValues3* defaults = nullptr);
	void SaveToKV3(KeyValues3* table) const;
	static const KeyValues3& GetClassDefaults();

	int32 m_nType = PT_TYPE_CONTROL_POINT;
	CParticleNamedValueRef m_NamedValue;
	bool m_bFollowNamedValue = false;
	bool m_bSupportsDisabled = false;
	bool m_bUseOrientation = true;
	int32 m_nControlPoint = 0;
	int32 m_nControlPointRangeMax = 0;
	float32 m_flEndCPGrowthTime = 0.0f;
};

class CParticleModelInput : public CParticleInput
{
public:
	const char* GetClassName() const override { return "CParticleModelInput"; }
	void ReportControlPointUsage(CParticleControlPointUseList& uses) const override;
	void BindNamedValues(CParticleNamedValueTable& table) override;

	bool IsEqual(const CParticleModelInput& other) const;
	void LoadFromKV3(const KeyValues3& value, const KeyValues3* defaults = nullptr);
	void SaveToKV3(KeyValues3* table) const;
	static const KeyValues3& GetClassDefaults();

	int32 m_nType = PM_TYPE_INVALID;
	CParticleNamedValueRef m_NamedValue;
	int32 m_nControlPoint = -1;
};

bool CParticleTransformInputDefaultTestFunc(const KeyValues3& value, const KeyValues3& other);
bool CParticleModelInputDefaultTestFunc(const KeyValues3& value, const KeyValues3& other);

// Registers the four default tests of the inputs under their names with the tool-attribute host, replacing the
// game data's equality stand-ins. Idempotent; runs at start-up.
void RegisterParticleInputDefaultTests();
