/*
 * Shared steps around a converter's own text work: look the old file up in a cache, name the new
 * file, write it and record the import. The target path that NameNewFile fills in is what
 * WriteNewFile and FinishImport take, so naming comes first. Failures are logged here with the
 * converter's name, and the caller only has to pass the result on.
 */
#include "scriptconvertersteps.h"

#include "importerlogging.h"
#include "textconvertercopy.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

namespace scriptconv
{
bool IsAlreadyConverted(CImportedFileCache& cache, const char* converter, const char* oldPath, char* outPath,
                        int outSize)
{
	// Cleared before the lookup, so an already converted file leaves no stale path in the caller's
	// buffer.
	textconv::ClearOutPath(outPath, outSize);
	if (!cache.Contains(oldPath, true))
		return false;
	if (IsVerbose())
		Log_Msg(LOG_QUARN1IMPORT, "\t%s: \"%s\" is already converted (%s)\n", converter, CDisplayPath(oldPath).Get(),
		        cache.GetFileName());
	return true;
}

ImportResult_t ReportFailure(const char* converter, const char* reason, const char* oldPath)
{
	textconv::ReportConversionFailure(converter, "%s \"%s\"\n", reason, CDisplayPath(oldPath).Get());
	return IMPORT_RESULT_FAILED;
}

bool NameNewFile(const char* converter, const char* oldPath, const char* targetPathID, const char* extension,
                 int outSize, CBufferString& target)
{
	// The relative path is not used further; the call only establishes that the old file lies
	// under IMPORT_GAME.
	CBufferString relative;
	if (!Z_IsAbsolutePath(oldPath) || !g_pFullFileSystem ||
	    !g_pFullFileSystem->FullPathToRelativePathEx(oldPath, "IMPORT_GAME", relative))
	{
		ReportFailure(converter, "not a file of the old game tree (IMPORT_GAME):", oldPath);
		return false;
	}
	CBufferString folders;
	// Tested apart from the naming below, so a search path without a folder gets a message that
	// names it.
	if (!g_pFullFileSystem->GetSearchPath(targetPathID, false, &folders, 1) || folders.IsEmpty())
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
		                  "\t%s: the search path %s has no folder to write \"%s\" to\n", converter, targetPathID,
		                  CDisplayPath(oldPath).Get());
		return false;
	}
	if (!GenerateQuarn2Filename(oldPath, "IMPORT_GAME", targetPathID, extension, target) || target.IsEmpty())
	{
		ReportFailure(converter, "cannot name the new file for", oldPath);
		return false;
	}
	// Before anything is made for it: no folder may appear in an old tree either.
	RefuseQuarn1Modification(target.Get());
	// The driver keeps the output path the converter hands back; a path cut to fit would name another file
	// (a caller without a buffer wants no path back).
	if (outSize > 0 && target.Length() >= outSize)
	{
		textconv::ReportConversionFailure(converter, "the new path of \"%s\" is longer than %d characters: %s\n",
		                                  CDisplayPath(oldPath).Get(), outSize - 1, CDisplayPath(target.Get()).Get());
		return false;
	}
	return true;
}

bool WriteNewFile(const char* converter, const char* oldPath, const char* target, const char* targetPathID,
                  CUtlBuffer& contents)
{
	if (WriteFileAndEditAddToPerforce(target, targetPathID, contents, oldPath, true, false))
		return true;
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, "\t%s: cannot write \"%s\" (from \"%s\")\n",
	                  converter, CDisplayPath(target).Get(), CDisplayPath(oldPath).Get());
	return false;
}

CBufferString StoredPath(const char* path)
{
	// When the case on disk cannot be determined, the path is handed back as it was given.
	CBufferString stored;
	if (!Z_DetermineCorrectFileCase(path, stored))
		stored.Set(path);
	return stored;
}

ImportResult_t FinishImport(CImportedFileCache& cache, const char* oldPath, const char* target, char* outPath,
                            int outSize)
{
	// Call this only after the write succeeded: the old path enters the cache that
	// IsAlreadyConverted asks, and an entry for a failed write could make a later import skip the
	// file.
	cache.AddFile(oldPath);
	textconv::PutOutPath(StoredPath(target).Get(), outPath, outSize);
	return IMPORT_RESULT_IMPORTED;
}
} // namespace scriptconv
