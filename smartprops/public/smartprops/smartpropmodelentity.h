// Model entity elements: one model per evaluation placed as an entity of a fixed class, or as a static model.
#pragma once

#include <smartprops/smartpropelement.h>

// Places one model per evaluation and leaves the entity class to the concrete element.
// CSmartPropElement_ModelEntity holds the shared members and the common Evaluate, and each derived
// class supplies its own keys through AddEntityKeys. Loading is split in a similar way:
// LoadEntityMembers reads the shared members with the defaults handed to it, so a derived Load can
// pass its own.
struct SmartPropPart_t;

class CSmartPropElement_ModelEntity : public CSmartPropElement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_ModelEntity);

	~CSmartPropElement_ModelEntity() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_ModelEntity"; }
	void CollectResourceReferences(void* argument, CUtlVector<CResourceNameTyped>& names) const override;
	void Evaluate(CSmartPropEvaluationContext& context) override;
	// Writes the entity's class name and class-specific keys into the new part.
	virtual void AddEntityKeys(CSmartPropEvaluationContext& context, SmartPropPart_t& part) = 0;

	// The shared members, each from the table, else from the given defaults.
	void LoadEntityMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);

	CSmartPropAttributeModelName m_sModelName;
	CSmartPropAttributeMaterialGroup m_MaterialGroupName;
	CSmartPropAttributeBool m_bCastShadows{true};
	CSmartPropAttributeBool m_bForceStatic{false};
	// Both modes are plain integers holding enum values, not attributes, so they are fixed once
	// loaded and not evaluated against a context.
	int32 m_nDeformableAttachmentMode = SMARTPROP_ATTACH_RELATIVE;          // SmartPropDeformableAttachMode_t
	int32 m_nDeformableOrientationMode = SMARTPROP_ORIENT_MAINTAIN_OFFSET;  // SmartPropDeformableOrientMode_t
};

class CSmartPropElement_PropDynamic : public CSmartPropElement_ModelEntity
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_PropDynamic);

	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	// Load is overridden but Save is not: this class adds no members, so the inherited Save has
	// nothing further to write.
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_PropDynamic"; }
	void AddEntityKeys(CSmartPropEvaluationContext& context, SmartPropPart_t& part) override;
};

class CSmartPropElement_PropPhysics : public CSmartPropElement_ModelEntity
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_PropPhysics);

	~CSmartPropElement_PropPhysics() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	// m_bStartAsleep is not among the shared members, so this class needs its own Save and Load to
	// keep it.
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_PropPhysics"; }
	void AddEntityKeys(CSmartPropEvaluationContext& context, SmartPropPart_t& part) override;

	CSmartPropAttributeBool m_bStartAsleep{false};
};
