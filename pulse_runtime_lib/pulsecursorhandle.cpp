// Resolving a cursor handle: the live instance through the Pulse system, then its suspended cursor of that id,
// only while the cursor still waits under the handle's token. (Kept apart: the graph instance supplies
// GetPulseCursorInstance.)
#include <pulse_runtime_lib/pulsecursor.h>

CPulseExecCursor* PulseCursorHandle::ResolveCursor() const
{
	CBasePulseGraphInstance* found = m_hGraph.Resolve();
	IPulseCursorInstance* instance = found ? GetPulseCursorInstance(found) : nullptr;
	CPulseExecCursor* cursor = instance ? instance->FindSuspendedCursor(m_nCursorID) : nullptr;
	if (!cursor || cursor->GetYieldToken().m_Value != m_nYieldToken.m_Value)
		return nullptr;
	return cursor;
}
