// The search paths of the new mod: from its gameinfo's "FileSystem/SearchPaths" block and the folders around the
// executable. Paths are composed with '\'; the file system accepts both separators.
#include <plinth2/plinth2appsystemdict.h>

#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/plat_files.h>
#include <plinth0/plat_system.h>
#include <plinth0/utlstringtoken.h>
#include <plinth2/plinth2switches.h>

#include <strings.h>

namespace
{
constexpr const char* kLanguageToken = "*LANGUAGE*";

CBufferString JoinPath(const char* folder, const char* relative)
{
	CBufferString out;
	out.ComposeFileName(folder, relative, '\\');
	return out;
}

// Adds at the tail, so within a path ID the order of the calls is the order of the folders.
void Append(const char* folder, const char* pathID, CUtlStringToken group = CUtlStringToken())
{
	g_pFullFileSystem->AddSearchPath(folder, pathID, PATH_ADD_TO_TAIL, 0, group);
}

bool KeyIs(const char* key, const char* name)
{
	return strcasecmp(key, name) == 0;
}

// An entry written as a block names no folder: taken as an empty path it would put the game directory itself on
// "GAME", and, as the first "game" entry, make it the mod and the write path.
bool HoldsPath(KeyValues* entry)
{
	return entry->GetDataType() != KeyValues::TYPE_NONE;
}

// The part of the executable folder from its last "bin\" on; "bin\win64" without one.
CBufferString BinarySubFolder(const char* executableFolder)
{
	// Each search resumes one character after the previous match, so the last one wins:
	// "D:\bin\game\bin\win32" gives "bin\win32". The scan begins at the second character, or at
	// the terminator when the text is empty, so it never starts past the end.
	CBufferString folder(executableFolder);
	folder.FixSlashes('\\');
	const char* text = folder.Get();
	const char* found = nullptr;
	for (const char* p = text[0] ? text + 1 : text; (p = strcasestr(p, "bin\\")) != nullptr; ++p)
		found = p;
	return CBufferString(found ? found : "bin\\win64");
}
} // namespace

void CPlinth2AppSystemDict::AddSearchPathForRoots(const char* pathID, const char* relativePath,
                                                  const CUtlVector<SearchRoot_t>& roots)
{
	// Without roots the path is added once, just as it was given.
	if (roots.Count() == 0)
	{
		Append(relativePath, pathID);
		return;
	}
	// Folders that come from one relative path under several roots share a group token made from
	// that path; a single root uses the default token.
	const CUtlStringToken group = roots.Count() >= 2 ? CUtlStringToken(relativePath) : CUtlStringToken();
	for (int i = 0; i < roots.Count(); ++i)
	{
		const CBufferString folder = JoinPath(roots[i].m_Folder.Get(), relativePath);
		// A secondary root contributes only folders that exist. The primary root's folder is added
		// even when it is missing on disk.
		if (roots[i].m_bSecondary && !Plat_IsDirectory(folder.Get()))
			continue;
		Append(folder.Get(), pathID, group);
		g_pFullFileSystem->MarkSearchPathSecondary(folder.Get(), pathID, roots[i].m_bSecondary);
	}
}

void CPlinth2AppSystemDict::AddSearchPathForRootsAndContent(const char* pathID, const char* contentPathID,
                                                            const char* contentRoot, const char* relativePath,
                                                            const CUtlVector<SearchRoot_t>& roots)
{
	AddSearchPathForRoots(pathID, relativePath, roots);
	// The content folder is added once under contentRoot, not once per root; a null or empty
	// contentPathID leaves it out.
	if (contentPathID && contentPathID[0])
		Append(JoinPath(contentRoot, relativePath).Get(), contentPathID);
}

// False means the caller adds nothing for the entry, and out is left untouched. That is silent for
// English or an unset language, and logged when the path lacks the token.
bool CPlinth2AppSystemDict::ResolveLanguagePath(const char* entryName, const char* path, CBufferString& out)
{
	const CUtlString& overrideLanguage = GetLanguage(0, true);
	// The answer to the call with true wins when it is not empty; otherwise the call with false
	// decides.
	const char* language = overrideLanguage.IsEmpty() ? GetLanguage(0, false).Get() : overrideLanguage.Get();
	if (!language[0] || strcasecmp(language, "english") == 0)
		return false;
	const char* at = strcasestr(path, kLanguageToken);
	if (!at)
	{
		Warning("Invalid search path specified for '%s'. Search path '%s' does not contain '%s'\n", entryName, path,
		        kLanguageToken);
		return false;
	}
	out.Set(path, int(at - path));
	out.Append(language);
	out.Append(at + std::strlen(kLanguageToken));
	return true;
}

// Works in two stages: path IDs derived from the executable and game directories come first, then
// those the gameinfo lists. It fails only without a file system, or when a game has no base
// directory. Without a usable SearchPaths block it still succeeds, but returns before the callback
// and the notice flags at the end.
bool CPlinth2AppSystemDict::SetUpFileSystem()
{
	if (!g_pFullFileSystem)
		return false;
	ICommandLine* commandLine = CommandLine();

	if (GetApplication() && commandLine->ParmValueInt(Plinth2Switch::kFileSystemNoStartupOption, 0) == 0)
		g_pFullFileSystem->SetStartupOption(true);
	const bool defaultModAllowed = GetApplicationInfo()->GetInt("NoDefaultModPath", 0) == 0;

	const char* gameDirectoryText = Plat_GetGameDirectory(0);
	CBufferString executableFolder(GetExecutableDirectory());
	if (m_bUseGameBinFolder && gameDirectoryText && gameDirectoryText[0])
		executableFolder = JoinPath(gameDirectoryText, "bin\\win64");
	// Taken after the possible switch to the game's own bin folder, so the "GAMEBIN" entries
	// further down follow the folder chosen here.
	const CBufferString binarySubFolder = BinarySubFolder(executableFolder.Get());

	Append(executableFolder.Get(), "EXECUTABLE_PATH");
	CBufferString executableParent = JoinPath(executableFolder.Get(), "..");
	executableParent.FixupPathName('\\');
	Append(executableParent.Get(), "EXECUTABLE_PATH");
	g_pFullFileSystem->SetPathIDRequestOnly("EXECUTABLE_PATH", true);

	CBufferString gameDirectory(gameDirectoryText ? gameDirectoryText : "");
	// A missing game directory stops only a game; other applications go on with the executable
	// folder in its place.
	if (gameDirectory.IsEmpty())
	{
		if (IsGame())
		{
			CBufferString text;
			text.Format("Failed to determine base game directory from %s", executableFolder.Get());
			Plat_MessageBox("Error", text.Get());
			return false;
		}
		gameDirectory.Set(executableFolder.Get());
	}

	const CBufferString platformFolder = JoinPath(gameDirectory.Get(), "core");
	Append(platformFolder.Get(), "PLATFORM");
	g_pFullFileSystem->SetPathIDRequestOnly("PLATFORM", true);

	const char* contentRootSwitch = commandLine->ParmValue(Plinth2Switch::kContentRoot, nullptr);
	CBufferString contentRoot;
	if (contentRootSwitch && contentRootSwitch[0])
		contentRoot.Set(contentRootSwitch);
	else
		contentRoot = JoinPath(gameDirectory.Get(), "..\\content");
	contentRoot.FixupPathName('\\');
	Append(contentRoot.Get(), "CONTENTROOT");
	g_pFullFileSystem->SetPathIDRequestOnly("CONTENTROOT", true);

	Append(gameDirectory.Get(), "GAMEROOT");
	g_pFullFileSystem->SetPathIDRequestOnly("GAMEROOT", true);

	KeyValues* searchPaths = GetGameInfo() ? GetGameInfo()->FindKey("FileSystem/SearchPaths") : nullptr;
	if (searchPaths && !searchPaths->GetFirstSubKey() && HoldsPath(searchPaths))
	{
		// A text where the block belongs lists no entry: as an empty block it would make the game directory itself
		// the mod and the write path.
		Warning("The gameinfo's FileSystem/SearchPaths is a text instead of a block; it is ignored\n");
		searchPaths = nullptr;
	}
	if (!searchPaths)
	{
		CBufferString current;
		g_pFullFileSystem->GetCurrentDirectory(current);
		Append(current.Get(), "DEFAULT_WRITE_PATH");
		g_pFullFileSystem->SetPathIDRequestOnly("DEFAULT_WRITE_PATH", true);
		// This branch returns before the platform folder is appended to "GAME", and it takes back
		// the request-only mark set on "PLATFORM" above.
		g_pFullFileSystem->SetPathIDRequestOnly("PLATFORM", false);
		return true;
	}

	const bool lowViolence = IsLowViolence();
	const bool publicContent = commandLine->HasParm(Plinth2Switch::kPublicContent);
	const bool nonTools = (IsGame() && !IsInToolsMode()) || commandLine->HasParm(Plinth2Switch::kNonTools);
	CUtlString firstGamePath;
	// Kept apart from the text, because the first "game" entry may hold an empty path and must
	// still count as the first.
	bool haveGamePath = false;
	bool modSeen = false;
	bool writeSeen = false;

	// Game roots: the primary one, then the secondary ones the platform reports.
	CUtlVector<SearchRoot_t> gameRoots;
	gameRoots.AddToTail({CUtlString(gameDirectory.Get()), false});
	// Index 0 is the primary directory, already in the list; the first null answer ends the loop.
	for (int index = 1; const char* folder = Plat_GetGameDirectory(index); ++index)
	{
		gameRoots.AddToTail({CUtlString(folder), true});
		Append(folder, "GAMEROOT");
		g_pFullFileSystem->MarkSearchPathSecondary(folder, "GAMEROOT", true);
	}

	CUtlVector<SearchRoot_t> roots;
	// Layered roots are gathered in a pass of their own, because the entries handled later need
	// the complete root list wherever "LayeredGameRoot" stands in the block. They precede the
	// plain game roots: two game roots and one layered entry give layered 0, layered 1, game 0,
	// game 1. All layered roots are secondary, so folders missing under them are skipped.
	for (KeyValues* entry = searchPaths->GetFirstSubKey(); entry; entry = entry->GetNextKey())
	{
		if (!KeyIs(entry->GetName(), "LayeredGameRoot") || !HoldsPath(entry))
			continue;
		const char* value = entry->GetString();
		for (int i = 0; i < gameRoots.Count(); ++i)
		{
			const CBufferString layered = JoinPath(gameRoots[i].m_Folder.Get(), value);
			Append(layered.Get(), "LAYEREDGAMEROOT");
			roots.AddToTail({CUtlString(layered.Get()), true});
		}
	}
	for (int i = 0; i < gameRoots.Count(); ++i)
		roots.AddToTail(gameRoots[i]);

	// Entries are handled in the order of the block, which therefore sets the folder order within
	// each path ID. A key that no branch names adds nothing here.
	for (KeyValues* entry = searchPaths->GetFirstSubKey(); entry; entry = entry->GetNextKey())
	{
		const char* key = entry->GetName();
		if (!HoldsPath(entry))
		{
			Warning("Search path entry '%s' holds a block instead of a path; it is ignored\n", key);
			continue;
		}
		const char* path = entry->GetString();
		if (KeyIs(key, "game_language"))
		{
			CBufferString localized;
			if (ResolveLanguagePath(key, path, localized))
			{
				AddSearchPathForRoots("GAME", localized.Get(), roots);
				// With the public content switch, "CONTENT" is filled from "publiccontent" entries
				// alone; the other branches that add to it make the same test.
				if (!publicContent)
					Append(JoinPath(contentRoot.Get(), localized.Get()).Get(), "CONTENT");
			}
		}
		else if ((KeyIs(key, "game_lowviolence") && lowViolence) || (KeyIs(key, "game_nontools") && nonTools))
		{
			AddSearchPathForRoots("GAME", path, roots);
			if (!publicContent)
				Append(JoinPath(contentRoot.Get(), path).Get(), "CONTENT");
		}
		else if (KeyIs(key, "game"))
		{
			AddSearchPathForRoots("GAME", path, roots);
			if (!publicContent)
				Append(JoinPath(contentRoot.Get(), path).Get(), "CONTENT");
			// The subfolder of the running binaries goes first, then "bin\win64" unless it is the
			// same, then plain "bin". For "bin\win32" that makes three folders per root, for
			// "bin\win64" two.
			AddSearchPathForRoots("GAMEBIN", JoinPath(path, binarySubFolder.Get()).Get(), roots);
			if (strcasecmp(binarySubFolder.Get(), "bin\\win64") != 0)
				AddSearchPathForRoots("GAMEBIN", JoinPath(path, "bin\\win64").Get(), roots);
			AddSearchPathForRoots("GAMEBIN", JoinPath(path, "bin").Get(), roots);
			if (!haveGamePath)
			{
				firstGamePath.Set(path);
				haveGamePath = true;
			}
		}
		else if (KeyIs(key, "mod"))
		{
			modSeen = true;
			AddSearchPathForRoots("MOD", path, roots);
		}
		else if (KeyIs(key, "addonroot"))
		{
			AddSearchPathForRoots("ADDONS", path, roots);
			Append(JoinPath(contentRoot.Get(), path).Get(), "CONTENTADDONS");
		}
		else if (KeyIs(key, "officialaddonroot"))
		{
			AddSearchPathForRoots("OFFICIAL_ADDONS", path, roots);
		}
		else if (KeyIs(key, "addonroot_language"))
		{
			CBufferString localized;
			// In tools mode localized addon folders are left out altogether, and the language is
			// not even resolved, so no warning appears.
			if (!IsInToolsMode() && ResolveLanguagePath(key, path, localized))
				AddSearchPathForRootsAndContent("ADDONS", "CONTENTADDONS", contentRoot.Get(), localized.Get(), roots);
		}
		else if (KeyIs(key, "write"))
		{
			// The first "write" entry wins and later ones are ignored. It is joined to the primary
			// game directory only, never to a layered or secondary root.
			if (!writeSeen)
			{
				writeSeen = true;
				Append(JoinPath(gameDirectory.Get(), path).Get(), "DEFAULT_WRITE_PATH");
			}
		}
		else if (KeyIs(key, "publiccontent"))
		{
			if (publicContent)
				Append(JoinPath(contentRoot.Get(), path).Get(), "CONTENT");
		}
	}

	// The first "game" path stands in for a missing "mod" entry unless NoDefaultModPath forbids
	// it. That setting does not affect the write path, which falls back to the same "game" path on
	// its own condition.
	if (!modSeen && defaultModAllowed)
		AddSearchPathForRoots("MOD", firstGamePath.Get(), roots);
	if (!writeSeen)
		Append(JoinPath(gameDirectory.Get(), firstGamePath.Get()).Get(), "DEFAULT_WRITE_PATH");
	// Appended after the loop, so the platform folder comes behind every "GAME" folder the
	// gameinfo listed.
	Append(platformFolder.Get(), "GAME");

	// Shader sources lie beside the game root that has them.
	CBufferString shaderRoot(gameDirectory.Get());
	// Starts at 1 because the primary root is already the default: the first secondary root with
	// the shader folder replaces it, and if none has one, the primary stays without being checked.
	for (int i = 1; i < gameRoots.Count(); ++i)
	{
		if (g_pFullFileSystem->FileExists(JoinPath(gameRoots[i].m_Folder.Get(), "..\\src\\shaders").Get()))
		{
			shaderRoot.Set(gameRoots[i].m_Folder.Get());
			break;
		}
	}
	const CBufferString shaderFolder = JoinPath(shaderRoot.Get(), "..\\src\\shaders");
	if (!shaderFolder.IsEmpty())
	{
		Append(shaderFolder.Get(), "SHADER_SOURCE_ROOT");
		bool first = true;
		for (KeyValues* entry = searchPaths->GetFirstSubKey(); entry; entry = entry->GetNextKey())
		{
			const char* key = entry->GetName();
			// These keys give no shader folder. The other entries do, whatever their key, as long
			// as they hold a path.
			if (KeyIs(key, "game_language") || KeyIs(key, "addonroot_language") || KeyIs(key, "game_lowviolence") ||
			    KeyIs(key, "game_nontools") || KeyIs(key, "LayeredGameRoot") || !HoldsPath(entry))
				continue;
			const CBufferString folder = JoinPath(shaderFolder.Get(), entry->GetString());
			// Tested before the first-entry step, so an addon root without a shader folder cannot
			// become "SHADER_SOURCE_MOD".
			if (KeyIs(key, "addonroot") && !Plat_IsDirectory(folder.Get()))
				continue;
			// The first accepted folder is listed under both IDs, the following ones under
			// "SHADER_SOURCE" only.
			if (first)
			{
				Append(folder.Get(), "SHADER_SOURCE_MOD");
				first = false;
			}
			Append(folder.Get(), "SHADER_SOURCE");
		}
	}

	static const char* const kRequestOnly[] = {"ADDONS",  "CONTENTADDONS",     "CONTENT",       "DEFAULT_WRITE_PATH",
	                                           "EXECUTABLE_PATH", "GAMEBIN", "MOD", "SHADER_SOURCE_MOD",
	                                           "SHADER_SOURCE",   "LAYEREDGAMEROOT"};
	// The marks are set even for IDs that received no folder, such as "LAYEREDGAMEROOT" without a
	// layered entry.
	for (const char* pathID : kRequestOnly)
		g_pFullFileSystem->SetPathIDRequestOnly(pathID, true);

	// Runs once all the paths and marks above are in place, and before the notice flags are
	// loaded.
	if (m_pfnAfterSearchPaths)
		m_pfnAfterSearchPaths();

	CBufferString noticeFile;
	noticeFile.Format("%s.piw", GetModName().Get());
	LoadNoticeFlags(noticeFile.Get());
	return true;
}
