// The importer driver's steps around the material conversion: dependent materials of a peer mod, materials whose
// textures changed, and the shader tallies of the summary.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// A catch-all run into a peer mod: appends the base mod's materials whose old textures the leafiest mod overrides
// (not already listed). With blacklist the collected files go through the blacklist first.
void AddDependentMaterialFiles(CUtlVector<CUtlString>& list, bool blacklist = false);
// True when an old texture the material (full path) names changed after the changelist.
bool GetDependentAssetsZmt(const char* materialPath, int changelist);
// The unknown-shader tally, and under -shaderlist the shader-use tally, as the summary prints them.
void PrintShaderTallies(bool shaderList);
