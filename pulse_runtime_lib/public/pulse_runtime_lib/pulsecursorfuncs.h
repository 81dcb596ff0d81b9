// Graph-callable functions that work on cursors: tag the running cursor, test tags, remove a tag, cancel other
// cursors by tag or all of them, end the running cursor as Canceled or Failed.
#pragma once

#include <pulse_runtime_lib/pulseids.h>

class CPulseVariant;
class IPulseHost_Cursor;

class CPulseCursorFuncs
{
public:
	static void TagCursor(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value, bool inherit);
	static bool CursorHasTag(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value);
	static bool AnyOtherCursorsHaveTag(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value);
	static void KillCursorsWithTag(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value,
		PulseCursorCancelPriority_t priority);
	static void KillAllOtherCursors(IPulseHost_Cursor* cursor, PulseCursorCancelPriority_t priority);
	static void RemoveTagFromCursor(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value);
	static void KillThisCursorAndCancel(IPulseHost_Cursor* cursor);
	static void KillThisCursorAndFail(IPulseHost_Cursor* cursor);
};

// Links the runtime's own cells and libraries (entry points, waits, cycles, steps, external calls, requirements
// and selectors, cursor functions) into the schema and binding registries. Their registration units live in a
// static library, so a program that loads graphs naming them calls this once at start-up (instances call it too).
void LinkPulseBaseCells();
