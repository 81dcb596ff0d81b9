// The pick-one element and its choice-weight and is-valid criteria: stored form, choosing, the choice handle and the
// Pulse forms.
#include <smartprops/smartproppickone.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartproptransfer.h>

#include <algorithm>

namespace
{
// Saves, loads, evaluates and converts an element that runs one of its children, with two criteria
// that can be attached to those children. Evaluation either takes a clamped fixed index or gathers
// the children that are enabled and valid, gives each a weight and lets the evaluation context
// select among them. The selection is mapped back to a child index, which drives the child's
// evaluation and is then written to an optional variable. The stored form is keyed by member name,
// so the names in each Save and Load pair have to stay identical.
const SchemaEnumBinding* HandleShapeBinding()
{
	return Schema_EnumBinding(static_cast<ConfigurationHandleShape_t*>(nullptr));
}

// The default criterion is built on the first call and lives on as a function static, so the
// returned reference stays usable. It lets Evaluate weigh a child that has no enabled weight
// criterion through the same attribute path as one that has.
const CSmartPropSelectionCriteria_ChoiceWeight& DefaultChoiceWeight()
{
	static const CSmartPropSelectionCriteria_ChoiceWeight s_Default;
	return s_Default;
}
} // namespace

SMARTPROP_BEGIN_CLASS(CSmartPropSelectionCriteria_ChoiceWeight)
	SCHEMA_BASE(CSmartPropSelectionCriteria)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Choice Weight"),
		SCHEMA_META("MPropertyDescription", "Specifies a weighting value which affects that likelyhood of selecting this element which picking a choice."),
		SCHEMA_META("MZDataComponentValidGrandParents", "CSmartPropElement_PickOne"),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropSelectionCriteria_ChoiceWeight::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropSelectionCriteria_IsValid)
	SCHEMA_BASE(CSmartPropSelectionCriteria)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Is Valid"),
		SCHEMA_META("MPropertyDescription", "Specifies if this element is currently valid choice."),
		SCHEMA_META("MZDataComponentValidGrandParents", "CSmartPropElement_PickOne"),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropSelectionCriteria_IsValid::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_PickOne)
	SCHEMA_BASE(CSmartPropElement_Group)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Select Single Child"),
		SCHEMA_META("MPropertyDescription", "An element which selects a single choice from its set of child choices."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_PickOne::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropSelectionCriteria_ChoiceWeight, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropSelectionCriteria_IsValid, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_PickOne, true)

// ---- criteria ----

CSmartPropSelectionCriteria_ChoiceWeight::~CSmartPropSelectionCriteria_ChoiceWeight()
{
	m_flWeight.Purge();
}

void CSmartPropSelectionCriteria_ChoiceWeight::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropSelectionCriteria::Save(context);
	SaveMemberEvaluatedAttribute(*context, "m_flWeight", &m_flWeight);
}

void CSmartPropSelectionCriteria_ChoiceWeight::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropSelectionCriteria_ChoiceWeight>();
	// The enabled state is read against this class's defaults rather than through a base Load,
	// which would not know about them.
	LoadEnabled(context, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flWeight", m_flWeight, defaults);
}

void CSmartPropSelectionCriteria_ChoiceWeight::ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter,
	SmartPropPulseCell_t* cell) const
{
	// Without a cell there is nothing to attach a requirement to. The weight is bound only if the
	// converter really returns a requirement cell.
	if (!cell)
		return;
	if (SmartPropPulseCell_t* requirement = converter.CreateRequirementCell(cell, "CSmartPropPulse_SelectionChoiceWeight"))
		converter.BindCellProperty(requirement, "m_flWeight", m_flWeight);
}

void CSmartPropSelectionCriteria_IsValid::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropSelectionCriteria::Save(context);
	context->SaveMemberString(KV3MemberName_t("m_Expression"), m_Expression.Get());
}

void CSmartPropSelectionCriteria_IsValid::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropSelectionCriteria_IsValid>();
	LoadEnabled(context, defaults);
	LoadSmartPropString(context, "m_Expression", defaults, &m_Expression);
}

// ---- pick one ----

CSmartPropElement_PickOne::~CSmartPropElement_PickOne()
{
	// These are the six evaluated attributes this class adds. A new one needs a line here as well
	// as in Save, Load and ConvertSelfToPulse.
	m_SelectionMode.Purge();
	m_SpecificChildIndex.Purge();
	m_bConfigurable.Purge();
	m_vHandleOffset.Purge();
	m_HandleColor.Purge();
	m_HandleSize.Purge();
}

void CSmartPropElement_PickOne::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropElement_Group::Save(context);
	SaveMemberEvaluatedAttribute(*context, "m_SelectionMode", &m_SelectionMode);
	SaveMemberEvaluatedAttribute(*context, "m_SpecificChildIndex", &m_SpecificChildIndex);
	context->SaveMemberString(KV3MemberName_t("m_OutputChoiceVariableName"), m_OutputChoiceVariableName.Get());
	SaveMemberEvaluatedAttribute(*context, "m_bConfigurable", &m_bConfigurable);
	SaveMemberEvaluatedAttribute(*context, "m_vHandleOffset", &m_vHandleOffset);
	SaveMemberEvaluatedAttribute(*context, "m_HandleColor", &m_HandleColor);
	SaveMemberEvaluatedAttribute(*context, "m_HandleSize", &m_HandleSize);
	// The shape is a plain enum, not an evaluated attribute, so it goes through the schema
	// binding. If no member could be created, nothing is written for it.
	if (KeyValues3* shape = CreateSmartPropMember(context, "m_HandleShape"))
		SaveEnumMember(shape, HandleShapeBinding(), m_HandleShape);
}

void CSmartPropElement_PickOne::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_PickOne>();
	// The group part is loaded with the defaults of this class, so inherited members also fall
	// back to what a pick-one element declares.
	CSmartPropElement_Group::LoadWithDefaults(context, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_SelectionMode", m_SelectionMode, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_SpecificChildIndex", m_SpecificChildIndex, defaults);
	LoadSmartPropString(context, "m_OutputChoiceVariableName", defaults, &m_OutputChoiceVariableName);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bConfigurable", m_bConfigurable, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_vHandleOffset", m_vHandleOffset, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_HandleColor", m_HandleColor, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_HandleSize", m_HandleSize, defaults);
	// BeginSmartPropMember fills this flag and EndMember needs the same value back, so the two
	// calls must stay paired around the enum load.
	bool pushed;
	const KeyValues3* shape = BeginSmartPropMember(context, "m_HandleShape", defaults, &pushed);
	m_HandleShape = LoadEnumMember(context, HandleShapeBinding(), *shape);
	context->EndMember(pushed);
}

// Runs at most one child. The local chosen is an index into m_Children, and -1 means that nothing
// was selected; both branches end in that form, so the code after them need not know the mode.
void CSmartPropElement_PickOne::Evaluate(CSmartPropEvaluationContext& context)
{
	const int32 mode = m_SelectionMode.EvaluateValue(context);
	const int n = m_Children.Count();
	int chosen = -1;
	// The index is clamped, not rejected: with 3 children, 7 becomes 2 and -4 becomes 0. With no
	// children the upper bound is -1, which wins because min is applied last. This branch skips
	// the candidate tests, the weights and the choice handle.
	if (mode == SMARTPROP_CHOICE_SPECIFIC)
		chosen = std::min(std::max(m_SpecificChildIndex.Evaluate(context), 0), n - 1);
	else
	{
		// Up to 16 candidates fit in the fixed part of the vector. For larger sets the room is
		// reserved once, since no more than n entries can be added.
		CUtlVectorFixedGrowable<SmartPropChoiceOption_t, 16> candidates;
		if (n > 16)
			candidates.EnsureCapacity(n);
		for (int c = 0; c < n; ++c)
		{
			const CSmartPropElement* child = m_Children[c];
			if (!child || !child->IsEnabled(context))
				continue;
			// A child without an enabled criterion of this kind counts as valid. One that has it
			// is dropped when its expression evaluates to false.
			if (const CSmartPropSelectionCriteria_IsValid* valid =
					FindEnabledCriterion<CSmartPropSelectionCriteria_IsValid>(context, *child))
			{
				if (!context.EvaluateBoolExpression(valid->m_Expression.Get() ? valid->m_Expression.Get() : ""))
					continue;
			}
			const CSmartPropSelectionCriteria_ChoiceWeight* weight =
				FindEnabledCriterion<CSmartPropSelectionCriteria_ChoiceWeight>(context, *child);
			SmartPropChoiceOption_t& option = candidates[candidates.AddToTail()];
			// Skipped children leave no gap in the candidate list, so a candidate's position is
			// not its child index. The child index is kept here for the way back: if child 1 of 4
			// is disabled, the candidates hold 0, 2 and 3, and a selection of 1 means child 2.
			option.m_nReserved = c;
			option.m_nOptionID = child->m_nElementID;
			option.m_flWeight = (weight ? *weight : DefaultChoiceWeight()).m_flWeight.Evaluate(context);
		}
		// The selection is requested even when the list is empty, and the first argument is true
		// for every mode that reaches this point except the random one.
		const int r = context.SelectChoice(mode != SMARTPROP_CHOICE_RANDOM, candidates.Count(), candidates.Base());
		// The handle does not depend on the outcome: a configurable element adds one even if no
		// candidate was left to choose.
		if (m_bConfigurable.Evaluate(context))
		{
			SmartPropChoiceHandle_t& handle = context.AddChoiceHandle();
			// The offset is composed onto the element's current transform, so the handle moves and
			// turns with the element.
			handle.m_Transform =
				ComposeTransforms(context.GetTransform(), CTransform(m_vHandleOffset.Evaluate(context), 1.0f, Quaternion()));
			handle.m_nColor = int32(m_HandleColor.Evaluate(context).GetRawColor());
			// The handle stores the shape in 8 bits, so enum values have to stay within 0 to 255.
			handle.m_nShape = uint8(m_HandleShape);
			handle.m_nSize = m_HandleSize.Evaluate(context);
		}
		// The result is checked against the candidate count before it is used as an index;
		// anything outside becomes -1.
		chosen = r >= 0 && r < candidates.Count() ? candidates[r].m_nReserved : -1;
	}
	if (chosen >= 0 && chosen < n)
		context.EvaluateElement(m_Children[chosen]);
	// This comes after the child has run, so the child cannot read the new choice from the
	// variable. A failed selection is written too, as -1, which replaces a value left from an
	// earlier evaluation.
	if (!m_OutputChoiceVariableName.IsEmpty())
		context.SetIntVariable(m_OutputChoiceVariableName.Get(), chosen);
}

SmartPropPulseCell_t* CSmartPropElement_PickOne::ConvertSelfToPulse(ISmartPropPulseConverter& converter) const
{
	SmartPropPulseCell_t* cell = converter.CreateCell("CSmartPropPulse_PickOneSelector");
	if (!cell)
		return nullptr;
	converter.BindCellProperty(cell, "nSelectionMode", m_SelectionMode);
	converter.BindCellProperty(cell, "nSpecificChildIndex", m_SpecificChildIndex);
	converter.BindCellProperty(cell, "bConfigurable", m_bConfigurable);
	converter.BindCellProperty(cell, "vHandleOffset", m_vHandleOffset);
	converter.BindCellProperty(cell, "colHandleColor", m_HandleColor);
	converter.BindCellProperty(cell, "nHandleSize", m_HandleSize);
	// The output variable has no counterpart in the cell. It is reported by name and the
	// conversion goes on without it.
	if (!m_OutputChoiceVariableName.IsEmpty())
	{
		CBufferString text;
		text.AppendFormat("Unsupported feature: m_OutputChoiceVariableName (%s)", m_OutputChoiceVariableName.Get());
		converter.ReportMessage(1, text.Get());
	}
	// The shape is a constant with nothing to bind, so it is written into a temporary value and
	// set as a static attribute.
	KeyValues3 shape;
	SaveEnumMember(&shape, HandleShapeBinding(), m_HandleShape);
	converter.SetCellStaticAttribute(cell, "m_HandleShape", shape);
	SmartPropPulseOutflowList_t* list = nullptr;
	converter.BeginOutflowList(&list, cell, "m_OutflowList");
	for (const CSmartPropElement* child : m_Children)
	{
		// A null child opens no outflow, so positions in the list count the non-null children
		// only.
		if (!child)
			continue;
		converter.BeginOutflow();
		ConvertChildToPulse(converter, *child);
		converter.EndOutflow();
	}
	converter.EndOutflowList(list);
	return cell;
}
