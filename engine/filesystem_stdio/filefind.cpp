// Finding files: every match is gathered at FindFirst, sorted, and handed out one by one.
#include "filesystem_stdio.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unordered_set>

#include <plinth0/bufferstring.h>
#include <plinth0/pathcase.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

using namespace FileSystemStdio;

namespace
{
char Lower(char c)
{
	return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

std::string Lowered(const std::string& text)
{
	std::string out = text;
	for (char& c : out)
		c = Lower(c);
	return out;
}
} // namespace

namespace FileSystemStdio
{
bool MatchWildcard(const char* pattern, const char* name)
{
	// Greedy match with one backtrack point: the last '*' seen.
	const char* starPattern = nullptr;
	const char* starName = nullptr;
	while (*name)
	{
		if (*pattern == '*')
		{
			starPattern = ++pattern;
			starName = name;
		}
		else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name)))
		{
			++pattern;
			++name;
		}
		else if (starPattern)
		{
			pattern = starPattern;
			name = ++starName;
		}
		else
			return false;
	}
	while (*pattern == '*')
		++pattern;
	return *pattern == 0;
}
} // namespace FileSystemStdio

const char* CFileSystemStdio::FindFirst(const char* wildcard, FileFindHandle_t* handle)
{
	return FindFirstEx(wildcard, nullptr, handle);
}

const char* CFileSystemStdio::FindFirstEx(const char* wildcard, const char* pathID, FileFindHandle_t* handle)
{
	if (handle)
		*handle = FILESYSTEM_INVALID_FIND_HANDLE;
	const std::string clean = CleanPath(wildcard);
	if (!handle || clean.empty())
		return nullptr;
	const std::size_t slash = clean.rfind('/');
	const std::string folderPart = slash == std::string::npos ? std::string() : clean.substr(0, slash + 1);
	std::vector<std::string> folders;
	if (!pathID || Z_IsAbsolutePath(folderPart.c_str()))
		folders.push_back(folderPart);
	else
		for (const std::string& root : FoldersOf(pathID))
			folders.push_back(root + folderPart);
	return StartFind(folders, clean.c_str() + folderPart.size(), handle);
}

const char* CFileSystemStdio::StartFind(const std::vector<std::string>& searchFolders, const char* wildcard,
                                        FileFindHandle_t* handle)
{
	if (!*wildcard)
		return nullptr;
	std::vector<FindEntry_t> entries;
	std::unordered_set<std::string> seen; // lower-cased names already taken from an earlier folder
	for (const std::string& given : searchFolders)
	{
		CBufferString resolved;
		const std::string folder = given.empty() ? std::string(".") : given;
		if (!Plat_ResolvePathCase(folder.c_str(), resolved))
			continue;
		DIR* dir = ::opendir(resolved.Get());
		if (!dir)
			continue;
		std::string base = resolved.Get();
		if (!base.empty() && base.back() != '/')
			base += '/';
		std::vector<FindEntry_t> here;
		while (const dirent* entry = ::readdir(dir))
		{
			if (!MatchWildcard(wildcard, entry->d_name))
				continue;
			FindEntry_t found;
			found.m_Name = entry->d_name;
			found.m_Key = Lowered(found.m_Name);
			// The entry's own type when the file system gives it; links and unknowns are followed.
			if (entry->d_type == DT_DIR || entry->d_type == DT_REG)
				found.m_bDirectory = entry->d_type == DT_DIR;
			else
			{
				struct stat st;
				found.m_bDirectory = ::stat((base + found.m_Name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
			}
			here.push_back(found);
		}
		::closedir(dir);
		// Within one folder, of names equal but for case, the smallest in byte order stands (as lookups resolve).
		std::sort(here.begin(), here.end(),
		          [](const FindEntry_t& a, const FindEntry_t& b) { return a.m_Name < b.m_Name; });
		for (FindEntry_t& entry : here)
		{
			if (seen.count(entry.m_Key))
				continue;
			seen.insert(entry.m_Key);
			entries.push_back(std::move(entry));
		}
	}
	if (entries.empty())
		return nullptr;
	std::stable_sort(entries.begin(), entries.end(),
	                 [](const FindEntry_t& a, const FindEntry_t& b) { return a.m_Key < b.m_Key; });

	std::lock_guard<std::mutex> lock(m_FindMutex);
	std::size_t slot = 0;
	while (slot < m_Finds.size() && m_Finds[slot])
		++slot;
	if (slot == m_Finds.size())
		m_Finds.emplace_back();
	m_Finds[slot] = std::make_unique<FindData_t>();
	FindData_t& find = *m_Finds[slot];
	find.m_Entries = std::move(entries);
	find.m_nCurrent = 0;
	*handle = FileFindHandle_t(slot);
	return find.m_Entries[0].m_Name.c_str();
}

const char* CFileSystemStdio::FindNext(FileFindHandle_t handle)
{
	std::lock_guard<std::mutex> lock(m_FindMutex);
	if (handle < 0 || std::size_t(handle) >= m_Finds.size() || !m_Finds[std::size_t(handle)])
		return nullptr;
	FindData_t& find = *m_Finds[std::size_t(handle)];
	if (find.m_nCurrent + 1 >= int(find.m_Entries.size()))
	{
		find.m_nCurrent = int(find.m_Entries.size());
		return nullptr;
	}
	return find.m_Entries[std::size_t(++find.m_nCurrent)].m_Name.c_str();
}

bool CFileSystemStdio::FindIsDirectory(FileFindHandle_t handle)
{
	std::lock_guard<std::mutex> lock(m_FindMutex);
	if (handle < 0 || std::size_t(handle) >= m_Finds.size() || !m_Finds[std::size_t(handle)])
		return false;
	const FindData_t& find = *m_Finds[std::size_t(handle)];
	return find.m_nCurrent >= 0 && find.m_nCurrent < int(find.m_Entries.size()) &&
	       find.m_Entries[std::size_t(find.m_nCurrent)].m_bDirectory;
}

void CFileSystemStdio::FindClose(FileFindHandle_t handle)
{
	std::lock_guard<std::mutex> lock(m_FindMutex);
	if (handle >= 0 && std::size_t(handle) < m_Finds.size())
		m_Finds[std::size_t(handle)].reset();
}
