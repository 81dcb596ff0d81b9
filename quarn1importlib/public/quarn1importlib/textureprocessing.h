// One texture reference of an old material into a texture of the new content tree: source art copied, or an 8-bit
// image (from the source art or rebuilt from the old texture file) written as TGA after channel operations, with
// its texture settings; single-colour textures become a colour in the material.
#pragma once

#include <quarn1importlib/materialtypes.h>

#include <string>

class KeyValues;
struct ByteBitmap_t;
struct FloatBitMap_t;
class CUtlString;

// True when the key was written (or, under -allowmissingtextures, left out on purpose). singleColor and color may be
// null; on a single-colour texture the key receives the colour text and color its r, g, b, a in 0..1.
bool ProcessTexture(const char* oldName, KeyValues* newMaterial, const char* suffix, const char* keyName, int32 options,
                    int32 colorSpace, const MaterialSubrect_t& subrect, const char* firstEnding,
                    const char* secondEnding, bool* singleColor = nullptr, float* color = nullptr);

// The fallback texture "lights/white.tga" of a material whose base texture did not convert, into keyName: from the
// old content tree like any texture, or, when the old trees lack it, from the file the old-game sync would have copied
// there, the quarn 2 core's "materials/lights/white_color.tga". False when neither is there.
bool ProcessFallbackTexture(KeyValues* newMaterial, const char* suffix, const char* keyName,
                            const MaterialSubrect_t& subrect);

// "materials/<name>" without its extension and the endings, the suffix placed, through the naming rules, ".tga",
// '/' separators.
std::string GetImportedTextureName(const char* oldName, const char* suffix, const char* firstEnding,
                                   const char* secondEnding);

// A horizontal 4 x 3 cross of one square image (all six faces) or six face images, or a cross as it is.
bool AssembleCubeMapCross(const char* oldName, FloatBitMap_t& cross, CUtlString& sourcePath);

// Sprite-sheet textures (HasSheetSource) go through ImportSheetTexture: particlematerials.h.

// Pixel steps of the texture processing, on RGBA8888 (or RGB888 where noted) images in place.
bool InvertAlpha(ByteBitmap_t& image);
bool ConvertSSBumpToNormal(ByteBitmap_t& image);
bool CopyChannelToGrey(ByteBitmap_t& image, int channel); // 3: alpha (RGBA8888 only), else r, g or b
bool ConvertColorSpace(ByteBitmap_t& image, int32 colorSpace);
// The single-colour test; the colour is r, g, b, a of the first pixel in 0..1 (a 0 without alpha).
bool IsSingleColorImage(ByteBitmap_t& image, bool nearlyWhiteIsWhite, float color[4]);
