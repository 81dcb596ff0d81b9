// Converters whose new form is the old file itself, copied through the depot to the place the path mapping gives.
#include "textconverters.h"

#include "textconvertercopy.h"
#include "importerlogging.h"
#include "textfileimportmap.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cstring>

using textconv::CopyJob_t;

namespace
{
// An old game file copied into the new game tree (text the game reads) or content tree (sources to compile).
CopyJob_t CopyJob(const char* converter, const char* targetID, CImportedFileCache& cache)
{
	// Callers get the job by value and may still add fields to it before the copy, as
	// ImportRemapFileModName does with the new file name.
	CopyJob_t job;
	job.m_pConverter = converter;
	job.m_pSourceID = "IMPORT_GAME";
	job.m_pTargetID = targetID;
	// The job keeps only the cache's address, so the cache has to outlive the copy. The callers
	// here pass what the Get...Cache() functions return by reference.
	job.m_pCache = &cache;
	return job;
}

CopyJob_t GameFileJob(const char* converter, CImportedFileCache& cache)
{
	return CopyJob(converter, "EXPORT_GAME", cache);
}

// A path ID passes only if it is non-null, non-empty and the file system returns a non-empty
// folder text for it. The order of the tests matters: each pointer is checked before it is used.
bool SearchPathHasFolder(const char* pathID)
{
	CBufferString folders;
	return pathID && pathID[0] && g_pFullFileSystem && g_pFullFileSystem->GetSearchPath(pathID, false, &folders, 1) &&
	       !folders.IsEmpty();
}
} // namespace

// Sounds are sources to compile, so they go to the content tree and have a cache of their own,
// unlike the plain game files below.
ImportResult_t ImportSoundFile(const char* oldPath, char* outPath, int outSize)
{
	return textconv::CopyOldFile(CopyJob("ImportSoundFile", "EXPORT_CONTENT", GetSoundCache()), oldPath, outPath,
	                             outSize);
}

ImportResult_t ImportCloseCaptionFile(const char* oldPath, char* outPath, int outSize)
{
	return textconv::CopyOldFile(GameFileJob("ImportCloseCaptionFile", GetCloseCaptionCache()), oldPath, outPath,
	                             outSize);
}

ImportResult_t ImportAddonFile(const char* oldPath, char* outPath, int outSize)
{
	return textconv::CopyOldFile(GameFileJob("ImportAddonFile", GetIntegCache()), oldPath, outPath, outSize);
}

// The file keeps the rest of its name and only the mod prefix changes: with old mod "abc" and new
// mod "xyz", "abc_english.txt" is copied as "xyz_english.txt". The comparison ignores case, so
// "ABC_english.txt" gives the same result.
ImportResult_t ImportRemapFileModName(const char* oldPath, char* outPath, int outSize)
{
	textconv::ClearOutPath(outPath, outSize);
	const char* oldMod = GetImportModName();
	const char* newMod = GetQuarn2ModName();
	// A null path becomes an empty name, which cannot match a non-empty prefix, so it is refused
	// below and never reaches the copy.
	const char* fileName = oldPath ? Z_UnqualifiedFileName(oldPath) : "";
	const int prefixLength = static_cast<int>(std::strlen(oldMod));
	// The zero-length test comes first because a comparison of no characters succeeds for every
	// name, and the new mod's name would then be put in front of any file.
	if (prefixLength == 0 || !newMod[0] || Z_strnicmp_fast(fileName, oldMod, prefixLength) != 0)
	{
		textconv::ReportConversionFailure("ImportRemapFileModName",
		                                  "the name of \"%s\" does not begin with the old mod's name \"%s\" (new mod "
		                                  "\"%s\")\n",
		                                  CDisplayPath(oldPath ? oldPath : "").Get(), oldMod, newMod);
		return IMPORT_RESULT_FAILED;
	}
	CBufferString newName(newMod);
	// The offset stays inside the name because the match above proved it has at least prefixLength
	// characters; a name equal to the prefix appends nothing.
	newName.Append(fileName + prefixLength);
	CopyJob_t job = GameFileJob("ImportRemapFileModName", GetIntegCache());
	// The job takes the pointer from newName, so that buffer must stay alive and unchanged until
	// CopyOldFile returns.
	job.m_pNewFileName = newName.Get();
	return textconv::CopyOldFile(job, oldPath, outPath, outSize);
}

ImportResult_t ImportInteg(const char* oldPath, char* outPath, int outSize)
{
	textconv::ClearOutPath(outPath, outSize);
	if (!oldPath)
		return IMPORT_RESULT_FAILED;
	// The rule is the one the dispatcher chose for this path; looking the converter up loads the map if needed.
	CTextFileImportMap& map = GetProcessImportMap();
	if (!map.IsLoaded())
		GetImportFunction(oldPath);
	// No rule, or a rule without "src" or "dest", yields empty IDs, which SearchPathHasFolder
	// rejects, so one failure branch covers these cases as well as IDs that have no folder.
	KeyValues* rule = map.FindRule(oldPath, GetProcessDispatchContext());
	const char* source = rule ? rule->GetString("src") : "";
	const char* dest = rule ? rule->GetString("dest") : "";
	if (!SearchPathHasFolder(source) || !SearchPathHasFolder(dest))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "\tImportInteg \"%s\": source path %s and\\or dest path %s not found\n",
		                  CDisplayPath(oldPath).Get(), source, dest);
		return IMPORT_RESULT_FAILED;
	}
	CopyJob_t job;
	job.m_pConverter = "ImportInteg";
	// Both IDs point to text held by the rule's KeyValues, so the import map must not be reloaded
	// before the copy is done.
	job.m_pSourceID = source;
	job.m_pTargetID = dest;
	job.m_pCache = &GetIntegCache();
	return textconv::CopyOldFile(job, oldPath, outPath, outSize);
}

ImportResult_t ImportPhonemesFile(const char* oldPath, char* outPath, int outSize)
{
	return textconv::CopyOldFile(GameFileJob("ImportPhonemesFile", GetIntegCache()), oldPath, outPath, outSize);
}

ImportResult_t ImportOverviewFile(const char* oldPath, char* outPath, int outSize)
{
	return textconv::CopyOldFile(GameFileJob("ImportOverviewFile", GetIntegCache()), oldPath, outPath, outSize);
}

ImportResult_t ImportClothFile(const char* oldPath, char* outPath, int outSize)
{
	return textconv::CopyOldFile(GameFileJob("ImportClothFile", GetIntegCache()), oldPath, outPath, outSize);
}

ImportResult_t ImportGameEvents(const char* oldPath, char* outPath, int outSize)
{
	return textconv::CopyOldFile(GameFileJob("ImportGameEvents", GetIntegCache()), oldPath, outPath, outSize);
}

// Fonts go to the content tree like sounds and are recorded in the custom font cache, not the one
// shared by the converters above.
ImportResult_t ImportLumiraZFont(const char* oldPath, char* outPath, int outSize)
{
	return textconv::CopyOldFile(CopyJob("ImportLumiraZFont", "EXPORT_CONTENT", GetCustomFontCache()), oldPath,
	                             outPath, outSize);
}
