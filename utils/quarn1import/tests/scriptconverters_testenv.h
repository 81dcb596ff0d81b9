// A scratch old mod (IMPORT_GAME / IMPORT_CONTENT) and new mod (EXPORT_GAME / EXPORT_CONTENT) for the script
// converters, with their caches emptied around every test and no depot unless a test connects one.
#pragma once

#include "importfunctable.h"
#include "importtestenv.h"

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace scriptconvtest
{
inline const char* const kPathIDs[][2] = {
    {"old/game/quarn1mod", "IMPORT_GAME"},
    {"old/content/quarn1mod", "IMPORT_CONTENT"},
    {"new/game/quarn2mod", "EXPORT_GAME"},
    {"new/content/quarn2mod", "EXPORT_CONTENT"},
};

inline std::string Fixture(const std::string& relative)
{
	return importtest::ReadText(std::string(QUARN_TEST_SOURCE_DIR) + "/fixtures/" + relative);
}

inline std::string Sample(const std::string& relative)
{
	return importtest::ReadText(std::string(QUARN_SAMPLES_DIR) + "/quarn1/game/quarn1mod/" + relative);
}

// The converters write paths with either separator; the test reads them with '/'.
inline std::string Slashed(std::string path)
{
	std::replace(path.begin(), path.end(), '\\', '/');
	return path;
}

inline IP4* DepotClient()
{
	static IP4* s_pP4 = static_cast<IP4*>(Plat_LoadModuleInterface("p4lib", P4_INTERFACE_VERSION));
	return s_pP4;
}

struct Conversion_t
{
	ImportResult_t m_nResult = -1;
	std::string m_Output; // the path the converter reported, '/' separators
	std::string m_Log;
};

class ScriptConverterTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(importtest::FileSystem(), nullptr);
		ResetImportSettings();
		ClearCaches();
		g_pP4 = nullptr;
		for (const auto& entry : kPathIDs)
		{
			std::filesystem::create_directories(m_Tree.Path(entry[0]));
			g_pFullFileSystem->AddSearchPath(m_Tree.Path(entry[0]).c_str(), entry[1], PATH_ADD_TO_TAIL);
		}
	}
	void TearDown() override
	{
		for (const auto& entry : kPathIDs)
			g_pFullFileSystem->RemoveSearchPath(m_Tree.Path(entry[0]).c_str(), entry[1]);
		if (IP4* client = DepotClient())
			client->SetLocalDepotRoot(nullptr);
		g_pP4 = nullptr;
		ClearCaches();
		ResetImportSettings();
	}
	static void ClearCaches()
	{
		GetScriptCache().Clear();
		GetGameSoundCache().Clear();
		GetCurrentResults().Clear();
	}

	std::string OldPath(const std::string& relative) const { return m_Tree.Path("old/game/quarn1mod/" + relative); }
	std::string NewGame(const std::string& relative) const { return m_Tree.Path("new/game/quarn2mod/" + relative); }
	std::string NewContent(const std::string& relative) const
	{
		return m_Tree.Path("new/content/quarn2mod/" + relative);
	}
	void WriteOld(const std::string& relative, const std::string& text) const
	{
		m_Tree.Write("old/game/quarn1mod/" + relative, text);
	}
	// The sample file of the same relative path, copied into the scratch old mod.
	void CopySample(const std::string& relative) const { WriteOld(relative, Sample(relative)); }

	Conversion_t Convert(ImportFunc_t converter, const std::string& oldPath) const
	{
		Conversion_t conversion;
		char output[260];
		std::fill(std::begin(output), std::end(output), 'x');
		output[259] = '\0';
		importtest::CapturedLog log;
		conversion.m_nResult = converter(oldPath.c_str(), output, int(sizeof(output)));
		conversion.m_Output = Slashed(output);
		conversion.m_Log = log.All();
		return conversion;
	}

	// A local depot rooted at the scratch tree, connected as the importer's client.
	IP4* UseLocalDepot() const
	{
		m_Tree.Write(".depot_local.txt", "");
		IP4* client = DepotClient();
		if (!client || !client->SetLocalDepotRoot(m_Tree.Root().c_str()))
			return nullptr;
		g_pP4 = client;
		return client;
	}

	importtest::ScratchTree m_Tree;
};
} // namespace scriptconvtest
