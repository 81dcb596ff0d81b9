// The conversion of one old material file (".zmt") into a new material (".zmat"): patch, subrect and fallback
// materials resolved, the new shader chosen (whitelist first, then per target game), the shader's populate step and
// the common texture steps run, the result written through revision control and remembered in the material cache.
#pragma once

#include <map>
#include <string>

class CUtlString;
class KeyValues;
struct MaterialSubrect_t;

// Read by its token: materials that end with the error shader are skipped, and the driver's automatic blacklisting
// drops materials without a new shader from the file list.
#define QUARN1IMPORT_SKIP_ERROR_MATERIALS_SWITCH "-skiperrormaterials"

// oldPath: relative to the old game tree. skipped (may be null): set when nothing was converted on purpose (already
// converted, -shaderlist, an unknown or blacklisted shader, a render-target base texture, the error-shader refusal).
// False when the material failed.
bool ConvertZMTtoZMAT(CUtlString& newPath, const char* oldPath, bool uiMaterial, bool morphRequest, bool* skipped);

// Takes ownership of oldMaterial. Null when nothing is to be written: skipped is set for a skip, result is false for a
// failure (a missing include or subrect file, a shader step not yet available). result is also false when a populate
// step failed and the material got the error shader.
KeyValues* PopulateMaterialForShader(const char* oldPath, KeyValues* oldMaterial, bool uiMaterial, bool morphSupported,
                                     bool& result, bool* skipped = nullptr);

// The new shader for an old material, null when there is none.
const char* GetQuarn2ShaderName(const char* oldPath, KeyValues* oldMaterial, bool uiMaterial);
// The importer driver's name for the same choice.
inline const char* ChooseZmatShader(const char* oldPath, KeyValues* oldMaterial, bool uiMaterial)
{
	return GetQuarn2ShaderName(oldPath, oldMaterial, uiMaterial);
}

// Patch materials: the included file with the patch's "insert" keys. Null (after a message) when it cannot be had.
KeyValues* ProcessIncludes(KeyValues* material);
// Subrect materials: the material they name, with the rectangle. Null (after a message) when it cannot be loaded.
KeyValues* ProcessSubrect(KeyValues* material, MaterialSubrect_t& subrect);
KeyValues* FindFallbackMaterial(KeyValues* material);
// The whitelisted shader of oldPath, or null.
const char* LoadWhitelist(const char* oldPath);

// The material cache ("convertedzmtstemp.txt") asked in the forced form.
bool IsMaterialConverted(const char* oldPath);

// Old shader name -> materials: skipped for an unknown shader, and met under -shaderlist.
const std::map<std::string, int>& UnknownShaderTable();
const std::map<std::string, int>& ShaderUseTable();

// Back to the start of a run: tallies emptied, whitelist, morph list and settings file forgotten.
void ResetMaterialConversionState();
