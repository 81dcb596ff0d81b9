#include <quarn1importlib/quarn1treeguard.h>

#include <quarn1importlib/displaypath.h>

#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/quarn1sync.h>

#include <plinth0/bufferstring.h>
#include <plinth0/pathcase.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_path.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>

namespace
{
// The path the operating system would open: relative to the working folder, "." and ".." parts and doubled
// separators resolved, so "new/../old/a.txt" cannot pass for a path outside the old trees.
CBufferString ResolvedPath(const char* path)
{
	CBufferString resolved;
	if (!Z_IsAbsolutePath(path))
	{
		char cwd[4096];
		if (::getcwd(cwd, sizeof(cwd)))
		{
			resolved.Set(cwd);
			resolved.Append("/");
		}
	}
	resolved.Append(path);
	resolved.FixupPathName('/');
	return resolved;
}
// The real form of a path: its longest leading part that exists, with every link in it followed, then the rest as
// given. Empty when no part of it exists.
std::string RealLeadingPath(std::string rest)
{
	std::string tail;
	while (!rest.empty())
	{
		if (char* real = ::realpath(rest.c_str(), nullptr))
		{
			std::string out(real);
			::free(real);
			return out + tail;
		}
		const size_t slash = rest.rfind('/');
		if (slash == std::string::npos || slash == 0)
			break;
		tail = rest.substr(slash) + tail;
		rest.resize(slash);
	}
	return {};
}

// The real forms of the folders written into, found once a folder from its parent's: a run writes thousands of files
// into a few folders, and the folders it makes are folders, never links, so a form found before a folder was made
// still holds. Under the lock.
std::string KeptRealFolderLocked(std::unordered_map<std::string, std::string>& found, const std::string& folder)
{
	auto it = found.find(folder);
	if (it != found.end())
		return it->second;
	std::string real;
	const size_t slash = folder.rfind('/');
	if (slash == std::string::npos || slash == 0)
		real = RealLeadingPath(folder);
	else
	{
		const std::string parent = KeptRealFolderLocked(found, folder.substr(0, slash));
		const std::string here = parent + folder.substr(slash);
		struct stat st;
		if (parent.empty() || (::lstat(here.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
			real = RealLeadingPath(parent.empty() ? folder : here);
		else
			real = here; // a folder, a file, or missing: its name as given
	}
	return found.emplace(folder, std::move(real)).first->second;
}

std::string KeptRealFolder(const std::string& folder)
{
	static std::mutex s_Mutex;
	static std::unordered_map<std::string, std::string> s_Found;
	std::lock_guard<std::mutex> lock(s_Mutex);
	return KeptRealFolderLocked(s_Found, folder);
}

// Where a path leads on disk, in stored letter case: its folder's real form and its name, or, where the name is a
// link itself, wherever that leads. Empty when no part of it exists.
std::string OnDiskPath(const char* path)
{
	CBufferString cased;
	struct stat entry;
	entry.st_mode = 0;
	const bool exists = Plat_ResolvePathCase(ResolvedPath(path).Get(), cased, &entry);
	const std::string full = cased.Get() ? cased.Get() : "";
	const size_t slash = full.rfind('/');
	if (slash == std::string::npos || slash == 0 || slash + 1 == full.size() || (exists && S_ISLNK(entry.st_mode)))
		return RealLeadingPath(full);
	const std::string folder = KeptRealFolder(full.substr(0, slash));
	return folder.empty() ? std::string() : folder + full.substr(slash);
}

// The old trees' own on-disk forms, found once a folder: nothing of them is written while the import runs.
std::string OldTreeOnDisk(const char* folder)
{
	static std::mutex s_Mutex;
	static std::map<std::string, std::string> s_Found;
	std::lock_guard<std::mutex> lock(s_Mutex);
	auto it = s_Found.find(folder);
	if (it == s_Found.end())
		it = s_Found.emplace(folder, OnDiskPath(folder)).first;
	return it->second;
}

struct Permits_t
{
	std::mutex m_Mutex;
	std::set<std::string> m_Paths;
};
Permits_t& Permits()
{
	static Permits_t s_Permits;
	return s_Permits;
}
std::string PermitKey(const char* path)
{
	std::string key = ResolvedPath(path).Get();
	for (char& c : key)
		c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
	return key;
}
} // namespace

void PermitQuarn1Modification(const char* path)
{
	if (!path || !path[0])
		return;
	std::lock_guard<std::mutex> lock(Permits().m_Mutex);
	Permits().m_Paths.insert(PermitKey(path));
}

bool IsQuarn1ModificationPermitted(const char* path)
{
	if (!path || !path[0])
		return false;
	std::lock_guard<std::mutex> lock(Permits().m_Mutex);
	return Permits().m_Paths.count(PermitKey(path)) != 0;
}

void ClearQuarn1ModificationPermits()
{
	std::lock_guard<std::mutex> lock(Permits().m_Mutex);
	Permits().m_Paths.clear();
}

bool IsPathInQuarn1Tree(const char* path)
{
	if (!path || !path[0])
		return false;
	const CBufferString resolved = ResolvedPath(path);
	CUtlVector<CUtlString> folders;
	GetSearchPathList(folders, false, "IMPORT_GAME");
	GetSearchPathList(folders, false, "IMPORT_CONTENT");
	for (int i = 0; i < folders.Count(); ++i)
	{
		if (!folders[i].IsEmpty() && Z_PathContainsPath(folders[i].Get(), resolved.Get()))
			return true;
	}
	// As spelt the path lies outside; a link on its way (an export folder made a link into an old tree) may still
	// lead a write into one.
	const std::string onDisk = OnDiskPath(path);
	if (onDisk.empty())
		return false;
	for (int i = 0; i < folders.Count(); ++i)
	{
		if (folders[i].IsEmpty())
			continue;
		const std::string folderOnDisk = OldTreeOnDisk(folders[i].Get());
		if (!folderOnDisk.empty() && Z_PathContainsPath(folderOnDisk.c_str(), onDisk.c_str()))
			return true;
	}
	return false;
}

void RefuseQuarn1Modification(const char* path)
{
	if (!IsPathInQuarn1Tree(path) || IsQuarn1ModificationPermitted(path))
		return;
	RevertUnchangedFiles(GetChangelistDescription());
	Plat_FatalError("Importer cannot modify quarn 1 files! %s\n", CDisplayPath(path).Get());
}
