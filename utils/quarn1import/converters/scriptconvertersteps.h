// Steps every script converter shares: the cache test, reading the old file, naming and writing the new one through
// the depot, and the report of a failure with the file's name.
#pragma once

#include "importfunctable.h"

#include <plinth0/platform.h>

class CBufferString;
class CImportedFileCache;
class CUtlBuffer;

namespace scriptconv
{
// Empties the output buffer; true when the cache already holds the old file (the converter then skips it).
bool IsAlreadyConverted(CImportedFileCache& cache, const char* converter, const char* oldPath, char* outPath,
                        int outSize);
// Logs "\t<converter>: <reason> \"<old path>\"" as a red warning on the importer's channel; returns 0 (failed).
ImportResult_t ReportFailure(const char* converter, const char* reason, const char* oldPath);
// The new file's path for an old file of IMPORT_GAME: the same place below targetPathID, named by the path mapping,
// with extension in place of the old one (null keeps it). False (reported) when the old file is not in the old game
// tree or the new path would not fit an output buffer of outSize (0: none); a target in an old tree ends the program.
// The depot step that writes the file makes its folder.
bool NameNewFile(const char* converter, const char* oldPath, const char* targetPathID, const char* extension,
                 int outSize, CBufferString& target);
// Writes contents to target and opens it for add or edit, with the old file as its origin.
bool WriteNewFile(const char* converter, const char* oldPath, const char* target, const char* targetPathID,
                  CUtlBuffer& contents);
// The path of an existing file as stored on disk (the mapping names new files in lower case and with either
// separator); the path as given when it cannot be resolved.
CBufferString StoredPath(const char* path);
// Records the old file in the cache and the new file's stored path in the output buffer; returns 1 (imported).
ImportResult_t FinishImport(CImportedFileCache& cache, const char* oldPath, const char* target, char* outPath,
                            int outSize);
} // namespace scriptconv
