// The editor descriptions of the smart-prop graph cells (Place In Radius, Fit on Line and its two requirements,
// Group, Smart Prop Reference). The cells and their bindings are registered by the smart-prop library; the
// descriptions find them by class name when they run.
#pragma once

class CGameDataClass;

void PopulateSmartPropPlaceInSphere(CGameDataClass* gameDataClass);
void PopulateSmartPropFitOnLine(CGameDataClass* gameDataClass);
void PopulateSmartPropSelectionEndCap(CGameDataClass* gameDataClass);
void PopulateSmartPropSelectionLinearLength(CGameDataClass* gameDataClass);
void PopulateSmartPropGroup(CGameDataClass* gameDataClass);
void PopulateSmartPropReference(CGameDataClass* gameDataClass);

// Links the class-description records of these cells (idempotent; links the runtime's own records first).
void LinkSmartPropCellDescriptions();
