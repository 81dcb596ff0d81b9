// The graph editor's descriptions of the smart-prop cells that pick, publish handles and place along paths:
// Select Single Child, Choice Weight, Create Locator, Create Rotator, Create Sizer, Place On Path and Valid Path
// Positions. They describe the cells by name: the unit that declares the cells links them before reading.
#pragma once

class CGameDataClass;

// Links the records into the class-description list (idempotent).
void LinkSmartPropPickAndPlaceDescriptions();

void PopulateSmartPropPickOneSelector(CGameDataClass* gameDataClass);
void PopulateSmartPropSelectionChoiceWeight(CGameDataClass* gameDataClass);
void PopulateSmartPropCreateLocator(CGameDataClass* gameDataClass);
void PopulateSmartPropCreateRotator(CGameDataClass* gameDataClass);
void PopulateSmartPropCreateSizer(CGameDataClass* gameDataClass);
void PopulateSmartPropPlaceOnPath(CGameDataClass* gameDataClass);
void PopulateSmartPropCriteriaPathPosition(CGameDataClass* gameDataClass);
void PopulateSmartPropBaseQueryableFlow(CGameDataClass* gameDataClass);
