#include "inertsteps.h"

void RebuildScenesZCDListFile() {}
void AddDependentMaterialFiles(CUtlVector<CUtlString>& /*list*/) {}
void AddDependentParticleFiles(CUtlVector<CUtlString>& /*list*/) {}
bool GetDependentAssetsZmt(const char* /*materialPath*/, int /*changelist*/) { return false; }
void RebuildParticleNameRemapTable(const CUtlVector<CUtlString>& /*particleFiles*/) {}
void FreeParticleNameLists() {}
bool IsMaterialConverted(const char* /*path*/) { return false; }
void LoadMaterialCache() {}
void SaveMaterialCache() {}
int GetUnknownQuarn1ShaderCount() { return 0; }
int GetUniqueQuarn1ShaderCount() { return 0; }
void LoadSpriteSheetCache() {}
void SaveSpriteSheetCache() {}
void PrintParticleShaderReport() {}
