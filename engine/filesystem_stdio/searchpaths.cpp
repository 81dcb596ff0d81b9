// Search-path table and the path lookups over it.
#include "filesystem_stdio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <plinth0/bufferstring.h>
#include <plinth0/hashes.h>
#include <plinth0/logging.h>
#include <plinth0/pathcase.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

namespace FileSystemStdio
{
std::string CleanPath(const char* path)
{
	std::string out;
	if (!path)
		return out;
	const std::size_t n = std::strlen(path);
	out.reserve(n);
	std::size_t i = 0;
	while (i < n)
	{
		const char c = path[i] == '\\' ? '/' : path[i];
		if (c != '/')
		{
			out += c;
			++i;
			continue;
		}
		if (out.empty() || out.back() != '/')
			out += '/';
		++i;
		// A "." segment adds nothing.
		while (i < n && path[i] == '.' && (i + 1 == n || path[i + 1] == '/' || path[i + 1] == '\\'))
			i += i + 1 < n ? 2 : 1;
	}
	// A leading "./".
	while (out.size() >= 2 && out[0] == '.' && out[1] == '/')
		out.erase(0, 2);
	if (out == ".")
		out.clear();
	return out;
}

bool ResolveParentSegments(std::string& path)
{
	if (path.find("..") == std::string::npos)
		return true;
	// Segments are copied down over the ones a ".." takes back; kept holds where each kept segment starts.
	std::string out;
	out.reserve(path.size());
	std::vector<std::size_t> kept;
	std::size_t start = 0;
	while (start < path.size())
	{
		std::size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		const std::string_view segment(path.data() + start, end - start);
		if (segment == "..")
		{
			if (kept.empty())
				return false;
			out.resize(kept.back());
			kept.pop_back();
		}
		else if (!segment.empty())
		{
			kept.push_back(out.size());
			out.append(segment).append(1, '/');
		}
		start = end + 1;
	}
	// Each kept segment was written with a '/' after it; the name keeps one only where it had one.
	if (!out.empty() && path.back() != '/')
		out.pop_back();
	path = std::move(out);
	return true;
}

std::string CurrentDirectory()
{
	std::string dir(4096, '\0');
	while (!::getcwd(dir.data(), dir.size()))
	{
		if (errno != ERANGE)
			return std::string();
		dir.resize(dir.size() * 2);
	}
	dir.resize(std::strlen(dir.c_str()));
	return dir;
}
} // namespace FileSystemStdio

using namespace FileSystemStdio;

namespace
{
// Absolute, '/' separators, dot segments resolved, trailing '/', existing folders in stored case.
std::string MakeFolder(const char* folder)
{
	std::string clean = CleanPath(folder);
	if (!Z_IsAbsolutePath(clean.c_str()))
	{
		std::string cwd = CurrentDirectory();
		clean = cwd + (clean.empty() ? "" : "/" + clean);
	}
	CBufferString fixed(clean.c_str());
	fixed.FixupPathName('/');
	CBufferString resolved;
	Plat_ResolvePathCase(fixed.Get(), resolved);
	std::string out = resolved.IsEmpty() ? std::string(fixed.Get()) : std::string(resolved.Get());
	if (out.empty() || out.back() != '/')
		out += '/';
	return out;
}

// What two folders share exactly when Z_PathsMatch holds between them: whether they start at a separator, then their
// components, ASCII lower-cased and joined by '/' (separator kind, doubled and trailing separators do not count).
std::string FolderMatchKey(const std::string& folder)
{
	const auto isSep = [](char c) { return c == '/' || c == '\\'; };
	std::string key;
	key.reserve(folder.size());
	if (!folder.empty() && isSep(folder[0]))
		key += '/';
	bool first = true;
	for (std::size_t i = 0; i < folder.size();)
	{
		while (i < folder.size() && isSep(folder[i]))
			++i;
		if (i == folder.size())
			break;
		if (!first)
			key += '/';
		first = false;
		for (; i < folder.size() && !isSep(folder[i]); ++i)
		{
			const char ch = folder[i];
			key += ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
		}
	}
	return key;
}

bool ResolveCase(const std::string& path, std::string& out, struct stat* entry)
{
	CBufferStringN<260> resolved;
	const bool exists = Plat_ResolvePathCase(path.c_str(), resolved, entry);
	out.assign(resolved.Get(), std::size_t(resolved.Length()));
	return exists;
}
} // namespace

std::size_t CFileSystemStdio::PathIDHash_t::operator()(std::string_view name) const
{
	return HashFnv1a32(name.data(), int(name.size()), true);
}

bool CFileSystemStdio::PathIDEqual_t::operator()(std::string_view a, std::string_view b) const
{
	return a.size() == b.size() && Z_strnicmp_fast(a.data(), b.data(), int(a.size())) == 0;
}

CFileSystemStdio::PathID_t* CFileSystemStdio::FindPathID(const char* pathID)
{
	if (!pathID)
		return nullptr;
	auto it = m_PathIDs.find(std::string_view(pathID));
	return it == m_PathIDs.end() ? nullptr : &it->second;
}

CFileSystemStdio::PathID_t& CFileSystemStdio::FindOrAddPathID(const char* pathID)
{
	PathID_t* id = FindPathID(pathID);
	return id ? *id : m_PathIDs[pathID];
}

CFileSystemStdio::FolderList_t CFileSystemStdio::FoldersOf(const char* pathID)
{
	static const FolderList_t s_pNone(new std::vector<std::string>);
	std::lock_guard<std::mutex> lock(m_SearchPathMutex);
	PathID_t* id = FindPathID(pathID);
	if (!id)
		return s_pNone;
	if (!id->m_pFolders)
	{
		// Not std::make_shared: its type tag is a unique symbol, which would keep the module loaded after it is
		// closed.
		auto* folders = new std::vector<std::string>;
		folders->reserve(id->m_Paths.size());
		for (const SearchPath_t& path : id->m_Paths)
			folders->push_back(path.m_Folder);
		id->m_pFolders = FolderList_t(folders);
	}
	return id->m_pFolders;
}

void CFileSystemStdio::AddSearchPath(const char* folder, const char* pathID, SearchPathAdd_t addType, int priority,
                                     CUtlStringToken group)
{
	if (!folder || !pathID || !*pathID)
		return;
	SearchPath_t path;
	path.m_Folder = MakeFolder(folder);
	path.m_nPriority = priority;
	path.m_Group = group;
	std::string key = FolderMatchKey(path.m_Folder);

	std::lock_guard<std::mutex> lock(m_SearchPathMutex);
	PathID_t& id = FindOrAddPathID(pathID);
	// The same folder in any spelling is kept once, where it was first added.
	const auto [slot, added] = id.m_Index.try_emplace(std::move(key));
	if (!added)
		return;
	slot->second = id.m_Paths.insert(addType == PATH_ADD_TO_HEAD ? id.m_Paths.begin() : id.m_Paths.end(),
	                                 std::move(path));
	id.m_pFolders.reset();
}

bool CFileSystemStdio::RemoveSearchPath(const char* folder, const char* pathID)
{
	if (!folder)
		return false;
	const std::string key = FolderMatchKey(MakeFolder(folder));
	std::lock_guard<std::mutex> lock(m_SearchPathMutex);
	PathID_t* id = FindPathID(pathID);
	if (!id)
		return false;
	const auto it = id->m_Index.find(key);
	if (it == id->m_Index.end())
		return false;
	id->m_Paths.erase(it->second);
	id->m_Index.erase(it);
	id->m_pFolders.reset();
	return true;
}

bool CFileSystemStdio::GetSearchPath(const char* pathID, bool /*getPackFiles*/, CBufferString* out, int maxFolders)
{
	const FolderList_t folders = FoldersOf(pathID);
	if (out)
	{
		out->Clear();
		int count = 0;
		for (const std::string& folder : *folders)
		{
			if (maxFolders >= 0 && count >= maxFolders)
				break;
			if (count++ > 0)
				out->AppendChar(';');
			out->Append(folder.c_str());
		}
	}
	return !folders->empty();
}

void CFileSystemStdio::SetPathIDRequestOnly(const char* pathID, bool requestOnly)
{
	if (!pathID || !*pathID)
		return;
	// The mark may come before the ID's first folder.
	std::lock_guard<std::mutex> lock(m_SearchPathMutex);
	FindOrAddPathID(pathID).m_bRequestOnly = requestOnly;
}

bool CFileSystemStdio::IsPathIDRequestOnly(const char* pathID)
{
	std::lock_guard<std::mutex> lock(m_SearchPathMutex);
	const PathID_t* id = FindPathID(pathID);
	return id && id->m_bRequestOnly;
}

void CFileSystemStdio::MarkSearchPathSecondary(const char* folder, const char* pathID, bool secondary)
{
	if (!folder)
		return;
	const std::string key = FolderMatchKey(MakeFolder(folder));
	std::lock_guard<std::mutex> lock(m_SearchPathMutex);
	if (PathID_t* id = FindPathID(pathID))
	{
		const auto it = id->m_Index.find(key);
		if (it != id->m_Index.end())
			it->second->m_bSecondary = secondary;
	}
}

void CFileSystemStdio::SetStartupOption(bool on)
{
	m_bStartupOption = on;
}

bool CFileSystemStdio::AddPackFile(const char*, const char*)
{
	return false;
}

bool CFileSystemStdio::RemovePackFile(const char*, const char*)
{
	return false;
}

bool CFileSystemStdio::StaysInsideSearchPath(std::string& clean, const char* name, const char* pathID)
{
	if (ResolveParentSegments(clean))
		return true;
	Warning("Refusing \"%s\" on search path \"%s\": its \"..\" segments climb out of the search path's folders\n",
	        name, pathID);
	return false;
}

bool CFileSystemStdio::Locate(const char* path, const char* pathID, std::string& out, bool forWrite,
                              struct stat* entry)
{
	out.clear();
	std::string clean = CleanPath(path);
	if (clean.empty())
		return false;
	// Resolving a path that does not exist gives where it would be made: no second resolution for a write.
	if (!pathID || Z_IsAbsolutePath(clean.c_str()))
		return ResolveCase(clean, out, entry) || forWrite;
	// A name that cancels out ("a/..") is the search folder itself, no file name, as "." is none.
	if (!StaysInsideSearchPath(clean, path, pathID) || clean.empty())
		return false;
	const FolderList_t folders = FoldersOf(pathID);
	std::string candidate, first;
	for (std::size_t i = 0; i < folders->size(); ++i)
	{
		candidate.assign((*folders)[i]).append(clean);
		if (ResolveCase(candidate, out, entry))
			return true;
		if (i == 0 && forWrite)
			first = out;
	}
	out = std::move(first);
	return forWrite && !folders->empty();
}

int CFileSystemStdio::OpenExisting(const char* path, const char* pathID)
{
	std::string clean = CleanPath(path);
	if (clean.empty())
		return -1;
	// One place to look: opened as spelt when it is there so, else looked up as LocateExisting does. -2 when the
	// look-up finds nothing there, so the next place is tried.
	std::string found;
	const auto openOne = [&found](const std::string& candidate) -> int {
		if (candidate[0] == '/')
		{
			const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
			if (fd >= 0)
				return fd;
		}
		if (!ResolveCase(candidate, found, nullptr))
			return -2;
		return ::open(found.c_str(), O_RDONLY | O_CLOEXEC);
	};
	if (!pathID || Z_IsAbsolutePath(clean.c_str()))
	{
		const int fd = openOne(clean);
		return fd >= 0 ? fd : -1;
	}
	if (!StaysInsideSearchPath(clean, path, pathID) || clean.empty())
		return -1;
	const FolderList_t folders = FoldersOf(pathID);
	std::string candidate;
	for (const std::string& folder : *folders)
	{
		candidate.assign(folder).append(clean);
		const int fd = openOne(candidate);
		if (fd != -2)
			return fd;
	}
	return -1;
}

bool CFileSystemStdio::LocateExisting(const char* path, const char* pathID, std::string& out)
{
	return Locate(path, pathID, out, false);
}

bool CFileSystemStdio::LocateAndStat(const char* path, const char* pathID, std::string& out, struct stat& st)
{
	st.st_mode = 0;
	if (!Locate(path, pathID, out, false, &st))
		return false;
	// A link is followed by stat; a result ending in '/' may have been looked at without it.
	if (st.st_mode != 0 && !S_ISLNK(st.st_mode) && !out.empty() && out.back() != '/')
		return true;
	return ::stat(out.c_str(), &st) == 0;
}

bool CFileSystemStdio::LocateForWrite(const char* path, const char* pathID, std::string& out)
{
	return Locate(path, pathID, out, true);
}

bool CFileSystemStdio::LocateForWrite(const char* path, const char* pathID, std::string& out, struct stat* entry)
{
	return Locate(path, pathID, out, true, entry);
}

const char* CFileSystemStdio::RelativePathToFullPath(const char* relativePath, const char* pathID, CBufferString& out,
                                                     int /*filter*/, int* pathType)
{
	if (pathType)
		*pathType = 0;
	std::string found;
	if (!LocateExisting(relativePath, pathID, found))
	{
		out.Clear();
		return nullptr;
	}
	if (!Z_IsAbsolutePath(found.c_str()))
		found = CurrentDirectory() + "/" + found;
	out.Set(found.c_str());
	return out.Get();
}

bool CFileSystemStdio::FullPathToRelativePathEx(const char* fullPath, const char* pathID, CBufferString& out)
{
	out.Clear();
	if (!fullPath)
		return false;
	const FolderList_t folders = FoldersOf(pathID);
	for (const std::string& folder : *folders)
	{
		if (!Z_PathContainsPath(folder.c_str(), fullPath) || !out.MakeRelativePath(fullPath, folder.c_str()))
			continue;
		// Below the folder as spelt is not below it when ".." takes the rest back out.
		std::string rest = CleanPath(out.Get());
		if (ResolveParentSegments(rest))
			return true;
	}
	out.Clear();
	return false;
}

bool CFileSystemStdio::ResolveWritePath(const char* fileName, const char* pathID, CBufferString& out)
{
	std::string where;
	if (!LocateForWrite(fileName, pathID, where))
	{
		out.Clear();
		return false;
	}
	out.Set(where.c_str());
	return true;
}

bool CFileSystemStdio::GetCurrentDirectory(CBufferString& out)
{
	const std::string cwd = CurrentDirectory();
	out.Set(cwd.c_str());
	return !cwd.empty();
}
