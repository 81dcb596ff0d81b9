/*
 * Decides which outflow a cursor takes from the requirements attached to each one, and stores,
 * loads and binds the cells involved. Requirement cells write their verdicts into criteria blocks
 * created through the cursor; the selectors collect those blocks per outflow, report them and
 * choose. The checks therefore have to run before ProcessSelector, which releases the blocks once
 * it has acted on them. The limit cell compares against a count kept in the graph instance, and
 * that count rises in CommitStep, not in the check.
 */
#include <pulse_runtime_lib/pulseselectorcells.h>

#include "pulsecellbindinghelpers.h"
#include "pulserecorddefaults.h"
#include "pulseschematable.h"

#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <schemasystem/schemaregistration.h>

#include <new>

PULSE_BEGIN_CLASS(CPulseCell_IsRequirementValid)
SCHEMA_BASE(CPulseCell_BaseRequirement)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_LimitCount)
SCHEMA_BASE(CPulseCell_BaseRequirement)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_InlineNodeSkipSelector)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_PickBestOutflowSelector)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

using namespace pulsecells;

namespace
{
// The name selects which blocks are collected, and they come back as void pointers. Each name must
// therefore stay paired with the struct its blocks are cast to below.
constexpr const char* kValidityCriteria = "CPulseCell_IsRequirementValid::Criteria_t";
constexpr const char* kLimitCriteria = "CPulseCell_LimitCount::Criteria_t";

// The first limit block of the outflow decides (reported); without one the limit passes.
bool LimitPasses(IPulseHost_YieldingCursor* host, const OutflowWithRequirements_t& outflow)
{
	CUtlVector<void*> blocks;
	host->CollectRequirementCriteria(outflow, kLimitCriteria, &blocks);
	if (blocks.IsEmpty())
		return true;
	// Blocks after the first are neither read nor reported.
	const bool passes = static_cast<const CPulseCell_LimitCount::Criteria_t*>(blocks[0])->m_bLimitCountPasses;
	if (CPulseExecCursor* exec = host->GetYieldingExecCursor())
		exec->ReportCriteriaResult(blocks[0], passes);
	return passes;
}

// Reports every validity block; answers how many passed and how many there were.
void CountValid(IPulseHost_YieldingCursor* host, const OutflowWithRequirements_t& outflow, int32* passed,
	int32* total)
{
	CUtlVector<void*> blocks;
	host->CollectRequirementCriteria(outflow, kValidityCriteria, &blocks);
	*passed = 0;
	*total = blocks.Count();
	// There is no early exit, so each block gets its own report even when the outcome is already
	// settled. Three blocks with two valid give passed 2 and total 3.
	for (void* block : blocks)
	{
		const bool valid = static_cast<const CPulseCell_IsRequirementValid::Criteria_t*>(block)->m_bIsValid;
		if (CPulseExecCursor* exec = host->GetYieldingExecCursor())
			exec->ReportCriteriaResult(block, valid);
		if (valid)
			++*passed;
	}
}
} // namespace

// With two of three blocks valid, requireAll gives 2 == 3, which is false; without it 2 >= 1 is
// true.
bool EvaluateValidityRequirements(IPulseHost_YieldingCursor* cursor, const OutflowWithRequirements_t& outflow,
	bool requireAll)
{
	int32 passed = 0, total = 0;
	CountValid(cursor, outflow, &passed, &total);
	// An outflow without validity blocks passes in both modes. Without this line the any-of mode
	// would test 0 >= 1 and refuse it.
	if (total == 0)
		return true;
	return requireAll ? passed == total : passed >= 1;
}

// A host without an executing cursor (a cell driven from outside a graph run) has nothing to report to.
void ReleaseCursorRequirementCriteria(IPulseHost_YieldingCursor* cursor)
{
	if (CPulseExecCursor* exec = cursor->GetYieldingExecCursor())
		exec->ReleaseRequirementCriteria();
}

void ReportSelectorNodeResult(IPulseHost_YieldingCursor* cursor, PulseDocNodeID_t node, bool passed)
{
	if (CPulseExecCursor* exec = cursor->GetYieldingExecCursor())
		exec->ReportNodeResult(node, passed);
}

// ---- requirements ----

void CPulseCell_IsRequirementValid::CheckRequirement(IPulseHost_YieldingCursor* cursor, bool isValid)
{
	// When no block is created the result is dropped, and the selector has nothing to count for
	// this check.
	if (auto* criteria = static_cast<Criteria_t*>(cursor->CreateRequirementCriteria(this)))
		criteria->m_bIsValid = isValid;
}

void CPulseCell_LimitCount::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseRequirement::Save(context);
	context->SaveMemberInt32("m_nLimitCount", m_nLimitCount);
}

void CPulseCell_LimitCount::Load(CKV3TransferLoadContext* context)
{
	// One set of defaults serves the base members and the own ones. It is handed on by address, so
	// it has to live until the last load.
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	context->LoadMemberInt32WithDefault("m_nLimitCount", &defaults, &m_nLimitCount);
}

// Describes the memory that ConstructInstanceState needs; both must name the same struct.
PulseCellStateLayout_t CPulseCell_LimitCount::GetInstanceStateLayout() const
{
	return {int32(sizeof(InstanceState_t)), int32(alignof(InstanceState_t))};
}

// Constructs in place and allocates nothing: the memory belongs to the caller and must meet the
// size and alignment of GetInstanceStateLayout.
void CPulseCell_LimitCount::ConstructInstanceState(void* state) const
{
	new (state) InstanceState_t();
}

// Overwrites the count only when the value is a table with that member. A null value or a missing
// member leaves the state as constructed.
void CPulseCell_LimitCount::LoadInstanceState(void* state, const KeyValues3& value) const
{
	auto* own = static_cast<InstanceState_t*>(state);
	if (value.IsNull())
		return;
	// The caller passes no context, so errors are gathered in a local one and end up in the log
	// instead of being returned.
	CKV3TransferLoadContext context;
	if (!value.IsTable())
		ReportTransferError(&context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value.GetType()));
	else if (KeyValues3* count = const_cast<KeyValues3&>(value).FindMemberNoHint("m_nCurrentCount"))
	{
		context.PushMemberPathText("m_nCurrentCount");
		KV3ToInt32(&context, *count, &own->m_nCurrentCount);
		context.PopMemberName();
	}
	if (!context.IsOk() && LoggingSystem_IsChannelEnabled(GetPulseLogChannel(), LS_WARNING))
		Log_Warning(GetPulseLogChannel(), "LoadKV3ObjectInPlace error: %s\n", context.GetErrorText().Get());
}

void CPulseCell_LimitCount::SaveInstanceState(const void* state, KeyValues3* value) const
{
	// A missing state is stored as null, which LoadInstanceState reads as nothing to restore.
	if (!state)
	{
		value->SetToNull();
		return;
	}
	value->SetToEmptyTable();
	value->SetMemberInt("m_nCurrentCount", static_cast<const InstanceState_t*>(state)->m_nCurrentCount);
}

namespace
{
// Null when the cursor has no graph instance or the instance gives no state for this cell; callers
// must handle both. The cast relies on the state having been built by ConstructInstanceState of
// this cell type.
CPulseCell_LimitCount::InstanceState_t* CountOf(const CPulseCell_LimitCount* cell, IPulseHost_Cursor* cursor)
{
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	return instance ? static_cast<CPulseCell_LimitCount::InstanceState_t*>(instance->GetCellInstanceState(cell))
					: nullptr;
}
} // namespace

void CPulseCell_LimitCount::CheckRequirement(IPulseHost_YieldingCursor* cursor)
{
	auto* criteria = static_cast<Criteria_t*>(cursor->CreateRequirementCriteria(this));
	const InstanceState_t* state = CountOf(this, cursor);
	// Without a state the count is taken as 0. The comparison is strict: a limit of 3 passes at
	// counts 0, 1 and 2 and fails at 3. Checking leaves the count alone, so repeated checks use
	// nothing up.
	if (criteria)
		criteria->m_bLimitCountPasses = (state ? state->m_nCurrentCount : 0) < m_nLimitCount;
}

void CPulseCell_LimitCount::CommitStep(IPulseHost_YieldingCursor* cursor)
{
	// The addition is done unsigned because signed overflow is undefined: 2147483647 goes to
	// -2147483648. Without a state nothing is counted.
	if (InstanceState_t* state = CountOf(this, cursor))
		state->m_nCurrentCount = int32(uint32(state->m_nCurrentCount) + 1u);
}

// ---- stored selector records ----

namespace
{
void SaveOutflowWithRequirements(const OutflowWithRequirements_t& outflow, CKV3TransferSaveContext* context)
{
	SaveConnectionMember("m_Connection", outflow.m_Connection, context);
	context->SaveMemberInt32("m_DestinationFlowNodeID", outflow.m_DestinationFlowNodeID.m_Value);
	if (KeyValues3* ids = context->CreateMember("m_RequirementNodeIDs"))
	{
		// The array is sized with null elements first, then each is overwritten with its node
		// number.
		ids->SetArrayElementCount(outflow.m_RequirementNodeIDs.Count(), KV3_TYPE_NULL);
		for (int32 i = 0; i < outflow.m_RequirementNodeIDs.Count(); ++i)
			ids->GetArrayElement(i)->SetInt(outflow.m_RequirementNodeIDs[i].m_Value);
	}
	if (KeyValues3* blocks = context->CreateMember("m_nCursorStateBlockIndex"))
		blocks->SetIntArray(outflow.m_nCursorStateBlockIndex.Count(), outflow.m_nCursorStateBlockIndex.Base());
}

// Empties the target first, so a missing member or one that is no array leaves it empty without an
// error. T only has to be constructible from an int32, which covers node ids and plain indices
// alike.
template <class T>
void LoadIntArray(CKV3TransferLoadContext* context, KeyValues3* table, const char* name, CUtlVector<T>& out)
{
	out.RemoveAll();
	KeyValues3* array = table->FindMemberNoHint(name);
	// Both array forms are accepted: the node ids are saved element by element, the block indices
	// through SetIntArray.
	if (!array || !(array->IsArray() || array->IsTypedArray()))
		return;
	context->PushMemberPathText(name);
	for (int32 i = 0; i < array->GetArrayElementCount(); ++i)
	{
		int32 value = 0;
		KV3ToInt32(context, *array->GetArrayElement(i), &value);
		// One entry is added per stored element, even after a conversion error, so positions match
		// the stored array.
		out.AddToTail(T(value));
	}
	context->PopMemberName();
}

// The current value must already be a table; LoadSelectorOutflowList checks this before it pushes
// the element.
void LoadOutflowWithRequirements(OutflowWithRequirements_t& outflow, CKV3TransferLoadContext* context)
{
	KeyValues3* table = context->GetCurrentValue();
	// Reset first, so a missing or null connection cannot leave an earlier one in place.
	outflow.m_Connection = CPulse_OutflowConnection();
	if (KeyValues3* connection = table->FindMemberNoHint("m_Connection"); connection && !connection->IsNull())
	{
		context->PushMemberPathText("m_Connection");
		// A connection that is no table is damaged data: reported, and the outflow stays unconnected.
		if (!connection->IsTable())
			ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(connection->GetType()));
		else
		{
			// The depth is checked after the push, and the pop runs whether or not the check
			// succeeds, to keep the value stack balanced.
			context->PushValue(connection);
			if (context->CheckDepth())
				LoadOutflowConnection(outflow.m_Connection, context);
			context->PopValue();
		}
		context->PopMemberName();
	}
	// Stays -1 when the member is absent.
	outflow.m_DestinationFlowNodeID = -1;
	if (KeyValues3* node = table->FindMemberNoHint("m_DestinationFlowNodeID"))
		KV3ToInt32(context, *node, &outflow.m_DestinationFlowNodeID.m_Value);
	LoadIntArray(context, table, "m_RequirementNodeIDs", outflow.m_RequirementNodeIDs);
	LoadIntArray(context, table, "m_nCursorStateBlockIndex", outflow.m_nCursorStateBlockIndex);
}
} // namespace

void SaveSelectorOutflowList(const PulseSelectorOutflowList_t& list, CKV3TransferSaveContext* context)
{
	KeyValues3* member = context->CreateMember("m_Outflows");
	if (!member)
		return;
	member->SetArrayElementCount(list.m_Outflows.Count(), KV3_TYPE_NULL);
	for (int32 i = 0; i < list.m_Outflows.Count(); ++i)
	{
		KeyValues3* element = member->GetArrayElement(i);
		// Has to be a table before it is pushed, since the outflow's members are created inside
		// the current value.
		element->SetToEmptyTable();
		context->PushValue(element);
		// An element nested too deeply is stored as null instead of a half-written table. Its
		// place in the array is kept, so later outflows do not shift.
		if (context->CheckDepth())
			SaveOutflowWithRequirements(list.m_Outflows[i], context);
		else
			element->SetToNull();
		context->PopValue();
	}
}

// The list is emptied first, so a current value that is no table, or one without an outflow array,
// gives an empty list and no error.
void LoadSelectorOutflowList(PulseSelectorOutflowList_t& list, CKV3TransferLoadContext* context)
{
	list.m_Outflows.RemoveAll();
	KeyValues3* table = context->GetCurrentValue();
	KeyValues3* outflows = table && table->IsTable() ? table->FindMemberNoHint("m_Outflows") : nullptr;
	if (!outflows || !outflows->IsArray())
		return;
	context->PushMemberPathText("m_Outflows");
	// Sized up front so that null or damaged elements keep a default outflow at their index: a
	// stored table, null, table loads as three entries, the middle one unconnected.
	list.m_Outflows.SetCount(outflows->GetArrayElementCount());
	for (int32 i = 0; i < list.m_Outflows.Count(); ++i)
	{
		KeyValues3* element = outflows->GetArrayElement(i);
		context->PushArrayIndex(i);
		if (element->IsTable())
		{
			context->PushValue(element);
			if (context->CheckDepth())
				LoadOutflowWithRequirements(list.m_Outflows[i], context);
			context->PopValue();
		}
		else if (!element->IsNull())
			ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(element->GetType()));
		// Takes back the array index pushed at the top of the loop; it must run for every kind of
		// element.
		context->PopMemberName();
	}
	context->PopMemberName();
}

// Wraps the list in a table of its own under the given name, with the array one level further down
// in m_Outflows.
void SaveSelectorOutflowListMember(const char* name, const PulseSelectorOutflowList_t& list,
	CKV3TransferSaveContext* context)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	member->SetToEmptyTable();
	context->PushValue(member);
	if (context->CheckDepth())
		SaveSelectorOutflowList(list, context);
	context->PopValue();
}

void LoadSelectorOutflowListMember(const char* name, PulseSelectorOutflowList_t& list, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	list.m_Outflows.RemoveAll();
	// BeginMember records here whether it pushed something, and EndMember needs that answer to
	// undo it, so EndMember runs on every path.
	bool pushed = false;
	const KeyValues3* member = context->BeginMember(name, defaults, &pushed);
	if (member && member->IsTable())
	{
		context->PushValue(const_cast<KeyValues3*>(member));
		if (context->CheckDepth())
			LoadSelectorOutflowList(list, context);
		context->PopValue();
	}
	else if (member && !member->IsNull())
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(member->GetType()));
	context->EndMember(pushed);
}

// ---- inline selector ----

void CPulseCell_InlineNodeSkipSelector::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	context->SaveMemberInt32("m_nFlowNodeID", m_nFlowNodeID.m_Value);
	context->SaveMemberBool("m_bAnd", m_bAnd);
	SaveSelectorOutflowListMember("m_PassOutflow", m_PassOutflow, context);
	SaveConnectionMember("m_FailOutflow", m_FailOutflow, context);
}

void CPulseCell_InlineNodeSkipSelector::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	context->LoadMemberInt32WithDefault("m_nFlowNodeID", &defaults, &m_nFlowNodeID.m_Value);
	context->LoadMemberBoolWithDefault("m_bAnd", &defaults, &m_bAnd);
	LoadSelectorOutflowListMember("m_PassOutflow", m_PassOutflow, context, &defaults);
	LoadConnectionMember("m_FailOutflow", m_FailOutflow, context, &defaults);
}

// The first outflow in stored order whose validity and limit both pass is taken, and later ones
// are not evaluated. With one valid block of two, an outflow passes the validity test only when
// m_bAnd is false.
void CPulseCell_InlineNodeSkipSelector::ProcessSelector(IPulseHost_YieldingCursor* cursor)
{
	for (const OutflowWithRequirements_t& outflow : m_PassOutflow.m_Outflows)
	{
		const bool valid = EvaluateValidityRequirements(cursor, outflow, m_bAnd);
		// Evaluated into its own variable: inside the condition, a failed validity test would skip
		// the call and the limit block would go unreported.
		const bool limit = LimitPasses(cursor, outflow);
		if (valid && limit)
		{
			ReportSelectorNodeResult(cursor, m_nFlowNodeID, true);
			cursor->TakeOutflow(outflow.m_Connection, nullptr);
			ReleaseCursorRequirementCriteria(cursor);
			return;
		}
	}
	// Also reached with an empty list, which therefore takes the fail outflow.
	ReportSelectorNodeResult(cursor, m_nFlowNodeID, false);
	cursor->TakeOutflow(m_FailOutflow, nullptr);
	ReleaseCursorRequirementCriteria(cursor);
}

// ---- best-exit selector ----

void CPulseCell_PickBestOutflowSelector::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	SaveEnumMember("m_nCheckType", int32(m_nCheckType),
		Schema_EnumBinding(static_cast<PulseBestOutflowRules_t*>(nullptr)), context);
	SaveSelectorOutflowListMember("m_OutflowList", m_OutflowList, context);
}

void CPulseCell_PickBestOutflowSelector::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	// The enum loader works on an int32, so the value goes through a temporary that starts from
	// the current setting.
	int32 check = int32(m_nCheckType);
	LoadEnumMember("m_nCheckType", check, Schema_EnumBinding(static_cast<PulseBestOutflowRules_t*>(nullptr)), context,
		&defaults);
	m_nCheckType = PulseBestOutflowRules_t(check);
	LoadSelectorOutflowListMember("m_OutflowList", m_OutflowList, context, &defaults);
}

// Under SORT_BY_OUTFLOW_INDEX the first qualifying outflow wins, otherwise the one with the most
// passed blocks. For outflows with 1 of 1, 2 of 2 and 2 of 3 valid, the first rule picks index 0
// and the other index 1; the third never qualifies.
void CPulseCell_PickBestOutflowSelector::ProcessSelector(IPulseHost_YieldingCursor* cursor)
{
	int32 best = -1;
	// Starts below zero so that a qualifying outflow without validity blocks, which has passed 0,
	// can still win.
	int32 bestCount = -1;
	for (int32 i = 0; i < m_OutflowList.m_Outflows.Count(); ++i)
	{
		const OutflowWithRequirements_t& outflow = m_OutflowList.m_Outflows[i];
		const bool limit = LimitPasses(cursor, outflow);
		int32 passed = 0, total = 0;
		CountValid(cursor, outflow, &passed, &total);
		const bool qualifies = limit && passed == total;
		const bool firstWins = m_nCheckType == PulseBestOutflowRules_t::SORT_BY_OUTFLOW_INDEX;
		// The strict comparison leaves a tie with the lower index. The loop runs on after a winner
		// is found, so the blocks of the remaining outflows are still reported.
		if (qualifies && !(best >= 0 && firstWins) && passed > bestCount)
		{
			best = i;
			bestCount = passed;
		}
	}
	if (best >= 0)
	{
		ReportSelectorNodeResult(cursor, m_nEditorNodeID, true);
		cursor->TakeOutflow(m_OutflowList.m_Outflows[best].m_Connection, nullptr);
	}
	else
	{
		ReportSelectorNodeResult(cursor, m_nEditorNodeID, false);
		// There is no fail outflow here: when nothing qualifies, the flow ends.
		cursor->EndFlow();
	}
	ReleaseCursorRequirementCriteria(cursor);
}

// ---- bindings ----

namespace
{
// Turns a member function into the plain function pointer the binding tables hold. A null cell or
// one of another type gives -2 and the method is not called; 0 means it ran.
template <class Cell, void (Cell::*Method)(IPulseHost_YieldingCursor*)>
int32 InvokeMethod(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList*, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<Cell*>(base);
	if (!cell)
		return -2;
	(cell->*Method)(cursor);
	return 0;
}

int32 InvokeIsValid(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CPulseCell_IsRequirementValid*>(base);
	if (!cell)
		return -2;
	// An absent argument falls back to false, so the requirement then counts as not met.
	cell->CheckRequirement(cursor, ArgOr<bool>(in, "m_bIsValid", 0, false));
	return 0;
}

// The parameters are built on the first call, and the table below stores only this function's
// address, so it does not depend on initialisation order.
const PulseBindingParam_t* IsValidParams()
{
	static const PulseBindingParam_t s_Params[] = {MakeParam("m_bIsValid", PVAL_BOOL)};
	return s_Params;
}

const PulseBindingMetadata_t kCheck[] = {{"MPulseRequirementCheck", nullptr}};
const PulseBindingMetadata_t kCommit[] = {{"MPulseRequirementCommit", nullptr}};

const PulseBindingFunction_t kIsValid[] = {{"CPulseCell_IsRequirementValid::CheckRequirement", "Check Requirement", "",
	1, &IsValidParams, 0, nullptr, 1, kCheck, 0, 0, {0, 0}, 4, 1, &InvokeIsValid}};
// The check and the commit are separate entries told apart by their metadata, so a limit can be
// tested without being used up.
const PulseBindingFunction_t kLimit[] = {
	{"CPulseCell_LimitCount::CheckRequirement", "Check Requirement", "", 0, nullptr, 0, nullptr, 1, kCheck, 0, 0,
		{0, 0}, 4, 0, &InvokeMethod<CPulseCell_LimitCount, &CPulseCell_LimitCount::CheckRequirement>},
	{"CPulseCell_LimitCount::CommitStep", "Commit Step", "", 0, nullptr, 0, nullptr, 1, kCommit, 0, 0, {0, 0}, 4, 0,
		&InvokeMethod<CPulseCell_LimitCount, &CPulseCell_LimitCount::CommitStep>},
};
const PulseBindingFunction_t kInline[] = {{"CPulseCell_InlineNodeSkipSelector::ProcessSelector", "Process Selector", "",
	0, nullptr, 0, nullptr, 0, nullptr, 0, 0, {0, 0}, 4, 0,
	&InvokeMethod<CPulseCell_InlineNodeSkipSelector, &CPulseCell_InlineNodeSkipSelector::ProcessSelector>}};
const PulseBindingFunction_t kBest[] = {{"CPulseCell_PickBestOutflowSelector::ProcessSelector", "Process Selector", "",
	0, nullptr, 0, nullptr, 0, nullptr, 0, 0, {0, 0}, 4, 0,
	&InvokeMethod<CPulseCell_PickBestOutflowSelector, &CPulseCell_PickBestOutflowSelector::ProcessSelector>}};
PulseBindingClass_t g_IsValid = {nullptr, "BaseDomain", 0, 1, kIsValid, {nullptr, nullptr},
	"CPulseCell_IsRequirementValid", 1, 0};
// The 2 is the number of entries in kLimit and has to change with that array.
PulseBindingClass_t g_Limit = {nullptr, "BaseDomain", 0, 2, kLimit, {nullptr, nullptr}, "CPulseCell_LimitCount", 1,
	0};
PulseBindingClass_t g_Inline = {nullptr, "BaseDomain", 0, 1, kInline, {nullptr, nullptr},
	"CPulseCell_InlineNodeSkipSelector", 1, 0};
PulseBindingClass_t g_Best = {nullptr, "BaseDomain", 0, 1, kBest, {nullptr, nullptr},
	"CPulseCell_PickBestOutflowSelector", 1, 0};
} // namespace

// The four schema calls are made for their effect and the results dropped. The binding classes are
// registered by address, so they must keep static storage.
void LinkPulseSelectorCells()
{
	CPulseCell_IsRequirementValid::Schema_StaticBinding();
	CPulseCell_LimitCount::Schema_StaticBinding();
	CPulseCell_InlineNodeSkipSelector::Schema_StaticBinding();
	CPulseCell_PickBestOutflowSelector::Schema_StaticBinding();
	RegisterPulseBindingClass(&g_IsValid);
	RegisterPulseBindingClass(&g_Limit);
	RegisterPulseBindingClass(&g_Inline);
	RegisterPulseBindingClass(&g_Best);
}

namespace
{
// Adapts the member function to the saver signature the table below expects. A temporary cell is
// enough because SaveInstanceState reads only the state it is given.
void SaveLimitCountState(const CPulseCell_LimitCount::InstanceState_t& state, CKV3TransferSaveContext* context)
{
	CPulseCell_LimitCount().SaveInstanceState(&state, context->GetCurrentValue());
}

// Each row pairs a record's name with a function instantiated for that same type and its saver, so
// all three must be changed together.
const PulseRecordDefaults_t k_SelectorRecordDefaults[] = {
	{"OutflowWithRequirements_t", &PulseRecordClassDefaults<OutflowWithRequirements_t, &SaveOutflowWithRequirements>},
	{"PulseSelectorOutflowList_t", &PulseRecordClassDefaults<PulseSelectorOutflowList_t, &SaveSelectorOutflowList>},
	{"CPulseCell_LimitCount::InstanceState_t",
		&PulseRecordClassDefaults<CPulseCell_LimitCount::InstanceState_t, &SaveLimitCountState>},
};
} // namespace

PulseRecordDefaultsList_t GetPulseSelectorRecordDefaults()
{
	return PULSE_RECORD_DEFAULTS_LIST(k_SelectorRecordDefaults);
}
