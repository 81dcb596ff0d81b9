// Element base and the group, modify-state, model and reference kinds: stored form, defaults, the hooks that gather
// names and references, and conversion of the group kinds to Pulse.
#include <smartprops/smartpropelement.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartproptransfer.h>

namespace
{
// Saves, loads and converts the nodes of a smart-prop tree. A kind writes the base members first
// and then its own, and loads them in the same order, handing its class's default record down so
// that the base members are read against the defaults of the actual kind. The gathering hooks pass
// from an element to its modifiers, and the model adds its own resource name. For Pulse,
// ConvertChildToPulse drives the work: it converts modifiers, enabled state, the element and its
// selection criteria in that order, and the group calls it again for each child, so the walk is
// recursive.
template <class T>
void RemoveNulls(CUtlVector<T*>& list)
{
	// Walks from the tail because Remove closes the gap by moving later entries down. With [A,
	// null, null, B], removing index 2 and then index 1 leaves [A, B]; a forward walk would step
	// over the second null after removing the first.
	for (int i = list.Count() - 1; i >= 0; --i)
	{
		if (!list[i])
			list.Remove(i);
	}
}

template <class Base>
void LoadPointerMember(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CUtlVector<Base*>& out)
{
	// BeginSmartPropMember sets this flag and EndMember takes it back, so the value is read
	// between the two calls and no early return may come between them.
	bool pushed;
	const KeyValues3* value = BeginSmartPropMember(context, name, defaults, &pushed);
	LoadPolymorphicPointerVector<Base>(context, *value, out);
	context->EndMember(pushed);
}
} // namespace

// ---- schema bindings ----

SMARTPROP_BEGIN_CLASS(CSmartPropElement)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataBase", nullptr), SCHEMA_META("MZDataAnonymousNode", nullptr),
		SCHEMA_META("MPropertyFriendlyName", "Smart Prop Element"), SCHEMA_META("MZDataOutlinerLabelExpr", "m_sLabel"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_Group)
	SCHEMA_BASE(CSmartPropElement)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Group"),
		SCHEMA_META("MPropertyDescription", "A group of elements that will all be evaulated."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_Group::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_ModifyState)
	SCHEMA_BASE(CSmartPropElement)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Apply Modifiers"),
		SCHEMA_META("MPropertyDescription", "An element which is used to apply a set of modifiers to the state of its parent."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_ModifyState::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_Model)
	SCHEMA_BASE(CSmartPropElement)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Model"),
		SCHEMA_META("MPropertyDescription", "Places a model as the child of an element."),
		SCHEMA_META("MZDataOutlinerAssetNameExpr", "m_sModelName"),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_Model::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_SmartProp)
	SCHEMA_BASE(CSmartPropElement)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Smart Prop Reference"),
		SCHEMA_META("MPropertyDescription", "Evaluates a specified smart prop as a child of the current element."),
		SCHEMA_META("MZDataOutlinerAssetNameExpr", "m_sSmartProp"),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_SmartProp::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

// ---- default-value records ----

SMARTPROP_CLASS_DEFAULTS(CSmartPropElement, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_Group, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_ModifyState, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_Model, true, (nullptr, Vector{1.0f, 1.0f, 1.0f}))
SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_SmartProp, true, (""))

// ---- base ----

CSmartPropElement::~CSmartPropElement()
{
	m_bEnabled.Purge();
}

// Kept apart from Save so that the group, model and reference kinds can write the shared members
// first and then append their own.
void CSmartPropElement::SaveBase(CKV3TransferSaveContext* context) const
{
	context->SaveMemberInt32(KV3MemberName_t("m_nElementID"), m_nElementID);
	SaveMemberEvaluatedAttribute(*context, "m_bEnabled", &m_bEnabled);
	context->SaveMemberString(KV3MemberName_t("m_sLabel"), m_sLabel.Get());
	context->SavePolymorphicPointerVector("m_SelectionCriteria", m_SelectionCriteria);
	context->SavePolymorphicPointerVector("m_Modifiers", m_Modifiers);
}

void CSmartPropElement::Save(CKV3TransferSaveContext* context) const
{
	SaveBase(context);
}

void CSmartPropElement::LoadWithDefaults(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	// Replaces the parameter itself, so that each read below works from the same resolved scope,
	// whether the call came from Load here or from a derived kind with its own record.
	defaults = ResolveClassDefaults(defaults, GetClassDefaults<CSmartPropElement>());
	LoadSmartPropInt32(context, "m_nElementID", defaults, &m_nElementID);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bEnabled", m_bEnabled, defaults);
	LoadSmartPropString(context, "m_sLabel", defaults, &m_sLabel);
	LoadPointerMember(context, "m_SelectionCriteria", defaults, m_SelectionCriteria);
	LoadPointerMember(context, "m_Modifiers", defaults, m_Modifiers);
}

void CSmartPropElement::Load(CKV3TransferLoadContext* context)
{
	LoadWithDefaults(context, GetClassDefaults<CSmartPropElement>());
}

// The element holds no locator names itself; each modifier appends its own to names, and entries
// already there stay. The null test matters because the list can hold empty slots until
// RemoveNullEntries has run.
void CSmartPropElement::CollectLocatorNames(CUtlVector<CUtlString>& names) const
{
	for (const CSmartPropModifier* modifier : m_Modifiers)
	{
		if (modifier)
			modifier->CollectLocatorNames(names);
	}
}

void CSmartPropElement::CollectSavedStateNames(CUtlVector<CUtlString>& names) const
{
	for (const CSmartPropModifier* modifier : m_Modifiers)
	{
		if (modifier)
			modifier->CollectSavedStateNames(names);
	}
}

// Hands the same argument, without looking at it, to the ReservedHook of each modifier in list
// order.
void CSmartPropElement::ForwardModifierHook(void* argument) const
{
	for (const CSmartPropModifier* modifier : m_Modifiers)
	{
		if (modifier)
			modifier->ReservedHook(argument);
	}
}

// Covers the modifiers alone. A kind that names a resource itself overrides this and calls it
// first, as the model does.
void CSmartPropElement::CollectResourceReferences(void* argument, CUtlVector<CResourceNameTyped>& names) const
{
	for (const CSmartPropModifier* modifier : m_Modifiers)
	{
		if (modifier)
			modifier->CollectResourceReferences(argument, names);
	}
}

void CSmartPropElement::RemoveNullEntries()
{
	RemoveNulls(m_Modifiers);
}

// Fallback for kinds without a Pulse form: it reports the kind through its schema binding and
// yields no cell. Callers must therefore accept null, as ConvertChildToPulse does.
SmartPropPulseCell_t* CSmartPropElement::ConvertSelfToPulse(ISmartPropPulseConverter& converter) const
{
	ReportPulseUnimplemented(converter, "", GetSchemaBinding());
	return nullptr;
}

bool CSmartPropElement::IsExperimental() const
{
	// 255 marks a state not looked up yet. The first call walks the schema metadata, base classes
	// included, and stores 0 or 1; later calls on this element return the stored answer. An
	// element without a binding is stored as 0.
	if (m_nExperimentalState == 255)
	{
		const SchemaClassBinding* binding = GetSchemaBinding();
		m_nExperimentalState =
			binding && binding->HasMetadata("MZDataExperimentalNodeSet", SCHEMA_WALK_ALL_BASES) ? 1 : 0;
	}
	return m_nExperimentalState == 1;
}

// ---- group ----

CSmartPropElement_Group::~CSmartPropElement_Group() = default;

void CSmartPropElement_Group::Save(CKV3TransferSaveContext* context) const
{
	SaveBase(context);
	context->SavePolymorphicPointerVector("m_Children", m_Children);
}

void CSmartPropElement_Group::LoadWithDefaults(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	// Resolved against the group's record before the base loader sees it, so that m_nElementID,
	// m_bEnabled and the other shared members follow the group's defaults too.
	defaults = ResolveClassDefaults(defaults, GetClassDefaults<CSmartPropElement_Group>());
	CSmartPropElement::LoadWithDefaults(context, defaults);
	LoadPointerMember(context, "m_Children", defaults, m_Children);
}

void CSmartPropElement_Group::Load(CKV3TransferLoadContext* context)
{
	LoadWithDefaults(context, GetClassDefaults<CSmartPropElement_Group>());
}

// Appends the direct children only, as pointers and with any null slots; a caller that wants the
// whole tree has to call it again on each child.
void CSmartPropElement_Group::CollectChildren(CUtlVector<CSmartPropElement*>& children) const
{
	children.AddMultipleToTail(m_Children.Count(), m_Children.Base());
}

void CSmartPropElement_Group::RemoveNullEntries()
{
	// Repeats the base's work instead of calling it, so a list added to the base version has to be
	// added here as well.
	RemoveNulls(m_Modifiers);
	RemoveNulls(m_Children);
}

SmartPropPulseCell_t* CSmartPropElement_Group::ConvertSelfToPulse(ISmartPropPulseConverter& converter) const
{
	// A kind derived from the group without a conversion of its own has no Pulse form.
	const SchemaClassBinding* binding = GetSchemaBinding();
	// GetSchemaBinding gives the binding of the actual object and Schema_StaticBinding that of the
	// group. They differ for a derived kind, which would otherwise be turned silently into a plain
	// group.
	if (binding != Schema_StaticBinding())
		return CSmartPropElement::ConvertSelfToPulse(converter);
	SmartPropPulseCell_t* cell = converter.CreateCell("CSmartPropPulse_Group");
	if (!cell)
		return nullptr;
	SmartPropPulseOutflowList_t* list = nullptr;
	converter.BeginOutflowList(&list, cell, "m_OutflowList");
	for (const CSmartPropElement* child : m_Children)
	{
		if (!child)
			continue;
		// One outflow is opened for each child that is not null, so [A, null, B] gives two. It
		// must be closed before the next one opens; a child that is itself a group builds its own
		// list while this one is open.
		converter.BeginOutflow();
		ConvertChildToPulse(converter, *child);
		converter.EndOutflow();
	}
	converter.EndOutflowList(list);
	return cell;
}

// ---- modify state ----

void CSmartPropElement_ModifyState::Load(CKV3TransferLoadContext* context)
{
	// Uses the inherited loader, as this kind reads no members of its own; what differs from the
	// base Load is the default record.
	LoadWithDefaults(context, GetClassDefaults<CSmartPropElement_ModifyState>());
}

SmartPropPulseCell_t* CSmartPropElement_ModifyState::ConvertSelfToPulse(ISmartPropPulseConverter& converter) const
{
	// Uses the same cell class as the group. The modifiers themselves were already converted by
	// ConvertChildToPulse before this call.
	SmartPropPulseCell_t* cell = converter.CreateCell("CSmartPropPulse_Group");
	if (!cell)
		return nullptr;
	// The list stays open: the modifiers of this element feed the parent's flow.
	SmartPropPulseOutflowList_t* list = nullptr;
	converter.BeginOutflowList(&list, cell, "m_OutflowList");
	return cell;
}

// ---- model ----

CSmartPropElement_Model::CSmartPropElement_Model(const char* modelName, const Vector& scale)
{
	// A null or empty name leaves m_sModelName as its own construction made it, rather than
	// storing an empty literal.
	if (modelName && modelName[0])
	{
		// The name goes through a KV3 string, so the attribute is filled by the same
		// LoadFromKV3Value route that takes stored values.
		KeyValues3 name;
		name.SetString(modelName, KV3_SUBTYPE_STRING);
		m_sModelName.LoadFromKV3Value(name);
	}
	m_vModelScale = CSmartPropAttributeVector(scale);
}

CSmartPropElement_Model::~CSmartPropElement_Model()
{
	// Purges the attributes this class adds; the base destructor runs after this body and purges
	// m_bEnabled. A new attribute belongs here as well as in Save and Load.
	m_sModelName.Purge();
	m_MaterialGroupName.Purge();
	m_bDetailObject.Purge();
	m_vModelScale.Purge();
	m_flUniformModelScale.Purge();
	m_nLodLevel.Purge();
	m_SurfacePropertyOverride.Purge();
	m_bCastShadows.Purge();
	m_bRigidDeformation.Purge();
	m_bDisableDynamicDeformable.Purge();
}

void CSmartPropElement_Model::Save(CKV3TransferSaveContext* context) const
{
	SaveBase(context);
	SaveMemberEvaluatedAttribute(*context, "m_sModelName", &m_sModelName);
	SaveMemberEvaluatedAttribute(*context, "m_MaterialGroupName", &m_MaterialGroupName);
	SaveMemberEvaluatedAttribute(*context, "m_bDetailObject", &m_bDetailObject);
	SaveMemberEvaluatedAttribute(*context, "m_vModelScale", &m_vModelScale);
	SaveMemberEvaluatedAttribute(*context, "m_flUniformModelScale", &m_flUniformModelScale);
	SaveMemberEvaluatedAttribute(*context, "m_nLodLevel", &m_nLodLevel);
	SaveMemberEvaluatedAttribute(*context, "m_SurfacePropertyOverride", &m_SurfacePropertyOverride);
	// The fade level is a plain enum, not an evaluated attribute, so it is written through its
	// enum binding. The null pointer only carries the enum type. If no member can be created, the
	// field is left out.
	if (KeyValues3* fade = CreateSmartPropMember(context, "m_nDetailObjectFadeLevel"))
		SaveEnumMember(fade, Schema_EnumBinding(static_cast<SmartPropDetailFadeLevel_t*>(nullptr)), m_nDetailObjectFadeLevel);
	SaveMemberEvaluatedAttribute(*context, "m_bCastShadows", &m_bCastShadows);
	SaveMemberEvaluatedAttribute(*context, "m_bRigidDeformation", &m_bRigidDeformation);
	SaveMemberEvaluatedAttribute(*context, "m_bDisableDynamicDeformable", &m_bDisableDynamicDeformable);
}

void CSmartPropElement_Model::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_Model>();
	CSmartPropElement::LoadWithDefaults(context, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_sModelName", m_sModelName, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_MaterialGroupName", m_MaterialGroupName, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bDetailObject", m_bDetailObject, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_vModelScale", m_vModelScale, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flUniformModelScale", m_flUniformModelScale, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_nLodLevel", m_nLodLevel, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_SurfacePropertyOverride", m_SurfacePropertyOverride, defaults);
	{
		bool pushed;
		const KeyValues3* fade = BeginSmartPropMember(context, "m_nDetailObjectFadeLevel", defaults, &pushed);
		m_nDetailObjectFadeLevel =
			LoadEnumMember(context, Schema_EnumBinding(static_cast<SmartPropDetailFadeLevel_t*>(nullptr)), *fade);
		context->EndMember(pushed);
	}
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bCastShadows", m_bCastShadows, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bRigidDeformation", m_bRigidDeformation, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bDisableDynamicDeformable", m_bDisableDynamicDeformable, defaults);
}

void CSmartPropElement_Model::CollectResourceReferences(void* argument, CUtlVector<CResourceNameTyped>& names) const
{
	CSmartPropElement::CollectResourceReferences(argument, names);
	// A name that comes from a variable or an expression is not known until evaluation, so only a
	// constant one can be listed as a reference.
	if (m_sModelName.m_nMode != SMARTPROP_VALUE_CONSTANT)
		return;
	KeyValues3 literal;
	m_sModelName.SaveToKV3Value(literal);
	// text is read from literal, which therefore has to stay alive until the name has been set
	// below.
	const char* text = literal.GetString("");
	if (!text[0])
		return;
	CResourceNameTyped name;
	// A name that SetNameChecked turns down is dropped, so names receives accepted model names
	// only.
	if (name.SetNameChecked(text, SMARTPROP_RESOURCE_TYPE_ZMDL))
		names.AddToTail(name);
}

// ---- smart-prop reference ----

CSmartPropElement_SmartProp::CSmartPropElement_SmartProp(const char* resourceName)
{
	if (resourceName && resourceName[0])
		m_sSmartProp.SetNameChecked(resourceName, SMARTPROP_RESOURCE_TYPE_ZSMART);
}

void CSmartPropElement_SmartProp::Save(CKV3TransferSaveContext* context) const
{
	SaveBase(context);
	if (KeyValues3* name = CreateSmartPropMember(context, "m_sSmartProp"))
		name->SetString(m_sSmartProp.GetName(), KV3_SUBTYPE_RESOURCE_NAME);
	context->SaveMemberBool(KV3MemberName_t("m_bLocalEvaluationState"), m_bLocalEvaluationState);
}

void CSmartPropElement_SmartProp::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_SmartProp>();
	CSmartPropElement::LoadWithDefaults(context, defaults);
	CUtlString path;
	LoadSmartPropString(context, "m_sSmartProp", defaults, &path);
	// Cleared first so that loading an empty path into an element that already had a reference
	// does not leave the old one in place.
	m_sSmartProp.Clear();
	if (!path.IsEmpty())
		m_sSmartProp.SetNameChecked(path.Get(), SMARTPROP_RESOURCE_TYPE_ZSMART);
	bool pushed;
	const KeyValues3* local = BeginSmartPropMember(context, "m_bLocalEvaluationState", defaults, &pushed);
	m_bLocalEvaluationState = local->GetBool(false);
	context->EndMember(pushed);
}

// ---- conversion of a child to Pulse ----

namespace
{
bool IsLiteral(const CEvaluatedAttribute& attribute)
{
	return attribute.m_nMode == SMARTPROP_VALUE_CONSTANT;
}

// Meaningful only after IsLiteral has returned true, since other modes hold no fixed value to
// read. False is the fallback when the stored value gives no bool.
bool ReadLiteralBool(const CEvaluatedAttribute& attribute)
{
	KeyValues3 scratch;
	attribute.SaveToKV3Value(scratch);
	return scratch.GetBool(false);
}
} // namespace

// Returns the first cell produced, which is where flow enters the element. Modifier cells a and b
// with own cell c give a; no modifier cells and a computed enabled state give the gate; neither
// gives c, or null if the element has no Pulse form.
SmartPropPulseCell_t* ConvertChildToPulse(ISmartPropPulseConverter& converter, const CSmartPropElement& element)
{
	SmartPropPulseCell_t* entry = nullptr;
	for (const CSmartPropModifier* modifier : element.m_Modifiers)
	{
		if (!modifier)
			continue;
		CUtlVector<SmartPropPulseCell_t*> cells;
		modifier->ConvertSelfToPulse_Modifier(converter, cells);
		for (SmartPropPulseCell_t* cell : cells)
		{
			// One modifier may yield several cells, and each gets that modifier's enabled state,
			// not the element's.
			converter.ApplyEnabledState(modifier->m_bEnabled, cell);
			if (!entry)
				entry = cell;
		}
	}
	// A computed enabled state needs a gate cell that decides at run time. A literal one is put
	// straight on the element's own cell below, so exactly one of the two routes is taken.
	if (!IsLiteral(element.m_bEnabled))
	{
		SmartPropPulseCell_t* gate = converter.CreateEnabledGate(element.m_bEnabled);
		if (!entry)
			entry = gate;
	}
	SmartPropPulseCell_t* own = element.ConvertSelfToPulse(converter);
	// An element without a Pulse form has no cell to carry its state.
	if (IsLiteral(element.m_bEnabled) && own)
		converter.ApplyEnabledState(element.m_bEnabled, own);
	if (!entry)
		entry = own;
	// Criteria come last because they are given the entry cell, which is settled only now.
	for (const CSmartPropSelectionCriteria* criteria : element.m_SelectionCriteria)
	{
		if (!criteria)
			continue;
		const SchemaClassBinding* binding = criteria->GetSchemaBinding();
		const char* className = binding ? binding->m_pszName : "";
		// Tested before the value is read, as only a literal can be read here. A computed state is
		// reported and the criteria is still converted; a literal false is reported and skipped; a
		// literal true goes straight to conversion.
		if (!IsLiteral(criteria->m_bEnabled))
		{
			CBufferString text;
			text.AppendFormat("Criteria with nonliteral enabled state unsupported (%s)", className);
			converter.ReportMessage(2, text.Get());
		}
		else if (!ReadLiteralBool(criteria->m_bEnabled))
		{
			CBufferString text;
			text.AppendFormat("Disabled criteria - skipping (%s)", className);
			converter.ReportMessage(1, text.Get());
			continue;
		}
		criteria->ConvertSelfToPulse_Criteria(converter, entry);
	}
	return entry;
}
