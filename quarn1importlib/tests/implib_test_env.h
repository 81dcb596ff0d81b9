// The file-system and local-depot modules loaded once, a scratch tree per test, and settings reset between tests.
#pragma once

#include <gtest/gtest.h>

#include <logtestsupport/logcapture.h>
#include <testsupport/filebytes.h>
#include <testsupport/scratchfolder.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/quarn1sync.h>

namespace implibtest
{
inline IFileSystem* FileSystem()
{
	// The lambda runs on the first call only, and that call is also what sets g_pFullFileSystem. A
	// failed load is remembered as null and not tried again.
	static IFileSystem* s_pFileSystem = []
	{
		auto* fs = static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		g_pFullFileSystem = fs;
		return fs;
	}();
	return s_pFileSystem;
}

inline IP4* DepotClient()
{
	// Loading the client leaves g_pP4 as it was, so a test runs without a depot until it calls
	// UseLocalDepot.
	static IP4* s_pP4 = static_cast<IP4*>(Plat_LoadModuleInterface("p4lib", P4_INTERFACE_VERSION));
	return s_pP4;
}

inline std::string ReadAllText(const std::string& path)
{
	return testsupport::ReadFileBytes(path, "<missing>");
}

using testsupport::PathExists;

// Keeps warnings and worse.
struct WarningCapture final : testsupport::CLogCapture
{
	WarningCapture() : CLogCapture(testsupport::LogCaptureMode_t::Alongside, LS_WARNING) {}
};

// Search-path ids the tests may fill; all are emptied after each test.
inline const char* const kTestPathIDs[] = {
    "IMPORT_GAME",      "IMPORT_CONTENT",     "IMPORT_LEAFIEST_GAME", "IMPORT_LEAFIEST_CONTENT", "EXPORT_GAME",
    "EXPORT_CONTENT",   "EXPORT_LEAFIEST_GAME", "EXPORT_LEAFIEST_CONTENT", "GAME", "CONTENT", "QUARN2_CORE_GAME",
    "QUARN2_CORE_CONTENT", "BASE_MOD_EXPORT_GAME", "BASE_MOD_EXPORT_CONTENT"};

class ImportLibTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_pFs = FileSystem();
		ASSERT_NE(m_pFs, nullptr) << "libfilesystem_stdio.so did not load";
		m_pScratch = std::make_unique<testsupport::CScratchFolder>("implib_test");
		m_Root = m_pScratch->Root();
		ASSERT_FALSE(m_Root.empty());
		// These settings outlive a test object, so they are reset here as well as in TearDown,
		// whatever ran before.
		ResetImportSettings();
		ResetQuarn1SyncState();
		g_pP4 = nullptr;
	}

	void TearDown() override
	{
		ClearAllPaths();
		ResetImportSettings();
		ResetQuarn1SyncState();
		// The client is shared by every test in the process, so a root left set would carry over
		// into the next one.
		if (IP4* client = DepotClient())
			client->SetLocalDepotRoot(nullptr);
		g_pP4 = nullptr;
		// Released last, because the search paths and the depot root cleared above name folders
		// inside this tree.
		m_pScratch.reset();
	}

	void ClearAllPaths()
	{
		for (const char* id : kTestPathIDs)
		{
			CBufferString list;
			if (!m_pFs->GetSearchPath(id, false, &list, -1))
				continue;
			std::string folders(list.Get());
			std::size_t start = 0;
			// GetSearchPath joins the folders with ';'. For "/r/a;/r/b" the first pass has start 0
			// and end 4 and removes "/r/a"; the second starts at 5, finds no ';', takes end 9 and
			// removes "/r/b"; start 10 then ends the loop.
			while (start < folders.size())
			{
				std::size_t end = folders.find(';', start);
				if (end == std::string::npos)
					end = folders.size();
				m_pFs->RemoveSearchPath(folders.substr(start, end - start).c_str(), id);
				start = end + 1;
			}
		}
	}

	// Only joins text, so the path need not exist; P("") is the root with a trailing '/'.
	std::string P(const std::string& relative) const { return m_Root + "/" + relative; }

	void MakeDir(const std::string& relative) { m_pScratch->MakeDir(relative); }

	void MakeFile(const std::string& relative, const std::string& content) { m_pScratch->Write(relative, content); }

	void AddPath(const std::string& relativeFolder, const char* id)
	{
		// Made first so that the search path names an existing folder. Added at the tail, it ranks
		// after folders already under the same id.
		MakeDir(relativeFolder);
		m_pFs->AddSearchPath(P(relativeFolder).c_str(), id, PATH_ADD_TO_TAIL);
	}

	std::string SearchPath(const char* id)
	{
		CBufferString out;
		m_pFs->GetSearchPath(id, false, &out, -1);
		return out.Get();
	}

	// A local depot rooted at relativeFolder, connected as g_pP4.
	IP4* UseLocalDepot(const std::string& relativeFolder, const std::string& records = "")
	{
		// The records file has to be in place before the client is pointed at the folder. On
		// failure below, g_pP4 keeps its earlier value.
		MakeFile(relativeFolder + "/.depot_local.txt", records);
		IP4* client = DepotClient();
		if (!client || !client->SetLocalDepotRoot(P(relativeFolder).c_str()))
			return nullptr;
		g_pP4 = client;
		return client;
	}

	IFileSystem* m_pFs = nullptr;
	std::unique_ptr<testsupport::CScratchFolder> m_pScratch;
	std::string m_Root;
};
} // namespace implibtest
