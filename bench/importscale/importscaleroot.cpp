/*
 * Makes and removes the scratch folder the import benchmarks run in. The constructor makes the
 * folder, loads the file system, builds the trees, adds the search paths and silences the log, in
 * that order, and two flags record how far it came, so that the destructor undoes only what was
 * done. ResetTrees rebuilds the trees at unchanged paths, so the search paths need not be added
 * again.
 */
#include "importscaleroot.h"

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importsettings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The search paths of the importer on the four trees, as the program sets them up.
struct SearchPath_t
{
	const char* m_pFolder;
	const char* m_pPathID;
};
const SearchPath_t kSearchPaths[] = {
	{"new/game/newmod", "GAME"},
	{"old/game/oldmod", "IMPORT_GAME"},
	{"old/content/oldmod", "IMPORT_CONTENT"},
	{"new/game/newmod", "EXPORT_GAME"},
	{"new/content/newmod", "EXPORT_CONTENT"},
};

const char* const kTrees[] = {"old/game/oldmod", "old/content/oldmod", "new/game/newmod", "new/content/newmod"};
} // namespace

CImportScaleRoot::CImportScaleRoot(const char* prefix)
{
	const char* tmp = std::getenv("TMPDIR");
	std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/" + prefix + "_XXXXXX";
	// mkdtemp fills in the six X in place, so pattern then holds the real folder name.
	if (!::mkdtemp(pattern.data()))
	{
		std::fprintf(stderr, "importscale: cannot make a scratch folder %s\n", pattern.c_str());
		return;
	}
	m_Root = pattern;
	// The import holds the cross-process lock of the asset system, whose file lies in the user's runtime folder and
	// is shared with every other import of this user on the machine: a measurement must not wait for those.
	::setenv("XDG_RUNTIME_DIR", m_Root.c_str(), 1);
	if (!g_pFullFileSystem)
		g_pFullFileSystem =
		    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	if (!g_pFullFileSystem)
	{
		std::fprintf(stderr, "importscale: the file-system module filesystem_stdio does not load\n");
		return;
	}
	ResetTrees();
	for (const SearchPath_t& path : kSearchPaths)
		g_pFullFileSystem->AddSearchPath(Path(path.m_pFolder).c_str(), path.m_pPathID);
	m_bPathsAdded = true;
	ResetImportSettings();
	LoggingSystem_PushLoggingState(false, true);
	LoggingSystem_RegisterLoggingListener(&m_Silent);
	m_bReady = true;
}

CImportScaleRoot::~CImportScaleRoot()
{
	// m_bReady is set just after the push in the constructor, so there is a state to pop;
	// m_Silent, a member, still exists here.
	if (m_bReady)
		LoggingSystem_PopLoggingState(false);
	if (m_bPathsAdded)
	{
		for (const SearchPath_t& path : kSearchPaths)
			g_pFullFileSystem->RemoveSearchPath(Path(path.m_pFolder).c_str(), path.m_pPathID);
		ResetImportSettings();
	}
	// m_Root stays empty when mkdtemp failed, and nothing is removed then.
	if (!m_Root.empty())
	{
		std::error_code ignored;
		fs::remove_all(m_Root, ignored);
	}
}

CImportScaleRoot& SharedImportScaleRoot()
{
	static CImportScaleRoot s_Root("importscale_bench");
	return s_Root;
}

void CImportScaleRoot::ResetTrees() const
{
	std::error_code ignored;
	fs::remove_all(Path("old"), ignored);
	fs::remove_all(Path("new"), ignored);
	for (const char* tree : kTrees)
		fs::create_directories(Path(tree), ignored);
	WriteSettings();
}

void CImportScaleRoot::WriteSettings() const
{
	WriteFile(OldGame() + "/gameinfo.txt", "GameInfo {}\n");
	WriteFile(NewGame() + "/quarn1import_blacklist.txt", "blacklist { }\n");
}

// write may take fewer bytes than asked: if it takes 4,096 of 10,000, the next pass offers the
// remaining 5,904. A result of 0 or an error ends the loop and gives false. With size 0 the loop
// is skipped and the empty file counts as written.
bool CImportScaleRoot::WriteFile(const std::string& path, const void* data, size_t size)
{
	std::error_code ignored;
	fs::create_directories(fs::path(path).parent_path(), ignored);
	const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	const char* bytes = static_cast<const char*>(data);
	bool complete = true;
	while (size > 0 && complete)
	{
		const ssize_t n = ::write(fd, bytes, size);
		complete = n > 0;
		if (complete)
		{
			bytes += n;
			size -= static_cast<size_t>(n);
		}
	}
	// close comes first in the condition so that the descriptor is released after an incomplete
	// write too.
	return ::close(fd) == 0 && complete;
}
