// Elements: the nodes of a definition's tree. Each may be switched off, carries selection criteria and an ordered
// list of modifiers, and is stored as a table naming its class in "_class".
#pragma once

#include <keyvalues3/resourcename.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropenums.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class CSmartPropEvaluationContext;
class CSmartPropModifier;
class CSmartPropReferenceResolver;
class CSmartPropSelectionCriteria;
class ISmartPropPulseConverter;
struct SmartPropPulseCell_t;
struct KV3TransferScope;

// A path name and its number, as the path-placement elements report them.
struct SmartPropPathName_t
{
	CUtlString m_Name;
	int32 m_nNumber = 0;
};

// Evaluation bodies (Evaluate of the group, model and reference elements, the Pulse forms of the model and
// reference elements, reference resolution) live with the evaluation code; the stored model is defined here.
class CSmartPropElement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement);

	CSmartPropElement() = default;
	CSmartPropElement(const CSmartPropElement&) = delete;
	CSmartPropElement& operator=(const CSmartPropElement&) = delete;
	// Frees its own lists' storage; the objects they point to belong to the definition root.
	virtual ~CSmartPropElement();

	virtual const SchemaClassBinding* GetSchemaBinding() const { return Schema_StaticBinding(); }
	virtual void Save(CKV3TransferSaveContext* context) const;
	virtual void Load(CKV3TransferLoadContext* context);
	virtual const char* GetClassNameText() const { return "CSmartPropElement"; }
	virtual void CollectChildren(CUtlVector<CSmartPropElement*>& /*children*/) const {}
	virtual void CollectLocatorNames(CUtlVector<CUtlString>& names) const;
	virtual void CollectSavedStateNames(CUtlVector<CUtlString>& names) const;
	virtual void ForwardModifierHook(void* argument) const;
	virtual void CollectPathNames(CUtlVector<SmartPropPathName_t>& /*names*/) const {}
	virtual void CollectResourceReferences(void* argument, CUtlVector<CResourceNameTyped>& names) const;
	virtual void ResolveReferences(CSmartPropReferenceResolver& /*resolver*/) {}
	virtual void RemoveNullEntries();
	virtual bool UsesLocalEvaluationState() const { return true; }
	virtual void Evaluate(CSmartPropEvaluationContext& /*context*/) {}
	// Reports "ConvertSelfToPulse unimplemented (%s)" and gives null.
	virtual SmartPropPulseCell_t* ConvertSelfToPulse(ISmartPropPulseConverter& converter) const;

	bool IsEnabled(IAttributeEvaluationContext& context) const { return m_bEnabled.Evaluate(context); }
	// The class or a base carries "MZDataExperimentalNodeSet" (cached in m_nExperimentalState).
	bool IsExperimental() const;

	// The base members, each from the table, else from defaults, else the empty value.
	void LoadWithDefaults(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	void SaveBase(CKV3TransferSaveContext* context) const;

	int32 m_nElementID = -1;
	CSmartPropAttributeBool m_bEnabled{true};
	CUtlString m_sLabel;
	CUtlVector<CSmartPropSelectionCriteria*> m_SelectionCriteria;
	CUtlVector<CSmartPropModifier*> m_Modifiers;
	mutable uint8 m_nExperimentalState = 255;
};

class CSmartPropElement_Group : public CSmartPropElement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_Group);

	~CSmartPropElement_Group() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_Group"; }
	void CollectChildren(CUtlVector<CSmartPropElement*>& children) const override;
	void RemoveNullEntries() override;
	void Evaluate(CSmartPropEvaluationContext& context) override;
	SmartPropPulseCell_t* ConvertSelfToPulse(ISmartPropPulseConverter& converter) const override;

	void LoadWithDefaults(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);

	CUtlVector<CSmartPropElement*> m_Children;
};

class CSmartPropElement_ModifyState : public CSmartPropElement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_ModifyState);

	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_ModifyState"; }
	bool UsesLocalEvaluationState() const override { return false; }
	SmartPropPulseCell_t* ConvertSelfToPulse(ISmartPropPulseConverter& converter) const override;
};

class CSmartPropElement_Model : public CSmartPropElement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_Model);

	explicit CSmartPropElement_Model(const char* modelName = nullptr, const Vector& scale = Vector{1.0f, 1.0f, 1.0f});
	~CSmartPropElement_Model() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_Model"; }
	void CollectResourceReferences(void* argument, CUtlVector<CResourceNameTyped>& names) const override;
	void Evaluate(CSmartPropEvaluationContext& context) override;
	SmartPropPulseCell_t* ConvertSelfToPulse(ISmartPropPulseConverter& converter) const override;

	CSmartPropAttributeModelName m_sModelName;
	CSmartPropAttributeMaterialGroup m_MaterialGroupName;
	CSmartPropAttributeBool m_bDetailObject{false};
	CSmartPropAttributeVector m_vModelScale{Vector{1.0f, 1.0f, 1.0f}};
	CSmartPropAttributeFloat m_flUniformModelScale{1.0f};
	CSmartPropAttributeInt m_nLodLevel{-1};
	CSmartPropAttributeSurfaceProperty m_SurfacePropertyOverride;
	int32 m_nDetailObjectFadeLevel = SMARTPROP_FADE_NORMAL; // SmartPropDetailFadeLevel_t
	CSmartPropAttributeBool m_bCastShadows{true};
	CSmartPropAttributeBool m_bRigidDeformation{false};
	CSmartPropAttributeBool m_bDisableDynamicDeformable{false};
};

class CSmartPropElement_SmartProp : public CSmartPropElement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_SmartProp);

	explicit CSmartPropElement_SmartProp(const char* resourceName = nullptr);
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_SmartProp"; }
	void ResolveReferences(CSmartPropReferenceResolver& resolver) override;
	bool UsesLocalEvaluationState() const override { return m_bLocalEvaluationState; }
	void Evaluate(CSmartPropEvaluationContext& context) override;
	SmartPropPulseCell_t* ConvertSelfToPulse(ISmartPropPulseConverter& converter) const override;

	CResourceNameTyped m_sSmartProp;
	bool m_bLocalEvaluationState = true;
	int32 m_nResolvedSmartPropIndex = -1;
};

// The cell through which the flow enters a converted child: modifiers' cells, enabled gate, own cell, criteria.
SmartPropPulseCell_t* ConvertChildToPulse(ISmartPropPulseConverter& converter, const CSmartPropElement& element);
