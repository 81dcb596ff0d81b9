// Zip archives of stored (uncompressed) entries: one archive object, created and released through a process-wide
// registry. Entry names are lower-cased and interned in one table shared by every archive; names given back in
// listings use forward slashes as they were stored.
#pragma once

#include <plinth0/platform.h>

#include <cstdio>

class CUtlBuffer;

// An open archive file: a POSIX file descriptor, -1 when none.
using ZipFileHandle_t = int;
constexpr ZipFileHandle_t ZIP_INVALID_FILE_HANDLE = -1;

// The largest entry name a zip record can carry; longer names are refused, never cut.
constexpr int ZIP_MAX_ENTRY_NAME_LENGTH = 65535;

class IZip
{
public:
	// Frees every entry and, with a disk cache, starts a fresh cache file. Alignment, layout and byte order stay.
	virtual void Reset() = 0;
	// Adds the whole file as a binary entry; false when the file cannot be read (nothing added).
	virtual bool AddFileFromDisk(const char* entryName, const char* diskPath) = 0;
	virtual bool EntryExists(const char* entryName) = 0;
	// For archives opened with LoadFromFile: reads the entry's bytes through file. False when the entry is missing,
	// or its bytes cannot all be read; out is then untouched.
	virtual bool ReadEntryFromArchiveFile(ZipFileHandle_t file, const char* entryName, bool asText,
	                                      CUtlBuffer& out) = 0;
	// Appends the entry's bytes to out (text: "\r\n" read as "\n" and a terminating zero appended). False when the
	// entry is missing or its bytes are not held by the archive (entries of LoadFromFile); out is then untouched.
	virtual bool ReadEntry(const char* entryName, bool asText, CUtlBuffer& out) = 0;
	// Looks the name up exactly as given (no lower-casing).
	virtual void RemoveEntry(const char* entryName) = 0;
	// id -1 starts; returns the next entry's id or -1. The name is cut to nameOutSize and always terminated.
	virtual int32 NextEntry(int32 id, char* nameOut, int32 nameOutSize, int32& lengthOut) = 0;
	// Bytes of the entry's name, -1 for no entry. A name read from an archive may hold a zero byte, and is then
	// longer than the text NextEntry gives.
	virtual int32 GetEntryNameLength(int32 id) = 0;
	virtual void PrintEntries() = 0;
	virtual uint32 EstimateArchiveSize() = 0;
	// Adds or replaces an entry. Text: every "\n" is stored as "\r\n". A name that is longer than a zip record can
	// carry is refused with a warning.
	virtual void AddEntryFromBuffer(const char* entryName, const void* data, int32 length, bool asText) = 0;
	// The writes refuse, with a warning and before writing anything, an archive that does not fit the format (more
	// than 65,535 entries, offsets or sizes beyond 32 bits, padding beyond 16 bits); they return false then and
	// when the output fails.
	virtual bool WriteToBuffer(CUtlBuffer& out) = 0;
	virtual bool WriteToFileHandle(ZipFileHandle_t file) = 0;
	virtual bool WriteToStdioFile(FILE* file) = 0;
	// Replaces the entries with the archive's. False when the bytes are no archive or a damaged one (a central record,
	// a name or an entry's data outside the bytes): the entries that could be read are loaded, and the problems are
	// listed for the caller to report with the archive's name.
	virtual bool LoadFromBuffer(const void* data, int32 length) = 0;
	// Returns the open archive file (the caller reads entries through it and closes it) or ZIP_INVALID_FILE_HANDLE.
	virtual ZipFileHandle_t LoadFromFile(const char* path) = 0;
	// alignment 0xFFFFFFFF selects the first-data-only layout; otherwise a power of two kept only when forced.
	virtual void SetAlignment(bool forceAlignment, bool compatibleFormat, uint32 alignment) = 0;
	virtual uint32 GetAlignment() = 0;
	virtual void SetBigEndian(bool bigEndian) = 0;
	virtual void SetByteSwapping(bool swap) = 0;
	// True when data is an archive with at least one entry; compressionOut gets the first non-zero method of its
	// central records, read up to the first one missing.
	virtual bool ProbeBuffer(const void* data, int32 length, uint16& compressionOut) = 0;
	// What the last load found damaged, one text per problem, in the order met ("" past the last); a reset clears
	// them.
	virtual int32 GetLoadProblemCount() = 0;
	virtual const char* GetLoadProblem(int32 index) = 0;

	virtual ~IZip() = default;
};

// diskCacheDirectory non-null: entry data is kept in a temporary file in that folder (the current one when empty).
// Null when the registry is full.
IZip* CreateZipArchive(const char* diskCacheDirectory = nullptr, bool sortByName = false);
void ReleaseZipArchive(IZip* archive);
// Archives created and not yet released.
int GetLiveZipArchiveCount();
