// Soundscape scripts, converted by the perl script that ships beside the program.
#pragma once

#include "importfunctable.h"

// The script's name; it is looked for in the EXECUTABLE_PATH search path (the program's folder and the one above).
#define IMPORT_SOUNDSCAPES_SCRIPT "importsoundscapes.pl"

// Runs "perl <script> <old soundscape file> <file to write>" from an argument vector; the new text the script writes
// goes to the same place in the export game tree through the depot. 3 when the script cache holds the file already,
// or when -use_soundscape_manifest is given and scripts/soundscapes_manifest.txt of the old game does not list it;
// 0 with a message naming the file (and, for a missing script, every path it was looked for at) on any failure.
ImportResult_t ImportSoundscape(const char* oldPath, char* outPath, int outSize);
