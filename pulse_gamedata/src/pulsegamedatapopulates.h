// The populate operations of the runtime's class-description records.
#pragma once

class CGameDataClass;

void PopulateBaseDomain(CGameDataClass* gameDataClass);
