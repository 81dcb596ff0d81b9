// Inert stand-ins for the material services the solid conversion calls but that are built with the compiled-map
// faces: the new material path, the texture mapping scale, and the old and new material tests. Each answers
// "nothing": the old name unchanged, a scale of one, never a shader or water match. When the real services join,
// their calls replace these and this file goes.
#pragma once

#include <plinth0/utlstring.h>

class CZMFtoZMAP;

namespace ZmfSolidPending
{
CUtlString GetNewMaterialPath(CZMFtoZMAP& conv, const char* oldMaterial);
void GetMappingScale(const char* oldMaterial, float& invWidth, float& invHeight);
bool IsOldMaterialShader(CZMFtoZMAP& conv, const char* oldMaterial, const char* shader);
bool IsLegacyWaterMaterial(const char* newMaterialPath);
} // namespace ZmfSolidPending
