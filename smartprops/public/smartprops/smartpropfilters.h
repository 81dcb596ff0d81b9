// Filters: modifiers that decide, just before their element runs, whether it and everything below it is evaluated.
// Each answers its test in the element walk and may describe itself as a call of the filter API in a Pulse graph.
#pragma once

#include <smartprops/smartpropdefinitionheader.h>
#include <smartprops/smartpropmodifier.h>

class KeyValues3;

class CSmartPropFilter : public CSmartPropModifier
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropFilter);
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	const char* GetClassNameText() const override { return "CSmartPropFilter"; }
	// True drops the element (and its children).
	virtual bool ShouldFilterOut(CSmartPropEvaluationContext& context) = 0;
	int Apply(CSmartPropEvaluationContext& context) final { return ShouldFilterOut(context) ? 1 : 0; }
};

#define SMARTPROP_FILTER_DECL(ClassName)                                                                             \
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(ClassName);                                                                     \
	ClassName();                                                                                                     \
	~ClassName() override;                                                                                           \
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }                  \
	void Save(CKV3TransferSaveContext* context) const override;                                                      \
	void Load(CKV3TransferLoadContext* context) override;                                                            \
	const char* GetClassNameText() const override { return #ClassName; }                                             \
	bool ShouldFilterOut(CSmartPropEvaluationContext& context) override;                                             \
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;

class CSmartPropFilter_Probability : public CSmartPropFilter
{
public:
	SMARTPROP_FILTER_DECL(CSmartPropFilter_Probability)
	CSmartPropAttributeFloat m_flProbability{0.5f};
};

class CSmartPropFilter_SurfaceAngle : public CSmartPropFilter
{
public:
	SMARTPROP_FILTER_DECL(CSmartPropFilter_SurfaceAngle)
	CSmartPropAttributeFloat m_flSurfaceSlopeMin{0.0f}; // degrees
	CSmartPropAttributeFloat m_flSurfaceSlopeMax{180.0f};
};

class CSmartPropFilter_Expression : public CSmartPropFilter
{
public:
	SMARTPROP_FILTER_DECL(CSmartPropFilter_Expression)
	CUtlString m_Expression;
};

class CSmartPropFilter_VariableValue : public CSmartPropFilter
{
public:
	SMARTPROP_FILTER_DECL(CSmartPropFilter_VariableValue)
	CSmartPropVariableComparison m_VariableComparison;
};

class CSmartPropFilter_SurfaceProperties : public CSmartPropFilter
{
public:
	SMARTPROP_FILTER_DECL(CSmartPropFilter_SurfaceProperties)
	CUtlVector<CUtlString> m_AllowedSurfaceProperties;
	CUtlVector<CUtlString> m_DisallowedSurfaceProperties;
};

class CSmartPropFilter_MaterialAttributes : public CSmartPropFilter
{
public:
	SMARTPROP_FILTER_DECL(CSmartPropFilter_MaterialAttributes)
	CUtlVector<CUtlString> m_AllowedMaterialAttributes;
	CUtlVector<CUtlString> m_DisallowedMaterialAttributes;
};

// The shared rules of the two filter forms.
// Probability: at least 1 keeps and at most 0 drops, both without a draw; otherwise a unit draw above p drops.
bool SmartPropProbabilityDrops(CSmartPropEvaluationContext& context, float probability);
// Surface angle in degrees, both bounds inclusive; 0 to 180 keeps without reading the normal.
bool SmartPropSurfaceAngleDrops(const CSmartPropEvaluationContext& context, float minDegrees, float maxDegrees);
// v greater than c: same basic type only; booleans, signed, unsigned, doubles, strings without case.
bool SmartPropKV3Greater(const KeyValues3& v, const KeyValues3& c);
// True when the comparison keeps (EQUAL .. GREATER_OR_EQUAL); any other operator answers false.
bool SmartPropCompareValues(const KeyValues3& v, int32 comparison, const KeyValues3& c);

void RegisterSmartPropFilterClasses();
