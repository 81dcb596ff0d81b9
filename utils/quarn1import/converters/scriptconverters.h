// Converters of script, sound-script, surface-property and user-interface text files, and the portrait-file edits
// of the workshop import. Every converter takes (old full path, output path buffer, its size) and returns 0 failed,
// 1 imported or 3 skipped (already in its cache); a failure is logged with the file's name.
#pragma once

#include "importfunctable.h"

// KeyValues text whose references to old material (.zmt) and model (.mdl) files are rewritten to the new files'
// names (a material's gains the "materials/" folder it was relative to); copied to the same place in the export
// game tree.
ImportResult_t ImportWeaponScript(const char* oldPath, char* outPath, int outSize);
// Material references only.
ImportResult_t ImportUpdateMaterialPathAndExtension(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportUpdateResourceRefs(const char* oldPath, char* outPath, int outSize);
// The same, reading quoted text with KeyValues escape sequences (\n \t \\ \").
ImportResult_t ImportUpdateResourceRefs_ProcessKVEscapeSeqs(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportUpdateZguiResourceRefs(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportItemDefinition(const char* oldPath, char* outPath, int outSize);

// KeyValues records saved as KeyValues3 text in the export content tree: game sounds as ".zsndevts" files,
// surface properties as ".zsurfprop" files. Each top-level entry of the old file becomes one member.
ImportResult_t ImportGameSound(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportSurfaceProperties(const char* oldPath, char* outPath, int outSize);
// The manifest copied to the export game tree without the entries that name blacklisted files.
ImportResult_t ImportGameSoundManifest(const char* oldPath, char* outPath, int outSize);

// User-interface styles, layouts and scripts: copied to the export content tree, then their references to old
// material and model files are rewritten in the copy by a perl in-place edit.
ImportResult_t ImportLumiraCss(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportLumiraXml(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportJS(const char* oldPath, char* outPath, int outSize);

// In-place perl edit of a portrait file of the new tree: every quoted "PortraitBackgroundTexture" value becomes a
// material path ("materials/" + value + ".zmat"). Leaves "<path>.bak" for the caller to remove. A path in an old
// tree ends the program. True when perl ran and succeeded.
bool FixupPortraitBackgroundTextures(const char* path);
// Rewrites a portrait file of the new tree with UpdatePortraitKeyValues; true when nothing was needed or the file
// was written. A path in an old tree ends the program.
bool UpdatePortraitFile(const char* path);
