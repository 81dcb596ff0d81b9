#include <quarn1importlib/importsearchpaths.h>

#include "importsettingsrecord.h"
#include "logcolors.h"
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/quarn1sync.h>

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_system.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

namespace
{
void AddPath(const char* folder, const char* pathID, SearchPathAdd_t where)
{
	g_pFullFileSystem->AddSearchPath(folder, pathID, where);
	Msg("Adding Search Path %s %s\n", CDisplayPath(folder).Get(), pathID);
}

// After a message about the new mod's gameinfo.gi: which file that is (the mod's folder in the game folder).
void LogWhichGameInfoWasRead()
{
	const char* gameDirectory = Plat_GetGameDirectory(0);
	CBufferString path;
	path.ComposeFileName(gameDirectory ? gameDirectory : "", GetQuarn2ModName(), '/');
	path.ExtendPath("gameinfo.gi", '/');
	Log_Warning(LOG_QUARN1IMPORT, "\tthe gameinfo.gi read is %s (the -game mod's folder in the game folder)\n",
	            CDisplayPath(path.Get()).Get());
}

bool HasFolder(const char* pathID)
{
	CBufferString out;
	return g_pFullFileSystem->GetSearchPath(pathID, false, &out, 1) && !out.IsEmpty();
}

std::string ToSlashes(std::string text, char sep)
{
	for (char& c : text)
		if (Z_IsPathSeparator(c))
			c = sep;
	return text;
}

// The old trees are only read, by us and, with no depot client syncing into them, by anyone else while the import
// runs: their case listings serve without a look at their stamps. An old tree that holds an export folder, or lies
// in one, is not trusted: outputs are written there, also by the tools the importer starts.
void TrustOldTrees()
{
	if (g_pP4 && g_pP4->IsActive())
		return;
	CUtlVector<CUtlString> exports;
	for (const char* id : {"EXPORT_GAME", "EXPORT_CONTENT", "EXPORT_LEAFIEST_GAME", "EXPORT_LEAFIEST_CONTENT"})
		GetSearchPathList(exports, false, id);
	CUtlVector<CUtlString> olds;
	GetSearchPathList(olds, false, "IMPORT_GAME");
	GetSearchPathList(olds, false, "IMPORT_CONTENT");
	for (int i = 0; i < olds.Count(); ++i)
	{
		const char* old = olds[i].Get();
		if (!old[0] || !Z_IsAbsolutePath(old))
			continue;
		bool written = false;
		for (int j = 0; j < exports.Count() && !written; ++j)
			written = !exports[j].IsEmpty() &&
			          (Z_PathContainsPath(old, exports[j].Get()) || Z_PathContainsPath(exports[j].Get(), old));
		if (!written)
			Plat_PathCaseTrustTree(ToSlashes(old, '/').c_str());
	}
}

// The folder fixed up, trailing separators removed, one separator appended, '/' throughout.
std::string FolderWithTrailingSlash(const char* folder)
{
	CBufferString fixed(folder);
	fixed.FixupPathName('\\');
	std::string text(fixed.Get());
	while (text.size() > 1 && Z_IsPathSeparator(text.back()))
		text.pop_back();
	text += "\\";
	return ToSlashes(text, '/');
}

// The folder above a folder that ends in a separator.
std::string ParentFolder(const std::string& folder)
{
	std::string text(folder);
	while (text.size() > 1 && Z_IsPathSeparator(text.back()))
		text.pop_back();
	Z_StripFilename(text.data());
	text.resize(std::strlen(text.c_str()));
	return text;
}

bool CopyFolderSetting(char (&out)[260], const std::string& text, const char* what)
{
	if (text.size() >= sizeof(out))
	{
		Log_Warning(LOG_QUARN1IMPORT, "%s folder does not fit its 260-character buffer: %s\n", what,
		            CDisplayPath(text.c_str()).Get());
		return false;
	}
	std::strcpy(out, text.c_str());
	return true;
}

// joined = base + '\' + relative with dot segments resolved; false when the result would leave limit.
bool JoinResolved(const std::string& base, const std::string& relative, const std::string& limit, std::string& out)
{
	std::string joined = ToSlashes(base, '\\');
	if (!joined.empty() && joined.back() != '\\')
		joined += "\\";
	joined += ToSlashes(relative, '\\');
	if (!Z_RemoveDotSlashes(joined.data(), '\\'))
		return false;
	joined.resize(std::strlen(joined.c_str()));
	if (!limit.empty() && !Z_PathContainsPath(limit.c_str(), joined.c_str()))
		return false;
	out = joined;
	return true;
}

// An export folder lies strictly below the game directory (game tree) or the content directory beside it (content
// tree): a sibling of the mod folder is the usual home of imported files, anything further out is refused.
bool JoinExportFolder(const std::string& modFolder, const std::string& relative, const std::string& treeRoot,
                      std::string& out)
{
	if (Z_IsAbsolutePath(relative.c_str()) || (!relative.empty() && Z_IsPathSeparator(relative[0])))
		return false;
	std::string joined;
	if (!JoinResolved(modFolder, relative, treeRoot, joined) || Z_PathsMatch(treeRoot.c_str(), joined.c_str()))
		return false;
	out = joined;
	return true;
}
} // namespace

bool MapGameDirToContentDir(const char* gameDir, const char* explicitContentDir, char* out, int outSize)
{
	if (!out || outSize <= 0)
		return false;
	out[0] = 0;
	std::string result;
	if (explicitContentDir && explicitContentDir[0])
		result = FolderWithTrailingSlash(explicitContentDir);
	else
	{
		std::string game(gameDir ? gameDir : "");
		if (game.size() > 512)
			game.resize(512);
		game = ToSlashes(game, '/');
		const std::size_t at = game.rfind("/game/");
		if (at == std::string::npos)
		{
			Warning("Failed to map from %s to game-path. Note this is ok for the orra localization import.\n",
			        CDisplayPath(gameDir ? gameDir : "").Get());
			result = game;
		}
		else
			result = game.substr(0, at) + "/content/" + game.substr(at + std::strlen("/game/"));
	}
	if (int(result.size()) >= outSize)
	{
		Log_Warning(LOG_QUARN1IMPORT, "MapGameDirToContentDir: path does not fit its %d-character buffer: %s\n",
		            outSize, CDisplayPath(result.c_str()).Get());
		return false;
	}
	std::strcpy(out, result.c_str());
	return true;
}

KeyValues* LoadQuarn1ModSearchPaths(const char* gameInfoPath, KeyValues* tree)
{
	if (!tree || !g_pFullFileSystem || !tree->LoadFromFile(g_pFullFileSystem, gameInfoPath, nullptr))
	{
		Warning("Unable to load quarn 1 mod gameinfo.txt! %s\n", CDisplayPath(gameInfoPath ? gameInfoPath : "").Get());
		return nullptr;
	}
	KeyValues* fileSystem = tree->FindKey("FileSystem");
	if (!fileSystem)
	{
		Warning("Unable to find 'FileSystem' key in quarn 1 mod gaminfo.txt!\n");
		return nullptr;
	}
	KeyValues* searchPaths = fileSystem->FindKey("SearchPaths");
	if (!searchPaths)
	{
		Warning("Unable to find mod searchpaths in quarn 1 mod gaminfo.txt!\n");
		return nullptr;
	}
	return searchPaths;
}

bool AddImportSearchPathsFromQuarn1GameInfo(const char* oldGameInfoDir, const char* oldContentDir)
{
	ImportSettings_t& settings = ImportSettings();
	const std::string root = FolderWithTrailingSlash(oldGameInfoDir);
	if (!CopyFolderSetting(settings.m_szImportGameDir, root, "Import game"))
		return false;
	char content[260];
	// A folder typed in another letter case names the stored one: the game-to-content rule reads the stored spelling.
	CBufferString storedRoot;
	Plat_ResolvePathCase(root.c_str(), storedRoot);
	if (!MapGameDirToContentDir(storedRoot.Get(), oldContentDir, content, sizeof(content)))
		return false;
	std::string contentDir(content);
	if (Z_stricmp_fast(contentDir.c_str(), root.c_str()) == 0)
		contentDir += "absolutely_nothing_is_in_content_fake_dir/";
	if (!CopyFolderSetting(settings.m_szImportContentDir, contentDir, "Import content"))
		return false;

	CBufferString gameInfoPath(oldGameInfoDir);
	gameInfoPath.Append("\\gameinfo.txt");
	gameInfoPath.FixupPathName('\\');
	{
		std::string folder = ToSlashes(ParentFolder(ToSlashes(gameInfoPath.Get(), '/')), '/');
		_Z_strncpy(settings.m_szImportModName, Z_UnqualifiedFileName(folder.c_str()),
		           sizeof(settings.m_szImportModName));
	}
	KeyValues* tree = new KeyValues("quarn1modkeyvalues");
	KeyValues* searchPaths = LoadQuarn1ModSearchPaths(gameInfoPath.Get(), tree);
	if (!searchPaths)
	{
		tree->deleteThis();
		return false;
	}
	const std::string gameParent = ParentFolder(root);
	const std::string contentParent = ParentFolder(contentDir);
	bool added = false;
	for (KeyValues* value = searchPaths->GetFirstValue(); value; value = value->GetNextValue())
	{
		CBufferString text(value->GetString());
		text.Replace("|all_quarn_engine_paths|", "");
		if (Z_stricmp_fast(text.Get(), "|gameinfo_path|.") == 0)
		{
			AddPath(root.c_str(), "IMPORT_LEAFIEST_GAME", PATH_ADD_TO_TAIL);
			AddPath(contentDir.c_str(), "IMPORT_LEAFIEST_CONTENT", PATH_ADD_TO_TAIL);
			AddPath(root.c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
			AddPath(contentDir.c_str(), "IMPORT_CONTENT", PATH_ADD_TO_TAIL);
			added = true;
			continue;
		}
		if (Z_stricmp_fast(text.Get(), "platform") == 0)
			continue;
		// A folder named by the old gameinfo.txt stays beside the old mod: one that climbs out is refused.
		std::string gameFolder, contentFolder;
		if (!JoinResolved(gameParent, text.Get(), gameParent, gameFolder) ||
		    !JoinResolved(contentParent, text.Get(), contentParent, contentFolder))
		{
			Log_Warning(LOG_QUARN1IMPORT, "Refusing search path '%s' of %s: it leaves the folder %s\n",
			            CDisplayText(text.Get()).Get(),
			            CDisplayPath(gameInfoPath.Get()).Get(), CDisplayPath(gameParent.c_str()).Get());
			continue;
		}
		AddPath(ToSlashes(gameFolder, '/').c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
		AddPath(ToSlashes(contentFolder, '/').c_str(), "IMPORT_CONTENT", PATH_ADD_TO_TAIL);
		added = true;
	}
	tree->deleteThis();
	// Without a folder the run would end with no word of why: the file that gave none is named.
	if (!added)
		Warning("No search path of quarn 1 mod gameinfo.txt %s names a folder to import from: its FileSystem / "
		        "SearchPaths block needs a \"|gameinfo_path|.\" value or the name of a folder beside the mod\n",
		        CDisplayPath(gameInfoPath.Get()).Get());
	return added;
}

const char* GetImportModFromGameInfo(KeyValues* gameInfo, CBufferString& reason)
{
	KeyValues* block = gameInfo ? gameInfo->FindKey("Quarn1Import") : nullptr;
	const char* importMod = block ? block->GetString("importmod", "") : "";
	if (!importMod[0])
	{
		reason.Set("Failed to find the Quarn1Import importmod in the gameinfo.gi file!");
		return nullptr;
	}
	ImportSettings().m_ImportMod.Set(importMod);
	return ImportSettings().m_ImportMod.Get();
}

void AddBaseModExportSearchPaths()
{
	AddPath(GetBaseModExportGameDir(), "BASE_MOD_EXPORT_GAME", PATH_ADD_TO_HEAD);
	AddPath(GetBaseModExportContentDir(), "BASE_MOD_EXPORT_CONTENT", PATH_ADD_TO_HEAD);
}

void RemoveBaseModExportSearchPaths()
{
	g_pFullFileSystem->RemoveSearchPath(GetBaseModExportGameDir(), "BASE_MOD_EXPORT_GAME");
	Msg("Removing Search Path %s %s\n", CDisplayPath(GetBaseModExportGameDir()).Get(), "BASE_MOD_EXPORT_GAME");
	g_pFullFileSystem->RemoveSearchPath(GetBaseModExportContentDir(), "BASE_MOD_EXPORT_CONTENT");
	Msg("Removing Search Path %s %s\n", CDisplayPath(GetBaseModExportContentDir()).Get(), "BASE_MOD_EXPORT_CONTENT");
}

bool CheckP4ConfigForDirectory(const char* folder)
{
	if (!g_pP4 || !g_pP4->IsActive())
		return true;
	std::string probe = std::string(folder ? folder : "");
	if (!probe.empty() && !Z_IsPathSeparator(probe.back()))
		probe += "/";
	probe += "faketestp4specfile.txt";
	if (g_pP4->GetClientConfigForPath(probe.c_str(), nullptr, nullptr))
		return true;
	Log_Warning(LOG_QUARN1IMPORT,
	            "Unable to find p4 config file for directory %s. Importing requires that you use p4 config files. Run "
	            "Zproj to configure.\n",
	            CDisplayPath(folder ? folder : "").Get());
	return false;
}

bool SetupQuarn1ImportExportSearchPaths(const char* oldGameInfoDir, const char* oldContentDir, bool sync)
{
	ImportSettings_t& settings = ImportSettings();
	if (settings.m_bDone)
		return true;
	SetQuarn1SyncEnabled(sync);
	if (!g_pFullFileSystem)
		return false;
	if (HasFolder("IMPORT_GAME") && HasFolder("IMPORT_CONTENT") && HasFolder("EXPORT_GAME") &&
	    HasFolder("EXPORT_CONTENT"))
	{
		settings.m_bDone = true;
		return true;
	}
	KeyValues* gameInfo = GetQuarn2GameInfo();
	KeyValues* block = gameInfo ? gameInfo->FindKey("Quarn1Import") : nullptr;
	if (!block)
	{
		Log_Warning(LOG_QUARN1IMPORT, "Failed to find the Quarn1Import block in the gameinfo.gi file!\n");
		LogWhichGameInfoWasRead();
		return false;
	}
	if (!oldGameInfoDir || !Z_IsAbsolutePath(oldGameInfoDir))
	{
		Log_Warning(LOG_QUARN1IMPORT, "ImportModGameInfoDir must be an absolute path to the quarn 1 import gameinfo.txt "
		                              "directory.\n");
		Log_Warning(LOG_QUARN1IMPORT, "\t-qrn1gameinfodir is '%s'\n", CDisplayPath(oldGameInfoDir).Get());
		return false;
	}
	if (!AddImportSearchPathsFromQuarn1GameInfo(oldGameInfoDir, oldContentDir))
		return false;

	const char* gameDirectory = Plat_GetGameDirectory(0);
	std::string gameRoot = ToSlashes(std::string(gameDirectory ? gameDirectory : ""), '\\');
	if (!gameRoot.empty() && gameRoot.back() != '\\')
		gameRoot += "\\";
	const std::string newGame = gameRoot + GetQuarn2ModName();
	char newContent[260];
	if (!MapGameDirToContentDir(newGame.c_str(), nullptr, newContent, sizeof(newContent)))
		return false;
	const std::string newContentDir = ToSlashes(newContent, '\\');
	// The content directory beside the game directory; without one the content tree is the game tree.
	std::string contentRoot = ParentFolder(newContentDir);
	if (Z_PathsMatch(newContentDir.c_str(), newGame.c_str()))
		contentRoot = gameRoot;

	const char* importDir = block->GetString("importdir", "");
	if (!importDir[0])
	{
		Log_Warning(LOG_QUARN1IMPORT, "Failed to find the Quarn1Import importdir in the gameinfo.gi file!\n");
		LogWhichGameInfoWasRead();
		return false;
	}
	std::string baseGame, baseContent;
	if (!JoinExportFolder(newGame, importDir, gameRoot, baseGame) ||
	    !JoinExportFolder(newContentDir, importDir, contentRoot, baseContent))
	{
		Log_Warning(LOG_QUARN1IMPORT,
		            "Refusing importdir '%s': it must be a relative folder that stays inside the game directory %s "
		            "and the content directory %s\n",
		            CDisplayPath(importDir).Get(), CDisplayPath(ParentFolder(newGame).c_str()).Get(),
		            CDisplayPath(contentRoot.c_str()).Get());
		return false;
	}
	if (!CopyFolderSetting(settings.m_szBaseModExportGameDir, baseGame, "Base-mod export game") ||
	    !CopyFolderSetting(settings.m_szBaseModExportContentDir, baseContent, "Base-mod export content"))
		return false;

	std::string exportName = importDir;
	// The folder the export folders must lie strictly inside, in each tree: an addon's is the mod's addons folder,
	// of which an addon is one folder; a name that leads out of it would send the import into the mod itself or
	// another mod.
	std::string gameLimit = gameRoot;
	std::string contentLimit = contentRoot;
	const bool addon = IsImportingIntoAddon();
	if (addon)
	{
		const std::string addons = std::string("..\\") + GetQuarn2ModName() + "_addons";
		exportName = addons + "\\" + GetQuarn2AddonName();
		if (!JoinResolved(newGame, addons, gameRoot, gameLimit) ||
		    !JoinResolved(newContentDir, addons, contentRoot, contentLimit))
			gameLimit = contentLimit = std::string();
	}
	std::string exportGame, exportContent;
	if (gameLimit.empty() || contentLimit.empty() || !JoinExportFolder(newGame, exportName, gameLimit, exportGame) ||
	    !JoinExportFolder(newContentDir, exportName, contentLimit, exportContent))
	{
		if (addon)
			Log_Warning(LOG_QUARN1IMPORT,
			            "Refusing export folder '%s': the addon '%s' must name a folder inside the addons folders %s "
			            "and %s\n",
			            CDisplayPath(exportName.c_str()).Get(), CDisplayText(GetQuarn2AddonName()).Get(),
			            CDisplayPath(gameLimit.empty() ? ParentFolder(newGame).c_str() : gameLimit.c_str()).Get(),
			            CDisplayPath(contentLimit.empty() ? contentRoot.c_str() : contentLimit.c_str()).Get());
		else
			Log_Warning(LOG_QUARN1IMPORT,
			            "Refusing export folder '%s': it must stay inside the game directory %s and the content "
			            "directory %s\n",
			            CDisplayPath(exportName.c_str()).Get(), CDisplayPath(ParentFolder(newGame).c_str()).Get(),
			            CDisplayPath(contentRoot.c_str()).Get());
		return false;
	}
	AddPath(exportGame.c_str(), "EXPORT_GAME", PATH_ADD_TO_HEAD);
	AddPath(exportContent.c_str(), "EXPORT_CONTENT", PATH_ADD_TO_HEAD);
	if (IsImportingIntoAddon())
	{
		AddPath(exportGame.c_str(), "GAME", PATH_ADD_TO_HEAD);
		AddPath(exportContent.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
	}
	AddPath(exportGame.c_str(), "EXPORT_LEAFIEST_GAME", PATH_ADD_TO_HEAD);
	AddPath(exportContent.c_str(), "EXPORT_LEAFIEST_CONTENT", PATH_ADD_TO_HEAD);

	if (!CheckP4ConfigForDirectory(exportContent.c_str()) || !CheckP4ConfigForDirectory(exportGame.c_str()))
		return false;
	for (const auto& [frameID, marker, coreID] :
	     {std::tuple{"GAME", "\\game\\core\\", "QUARN2_CORE_GAME"}, {"CONTENT", "\\content\\core\\", "QUARN2_CORE_CONTENT"}})
	{
		CBufferString list;
		if (!g_pFullFileSystem->GetSearchPath(frameID, false, &list, -1))
			continue;
		std::string folders(list.Get());
		std::size_t start = 0;
		while (start < folders.size())
		{
			std::size_t end = folders.find(';', start);
			if (end == std::string::npos)
				end = folders.size();
			const std::string folder = folders.substr(start, end - start);
			if (Z_stristr_fast(ToSlashes(folder, '\\').c_str(), marker))
			{
				AddPath(folder.c_str(), coreID, PATH_ADD_TO_TAIL);
				break;
			}
			start = end + 1;
		}
	}

	if (!CheckP4ConfigForDirectory(GetImportGameDir()) || !CheckP4ConfigForDirectory(GetImportContentDir()))
		return false;
	if (block->FindKey("changelist"))
		SetSyncChangelist(block->GetString("changelist", ""));
	if (block->FindKey("oldchangelist"))
		SetOldChangelist(block->GetString("oldchangelist", ""));

	if (sync && g_pP4 && g_pP4->IsActive() && !SyncQuarn1GameForImport(oldGameInfoDir, block))
		return false;

	CBufferString reason;
	const char* importMod = GetImportModFromGameInfo(gameInfo, reason);
	if (!importMod)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed, "ERROR: %s\n", reason.Get());
		LogWhichGameInfoWasRead();
		return false;
	}
	if (Z_stricmp_fast(importMod, GetImportModName()) != 0)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed, "WARNING:\n");
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
		                  "The quarn 2 mod expects to be imported from a gameinfo.txt in %s.\nYou have specified a "
		                  "gameinfo.txt in %s. Are you sure you want to continue? ('y')\n",
		                  CDisplayText(importMod).Get(), CDisplayText(GetImportModName()).Get());
		if (std::getchar() != 'y')
			return false;
	}
	if (Z_stristr_fast(importMod, "orra"))
		SetIdenticalFileCheckEnabled(false);
	TrustOldTrees();
	settings.m_bDone = true;
	return true;
}
