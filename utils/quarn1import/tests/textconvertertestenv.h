// A scratch old mod and new mod wired to the importer's search paths, for the converter tests: the old mod's
// gameinfo.txt fills IMPORT_*, the new mod's folders are GAME, EXPORT_GAME and EXPORT_CONTENT.
#pragma once

#include "importtestenv.h"
#include "textfileimportmap.h"

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsearchpaths.h>
#include <quarn1importlib/importsettings.h>

#include <filesystem>
#include <string>
#include <vector>

namespace convtest
{
// Every id the importer may have filled; all are emptied after each test.
inline const char* const kPathIDs[] = {
    "IMPORT_GAME", "IMPORT_CONTENT", "IMPORT_LEAFIEST_GAME", "IMPORT_LEAFIEST_CONTENT",
    "EXPORT_GAME", "EXPORT_CONTENT", "EXPORT_LEAFIEST_GAME", "EXPORT_LEAFIEST_CONTENT",
    "GAME",        "CONTENT",        "ALIAS_OF_OLD_GAME"};

inline std::string FixturePath(const std::string& relative)
{
	return std::string(QUARN_TEST_SOURCE_DIR) + "/fixtures/" + relative;
}

// The caches the converters under test fill.
inline std::vector<CImportedFileCache*> Caches()
{
	return {&GetSoundCache(), &GetCloseCaptionCache(), &GetIntegCache(), &GetCustomFontCache(), &GetCurrentResults()};
}

inline IP4* LocalDepotClient()
{
	static IP4* s_pP4 = static_cast<IP4*>(Plat_LoadModuleInterface("p4lib", P4_INTERFACE_VERSION));
	return s_pP4;
}

inline bool FileInSearchPath(const char* path, const char* pathID, void*)
{
	CBufferString relative;
	return pathID && pathID[0] && g_pFullFileSystem->FullPathToRelativePathEx(path, pathID, relative) &&
	       g_pFullFileSystem->FileExists(relative.Get(), pathID);
}

class ConverterTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(importtest::FileSystem(), nullptr);
		ResetImportSettings();
		SetVerbose(false);
		ClearCaches();
		m_Tree.Write("old/game/oldmod/gameinfo.txt",
		             "GameInfo { FileSystem { SearchPaths { Game |gameinfo_path|. } } }");
		std::filesystem::create_directories(m_Tree.Path("new/game/newmod"));
		std::filesystem::create_directories(m_Tree.Path("new/content/newmod"));
		{
			importtest::CapturedLog quiet; // the set-up announces every folder it adds
			ASSERT_TRUE(AddImportSearchPathsFromQuarn1GameInfo(OldGame().c_str(), ""));
		}
		g_pFullFileSystem->AddSearchPath(NewGame().c_str(), "GAME");
		g_pFullFileSystem->AddSearchPath(NewGame().c_str(), "EXPORT_GAME");
		g_pFullFileSystem->AddSearchPath(NewContent().c_str(), "EXPORT_CONTENT");
		SetQuarn2ModName("newmod");
		DispatchContext_t context;
		context.m_pNewModName = "newmod";
		context.m_pOldModName = GetImportModName();
		context.m_pfnFileInSearchPath = FileInSearchPath;
		SetProcessDispatchContext(context);
	}
	void TearDown() override
	{
		FreeImportMap();
		SetProcessDispatchContext(DispatchContext_t());
		if (IP4* client = LocalDepotClient())
			client->SetLocalDepotRoot(nullptr);
		g_pP4 = nullptr;
		for (const char* id : kPathIDs)
		{
			CBufferString list;
			if (!g_pFullFileSystem->GetSearchPath(id, false, &list, -1))
				continue;
			const std::string folders(list.Get());
			for (size_t start = 0; start < folders.size();)
			{
				size_t end = folders.find(';', start);
				end = end == std::string::npos ? folders.size() : end;
				g_pFullFileSystem->RemoveSearchPath(folders.substr(start, end - start).c_str(), id);
				start = end + 1;
			}
		}
		ClearCaches();
		ResetImportSettings();
	}
	static void ClearCaches()
	{
		for (CImportedFileCache* cache : Caches())
			cache->Clear();
	}

	std::string OldGame() const { return m_Tree.Path("old/game/oldmod"); }
	std::string NewGame() const { return m_Tree.Path("new/game/newmod"); }
	std::string NewContent() const { return m_Tree.Path("new/content/newmod"); }
	// The full path of an old file as the driver hands it over: backslashes throughout.
	std::string OldPath(const std::string& relative) const
	{
		std::string path = OldGame() + "/" + relative;
		for (char& c : path)
			c = c == '/' ? '\\' : c;
		return path;
	}
	void WriteOld(const std::string& relative, const std::string& bytes) const
	{
		m_Tree.Write("old/game/oldmod/" + relative, bytes);
	}
	void CopyFixtureToOld(const std::string& fixture, const std::string& relative) const
	{
		WriteOld(relative, importtest::ReadText(FixturePath(fixture)));
	}

	// Runs a converter, keeping its output path and what it logged.
	ImportResult_t Convert(ImportFunc_t converter, const std::string& oldPath)
	{
		char out[260] = "stale";
		importtest::CapturedLog log;
		const ImportResult_t result = converter(oldPath.c_str(), out, sizeof(out));
		m_Out = out;
		m_Log = log.All();
		return result;
	}

	importtest::ScratchTree m_Tree;
	std::string m_Out;
	std::string m_Log;
};
} // namespace convtest
