// Breakpoints and the debugger hooks a running cursor calls while a debug listener is attached to its instance.
#pragma once

#include <plinth0/utlstring.h>

class CPulseExecCursor;
class CPulse_Chunk;
class KeyValues3;

// A breakpoint as the Pulse system keeps it (its FindBreakpoint answers one of these, or null).
struct PulseBreakpoint_t
{
	bool m_bEnabled = true;
	uint32 m_nId = 0;
	CUtlString m_Condition; // expression; empty: always stops
	CUtlString m_LogText;	// expression; non-empty: log it and never stop
};

// Before every instruction of a run: node tracking, the Pulse system's instruction hook, and stops at
// breakpoints and steps.
void PulseOnInstructionStep(CPulseExecCursor* cursor, const CPulse_Chunk* chunk, int32 index);
// After every instruction: stops for a data breakpoint or a warning the instruction raised.
void PulseCheckAfterInstruction(CPulseExecCursor* cursor);
// Evaluates an expression over the graph's variables it names; false when it does not parse or evaluate.
bool EvaluateBreakpointExpression(CPulseExecCursor* cursor, const char* text, KeyValues3& result);
