// Entries of an archive: names, adds and reads, iteration, the layout settings and the disk cache.
#include "zipfile.h"

#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_files.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
CUtlSymbolTableLarge& ZipNameTable()
{
	// Shared by every archive and never freed before exit: entries keep pointers into it.
	static CUtlSymbolTableLarge* s_pTable = new CUtlSymbolTableLarge(0, "CUtlSymbolTableLargeBase");
	return *s_pTable;
}
// The table exists before any archive is made, as the importer's start-up expects.
const bool s_bZipNameTableCreated = (ZipNameTable(), true);

// Compares the symbols instead of their text. This works as a key because names are lower-cased
// and interned in one shared table before they are compared.
bool LessByIdentity(const CZipFile::CZipEntry& a, const CZipFile::CZipEntry& b)
{
	return a.m_Name < b.m_Name;
}
// Orders by text without regard to case, which makes iteration and the written archive
// alphabetical.
bool LessByName(const CZipFile::CZipEntry& a, const CZipFile::CZipEntry& b)
{
	return Z_stricmp_fast(a.m_Name.String(), b.m_Name.String()) < 0;
}

// Changes only A to Z, independent of the locale, so bytes of multi-byte characters pass through
// untouched.
std::string LowerCased(const char* name, size_t length)
{
	std::string lower(name, length);
	for (char& c : lower)
	{
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c + ('a' - 'A'));
	}
	return lower;
}

// Reads exactly length bytes or fails. A short read continues where it stopped, an interrupted one
// is repeated, and reaching the end of the file early is a failure. pread leaves the file position
// of the handle alone.
bool ReadAllAt(int fd, void* out, size_t length, int64 offset)
{
	char* bytes = static_cast<char*>(out);
	while (length > 0)
	{
		const ssize_t n = ::pread(fd, bytes, length, static_cast<off_t>(offset));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		bytes += n;
		length -= static_cast<size_t>(n);
		offset += n;
	}
	return true;
}

// Text form of stored bytes: "\r\n" becomes "\n" and a terminating zero is part of the contents.
void AppendEntryBytes(const uint8* data, int32 length, bool asText, CUtlBuffer& out)
{
	if (!asText)
	{
		out.SetBufferType(false, false);
		out.Put(data, length);
		return;
	}
	out.SetBufferType(true, false);
	// Reserves the upper bound once: the text can only shrink, and one byte is added for the zero.
	out.EnsureCapacity(out.TellPut() + length + 1);
	int32 runStart = 0;
	for (int32 i = 0; i < length; ++i)
	{
		if (data[i] == '\r' && i + 1 < length && data[i + 1] == '\n')
		{
			out.Put(data + runStart, i - runStart);
			// The next run begins at the '\n', which drops just the '\r'. For "a\r\nb" the runs
			// are "a" and "\nb". A '\r' without a '\n' behind it stays.
			runStart = i + 1;
		}
	}
	out.Put(data + runStart, length - runStart);
	const char zero = 0;
	out.Put(&zero, 1);
}
} // namespace

// Gives the one symbol shared by all spellings of a name that differ in ASCII case. The name needs
// no terminating zero, as the length is passed. A null or empty name gives the invalid symbol,
// which serves as the key of the unnamed entry.
CUtlSymbolLarge InternZipEntryName(const char* name, int length)
{
	if (!name || length <= 0)
		return CUtlSymbolLarge();
	const std::string lower = LowerCased(name, static_cast<size_t>(length));
	return ZipNameTable().AddString(lower.data(), static_cast<int>(lower.size()));
}

// The sort order is fixed here for the life of the object, since it is the comparison the tree is
// built on. A null directory turns the disk cache off, while an empty one turns it on with files
// in the current folder. Reset then opens the first cache file.
CZipFile::CZipFile(const char* diskCacheDirectory, bool sortByName)
	: m_bSortByName(sortByName), m_Entries(0, 32, sortByName ? LessByName : LessByIdentity),
	  m_bUseDiskCache(diskCacheDirectory != nullptr), m_DiskCacheDirectory(diskCacheDirectory)
{
	Reset();
}

CZipFile::~CZipFile()
{
	m_bUseDiskCache = false;
	FreeEntries();
	CloseDiskCache();
	m_Entries.Purge();
}

// The tree doesn't own the malloc'd blocks its entries point to, so they are freed before the
// nodes go. Entries moved to the disk cache hold null, which free accepts.
void CZipFile::FreeEntries()
{
	for (int32 i = m_Entries.FirstInorder(); i != EntryTree_t::InvalidIndex(); i = m_Entries.NextInorder(i))
	{
		std::free(m_Entries[i].m_pData);
		m_Entries[i].m_pData = nullptr;
	}
	m_Entries.RemoveAll();
}

// Drops the entries before the cache file, because their offsets point into it, and then starts a
// new file if caching is on. Alignment and byte order settings survive a reset.
void CZipFile::Reset()
{
	m_LoadProblems.clear();
	FreeEntries();
	CloseDiskCache();
	if (m_bUseDiskCache)
		OpenDiskCache();
}

// Also deletes the file, so cached bytes don't outlive the archive's contents. Setting the end to
// 0 makes the next file fill from its start.
void CZipFile::CloseDiskCache()
{
	if (m_hDiskCacheFile >= 0)
	{
		::close(m_hDiskCacheFile);
		m_hDiskCacheFile = -1;
		Plat_RemoveFile(m_DiskCacheFileName.Get());
	}
	m_nDiskCacheEnd = 0;
}

// If no file can be created, the handle stays negative and StoreInDiskCache leaves all bytes in
// memory, so the archive still works without a cache.
void CZipFile::OpenDiskCache()
{
	static std::atomic<int> s_nCacheFiles{0};
	char name[MAX_PATH];
	if (!m_DiskCacheDirectory.IsEmpty())
	{
		PlatLocalTime_t now;
		Plat_GetLocalTime(&now);
		char file[MAX_PATH];
		Z_snprintf(file, sizeof(file), "%d_%d_%d_%d_%d.tmp", now.m_nDay, now.m_nHour, now.m_nMinute, now.m_nSecond,
		           now.m_nMillisecond);
		if (!_Z_ComposeFileName(m_DiskCacheDirectory.Get(), file, name, sizeof(name)))
			return;
	}
	else
	{
		Z_snprintf(name, sizeof(name), "_zipcache_%d_%d.tmp", static_cast<int>(::getpid()), s_nCacheFiles.load());
	}
	// Two archives made in the same millisecond must not share (and truncate) one cache file: a taken name gets a
	// counter instead.
	std::string path = name;
	for (int attempt = 0; attempt < 100; ++attempt)
	{
		// O_EXCL makes the call fail if the name exists, which settles in one step who owns the
		// file. O_CLOEXEC keeps the descriptor from being inherited by programs this process
		// starts.
		const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd >= 0)
		{
			m_hDiskCacheFile = fd;
			m_DiskCacheFileName.Set(path.c_str());
			m_nDiskCacheEnd = 0;
			++s_nCacheFiles;
			return;
		}
		// Another name only helps if this one was taken; for a missing folder or denied access,
		// further attempts would be pointless.
		if (errno != EEXIST)
			return;
		// The suffix is put on the original name each time, so a taken x.tmp leads to x.tmp.4 and
		// then x.tmp.5 if the counter stood at 3.
		path = std::string(name) + "." + std::to_string(++s_nCacheFiles);
	}
}

// Moves an entry's bytes from memory to the end of the cache file. Afterwards a null m_pData with
// a positive length tells ReadEntry to look in the cache.
void CZipFile::StoreInDiskCache(CZipEntry& entry)
{
	if (m_hDiskCacheFile < 0 || !entry.m_pData || entry.m_Length <= 0)
		return;
	const char* bytes = reinterpret_cast<const char*>(entry.m_pData);
	size_t left = static_cast<size_t>(entry.m_Length);
	int64 at = m_nDiskCacheEnd;
	while (left > 0)
	{
		const ssize_t n = ::pwrite(m_hDiskCacheFile, bytes, left, static_cast<off_t>(at));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return; // the bytes stay in memory
		bytes += n;
		left -= static_cast<size_t>(n);
		at += n;
	}
	// The offset and the end are updated only after all bytes are written. After a failed write
	// the end is unchanged, so the next entry overwrites the partial data.
	entry.m_DiskCacheOffset = m_nDiskCacheEnd;
	m_nDiskCacheEnd = at;
	std::free(entry.m_pData);
	entry.m_pData = nullptr;
}

bool CZipFile::ReadDiskCache(const CZipEntry& entry, std::vector<uint8>& out) const
{
	// A negative offset marks an entry whose bytes were never moved to the cache.
	if (m_hDiskCacheFile < 0 || entry.m_DiskCacheOffset < 0 || entry.m_Length <= 0)
		return false;
	out.resize(static_cast<size_t>(entry.m_Length));
	return ReadAllAt(m_hDiskCacheFile, out.data(), out.size(), entry.m_DiskCacheOffset);
}

// Lower-cases the name as adding does, so lookups ignore ASCII case. A null or empty name keeps
// the default symbol and finds the unnamed entry.
int32 CZipFile::FindEntry(const char* entryName) const
{
	if (!entryName)
		entryName = "";
	const size_t length = std::strlen(entryName);
	CZipEntry key;
	if (length > 0)
	{
		const std::string lower = LowerCased(entryName, length);
		// Find is used rather than AddString, so asking for unknown names doesn't grow the table,
		// which is never freed.
		key.m_Name = ZipNameTable().Find(lower.data(), static_cast<int>(lower.size()));
		if (!key.m_Name.IsValid())
			return EntryTree_t::InvalidIndex(); // never interned, so no archive holds it
	}
	return m_Entries.Find(key);
}

bool CZipFile::EntryExists(const char* entryName) const
{
	return FindEntry(entryName) != EntryTree_t::InvalidIndex();
}

// Stores a copy of the data under the lower-cased name and replaces an entry that already has it.
// In text mode each '\n' is stored as "\r\n", which reading as text turns back.
void CZipFile::AddEntryFromBuffer(const char* entryName, const void* data, int32 length, bool asText)
{
	const size_t nameLength = entryName ? std::strlen(entryName) : 0;
	if (nameLength > static_cast<size_t>(ZIP_MAX_ENTRY_NAME_LENGTH))
	{
		Warning("Zip entry refused: its name is %zu bytes long, more than a zip archive can hold (%d): %.64s...\n",
		        nameLength, ZIP_MAX_ENTRY_NAME_LENGTH, entryName);
		return;
	}
	// A negative length or missing data gives an empty entry rather than a refusal.
	if (length < 0 || (length > 0 && !data))
		length = 0;
	const uint8* source = static_cast<const uint8*>(data);
	// Held in 64 bits because text made of line feeds can double in size and pass the 32-bit limit
	// checked below.
	int64 stored = length;
	if (asText)
	{
		for (int32 i = 0; i < length; ++i)
			stored += source[i] == '\n' ? 1 : 0;
		if (stored > 0x7FFFFFFF)
		{
			Warning("Zip entry refused: %s is too large as text\n", entryName);
			return;
		}
	}
	uint8* bytes = nullptr;
	if (stored > 0)
	{
		bytes = static_cast<uint8*>(std::malloc(static_cast<size_t>(stored)));
		if (!bytes)
			Plat_FatalError("Out of memory allocating %zu bytes\n", static_cast<size_t>(stored));
		if (asText)
		{
			// Writes exactly the number of bytes counted above, so both loops must treat the same
			// characters alike. "a\nb" has 3 bytes and is stored as 4.
			uint8* put = bytes;
			for (int32 i = 0; i < length; ++i)
			{
				if (source[i] == '\n')
					*put++ = '\r';
				*put++ = source[i];
			}
		}
		else
		{
			std::memcpy(bytes, source, static_cast<size_t>(length));
		}
	}

	CZipEntry key;
	key.m_Name = InternZipEntryName(entryName, static_cast<int>(nameLength));
	// A name that is already present keeps its node and id; only the old block is freed before the
	// fields are overwritten.
	int32 index = m_Entries.Find(key);
	if (index == EntryTree_t::InvalidIndex())
		index = m_Entries.Insert(key);
	else
		std::free(m_Entries[index].m_pData);
	CZipEntry& entry = m_Entries[index];
	entry.m_NameLength = static_cast<int32>(nameLength);
	entry.m_pData = bytes;
	entry.m_Length = static_cast<int32>(stored);
	// Clears the cache position of a replaced entry, which would otherwise point to the old bytes
	// if the new ones stay in memory.
	entry.m_DiskCacheOffset = -1;
	StoreInDiskCache(entry);
}

// Formats into a fixed buffer of 1024 bytes, so longer messages are cut. The list lasts until the
// next Reset.
void CZipFile::AddLoadProblem(const char* format, ...)
{
	char text[1024];
	va_list args;
	va_start(args, format);
	Z_vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	m_LoadProblems.emplace_back(text);
}

// Adds an entry found by a loader, with its bytes stored as they are. Null data keeps just the
// length and the offset in the archive file, from which ReadEntryFromArchiveFile can fetch the
// bytes later. A repeated name replaces the earlier entry.
void CZipFile::AddLoadedEntry(CUtlSymbolLarge name, int32 nameLength, int32 length, const uint8* data, uint32 archiveDataOffset)
{
	uint8* bytes = nullptr;
	if (data && length > 0)
	{
		bytes = static_cast<uint8*>(std::malloc(static_cast<size_t>(length)));
		if (!bytes)
			Plat_FatalError("Out of memory allocating %zu bytes\n", static_cast<size_t>(length));
		std::memcpy(bytes, data, static_cast<size_t>(length));
	}
	CZipEntry key;
	key.m_Name = name;
	int32 index = m_Entries.Find(key);
	if (index == EntryTree_t::InvalidIndex())
		index = m_Entries.Insert(key);
	else
		std::free(m_Entries[index].m_pData);
	CZipEntry& entry = m_Entries[index];
	// Clears all fields of a reused node, including the name the tree sorts by. The same name is
	// put back at once, so the order of the tree holds.
	entry = CZipEntry();
	entry.m_Name = name;
	entry.m_NameLength = name.IsValid() ? nameLength : 0;
	entry.m_Length = length;
	entry.m_pData = bytes;
	entry.m_ArchiveDataOffset = archiveDataOffset;
	StoreInDiskCache(entry);
}

// Reads the whole file into memory and adds it as binary. The path is first matched to the
// spelling on disk, since the caller's case may differ.
bool CZipFile::AddFileFromDisk(const char* entryName, const char* diskPath)
{
	if (!diskPath)
		return false;
	CBufferString resolved;
	Plat_ResolvePathCase(diskPath, resolved);
	const int fd = ::open(resolved.Get(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	// A folder opens for reading here but is no file to add: its end lies at no size a file could have.
	struct stat info;
	if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
	{
		::close(fd);
		return false;
	}
	const off_t size = ::lseek(fd, 0, SEEK_END);
	// Entry lengths are signed 32-bit values, so 0x7FFFFFFF bytes is the largest file accepted.
	if (size < 0 || size > 0x7FFFFFFF)
	{
		if (size > 0x7FFFFFFF)
			Warning("Zip entry refused: %s is larger than 2 GiB\n", resolved.Get());
		::close(fd);
		return false;
	}
	std::vector<uint8> bytes(static_cast<size_t>(size));
	const bool read = size == 0 || ReadAllAt(fd, bytes.data(), bytes.size(), 0);
	::close(fd);
	if (!read)
		return false;
	AddEntryFromBuffer(entryName, bytes.data(), static_cast<int32>(size), false);
	return true;
}

// Appends the contents to out, from memory or from the disk cache. An empty entry also has no data
// pointer, so only a positive length without one leads to the cache. Read as text, an empty entry
// still yields the terminating zero.
bool CZipFile::ReadEntry(const char* entryName, bool asText, CUtlBuffer& out)
{
	const int32 index = FindEntry(entryName);
	if (index == EntryTree_t::InvalidIndex())
		return false;
	const CZipEntry& entry = m_Entries[index];
	if (entry.m_Length > 0 && !entry.m_pData)
	{
		std::vector<uint8> cached;
		if (!ReadDiskCache(entry, cached))
			return false;
		AppendEntryBytes(cached.data(), entry.m_Length, asText, out);
		return true;
	}
	AppendEntryBytes(entry.m_pData, entry.m_Length, asText, out);
	return true;
}

// Uses the entry table for the length and offset but takes the bytes from the given handle, which
// must therefore be the archive the entries were loaded from.
bool CZipFile::ReadEntryFromArchiveFile(ZipFileHandle_t file, const char* entryName, bool asText, CUtlBuffer& out)
{
	const int32 index = FindEntry(entryName);
	if (index == EntryTree_t::InvalidIndex() || file < 0)
		return false;
	const CZipEntry& entry = m_Entries[index];
	// Kept for each thread between calls, so repeated reads reuse the memory, which stays as large
	// as the biggest entry read so far.
	thread_local std::vector<uint8> t_Bytes;
	t_Bytes.resize(static_cast<size_t>(entry.m_Length));
	if (entry.m_Length > 0 && !ReadAllAt(file, t_Bytes.data(), t_Bytes.size(), entry.m_ArchiveDataOffset))
		return false;
	AppendEntryBytes(t_Bytes.data(), entry.m_Length, asText, out);
	return true;
}

void CZipFile::RemoveEntry(const char* entryName)
{
	// Exactly as given: no lower-casing, so in identity order only the stored spelling finds the entry.
	if (!entryName)
		entryName = "";
	CZipEntry key;
	int32 index = EntryTree_t::InvalidIndex();
	// An unknown spelling leaves the symbol invalid. The check below has to tell this apart from
	// an empty name, whose symbol is invalid as well but stands for the unnamed entry.
	if (entryName[0])
		key.m_Name = ZipNameTable().Find(entryName);
	if (!entryName[0] || key.m_Name.IsValid())
		index = m_Entries.Find(key);
	else if (m_bSortByName)
	{
		// Name order compares without regard to case: a spelling that was never interned (stored names are lower
		// case) still finds its entry. The tree is in that order, so the walk stops at the first name past it.
		for (int32 i = m_Entries.FirstInorder(); i != EntryTree_t::InvalidIndex(); i = m_Entries.NextInorder(i))
		{
			const int order = Z_stricmp_fast(m_Entries[i].m_Name.String(), entryName);
			if (order == 0)
				index = i;
			if (order >= 0)
				break;
		}
	}
	if (index == EntryTree_t::InvalidIndex())
		return;
	// The block has to be freed first, because removing the node loses the only pointer to it.
	std::free(m_Entries[index].m_pData);
	m_Entries.RemoveAt(index);
}

// Pass -1 to start and then the id returned last; -1 comes back at the end, with lengthOut left as
// it was. The id of a removed entry also ends the walk, so fetch the next id before removing the
// current entry.
int32 CZipFile::NextEntry(int32 id, char* nameOut, int32 nameOutSize, int32& lengthOut) const
{
	int32 next;
	if (id == -1)
		next = m_Entries.FirstInorder();
	else if (m_Entries.IsValidIndex(id))
		next = m_Entries.NextInorder(id);
	else
		return -1;
	if (next == EntryTree_t::InvalidIndex())
		return -1;
	const CZipEntry& entry = m_Entries[next];
	if (nameOut && nameOutSize > 0)
		_Z_strncpy(nameOut, entry.m_Name.String(), nameOutSize);
	lengthOut = entry.m_Length;
	return next;
}

// The length doesn't count a terminating zero, so a name buffer needs one byte more. An unknown id
// gives -1.
int32 CZipFile::GetEntryNameLength(int32 id) const
{
	return m_Entries.IsValidIndex(id) ? m_Entries[id].m_NameLength : -1;
}

void CZipFile::PrintEntries() const
{
	for (int32 i = m_Entries.FirstInorder(); i != EntryTree_t::InvalidIndex(); i = m_Entries.NextInorder(i))
		Msg("%s\n", m_Entries[i].m_Name.String());
}

// The value 0xFFFFFFFF is no alignment but selects the layout in which only the first entry's data
// is written. The flag is cleared first, so a later call with a normal value leaves that layout
// again.
void CZipFile::SetAlignment(bool forceAlignment, bool compatibleFormat, uint32 alignment)
{
	m_bFirstDataOnly = false;
	m_bCompatibleFormat = compatibleFormat;
	if (alignment == 0xFFFFFFFFu)
	{
		m_nAlignment = 0;
		m_bFirstDataOnly = true;
		m_bForceAlignment = false;
		return;
	}
	m_bForceAlignment = forceAlignment;
	m_nAlignment = alignment;
	// A power of two shares no bits with the number below it: 16 & 15 is 0, while 24 & 23 is 16,
	// so 24 turns alignment off.
	if (!forceAlignment || (alignment & (alignment - 1)) != 0)
		m_nAlignment = 0;
}

void CZipFile::SetBigEndian(bool bigEndian)
{
	m_Swap.SetTargetBigEndian(bigEndian);
	m_Swap.ActivateByteSwapping(bigEndian);
}

// Adds up local headers, data and directory records in the order the entries are written, since
// each padding depends on what came before. Padding in front of the directory and the end record
// is not included.
uint32 CZipFile::EstimateArchiveSize() const
{
	uint32 local = 0;
	uint32 central = 0;
	const uint32 a = m_nAlignment;
	for (int32 i = m_Entries.FirstInorder(); i != EntryTree_t::InvalidIndex(); i = m_Entries.NextInorder(i))
	{
		const CZipEntry& entry = m_Entries[i];
		// Empty entries are skipped here because the writer leaves them out too.
		if (entry.m_Length == 0)
			continue;
		const uint32 nameLength = static_cast<uint32>(entry.m_NameLength);
		local += 30 + nameLength;
		central += 46 + nameLength;
		if (a != 0)
		{
			// Gives 1 to a bytes, never 0. With a = 16, a name ending at 35 gets 48 - 35 = 13, and
			// one ending at 32 gets a full 16.
			const uint32 padding = ((local + a) / a) * a - local;
			local += padding;
			central += padding;
		}
		local += static_cast<uint32>(entry.m_Length);
	}
	// The last 54 bytes are the end record of 22 and its comment field of 32.
	return local + central + 54;
}
