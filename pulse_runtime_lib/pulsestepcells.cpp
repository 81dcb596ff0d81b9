/*
 * Implements four small cells that finish within one call: writing a debug text, firing a public
 * output of the graph, and drawing a random integer or float. A call enters through an Invoke
 * function, which checks the cell's type, reads its arguments by name and position, and passes
 * them to the cell's Run or Eval; the random cells then write their result to the output list. The
 * binding records tie each Invoke function to its parameter and result descriptions.
 * LinkPulseStepCells has to run before these cells can be found through their bindings.
 */
#include <pulse_runtime_lib/pulsestepcells.h>

#include "pulsecellbindinghelpers.h"
#include "pulseschematable.h"

#include <plinth0/logging.h>
#include <plinth0/uniformrandomstream.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <schemasystem/schemaregistration.h>

PULSE_BEGIN_CLASS(CPulseCell_Step_DebugLog)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Step_PublicOutput)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Value_RandomInt)
SCHEMA_BASE(CPulseCell_BaseValue)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Random Integer"),
	SCHEMA_META("MPropertyDescription", "Generate a random integer between min and max (inclusive)"),
	SCHEMA_META("MPulseEditorHeaderIcon", "tools/images/pulse_editor/exit_cycle_random.png"))
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Value_RandomFloat)
SCHEMA_BASE(CPulseCell_BaseValue)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Random Float"),
	SCHEMA_META("MPropertyDescription", "Generate a random float between min and max (inclusive)"),
	SCHEMA_META("MPulseEditorHeaderIcon", "tools/images/pulse_editor/exit_cycle_random.png"))
SCHEMA_END_CLASS()

using namespace pulsecells;

// Needs neither a cell nor a cursor. A null message is replaced by a valid string, so both the log
// object and the format call below get a usable pointer.
void CPulseCell_Step_DebugLog::Run(const char* message)
{
	const char* text = message ? message : "";
	// The active log is normally the running cursor's (its debug entry adds the editor link), but a host may install
	// a log of its own: either takes the text instead of the channel.
	if (IPulseExecLog* log = GetActivePulseExecLog())
	{
		log->Debug(text);
		return;
	}
	// Reached only when no execution log is active. The channel getter registers the channel on
	// first use, so this also works early in start-up.
	const LoggingChannelID_t channel = GetPulseLogChannel();
	if (LoggingSystem_IsChannelEnabled(channel, LS_MESSAGE))
		Log_Msg(channel, "%s", text);
	if (LoggingSystem_IsChannelEnabled(channel, LS_WARNING))
		Log_Warning(channel, "\n");
}

void CPulseCell_Step_PublicOutput::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	// The output index is stored as a bare integer under its member name, and Load must use the
	// same name to find it.
	context->SaveMemberInt32("m_OutputIndex", m_OutputIndex.m_Value);
}

void CPulseCell_Step_PublicOutput::Load(CKV3TransferLoadContext* context)
{
	// The defaults are taken before loading starts and serve both the base members and the output
	// index.
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	context->LoadMemberInt32WithDefault("m_OutputIndex", &defaults, &m_OutputIndex.m_Value);
}

// Hands the arguments on to the output unchanged. Without a graph instance there is nobody to fire
// at, and the call does nothing.
void CPulseCell_Step_PublicOutput::Run(CBasePulseGraphInstance* instance, CPulseArgumentList* args) const
{
	if (instance)
		instance->FirePublicOutput(m_OutputIndex, args);
}

int32 CPulseCell_Value_RandomInt::Eval(int32 min, int32 max)
{
	// Both ends can be drawn: 1 and 6 give a value from 1 to 6.
	return RandomInt(min, max);
}

float CPulseCell_Value_RandomFloat::Eval(float min, float max)
{
	return RandomFloat(min, max);
}

// ---- bindings ----

namespace
{
// The cast serves only as a type check, since Run uses no member of the cell. As in the other
// invokers here, -2 reports a cell of the wrong type and 0 a completed call.
int32 InvokeDebugLog(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base* cell, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	if (!dynamic_cast<CPulseCell_Step_DebugLog*>(cell))
		return -2;
	CPulseCell_Step_DebugLog::Run(StringArg(in, "pMessage", 0));
	return 0;
}

int32 InvokePublicOutput(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CPulseCell_Step_PublicOutput*>(base);
	if (!cell)
		return -2;
	// The instance passed in takes precedence, and the cursor is used only when there is none. A
	// caller must therefore supply at least one of the two.
	cell->Run(instance ? instance : cursor->GetGraphInstance(), in);
	return 0;
}

int32 InvokeRandomInt(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base* cell, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList* out)
{
	if (!dynamic_cast<CPulseCell_Value_RandomInt*>(cell))
		return -2;
	// A missing bound counts as 0. With only nMax = 5 given the range is 0 to 5, and with neither
	// given it is 0 to 0.
	const int32 value = CPulseCell_Value_RandomInt::Eval(ArgOr<int32>(in, "nMin", 0, 0), ArgOr<int32>(in, "nMax", 1, 0));
	SetResult(out, CPulseValueFullType(PVAL_INT), value);
	return 0;
}

int32 InvokeRandomFloat(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base* cell, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList* out)
{
	if (!dynamic_cast<CPulseCell_Value_RandomFloat*>(cell))
		return -2;
	// Missing bounds become 0.0 here too. The names and positions must match RandomFloatParams.
	const float value =
		CPulseCell_Value_RandomFloat::Eval(ArgOr<float>(in, "flMin", 0, 0.0f), ArgOr<float>(in, "flMax", 1, 0.0f));
	// The declared type has to agree with the C++ type of the value and with StepFloatResult.
	SetResult(out, CPulseValueFullType(PVAL_FLOAT), value);
	return 0;
}

// This and the following functions build their array on the first call. The binding tables store
// only the function addresses, so no parameter is made before it is asked for.
const PulseBindingParam_t* DebugLogParams()
{
	static const PulseBindingParam_t s_Params[] = {MakeParam("pMessage", PVAL_STRING)};
	return s_Params;
}
const PulseBindingParam_t* RandomIntParams()
{
	static const PulseBindingParam_t s_Params[] = {MakeParam("nMin", PVAL_INT), MakeParam("nMax", PVAL_INT)};
	return s_Params;
}
const PulseBindingParam_t* RandomFloatParams()
{
	static const PulseBindingParam_t s_Params[] = {MakeParam("flMin", PVAL_FLOAT), MakeParam("flMax", PVAL_FLOAT)};
	return s_Params;
}
// Describes the single output of the integer cell; the name and type are what a graph sees as the
// result.
const PulseBindingParam_t* StepIntResult()
{
	static const PulseBindingParam_t s_Params[] = {MakeParam("retval", PVAL_INT)};
	return s_Params;
}
const PulseBindingParam_t* StepFloatResult()
{
	static const PulseBindingParam_t s_Params[] = {MakeParam("retval", PVAL_FLOAT)};
	return s_Params;
}

// The 1 is the number of entries in DebugLogParams, and the 0 with a null pointer after it means
// that there is no result.
const PulseBindingFunction_t kDebugLog[] = {{"CPulseCell_Step_DebugLog::Run", "Run", "", 1, &DebugLogParams, 0,
	nullptr, 0, nullptr, 0, 0, {0, 0}, 0, 0, &InvokeDebugLog}};
// Open arguments: no parameter list, so every value the graph passes arrives by name.
const PulseBindingFunction_t kPublicOutput[] = {{"CPulseCell_Step_PublicOutput::Run", "Run", "", 0, nullptr, 0,
	nullptr, 0, nullptr, 0, 0, {0, 0}, 4, 1, &InvokePublicOutput}};
// Two parameters and one result: the counts must equal the array lengths in RandomIntParams and
// StepIntResult, as nothing here derives them.
const PulseBindingFunction_t kRandomInt[] = {{"CPulseCell_Value_RandomInt::Eval", "Eval", "", 2, &RandomIntParams, 1,
	&StepIntResult, 0, nullptr, 0, 0, {0, 0}, 0, 0, &InvokeRandomInt}};
const PulseBindingFunction_t kRandomFloat[] = {{"CPulseCell_Value_RandomFloat::Eval", "Eval", "", 2,
	&RandomFloatParams, 1, &StepFloatResult, 0, nullptr, 0, 0, {0, 0}, 0, 0, &InvokeRandomFloat}};
// These records are registered by address and therefore have static storage. The class name must
// be the exact name of the cell the functions belong to.
PulseBindingClass_t g_DebugLog = {nullptr, "BaseDomain", 0, 1, kDebugLog, {nullptr, nullptr},
	"CPulseCell_Step_DebugLog", 1, 0};
PulseBindingClass_t g_PublicOutput = {nullptr, "BaseDomain", 0, 1, kPublicOutput, {nullptr, nullptr},
	"CPulseCell_Step_PublicOutput", 1, 0};
PulseBindingClass_t g_RandomInt = {nullptr, "BaseDomain", 0, 1, kRandomInt, {nullptr, nullptr},
	"CPulseCell_Value_RandomInt", 1, 0};
PulseBindingClass_t g_RandomFloat = {nullptr, "BaseDomain", 0, 1, kRandomFloat, {nullptr, nullptr},
	"CPulseCell_Value_RandomFloat", 1, 0};
} // namespace

// Requests all the schema bindings first and registers the binding classes after them. A new cell
// in this file needs a line in both groups. Call it once, since the records it registers are
// shared static objects.
void LinkPulseStepCells()
{
	CPulseCell_Step_DebugLog::Schema_StaticBinding();
	CPulseCell_Step_PublicOutput::Schema_StaticBinding();
	CPulseCell_Value_RandomInt::Schema_StaticBinding();
	CPulseCell_Value_RandomFloat::Schema_StaticBinding();
	RegisterPulseBindingClass(&g_DebugLog);
	RegisterPulseBindingClass(&g_PublicOutput);
	RegisterPulseBindingClass(&g_RandomInt);
	RegisterPulseBindingClass(&g_RandomFloat);
}
