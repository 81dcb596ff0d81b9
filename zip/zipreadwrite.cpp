// The archive on disk: finding the end record and the layout comment, loading from a buffer or a file, probing,
// and writing through a stream. Every offset, length and count read from an archive is checked against the bytes
// that are really there.
#include "zipfile.h"
#include "zipstreams.h"

#include <zip/zip_records.h>

#include <plinth0/crc32.h>
#include <plinth0/logging.h>
#include <plinth0/pathcase.h>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Where archive bytes come from: memory or an open file. Reads outside the bytes fail.
class CZipByteSource
{
public:
	CZipByteSource(const uint8* data, uint64 size) : m_pData(data), m_nSize(size) {}
	CZipByteSource(int fd, uint64 size) : m_nFile(fd), m_nSize(size) {}

	uint64 Size() const { return m_nSize; }
	bool Contains(uint64 offset, uint64 length) const { return offset <= m_nSize && length <= m_nSize - offset; }
	bool Read(uint64 offset, void* out, uint64 length) const
	{
		if (!Contains(offset, length))
			return false;
		if (m_pData)
		{
			if (length)
				std::memcpy(out, m_pData + offset, static_cast<size_t>(length));
			return true;
		}
		char* bytes = static_cast<char*>(out);
		while (length > 0)
		{
			const ssize_t n = ::pread(m_nFile, bytes, static_cast<size_t>(length), static_cast<off_t>(offset));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			bytes += n;
			length -= static_cast<uint64>(n);
			offset += static_cast<uint64>(n);
		}
		return true;
	}
	// Memory sources only: the bytes in place.
	const uint8* View(uint64 offset, uint64 length) const
	{
		return m_pData && Contains(offset, length) ? m_pData + offset : nullptr;
	}

private:
	const uint8* m_pData = nullptr;
	int m_nFile = -1;
	uint64 m_nSize = 0;
};

template <typename T> void CZipFile::SwapRecord(T& record)
{
	if (m_Swap.IsSwappingBytes())
		m_Swap.SwapFieldsToTargetEndian(&record);
}

namespace
{
struct CentralRecord_t
{
	ZIP_FileHeader m_Header;
};

// Reads the central record at offset; false when it does not lie completely within the source.
bool ReadCentralRecord(const CZipByteSource& source, uint64 offset, CentralRecord_t& out)
{
	return source.Read(offset, &out.m_Header, sizeof(ZIP_FileHeader));
}

uint64 NextCentralRecord(const ZIP_FileHeader& header, uint64 offset, bool compatible)
{
	uint64 next = offset + sizeof(ZIP_FileHeader) + header.fileNameLength;
	if (compatible)
		next += uint64(header.fileCommentLength) + header.extraFieldLength;
	return next;
}

// The larger archives of other tools mark the fields they cannot hold with all ones and keep the real values in
// records and extra fields of their own, which are not read here.
constexpr uint32 kZip64LocatorSignature = 0x07064B50u;
constexpr uint32 kZip64LocatorSize = 20;

constexpr uint16 kZip64ExtraField = 0x0001;

// Whether the central record at offset marks a field with all ones and holds the zip64 extra field that would give
// its real value.
bool SaysZip64(const CZipByteSource& records, uint64 offset, const ZIP_FileHeader& header, bool swap)
{
	if (header.compressedSize != 0xFFFFFFFFu && header.uncompressedSize != 0xFFFFFFFFu &&
	    header.relativeOffsetOfLocalHeader != 0xFFFFFFFFu)
		return false;
	const uint64 extraAt = offset + sizeof(ZIP_FileHeader) + header.fileNameLength;
	for (uint64 at = extraAt; at + 4 <= extraAt + header.extraFieldLength;)
	{
		uint16 field[2];
		if (!records.Read(at, field, sizeof(field)))
			return false;
		if (swap)
		{
			field[0] = __builtin_bswap16(field[0]);
			field[1] = __builtin_bswap16(field[1]);
		}
		if (field[0] == kZip64ExtraField)
			return true;
		at += 4 + uint64(field[1]);
	}
	return false;
}

bool IsPowerOfTwo(uint32 value)
{
	return value != 0 && (value & (value - 1)) == 0;
}

// The decimal number of the layout comment; 0 when there is none or it does not fit an int. A damaged comment's
// number must not wrap into a power of two by losing its high bits.
uint32 ScanCommentAlignment(const char* text)
{
	errno = 0;
	char* end = nullptr;
	const long long value = std::strtoll(text, &end, 10);
	if (end == text || errno == ERANGE || value < 0 || value > 0x7FFFFFFF)
		return 0;
	return static_cast<uint32>(value);
}
} // namespace

bool CZipFile::ReadEndRecord(CZipByteSource& source, ZIP_EndOfCentralDirRecord& end)
{
	const uint64 size = source.Size();
	if (size < sizeof(ZIP_EndOfCentralDirRecord))
		return false;
	// Backwards from the last possible position, in blocks, to the first signature met.
	constexpr uint64 kBlock = 65536;
	uint64 hi = size - sizeof(ZIP_EndOfCentralDirRecord); // highest candidate position
	std::vector<uint8> block;
	int64 found = -1;
	for (;;)
	{
		const uint64 lo = hi >= kBlock ? hi - kBlock + 1 : 0;
		const uint64 length = hi - lo + 4;
		const uint8* bytes = source.View(lo, length);
		if (!bytes)
		{
			block.resize(static_cast<size_t>(length));
			if (!source.Read(lo, block.data(), length))
				return false;
			bytes = block.data();
		}
		for (uint64 pos = hi + 1; pos-- > lo;)
		{
			uint32 signature;
			std::memcpy(&signature, bytes + (pos - lo), 4);
			if (m_Swap.IsSwappingBytes())
				signature = __builtin_bswap32(signature);
			if (signature == ZIP_END_RECORD_SIGNATURE)
			{
				found = static_cast<int64>(pos);
				break;
			}
		}
		if (found >= 0 || lo == 0)
			break;
		hi = lo - 1;
	}
	if (found < 0 || !source.Read(static_cast<uint64>(found), &end, sizeof(end)))
		return false;
	SwapRecord(end);
	m_bZip64End = false;
	if (static_cast<uint64>(found) >= kZip64LocatorSize &&
	    (end.nCentralDirectoryEntries_Total == 0xFFFF || end.startOfCentralDirOffset == 0xFFFFFFFFu ||
	     end.centralDirectorySize == 0xFFFFFFFFu))
	{
		uint32 locator = 0;
		if (source.Read(static_cast<uint64>(found) - kZip64LocatorSize, &locator, sizeof(locator)))
		{
			if (m_Swap.IsSwappingBytes())
				locator = __builtin_bswap32(locator);
			m_bZip64End = locator == kZip64LocatorSignature;
		}
	}

	if (end.commentLength != 0)
	{
		const uint64 commentAt = static_cast<uint64>(found) + sizeof(end);
		const uint64 available = size - std::min(size, commentAt);
		const int count = static_cast<int>(std::min<uint64>({end.commentLength, ZIP_MAX_COMMENT_READ, available}));
		char comment[ZIP_MAX_COMMENT_READ + 1] = {};
		if (count > 0 && source.Read(commentAt, comment, static_cast<uint64>(count)))
		{
			// The last byte read becomes the terminator: the archives written here end their comment in zeros.
			comment[count - 1] = 0;
			if (Z_strnicmp_fast(comment, "XZP", 3) == 0)
			{
				m_bCompatibleFormat = true;
				if (comment[3] == '2')
					m_bCompatibleFormat = false;
				else if (comment[3] == '3')
				{
					m_bFirstDataOnly = true;
					m_bCompatibleFormat = false;
				}
				if (!m_bForceAlignment)
				{
					m_nAlignment = comment[3] ? ScanCommentAlignment(comment + 4) : 0;
					if (!IsPowerOfTwo(m_nAlignment))
						m_nAlignment = 0;
				}
			}
		}
	}
	return true;
}

// A stored entry holds its bytes as they are, so its two sizes are one; when they differ the record lies about its
// data, and which of the two is true cannot be told. The stored size is read, and the damage reported.
bool CZipFile::CheckStoredSizes(const ZIP_FileHeader& header, const char* name)
{
	if (header.compressionMethod != 0 || header.compressedSize == header.uncompressedSize)
		return false;
	AddLoadProblem("entry %s is stored in %u bytes but says it holds %u; its sizes disagree", name,
	               unsigned(header.compressedSize), unsigned(header.uncompressedSize));
	return true;
}

// The entry count of the end record is 16 bits: a tool that wrote more entries, or a damaged count, leaves central
// records after the last one counted, whose files would be lost unseen.
void CZipFile::CheckUncountedRecord(const CZipByteSource& source, uint64 offset, const ZIP_EndOfCentralDirRecord& end)
{
	uint32 signature = 0;
	if (!source.Read(offset, &signature, sizeof(signature)))
		return;
	if (m_Swap.IsSwappingBytes())
		signature = __builtin_bswap32(signature);
	if (signature == ZIP_CENTRAL_HEADER_SIGNATURE)
		AddLoadProblem("its end record counts fewer entries (%d) than its central directory holds; the others are "
		               "not read",
		               int(end.nCentralDirectoryEntries_Total));
}

// Every entry's bytes are copied out of a buffer, so records that share their data (a hand-made archive can point
// thousands of names at one large file) would multiply it far beyond the archive's size. Where two entries' bytes
// overlap, the one met later in the archive is read as empty and reported; the file loader holds to the same rule,
// so both loaders find the same entries in one archive.
void CZipFile::DropOverlappingData(std::vector<PendingEntry_t>& pending)
{
	// A later record of the same name replaces the earlier one, so only the last of each name is kept: an archive
	// that lists one entry twice must not see its bytes overlap themselves and lose them. A repeat that names other
	// bytes loses the earlier file, so it is reported: a caller unpacking the archive must not drop a file unseen.
	{
		std::unordered_map<const char*, size_t> lastOf;
		for (size_t i = 0; i < pending.size(); ++i)
			lastOf[pending[i].m_Name.String()] = i;
		std::unordered_set<const char*> reported;
		std::vector<PendingEntry_t> last;
		last.reserve(lastOf.size());
		for (size_t i = 0; i < pending.size(); ++i)
		{
			const char* name = pending[i].m_Name.String();
			const PendingEntry_t& kept = pending[lastOf[name]];
			if (&kept == &pending[i])
				last.push_back(pending[i]);
			else if ((kept.m_DataAt != pending[i].m_DataAt || kept.m_Length != pending[i].m_Length) &&
			         reported.insert(name).second)
				AddLoadProblem("it lists the entry %s more than once, with other bytes; only the last is kept",
				               name);
		}
		pending.swap(last);
	}
	std::vector<size_t> order;
	for (size_t i = 0; i < pending.size(); ++i)
	{
		if (pending[i].m_Length > 0)
			order.push_back(i);
	}
	std::sort(order.begin(), order.end(),
	          [&](size_t a, size_t b)
	          { return pending[a].m_DataAt != pending[b].m_DataAt ? pending[a].m_DataAt < pending[b].m_DataAt : a < b; });
	uint64 reach = 0; // end of the bytes kept so far
	size_t owner = 0;
	bool any = false;
	for (const size_t i : order)
	{
		PendingEntry_t& entry = pending[i];
		if (any && entry.m_DataAt < reach)
		{
			AddLoadProblem("the data of entry %s overlaps that of entry %s; it is read as empty", entry.m_Name.String(),
			               pending[owner].m_Name.String());
			entry.m_pData = nullptr;
			entry.m_Length = 0;
			entry.m_DataAt = 0;
			continue;
		}
		reach = entry.m_DataAt + uint64(entry.m_Length);
		owner = i;
		any = true;
	}
}

bool CZipFile::LoadFromBuffer(const void* data, int32 length)
{
	Reset();
	if (!data || length <= 0)
	{
		AddLoadProblem("it is empty");
		return false;
	}
	CZipByteSource source(static_cast<const uint8*>(data), static_cast<uint64>(length));
	ZIP_EndOfCentralDirRecord end;
	if (!ReadEndRecord(source, end))
	{
		AddLoadProblem("it has no end of central directory record (it is no zip archive, or it was cut short)");
		return false;
	}
	if (m_bZip64End)
	{
		AddLoadProblem("it keeps its central directory in zip64 records, which cannot be read here");
		return false;
	}
	if (end.nCentralDirectoryEntries_Total == 0)
		return true;

	std::vector<PendingEntry_t> pending;
	pending.reserve(end.nCentralDirectoryEntries_Total);
	uint64 offset = end.startOfCentralDirOffset;
	for (int i = 0; i < end.nCentralDirectoryEntries_Total; ++i)
	{
		CentralRecord_t record;
		if (!ReadCentralRecord(source, offset, record))
		{
			AddLoadProblem("central directory record %d of %d lies outside the archive's %d bytes; the rest is not "
			               "read",
			               i + 1, int(end.nCentralDirectoryEntries_Total), length);
			break;
		}
		ZIP_FileHeader& header = record.m_Header;
		SwapRecord(header);
		if (header.signature != ZIP_CENTRAL_HEADER_SIGNATURE)
		{
			AddLoadProblem("central directory record %d of %d is missing; the rest is not read", i + 1,
			               int(end.nCentralDirectoryEntries_Total));
			break;
		}
		const uint8* name = source.View(offset + sizeof(ZIP_FileHeader), header.fileNameLength);
		if (!name)
		{
			AddLoadProblem("the name of central directory record %d of %d lies outside the archive; the rest is not "
			               "read",
			               i + 1, int(end.nCentralDirectoryEntries_Total));
			break;
		}
		PendingEntry_t entry;
		entry.m_Name = InternZipEntryName(reinterpret_cast<const char*>(name), header.fileNameLength);
		entry.m_NameLength = header.fileNameLength;
		entry.m_Length = 0;
		entry.m_pData = nullptr;
		entry.m_DataAt = 0;

		// The data follows the local header, whose extra field other tools fill differently from the central one.
		const uint64 localAt = header.relativeOffsetOfLocalHeader;
		ZIP_LocalFileHeader local;
		bool placed = false;
		const bool zip64 = SaysZip64(source, offset, header, m_Swap.IsSwappingBytes());
		if (zip64)
			AddLoadProblem("entry %s keeps its sizes or place in a zip64 field, which cannot be read here; it is read "
			               "as empty",
			               entry.m_Name.String());
		else if (source.Read(localAt, &local, sizeof(local)))
		{
			SwapRecord(local);
			const uint64 dataAt = localAt + sizeof(local) + local.fileNameLength + local.extraFieldLength;
			if (local.signature == ZIP_LOCAL_HEADER_SIGNATURE && header.compressedSize <= 0x7FFFFFFFu &&
			    source.Contains(dataAt, header.compressedSize))
			{
				entry.m_Length = static_cast<int32>(header.compressedSize);
				entry.m_pData = source.View(dataAt, header.compressedSize);
				entry.m_DataAt = dataAt;
				placed = true;
			}
		}
		if (!placed && !zip64)
			AddLoadProblem("the data of entry %s lies outside the archive; it is read as empty", entry.m_Name.String());
		else if (placed)
		{
			CheckStoredSizes(header, entry.m_Name.String());
			entry.m_bCheckCrc = header.compressionMethod == 0;
			entry.m_Crc32 = header.crc32;
		}
		pending.push_back(entry);
		offset = NextCentralRecord(header, offset, m_bCompatibleFormat);
	}
	if (pending.size() == end.nCentralDirectoryEntries_Total)
		CheckUncountedRecord(source, offset, end);
	DropOverlappingData(pending);
	// Stored bytes are the file itself: a checksum that differs means they were damaged or cut. Asked of the bytes
	// each entry keeps.
	for (const PendingEntry_t& entry : pending)
	{
		if (entry.m_bCheckCrc && entry.m_pData && entry.m_Length > 0 &&
		    CRC32_ProcessSingleBuffer(entry.m_pData, entry.m_Length) != entry.m_Crc32)
			AddLoadProblem("the bytes of entry %s do not match its checksum", entry.m_Name.String());
	}
	// Adding resets nothing, so the problems met above stay listed.
	for (const PendingEntry_t& entry : pending)
		AddLoadedEntry(entry.m_Name, entry.m_NameLength, entry.m_Length, entry.m_pData, 0);
	return m_LoadProblems.empty();
}

ZipFileHandle_t CZipFile::LoadFromFile(const char* path)
{
	Reset();
	if (!path)
		return ZIP_INVALID_FILE_HANDLE;
	CBufferString resolved;
	Plat_ResolvePathCase(path, resolved);
	const int fd = ::open(resolved.Get(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return ZIP_INVALID_FILE_HANDLE;
	// Messages name the file as it is stored: '/' separators and the letter case on disk.
	const char* shown = resolved.Get();
	struct stat info;
	if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof(ZIP_EndOfCentralDirRecord)))
	{
		::close(fd);
		return ZIP_INVALID_FILE_HANDLE;
	}
	CZipByteSource source(fd, static_cast<uint64>(info.st_size));
	ZIP_EndOfCentralDirRecord end;
	if (!ReadEndRecord(source, end) || end.nCentralDirectoryEntries_Total == 0)
	{
		::close(fd);
		return ZIP_INVALID_FILE_HANDLE;
	}
	if (m_bZip64End)
	{
		AddLoadProblem("it keeps its central directory in zip64 records, which cannot be read here");
		Warning("Zip archive %s: %s\n", shown, m_LoadProblems.back().c_str());
		::close(fd);
		return ZIP_INVALID_FILE_HANDLE;
	}
	std::vector<uint8> directory;
	if (source.Contains(end.startOfCentralDirOffset, end.centralDirectorySize))
		directory.resize(end.centralDirectorySize);
	if (!source.Contains(end.startOfCentralDirOffset, end.centralDirectorySize) ||
	    !source.Read(end.startOfCentralDirOffset, directory.data(), directory.size()))
	{
		AddLoadProblem("its central directory lies outside the file");
		Warning("Zip archive %s: %s\n", shown, m_LoadProblems.back().c_str());
		::close(fd);
		return ZIP_INVALID_FILE_HANDLE;
	}
	CZipByteSource records(directory.data(), directory.size());
	std::vector<PendingEntry_t> pending;
	pending.reserve(end.nCentralDirectoryEntries_Total);
	// A refused archive keeps the entries read before the record that refused it.
	const auto addPending = [&]()
	{
		for (const PendingEntry_t& entry : pending)
			AddLoadedEntry(entry.m_Name, entry.m_NameLength, entry.m_Length, nullptr, uint32(entry.m_DataAt));
	};
	uint64 offset = 0;
	for (int i = 0; i < end.nCentralDirectoryEntries_Total; ++i)
	{
		CentralRecord_t record;
		const bool complete = ReadCentralRecord(records, offset, record);
		ZIP_FileHeader& header = record.m_Header;
		if (complete)
			SwapRecord(header);
		const uint8* name = complete ? records.View(offset + sizeof(header), header.fileNameLength) : nullptr;
		if (!complete || !name || header.signature != ZIP_CENTRAL_HEADER_SIGNATURE)
		{
			AddLoadProblem("central directory record %d is damaged", i + 1);
			Warning("Zip archive %s: %s\n", shown, m_LoadProblems.back().c_str());
			addPending();
			::close(fd);
			return ZIP_INVALID_FILE_HANDLE;
		}
		const CUtlSymbolLarge entryName =
		    InternZipEntryName(reinterpret_cast<const char*>(name), header.fileNameLength);
		if (header.compressionMethod != 0)
		{
			AddLoadProblem("entry %s is compressed (method %d); only stored entries can be read", entryName.String(),
			               int(header.compressionMethod));
			Warning("Zip archive %s: %s\n", shown, m_LoadProblems.back().c_str());
			addPending();
			::close(fd);
			return ZIP_INVALID_FILE_HANDLE;
		}
		ZIP_LocalFileHeader local;
		int32 length = 0;
		uint32 dataAt = 0;
		if (SaysZip64(records, offset, header, m_Swap.IsSwappingBytes()))
		{
			AddLoadProblem("entry %s keeps its sizes or place in a zip64 field, which cannot be read here; it is "
			               "read as empty",
			               entryName.String());
			Warning("Zip archive %s: %s\n", shown, m_LoadProblems.back().c_str());
		}
		else if (source.Read(header.relativeOffsetOfLocalHeader, &local, sizeof(local)))
		{
			SwapRecord(local);
			const uint64 at = uint64(header.relativeOffsetOfLocalHeader) + sizeof(local) + local.fileNameLength +
			                  local.extraFieldLength;
			if (local.signature == ZIP_LOCAL_HEADER_SIGNATURE && header.compressedSize <= 0x7FFFFFFFu &&
			    source.Contains(at, header.compressedSize))
			{
				length = static_cast<int32>(header.compressedSize);
				dataAt = static_cast<uint32>(at);
				if (CheckStoredSizes(header, entryName.String()))
					Warning("Zip archive %s: %s\n", shown, m_LoadProblems.back().c_str());
			}
			else
			{
				AddLoadProblem("the data of entry %s lies outside the file; it is read as empty", entryName.String());
				Warning("Zip archive %s: %s\n", shown, m_LoadProblems.back().c_str());
			}
		}
		else
		{
			AddLoadProblem("the local header of entry %s lies outside the file; it is read as empty",
			               entryName.String());
			Warning("Zip archive %s: %s\n", shown, m_LoadProblems.back().c_str());
		}
		pending.push_back({entryName, int32(header.fileNameLength), length, nullptr, dataAt});
		offset = NextCentralRecord(header, offset, m_bCompatibleFormat);
	}
	const size_t problemsBefore = m_LoadProblems.size();
	CheckUncountedRecord(records, offset, end);
	DropOverlappingData(pending);
	for (size_t k = problemsBefore; k < m_LoadProblems.size(); ++k)
		Warning("Zip archive %s: %s\n", shown, m_LoadProblems[k].c_str());
	addPending();
	return fd;
}

bool CZipFile::ProbeBuffer(const void* data, int32 length, uint16& compressionOut)
{
	compressionOut = 0;
	Reset();
	if (!data || length <= 0)
		return false;
	CZipByteSource source(static_cast<const uint8*>(data), static_cast<uint64>(length));
	ZIP_EndOfCentralDirRecord end;
	if (!ReadEndRecord(source, end) || end.nCentralDirectoryEntries_Total == 0)
		return false;
	uint64 offset = end.startOfCentralDirOffset;
	for (int i = 0; i < end.nCentralDirectoryEntries_Total; ++i)
	{
		CentralRecord_t record;
		if (!ReadCentralRecord(source, offset, record))
			break; // the loader reports what is missing
		SwapRecord(record.m_Header);
		// Bytes that are no central record hold no compression method: a damaged directory is the loader's to
		// report, not an archive to be saved again uncompressed.
		if (record.m_Header.signature != ZIP_CENTRAL_HEADER_SIGNATURE)
			break;
		if (record.m_Header.compressionMethod != 0)
		{
			compressionOut = record.m_Header.compressionMethod;
			return true;
		}
		offset = NextCentralRecord(record.m_Header, offset, m_bCompatibleFormat);
	}
	return true;
}

bool CZipFile::HasBytesToWrite(const CZipEntry& entry) const
{
	if (entry.m_Length <= 0)
		return false;
	return entry.m_pData || (m_hDiskCacheFile >= 0 && entry.m_DiskCacheOffset >= 0);
}

bool CZipFile::WriteToStream(IWriteStream& stream)
{
	const uint64 a = m_nAlignment;
	const bool firstDataOnly = !m_bCompatibleFormat && m_bFirstDataOnly;

	// The whole layout first, so an archive the format cannot hold is refused before a byte is written.
	struct Planned_t
	{
		int32 m_Index;
		uint32 m_NameLength;
		uint32 m_Padding;
		bool m_bWriteData;
	};
	std::vector<Planned_t> plan;
	const int64 start = stream.Position();
	if (start < 0)
	{
		Warning("Zip archive: the output position cannot be read; nothing written\n");
		return false;
	}
	uint64 position = static_cast<uint64>(start);
	bool dataWritten = false;
	for (int32 i = m_Entries.FirstInorder(); i != EntryTree_t::InvalidIndex(); i = m_Entries.NextInorder(i))
	{
		const CZipEntry& entry = m_Entries[i];
		if (!HasBytesToWrite(entry))
			continue;
		Planned_t planned;
		planned.m_Index = i;
		planned.m_NameLength = static_cast<uint32>(entry.m_NameLength);
		planned.m_Padding = a ? static_cast<uint32>(a - ((position + 30 + planned.m_NameLength) % a)) : 0;
		if (planned.m_Padding > 0xFFFF)
		{
			Warning("Zip archive: an alignment of %u bytes needs more padding than a zip record can declare; "
			        "nothing written\n",
			        m_nAlignment);
			return false;
		}
		planned.m_bWriteData = !(firstDataOnly && dataWritten);
		dataWritten = true;
		position += 30 + planned.m_NameLength + planned.m_Padding;
		if (planned.m_bWriteData)
			position += static_cast<uint64>(entry.m_Length);
		plan.push_back(planned);
	}
	if (plan.size() > 0xFFFF)
	{
		Warning("Zip archive: %zu entries are more than a zip archive can hold (65,535); nothing written\n",
		        plan.size());
		return false;
	}
	if (a && position % a)
		position += a - position % a;
	for (const Planned_t& planned : plan)
		position += 46 + planned.m_NameLength + (m_bCompatibleFormat ? planned.m_Padding : 0);
	if (a && position % a)
		position += a - position % a;
	position += sizeof(ZIP_EndOfCentralDirRecord) + ZIP_COMMENT_LENGTH;
	if (position > 0xFFFFFFFFull)
	{
		Warning("Zip archive: the archive would end at byte %llu, beyond the 4 GiB a zip archive can address; "
		        "nothing written\n",
		        static_cast<unsigned long long>(position));
		return false;
	}
	stream.Reserve(static_cast<int64>(position) - start);

	const std::vector<uint8> padding(static_cast<size_t>(a ? a : 1), 0);
	std::vector<uint8> cached;
	for (const Planned_t& planned : plan)
	{
		CZipEntry& entry = m_Entries[planned.m_Index];
		entry.m_ZipOffset = stream.Tell();
		const uint8* bytes = entry.m_pData;
		if (!bytes)
		{
			if (!ReadDiskCache(entry, cached))
			{
				Warning("Zip archive: the cached data of %s cannot be read back\n", entry.m_Name.String());
				return false;
			}
			bytes = cached.data();
		}
		entry.m_Crc32 = CRC32_ProcessSingleBuffer(bytes, entry.m_Length);

		ZIP_LocalFileHeader local = {};
		local.signature = ZIP_LOCAL_HEADER_SIGNATURE;
		local.versionNeededToExtract = 10;
		local.crc32 = entry.m_Crc32;
		local.compressedSize = static_cast<uint32>(entry.m_Length);
		local.uncompressedSize = static_cast<uint32>(entry.m_Length);
		local.fileNameLength = static_cast<uint16>(planned.m_NameLength);
		local.extraFieldLength = static_cast<uint16>(planned.m_Padding);
		SwapRecord(local);
		stream.Put(&local, sizeof(local));
		stream.Put(entry.m_Name.String(), static_cast<int32>(planned.m_NameLength));
		stream.Put(padding.data(), static_cast<int32>(planned.m_Padding));
		if (planned.m_bWriteData)
			stream.Put(bytes, entry.m_Length);
	}

	uint32 centralStart = stream.Tell();
	if (a && centralStart % a)
	{
		stream.Put(padding.data(), static_cast<int32>(a - centralStart % a));
		centralStart = stream.Tell();
	}
	uint16 count = 0;
	for (const Planned_t& planned : plan)
	{
		const CZipEntry& entry = m_Entries[planned.m_Index];
		ZIP_FileHeader header = {};
		header.signature = ZIP_CENTRAL_HEADER_SIGNATURE;
		header.versionMadeBy = 20;
		header.versionNeededToExtract = 10;
		header.crc32 = entry.m_Crc32;
		header.compressedSize = static_cast<uint32>(entry.m_Length);
		header.uncompressedSize = static_cast<uint32>(entry.m_Length);
		header.fileNameLength = static_cast<uint16>(planned.m_NameLength);
		header.extraFieldLength = static_cast<uint16>(planned.m_Padding);
		header.relativeOffsetOfLocalHeader = entry.m_ZipOffset;
		SwapRecord(header);
		stream.Put(&header, sizeof(header));
		stream.Put(entry.m_Name.String(), static_cast<int32>(planned.m_NameLength));
		if (m_bCompatibleFormat)
			stream.Put(padding.data(), static_cast<int32>(planned.m_Padding));
		++count;
	}
	uint32 centralEnd = stream.Tell();
	if (a && centralEnd % a)
	{
		stream.Put(padding.data(), static_cast<int32>(a - centralEnd % a));
		centralEnd = stream.Tell();
	}

	ZIP_EndOfCentralDirRecord end = {};
	end.signature = ZIP_END_RECORD_SIGNATURE;
	end.nCentralDirectoryEntries_ThisDisk = count;
	end.nCentralDirectoryEntries_Total = count;
	end.centralDirectorySize = centralEnd - centralStart;
	end.startOfCentralDirOffset = centralStart;
	end.commentLength = ZIP_COMMENT_LENGTH;
	SwapRecord(end);
	stream.Put(&end, sizeof(end));
	char comment[ZIP_COMMENT_LENGTH] = {};
	const char letter = m_bCompatibleFormat ? '1' : (m_bFirstDataOnly ? '3' : '2');
	Z_snprintf(comment, sizeof(comment), "XZP%c %d", letter, static_cast<int>(m_nAlignment));
	stream.Put(comment, sizeof(comment));

	if (stream.Failed())
	{
		Warning("Zip archive: writing the archive failed\n");
		return false;
	}
	return true;
}
