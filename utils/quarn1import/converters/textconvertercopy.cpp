/*
 * Brings one old file into the new tree, either as a plain depot copy or as contents a converter
 * has already produced. Both routes empty the caller's output path, let MakeTargetPath derive and
 * check the target, and pass the file to the depot. Once that succeeds they record the old file in
 * the job's cache and return the target path. Only the copying route tests the cache itself; a
 * converter that writes its own contents calls IsAlreadyConverted before doing its work, as
 * ImportSoundscape does.
 */
#include "textconvertercopy.h"

#include "importerlogging.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstdarg>

namespace textconv
{
void ReportConversionFailure(const char* converter, const char* fmt, ...)
{
	CBufferString text;
	text.Format("\t%s: ", converter);
	va_list args;
	va_start(args, fmt);
	text.AppendFormatV(fmt, args);
	va_end(args);
	// The finished text goes through "%s", so a percent sign in a file name is printed and not
	// read as a format.
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, "%s", text.Get());
}

void ClearOutPath(char* outPath, int outSize)
{
	if (outPath && outSize > 0)
		outPath[0] = '\0';
}

void PutOutPath(const char* path, char* outPath, int outSize)
{
	if (outPath && outSize > 0)
		_Z_strncpy(outPath, path, outSize);
}

bool IsAlreadyConverted(const CopyJob_t& job, const char* oldPath)
{
	// A job without a cache never skips a file.
	return job.m_pCache && job.m_pCache->Contains(oldPath, true);
}

bool MakeTargetPath(const CopyJob_t& job, const char* oldPath, int outSize, CBufferString& target)
{
	if (!oldPath || !Z_IsAbsolutePath(oldPath))
	{
		ReportConversionFailure(job.m_pConverter, "needs the full path of an old file, not \"%s\"\n",
		                        CDisplayPath(oldPath ? oldPath : "").Get());
		return false;
	}
	CBufferString name;
	if (!GenerateQuarn2Filename(oldPath, job.m_pSourceID, job.m_pTargetID, nullptr, name))
	{
		ReportConversionFailure(job.m_pConverter, "\"%s\" is not below a folder of %s, so it has no place below %s\n",
		                        CDisplayPath(oldPath).Get(), job.m_pSourceID, job.m_pTargetID);
		return false;
	}
	if (job.m_pNewFileName)
	{
		// Only the new file name is named by the rules: the folder is named already, and the export folder's own
		// path must stay as it is.
		CBufferString fileName("\\");
		fileName.Append(job.m_pNewFileName);
		NormalizeQuarn2FileName(fileName, nullptr);
		// The length runs up to and including the last separator: "/new/scripts/old.txt" gives 13,
		// which keeps "/new/scripts/".
		const int folderLength = static_cast<int>(Z_UnqualifiedFileName(name.Get()) - name.Get());
		name.Truncate(folderLength);
		// The + 1 steps over the separator put in front of the name above, since the folder part
		// already ends in one.
		name.Append(fileName.Get() + 1);
	}
	// Length leaves out the terminator: with an outSize of 260, 259 characters pass and 260 are
	// refused. An outSize of 0 refuses every path, even for a caller that passes no outPath.
	if (name.Length() >= outSize)
	{
		ReportConversionFailure(job.m_pConverter, "the new path of \"%s\" is longer than %d characters: %s\n",
		                        CDisplayPath(oldPath).Get(), outSize - 1, CDisplayPath(name.Get()).Get());
		return false;
	}
	// Nothing of the old trees is ever written, whichever way the path is spelled.
	RefuseQuarn1Modification(name.Get());
	// Set only after the last check, so a refused file leaves the caller's target as it was.
	target.Set(name.Get());
	return true;
}

ImportResult_t CopyOldFile(const CopyJob_t& job, const char* oldPath, char* outPath, int outSize)
{
	ClearOutPath(outPath, outSize);
	if (IsAlreadyConverted(job, oldPath))
		return IMPORT_RESULT_SKIPPED;
	CBufferString target;
	if (!MakeTargetPath(job, oldPath, outSize, target))
		return IMPORT_RESULT_FAILED;
	// Tested ahead of the copy so that a missing old file is reported as unreadable and not as a
	// failed copy.
	if (!g_pFullFileSystem || !g_pFullFileSystem->FileExists(oldPath, nullptr))
	{
		ReportConversionFailure(job.m_pConverter, "cannot read \"%s\"\n", CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	if (!P4CopyFile(target.Get(), oldPath, true))
	{
		ReportConversionFailure(job.m_pConverter, "could not copy \"%s\" to \"%s\"\n", CDisplayPath(oldPath).Get(),
		                        CDisplayPath(target.Get()).Get());
		return IMPORT_RESULT_FAILED;
	}
	// Recorded only after the copy has succeeded; an entry made earlier would let a later call
	// skip a file that never arrived.
	if (job.m_pCache)
		job.m_pCache->AddFile(oldPath);
	PutOutPath(target.Get(), outPath, outSize);
	return IMPORT_RESULT_IMPORTED;
}

bool ReadOldFile(const char* converter, const char* oldPath, CUtlBuffer& contents)
{
	if (g_pFullFileSystem && g_pFullFileSystem->ReadFile(oldPath, nullptr, contents))
		return true;
	ReportConversionFailure(converter, "cannot read \"%s\"\n", CDisplayPath(oldPath).Get());
	return false;
}

ImportResult_t WriteConvertedFile(const CopyJob_t& job, const char* oldPath, CUtlBuffer& contents, char* outPath,
                                  int outSize)
{
	ClearOutPath(outPath, outSize);
	CBufferString target;
	if (!MakeTargetPath(job, oldPath, outSize, target))
		return IMPORT_RESULT_FAILED;
	if (!WriteFileAndEditAddToPerforceSimple(target.Get(), job.m_pTargetID, contents, oldPath))
	{
		ReportConversionFailure(job.m_pConverter, "could not write \"%s\" (converted from \"%s\")\n",
		                        CDisplayPath(target.Get()).Get(), CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	if (job.m_pCache)
		job.m_pCache->AddFile(oldPath);
	// Cannot cut the path short, because MakeTargetPath has already held it to outSize.
	PutOutPath(target.Get(), outPath, outSize);
	return IMPORT_RESULT_IMPORTED;
}
} // namespace textconv
