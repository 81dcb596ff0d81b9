// Evaluation bodies of the definition root and of the group, model and nested smart-prop elements, with the Pulse
// forms of the model and nested smart-prop elements.
#include "smartpropmodelplacement.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartpropreferences.h>
#include <smartprops/smartproproot.h>

#include <cmath>
#include <strings.h>

namespace
{
// Turns definition elements into placed parts while walking the tree. The root applies its
// modifiers and then passes each child to the context, the group passes its children on in the
// same way, and the model is the leaf that adds a part to the context's output. A nested smart
// prop is evaluated by an index that ResolveReferences must have stored beforehand. The Pulse
// conversions here build cells from the same members without evaluating them.
bool IsFinite(float f) { return std::isfinite(f); }

using smartpropmodel::IsFiniteTransform;
} // namespace

void CSmartPropRoot::Evaluate(CSmartPropEvaluationContext& context) const
{
	// Runs before the children so that they see the state the modifiers leave; a false result
	// drops the whole tree.
	if (!context.ApplyModifiers(m_Modifiers))
		return;
	for (CSmartPropElement* child : m_Children)
		context.EvaluateElement(child);
}

void CSmartPropElement_Group::Evaluate(CSmartPropEvaluationContext& context)
{
	for (CSmartPropElement* child : m_Children)
		context.EvaluateElement(child);
}

void CSmartPropElement_Model::Evaluate(CSmartPropEvaluationContext& context)
{
	// Without an output nothing is evaluated, and the material tables below are not taken from the
	// context either.
	CSmartPropPartSet* output = context.GetOutput();
	if (!output)
		return;
	CTransform t = context.GetTransform();
	Vector scale = m_vModelScale.Evaluate(context);
	const bool detail = m_bDetailObject.Evaluate(context);
	// A detail object takes the uniform scale in place of the vector: with m_vModelScale {1, 2, 3}
	// and a uniform scale of 2, the part gets {2, 2, 2}.
	if (detail)
	{
		const float u = m_flUniformModelScale.Evaluate(context);
		scale = Vector{u, u, u};
	}
	// Every lane of the transform is checked, the uniform scale included, so no NaN reaches a part.
	const bool transformFinite = IsFiniteTransform(t);
	const bool scaleFinite = IsFinite(scale.x) && IsFinite(scale.y) && IsFinite(scale.z);
	CResourceNameTyped model;
	// Each fault is repaired alone. A scale of {1, NaN, 1} with a finite transform puts the error
	// model at that transform with scale {1, 1, 1}.
	if (!transformFinite || !scaleFinite)
	{
		model.SetName("models/dev/error.zmdl");
		if (!transformFinite)
		{
			// A placement that is itself not finite would carry the fault on: the identity stands in.
			t = IsFiniteTransform(context.GetObjectTransform()) ? context.GetObjectTransform() : CTransform();
		}
		if (!scaleFinite)
			scale = Vector{1.0f, 1.0f, 1.0f};
	}
	else
		m_sModelName.Evaluate(context, model);

	const int32 mode = m_bRigidDeformation.Evaluate(context) ? SMARTPROP_DEFORMATION_RIGID : SMARTPROP_DEFORMATION_FULL;
	const int32 tintTable = context.TakeMaterialTintTable();
	const int32 overrideTable = context.TakeMaterialOverrideTable();
	// Both tables are int32, and the override goes before the tint here, so swapped arguments
	// would still compile.
	SmartPropPart_t& part = output->AddPart(model, context.GetCurrentDeformerIndex(), overrideTable, tintTable, mode);
	part.m_ElementPath.CopyFrom(context.GetElementPath());
	part.m_Transform = t;
	part.m_vNonUniformScale = scale;
	part.m_TintColor = context.GetTintColor();

	KeyValues3& keys = part.m_Keys;
	// Makes the keys a table when the first key is written. The test keeps later calls from wiping
	// keys already set, and a part with no special settings never gets a table from here.
	auto ensureTable = [&keys]() {
		if (!keys.IsTable())
			keys.SetToEmptyTable();
	};
	// Texts point into the definition or the variable table, which writing the part's keys does not touch.
	const char* materialGroup = m_MaterialGroupName.Evaluate(context);
	if (materialGroup && *materialGroup && strcasecmp(materialGroup, "default") != 0)
	{
		ensureTable();
		keys.SetMemberString("materialGroup", materialGroup, KV3_SUBTYPE_STRING);
	}
	const int32 lod = m_nLodLevel.Evaluate(context);
	// A negative level means no fixed LOD and writes no key; 0 is a real level and is written.
	if (lod >= 0)
	{
		ensureTable();
		keys.SetMemberInt("lodLevel", lod, KV3_SUBTYPE_INT32);
	}
	if (!m_bCastShadows.Evaluate(context))
	{
		ensureTable();
		keys.SetMemberInt("castShadows", 0, KV3_SUBTYPE_INT32);
	}
	if (detail)
	{
		ensureTable();
		// The first entry is the start size and the second the end size. detail was evaluated once
		// above, so scale and keys agree.
		const float* fade = smartpropmodel::FadeSizes(m_nDetailObjectFadeLevel);
		keys.SetMemberBool("detailObject", true);
		keys.SetMemberFloat("detailFadeStartSize", fade[0]);
		keys.SetMemberFloat("detailFadeEndSize", fade[1]);
	}
	if (m_bDisableDynamicDeformable.Evaluate(context))
	{
		ensureTable();
		keys.SetMemberBool("disableDynamicDeformable", true);
	}
	const char* surface = m_SurfacePropertyOverride.Evaluate(context);
	if (surface && *surface)
	{
		ensureTable();
		keys.SetMemberString("surfacePropertyOverride", surface, KV3_SUBTYPE_STRING);
	}
}

SmartPropPulseCell_t* CSmartPropElement_Model::ConvertSelfToPulse(ISmartPropPulseConverter& converter) const
{
	SmartPropPulseCell_t* cell = converter.CreateCell("CSmartPropAPI::AddModel");
	if (!cell)
		return nullptr;
	// The attributes themselves are bound, not evaluated values, so a variable or expression
	// reaches the cell as such.
	converter.BindCellProperty(cell, "pModelResourceName", m_sModelName);
	converter.BindCellProperty(cell, "vModelScale", m_vModelScale);
	converter.BindCellProperty(cell, "pMaterialGroupName", m_MaterialGroupName);
	converter.BindCellProperty(cell, "bIsDetailObject", m_bDetailObject);
	return cell;
}

void CSmartPropElement_SmartProp::ResolveReferences(CSmartPropReferenceResolver& resolver)
{
	m_nResolvedSmartPropIndex = resolver.ResolveReference(m_sSmartProp);
}

void CSmartPropElement_SmartProp::Evaluate(CSmartPropEvaluationContext& context) { context.EvaluateNestedSmartProp(m_nResolvedSmartPropIndex); }

SmartPropPulseCell_t* CSmartPropElement_SmartProp::ConvertSelfToPulse(ISmartPropPulseConverter& converter) const
{
	// When the converter accepts the name, its reference cell is returned and no new cell is
	// created.
	if (converter.TestSmartPropReference(m_sSmartProp.GetName()))
		return converter.GetSmartPropReferenceCell();
	SmartPropPulseCell_t* cell = converter.CreateCell("CSmartPropPulse_SmartProp");
	if (!cell)
		return nullptr;
	KeyValues3 value;
	value.SetString(m_sSmartProp.GetName(), KV3_SUBTYPE_RESOURCE);
	converter.SetCellStaticAttribute(cell, "m_hSmartProp", value);
	return cell;
}
