#include "inertsteps.h"

void RebuildScenesZCDListFile() {}
void AddDependentParticleFiles(CUtlVector<CUtlString>& /*list*/) {}
void RebuildParticleNameRemapTable(const CUtlVector<CUtlString>& /*particleFiles*/) {}
void FreeParticleNameLists() {}
void PrintParticleShaderReport() {}
