// The graph editor's descriptions of the smart-prop Pulse domain and its cells, as class-description records.
#pragma once

class CGameDataClass;

// Links the unit's records into the class-description list (idempotent); readers of the list call it first.
void LinkSmartPropGameDataDescriptions();

// The populate steps, callable on their own.
void PopulateSmartPropEvalDomain(CGameDataClass* gameDataClass);
