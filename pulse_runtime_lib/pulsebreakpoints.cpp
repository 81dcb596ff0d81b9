// The debugger hooks of a running cursor: node tracking, breakpoints, steps, and stops after warnings and data
// breakpoints. Breakpoint expressions are evaluated over the graph's variables with the generic expression language.
#include <pulse_runtime_lib/pulsebreakpoints.h>

#include <generic_expr/genericexprkv3evaluator.h>
#include <generic_expr/genericexprparser.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsestartup.h>

namespace
{
// The one listener answer that is not stored as a step mode.
constexpr int32 kAnswerEndFlow = 4;

// A variable's current value in its KeyValues3 form.
bool VariableToKV3(IPulseCursorInstance* instance, PulseRuntimeVarIndex_t var, KeyValues3* out)
{
	CPulseVariant value;
	// On failure out is left as it was, so a member that the caller created as null stays null.
	if (var.m_Value < 0 || !instance->ReadVariable(var, value) || !value.IsValid())
		return false;
	value.SaveValueToKV3Standalone(out);
	return true;
}

// Debug text goes to the active execution log when there is one (normally the running cursor).
void WriteDebugText(const char* text)
{
	// Normally the running cursor's log (its debug entry adds the editor link), but a host may make a log of its own
	// active: either takes the text instead of the channel.
	if (IPulseExecLog* log = GetActivePulseExecLog())
	{
		log->Debug(text);
		return;
	}
	const LoggingChannelID_t channel = GetPulseLogChannel();
	if (LoggingSystem_IsChannelEnabled(channel, LS_MESSAGE))
		Log_Msg(channel, "%s\n", text);
}

// Asks the listener what to do at a stop and applies the answer. The listener is used without a
// null test, so callers check for one first.
void Stop(CPulseExecCursor* cursor, PulseDocNodeID_t node, bool afterEvent, const char* text)
{
	IPulseDebugListener* listener = cursor->GetCursorInstance()->GetDebugListener();
	// Read before the listener runs: a later step is measured from the depth at which the cursor
	// stopped.
	const int32 depth = cursor->GetFrameStack().Count();
	const int32 answer = listener->OnBreak(cursor, node, afterEvent, text);
	if (answer == kAnswerEndFlow)
		cursor->EndFlow();
	else
		cursor->ApplyStepAnswer(answer, depth);
}
} // namespace

// Holds until the next stop replaces it; PulseOnInstructionStep compares both values with each new
// node.
void CPulseExecCursor::ApplyStepAnswer(int32 answer, int32 depth)
{
	m_nStepMode = answer;
	m_nStepDepth = depth;
}

// Evaluates text with the graph variables it mentions, each read afresh from the cursor's
// instance. Returns false when the text does not parse, is empty or fails to evaluate; the error
// text stays local and is dropped.
bool EvaluateBreakpointExpression(CPulseExecCursor* cursor, const char* text, KeyValues3& result)
{
	CGenericExprParser parse;
	CBufferString error;
	if (!parse.Parse(text ? text : "", &error, false))
		return false;
	IPulseCursorInstance* instance = cursor->GetCursorInstance();
	const CPulseGraphDef* graph = instance->GetGraphDef();
	const CUtlSymbolTable& names = parse.GetVariableNames();
	const int32 count = names.GetNumStrings();
	KeyValues3 variables;
	variables.SetToEmptyTable();
	CUtlVector<KeyValues3*> bound;
	bound.SetCount(count);
	// bound[i] must belong to the parser's symbol i, since the evaluator receives just this array
	// and no names.
	for (int32 i = 0; i < count; ++i)
	{
		const char* name = names.String(CUtlSymbol(UtlSymId_t(i)));
		// Created before the lookup, so a variable that is unknown or cannot be read is bound as
		// null instead of leaving a gap in the array.
		KeyValues3* member = variables.SetMemberNull(KV3MemberName_t(name));
		const PulseRuntimeVarIndex_t var = graph ? graph->FindVariableByName(name) : PulseRuntimeVarIndex_t(-1);
		VariableToKV3(instance, var, member);
		bound[i] = member;
	}
	if (!parse.GetRoot())
		return false; // "No expression!"
	CGenericExprKV3Evaluator evaluator(bound.Base(), bound.Count());
	return evaluator.Evaluate(parse.GetRoot(), result, error);
}

// Answers whether the cursor should stop. A breakpoint with log text writes its line and lets the
// cursor run on, so its condition is not looked at.
bool CPulseExecCursor::EvaluateBreakpoint(const PulseBreakpoint_t& breakpoint)
{
	if (!breakpoint.m_bEnabled)
		return false;
	if (!breakpoint.m_LogText.IsEmpty())
	{
		KeyValues3 result;
		CBufferString text;
		if (EvaluateBreakpointExpression(this, breakpoint.m_LogText.Get(), result))
		{
			CUtlString value;
			text.Format("Breakpoint Log [%u] - %s", breakpoint.m_nId, result.ToUtlString(value));
		}
		else
			text.Format("Breakpoint Log [%u]", breakpoint.m_nId);
		WriteDebugText(text.Get());
		return false;
	}
	if (breakpoint.m_Condition.IsEmpty())
		return true;
	KeyValues3 result;
	// A condition that cannot be evaluated counts as false, so the cursor does not stop.
	return EvaluateBreakpointExpression(this, breakpoint.m_Condition.Get(), result) && result.GetBool();
}

// Unlike EvaluateBreakpoint, log text does not settle the answer here: the line is written on
// every hit, before the condition is tested, and the condition alone then decides the stop.
bool CPulseExecCursor::EvaluateDataBreakpoint(const PulseBreakpoint_t& breakpoint, PulseRuntimeVarIndex_t var)
{
	if (!breakpoint.m_bEnabled)
		return false;
	const CPulseGraphDef* graph = GetGraphDef();
	const char* name = graph && graph->GetVariableName(var) ? graph->GetVariableName(var) : "";
	if (!breakpoint.m_LogText.IsEmpty())
	{
		KeyValues3 result;
		CBufferString text;
		if (EvaluateBreakpointExpression(this, breakpoint.m_LogText.Get(), result))
		{
			CUtlString value;
			text.Format("Data breakpoint [%s] - %s", name, result.ToUtlString(value));
		}
		else
			text.Format("Data breakpoint [%s]", name);
		WriteDebugText(text.Get());
	}
	if (breakpoint.m_Condition.IsEmpty())
		return true;
	// The condition sees a table with just the variable that was hit, under its own name, not the
	// other variables of the graph.
	KeyValues3 variables;
	variables.SetToEmptyTable();
	VariableToKV3(m_pInstance, var, variables.SetMemberNull(KV3MemberName_t(name)));
	bool stop = false;
	CBufferString error;
	// Answers true when the expression failed.
	if (EvaluateGenericExprAsBool(breakpoint.m_Condition.Get(), &variables, &stop, error))
		return false;
	return stop;
}

void PulseOnInstructionStep(CPulseExecCursor* cursor, const CPulse_Chunk* chunk, int32 index)
{
	// Instructions without an editor ID entry are passed over, and the last node is left as it
	// was.
	if (!chunk || index < 0 || index >= chunk->m_InstructionEditorIDs.Count())
		return;
	const PulseDocNodeID_t node = chunk->m_InstructionEditorIDs[index];
	// Must be computed before SetLastNodeId overwrites the old value. Several instructions of one
	// node count as one arrival: for nodes 7, 7, 9 it is true at the first 7 and at 9. A node of
	// -1 is never an arrival but is remembered, so 7, -1, 7 arrives at 7 twice.
	const bool changed = node.m_Value != -1 && node.m_Value != cursor->GetLastNodeId();
	cursor->SetLastNodeId(node.m_Value);
	if (g_pPulseSystem)
		g_pPulseSystem->OnCursorInstruction(cursor, int32(chunk->m_Instructions[index].m_nCode), node.m_Value);
	IPulseCursorInstance* instance = cursor->GetCursorInstance();
	IPulseDebugListener* listener = instance->GetDebugListener();
	if (!listener)
		return;
	const int32 depth = cursor->GetFrameStack().Count();
	// Told of every instruction that gets this far, including repeats of the same node; only the
	// stop tests below need a change of node.
	listener->OnNodeReached(cursor, node);
	if (!changed)
		return;
	const int32 mode = cursor->GetStepMode();
	// Mode 0 stops at the next node at any depth, mode 1 at the same depth, mode 2 in a shallower
	// frame. With a step depth of 3, mode 1 stops at depth 3 and mode 2 at depth 2 or less. Other
	// modes leave the decision to breakpoints.
	bool stop = mode == 0 || (mode == 1 && depth == cursor->GetStepDepth()) || (mode == 2 && depth < cursor->GetStepDepth());
	if (!stop && g_pPulseSystem)
	{
		// Looked up only when the step itself did not stop, so a log breakpoint on a node reached
		// by such a step writes nothing.
		const auto* breakpoint =
			static_cast<const PulseBreakpoint_t*>(g_pPulseSystem->FindBreakpoint(instance->GetDefinitionHandle(), node));
		stop = breakpoint && cursor->EvaluateBreakpoint(*breakpoint);
	}
	if (stop)
		Stop(cursor, node, false, nullptr);
}

void PulseCheckAfterInstruction(CPulseExecCursor* cursor)
{
	const int32 warningNode = cursor->GetPendingWarningNode();
	const int32 dataNode = cursor->GetPendingDataBreakpointNode();
	if (warningNode == -1 && dataNode == -1)
		return;
	IPulseDebugListener* listener = cursor->GetCursorInstance()->GetDebugListener();
	if (!listener)
	{
		// With nobody listening both marks are dropped, so that a listener attached later is not
		// stopped for an old event.
		cursor->SetPendingDataBreakpoint(-1);
		cursor->SetPendingWarning(-1, "");
		return;
	}
	if (dataNode != -1)
	{
		// The warning, if any, waits for the check after the next instruction.
		cursor->SetPendingDataBreakpoint(-1);
		Stop(cursor, dataNode, true, "Data breakpoint hit");
		return;
	}
	// Copied first, because the next call replaces the pending text. The warning is used up even
	// when the listener does not break on warnings.
	CUtlString text(cursor->GetPendingWarningText());
	cursor->SetPendingWarning(-1, "");
	if (listener->ShouldBreakOnWarnings())
		Stop(cursor, warningNode, true, text.Get());
}
