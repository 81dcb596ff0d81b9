// Old texture files as the importer meets them: where a texture's old file lies, texture settings from its header,
// and source images rebuilt from its pixels when no source art exists.
#pragma once

#include <plinth0/utlstring.h>

// "materials/" + textureName with the extension ".ztf", separators turned into backslashes, doubled ones collapsed.
CUtlString GetZTFPathForTexture(const char* textureName);

// True when path's extension equals extension (given without the dot), case-insensitively.
bool HasFileExtension(const char* path, const char* extension);

// Width and height of the old texture file of textureName (read whole from IMPORT_GAME).
bool GetZTFDimensions(const char* textureName, int& width, int& height);

// Reads the header of the old file ztfPath (a path of the file system, no search path) and writes newImage's
// ".txt" settings with the clamp and normal-map keys it implies. False when the file cannot be read.
bool CreateTextureSettingsFromLegacyZTF(const CUtlString& ztfPath, const CUtlString& newImage);

// Writes source images of the top level of every frame, face and slice of the old file ztfPath (relative to
// IMPORT_GAME) into EXPORT_CONTENT: TGA, or PFM for half-float textures, plus a sprite sheet for animated ones.
// newImage: on entry the planned source image, on success the path the material is to use. ztfFullPath receives
// the old file's absolute path.
bool ConvertZTFtoSources(CUtlString& newImage, const char* ztfPath, CUtlString& ztfFullPath);
// ConvertZTFtoSources for the old file of textureName (GetZTFPathForTexture).
bool ConvertTextureZTFtoSources(CUtlString& newImage, const char* textureName, CUtlString& ztfFullPath);
