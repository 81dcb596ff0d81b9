// The user-interface image converters: level 0 of an old texture (".ztf") or a source image of the old content is
// written as an 8-bit RGBA PNG at the same relative path under a folder of the new mod's user-interface images.
// (old full path, output path buffer, its size) -> 0 failed, 1 imported (the PNG's full path in the buffer).
#pragma once

#include "importfunctable.h"

// Folders below EXPORT_CONTENT, one per converter.
inline constexpr const char* kLoadingScreenImageFolder = "lumira/images/loadingscreens/";
inline constexpr const char* kLumiraImageFolder = "lumira/images/";
inline constexpr const char* kOverheadMapImageFolder = "lumira/images/overheadmaps/";
inline constexpr const char* kEconImageFolder = "lumira/images/econ/";
inline constexpr const char* kLegacyUiIconFolder = "lumira/images/icons/legacy/";

ImportResult_t ImportLoadingScreen(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportLumiraImage(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportLumiraOverheadMap(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportLumiraEconImage(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportLumiraLegacyUiIcon(const char* oldPath, char* outPath, int outSize);
