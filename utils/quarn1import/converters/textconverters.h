// Converters of copied and renamed game files, sounds, fonts and localization text. Each has the converter
// signature of the table: (old full path, output path buffer, its size) -> 0 failed, 1 imported, 3 skipped.
#pragma once

#include "importfunctable.h"

// wav and mp3 files from IMPORT_GAME to EXPORT_CONTENT (sound\ becomes sounds\ on the way).
ImportResult_t ImportSoundFile(const char* oldPath, char* outPath, int outSize);
// Close-caption files (.dat, .txt) from IMPORT_GAME to EXPORT_GAME; skipped when the close-caption cache has them.
ImportResult_t ImportCloseCaptionFile(const char* oldPath, char* outPath, int outSize);
// The addon list file from IMPORT_GAME to EXPORT_GAME.
ImportResult_t ImportAddonFile(const char* oldPath, char* outPath, int outSize);
// A game file whose name begins with the old mod's name, copied to EXPORT_GAME with that prefix replaced by the new
// mod's name.
ImportResult_t ImportRemapFileModName(const char* oldPath, char* outPath, int outSize);
// Copies a file from the search path named by its "integ" rule's "src" key to the one named by its "dest" key.
ImportResult_t ImportInteg(const char* oldPath, char* outPath, int outSize);
// Phoneme, map overview, cloth and game event files: copied from IMPORT_GAME to EXPORT_GAME.
ImportResult_t ImportPhonemesFile(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportOverviewFile(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportClothFile(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportGameEvents(const char* oldPath, char* outPath, int outSize);
// TrueType fonts from IMPORT_GAME to EXPORT_CONTENT, where the resource compiler builds font resources from them.
ImportResult_t ImportLumiraZFont(const char* oldPath, char* outPath, int outSize);
// The English localization file, to EXPORT_GAME with the tokens of the settings block ORRA_ENGLISH_TOKENS_BLOCK
// that it does not define yet added to its "Tokens" block.
ImportResult_t ImportOrraEnglish(const char* oldPath, char* outPath, int outSize);
// Localization files, to EXPORT_GAME with every key-binding placeholder %command% of a token's text rewritten
// as {binding:command}.
ImportResult_t ImportBrixLocalization(const char* oldPath, char* outPath, int outSize);

// The block of "quarn1import_settings.txt" (GAME) whose key/value pairs ImportOrraEnglish adds as tokens.
#define ORRA_ENGLISH_TOKENS_BLOCK "OrraEnglishTokens"
