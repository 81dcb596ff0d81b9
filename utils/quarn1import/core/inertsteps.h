// Steps of the import that belong to later subsystems (material, texture, particle and scene conversion, tool
// materials). Until those land, each is a no-op that reports success or an empty result, so the driver runs its
// full course; each is replaced by the real step when its subsystem arrives.
#pragma once

// The texture bookkeeping and the unknown-settings report are real steps of the importer library.
#include <quarn1importlib/texturebookkeeping.h>
#include <quarn1importlib/texturesettings.h>

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

void RebuildScenesZCDListFile();
void AddDependentMaterialFiles(CUtlVector<CUtlString>& list);
void AddDependentParticleFiles(CUtlVector<CUtlString>& list);
// Whether a material's textures changed after the changelist.
bool GetDependentAssetsZmt(const char* materialPath, int changelist);
void RebuildParticleNameRemapTable(const CUtlVector<CUtlString>& particleFiles);
void FreeParticleNameLists();
bool IsMaterialConverted(const char* path);
void LoadMaterialCache();
void SaveMaterialCache();
// Unknown old shaders met by the material conversion, and every old shader met (for -shaderlist).
int GetUnknownQuarn1ShaderCount();
int GetUniqueQuarn1ShaderCount();
void LoadSpriteSheetCache();
void SaveSpriteSheetCache();
void PrintParticleShaderReport();
