// Rewriting of file references and colours inside an old entity block, in place: models, materials and textures,
// sounds, particle systems, and byte colours. Each rule edits one key or a whole block of the parsed old map text.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CReferencedFileIndex;

class KeyValues;

// A file reference taken from map data that must not reach a path: absolute, a drive, or a ".." component.
bool IsRefusedMapDataPath(const char* path);
// Logs that the key's path was refused, naming the entity block (class, target name and id when it has them).
void WarnRefusedMapDataPath(KeyValues* entity, const char* key, const char* path);

// "model": the value with the extension ".zmdl", in lower case; an old model that is not already a new one is added
// once (exact text) to referencedModels (through index, when given, which then covers that list).
void ConvertModelReference(KeyValues* block, const char* key, CUtlVector<CUtlString>& referencedModels,
	CReferencedFileIndex* index = nullptr);
// A material or texture key becomes "materials/" + the value with newExtension ("zmat" or "ztex"), in lower case;
// the old file ("zmt" when it had no extension) is added once to referencedMaterials (through index, as above).
// Whole numbers and values that already have the extension stay.
void ConvertResourceKey(KeyValues* block, const char* key, const char* newExtension,
	CUtlVector<CUtlString>& referencedMaterials, CReferencedFileIndex* index = nullptr);
// Every value of the block that is a sound path (a ".wav" or ".mp3" file behind its optional flag characters), and
// the parameter field of every connection value, recursively: "sounds/" + the path with ".zsnd", flags kept.
void ConvertSoundReferences(KeyValues* block);
// The new sound path of one value; false (out untouched) when the value is no sound path. outSize at least 260.
bool ConvertSoundPath(const char* value, char* out, int outSize);
// A particle system key the name remap tables know becomes its new ".zpcf" file.
void ConvertParticleReference(KeyValues* block, const char* key);
// "effect_name" as a particle reference; a block without "start_active" gets 0.
void ConvertParticleSystemKeys(KeyValues* block);
// An old byte colour taken as linear and written with the sRGB curve; alpha stays.
void ConvertColorKey(KeyValues* block, const char* key);
