// The populate operations of the runtime's class-description records.
#pragma once

// Declares the functions that each fill in one game-data class of the runtime. The record table
// stores their addresses next to class names, and FindOrAddPulseGameDataClass passes the matching
// one to GameData::FindOrAddClass through a callback. They all share one signature because they go
// into the same function-pointer field, so a new one needs that signature and a record of its own
// before a lookup by name can reach it.
class CGameDataClass;

void PopulateBaseDomain(CGameDataClass* gameDataClass);

void PopulateCellBase(CGameDataClass* gameDataClass);
void PopulateCellBaseFlow(CGameDataClass* gameDataClass);
void PopulateCellBaseValue(CGameDataClass* gameDataClass);
void PopulateCellBaseRequirement(CGameDataClass* gameDataClass);
void PopulateCellBaseYieldingInflow(CGameDataClass* gameDataClass);
void PopulateCellBaseLerp(CGameDataClass* gameDataClass);
void PopulateCellWait(CGameDataClass* gameDataClass);
void PopulateCellRandomInt(CGameDataClass* gameDataClass);
void PopulateCellRandomFloat(CGameDataClass* gameDataClass);
void PopulateCellInlineNodeSkipSelector(CGameDataClass* gameDataClass);
void PopulateCellLimitCount(CGameDataClass* gameDataClass);
void PopulateCellPickBestOutflowSelector(CGameDataClass* gameDataClass);
void PopulateCellCurve(CGameDataClass* gameDataClass);
void PopulateCellGradient(CGameDataClass* gameDataClass);
void PopulateCellIntervalTimer(CGameDataClass* gameDataClass);
void PopulateCellBaseState(CGameDataClass* gameDataClass);
void PopulateCellBooleanSwitchState(CGameDataClass* gameDataClass);
void PopulateCellWaitForObservable(CGameDataClass* gameDataClass);
void PopulateCellWaitForCursorsWithTagBase(CGameDataClass* gameDataClass);
void PopulateCellWaitForCursorsWithTag(CGameDataClass* gameDataClass);
void PopulateCellCursorQueue(CGameDataClass* gameDataClass);
