// Operations that decide how the following models look: material replacements, material tints, the tint colour
// and material-group choices.
#include <smartprops/smartpropoperations.h>

#include "operationtransfer.h"

#include <keyvalues3/resourcename.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulsebridge.h>
#include <smartprops/smartproppulseconverter.h>

// Evaluates each operation's attributes against the evaluation context and writes the result back
// to it, so elements evaluated later pick up the new overrides, tints or variable. The choosing
// operations share ChooseIndex, which turns a selection mode, a specific index and weighted
// choices into one index, or -1 for no change. Material names pass through MaterialText. The Pulse
// forms at the end do not evaluate anything: they add cells to a list that call the graph
// libraries' functions with the same attributes, and they work from literal values wherever the
// shape of the graph depends on one.
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_MaterialOverride, CSmartPropOperation, "Material", "Material Override",
	"Specifies a table of material replacements to apply to all following models. Mapping goes from the material "
	"specified by the model (including material group selection) to the replacement material. Previous material "
	"overrides are not considered when determining the base material.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_MaterialTint, CSmartPropOperation, "Color", "Material Color Tint",
	"Set a color tint to apply to a specific material.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SetTintColor, CSmartPropOperation, "Color", "Tint Color Choice",
	"Set the color tint to one color out of a pre-selected set of colors.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_RandomColorTintColor, CSmartPropOperation, "Color", "Tint Color Gradient",
	"Set the color tint to a selection from within the defined gradient.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SetMateraialGroupChoice, CSmartPropOperation, "Material",
	"Set Material Group Choice",
	"Picks a material group from a set of choices and assigns that material group to a specified variable.")

SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_MaterialOverride)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_MaterialTint)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SetTintColor)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_RandomColorTintColor)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SetMateraialGroupChoice)

namespace
{
// The returned pointer may point into storage, so the caller must keep storage alive and unchanged
// for as long as it uses the text. An absent name comes back as an empty string, never as null.
const char* MaterialText(CSmartPropEvaluationContext& context, const CSmartPropAttributeMaterialName& attribute,
	CResourceNameTyped& storage)
{
	attribute.Evaluate(context, storage);
	return storage.GetName() ? storage.GetName() : "";
}

// The index a choosing operation picks from count choices; -1 when it picks none.
template <class Choice>
int ChooseIndex(CSmartPropEvaluationContext& context, const CSmartPropAttributeChoiceSelectionMode& mode,
	const CSmartPropAttributeInt& selection, const CUtlVector<Choice>& choices)
{
	const int count = choices.Count();
	int index;
	switch (mode.Evaluate(context))
	{
	case SMARTPROP_CHOICE_RANDOM:
	{
		// Weights are attributes too, so they are evaluated afresh against the context on each
		// pick, in list order, and weights[i] always belongs to choices[i].
		CUtlVector<float> weights;
		weights.SetCount(count);
		for (int i = 0; i < count; ++i)
			weights[i] = choices[i].m_flWeight.Evaluate(context);
		index = context.PickWeightedIndex(count, weights.Base());
		break;
	}
	// An empty list still gives 0 here; the range test at the end turns that into -1.
	case SMARTPROP_CHOICE_FIRST:
		index = 0;
		break;
	case SMARTPROP_CHOICE_SPECIFIC:
	{
		// The selection is zero-based and clamped, not rejected. With 3 choices, -2 gives 0, 1
		// gives 1 and 7 gives 2. With no choices, 5 gives min(5, -1) = -1.
		const int32 i = selection.Evaluate(context);
		index = i < 1 ? 0 : std::min(i, count - 1);
		break;
	}
	default:
		return -1;
	}
	// Catches what the cases let through: an empty list, or a weighted pick outside the list.
	// Callers index the list with any non-negative result, so this test must stay last.
	return index >= 0 && index < count ? index : -1;
}

// A constant attribute can be read without an evaluation context, which is what resource
// collection and the Pulse forms rely on.
bool IsConstant(const CEvaluatedAttribute& attribute)
{
	return attribute.m_nMode == SMARTPROP_VALUE_CONSTANT;
}
} // namespace

int CSmartPropOperation_MaterialOverride::Apply(CSmartPropEvaluationContext& context)
{
	// The clear has to come before the loop, or it would also remove the replacements this
	// operation is about to add.
	if (m_bClearCurrentOverrides.Evaluate(context))
		context.ClearMaterialOverrides();
	for (const CSmartPropMaterialReplacement& replacement : m_MaterialReplacements)
	{
		// Two separate storages, because both texts are in use at the same time in
		// AddMaterialOverride; with a shared one, the second evaluation could overwrite the first
		// name.
		CResourceNameTyped original, replacementName;
		const char* from = MaterialText(context, replacement.m_OriginalMaterial, original);
		const char* to = MaterialText(context, replacement.m_ReplacementMaterial, replacementName);
		context.AddMaterialOverride(from, to);
	}
	return 0;
}

// Reports only replacement materials, not the originals they replace. A replacement driven by a
// variable or expression has no name until evaluation, so it is skipped.
void CSmartPropOperation_MaterialOverride::CollectResourceReferences(void* /*definition*/, CUtlVector<CResourceNameTyped>& names) const
{
	for (const CSmartPropMaterialReplacement& replacement : m_MaterialReplacements)
	{
		if (!IsConstant(replacement.m_ReplacementMaterial))
			continue;
		// The literal is read by saving the attribute to a KV3 value and taking its string, since
		// there is no context to evaluate with. A value that is not a string reads as empty and is
		// skipped.
		KeyValues3 literal;
		replacement.m_ReplacementMaterial.SaveToKV3Value(literal);
		const char* text = literal.GetString("");
		if (!text[0])
			continue;
		CResourceNameTyped name;
		if (name.SetNameChecked(text, SMARTPROP_RESOURCE_TYPE_ZMAT))
			names.AddToTail(name);
	}
}

int CSmartPropOperation_MaterialTint::Apply(CSmartPropEvaluationContext& context)
{
	// White is the result for a mode outside the cases below; the tint entry is still added then.
	Color color(255, 255, 255, 255);
	switch (m_SelectionMode.Evaluate(context))
	{
	case SMARTPROP_COLOR_SPECIFIC_COLOR:
		color = m_Color.Evaluate(context);
		break;
	case SMARTPROP_COLOR_GRADIENT_RANDOM:
		color = m_Gradient.Evaluate(context.RandomFloat(0.0f, 1.0f, 0.0f));
		break;
	case SMARTPROP_COLOR_GRADIENT_RANDOM_STOP:
	{
		// With 4 stops the draw is between 0 and 3. With none, the gradient is evaluated at 0 and
		// no random number is drawn.
		const int n = m_Gradient.m_Stops.Count();
		color = n < 1 ? m_Gradient.Evaluate(0.0f) : m_Gradient.GetStopColor(context.RandomInt(0, n - 1));
		break;
	}
	case SMARTPROP_COLOR_GRADIENT_LOCATION:
		color = m_Gradient.Evaluate(m_ColorPosition.Evaluate(context));
		break;
	default:
		break;
	}
	// Declared outside the call so that the text MaterialText returns stays valid while the tint
	// is added.
	CResourceNameTyped storage;
	context.AddMaterialTint(MaterialText(context, m_Material, storage), color);
	return 0;
}

int CSmartPropOperation_SetTintColor::Apply(CSmartPropEvaluationContext& context)
{
	const int index = ChooseIndex(context, m_SelectionMode, m_ColorSelection, m_ColorChoices);
	// No pick leaves the current tint as it was. Only the picked choice has its colour evaluated.
	if (index < 0)
		return 0;
	const Color color = m_ColorChoices[index].m_Color.Evaluate(context);
	context.ApplyTintColor(m_Mode.Evaluate(context), color);
	return 0;
}

int CSmartPropOperation_RandomColorTintColor::Apply(CSmartPropEvaluationContext& context)
{
	// Position 0, the gradient's start, serves the FIRST mode and any mode not tested below. Only
	// the RANDOM mode draws a random number.
	float t = 0.0f;
	const int32 mode = m_SelectionMode.Evaluate(context);
	if (mode == SMARTPROP_CHOICE_RANDOM)
		t = context.RandomFloat(0.0f, 1.0f, 0.0f);
	else if (mode == SMARTPROP_CHOICE_SPECIFIC)
		t = m_ColorPosition.Evaluate(context);
	context.ApplyTintColor(m_Mode, m_Gradient.Evaluate(t));
	return 0;
}

int CSmartPropOperation_SetMateraialGroupChoice::Apply(CSmartPropEvaluationContext& context)
{
	const int index = ChooseIndex(context, m_SelectionMode, m_ChoiceSelection, m_MaterialGroupChoices);
	if (index < 0)
		return 0;
	// The group name is held in a string object of its own while the variable is being set.
	const CUtlString group(m_MaterialGroupChoices[index].m_MaterialGroupName.Evaluate(context));
	context.SetStringVariable(m_VariableName.Get() ? m_VariableName.Get() : "", group.Get());
	return 0;
}

// ---- Pulse forms ----

void CSmartPropOperation_MaterialOverride::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	static const char* const k_Clear = "CSmartPropOperation_MaterialReplacementAPI::ClearMaterialOverrides";
	// A literal flag is settled at conversion: true adds a call cell, false adds nothing.
	// Otherwise the outcome is known only when the graph runs, so the clear cell is made with a
	// requirement cell bound to the flag.
	if (IsConstant(m_bClearCurrentOverrides))
	{
		KeyValues3 clear;
		m_bClearCurrentOverrides.SaveToKV3Value(clear);
		if (clear.GetBool(false))
			CreateOperationCallNode(converter, cells, k_Clear);
	}
	else if (SmartPropPulseCell_t* node = converter.CreateCell(k_Clear))
	{
		// Joined to the flow by the converter through its external requirement, not through the list.
		if (SmartPropPulseCell_t* requirement = converter.CreateRequirementCell(node, "Requirement_ExternalPort"))
			converter.BindCellProperty(requirement, "RequirementPort", m_bClearCurrentOverrides);
	}
	for (const CSmartPropMaterialReplacement& replacement : m_MaterialReplacements)
	{
		SmartPropPulseCell_t* node =
			CreateOperationCallNode(converter, cells, "CSmartPropOperation_MaterialReplacementAPI::AddMaterialOverride");
		// A cell that could not be made drops just this replacement; the rest are still converted.
		if (!node)
			continue;
		converter.BindCellProperty(node, "originalMaterial", replacement.m_OriginalMaterial);
		converter.BindCellProperty(node, "replacementMaterial", replacement.m_ReplacementMaterial);
	}
}

void CSmartPropOperation_SetTintColor::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// Exactly one choice is accepted, so an empty list is reported as well. With one choice, FIRST
	// and SPECIFIC both come to index 0, the one bound below.
	if (m_ColorChoices.Count() != 1)
	{
		ReportOperationPulseError(converter, "Not yet supporting SetTintColor with multiple choices");
		return;
	}
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::SetTintColor");
	if (!node)
		return;
	converter.BindCellProperty(node, "colorValue", m_ColorChoices[0].m_Color);
	SetNodeStaticAttribute_KV3Transfer(converter, node, "nApplyMode", m_Mode);
}

void CSmartPropOperation_RandomColorTintColor::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// The mode decides which kind of input the gradient cell gets, so it has to be known while
	// converting.
	if (!IsConstant(m_SelectionMode))
	{
		ReportOperationPulseError(converter, "CSmartPropAttributeChoiceSelectionMode - non literal selection mode not currently supported");
		return;
	}
	const int32 mode = m_SelectionMode.GetComponentConstantInt(0);
	SmartPropPulseCell_t* gradient = converter.CreateValueCell("CPulseCell_Value_Gradient");
	if (!gradient)
		return;
	// The gradient cell goes into the list ahead of the call that uses its output.
	cells.AddToTail(gradient);
	SetNodeStaticAttribute_KV3Transfer(converter, gradient, "m_Gradient", m_Gradient);
	// Mirrors Apply: a random position from 0 to 1, a fixed 0, or the bound colour position.
	if (mode == SMARTPROP_CHOICE_RANDOM)
		converter.SetCellInputRandom(gradient, "t", 0.0f, 1.0f);
	else if (mode == SMARTPROP_CHOICE_FIRST)
		converter.SetCellInputConstant(gradient, "t", 0.0f);
	else if (mode == SMARTPROP_CHOICE_SPECIFIC)
		converter.BindCellProperty(gradient, "t", m_ColorPosition);
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::SetTintColor");
	if (!node)
		return;
	converter.ConnectCellOutput(node, "colorValue", gradient, "retval");
	SetNodeStaticAttribute_KV3Transfer(converter, node, "nApplyMode", m_Mode);
}
