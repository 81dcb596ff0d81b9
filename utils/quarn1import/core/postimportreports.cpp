/*
 * Checks the old trees against Perforce revisions and against the exported content, and gives its
 * findings only as log warnings. One report is driven by a settings file that records a revision
 * per watched file, the other by a search for images in the leafiest mod. In both, an entry whose
 * path cannot be resolved is passed over and the rest are still checked.
 */
#include "postimportreports.h"

#include "filelist.h"
#include "importerlogging.h"

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>

void SpewFileChangeNotifications()
{
	if (!g_pFullFileSystem || !g_pFullFileSystem->FileExists("quarn1import_settings.txt", "GAME"))
		return;
	KeyValues* settings = new KeyValues("importSettings");
	if (!settings->LoadFromFile(g_pFullFileSystem, "quarn1import_settings.txt", "GAME"))
	{
		settings->deleteThis();
		return;
	}
	KeyValues* notifications = settings->FindKey("FileChangeNotifications");
	// Without a FileChangeNotifications block the loop starts at null and nothing is reported.
	for (KeyValues* file = notifications ? notifications->GetFirstSubKey() : nullptr; file; file = file->GetNextKey())
	{
		CBufferString full;
		// IMPORT_CONTENT is asked only when IMPORT_GAME does not have the file, so a file present
		// in both is checked by its game copy.
		if (!g_pFullFileSystem->RelativePathToFullPath(file->GetName(), "IMPORT_GAME", full) &&
		    !g_pFullFileSystem->RelativePathToFullPath(file->GetName(), "IMPORT_CONTENT", full))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
			                  "SpewFileChangeNotifications: no such file in quarn 1 '%s'\n",
			                  CDisplayPath(file->GetName()).Get());
			continue;
		}
		if (!g_pP4 || !g_pP4->IsInDepot(full.Get()))
			continue;
		// The default of -1 stands for a missing key, so a recorded -1 is reported as missing too.
		const int revision = file->GetInt("quarn1RevisionNumber", -1);
		if (revision == -1)
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
			                  "SpewFileChangeNotifications: no revision number specified for quarn 1 file '%s'\n",
			                  CDisplayPath(full.Get()).Get());
			continue;
		}
		P4FileInfo_t info;
		// Any difference is reported, not just a newer revision: with 5 recorded, both 4 and 7
		// give the warning. A failed query gives none.
		if (g_pP4->GetFileInfo(full.Get(), &info) && info.m_nRevision != revision)
		{
			LoggingSystem_Log(
			    LOG_QUARN1IMPORT, LS_WARNING,
			    "Quarn 1 File change notification:\n\tFile %s is now imported revision at number %d.\n\t%s %s\n",
			    CDisplayPath(full.Get()).Get(), info.m_nRevision, CDisplayText(file->GetString("spewMsg", "")).Get(),
			    CDisplayText(file->GetString("email", "")).Get());
		}
	}
	settings->deleteThis();
}

void ShouldImportAssetsOnlyFromLeafiestMod()
{
	if (!IsFullImport() || !OnlyImportLeafiestMod() || !g_pFullFileSystem)
		return;
	CUtlVector<CUtlString> images;
	BuildFileList("", "*.tga", "IMPORT_LEAFIEST_CONTENT", true, images);
	BuildFileList("", "*.psd", "IMPORT_LEAFIEST_CONTENT", true, images);
	for (int i = 0; i < images.Count(); ++i)
	{
		CBufferString full;
		if (!g_pFullFileSystem->RelativePathToFullPath(images[i].Get(), "IMPORT_LEAFIEST_CONTENT", full))
			continue;
		CUtlString source(full.Get());
		Z_FixDoubleSlashes(const_cast<char*>(source.Get()));
		CBufferString caseFixed;
		// If the case on disk cannot be determined, the path is used as it was resolved.
		if (!Z_DetermineCorrectFileCase(source.Get(), caseFixed))
			caseFixed.Set(source.Get());
		char destination[MAX_PATH] = {};
		if (!GenerateDestFileNameAndMakeDir(caseFixed.Get(), "IMPORT_LEAFIEST_CONTENT", "EXPORT_CONTENT", nullptr,
		                                    destination, sizeof(destination)))
			continue;
		// These are substring tests on the whole destination, so a folder with "_mask" in its name
		// excludes the images below it as well.
		if (Z_stristr_fast(destination, "_mask") || Z_stristr_fast(destination, "\\masks"))
			continue;
		// A psd with a tga of the same name beside it is not reported: wall.psd is passed over
		// when wall.tga exists.
		if (Z_stricmp_fast(Z_GetFileExtensionSafe(caseFixed.Get()), "psd") == 0)
		{
			CBufferString tga;
			tga.Set(caseFixed.Get());
			tga.SetExtension("tga");
			if (g_pFullFileSystem->FileExists(tga.Get()))
				continue;
		}
		// Only the presence of the destination is tested, so an outdated export is not reported.
		if (!g_pFullFileSystem->FileExists(destination))
			LoggingSystem_Log(
			    LOG_QUARN1IMPORT, LS_WARNING,
			    "ShouldImportAssetsOnlyFromLeafiestMod: Found quarn 1 content file not imported to quarn 2. %s\n",
			    CDisplayPath(caseFixed.Get()).Get());
	}
}
