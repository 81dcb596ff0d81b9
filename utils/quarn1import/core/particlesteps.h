// The importer's particle steps: the particle-file converters, the remap-table rebuild, the files a leafiest mod's
// materials pull in, and the shader report.
#pragma once

#include "importfunctable.h"

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

ImportResult_t ImportPCFtoZPCF(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportPCFForPeerMod(const char* oldPath, char* outPath, int outSize);
void RebuildParticleNameRemapTable(const CUtlVector<CUtlString>& particleFiles);
void AddDependentParticleFiles(CUtlVector<CUtlString>& list);
// The particle files met by AddDependentParticleFiles, and the systems the peer mod took from them.
CUtlVector<CUtlString>& GetParticleNameList(int which);
void FreeParticleNameLists();
void PrintParticleShaderReport();
