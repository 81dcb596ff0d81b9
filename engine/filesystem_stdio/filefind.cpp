// Finding files: every match is gathered at FindFirst, sorted, and handed out one by one (or all at once by FindAll).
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
// Most folders hold a few hundred names: room for them from the start, so the block grows rarely.
constexpr std::size_t kFindNamesReserve = 16 * 1024;
constexpr uint32 kKeyPrefixBytes = 16;

// out[0, length) = in[0, length) with 'A' to 'Z' lowered, eight bytes at a time: a byte's high bit marks it as at
// least 'A' and at most 'Z' (and below 0x80), and then becomes its 0x20.
void LowerAsciiBlock(char* out, const char* in, std::size_t length)
{
	constexpr uint64 kHighBits = 0x8080808080808080ull;
	std::size_t i = 0;
	for (; i + 8 <= length; i += 8)
	{
		uint64 word;
		memcpy(&word, in + i, sizeof(word));
		const uint64 heptets = word & ~kHighBits;
		const uint64 atLeastA = heptets + 0x3F3F3F3F3F3F3F3Full; // 0x80 - 'A'
		const uint64 pastZ = heptets + 0x2525252525252525ull;    // 0x7F - 'Z'
		word |= (atLeastA & ~pastZ & ~word & kHighBits) >> 2;
		memcpy(out + i, &word, sizeof(word));
	}
	for (; i < length; ++i)
	{
		const unsigned char c = static_cast<unsigned char>(in[i]);
		out[i] = char(unsigned(c - 'A') < 26u ? c + 32 : c);
	}
}

// Eight bytes of a key as one number that orders as the bytes do.
uint64 BigEndianWord(const char* bytes)
{
	uint64 word;
	memcpy(&word, bytes, sizeof(word));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	word = __builtin_bswap64(word);
#endif
	return word;
}

// The bytes of word from the byte at index length on (counted from the most significant) cleared.
uint64 KeepLeadingBytes(uint64 word, uint32 length)
{
	if (length >= 8)
		return word;
	return length == 0 ? 0 : word & (~0ull << (8 * (8 - length)));
}

// key: the entry's lowered name, with at least kKeyPrefixBytes readable bytes from it (the keys block is padded).
void SetKeyPrefix(uint64 (&prefix)[2], uint32 length, const char* key)
{
	prefix[0] = KeepLeadingBytes(BigEndianWord(key), length);
	prefix[1] = length <= 8 ? 0 : KeepLeadingBytes(BigEndianWord(key + 8), length - 8);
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
	if (!handle)
		return nullptr;
	std::vector<std::string> folders;
	std::string leaf;
	if (!SearchFoldersOf(wildcard, pathID, folders, leaf))
		return nullptr;
	return StartFind(folders, leaf.c_str(), handle);
}

bool CFileSystemStdio::FindAll(const char* wildcard, const char* pathID, IFindListing& out)
{
	std::vector<std::string> folders;
	std::string leaf;
	if (!SearchFoldersOf(wildcard, pathID, folders, leaf))
		return false;
	// The blocks of one thread's finds are kept between calls, so a scan of many folders grows them only a few times.
	// Reached once per call: each use of a thread-local in a module costs a look-up.
	struct Blocks_t
	{
		FindData_t m_Find;
		std::string m_SortedNames;
		std::vector<uint32> m_Offsets;
		std::vector<uint8> m_IsDirectory;
	};
	// Taken out while in use, so that a FindAll that out starts works on blocks of its own.
	thread_local Blocks_t t_Blocks;
	Blocks_t& kept = t_Blocks;
	Blocks_t blocks = std::move(kept);
	FindData_t& find = blocks.m_Find;
	std::string& sortedNames = blocks.m_SortedNames;
	std::vector<uint32>& offsets = blocks.m_Offsets;
	std::vector<uint8>& isDirectory = blocks.m_IsDirectory;
	if (!GatherFind(folders, leaf.c_str(), find))
	{
		kept = std::move(blocks);
		return false;
	}
	// The names once more, now in the find's order and back to back.
	const std::size_t count = find.m_Entries.size();
	std::size_t namesBytes = 0;
	for (const FindEntry_t& entry : find.m_Entries)
		namesBytes += entry.m_nLength + 1;
	sortedNames.resize(namesBytes);
	offsets.resize(count);
	isDirectory.resize(count);
	char* to = sortedNames.data();
	for (std::size_t i = 0; i < count; ++i)
	{
		const FindEntry_t& entry = find.m_Entries[i];
		offsets[i] = uint32(to - sortedNames.data());
		memcpy(to, find.NameOf(entry), entry.m_nLength + 1);
		to += entry.m_nLength + 1;
		isDirectory[i] = entry.m_bDirectory ? 1 : 0;
	}
	out.TakeFound(sortedNames.data(), sortedNames.size(), offsets.data(), isDirectory.data(), int(offsets.size()));
	kept = std::move(blocks);
	return true;
}

bool CFileSystemStdio::SearchFoldersOf(const char* wildcard, const char* pathID, std::vector<std::string>& folders,
                                       std::string& leaf)
{
	const std::string clean = CleanPath(wildcard);
	if (clean.empty())
		return false;
	const std::size_t slash = clean.rfind('/');
	std::string folderPart = slash == std::string::npos ? std::string() : clean.substr(0, slash + 1);
	leaf.assign(clean, folderPart.size());
	if (!pathID || Z_IsAbsolutePath(folderPart.c_str()))
		folders.push_back(folderPart);
	else if (!StaysInsideSearchPath(folderPart, wildcard, pathID))
		return false;
	else
		for (const std::string& root : *FoldersOf(pathID))
			folders.push_back(root + folderPart);
	return !leaf.empty();
}

bool CFileSystemStdio::GatherFind(const std::vector<std::string>& searchFolders, const char* wildcard, FindData_t& find)
{
	// The catch-all of every recursive scan takes each name without the wildcard walk.
	const bool matchesAll = wildcard[0] == '*' && wildcard[1] == '\0';
	std::string& names = find.m_Names;
	std::string& keys = find.m_Keys;
	std::vector<FindEntry_t>& entries = find.m_Entries;
	names.clear();
	entries.clear();
	names.reserve(kFindNamesReserve);
	std::string statPath;
	for (std::size_t folderIndex = 0; folderIndex < searchFolders.size(); ++folderIndex)
	{
		const std::string& given = searchFolders[folderIndex];
		// A folder that opens as given is its own resolution (the resolution of a path that exists is that path with
		// forward slashes): the look-up of its letter case is only made for one that does not.
		CBufferString resolved;
		const bool plain = !given.empty() && given.find('\\') == std::string::npos;
		DIR* dir = plain ? ::opendir(given.c_str()) : nullptr;
		if (dir)
			resolved.Set(given.c_str(), int(given.size()));
		else
		{
			if (!Plat_ResolvePathCase(given.empty() ? "." : given.c_str(), resolved))
				continue;
			dir = ::opendir(resolved.Get());
		}
		if (!dir)
			continue;
		while (const dirent* entry = ::readdir(dir))
		{
			if (!matchesAll && !Z_MatchFindPattern(wildcard, entry->d_name))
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
			entries.push_back(found);
		}
		::closedir(dir);
	}
	if (entries.empty())
		return false;

	// The keys: every name lowered in one pass over the whole block (terminators stay), then each key's first bytes
	// as two numbers that order as the bytes do.
	keys.resize(names.size() + kKeyPrefixBytes);
	LowerAsciiBlock(keys.data(), names.data(), names.size());
	for (FindEntry_t& found : entries)
		SetKeyPrefix(found.m_nKeyPrefix, found.m_nLength, keys.data() + found.m_nOffset);

	// Sorted by lower-cased name; of names equal but for case the earliest folder wins, and within one folder the
	// smallest in byte order (as lookups resolve). Those then stand alone.
	const char* nameText = names.data();
	const char* keyText = keys.data();
	auto compareKeys = [keyText](const FindEntry_t& a, const FindEntry_t& b) {
		if (a.m_nKeyPrefix[0] != b.m_nKeyPrefix[0])
			return a.m_nKeyPrefix[0] < b.m_nKeyPrefix[0] ? -1 : 1;
		if (a.m_nKeyPrefix[1] != b.m_nKeyPrefix[1])
			return a.m_nKeyPrefix[1] < b.m_nKeyPrefix[1] ? -1 : 1;
		// Equal prefixes: a name shorter than the prefix equals the other as far as it goes (no name holds a zero
		// byte, the padding of the prefix), so only two longer names have more to compare.
		const uint32 shorter = std::min(a.m_nLength, b.m_nLength);
		if (shorter > kKeyPrefixBytes)
		{
			if (const int order = memcmp(keyText + a.m_nOffset + kKeyPrefixBytes, keyText + b.m_nOffset + kKeyPrefixBytes,
			                             shorter - kKeyPrefixBytes))
				return order;
		}
		return int(a.m_nLength) - int(b.m_nLength);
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
	find.m_nCurrent = 0;
	return true;
}

const char* CFileSystemStdio::StartFind(const std::vector<std::string>& searchFolders, const char* wildcard,
                                        FileFindHandle_t* handle)
{
	auto find = std::make_unique<FindData_t>();
	if (!GatherFind(searchFolders, wildcard, *find))
		return nullptr;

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
