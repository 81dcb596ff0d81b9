/*
 * Finds files in the new mod's export trees that no longer belong there and gets rid of them in
 * one of two ways. CleanExportDirs deletes from disk, through RemoveFilesNotInPerforce, what the
 * depot does not hold; RemoveOldModelFiles picks model files without an old source and passes them
 * on to RemoveFileFromPerforce, which opens them for delete. Neither way touches a file unless the
 * depot client is active. The two ignore lists are shared state: LoadImportedFileIgnoreList has to
 * fill them before IsProtectedFromRemoval can protect anything, and RemoveObsoleteImportedFiles
 * sees to that order.
 */
#include "removeobsolete.h"

#include "filelist.h"
#include "importerlogging.h"

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/quarn1sync.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
CUtlVector<CUtlString> s_IgnoreList;
CUtlVector<CUtlString> s_FileEndingList;

// Matched anywhere in a path, not as whole names: "materials\\lights\\white" also protects a path
// such as materials\lights\white_02.txt. Entries with folders need backslashes, as the paths
// tested have them.
constexpr const char* s_FixedIgnoreEntries[] = {
	"quarn1import_name_remap_table.txt", "quarn1import_econitems_name_remap_table.txt", "materials\\lights\\white",
	"quarn1import_ignorelist.txt", "quarn1import_blacklist.txt", "readonly_tools_asset_info.bin",
	"tools_asset_info.bin", "morph_zmat_list.txt", "zmdlsusedbyparticlescache.txt", "quarn1import_settings.txt",
	"quarn1importlibwarnings_lastrun.txt", "quarn1importlibwarnings_log.txt", "stringtokendatabase.txt",
	"converteddepdendentassetfilestemp.txt", "convertedclosecaptionfilestemp.txt", "converteddesttexturestemp.txt",
	"convertedgamesoundfilestemp.txt", "convertedintegfilestemp.txt", "convertedmdlfilestemp.txt",
	"convertedpcffilestemp.txt", "convertedscriptfilestemp.txt", "convertedsheetstemp.txt",
	"convertedsoundfilestemp.txt", "convertedzcdfilestemp.txt", "convertedzmtstemp.txt", "importedresultsmaster.txt",
	"importedresultsmasterlastrun.txt", "scriptfileresultstemp.txt", "zcdresultstemp.txt",
};
constexpr const char* s_FixedFileEndings[] = {"_c", ".gi", ".zpk", ".los"};

// The ASCII lower case the name comparisons of model paths ignore.
std::string LowerCaseOf(const char* text)
{
	std::string lower(text);
	for (char& c : lower)
		c = Z_ToLowerAscii(c);
	return lower;
}

bool IsRemovalClientActive() { return g_pP4 && g_pP4->IsActive(); }

// The length test comes first so that the subtraction cannot point before the text: "c" against
// "_c" is 1 against 2 and fails there.
bool EndsWithNoCase(const char* text, const char* ending)
{
	const size_t textLength = strlen(text);
	const size_t endingLength = strlen(ending);
	return textLength >= endingLength && Z_stricmp_fast(text + textLength - endingLength, ending) == 0;
}

// The depot can only answer for a file it governs; for anything else "not in the depot" is no answer at all and
// must never lead to a deletion.
bool CanDepotAnswerFor(const char* fullPath)
{
	return g_pP4->GetClientConfigForPath(fullPath, nullptr, nullptr);
}

// Cleans one named folder below the first path of exportID. On an early return count keeps the
// caller's value, so a refused folder is reported as 0 files removed.
void RemoveFilesAndReport(const char* exportID, const char* cleanID, const char* folderPart, const char* pattern,
                          int& count)
{
	CUtlVector<CUtlString> folders;
	GetSearchPathList(folders, false, exportID);
	if (folders.Count() == 0)
		return;
	// The folder part comes from the command line and names an old folder: it is cleaned under the name the naming
	// rules give it in the new tree, below the export folder, which keeps its own path. One that climbs out of the
	// export folder (or names another absolute folder) would have the pass delete files that are no export of ours,
	// so that folder is not cleaned.
	CBufferString mapped;
	if (!MapQuarn2NameBelowFolder(folders[0].Get(), folderPart, nullptr, mapped))
		return;
	// The folder gets a search path ID of its own, so the names the pass finds are relative to
	// this folder and resolve back into it, not into the whole export tree.
	g_pFullFileSystem->AddSearchPath(mapped.Get(), cleanID);
	Msg("Adding Search Path %s %s\n", CDisplayPath(mapped.Get()).Get(), cleanID);
	// Files directly in the named folder have no folder part relative to cleanID; skipping root
	// files here would leave them all uncleaned.
	count = RemoveFilesNotInPerforce(cleanID, pattern, false);
}
} // namespace

const CUtlVector<CUtlString>& GetImportIgnoreList() { return s_IgnoreList; }
const CUtlVector<CUtlString>& GetImportFileEndingList() { return s_FileEndingList; }

void FreeImportIgnoreLists()
{
	s_IgnoreList.Purge();
	s_FileEndingList.Purge();
}

// Splits the argument into a folder and a file pattern. With a folder only that part of both
// export trees is cleaned, otherwise the pattern is applied to the whole trees.
void CleanExportDirs(const char* fileArg)
{
	if (!IsRemovalClientActive() || !fileArg || !g_pFullFileSystem)
		return;
	CUtlString folderPart, pattern;
	SplitFileArgument(fileArg, folderPart, pattern);
	int contentCount = 0;
	int gameCount = 0;
	if (!folderPart.IsEmpty())
	{
		RemoveFilesAndReport("EXPORT_CONTENT", "CLEAN_CONTENT", folderPart.Get(), pattern.Get(), contentCount);
		RemoveFilesAndReport("EXPORT_GAME", "CLEAN_GAME", folderPart.Get(), pattern.Get(), gameCount);
	}
	else
	{
		// Without a folder the pass starts at the top of the export tree, where files lying
		// directly in the root are kept even if the depot lacks them.
		contentCount = RemoveFilesNotInPerforce("EXPORT_CONTENT", pattern.Get(), true);
		gameCount = RemoveFilesNotInPerforce("EXPORT_GAME", pattern.Get(), true);
	}
	Msg("Removed %d files from EXPORT_CONTENT\n", contentCount);
	Msg("Removed %d files from EXPORT_GAME\n", gameCount);
}

// Returns how many files were really deleted. Files the depot holds are passed over silently;
// those that were refused or could not be deleted are listed together at the end.
int RemoveFilesNotInPerforce(const char* pathID, const char* pattern, bool skipRootFiles)
{
	if (!IsRemovalClientActive() || !g_pFullFileSystem)
		return 0;
	CUtlVector<CUtlString> files;
	FindFilesBySpec(pattern, pathID, true, files);

	int removed = 0;
	CUtlVector<CUtlString> notRemoved;
	for (int i = 0; i < files.Count(); ++i)
	{
		const char* relative = files[i].Get();
		// Compares pointers, not text: the file name starts where the path starts only when there
		// is no folder in front. "a.txt" is a root file, "models\\a.txt" is not.
		if (skipRootFiles && Z_UnqualifiedFileName(relative) == relative)
			continue;
		CBufferString full;
		if (!g_pFullFileSystem->RelativePathToFullPath(relative, pathID, full))
			continue;
		if (g_pP4->IsInDepot(full.Get()))
			continue;
		// Asked only after IsInDepot said no, since that answer counts only for a path the client
		// governs.
		if (!CanDepotAnswerFor(full.Get()))
		{
			Warning("Not removing %s: the depot cannot tell whether it holds the file.\n",
			        CDisplayPath(full.Get()).Get());
			notRemoved.AddToTail(CUtlString(full.Get()));
			continue;
		}
		RefuseQuarn1Modification(full.Get());
		Msg("Removing File %s not found in perforce.\n", CDisplayPath(full.Get()).Get());
		// A read-only file cannot be deleted on Windows, so the flag is cleared first.
		g_pFullFileSystem->SetFileWritable(full.Get(), true);
		if (!Z_IsAbsolutePath(full.Get()))
		{
			Warning("Cannot remove %s from disk, path must be absolute.\n", CDisplayPath(full.Get()).Get());
			notRemoved.AddToTail(CUtlString(full.Get()));
			continue;
		}
		if (g_pFullFileSystem->FileExists(full.Get()) && g_pFullFileSystem->RemoveFile(full.Get()))
			++removed;
		else
			notRemoved.AddToTail(CUtlString(full.Get()));
	}
	if (notRemoved.Count() > 0)
	{
		Msg("Failed to remove the following files:\n");
		for (int i = 0; i < notRemoved.Count(); ++i)
			Msg("\t%s\n", CDisplayPath(notRemoved[i].Get()).Get());
	}
	return removed;
}

// Opens a file for delete only when the depot holds it and it is not already opened for add,
// integrate, edit or delete. A false return covers both a refusal and a failed open, and the file
// on disk is not deleted here.
bool RemoveFileFromPerforce(const char* path)
{
	if (!IsRemovalClientActive())
		return false;
	if (!Z_IsAbsolutePath(path))
	{
		Warning("Cannot remove %s from perforce, path must be absolute.\n", CDisplayPath(path).Get());
		return false;
	}
	const bool inDepot = g_pP4->IsInDepot(path);
	const int action = g_pP4->GetOpenedAction(path);
	// Tested before inDepot because a file opened for add is normally not in the depot yet; the
	// other order would return without this warning.
	if (action == P4_ACTION_ADD || action == P4_ACTION_INTEGRATE)
	{
		LoggingSystem_Log(
		    LOG_QUARN1IMPORT, LS_WARNING,
		    "RemoveFileFromPerforce: Unable to delete file %s from p4. It is opened for add or integrate\n",
		    CDisplayPath(path).Get());
		return false;
	}
	if (!inDepot)
		return false;
	if (action == P4_ACTION_EDIT)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "RemoveFileFromPerforce: Unable to delete file %s from p4. It is opened for edit\n",
		                  CDisplayPath(path).Get());
		return false;
	}
	if (action == P4_ACTION_DELETE)
		return false;
	RefuseQuarn1Modification(path);
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Opening %s For Delete.\n", CDisplayPath(path).Get());
	return g_pP4->OpenForDelete(path);
}

bool LoadImportedFileIgnoreList()
{
	// A filled list marks the load as done, so repeated calls add no duplicates. After
	// FreeImportIgnoreLists the next call reads the file again.
	if (s_IgnoreList.Count() > 0)
		return true;
	KeyValues* tree = new KeyValues("ignorelist");
	if (!g_pFullFileSystem || !tree->LoadFromFile(g_pFullFileSystem, "quarn1import_ignorelist.txt", "GAME"))
	{
		tree->deleteThis();
		Log_Error(LOG_QUARN1IMPORT, "Failed to load quarn1import_ignorelist.txt!!\n");
		return false;
	}
	// The built-in entries go in only once the file has been read. Added earlier, they would make
	// the next call after a failed load take the list as complete.
	for (const char* entry : s_FixedIgnoreEntries)
		s_IgnoreList.AddToTail(CUtlString(entry));
	for (const char* ending : s_FixedFileEndings)
		s_FileEndingList.AddToTail(CUtlString(ending));
	for (KeyValues* key = tree->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		// The key's name picks the list: one containing "fileending" adds an ending, any other
		// adds a path part.
		if (Z_stristr_fast(key->GetName(), "fileending"))
			s_FileEndingList.AddToTail(CUtlString(key->GetString()));
		else
			s_IgnoreList.AddToTail(CUtlString(key->GetString()));
	}
	tree->deleteThis();
	return true;
}

// Path parts match anywhere and endings only at the end, both ignoring case:
// "models\\crate.zmdl_c" is protected by "_c". With the lists not loaded nothing is protected.
bool IsProtectedFromRemoval(const char* path)
{
	for (int i = 0; i < s_IgnoreList.Count(); ++i)
	{
		if (Z_stristr_fast(path, s_IgnoreList[i].Get()))
			return true;
	}
	for (int i = 0; i < s_FileEndingList.Count(); ++i)
	{
		if (EndsWithNoCase(path, s_FileEndingList[i].Get()))
			return true;
	}
	return false;
}

void RemoveObsoleteImportedFiles(const CUtlVector<CUtlString>& list)
{
	// Without the ignore lists protected files could not be told apart, so a failed load means
	// nothing is removed.
	if (!LoadImportedFileIgnoreList())
		return;
	if (g_pP4)
		g_pP4->SetChangelistDescription("Quarn1Import *.* files not imported from quarn 1");
	for (int i = 0; i < list.Count(); ++i)
	{
		char path[MAX_PATH];
		// A path that does not fit is skipped, as a shortened one could name a different file.
		if (!_Z_strncpy(path, list[i].Get(), sizeof(path)))
		{
			Log_Error(LOG_QUARN1IMPORT, "RemoveObsoleteImportedFiles: path too long: %s\n",
			          CDisplayPath(list[i].Get()).Get());
			continue;
		}
		Z_FixSlashes(path, '\\');
		if (IsProtectedFromRemoval(path))
			continue;
		CBufferString full;
		if (!g_pFullFileSystem || !g_pFullFileSystem->RelativePathToFullPath(path, "EXPORT_CONTENT", full))
			continue;
		full.FixSlashes('\\');
		CUtlString fullPath(full.Get());
		Z_FixDoubleSlashes(const_cast<char*>(fullPath.Get()));
		CBufferString lowered;
		lowered.Set(fullPath.Get());
		// The master results are asked with one spelling: full path, backslashes, no doubled
		// slashes, lower case. Changing any of these steps could make an imported file look
		// obsolete.
		lowered.ToLowerFast();
		if (IsInImportedResultsMaster(lowered.Get()))
			continue;
		LoggingSystem_Log(
		    LOG_QUARN1IMPORT, LS_WARNING,
		    "RemoveObsoleteImportedFiles: Found possible previously imported file %s for asset that is no "
		    "longer in quarn1.\n",
		    CDisplayPath(lowered.Get()).Get());
		RemoveFileFromPerforce(lowered.Get());
	}
	// Puts the run's usual description back, so later changes are not filed under the removal
	// text.
	if (g_pP4)
		g_pP4->SetChangelistDescription(GetChangelistDescription());
}

// Uses the master results for a full import without the two changelist options. Every other run
// compares the old .mdl files with the new .zmdl files by name instead, which needs no record of
// earlier runs.
void RemoveOldModelFiles()
{
	if (IsPeerMod())
		return;
	if (IsFullImport() && !CommandLine()->HasParm(CUtlStringToken("-bOnlyIfAfterCurrentChangelist")) &&
	    !CommandLine()->HasParm(CUtlStringToken("-bOnlyIfAfterPrevChangelist")))
	{
		// Every model file the master results do not list goes. Unless they were read from their file they list only
		// what this run converted, and the files that earlier runs converted (or that this run found up to date)
		// would be opened for delete with the ones that are really gone.
		if (!IsImportedResultsMasterLoaded())
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
			                  "RemoveOldModelFiles: no model files removed: the imported results master list was not "
			                  "loaded (it is loaded with -reuse_cache), so files imported by earlier runs cannot be told "
			                  "from files no longer in quarn1.\n");
			return;
		}
		CUtlVector<CUtlString> models;
		BuildFileList("models\\", "*.*", "EXPORT_CONTENT", true, models);
		RemoveObsoleteImportedFiles(models);
		return;
	}

	CUtlVector<CUtlString> oldModels;
	CUtlVector<CUtlString> newModels;
	BuildFileList("models\\", "*.mdl", "IMPORT_GAME", true, oldModels);
	BuildFileList("models\\", "*.zmdl", "EXPORT_CONTENT", true, newModels);
	if (g_pP4)
		g_pP4->SetChangelistDescription("Quarn1Import zmdl files no longer in quarn 1");
	// Each old model takes the first new model of its name not taken yet. The new models of a name are found through
	// their lower-cased name: a search of the whole list for every old model would make each cost more than the last.
	std::unordered_map<std::string, std::deque<int>> newModelsByName;
	for (int j = 0; j < newModels.Count(); ++j)
		newModelsByName[LowerCaseOf(newModels[j].Get())].push_back(j);
	std::vector<bool> paired(size_t(newModels.Count()), false);
	for (int i = 0; i < oldModels.Count(); ++i)
	{
		CBufferString newName;
		if (!GenerateQuarn2Filename(oldModels[i].Get(), "IMPORT_GAME", "EXPORT_CONTENT", ".zmdl", newName))
			continue;
		CBufferString relative;
		if (!g_pFullFileSystem || !g_pFullFileSystem->FullPathToRelativePathEx(newName.Get(), "EXPORT_CONTENT", relative))
			relative.Set(newName.Get());
		relative.FixSlashes('\\');
		const auto found = newModelsByName.find(LowerCaseOf(relative.Get()));
		if (found == newModelsByName.end() || found->second.empty())
			continue;
		// Taking the front index means one old model accounts for one new file. If two old models
		// map to the same name and one new file has it, the first takes it and the second finds
		// the queue empty.
		paired[size_t(found->second.front())] = true;
		found->second.pop_front();
	}
	for (int j = 0; j < newModels.Count(); ++j)
	{
		// Still unpaired here means that no old model maps to this file's name.
		if (paired[size_t(j)])
			continue;
		CBufferString full;
		if (!g_pFullFileSystem || !g_pFullFileSystem->RelativePathToFullPath(newModels[j].Get(), "EXPORT_CONTENT", full))
			continue;
		CUtlString fullPath(full.Get());
		Z_FixDoubleSlashes(const_cast<char*>(fullPath.Get()));
		LoggingSystem_Log(
		    LOG_QUARN1IMPORT, LS_WARNING,
		    "RemoveOldModelFiles: Found previously imported file %s for asset that is no longer in quarn1.\n",
		    CDisplayPath(fullPath.Get()).Get());
		RemoveFileFromPerforce(fullPath.Get());
	}
}
