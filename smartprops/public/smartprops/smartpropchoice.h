// Choices: named selectors whose selected option writes values into variables at the start of an evaluation.
#pragma once

#include <schemasystem/schemaregistration.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropparameter.h>

class CCaselessNameIndex;
class CSmartPropParameterValueStore;

class CSmartPropChoiceOption
{
public:
	DECLARE_SCHEMA_CLASS(CSmartPropChoiceOption);

	void Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	void Save(CKV3TransferSaveContext* context) const;

	CUtlString m_Name;
	CUtlString m_DisplayName;
	CUtlVector<CSmartPropAttributeVariableValue> m_VariableValues;
};

class CSmartPropChoice : public CSmartPropParameter
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropChoice);

	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropChoice"; }
	void DescribeParameter(SmartPropParameterDesc_t* desc) const override;

	// The option whose name equals text (case-blind); null when none.
	const CSmartPropChoiceOption* FindOption(const char* text) const;
	// The selected text: the store's value for m_nElementID read as a string, else m_DefaultOption.
	const char* GetSelectedText(const CSmartPropParameterValueStore& store, CUtlString* scratch) const;

	CUtlString m_Name;
	CUtlString m_DefaultOption;
	CUtlVector<CSmartPropChoiceOption> m_Options;
};
