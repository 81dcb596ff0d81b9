/*
 * Lets tests supply the behaviour of graph-callable functions at run time, and saves and loads the
 * yield cell's integer state. Each table entry points to its own CallBody instance, which forwards
 * the call to the LibBody slot of the same number. The slots are shared by the whole process, so a
 * body stays in place until it is replaced or cleared.
 */
#include "pulsecursortestsystem.h"

#include <keyvalues3/kv3transfercontext.h>

namespace pulsetest
{
bool CTestYieldCell::SaveCursorState(CPulseExecCursor*, const void* state, CKV3TransferSaveContext* context)
{
	// A missing state is saved as -1.
	context->GetCurrentValue()->SetInt(state ? *static_cast<const int32*>(state) : -1);
	return true;
}

bool CTestYieldCell::LoadCursorState(CPulseExecCursor*, void* state, CKV3TransferLoadContext* context)
{
	if (m_bFailLoad)
		return false;
	// Without a state or a stored value, the load still succeeds and changes nothing.
	if (state && context->GetCurrentValue())
		*static_cast<int32*>(state) = int32(context->GetCurrentValue()->GetInt());
	return true;
}

LibBody_t& LibBody(int32 which)
{
	// Built on first use; which must be 0 to 3.
	static LibBody_t s_Bodies[4];
	return s_Bodies[which];
}

namespace
{
template <int N>
int32 CallBody(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* cell, void*, CPulseArgumentList* in,
	uint32, CPulseArgumentList* out)
{
	// An empty slot answers 0.
	return LibBody(N) ? LibBody(N)(cursor, cell, in, out) : 0;
}

const PulseBindingFunction_t kFunctions[] = {
	{"CTestCursorLib::Call0", "Call0", "", 0, nullptr, 0, nullptr, 0, nullptr, 1, 1, {0, 0}, 0, 0, CallBody<0>},
	{"CTestCursorLib::Call1", "Call1", "", 0, nullptr, 0, nullptr, 0, nullptr, 1, 1, {0, 0}, 0, 0, CallBody<1>},
	{"CTestCursorLib::Call2", "Call2", "", 0, nullptr, 0, nullptr, 0, nullptr, 1, 1, {0, 0}, 0, 0, CallBody<2>},
	// Needs host query 4, which no cursor or test instance answers.
	{"CTestCursorLib::Call3", "Call3", "", 0, nullptr, 0, nullptr, 0, nullptr, 1, 1, {0, 0}, 0x10, 0, CallBody<3>},
};
PulseBindingClass_t g_TestCursorLib = {nullptr, "BaseDomain", 0, 4, kFunctions, {nullptr, nullptr}, "CTestCursorLib", 0, 0};
} // namespace

void RegisterTestCursorLib()
{
	RegisterPulseBindingClass(&g_TestCursorLib);
}

void UnregisterTestCursorLib()
{
	UnregisterPulseBindingClass(&g_TestCursorLib);
}
} // namespace pulsetest
