// Finding files: every match is gathered at FindFirst, sorted, and handed out one by one.
#include "filesystem_stdio.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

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

} // namespace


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
		for (const std::string& root : *FoldersOf(pathID))
			folders.push_back(root + folderPart);
	return StartFind(folders, clean.c_str() + folderPart.size(), handle);
}

const char* CFileSystemStdio::StartFind(const std::vector<std::string>& searchFolders, const char* wildcard,
                                        FileFindHandle_t* handle)
{
	if (!*wildcard)
		return nullptr;
	auto find = std::make_unique<FindData_t>();
	std::string& names = find->m_Names;
	std::string& keys = find->m_Keys;
	std::vector<FindEntry_t>& entries = find->m_Entries;
	std::string statPath;
	for (std::size_t folderIndex = 0; folderIndex < searchFolders.size(); ++folderIndex)
	{
		const std::string& given = searchFolders[folderIndex];
		CBufferString resolved;
		if (!Plat_ResolvePathCase(given.empty() ? "." : given.c_str(), resolved))
			continue;
		DIR* dir = ::opendir(resolved.Get());
		if (!dir)
			continue;
		while (const dirent* entry = ::readdir(dir))
		{
			if (!Z_MatchFindPattern(wildcard, entry->d_name))
				continue;
			FindEntry_t found;
			found.m_nOffset = uint32(names.size());
			found.m_nLength = uint32(strlen(entry->d_name));
			found.m_nFolder = uint32(folderIndex);
			// The entry's own type when the file system gives it; links and unknowns are followed.
			if (entry->d_type == DT_DIR || entry->d_type == DT_REG)
				found.m_bDirectory = entry->d_type == DT_DIR;
			else
			{
				statPath.assign(resolved.Get());
				if (!statPath.empty() && statPath.back() != '/')
					statPath += '/';
				statPath += entry->d_name;
				struct stat st;
				found.m_bDirectory = ::stat(statPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
			}
			names.append(entry->d_name, found.m_nLength + 1);
			keys.resize(names.size());
			for (uint32 i = 0; i <= found.m_nLength; ++i)
				keys[found.m_nOffset + i] = Lower(entry->d_name[i]);
			for (uint32 i = 0; i < 8; ++i)
			{
				const unsigned char c = i < found.m_nLength ? static_cast<unsigned char>(keys[found.m_nOffset + i]) : 0;
				found.m_nKeyPrefix = (found.m_nKeyPrefix << 8) | c;
			}
			entries.push_back(found);
		}
		::closedir(dir);
	}
	if (entries.empty())
		return nullptr;

	// Sorted by lower-cased name; of names equal but for case the earliest folder wins, and within one folder the
	// smallest in byte order (as lookups resolve). Those then stand alone.
	const char* nameText = names.data();
	const char* keyText = keys.data();
	auto compareKeys = [keyText](const FindEntry_t& a, const FindEntry_t& b) {
		if (a.m_nKeyPrefix != b.m_nKeyPrefix)
			return a.m_nKeyPrefix < b.m_nKeyPrefix ? -1 : 1;
		const int order = memcmp(keyText + a.m_nOffset, keyText + b.m_nOffset, std::min(a.m_nLength, b.m_nLength));
		return order != 0 ? order : int(a.m_nLength) - int(b.m_nLength);
	};
	std::sort(entries.begin(), entries.end(), [&](const FindEntry_t& a, const FindEntry_t& b) {
		if (const int order = compareKeys(a, b))
			return order < 0;
		if (a.m_nFolder != b.m_nFolder)
			return a.m_nFolder < b.m_nFolder;
		return strcmp(nameText + a.m_nOffset, nameText + b.m_nOffset) < 0;
	});
	entries.erase(std::unique(entries.begin(), entries.end(),
	                          [&](const FindEntry_t& a, const FindEntry_t& b) { return compareKeys(a, b) == 0; }),
	              entries.end());
	find->m_nCurrent = 0;

	std::lock_guard<std::mutex> lock(m_FindMutex);
	if (m_FreeFindSlots.empty())
	{
		if (m_nFindSlots == FIND_CHUNK_SLOTS * FIND_CHUNKS)
			return nullptr; // every handle is open
		FindChunk_t* chunk = new FindChunk_t[1];
		for (std::atomic<FindData_t*>& entry : *chunk)
			entry.store(nullptr, std::memory_order_relaxed);
		m_FindChunks[m_nFindSlots / FIND_CHUNK_SLOTS].store(chunk, std::memory_order_release);
		// Lowest slot on top.
		for (std::size_t i = FIND_CHUNK_SLOTS; i-- > 0;)
			m_FreeFindSlots.push_back(m_nFindSlots + i);
		m_nFindSlots += FIND_CHUNK_SLOTS;
	}
	const std::size_t slot = m_FreeFindSlots.back();
	m_FreeFindSlots.pop_back();
	FindData_t* stored = find.release();
	m_FindChunks[slot / FIND_CHUNK_SLOTS].load(std::memory_order_relaxed)[0][slot % FIND_CHUNK_SLOTS].store(
	    stored, std::memory_order_release);
	*handle = FileFindHandle_t(slot);
	return stored->NameOf(stored->m_Entries[0]);
}

CFileSystemStdio::FindData_t* CFileSystemStdio::FindOf(FileFindHandle_t handle) const
{
	if (handle < 0 || std::size_t(handle) >= FIND_CHUNK_SLOTS * FIND_CHUNKS)
		return nullptr;
	FindChunk_t* chunk = m_FindChunks[std::size_t(handle) / FIND_CHUNK_SLOTS].load(std::memory_order_acquire);
	return chunk ? chunk[0][std::size_t(handle) % FIND_CHUNK_SLOTS].load(std::memory_order_acquire) : nullptr;
}

void CFileSystemStdio::CloseAllFinds()
{
	std::lock_guard<std::mutex> lock(m_FindMutex);
	for (std::size_t c = 0; c < FIND_CHUNKS; ++c)
	{
		FindChunk_t* chunk = m_FindChunks[c].exchange(nullptr, std::memory_order_acq_rel);
		if (!chunk)
			continue;
		for (std::atomic<FindData_t*>& entry : *chunk)
			delete entry.exchange(nullptr, std::memory_order_acq_rel);
		delete[] chunk;
	}
	m_nFindSlots = 0;
	m_FreeFindSlots.clear();
}

const char* CFileSystemStdio::FindNext(FileFindHandle_t handle)
{
	FindData_t* find = FindOf(handle);
	if (!find)
		return nullptr;
	if (find->m_nCurrent + 1 >= int(find->m_Entries.size()))
	{
		find->m_nCurrent = int(find->m_Entries.size());
		return nullptr;
	}
	return find->NameOf(find->m_Entries[std::size_t(++find->m_nCurrent)]);
}

bool CFileSystemStdio::FindIsDirectory(FileFindHandle_t handle)
{
	const FindData_t* find = FindOf(handle);
	return find && find->m_nCurrent >= 0 && find->m_nCurrent < int(find->m_Entries.size()) &&
	       find->m_Entries[std::size_t(find->m_nCurrent)].m_bDirectory;
}

void CFileSystemStdio::FindClose(FileFindHandle_t handle)
{
	std::lock_guard<std::mutex> lock(m_FindMutex);
	if (handle < 0 || std::size_t(handle) >= m_nFindSlots)
		return;
	FindChunk_t* chunk = m_FindChunks[std::size_t(handle) / FIND_CHUNK_SLOTS].load(std::memory_order_relaxed);
	FindData_t* find = chunk[0][std::size_t(handle) % FIND_CHUNK_SLOTS].exchange(nullptr, std::memory_order_acq_rel);
	if (!find)
		return; // closed already
	delete find;
	m_FreeFindSlots.push_back(std::size_t(handle));
}
