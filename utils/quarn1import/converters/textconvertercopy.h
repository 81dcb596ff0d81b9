// What the copying converters share: where an old file goes in the new tree, the depot copy or write that puts it
// there, and the cache that remembers it.
#pragma once

#include "importfunctable.h"

#include <plinth0/platform.h>

class CBufferString;
class CImportedFileCache;
class CUtlBuffer;

namespace textconv
{
// How one kind of old file reaches the new tree.
struct CopyJob_t
{
	const char* m_pConverter = ""; // named in every message
	const char* m_pSourceID = "";  // search path the old file lies in
	const char* m_pTargetID = "";  // search path whose first folder receives it
	CImportedFileCache* m_pCache = nullptr;
	const char* m_pNewFileName = nullptr; // replaces the old file name; null keeps it
};

// The new file's full path for oldPath (named by the path mapping, renamed when the job says so). Refuses, with a
// message naming the file, relative paths, files outside the job's source path and targets longer than outSize
// allows. A target inside the old trees ends the program.
bool MakeTargetPath(const CopyJob_t& job, const char* oldPath, int outSize, CBufferString& target);

// Skips (3) a file the job's cache holds; otherwise copies it through the depot, records it in the cache and puts
// the target into outPath.
ImportResult_t CopyOldFile(const CopyJob_t& job, const char* oldPath, char* outPath, int outSize);

// The whole old file. False with a message naming it.
bool ReadOldFile(const char* converter, const char* oldPath, CUtlBuffer& contents);

// Writes contents as the new form of oldPath (opened for add or edit, copy origin oldPath), records oldPath in the
// job's cache and puts the target into outPath.
ImportResult_t WriteConvertedFile(const CopyJob_t& job, const char* oldPath, CUtlBuffer& contents, char* outPath,
                                  int outSize);

// True when the job's cache already holds oldPath (the force-reconversion switch makes it false).
bool IsAlreadyConverted(const CopyJob_t& job, const char* oldPath);

// A red warning "\t<converter>: <message>" on the importer's channel.
void ReportConversionFailure(const char* converter, const char* fmt, ...) PLINTH0_PRINTF(2, 3);

// Empties outPath when there is room for it.
void ClearOutPath(char* outPath, int outSize);
// Puts as much of path into outPath as fits, terminated.
void PutOutPath(const char* path, char* outPath, int outSize);
} // namespace textconv
