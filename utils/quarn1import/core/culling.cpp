/*
 * Shortens the import list through predicates handed to RemoveFromFileList, where returning true
 * drops a file and false keeps it. Two of the passes ask Perforce and leave the list untouched
 * without an active client; the third asks the converted-file caches and needs no client. When a
 * path cannot be mapped, or its case cannot be settled, the file stays in the list. The last
 * function writes the caches back, under switches of its own.
 */
#include "culling.h"

#include "importerlogging.h"
#include "inertsteps.h"
#include "listfilter.h"
#include "materialsteps.h"

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialconversion.h>
#include <quarn1importlib/pathmapping.h>

namespace
{
// The null test comes first, so callers that return on false may use g_pP4 without testing it
// again.
bool IsClientActive() { return g_pP4 && g_pP4->IsActive(); }

// The nine caches that cull, in the order they are asked.
CImportedFileCache* const* CullingCaches(int& count)
{
	// Built on the first call and kept for the process, so the returned pointer stays valid; the
	// count follows from the array's size.
	static CImportedFileCache* const s_Caches[] = {
		&GetSoundCache(), &GetIntegCache(),    &GetScriptCache(),     &GetZcdCache(),     &GetPcfCache(),
		&GetGameSoundCache(), &GetCustomFontCache(), &GetCloseCaptionCache(), &GetMapCache(),
	};
	count = static_cast<int>(sizeof(s_Caches) / sizeof(s_Caches[0]));
	return s_Caches;
}
} // namespace

void CullFilesAlreadyInDepot(const char* newExtension, CUtlVector<CUtlString>& list)
{
	if (!IsClientActive())
		return;
	RemoveFromFileList(list, [&](int, const char* path) {
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Checking file %s \n", CDisplayPath(path).Get());
		char newPath[MAX_PATH] = {};
		// EXPORT_GAME is tried only when no EXPORT_CONTENT name can be made, so one name at most
		// reaches the depot query. With neither, the file is kept.
		if (!GenerateQuarn2Filename(path, "IMPORT_GAME", "EXPORT_CONTENT", newExtension, newPath, sizeof(newPath)) &&
		    !GenerateQuarn2Filename(path, "IMPORT_GAME", "EXPORT_GAME", newExtension, newPath, sizeof(newPath)))
			return false;
		if (!g_pP4->IsInDepot(newPath))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Removing file already in perforce from import %s \n",
		                  CDisplayPath(path).Get());
		return true;
	});
}

void CullFilesBeforeChangelist(int changelist, CUtlVector<CUtlString>& list)
{
	if (!IsClientActive())
		return;
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, "Culling import list to only files after changelist %d.\n",
	                  changelist);
	int visited = 0;
	const int lastIndex = list.Count() - 1;
	// Decided from the last file to the first; the list closes ranks once at the end.
	const int removed = RemoveFromFileList(list, [&](int, const char* path) {
		const int count = visited++;
		// Files with this extension are kept whatever their changelist, before any query is made.
		if (Z_stricmp_fast(Z_GetFileExtensionSafe(path), "pcf") == 0)
			return false;
		CBufferString fixedPath;
		if (!Z_DetermineCorrectFileCase(path, fixedPath))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
			                  "\tERROR calling Z_DetermineCorrectFileCase() to fixup file case on \"%s\"!",
			                  CDisplayPath(path).Get());
			return false;
		}
		bool remove = false;
		// The query uses the case-corrected path, while the messages and the list keep the path as
		// it was given.
		const P4RevisionChangelist_t info = g_pP4->GetRevisionChangelist(fixedPath.Get());
		if (info.m_nStatus == 0)
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
			                  "Unknown p4 file status for \"%s\" Removing from import list.\n",
			                  CDisplayPath(path).Get());
			remove = true;
		}
		else if (info.m_nChangelist <= changelist)
		{
			// The limit is inclusive: with changelist 500, a file last changed in 500 is dropped
			// and one from 501 stays. An old zmt gets a second chance through its dependent
			// assets, which are asked about only here.
			if (Z_stricmp_fast(Z_GetFileExtensionSafe(path), "zmt") == 0 && GetDependentAssetsZmt(path, changelist))
			{
				LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
				                  "\tRe-importing %s due to ztf change.\n", CDisplayPath(path).Get());
			}
			else
				remove = true;
		}
		// With 2500 files this can report 0/2499, 1000/2499 and 2000/2499. Files that returned
		// early are counted but print nothing, so a step may be missing.
		if (count % 1000 == 0)
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, "\tChecking changlists: %d/%d\n", count, lastIndex);
		return remove;
	});
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, "Finished culling! %d files removed from import list.\n",
	                  removed);
}

void CullCachedFiles(CUtlVector<CUtlString>& list)
{
	int cacheCount = 0;
	CImportedFileCache* const* caches = CullingCaches(cacheCount);
	const int culled = RemoveFromFileList(list, [&](int, const char* path) {
		CBufferString relative;
		// A file under neither search path is kept without asking the caches, even by its full
		// path.
		if (!g_pFullFileSystem || (!g_pFullFileSystem->FullPathToRelativePathEx(path, "IMPORT_GAME", relative) &&
		                           !g_pFullFileSystem->FullPathToRelativePathEx(path, "IMPORT_CONTENT", relative)))
			return false;
		// Caches written on another machine hold relative paths; our own hold full paths.
		bool cached = IsMaterialConverted(path) || IsMaterialConverted(relative.Get());
		// Stops at the first cache that knows either form of the path.
		for (int c = 0; c < cacheCount && !cached; ++c)
			cached = caches[c]->Contains(path, true) || caches[c]->Contains(relative.Get(), true);
		return cached;
	});
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE,
	                  "Culled %d %s that the converted-file caches list as converted (-reuse_cache)\n", culled,
	                  culled == 1 ? "file" : "files");
}

void SaveConvertedFileCaches(bool withResults)
{
	if (!CommandLine()->HasParm(CUtlStringToken("-reuse_cache")))
		return;
	// Depends on the command-line switch and withResults alone, not on ShouldReuseCache, which
	// governs just the caches below.
	if (withResults)
		SaveImportedResultsMaster();
	if (ShouldReuseCache())
	{
		SaveLibraryCaches();
		SaveImporterCaches();
	}
}
