// Source images of old textures: where the image a texture was compiled from lies in the old content tree, how it
// is loaded, and whether it must not be used (the content blacklist, or a depot that stores it as text).
#pragma once

#include <bitmap/imageformat.h>

class CUtlString;
struct ByteBitmap_t;

// Every separator becomes a backslash and doubled separators collapse, in place.
void FixTexturePathSeparators(char* path);

// True when the image must not be used: listed in the "contentblacklist" block of quarn1import_blacklist.txt
// (GAME path, read once per run), or a TGA / PSD that the depot stores with the text file type.
bool IsContentBlacklisted(const char* path);
// Forgets the content blacklist, so the next question reads the file again (tests, a new run in one process).
void FreeContentBlacklist();

// The absolute path ('/' separators, letter case as stored) of the first usable of materialsrc\<name>.tga, .psd
// and .png in IMPORT_CONTENT.
bool FindSourceImageForTexture(const char* textureName, CUtlString& fullPath);
// Loads the first usable TGA, else PSD candidate as RGBA8888; a candidate that fails to decode gives way to the
// next kind. fullPath: the absolute path of the image loaded.
bool LoadSourceImageForTexture(ByteBitmap_t& image, const char* textureName, CUtlString& fullPath);
// Reads a TGA (path in pathID) into image in the given format, corrected to the target gamma.
bool LoadTGAIntoBitmap(const char* path, const char* pathID, ByteBitmap_t& image, ImageFormat format, float gamma);
