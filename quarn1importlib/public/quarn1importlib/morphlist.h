// The list of new materials built with morph support ("morph_zmat_list.txt" in the export content tree, read once
// per run), and the sizes of old textures the particle importer and the map converter ask for.
#pragma once

class KeyValues;

bool LoadMorphList();
bool IsInMorphList(const char* newMaterialPath);
void AddToMorphList(const char* newMaterialPath, const char* shaderName, bool save);
// Forgets the list so the next question reads the file again (tests, a second run in one process).
void FreeMorphList();

// The size of the texture a key of the material names (false, silently, when the key is absent).
bool GetZTFDimensions(const char* keyName, KeyValues* material, int& width, int& height);
// The size of the first of the material's flow, base, envmap-mask, bump, du/dv and normal maps that can be read;
// 16 x 16 when the material cannot be read, 64 x 64 when none of its textures can.
bool GetMappingDimensionsForZMT(const char* materialPath, int& width, int& height);
