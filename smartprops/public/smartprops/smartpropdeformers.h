// Deformer elements: group elements that add a lattice deformer to the output and make it current for the parts
// their children place (a circular bend, or a soft offset of a volume's midpoint).
#pragma once

#include <smartprops/smartpropelement.h>

// Two concrete elements build on the group element, so each keeps the inherited child list and
// adds its own stored deformation settings. Both supply their own loading, saving and evaluation,
// while collecting children and converting to Pulse are inherited from the group. Nearly all
// settings are evaluated attributes, which give their value only when asked with an evaluation
// context.
class CSmartPropElement_Deformer : public CSmartPropElement_Group
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_Deformer);

	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	const char* GetClassNameText() const override { return "CSmartPropElement_Deformer"; }
	// Pure again although the group declares an ordinary override, which keeps this class
	// abstract: a new deformer cannot be instantiated until it supplies its own evaluation.
	void Evaluate(CSmartPropEvaluationContext& context) override = 0;
};

class CSmartPropElement_BendDeformer : public CSmartPropElement_Deformer
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_BendDeformer);

	~CSmartPropElement_BendDeformer() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_BendDeformer"; }
	void Evaluate(CSmartPropEvaluationContext& context) override;

	// Separate from the inherited m_bEnabled, which belongs to the element as a whole; both start
	// true.
	CSmartPropAttributeBool m_bDeformationEnabled{true};
	CSmartPropAttributeVector m_vOrigin{Vector{0.0f, 0.0f, 0.0f}};
	CSmartPropAttributeAngles m_vAngles;
	// Zero on all three axes until loaded or set, so a freshly constructed bend has no extent.
	CSmartPropAttributeVector m_vSize{Vector{0.0f, 0.0f, 0.0f}};
	CSmartPropAttributeFloat m_flBendAngle{0.0f};
	CSmartPropAttributeFloat m_flBendPoint{0.0f};
	CSmartPropAttributeFloat m_flBendRadius{0.0f};
};

class CSmartPropElement_MidpointDeformer : public CSmartPropElement_Deformer
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_MidpointDeformer);

	~CSmartPropElement_MidpointDeformer() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_MidpointDeformer"; }
	void Evaluate(CSmartPropEvaluationContext& context) override;

	CSmartPropAttributeBool m_bDeformationEnabled{true};
	CSmartPropAttributeVector m_vStart{Vector{0.0f, 0.0f, 0.0f}};
	CSmartPropAttributeVector m_vEnd{Vector{0.0f, 0.0f, 0.0f}};
	CSmartPropAttributeFloat m_fRadius{64.0f};
	CSmartPropAttributeBool m_bContinuousSpline{false};
	CSmartPropAttributeVector m_vOffset{Vector{0.0f, 0.0f, 0.0f}};
	CSmartPropAttributeAngles m_vAngles;
	CSmartPropAttributeVector2D m_vScale{Vector2D{1.0f, 1.0f}};
	CSmartPropAttributeFloat m_fFalloff{1.0f};
	// A plain string, unlike the attributes above, so the name cannot vary with the evaluation
	// context.
	CUtlString m_OutputVariable;
};
