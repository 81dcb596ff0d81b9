// Select Single Child and Choice Weight: stored form, the pick, and their binding records.
#include <smartprops/smartproppulsepickone.h>

#include "smartproppulsecellmembers.h"
#include "smartpropschema.h"

#include <mathlib/transform.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulseinstance.h>

#include <algorithm>
#include <mutex>

// Runs one child outflow out of a list and ends the flow when none can be chosen. In specific mode
// Pick takes a clamped index; in the other modes it gathers the outflows whose requirements hold,
// reads a weight for each and lets the evaluation context choose. The weight comes from a second
// cell, whose CheckRequirement stores it as criteria on the cursor, where Pick looks it up by type
// name. The Invoke functions unpack graph arguments into these methods, and the link function at
// the end registers the schema and binding records.
SMARTPROP_BEGIN_CLASS(CSmartPropPulse_PickOneSelector)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropPulse_SelectionChoiceWeight)
SCHEMA_BASE(CPulseCell_BaseRequirement)
SCHEMA_END_CLASS()

using namespace smartproppulse;

namespace
{
// Save, Load and the link function share this lookup, so the handle shape is written, read and
// registered through one binding. The null pointer only carries the enum type.
const SchemaEnumBinding* PulseHandleShapeBinding()
{
	return Schema_EnumBinding(static_cast<ConfigurationHandleShape_t*>(nullptr));
}
} // namespace

void CSmartPropPulse_PickOneSelector::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	SaveEnumMemberByName("m_HandleShape", m_HandleShape, PulseHandleShapeBinding(), context);
	SaveSelectorOutflowListMember("m_OutflowList", m_OutflowList, context);
}

// The class defaults are passed to each member load, so a member absent from the stored data falls
// back to the default cell's value.
void CSmartPropPulse_PickOneSelector::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = CellDefaults(*this);
	LoadBaseMembers(context, &defaults);
	LoadEnumMemberByName("m_HandleShape", m_HandleShape, PulseHandleShapeBinding(), context, &defaults);
	LoadSelectorOutflowListMember("m_OutflowList", m_OutflowList, context, &defaults);
}

// Whichever branch chooses, picked is an index into m_OutflowList, or -1 for no choice. The mode
// also decides what the other arguments do: nSpecificChildIndex matters only in specific mode, and
// the handle arguments only in the others, when bConfigurable is set.
void CSmartPropPulse_PickOneSelector::Pick(IPulseHost_YieldingCursor* cursor, int32 nSelectionMode,
	int32 nSpecificChildIndex, bool bConfigurable, const Vector& vHandleOffset, Color colHandleColor, int32 nHandleSize)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(*cursor);
	if (!context)
		return;
	const CUtlVector<OutflowWithRequirements_t>& outflows = m_OutflowList.m_Outflows;
	const int32 n = outflows.Count();
	int32 picked = -1;
	// The index is clamped, not rejected: with 3 outflows, 7 becomes 2 and -4 becomes 0. With no
	// outflows the upper bound is -1, which wins and leads to the failure branch. Requirements and
	// weights are not consulted in this mode.
	if (nSelectionMode == SMARTPROP_CHOICE_SPECIFIC)
		picked = std::min(std::max(nSpecificChildIndex, 0), n - 1);
	else
	{
		CUtlVector<SmartPropChoiceOption_t> candidates;
		for (int32 i = 0; i < n; ++i)
		{
			const OutflowWithRequirements_t& outflow = outflows[i];
			// Requirements are evaluated before the criteria lookup below, and an outflow that
			// fails them never becomes a candidate.
			if (!EvaluateValidityRequirements(cursor, outflow, true))
				continue;
			const auto* weight = static_cast<const CSmartPropPulse_SelectionChoiceWeight::Criteria_t*>(
				FirstOutflowCriteria(cursor, outflow, "CSmartPropPulse_SelectionChoiceWeight::Criteria_t"));
			SmartPropChoiceOption_t& option = candidates[candidates.AddToTail()];
			// Candidates are numbered without the rejected outflows, so the original index travels
			// along. If outflow 1 of 0, 1, 2 is rejected, the candidates hold 0 and 2, and
			// choosing candidate 1 must run outflow 2.
			option.m_nReserved = i;
			option.m_nOptionID = outflow.m_DestinationFlowNodeID.m_Value;
			// An outflow without a weight requirement counts as 1, so it competes evenly with
			// outflows explicitly weighted 1.
			option.m_flWeight = weight ? weight->m_flWeight : 1.0f;
		}
		// The first argument is false only for random mode. The call is made even with no
		// candidates, which is why its result is range-checked before use.
		const int k = context->SelectChoice(nSelectionMode != SMARTPROP_CHOICE_RANDOM, candidates.Count(), candidates.Base());
		if (bConfigurable)
		{
			// The offset is in the element's local space: a translation composed after the current transform.
			SmartPropChoiceHandle_t& handle = context->AddChoiceHandle();
			// The handle is filled in after the choice is made but before any child runs, so the
			// transform read here is still the selector's own. It is added even if nothing was
			// chosen.
			handle.m_Transform = ComposeTransforms(context->GetTransform(), CTransform(vHandleOffset, 1.0f, Quaternion()));
			handle.m_nColor = int32(colHandleColor.GetRawColor());
			handle.m_nShape = uint8(m_HandleShape);
			handle.m_nSize = nHandleSize;
		}
		// Translates the candidate number back to an outflow index; a result outside the list
		// becomes -1.
		picked = k >= 0 && k < candidates.Count() ? candidates[k].m_nReserved : -1;
	}
	if (picked >= 0)
	{
		ReportSelectorNodeResult(cursor, m_nEditorNodeID, true);
		const OutflowWithRequirements_t& outflow = outflows[picked];
		// The child's scope is identified by the destination node's ID, the same value given as
		// the option ID above, and not by this cell's editor node ID.
		RunOutflowInElementScopeWithId(*cursor, outflow.m_DestinationFlowNodeID.m_Value, outflow.m_Connection);
	}
	else
	{
		ReportSelectorNodeResult(cursor, m_nEditorNodeID, false);
		cursor->EndFlow();
	}
	// Weight criteria are read through pointers obtained from the cursor, so the release has to
	// stay after the last use of them. Both outcomes reach it.
	ReleaseCursorRequirementCriteria(cursor);
}

// Leaves the weight on the cursor for Pick to find. If no criteria object is created, nothing is
// stored and Pick falls back to its weight of 1.
void CSmartPropPulse_SelectionChoiceWeight::CheckRequirement(IPulseHost_YieldingCursor* cursor, float flWeight)
{
	if (auto* criteria = static_cast<Criteria_t*>(cursor->CreateRequirementCriteria(this)))
		criteria->m_flWeight = flWeight;
}

// ---- binding records ----

namespace
{

const PulseBindingMetadata_t kModeMeta[] = {
	{"MPropertyDescription", "Specifies how the initial selection of a choice should be handled."}};
// The expression names the nSelectionMode parameter as text, so renaming that parameter means
// changing this string too.
const PulseBindingMetadata_t kSpecificMeta[] = {{"MPropertyFriendlyName", "Specific Child"},
	{"MPropertyDescription", "Specifies the index of the child to pick."},
	{"MPropertySuppressExpr", "( nSelectionMode != SPECIFIC )"}};
const PulseBindingMetadata_t kConfigurableMeta[] = {{"MPropertyDescription",
	"Should a control to select the specific choice be shown when this prop is placed in Dravik."},
	{"MPulseAdvanced", nullptr}};
const PulseBindingMetadata_t kOffsetMeta[] = {{"MPropertyGroupName", "Handle Settings"},
	{"MPropertyReadonlyExpr", "bConfigurable == false"},
	{"MPropertyDescription",
		"Specifies an offset in the local space of the element to apply to the configuration handle."}};
const PulseBindingMetadata_t kColorMeta[] = {{"MPropertyGroupName", "Handle Settings"},
	{"MPropertyReadonlyExpr", "bConfigurable == false"},
	{"MPropertyDescription", "Color to use to display the configuration handle."}};
const PulseBindingMetadata_t kSizeMeta[] = {{"MPropertyGroupName", "Handle Settings"},
	{"MPropertyReadonlyExpr", "bConfigurable == false"},
	{"MPropertyDescription", "Size of the configuration handle."}};

// The order here fixes the argument positions 0 to 5 that InvokePickOne reads, and the defaults
// are repeated there, so both must change together. The number after each metadata array is its
// length and must follow any added entry.
const PulseBindingParam_t* PickOneParams()
{
	static const PulseBindingParam_t s_Params[] = {
		CellParamWithDefault("nSelectionMode", PVAL_SCHEMA_ENUM, int64(SMARTPROP_CHOICE_RANDOM), kModeMeta, 1,
			"SmartPropChoiceSelectionMode_t"),
		CellParamWithDefault("nSpecificChildIndex", PVAL_INT, int32(0), kSpecificMeta, 3),
		CellParamWithDefault("bConfigurable", PVAL_BOOL, true, kConfigurableMeta, 2),
		CellParamWithDefault("vHandleOffset", PVAL_VEC3, Vector{0.0f, 0.0f, 0.0f}, kOffsetMeta, 3),
		CellParamWithDefault("colHandleColor", PVAL_COLOR_RGB, Color(144, 144, 144, 255), kColorMeta, 3),
		CellParamWithDefault("nHandleSize", PVAL_INT, int32(9), kSizeMeta, 3),
	};
	return s_Params;
}

const PulseBindingMetadata_t kWeightMeta[] = {{"MPropertyDescription",
	"Relative weight of this choice, higher weighted choices are more likely to be selected."}};

const PulseBindingParam_t* WeightParams()
{
	static const PulseBindingParam_t s_Params[] = {CellParam("m_flWeight", PVAL_FLOAT, kWeightMeta, 1)};
	return s_Params;
}

// Returns -2 without picking when the cell has another type, the cursor is null or no smart prop
// instance is found. Otherwise it returns 0, even if Pick found no child to run.
int32 InvokePickOne(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_PickOneSelector*>(base);
	if (!cell || !cursor || !GetSmartPropInstanceForCall(instance, "CSmartPropPulse_PickOneSelector::Pick"))
		return -2;
	cell->Pick(cursor, EnumArgOr(in, "nSelectionMode", 0, SMARTPROP_CHOICE_RANDOM),
		ArgOr<int32>(in, "nSpecificChildIndex", 1, 0), ArgOr<bool>(in, "bConfigurable", 2, true),
		ArgOr<Vector>(in, "vHandleOffset", 3, Vector{0.0f, 0.0f, 0.0f}),
		ArgOr<Color>(in, "colHandleColor", 4, Color(144, 144, 144, 255)), ArgOr<int32>(in, "nHandleSize", 5, 9));
	return 0;
}

int32 InvokeWeight(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_SelectionChoiceWeight*>(base);
	if (!cell || !cursor)
		return -2;
	cell->CheckRequirement(cursor, ArgOr<float>(in, "m_flWeight", 0, 1.0f));
	return 0;
}

// Marks the weight cell's CheckRequirement as a requirement check; the record for Pick does not
// use it.
const PulseBindingMetadata_t kPickOneCheck[] = {{"MPulseRequirementCheck", nullptr}};

// The 6 is the number of entries PickOneParams returns.
const PulseBindingFunction_t kPickOne[] = {{"CSmartPropPulse_PickOneSelector::Pick", "Pick", "", 6, &PickOneParams, 0,
	nullptr, 0, nullptr, 0, 0, {0, 0}, 4, 0, &InvokePickOne}};
const PulseBindingFunction_t kWeight[] = {{"CSmartPropPulse_SelectionChoiceWeight::CheckRequirement",
	"Check Requirement", "", 1, &WeightParams, 0, nullptr, 1, kPickOneCheck, 0, 0, {0, 0}, 4, 1, &InvokeWeight}};

PulseBindingClass_t g_Pick = {nullptr, "SmartPropEval", 0, 1, kPickOne, {nullptr, nullptr},
	"CSmartPropPulse_PickOneSelector", 1, 0};
PulseBindingClass_t g_Weight = {nullptr, "BaseDomain", 0, 1, kWeight, {nullptr, nullptr},
	"CSmartPropPulse_SelectionChoiceWeight", 1, 0};
} // namespace

// May be called repeatedly: call_once registers the records a single time, and concurrent callers
// wait until that is done.
void LinkSmartPropPulsePickOneCells()
{
	static std::once_flag s_Once;
	std::call_once(s_Once, [] {
		// The enums of the Pick arguments and the handle shape, so their values read and write by enumerator name.
		Schema_EnumBinding(static_cast<SmartPropChoiceSelectionMode_t*>(nullptr));
		PulseHandleShapeBinding();
		CSmartPropPulse_PickOneSelector::Schema_StaticBinding();
		CSmartPropPulse_SelectionChoiceWeight::Schema_StaticBinding();
		RegisterPulseBindingClass(&g_Pick);
		RegisterPulseBindingClass(&g_Weight);
	});
}
