// Bases of the objects an element carries: modifiers (operations and filters that change or test the evaluation
// state before the element runs) and selection criteria (read by the choosing layout elements).
#pragma once

#include <keyvalues3/resourcename.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/evaluatedattribute.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class CSmartPropEvaluationContext;
class ISmartPropPulseConverter;
struct SmartPropPulseCell_t;
struct KV3TransferScope;

class CSmartPropModifier
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropModifier);

	CSmartPropModifier() = default;
	CSmartPropModifier(const CSmartPropModifier&) = delete;
	CSmartPropModifier& operator=(const CSmartPropModifier&) = delete;
	virtual ~CSmartPropModifier();

	virtual const SchemaClassBinding* GetSchemaBinding() const { return Schema_StaticBinding(); }
	virtual void Save(CKV3TransferSaveContext* context) const;
	virtual void Load(CKV3TransferLoadContext* context);
	virtual const char* GetClassNameText() const { return "CSmartPropModifier"; }
	// 1 ends the evaluation of the owning element (or definition); other values go on.
	virtual int Apply(CSmartPropEvaluationContext& context) = 0;
	virtual void CollectLocatorNames(CUtlVector<CUtlString>& /*names*/) const {}
	virtual void CollectSavedStateNames(CUtlVector<CUtlString>& /*names*/) const {}
	virtual void ReservedHook(void* /*argument*/) const {}
	virtual void CollectResourceReferences(void* /*argument*/, CUtlVector<CResourceNameTyped>& /*names*/) const {}
	// Appends the cells it creates; the base has no Pulse form and reports so.
	virtual void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const;

	// Reads m_bEnabled: from the table, else from defaults, else the empty value.
	void LoadEnabled(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	bool IsEnabled(IAttributeEvaluationContext& context) const { return m_bEnabled.Evaluate(context); }
	// The class or a base carries "MZDataExperimentalNodeSet" (cached).
	bool IsExperimental() const;

	CSmartPropAttributeBool m_bEnabled{true};
	mutable uint8 m_nExperimentalState = 255;
};

class CSmartPropSelectionCriteria
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropSelectionCriteria);

	CSmartPropSelectionCriteria() = default;
	CSmartPropSelectionCriteria(const CSmartPropSelectionCriteria&) = delete;
	CSmartPropSelectionCriteria& operator=(const CSmartPropSelectionCriteria&) = delete;
	virtual ~CSmartPropSelectionCriteria();

	virtual const SchemaClassBinding* GetSchemaBinding() const { return Schema_StaticBinding(); }
	virtual void Save(CKV3TransferSaveContext* context) const;
	virtual void Load(CKV3TransferLoadContext* context);
	virtual const char* GetClassNameText() const { return "CSmartPropSelectionCriteria"; }
	virtual const char* GetKindName() const = 0;
	// Attaches the criteria's requirement cell to the given cell; the base has no Pulse form and reports so.
	virtual void ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell) const;

	void LoadEnabled(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);

	CSmartPropAttributeBool m_bEnabled{true};
};

// The first criterion of class T among the element's selection criteria whose enabled member evaluates true, else
// null. The element type is a parameter so that this header needs no element declaration.
template <class T, class ElementT>
const T* FindEnabledCriterion(IAttributeEvaluationContext& context, const ElementT& element)
{
	const SchemaClassBinding* wanted = T::Schema_StaticBinding();
	for (const CSmartPropSelectionCriteria* criterion : element.m_SelectionCriteria)
	{
		if (!criterion)
			continue;
		const SchemaClassBinding* binding = criterion->GetSchemaBinding();
		if (binding && binding->IsDerivedFrom(wanted) && criterion->m_bEnabled.Evaluate(context))
			return static_cast<const T*>(criterion);
	}
	return nullptr;
}

// Reports "ConvertSelfToPulse<suffix> unimplemented (<class name>)" as a warning.
void ReportPulseUnimplemented(ISmartPropPulseConverter& converter, const char* suffix, const SchemaClassBinding* binding);
