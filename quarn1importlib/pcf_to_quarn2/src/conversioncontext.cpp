/*
 * Holds the state that the particle conversion shares in one process: the path record, the
 * counters and the flag for a notice given once. SetupPCFImportPaths derives the whole path record
 * from the old file's path and the export root, and the conversion steps read it through
 * GetParticleImportPaths. The accessors return references to the static objects, so a change made
 * by one caller is seen by all, and nothing here locks them. ResetParticleConversionState returns
 * everything to its starting state.
 */
#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/searchpathutils.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/particlematerials.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
ParticleImportPaths_t s_Paths;
ParticleConversionCounts_t s_Counts;
bool s_bUnimprintedNoted = false;

// False when the text does not fit: the field then holds a cut text, which names another folder.
bool Store(char (&field)[PARTICLE_PATH_SIZE], const std::string& text)
{
	// At most 259 characters and the terminator are kept, so a text of 260 characters is cut and
	// reported as not fitting.
	std::snprintf(field, sizeof(field), "%s", text.c_str());
	return text.size() < sizeof(field);
}

std::string Lower(std::string text)
{
	// The unsigned char parameter matters: std::tolower is undefined for negative values, which
	// plain char can give for bytes above 127.
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	return text;
}

bool IsSeparator(char c)
{
	return c == '/' || c == '\\';
}

// a + separator + b, without doubling a separator a already ends with.
std::string Join(const std::string& a, const std::string& b)
{
	if (a.empty())
		return b;
	return IsSeparator(a.back()) ? a + b : a + "/" + b;
}

// Paths keep '/' here: the file system takes both, and the depot and the tests compare the text.
std::string ForwardSlashes(std::string path)
{
	std::replace(path.begin(), path.end(), '\\', '/');
	return path;
}

std::string StripExtension(const std::string& path)
{
	const size_t dot = path.find_last_of('.');
	const size_t slash = path.find_last_of("/\\");
	// A dot before the last separator belongs to a folder name: "a.b/c" stays whole, while
	// "a/b.pcf" becomes "a/b".
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
		return path;
	return path.substr(0, dot);
}
} // namespace

ParticleImportPaths_t& GetParticleImportPaths()
{
	return s_Paths;
}

// Fills the record it is given, which is the shared one only if the caller passes that. For
// "/x/Game/mod/particles/Foo.pcf" with the relative name "particles/Foo.pcf", the game folder is
// "/x/game", the mod folder "/x/game/mod", the content root "/x/content/" and the remap context
// "particles/Foo/". Under the export root "/out" the output folder is "/out/particles/foo".
bool SetupPCFImportPaths(ParticleImportPaths_t& paths, const char* oldPath, const char* exportRoot)
{
	std::memset(&paths, 0, sizeof(paths));
	bool fits = true;
	CBufferString absolute;
	std::string oldFull = oldPath ? oldPath : "";
	if (ResolveAbsolutePath(oldFull.c_str(), "IMPORT_GAME", absolute))
		oldFull = ForwardSlashes(absolute.Get());
	// Store stands before && here and below, so that a field is still written after an earlier one
	// did not fit.
	fits = Store(paths.m_szOldFilePath, oldFull) && fits;

	CBufferString relative;
	std::string relativeName;
	// Without a file system, or when the path is not under IMPORT_GAME, the path as given serves
	// as the relative name.
	if (g_pFullFileSystem && g_pFullFileSystem->FullPathToRelativePathEx(oldFull.c_str(), "IMPORT_GAME", relative))
		relativeName = relative.Get();
	else
		relativeName = oldPath ? oldPath : "";
	relativeName = StripExtension(relativeName);
	std::replace(relativeName.begin(), relativeName.end(), '\\', '/');
	fits = Store(paths.m_szRelativeName, relativeName) && fits;
	fits = Store(paths.m_szRemapContext, relativeName + "/") && fits;

	std::string root = exportRoot ? exportRoot : "";
	CBufferString absoluteRoot;
	// An empty root is not resolved; the export folders then become the relative "materials/" and
	// "particles/".
	if (!root.empty() && ResolveAbsolutePath(root.c_str(), nullptr, absoluteRoot))
		root = ForwardSlashes(absoluteRoot.Get());
	fits = Store(paths.m_szExportRoot, root) && fits;

	// The mod is the folder just below "game" on the old path. The lower-case path is cut back to that game folder
	// (nothing is left of it when there is none).
	std::string walk = Lower(oldFull);
	std::string modName;
	bool foundGame = false;
	// Walks up from the file name one component at a time. modName holds the component just left,
	// so it is the mod when "game" is reached. The search starts at the end, so the deepest "game"
	// folder wins.
	while (!walk.empty())
	{
		const size_t slash = walk.find_last_of("/\\");
		const std::string last = slash == std::string::npos ? walk : walk.substr(slash + 1);
		if (strcasecmp(last.c_str(), "game") == 0)
		{
			foundGame = true;
			break;
		}
		modName = last;
		walk = slash == std::string::npos ? std::string() : walk.substr(0, slash);
		// Doubled separators are removed here. In "game//mod" an empty component would otherwise
		// follow "mod" and overwrite the mod name.
		while (!walk.empty() && IsSeparator(walk.back()))
			walk.pop_back();
	}
	if (!foundGame)
	{
		ReportParticleImportWarningF(
		    "WARNING: Failed to find game + root folder for path '%s' - material import won't work.\n",
		    CDisplayText(oldFull.c_str()).Get());
		// Without a game folder modName holds the topmost component, which is no mod, so it is
		// cleared.
		modName.clear();
	}
	fits = Store(paths.m_szLowerCasePath, walk) && fits;
	const std::string gameFolder = walk;
	const size_t parentEnd = gameFolder.find_last_of("/\\");
	const std::string parent = parentEnd == std::string::npos ? std::string() : gameFolder.substr(0, parentEnd);
	const std::string contentRoot = Join(parent, "content/");
	fits = Store(paths.m_szGameFolder, gameFolder) && fits;
	fits = Store(paths.m_szModFolder, Join(gameFolder, modName)) && fits;
	fits = Store(paths.m_szContentRoot, contentRoot) && fits;
	fits = Store(paths.m_szContentModFolder, Join(contentRoot, modName)) && fits;
	fits = Store(paths.m_szModMaterialsFolder, Join(Join(gameFolder, modName), "materials/")) && fits;
	fits = Store(paths.m_szContentMaterialSourcesFolder, Join(Join(contentRoot, modName), "materialsrc/")) && fits;
	// Below the export root names are lower-cased; the root keeps its letters, which matter on this platform.
	fits = Store(paths.m_szExportMaterialsFolder, Join(root, "materials/")) && fits;
	fits = Store(paths.m_szExportParticlesFolder, Join(root, "particles/")) && fits;
	fits = Store(paths.m_szOutputFolder, Join(root, Lower(relativeName))) && fits;
	return fits;
}

void SetParticleClassName(KeyValues3* table, const char* className)
{
	if (table)
		table->SetMemberString("_class", className ? className : "", KV3_SUBTYPE_STRING);
}

ParticleConversionCounts_t& GetParticleConversionCounts()
{
	return s_Counts;
}

void ResetParticleConversionCounts()
{
	s_Counts = ParticleConversionCounts_t();
}

void NoteParticleSystemsUnimprinted()
{
	if (s_bUnimprintedNoted)
		return;
	// Set before logging; only ResetParticleConversionState allows the notice again.
	s_bUnimprintedNoted = true;
	Log_Warning(LOG_PARTICLEIMPORT,
	            "No game data describes CParticleSystemDefinition: particle systems are written without class "
	            "defaults imprinted or stripped.\n");
}

void ResetParticleConversionState()
{
	std::memset(&s_Paths, 0, sizeof(s_Paths));
	ResetParticleConversionCounts();
	ClearBlacklistedParticleSystems();
	s_bUnimprintedNoted = false;
}
