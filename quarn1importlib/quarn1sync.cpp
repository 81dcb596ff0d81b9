/*
 * Brings the old game's files to one recorded changelist through the depot client, and remembers
 * which depot paths were taken at another one. SyncQuarn1GameForImport drives the run: the mod's
 * search-path folders in the game and content trees first, then the exceptions from the import
 * block, then a check for the fallback texture and, with -src, the source tree. The main
 * changelist lives in the import settings, so it must be set before the run. The exception table
 * built on the way is what GetSyncChangelistForDepotPath later searches, so its answers are
 * complete only after the sync.
 */
#include <quarn1importlib/quarn1sync.h>

#include <quarn1importlib/displaypath.h>

#include "importsettingsrecord.h"
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsearchpaths.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kDefaultDescription = "Quarn 1 -> Quarn 2 Import Auto Checkout";
char s_szDescription[260] = "Quarn 1 -> Quarn 2 Import Auto Checkout";
// Lookups read entry i of this list together with entry i of s_ExceptionChangelists. Both grow
// with every exception sync and are emptied only by ResetQuarn1SyncState.
std::vector<std::string> s_ExceptionDepotPaths;
std::vector<std::string> s_ExceptionChangelists;
// Depot paths that stand for the import game and content folders. They keep their values when a
// later block has no depotRootPaths key.
std::string s_GameDepotRoot;
std::string s_ContentDepotRoot;

bool DepotClientConnected() { return g_pP4 && g_pP4->IsActive(); }

std::string ToForwardSlashes(std::string text)
{
	for (char& c : text)
		if (c == '\\')
			c = '/';
	return text;
}

// Whether a depot path's part after its root stays below that root once its "." and ".." parts are resolved.
bool ExceptionPathStaysInside(const std::string& below)
{
	std::string relative(below);
	for (char& c : relative)
		if (c == '\\')
			c = '/';
	std::size_t start = 0;
	while (start < relative.size() && relative[start] == '/')
		++start;
	// Without its leading separators the path counts as relative, so a ".." that climbs above its
	// first folder makes the call fail: "/mod/../../other" becomes "mod/../../other" and is
	// refused. Only a copy is resolved; the caller's text stays as written.
	relative.erase(0, start);
	return Z_RemoveDotSlashes(relative.data(), '/');
}

void LogSyncSpec(const char* spec, const char* changelist)
{
	Log_Msg(LOG_QUARN1IMPORT, "Syncing quarn 1 mod files %s@%s\n", CDisplayPath(spec).Get(),
	        changelist ? changelist : "");
}
} // namespace

const char* GetChangelistDescription() { return s_szDescription; }

void SetSyncChangelist(const char* changelist)
{
	_Z_strncpy(ImportSettings().m_szChangelist, changelist ? changelist : "", 260);
}

void SetOldChangelist(const char* changelist)
{
	_Z_strncpy(ImportSettings().m_szOldChangelist, changelist ? changelist : "", 260);
}

// The pointer leads into the import settings, so a later SetSyncChangelist changes the text behind
// it.
const char* GetSyncChangelistText()
{
	const char* text = ImportSettings().m_szChangelist;
	return text[0] ? text : nullptr;
}

void UpdateChangelistDescription()
{
	const char* changelist = GetSyncChangelistText();
	// With the sync off or no changelist set, the description keeps its previous text rather than
	// going back to the default.
	if (IsQuarn1SyncEnabled() && changelist)
		std::snprintf(s_szDescription, sizeof(s_szDescription), "Quarn 1 -> Quarn 2 Import Auto Checkout to changelist %s",
		              changelist);
}

void ResetQuarn1SyncState()
{
	_Z_strncpy(s_szDescription, kDefaultDescription, sizeof(s_szDescription));
	s_ExceptionDepotPaths.clear();
	s_ExceptionChangelists.clear();
	s_GameDepotRoot.clear();
	s_ContentDepotRoot.clear();
	SetSyncChangelist(nullptr);
	SetOldChangelist(nullptr);
}

// Returns true also when the depot reports an error that only means there was nothing to fetch. A
// null changelist asks for the head revision.
bool SyncQuarn1Files(const char* spec, const char* changelist)
{
	if (!g_pP4)
		return false;
	if (g_pP4->Sync(spec, changelist))
		return true;
	const char* error = g_pP4->GetLastError() ? g_pP4->GetLastError() : "";
	if (std::strstr(error, "no such file(s)") || std::strstr(error, "file(s) up-to-date"))
		return true;
	const Color yellow(255, 255, 0, 255);
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, yellow, "\tERROR calling g_pP4->SyncFile( \"%s\", \"%s\" )!\n",
	                  CDisplayPath(spec).Get(), changelist ? changelist : "");
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, yellow, "\tP4ERROR: %s", error);
	// The depot's error text may or may not end in a newline; one is added when missing so the
	// next message starts on its own line. The length test comes first because an empty text has
	// no last character to look at.
	const std::size_t length = std::strlen(error);
	if (length == 0 || error[length - 1] != '\n')
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, yellow, "\n");
	return false;
}

// Syncs one folder per search-path value and stops at the first failure, leaving the folders
// before it synced. With root "d:\old\game\mod", a value holding gameinfo_path gives
// "d:/old/game/mod/...", and the value "base" gives "d:/old/game/base/...". Platform values are
// skipped.
bool SyncQuarn1ModSearchPaths(const char* root, KeyValues* searchPaths, const char* changelist)
{
	if (!root || !searchPaths)
		return false;
	for (KeyValues* value = searchPaths->GetFirstValue(); value; value = value->GetNextValue())
	{
		// The folders are those the search-path set-up mounts, which reads each value without the engine-paths macro:
		// with it, the sync would name a folder that does not exist and leave the real one at another revision.
		CBufferString unmacroed(value->GetString());
		unmacroed.Replace("|all_quarn_engine_paths|", "");
		const char* text = unmacroed.Get();
		std::string folder;
		if (Z_stristr_fast(text, "gameinfo_path"))
			folder = root;
		else if (Z_stristr_fast(text, "platform"))
			continue;
		else
		{
			// Other values are relative to the folder that holds the mod folder. Trailing
			// separators go first, so that stripping the last component removes the mod's name and
			// not just an empty name after the separator.
			std::string parent(root);
			while (!parent.empty() && Z_IsPathSeparator(parent.back()))
				parent.pop_back();
			Z_StripFilename(parent.data());
			// Z_StripFilename shortens the characters in place, which the string does not notice;
			// its size is set again from the new terminator.
			parent.resize(std::strlen(parent.c_str()));
			CBufferString joined;
			if (!JoinPathBelowRoot(parent.c_str(), text, '\\', joined))
				return false;
			folder = std::string(joined.Get()) + "\\";
		}
		CBufferString stored;
		// A folder missing on disk has no stored case; it is synced as written so the depot can fill it.
		if (!Z_DetermineCorrectFileCase(folder.c_str(), stored))
			stored.Set(folder.c_str());
		std::string spec(stored.Get());
		if (!spec.empty() && !Z_IsPathSeparator(spec.back()))
			spec += "/";
		// In a depot spec "..." matches every file below the folder, at any depth.
		spec = ToForwardSlashes(spec + "...");
		LogSyncSpec(spec.c_str(), changelist);
		if (!SyncQuarn1Files(spec.c_str(), changelist))
			return false;
	}
	return true;
}

// Works in two passes: the first reads the depot roots and sorts the exceptions, the second syncs
// them. The depotRootPaths key may therefore stand after the exceptions that need it.
bool SyncQuarn1ChangelistExceptions(KeyValues* block)
{
	if (!block)
		return true;
	std::vector<std::pair<KeyValues*, int>> ordered;
	for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (Z_stricmp_fast(key->GetName(), "depotRootPaths") == 0)
		{
			s_GameDepotRoot = key->GetString("game", "");
			s_ContentDepotRoot = key->GetString("content", "");
			continue;
		}
		if (Z_stricmp_fast(key->GetName(), "syncException") != 0)
			continue;
		// A missing changelist becomes -2, which sorts before real numbers and is then discarded
		// as older than the current changelist.
		const int changelist = key->GetInt("changelist", -2);
		if (changelist == -1)
		{
			ordered.emplace_back(key, changelist);
			continue;
		}
		// Keeps the numbers ascending with the head revisions (-1) at the end: 600, -1, 550 are
		// synced as 550, 600, -1.
		std::size_t at = 0;
		while (at < ordered.size() && ordered[at].second < changelist && ordered[at].second != -1)
			++at;
		ordered.insert(ordered.begin() + std::ptrdiff_t(at), {key, changelist});
	}
	const char* syncText = GetSyncChangelistText();
	const int current = syncText ? Z_atoi(syncText) : 0;
	for (const auto& [exception, d] : ordered)
	{
		const char* changelistText = exception->GetString("changelist", "");
		// With the import at 500, an exception at 400 is dropped, since the main sync is already
		// past it, while 500 and 600 are applied. Head exceptions are never dropped.
		if (d != -1 && current > d)
		{
			Log_Msg(LOG_QUARN1IMPORT, "Discarding exception changelist %d. Current change list is after this.\n", d);
			continue;
		}
		for (KeyValues* key = exception->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			if (Z_stricmp_fast(key->GetName(), "p4path") != 0)
				continue;
			const std::string p4path = key->GetString();
			std::string local;
			std::string below;
			if (!s_GameDepotRoot.empty() && Z_stristr_fast(p4path.c_str(), s_GameDepotRoot.c_str()))
			{
				// With the root "//depot/old/game", the path "//depot/old/game/mod/..." leaves
				// "/mod/...", which is appended to the local game folder.
				below = p4path.size() > s_GameDepotRoot.size() ? p4path.substr(s_GameDepotRoot.size()) : "";
				local = std::string(GetImportGameDir()) + below;
			}
			else if (!s_ContentDepotRoot.empty() && Z_stristr_fast(p4path.c_str(), s_ContentDepotRoot.c_str()))
			{
				below = p4path.size() > s_ContentDepotRoot.size() ? p4path.substr(s_ContentDepotRoot.size()) : "";
				local = std::string(GetImportContentDir()) + below;
			}
			else
			{
				AssertMsg(false, "syncException p4path is below neither depot root");
				continue;
			}
			// The part after the root comes from the new mod's gameinfo.gi: one whose ".." parts climb out of the old
			// tree's folder would sync another folder of the workspace.
			if (!ExceptionPathStaysInside(below))
			{
				Log_Warning(LOG_QUARN1IMPORT, "Refusing syncException p4path %s: it leaves the folder of its depot root\n",
				            CDisplayText(p4path.c_str()).Get());
				continue;
			}
			// A path that no depot client maps is passed over without failing the import.
			if (!g_pP4 || !g_pP4->GetClientConfigForPath(local.c_str(), nullptr, nullptr))
				continue;
			local = ToForwardSlashes(local);
			if (d == -1)
				Log_Msg(LOG_QUARN1IMPORT, "Syncing quarn 1 mod files %s to head revision.\n",
				        CDisplayPath(local.c_str()).Get());
			else
				Log_Msg(LOG_QUARN1IMPORT, "Syncing quarn 1 mod files %s@%s\n", CDisplayPath(local.c_str()).Get(),
				        changelistText);
			s_ExceptionChangelists.push_back(changelistText);
			if (!SyncQuarn1Files(local.c_str(), d == -1 ? nullptr : changelistText))
				return false;
			// The wildcard is cut off because lookups search for this text inside a file's full
			// depot path, which never contains "...".
			std::string recorded = p4path;
			if (recorded.size() >= 3 && recorded.compare(recorded.size() - 3, 3, "...") == 0)
				recorded.resize(recorded.size() - 3);
			s_ExceptionDepotPaths.push_back(recorded);
		}
	}
	return true;
}

// The source tree is taken to lie beside the first folder named "game":
// "d:\old\game\mod\gameinfo.txt" gives "d:\old\src\".
bool SyncQuarn1SrcTree(const char* gameInfoPath, const char* changelist)
{
	if (!gameInfoPath)
		return false;
	std::string path(gameInfoPath);
	std::size_t at = std::string::npos;
	// The six characters tested are a separator, the four letters and another separator, so
	// "mygame" or "game2" does not match; the bound keeps path[i + 5] inside the string.
	for (std::size_t i = 0; i + 6 <= path.size(); ++i)
		if (Z_IsPathSeparator(path[i]) && Z_IsPathSeparator(path[i + 5]) &&
		    Z_stricmp_fast(path.substr(i + 1, 4).c_str(), "game") == 0)
		{
			at = i;
			break;
		}
	if (at == std::string::npos)
	{
		Log_Warning(LOG_QUARN1IMPORT, "SyncQuarn1SrcTree: no game folder in %s to find the source tree from\n",
		            CDisplayPath(gameInfoPath).Get());
		return false;
	}
	std::string folder = path.substr(0, at) + "\\src\\";
	CBufferString stored;
	if (!Z_DetermineCorrectFileCase(folder.c_str(), stored))
		stored.Set(folder.c_str());
	if (DepotClientConnected() && !CheckP4ConfigForDirectory(stored.Get()))
		return false;
	std::string spec(stored.Get());
	if (!spec.empty() && !Z_IsPathSeparator(spec.back()))
		spec += "/";
	spec = ToForwardSlashes(spec + "...");
	LogSyncSpec(spec.c_str(), changelist);
	return SyncQuarn1Files(spec.c_str(), changelist);
}

const char* GetSyncChangelistForDepotPath(const char* depotPath)
{
	if (!IsQuarn1SyncEnabled())
		return nullptr;
	// Without a path the question is about the import as a whole, which needs no connected client.
	if (!depotPath)
		return GetSyncChangelistText();
	if (!DepotClientConnected())
		return nullptr;
	// The first recorded exception whose path occurs in depotPath decides. The returned text
	// belongs to the table, so it must not be kept across another exception sync or a reset.
	for (std::size_t i = 0; i < s_ExceptionDepotPaths.size(); ++i)
	{
		if (!Z_stristr_fast(depotPath, s_ExceptionDepotPaths[i].c_str()))
			continue;
		const std::string& changelist = s_ExceptionChangelists[i];
		// A changelist beginning with '-' is the -1 of a head exception, reported as null like any
		// head revision.
		return changelist.empty() || changelist[0] == '-' ? nullptr : changelist.c_str();
	}
	return GetSyncChangelistText();
}

bool SyncQuarn1GameForImport(const char* oldGameInfoDir, KeyValues* importBlock)
{
	// The old game's sound cache is left where it is: nothing of the quarn 1 trees is changed by the import, and the
	// import never reads that cache.
	const char* changelist = GetSyncChangelistText();
	// Having no changelist is not an error: the import goes on with the files as they are, and the
	// exceptions, the fallback check and the source tree are skipped too.
	if (!changelist)
	{
		Log_Msg(LOG_QUARN1IMPORT, "Failed to find the Quarn1Import changelist in the gameinfo.gi file, ignoring quarn 1 "
		                          "dir sync.\n");
		return true;
	}
	UpdateChangelistDescription();
	std::string gameInfoPath = std::string(oldGameInfoDir ? oldGameInfoDir : "") + "\\gameinfo.txt";
	KeyValues* tree = new KeyValues("quarn1modkeyvalues");
	KeyValues* searchPaths = LoadQuarn1ModSearchPaths(gameInfoPath.c_str(), tree);
	// The result is settled before tree is deleted, and searchPaths is not used after that. If the
	// game folders fail, the content folders are not tried.
	bool ok = searchPaths && SyncQuarn1ModSearchPaths(GetImportGameDir(), searchPaths, changelist) &&
	          SyncQuarn1ModSearchPaths(GetImportContentDir(), searchPaths, changelist);
	tree->deleteThis();
	// Exceptions must follow the main sync. With the main changelist at 500 and a folder excepted
	// at 600, the reverse order would take that folder back to 500.
	if (!ok || !SyncQuarn1ChangelistExceptions(importBlock))
		return false;

	// The fallback texture of the material conversion: the old content's own, else the quarn 2 core's, which the
	// conversion takes from the core itself. It is never copied into the old content tree, which the import does not
	// change.
	CBufferString found;
	// Looked up after the sync because the sync itself may bring the old content's texture in.
	if (!g_pFullFileSystem->RelativePathToFullPath("materialsrc/lights/white.tga", "IMPORT_CONTENT", found) &&
	    !g_pFullFileSystem->RelativePathToFullPath("materials/lights/white_color.tga", "QUARN2_CORE_CONTENT", found))
	{
		LoggingSystem_LogEx(LOG_QUARN1IMPORT, LS_ERROR, "quarn1importlib/quarn1importlib", __LINE__,
		                    "SetupQuarn1ImportExportSearchPaths", nullptr, Color(255, 0, 0, 255),
		                    "Missing fallback texture materials/lights/white_color.tga! You need to sync to the "
		                    "quarn 2 core.\n");
		return false;
	}
	if (CommandLine()->HasParm(CUtlStringToken("-src")) && !SyncQuarn1SrcTree(gameInfoPath.c_str(), changelist))
		return false;
	return true;
}
