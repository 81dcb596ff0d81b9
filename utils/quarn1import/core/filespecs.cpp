/*
 * Checks an import run's file specifications against the folders of its two search paths, and
 * reports where a specification that matched nothing was looked for. Both jobs gather folders into
 * one list, with a second list naming the search path of each by the same index. Nothing is kept
 * between calls, so the search paths are asked again each time.
 */
#include "filespecs.h"

#include "importerlogging.h"

#include <plinth0/filesystem.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_path.h>
#include <quarn1importlib/displaypath.h>

#include <cstring>
#include <string>

namespace
{
// Stores the pathID pointer itself, not a copy, so the caller's string must outlive ids.
void AddFolders(const char* pathID, CUtlVector<CUtlString>& folders, CUtlVector<const char*>& ids)
{
	// Folders gathered by an earlier call keep their ids: with 2 game folders present and 3
	// content folders added, only entries 2 to 4 are tagged here.
	const int before = folders.Count();
	GetSearchPathList(folders, false, pathID);
	for (int i = before; i < folders.Count(); ++i)
		ids.AddToTail(pathID);
}

// The folders of both search paths as one list of lines, for messages.
std::string ListFolders(const CUtlVector<CUtlString>& folders, const CUtlVector<const char*>& ids)
{
	std::string text;
	for (int i = 0; i < folders.Count(); ++i)
	{
		text += "\t\t";
		text += CDisplayPath(folders[i].Get()).Get();
		text += std::string(" (") + ids[i] + ")\n";
	}
	if (text.empty())
		text = "\t\t(no folder: the search paths are empty)\n";
	return text;
}
} // namespace

bool ConfineFileSpecs(const CUtlVector<CUtlString>& specs, const char* gamePath, const char* contentPath,
                      CUtlVector<CUtlString>& resolved)
{
	CUtlVector<CUtlString> folders;
	CUtlVector<const char*> ids;
	AddFolders(gamePath, folders, ids);
	AddFolders(contentPath, folders, ids);

	bool allInside = true;
	for (int s = 0; s < specs.Count(); ++s)
	{
		const char* spec = specs[s].Get();
		const bool absolute = Z_IsAbsolutePath(spec);
		// Dot segments resolved with the importer's own separator for relative specifications; an absolute one is
		// compared with the search paths' folders, which use '/'.
		std::string text(spec);
		bool inside = Z_RemoveDotSlashes(text.data(), absolute ? '/' : '\\');
		text.resize(strlen(text.c_str()));
		if (inside && absolute)
		{
			// Starts from refused, so with empty search paths an absolute specification is turned
			// down; one containing folder is enough to accept it.
			inside = false;
			for (int f = 0; f < folders.Count() && !inside; ++f)
				inside = Z_PathContainsPath(folders[f].Get(), text.c_str());
		}
		if (inside)
		{
			// Only accepted specifications are added, so resolved matches specs index for index
			// only when the result is true. ImportFiles stops on false, before BuildImportList
			// pairs the two by index.
			resolved.AddToTail(CUtlString(text.c_str()));
			continue;
		}
		allInside = false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
		                  "*** Refusing file specification \"%s\": it leaves the folders of the quarn 1 mod\n",
		                  CDisplayPath(spec).Get());
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "\tspecifications are relative to these folders, or absolute paths inside them:\n%s",
		                  ListFolders(folders, ids).c_str());
	}
	return allInside;
}

void LogWhereSpecWasLookedFor(const char* spec, const char* gamePath, const char* contentPath, bool recurse)
{
	CUtlString folder, pattern;
	// The name points into spec, so the distance between them is the folder's length:
	// "sound/a*.wav" gives 6, hence "sound/" and "a*.wav".
	const char* name = Z_UnqualifiedFileName(spec);
	folder.Set(spec, int(name - spec));
	pattern.Set(name);

	CUtlVector<CUtlString> folders;
	CUtlVector<const char*> ids;
	if (Z_IsAbsolutePath(spec))
	{
		folders.AddToTail(folder);
		// Takes the place of a search path id, so the loop below can read ids[i] for every folder.
		ids.AddToTail("absolute");
	}
	else
	{
		AddFolders(gamePath, folders, ids);
		AddFolders(contentPath, folders, ids);
		for (int i = 0; i < folders.Count(); ++i)
			folders[i].Append(folder.Get());
	}
	std::string text = std::string("\tlooked for \"") + CDisplayText(pattern.Get()).Get() + "\"" +
	                   (recurse ? " in these folders and every folder below them" : " in these folders") + ":\n";
	for (int i = 0; i < folders.Count(); ++i)
	{
		const bool exists = g_pFullFileSystem && g_pFullFileSystem->IsDirectory(folders[i].Get(), nullptr);
		text += "\t\t";
		text += CDisplayPath(folders[i].Get()).Get();
		text += std::string(" (") + ids[i] + (exists ? ")\n" : ", no such folder)\n");
	}
	if (folders.Count() == 0)
		text += "\t\t(no folder: the search paths are empty)\n";
	LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_WARNING, Color(), text.c_str());
}
