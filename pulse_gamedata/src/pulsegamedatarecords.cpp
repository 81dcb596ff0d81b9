// The class-description records of the Pulse runtime, linked in start-up order (head insertion: the list reads
// newest first).
#include <pulse_gamedata/pulsegamedatadesc.h>

#include "pulsegamedatapopulates.h"

#include <pulse_runtime_lib/pulsecursorfuncs.h>

#include <mutex>

namespace
{
PulseClassDescRegistration_t s_Records[] = {
	// The cell base classes and the base cells.
	{nullptr, "CPulseCell_Base", &PopulateCellBase},
	{nullptr, "CPulseCell_BaseFlow", &PopulateCellBaseFlow},
	{nullptr, "CPulseCell_BaseValue", &PopulateCellBaseValue},
	{nullptr, "CPulseCell_BaseRequirement", &PopulateCellBaseRequirement},
	{nullptr, "CPulseCell_BaseYieldingInflow", &PopulateCellBaseYieldingInflow},
	{nullptr, "CPulseCell_BaseLerp", &PopulateCellBaseLerp},
	{nullptr, "CPulseCell_Inflow_Wait", &PopulateCellWait},
	{nullptr, "CPulseCell_Value_RandomInt", &PopulateCellRandomInt},
	{nullptr, "CPulseCell_Value_RandomFloat", &PopulateCellRandomFloat},
	{nullptr, "CPulseCell_InlineNodeSkipSelector", &PopulateCellInlineNodeSkipSelector},
	{nullptr, "CPulseCell_LimitCount", &PopulateCellLimitCount},
	{nullptr, "CPulseCell_PickBestOutflowSelector", &PopulateCellPickBestOutflowSelector},
	// The runtime's start-up records.
	{nullptr, "BaseDomain", &PopulateBaseDomain},
	{nullptr, "CPulseCell_Value_Curve", &PopulateCellCurve},
	{nullptr, "CPulseCell_Value_Gradient", &PopulateCellGradient},
	{nullptr, "CPulseCell_IntervalTimer", &PopulateCellIntervalTimer},
	{nullptr, "CPulseCell_BaseState", &PopulateCellBaseState},
	{nullptr, "CPulseCell_BooleanSwitchState", &PopulateCellBooleanSwitchState},
	{nullptr, "CPulseCell_WaitForObservable", &PopulateCellWaitForObservable},
	{nullptr, "CPulseCell_CursorQueue", &PopulateCellCursorQueue},
	{nullptr, "CPulseCell_WaitForCursorsWithTag", &PopulateCellWaitForCursorsWithTag},
	{nullptr, "CPulseCell_WaitForCursorsWithTagBase", &PopulateCellWaitForCursorsWithTagBase},
};
} // namespace

void LinkPulseGameDataDescriptions()
{
	static std::once_flag s_Once;
	std::call_once(s_Once, [] {
		// The descriptions name the cells' binding classes and schema classes: make sure they are registered.
		LinkPulseBaseCells();
		for (PulseClassDescRegistration_t& record : s_Records)
			LinkPulseClassDescRegistration(&record);
	});
}
