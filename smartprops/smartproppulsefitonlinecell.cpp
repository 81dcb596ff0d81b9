// The Fit on Line cell, its requirement cells and their bindings.
#include <smartprops/smartproppulsefitonlinecell.h>

#include "smartproppulsecellmembers.h"
#include "smartproppulsecellsupport.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/transform.h>
#include <mathlib/vectorbasis.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulsefitonline.h>
#include <smartprops/smartproppulseinstance.h>

#include <cmath>
#include <mutex>

// Distributes a cell's outflows along a line, guided by criteria that two requirement cells leave
// on the cursor. The requirement checks copy their arguments into records; Pick reads those
// records for each outflow, lets FitSmartPropLineOutflows choose and place entries, runs the
// chosen outflows one by one in their own instance scopes, and finally releases the records. The
// Invoke functions translate argument lists into typed calls, using slot numbers that must follow
// the parameter tables. LinkSmartPropFitOnLineCells registers the enums, classes and bindings
// once.
SMARTPROP_BEGIN_CLASS(CSmartPropPulse_FitOnLine)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropPulse_SelectionLinearLength)
SCHEMA_BASE(CPulseCell_BaseRequirement)
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropPulse_SelectionEndCap)
SCHEMA_BASE(CPulseCell_BaseRequirement)
SCHEMA_END_CLASS()

using namespace smartpropcells;
using namespace smartproppulse;

// Writes the base members first and the outflow list after them, under the same key that Load
// reads.
void CSmartPropPulse_FitOnLine::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	SaveSelectorOutflowListMember("m_OutflowList", m_OutflowList, context);
}

// The defaults of the most derived class go to both load steps, so base members and the outflow
// list are read against the same table. The scope takes a mutable pointer, hence the cast.
void CSmartPropPulse_FitOnLine::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults(const_cast<KeyValues3*>(GetPulseCellClassDefaults(GetSchemaBinding())), nullptr);
	LoadBaseMembers(context, &defaults);
	LoadSelectorOutflowListMember("m_OutflowList", m_OutflowList, context, &defaults);
}

// Copies the values into a record created on the cursor for this cell, where Pick later looks it
// up by class name. If no record is created, the values are dropped and nothing is reported to the
// caller.
void CSmartPropPulse_SelectionLinearLength::CheckRequirement(IPulseHost_YieldingCursor& cursor,
                                                             const Criteria_t& values)
{
	if (auto* criteria = static_cast<Criteria_t*>(cursor.CreateRequirementCriteria(this)))
		*criteria = values;
}

// Works like the linear-length check. Outside the in-order mode, a record with both flags false
// has the same effect as no record: the outflow competes as a middle piece.
void CSmartPropPulse_SelectionEndCap::CheckRequirement(IPulseHost_YieldingCursor& cursor, const Criteria_t& values)
{
	if (auto* criteria = static_cast<Criteria_t*>(cursor.CreateRequirementCriteria(this)))
		*criteria = values;
}

// Returns the number of entries placed, which can exceed the number of outflows because a middle
// outflow may be chosen repeatedly. Without an evaluation context nothing runs and the result is
// 0.
int32 CSmartPropPulse_FitOnLine::Pick(IPulseHost_YieldingCursor& cursor, const SmartPropFitOnLineArgs_t& args) const
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (!context)
	{
		// The requirement checks have already left their records by now, so this early exit has to
		// release them as the normal one does.
		ReleaseCursorRequirementCriteria(&cursor);
		return 0;
	}

	Vector start, end;
	// Both points are brought into element space, where the fit is computed; the element's own
	// transform is applied only when the entries are placed.
	context->TransformPointBetweenSpaces(start, SMARTPROP_SPACE_ELEMENT, args.m_nPointSpace, args.m_vStart);
	context->TransformPointBetweenSpaces(end, SMARTPROP_SPACE_ELEMENT, args.m_nPointSpace, args.m_vEnd);
	Vector direction = end - start;
	NormalizeVectorInPlace(direction);
	// The difference is taken again because direction has just been normalized in place. From
	// (0,0,0) to (3,4,0) the length is 5 and the direction (0.6, 0.8, 0).
	const Vector chord = end - start;
	const float length = std::sqrt(chord.Dot(chord));
	// Stored before the validity requirements are evaluated and before any outflow runs, so the
	// value is in place for both.
	context->GetLayoutValues().m_flLineLength = length;

	// What each outflow tells the fit: its end-cap and linear-length records and, for the in-order mode, whether its
	// validity requirements pass (the other modes consult only the two records).
	const int32 outflowCount = m_OutflowList.m_Outflows.Count();
	CUtlVector<SmartPropLineOutflow_t> outflows;
	outflows.SetCount(outflowCount);
	for (int32 i = 0; i < outflowCount; ++i)
	{
		const OutflowWithRequirements_t& outflow = m_OutflowList.m_Outflows[i];
		SmartPropLineOutflow_t& o = outflows[i];
		// Starts from a fresh record, so an outflow without criteria carries no values from
		// elsewhere.
		o = SmartPropLineOutflow_t();
		// The lookup returns an untyped pointer, so the class name in the string and the type in
		// the cast must name the same record; a mismatch would be read as the wrong layout without
		// any error.
		if (const auto* cap = static_cast<const CSmartPropPulse_SelectionEndCap::Criteria_t*>(
		        FirstOutflowCriteria(&cursor, outflow, "CSmartPropPulse_SelectionEndCap::Criteria_t")))
		{
			o.m_bHasEndCap = true;
			o.m_bStart = cap->m_bStart;
			o.m_bEnd = cap->m_bEnd;
		}
		if (const auto* len = static_cast<const CSmartPropPulse_SelectionLinearLength::Criteria_t*>(
		        FirstOutflowCriteria(&cursor, outflow, "CSmartPropPulse_SelectionLinearLength::Criteria_t")))
		{
			o.m_bHasLength = true;
			o.m_flLength = len->m_flLength;
			o.m_bAllowScale = len->m_bAllowScale;
			o.m_flMinLength = len->m_flMinLength;
			o.m_flMaxLength = len->m_flMaxLength;
		}
		if (args.m_nPickMode == PICK_MODE_ALL_IN_ORDER)
			o.m_bRequirementsMet = EvaluateValidityRequirements(&cursor, outflow, true);
	}

	CUtlVector<SmartPropLineEntry_t> entries;
	FitSmartPropLineOutflows(context->GetRandomizer(), outflows.Base(), outflowCount, args.m_nPickMode,
	                         args.m_nScaleMode, length, start, direction, entries);

	// A copy, not a reference: the loop replaces the context's transform for each entry, and each
	// placement must start from the element's transform instead of the previous entry's.
	const CTransform base = context->GetTransform();
	Quaternion rotation = base.m_orientation;
	if (args.m_bOrientAlongLine)
	{
		// The line direction is in element space while the up vector is converted to world space,
		// so the direction is rotated by the element's orientation before the two are combined.
		// Without orientation along the line, children keep the element's rotation.
		const Vector forward = QuaternionRotate(base.m_orientation, direction);
		Vector up;
		context->TransformVectorBetweenSpaces(up, SMARTPROP_SPACE_WORLD, args.m_nUpDirectionSpace, args.m_vUpDirection);
		ComputeOrientationFromDirections(rotation, forward, up, args.m_bPrioritizeUp);
	}

	const int32 count = entries.Count();
	for (int32 i = 0; i < count; ++i)
	{
		const SmartPropLineEntry_t& entry = entries[i];
		// Lives until the end of the iteration and so encloses the outflow's run. An end cap
		// passes -1 as its first index: for a start cap, two middles and an end cap the first
		// index runs 0, 1, 2, -1, while the second runs 0 to 3 and the count is 4.
		CSmartPropInstanceScope scope(*context, entry.m_nKind == 1 ? -1 : i, i, count);
		// Fetched and filled after the scope is opened, so the outflow about to run sees the
		// values of its own entry.
		SmartPropLayoutValues_t& layout = context->GetLayoutValues();
		layout.m_flPathParameter = entry.m_flPathParameter;
		layout.m_flLinearScale = entry.m_flLinearScale;
		// The offset is rotated, scaled and then added to the element's position. With no
		// rotation, scale 2 and position (5,0,0), an entry at (10,0,0) lands at (25,0,0). The
		// stretch of the piece is not in this transform; it is published only as m_flLinearScale.
		context->SetTransform(
		    CTransform(base.m_vPosition + QuaternionRotate(base.m_orientation, entry.m_vPosition) * base.m_flScale,
		               base.m_flScale, rotation));
		// An entry refers to its outflow by index, which works because outflows was filled in the
		// order of m_OutflowList.
		const OutflowWithRequirements_t& outflow = m_OutflowList.m_Outflows[entry.m_nOutflow];
		RunOutflowInElementScopeWithId(cursor, outflow.m_DestinationFlowNodeID.m_Value, outflow.m_Connection);
	}
	// Released once, after the last outflow has run. The fit worked on copied values, so it does
	// not depend on the records staying alive.
	ReleaseCursorRequirementCriteria(&cursor);
	return count;
}

// ---- bindings ----

namespace
{
constexpr const char* kStartText = "Specifies the start point of the line in the specified coordinate space.";
// The parameter tables below pass the length of these metadata arrays as a handwritten number, so
// adding or removing a row here means changing the count there too.
const PulseBindingMetadata_t kStartMeta[] = {{"MPropertyStartGroup", "+End Points"},
                                             {"MPropertyDescription", kStartText}};
const PulseBindingMetadata_t kEndMeta[] = {
    {"MPropertyDescription", "Specifies the end point of the line in the specified coordinate space."}};
const PulseBindingMetadata_t kPointSpaceMeta[] = {
    {"MPropertyFriendlyName", "End point space"},
    {"MPropertyDescription", "Specifies the coordinate space in which the end point values are specified."}};
const PulseBindingMetadata_t kOrientMeta[] = {
    {"MPropertyStartGroup", "+Orientation"},
    {"MPropertyDescription",
     "Should the child elements be oriented based on the line. If enabled the child elements placed on the line "
     "will be oriented such that their +x axis points along the line towards the end point."}};
const PulseBindingMetadata_t kUpMeta[] = {
    {"MPropertyDescription", "Up vector which is used to determine the rotation of each element around the line."}};
const PulseBindingMetadata_t kUpSpaceMeta[] = {{"MPropertyDescription", "Space in which the up direction is defined."}};
const PulseBindingMetadata_t kPrioritizeMeta[] = {
    {"MPropertyDescription",
     "When the up direction is not orthogonal to the line direction normally the up vector will be adjusted to make "
     "it orthogonal to the line direction. If prioritize up is true, then the up direction will be maintained and the "
     "forward direction will be adjusted."}};
const PulseBindingMetadata_t kScaleModeMeta[] = {
    {"MPropertyStartGroup", ""},
    {"MPropertyFriendlyName", "Scale Mode"},
    {"MPropertyDescription",
     "Specifies how scale is applied to each of the selected element in order to fit them to the line."}};
const PulseBindingMetadata_t kPickModeMeta[] = {{"MPropertyFriendlyName", "Child Selection Mode"}};

// The position in this table is the slot that InvokePick reads: vStart is slot 0 and nPickMode
// slot 8. Inserting or moving a parameter therefore means changing those reads, and the count in
// kPick, together with it.
const PulseBindingParam_t* PickParams()
{
	static const Vector kZero{0.0f, 0.0f, 0.0f};
	// Built on the first call and kept for the life of the program, so the returned pointer stays
	// valid. Enum defaults pass through EnumValue because the default is stored from the address
	// of the value, which must therefore be a full 64 bits wide.
	static const PulseBindingParam_t s_Params[] = {
	    ParamWithDefault("vStart", PVAL_VEC3, nullptr, kZero, kStartMeta, 2),
	    ParamWithDefault("vEnd", PVAL_VEC3, nullptr, kZero, kEndMeta, 1),
	    ParamWithDefault("nPointSpace", PVAL_SCHEMA_ENUM, "SmartPropSpace_t", EnumValue(SMARTPROP_SPACE_ELEMENT),
	                     kPointSpaceMeta, 2),
	    ParamWithDefault("bOrientAlongLine", PVAL_BOOL, nullptr, false, kOrientMeta, 2),
	    ParamWithDefault("vUpDirection", PVAL_VEC3, nullptr, Vector{0.0f, 0.0f, 1.0f}, kUpMeta, 1),
	    ParamWithDefault("nUpDirectionSpace", PVAL_SCHEMA_ENUM, "SmartPropSpace_t", EnumValue(SMARTPROP_SPACE_ELEMENT),
	                     kUpSpaceMeta, 1),
	    ParamWithDefault("bPrioritizeUp", PVAL_BOOL, nullptr, false, kPrioritizeMeta, 1),
	    ParamWithDefault("nScaleMode", PVAL_SCHEMA_ENUM, "ScaleMode_t", EnumValue(SCALE_MODE_NONE), kScaleModeMeta, 3),
	    ParamWithDefault("nPickMode", PVAL_SCHEMA_ENUM, "PickMode_t", EnumValue(PICK_MODE_LARGEST_FIRST), kPickModeMeta,
	                     1),
	};
	return s_Params;
}

const PulseBindingMetadata_t kLengthMeta[] = {
    {"MPropertyDescription", "Specifies the length of the line that will be taken up if this element is selected."}};
const PulseBindingMetadata_t kAllowScaleMeta[] = {
    {"MPropertyDescription",
     "Can this object be scaled. If enabled the minimum and maximum lengths must be set to specify the size range of "
     "allowable scale."}};
const PulseBindingMetadata_t kMinLengthMeta[] = {
    {"MPropertyFriendlyName", "Minimum length"},
    {"MPropertySuppressExpr", "m_bAllowScale == false"},
    {"MPropertyDescription",
     "Minimum allowable length for the object. Must be <= length. If length is 100 and minimum length is 20, then "
     "the object may be assigned a scale in the rage [ 0.2, 1.0 ]."}};
const PulseBindingMetadata_t kMaxLengthMeta[] = {
    {"MPropertyFriendlyName", "Maximum length"},
    {"MPropertySuppressExpr", "m_bAllowScale == false"},
    {"MPropertyDescription",
     "Maximum allowable length for the object. Must be >= length. If length is 100 and maximum length is 160, then "
     "the object may be assigned a scale in the rage [ 1.0, 1.6 ]."}};
const PulseBindingMetadata_t kStartCapMeta[] = {
    {"MPropertyDescription", "Is this an element which should be placed at the start of the line."}};
const PulseBindingMetadata_t kEndCapMeta[] = {
    {"MPropertyDescription", "Is this an element which should be placed at the end of the line."}};

// The criteria fields, in field order, without defaults.
const PulseBindingParam_t* LinearLengthParams()
{
	// The names must equal the Criteria_t field names: the criteria classes look up each field's
	// argument by name and take over its friendly name, description and suppress expression. The
	// order gives slots 0 to 3 in InvokeLinearLength.
	static const PulseBindingParam_t s_Params[] = {
	    Param("m_flLength", PVAL_FLOAT, nullptr, kLengthMeta, 1),
	    Param("m_bAllowScale", PVAL_BOOL, nullptr, kAllowScaleMeta, 1),
	    Param("m_flMinLength", PVAL_FLOAT, nullptr, kMinLengthMeta, 3),
	    Param("m_flMaxLength", PVAL_FLOAT, nullptr, kMaxLengthMeta, 3),
	};
	return s_Params;
}

// Follows the same naming rule as the linear-length table. No defaults are stored here, so an
// absent argument falls back to the initial value in Criteria_t.
const PulseBindingParam_t* EndCapParams()
{
	static const PulseBindingParam_t s_Params[] = {
	    Param("m_bStart", PVAL_BOOL, nullptr, kStartCapMeta, 1),
	    Param("m_bEnd", PVAL_BOOL, nullptr, kEndCapMeta, 1),
	};
	return s_Params;
}

// Returns -2 without running anything when the cell is of another type, the instance is refused or
// there is no cursor; otherwise 0, even if Pick placed no entries.
int32 InvokePick(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
                 CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_FitOnLine*>(base);
	if (!cell || !GetSmartPropInstanceForCall(instance, "CSmartPropPulse_FitOnLine::Pick") || !cursor)
		return -2;
	// Each member's initial value is passed as the fallback of its own read, so a slot absent from
	// the list leaves that member unchanged.
	SmartPropFitOnLineArgs_t args;
	args.m_vStart = ReadArg(in, 0, args.m_vStart);
	args.m_vEnd = ReadArg(in, 1, args.m_vEnd);
	// Enum arguments need ReadEnumArg because they occupy 64-bit slots while the members are
	// 32-bit; ReadArg copies exactly the size of the type it is given.
	args.m_nPointSpace = ReadEnumArg(in, 2, args.m_nPointSpace);
	args.m_bOrientAlongLine = ReadArg(in, 3, args.m_bOrientAlongLine);
	args.m_vUpDirection = ReadArg(in, 4, args.m_vUpDirection);
	args.m_nUpDirectionSpace = ReadEnumArg(in, 5, args.m_nUpDirectionSpace);
	args.m_bPrioritizeUp = ReadArg(in, 6, args.m_bPrioritizeUp);
	args.m_nScaleMode = ReadEnumArg(in, 7, args.m_nScaleMode);
	args.m_nPickMode = ReadEnumArg(in, 8, args.m_nPickMode);
	// The number of placed entries is not handed back to the graph.
	cell->Pick(*cursor, args);
	return 0;
}

// Requirement checks store their inputs only; they need no evaluation context.
int32 InvokeLinearLength(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
                         CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	// The cast yields null for a null cell as well as for one of another class, so a single test
	// covers both.
	auto* cell = dynamic_cast<CSmartPropPulse_SelectionLinearLength*>(base);
	if (!cell || !cursor)
		return -2;
	CSmartPropPulse_SelectionLinearLength::Criteria_t values;
	// The member's type sets how many bytes are copied from the slot, so it has to agree with the
	// type listed in LinearLengthParams: float for PVAL_FLOAT, bool for PVAL_BOOL.
	values.m_flLength = ReadArg(in, 0, values.m_flLength);
	values.m_bAllowScale = ReadArg(in, 1, values.m_bAllowScale);
	values.m_flMinLength = ReadArg(in, 2, values.m_flMinLength);
	values.m_flMaxLength = ReadArg(in, 3, values.m_flMaxLength);
	cell->CheckRequirement(*cursor, values);
	return 0;
}

// Slot 0 is the start flag and slot 1 the end flag, as in EndCapParams. The instance is ignored,
// and -2 again means a wrong cell type or no cursor.
int32 InvokeEndCap(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
                   CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_SelectionEndCap*>(base);
	if (!cell || !cursor)
		return -2;
	CSmartPropPulse_SelectionEndCap::Criteria_t values;
	values.m_bStart = ReadArg(in, 0, values.m_bStart);
	values.m_bEnd = ReadArg(in, 1, values.m_bEnd);
	cell->CheckRequirement(*cursor, values);
	return 0;
}

// A key without a value, shared by the two requirement checks; Pick does not carry it.
const PulseBindingMetadata_t kCheck[] = {{"MPulseRequirementCheck", nullptr}};

// The 9 must match the rows of PickParams, since code that walks the parameters relies on this
// count and not on the array itself.
const PulseBindingFunction_t kPick[] = {{"CSmartPropPulse_FitOnLine::Pick",
                                         "Pick",
                                         "",
                                         9,
                                         &PickParams,
                                         0,
                                         nullptr,
                                         0,
                                         nullptr,
                                         0,
                                         0,
                                         {0, 0},
                                         kInvokeContextMask,
                                         0,
                                         &InvokePick}};
// The criteria classes find this record by its full function name. If the two spellings differed,
// the lookup would return null and the record's fields would be declared without their editor
// metadata, with no error.
const PulseBindingFunction_t kLinearLength[] = {{"CSmartPropPulse_SelectionLinearLength::CheckRequirement",
                                                 "Check Requirement",
                                                 "",
                                                 4,
                                                 &LinearLengthParams,
                                                 0,
                                                 nullptr,
                                                 1,
                                                 kCheck,
                                                 0,
                                                 0,
                                                 {0, 0},
                                                 kInvokeContextMask,
                                                 1,
                                                 &InvokeLinearLength}};
// The same name rule applies here, and the 2 must match the rows of EndCapParams.
const PulseBindingFunction_t kEndCap[] = {{"CSmartPropPulse_SelectionEndCap::CheckRequirement",
                                           "Check Requirement",
                                           "",
                                           2,
                                           &EndCapParams,
                                           0,
                                           nullptr,
                                           1,
                                           kCheck,
                                           0,
                                           0,
                                           {0, 0},
                                           kInvokeContextMask,
                                           1,
                                           &InvokeEndCap}};

// Pick belongs to the SmartPropEval domain, whereas the two requirement cells below are bound to
// BaseDomain. The class names given here must match the schema classes declared at the top.
PulseBindingClass_t g_FitOnLine = {
    nullptr, "SmartPropEval", 0, 1, kPick, {nullptr, nullptr}, "CSmartPropPulse_FitOnLine", 1, 0};
PulseBindingClass_t g_LinearLength = {
    nullptr, "BaseDomain", 0, 1, kLinearLength, {nullptr, nullptr}, "CSmartPropPulse_SelectionLinearLength", 1, 0};
PulseBindingClass_t g_EndCap = {
    nullptr, "BaseDomain", 0, 1, kEndCap, {nullptr, nullptr}, "CSmartPropPulse_SelectionEndCap", 1, 0};
} // namespace

// Repeated calls register once, and a concurrent caller waits until the first has finished.
// LinkSmartPropCriteriaClasses calls this before it reads the check parameters, because its lookup
// goes through the registered bindings.
void LinkSmartPropFitOnLineCells()
{
	static std::once_flag s_Once;
	std::call_once(s_Once,
	               []
	               {
		               // The enums the Pick arguments name, so their values read and write by enumerator name.
		               Schema_EnumBinding(static_cast<SmartPropSpace_t*>(nullptr));
		               Schema_EnumBinding(static_cast<ScaleMode_t*>(nullptr));
		               Schema_EnumBinding(static_cast<PickMode_t*>(nullptr));
		               // The schema classes are set up before the binding classes that refer to
		               // them by name are registered.
		               CSmartPropPulse_FitOnLine::Schema_StaticBinding();
		               CSmartPropPulse_SelectionLinearLength::Schema_StaticBinding();
		               CSmartPropPulse_SelectionEndCap::Schema_StaticBinding();
		               // Registration receives the address of the record, which is why these are
		               // objects at namespace scope and not locals of this function.
		               RegisterPulseBindingClass(&g_FitOnLine);
		               RegisterPulseBindingClass(&g_LinearLength);
		               RegisterPulseBindingClass(&g_EndCap);
	               });
}
