// What the texture processing did with each texture: old source images used and already copied, textures made
// without a source, old compiled textures that were missing, and the record of new textures (kept across runs in
// "converteddesttexturestemp.txt" when caches are reused).
#pragma once

void RecordOriginalArt(const char* path);
void RecordCopiedArt(const char* path);
void RecordTextureWithoutSource(const char* path);
void RecordMissingZTF(const char* path);
// True when the old compiled texture ztfPath is on "IMPORT_GAME"; otherwise the texture processing's warning names
// it (in red) and it is recorded as missing.
bool ProcessTextureFindsZTF(const char* ztfPath);

// Copies the layered (PSD) originals that were used but not copied into the new content tree and lists the textures
// without source. Empties the original and copied sets. False when a copy failed.
bool AddMissingSourceArt();
void ReportMissingZTFs();

// Nothing happens, and lookups fail, until LoadConvertedDestTextures has created the record. The first record of a
// texture wins.
void RecordConvertedDestTexture(const char* path, bool wroteSolidColor, const float color[4]);
bool LookupConvertedDestTexture(const char* path, bool& wroteSolidColor, float color[4]);
void LoadConvertedDestTextures();
void SaveConvertedDestTextures();
void FreeConvertedDestTextures();

// Empties the four sets (a new run in one process, tests).
void ResetTextureBookkeeping();
