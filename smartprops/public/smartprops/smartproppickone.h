// The pick-one element: evaluates exactly one of its children, chosen at random by weight, as the first valid one,
// or by index; with the criteria its children declare their weight and validity with.
#pragma once

#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropenumattributes.h>
#include <smartprops/smartpropmodifier.h>

// Holds the weight as data and declares no choosing logic of its own. It overrides the Pulse
// criteria hook, which the validity criterion below leaves to the base class.
class CSmartPropSelectionCriteria_ChoiceWeight : public CSmartPropSelectionCriteria
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropSelectionCriteria_ChoiceWeight);

	~CSmartPropSelectionCriteria_ChoiceWeight() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropSelectionCriteria_ChoiceWeight"; }
	const char* GetKindName() const override { return "CSmartPropSelectionCriteria_ChoiceWeight"; }
	// Returns nothing: the caller supplies the cell that this criterion's settings belong to.
	void ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell) const override;

	// Weights count relative to each other: siblings weighing 1, 1 and 2 have chances of 25, 25
	// and 50 percent. With the default of 1 throughout, the chances are equal.
	CSmartPropAttributeFloat m_flWeight{1.0f};
};

class CSmartPropSelectionCriteria_IsValid : public CSmartPropSelectionCriteria
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropSelectionCriteria_IsValid);

	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropSelectionCriteria_IsValid"; }
	const char* GetKindName() const override { return "CSmartPropSelectionCriteria_IsValid"; }

	// Held as plain text, not as a typed attribute like the weight above, and empty until set or
	// loaded.
	CUtlString m_Expression;
};

class CSmartPropElement_PickOne : public CSmartPropElement_Group
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_PickOne);

	~CSmartPropElement_PickOne() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_PickOne"; }
	void Evaluate(CSmartPropEvaluationContext& context) override;
	// Const, unlike Evaluate, so conversion leaves the members as they are. Cell handles are
	// opaque and null on failure.
	SmartPropPulseCell_t* ConvertSelfToPulse(ISmartPropPulseConverter& converter) const override;

	// Decides how the child is chosen, and so whether weights, validity or the index below matter.
	CSmartPropAttributeChoiceSelectionMode m_SelectionMode{SMARTPROP_CHOICE_RANDOM};
	CSmartPropAttributeInt m_SpecificChildIndex{0};
	CUtlString m_OutputChoiceVariableName;
	CSmartPropAttributeBool m_bConfigurable{true};
	CSmartPropAttributeVector m_vHandleOffset{Vector{0.0f, 0.0f, 0.0f}};
	CSmartPropAttributeColor m_HandleColor{Color(144, 144, 144, 255)};
	CSmartPropAttributeInt m_HandleSize{9};
	// A plain integer, unlike the attribute-typed handle settings above, so turning it back into
	// the enum needs a cast.
	int32 m_HandleShape = CONFIG_HANDLE_SQUARE; // ConfigurationHandleShape_t
};
