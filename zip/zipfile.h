// The worker behind every archive object: the entries, the layout settings, the optional disk cache, the readers
// and the writer.
#pragma once

#include <zip/zip_utils.h>

#include <plinth0/byteswap.h>
#include <plinth0/utlrbtree.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbollarge.h>

#include <string>
#include <vector>

class IWriteStream;
class CZipByteSource;

class CZipFile
{
public:
	struct CZipEntry
	{
		CUtlSymbolLarge m_Name;
		// Bytes of the name; more than strlen when a loaded name holds a zero byte.
		int32 m_NameLength = 0;
		int32 m_Length = 0;
		// Owned bytes, or null when they live only in the disk-cache file or in the archive file they came from.
		uint8* m_pData = nullptr;
		uint32 m_ZipOffset = 0;
		uint32 m_Crc32 = 0;
		// Position of the bytes in the disk-cache file; -1 when they are not there.
		int64 m_DiskCacheOffset = -1;
		uint32 m_ArchiveDataOffset = 0;
	};

	CZipFile(const char* diskCacheDirectory, bool sortByName);
	~CZipFile();
	CZipFile(const CZipFile&) = delete;
	CZipFile& operator=(const CZipFile&) = delete;

	void Reset();
	bool AddFileFromDisk(const char* entryName, const char* diskPath);
	bool EntryExists(const char* entryName) const;
	bool ReadEntryFromArchiveFile(ZipFileHandle_t file, const char* entryName, bool asText, CUtlBuffer& out);
	bool ReadEntry(const char* entryName, bool asText, CUtlBuffer& out);
	void RemoveEntry(const char* entryName);
	int32 NextEntry(int32 id, char* nameOut, int32 nameOutSize, int32& lengthOut) const;
	int32 GetEntryNameLength(int32 id) const;
	void PrintEntries() const;
	uint32 EstimateArchiveSize() const;
	void AddEntryFromBuffer(const char* entryName, const void* data, int32 length, bool asText);
	bool WriteToStream(IWriteStream& stream);
	bool LoadFromBuffer(const void* data, int32 length);
	ZipFileHandle_t LoadFromFile(const char* path);
	void SetAlignment(bool forceAlignment, bool compatibleFormat, uint32 alignment);
	uint32 GetAlignment() const { return m_bForceAlignment ? m_nAlignment : 0; }
	void SetBigEndian(bool bigEndian);
	bool ProbeBuffer(const void* data, int32 length, uint16& compressionOut);
	int32 GetLoadProblemCount() const { return int32(m_LoadProblems.size()); }
	const char* GetLoadProblem(int32 index) const
	{
		return index >= 0 && index < GetLoadProblemCount() ? m_LoadProblems[size_t(index)].c_str() : "";
	}

	// For tests and tools: the settings a load may change.
	bool IsCompatibleFormat() const { return m_bCompatibleFormat; }
	bool IsFirstDataOnly() const { return m_bFirstDataOnly; }
	uint32 GetRawAlignment() const { return m_nAlignment; }

private:
	using EntryTree_t = CUtlRBTree<CZipEntry, int32>;

	int32 FindEntry(const char* entryName) const;
	void FreeEntries();
	void OpenDiskCache();
	void CloseDiskCache();
	void StoreInDiskCache(CZipEntry& entry);
	bool ReadDiskCache(const CZipEntry& entry, std::vector<uint8>& out) const;
	bool HasBytesToWrite(const CZipEntry& entry) const;
	void AddLoadProblem(const char* format, ...) PLINTH0_PRINTF(2, 3);
	void AddLoadedEntry(CUtlSymbolLarge name, int32 nameLength, int32 length, const uint8* data,
	                    uint32 archiveDataOffset);

	// A central record read, before it is added: its bytes still in place in a buffer (m_pData), or in the file.
	struct PendingEntry_t
	{
		CUtlSymbolLarge m_Name;
		int32 m_NameLength;
		int32 m_Length;
		const uint8* m_pData;
		uint64 m_DataAt; // where the bytes start in the archive
		bool m_bCheckCrc = false; // stored bytes read from a buffer, to be compared with m_Crc32
		uint32 m_Crc32 = 0;
	};
	void DropOverlappingData(std::vector<PendingEntry_t>& pending);
	// Reports a stored entry whose two sizes differ; true when it did.
	bool CheckStoredSizes(const struct ZIP_FileHeader& header, const char* name);
	// Reports a central record at offset beyond those the end record counts.
	void CheckUncountedRecord(const CZipByteSource& source, uint64 offset, const struct ZIP_EndOfCentralDirRecord& end);

	// The end record and the comment's layout settings; false when there is no end record.
	bool ReadEndRecord(CZipByteSource& source, struct ZIP_EndOfCentralDirRecord& end);
	template <typename T> void SwapRecord(T& record);

	CByteswap m_Swap;
	uint32 m_nAlignment = 0;
	bool m_bForceAlignment = false;
	bool m_bCompatibleFormat = true;
	bool m_bSortByName = false;
	EntryTree_t m_Entries;
	bool m_bUseDiskCache = false;
	int m_hDiskCacheFile = -1;
	int64 m_nDiskCacheEnd = 0;
	CUtlString m_DiskCacheFileName;
	CUtlString m_DiskCacheDirectory;
	bool m_bFirstDataOnly = false;
	bool m_bZip64End = false; // the last end record found points at zip64 records
	std::vector<std::string> m_LoadProblems;
};

// Lower-cases and interns an entry name in the process-wide table; the null symbol for an empty name.
CUtlSymbolLarge InternZipEntryName(const char* name, int length);
