// Model entity elements: stored form, the entity keys of each class, and placing the part.
#include <smartprops/smartpropmodelentity.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproptransfer.h>

#include <cmath>
#include <strings.h>

namespace
{
// Turns a model entity element into one part of the output set, and loads and saves its stored
// form. The base class does the shared work: Evaluate checks the transform, adds the part, then
// fills in tint, material group and shadow keys. Unless the part is forced static, it also calls
// AddEntityKeys, where each entity class writes its classname and extras. Loading follows the same
// split: each class passes its own defaults record to LoadEntityMembers, then reads the members it
// adds.
bool IsFinitePlacement(const CTransform& t)
{
	const float lanes[] = {t.m_vPosition.x, t.m_vPosition.y, t.m_vPosition.z, t.m_flScale, t.m_orientation.x,
		t.m_orientation.y, t.m_orientation.z, t.m_orientation.w};
	for (float f : lanes)
	{
		if (!std::isfinite(f))
			return false;
	}
	return true;
}

// The null pointer carries only the enum's type, to select the binding; there is no object behind
// it.
const SchemaEnumBinding* AttachModeBinding()
{
	return Schema_EnumBinding(static_cast<SmartPropDeformableAttachMode_t*>(nullptr));
}

const SchemaEnumBinding* OrientModeBinding()
{
	return Schema_EnumBinding(static_cast<SmartPropDeformableOrientMode_t*>(nullptr));
}

// For enums stored as plain values instead of evaluated attributes. The pushed flag set by
// BeginSmartPropMember must reach EndMember unchanged, so that the context is left as it was
// found.
int32 LoadPlainEnum(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	const SchemaEnumBinding* binding)
{
	bool pushed;
	const KeyValues3* value = BeginSmartPropMember(context, name, defaults, &pushed);
	const int32 result = LoadEnumMember(context, binding, *value);
	context->EndMember(pushed);
	return result;
}
} // namespace

// The static_assert stops the build if this class ever becomes instantiable, for example once its
// last pure virtual gets a body.
SMARTPROP_BEGIN_CLASS(CSmartPropElement_ModelEntity)
	SCHEMA_BASE(CSmartPropElement)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MZDataOutlinerAssetNameExpr", "m_sModelName"),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_ModelEntity::GetKV3ClassDefaults"))
	static_assert(std::is_abstract_v<SchemaThisClass>, "created only as one of its kinds");
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_PropDynamic)
	SCHEMA_BASE(CSmartPropElement_ModelEntity)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Prop Dynamic"),
		SCHEMA_META("MPropertyDescription", "Places a prop dynamic entity."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_PropDynamic::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_PropPhysics)
	SCHEMA_BASE(CSmartPropElement_ModelEntity)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Prop Physics"),
		SCHEMA_META("MPropertyDescription", "Places a prop physics entity."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_PropPhysics::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_PropDynamic, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_PropPhysics, true)

// ---- shared base ----

CSmartPropElement_ModelEntity::~CSmartPropElement_ModelEntity()
{
	m_sModelName.Purge();
	m_MaterialGroupName.Purge();
	m_bCastShadows.Purge();
	m_bForceStatic.Purge();
}

void CSmartPropElement_ModelEntity::Save(CKV3TransferSaveContext* context) const
{
	SaveBase(context);
	SaveMemberEvaluatedAttribute(*context, "m_sModelName", &m_sModelName);
	SaveMemberEvaluatedAttribute(*context, "m_MaterialGroupName", &m_MaterialGroupName);
	SaveMemberEvaluatedAttribute(*context, "m_bCastShadows", &m_bCastShadows);
	SaveMemberEvaluatedAttribute(*context, "m_bForceStatic", &m_bForceStatic);
	// The two deformable modes are plain enums, so they bypass the evaluated-attribute path, and
	// each is written only if its member could be created.
	if (KeyValues3* attach = CreateSmartPropMember(context, "m_nDeformableAttachmentMode"))
		SaveEnumMember(attach, AttachModeBinding(), m_nDeformableAttachmentMode);
	if (KeyValues3* orient = CreateSmartPropMember(context, "m_nDeformableOrientationMode"))
		SaveEnumMember(orient, OrientModeBinding(), m_nDeformableOrientationMode);
}

// The caller chooses the defaults record, which lets one routine serve each entity class. The
// member names must match those in Save, or saved values would be missed on load and replaced by
// defaults.
void CSmartPropElement_ModelEntity::LoadEntityMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	CSmartPropElement::LoadWithDefaults(context, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_sModelName", m_sModelName, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_MaterialGroupName", m_MaterialGroupName, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bCastShadows", m_bCastShadows, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bForceStatic", m_bForceStatic, defaults);
	m_nDeformableAttachmentMode = LoadPlainEnum(context, "m_nDeformableAttachmentMode", defaults, AttachModeBinding());
	m_nDeformableOrientationMode = LoadPlainEnum(context, "m_nDeformableOrientationMode", defaults, OrientModeBinding());
}

void CSmartPropElement_ModelEntity::Load(CKV3TransferLoadContext* context)
{
	// The base has no record of its own: the dynamic prop's stands in, as both share these members' defaults.
	LoadEntityMembers(context, GetClassDefaults<CSmartPropElement_PropDynamic>());
}

void CSmartPropElement_ModelEntity::CollectResourceReferences(void* argument, CUtlVector<CResourceNameTyped>& names) const
{
	CSmartPropElement::CollectResourceReferences(argument, names);
	// A model chosen by a variable or expression cannot be named without evaluating it, so only a
	// literal model name is reported.
	if (m_sModelName.m_nMode != SMARTPROP_VALUE_CONSTANT)
		return;
	KeyValues3 literal;
	m_sModelName.SaveToKV3Value(literal);
	const char* text = literal.GetString("");
	if (!text[0])
		return;
	CResourceNameTyped name;
	if (name.SetNameChecked(text, SMARTPROP_RESOURCE_TYPE_ZMDL))
		names.AddToTail(name);
}

void CSmartPropElement_ModelEntity::Evaluate(CSmartPropEvaluationContext& context)
{
	CSmartPropPartSet* output = context.GetOutput();
	if (!output)
		return;
	CTransform t = context.GetTransform();
	CResourceNameTyped model;
	// Every lane is checked, the uniform scale too, so no NaN reaches a part.
	if (!IsFinitePlacement(t))
	{
		// The configured model is not evaluated on this path; the error model marks the spot
		// instead. The placement falls back to the object's transform, and to a default one if
		// that is not finite either.
		model.SetName("models/dev/error.zmdl");
		t = IsFinitePlacement(context.GetObjectTransform()) ? context.GetObjectTransform() : CTransform();
	}
	else
		m_sModelName.Evaluate(context, model);

	// AddPart returns a reference even when it adds nothing, so comparing the counts is how a
	// refusal is noticed. Writing to the reference without this test could alter something that is
	// not the new part.
	const int before = output->PartCount();
	SmartPropPart_t& part = output->AddPart(model, context.GetCurrentDeformerIndex(), -1, -1, SMARTPROP_DEFORMATION_RIGID);
	if (output->PartCount() == before)
		return;
	part.m_ElementPath.CopyFrom(context.GetElementPath());
	part.m_Transform = t;
	part.m_TintColor = context.GetTintColor();

	KeyValues3& keys = part.m_Keys;
	const char* materialGroup = m_MaterialGroupName.Evaluate(context);
	// The default group needs no key. The comparison ignores case, so "Default" and "default" both
	// write nothing, as does an empty name.
	if (materialGroup && *materialGroup && strcasecmp(materialGroup, "default") != 0)
	{
		// The table is created only when needed, because resetting an existing one would drop the
		// keys it already holds. The same test guards the later writes.
		if (!keys.IsTable())
			keys.SetToEmptyTable();
		keys.SetMemberString("materialGroup", materialGroup, KV3_SUBTYPE_STRING);
	}
	// Written only when shadows are off; a part without the key has nothing to say about them.
	if (!m_bCastShadows.Evaluate(context))
	{
		if (!keys.IsTable())
			keys.SetToEmptyTable();
		keys.SetMemberInt("castShadows", 0, KV3_SUBTYPE_INT32);
	}
	// A part forced static gets no entity keys here at all: no classname, no spawn flag and no
	// deformable modes.
	if (!m_bForceStatic.Evaluate(context))
	{
		AddEntityKeys(context, part);
		// Fetches the same entity keys that AddEntityKeys has just filled. The table test keeps
		// the classname from being wiped before the modes are added.
		KeyValues3* entityKeys = part.FindOrCreateEntityKeys();
		if (!entityKeys->IsTable())
			entityKeys->SetToEmptyTable();
		entityKeys->SetMemberInt("deformable_attach_mode", m_nDeformableAttachmentMode, KV3_SUBTYPE_INT32);
		entityKeys->SetMemberInt("deformable_attach_orientation_mode", m_nDeformableOrientationMode, KV3_SUBTYPE_INT32);
	}
}

// ---- the two entity classes ----

void CSmartPropElement_PropDynamic::Load(CKV3TransferLoadContext* context)
{
	LoadEntityMembers(context, GetClassDefaults<CSmartPropElement_PropDynamic>());
}

void CSmartPropElement_PropDynamic::AddEntityKeys(CSmartPropEvaluationContext& /*context*/, SmartPropPart_t& part)
{
	KeyValues3* entityKeys = part.FindOrCreateEntityKeys();
	if (!entityKeys->IsTable())
		entityKeys->SetToEmptyTable();
	entityKeys->SetMemberString("classname", "prop_dynamic", KV3_SUBTYPE_STRING);
}

// Purges only the member this class adds; the base destructor runs afterwards and purges the
// shared ones.
CSmartPropElement_PropPhysics::~CSmartPropElement_PropPhysics()
{
	m_bStartAsleep.Purge();
}

void CSmartPropElement_PropPhysics::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropElement_ModelEntity::Save(context);
	SaveMemberEvaluatedAttribute(*context, "m_bStartAsleep", &m_bStartAsleep);
}

void CSmartPropElement_PropPhysics::Load(CKV3TransferLoadContext* context)
{
	// This class needs its own record because the dynamic prop's has no reason to hold
	// m_bStartAsleep. The same record serves the shared members and the extra one.
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_PropPhysics>();
	LoadEntityMembers(context, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bStartAsleep", m_bStartAsleep, defaults);
}

void CSmartPropElement_PropPhysics::AddEntityKeys(CSmartPropEvaluationContext& context, SmartPropPart_t& part)
{
	KeyValues3* entityKeys = part.FindOrCreateEntityKeys();
	if (!entityKeys->IsTable())
		entityKeys->SetToEmptyTable();
	entityKeys->SetMemberString("classname", "prop_physics", KV3_SUBTYPE_STRING);
	// The flag is given by name and added only when the attribute is true, so a prop that starts
	// awake carries no flag from here.
	if (m_bStartAsleep.Evaluate(context))
		part.AddEntitySpawnFlag("Start Asleep");
}
