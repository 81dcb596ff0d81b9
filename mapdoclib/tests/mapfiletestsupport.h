// A referrer of map files that records what the map file manager tells it, and the data-model fixture for the map
// file tests.
#pragma once

#include <datamodel/datamodel.h>
#include <dmxtestsupport/dmxtest.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/maprootelement.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class CRecordingReferrer : public IMapFileReference
{
public:
	struct Loaded_t
	{
		CMapRootElement* m_pRoot;
		int m_nReason;
	};

	void PreSaveMapFile(bool flag) override { m_PreSaves.push_back(flag); }
	void PostSaveMapFile() override { ++m_nPostSaves; }
	void SetMapFileName(const char* path) override { m_Name = path ? path : ""; }
	bool QueryHost() override { return m_bHost; }
	bool IsMapFileActive() override { return m_bActive; }
	void OnMapFileLoaded(CMapRootElement* root, int reason) override
	{
		m_Loaded.push_back(Loaded_t{root, reason});
		m_pRoot = root;
	}

	int LastReason() const { return m_Loaded.empty() ? -1 : m_Loaded.back().m_nReason; }

	CMapRootElement* m_pRoot = nullptr;
	std::vector<Loaded_t> m_Loaded;
	std::vector<bool> m_PreSaves;
	int m_nPostSaves = 0;
	std::string m_Name;
	bool m_bHost = true;
	bool m_bActive = true;
};

class MapFileTest : public DmxTest
{
protected:
	void SetUp() override
	{
		DmxTest::SetUp();
		static int s_nFolder = 0;
		m_Folder = TempRoot() + "/quarn_mapfiles_" + std::to_string(::getpid()) + "_" + std::to_string(s_nFolder++);
		std::filesystem::remove_all(m_Folder);
		ASSERT_TRUE(std::filesystem::create_directories(m_Folder));
		LiveFolders().push_back(m_Folder);
		// A death-test child leaves through exit() without a tear-down: its folder goes at exit instead.
		static const bool s_bAtExit = std::atexit(&RemoveLiveFolders) == 0;
		(void)s_bAtExit;
		// Binary map files are written through the file system.
		if (!g_pFullFileSystem)
		{
			g_pFullFileSystem =
				static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
			m_bOwnFileSystem = g_pFullFileSystem != nullptr;
		}
		ASSERT_NE(g_pFullFileSystem, nullptr);
	}
	void TearDown() override
	{
		std::error_code error;
		std::filesystem::remove_all(m_Folder, error);
		std::vector<std::string>& live = LiveFolders();
		live.erase(std::remove(live.begin(), live.end(), m_Folder), live.end());
		if (m_bOwnFileSystem)
			g_pFullFileSystem = nullptr;
		DmxTest::TearDown();
	}
	std::string MapPath(const std::string& name) const { return m_Folder + "/" + name; }
	std::string WriteFile(const std::string& name, const std::string& bytes) const
	{
		const std::string path = MapPath(name);
		std::ofstream(path, std::ios::binary) << bytes;
		return path;
	}

	std::string m_Folder;
	bool m_bOwnFileSystem = false;

private:
	// Map file keys are lower-cased paths: the folder must be spelled in lower case so they name it, so $TMPDIR
	// serves only when it is.
	static std::string TempRoot()
	{
		const char* dir = std::getenv("TMPDIR");
		if (!dir || dir[0] != '/')
			return "/tmp";
		const std::string root(dir);
		for (const char c : root)
		{
			if (c >= 'A' && c <= 'Z')
				return "/tmp";
		}
		return root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
	}
	static std::vector<std::string>& LiveFolders()
	{
		static std::vector<std::string> s_Folders;
		return s_Folders;
	}
	static void RemoveLiveFolders()
	{
		std::error_code error;
		for (const std::string& folder : LiveFolders())
			std::filesystem::remove_all(folder, error);
	}
};
