// The three zip records this archive reads and writes, packed as they lie in the file (little-endian), with the
// descriptors the byte swapper uses.
#pragma once

#include <plinth0/datamap.h>
#include <plinth0/platform.h>

constexpr uint32 ZIP_LOCAL_HEADER_SIGNATURE = 0x04034B50u;
constexpr uint32 ZIP_CENTRAL_HEADER_SIGNATURE = 0x02014B50u;
constexpr uint32 ZIP_END_RECORD_SIGNATURE = 0x06054B50u;
// The archive comment: "XZP", the layout letter, a blank and the alignment, zero-filled.
constexpr int ZIP_COMMENT_LENGTH = 32;
// At most this many comment bytes are examined on load.
constexpr int ZIP_MAX_COMMENT_READ = 128;

#pragma pack(push, 1)
struct ZIP_LocalFileHeader
{
	DECLARE_BYTESWAP_DATADESC();
	uint32 signature;
	uint16 versionNeededToExtract;
	uint16 flags;
	uint16 compressionMethod;
	uint16 lastModifiedTime;
	uint16 lastModifiedDate;
	uint32 crc32;
	uint32 compressedSize;
	uint32 uncompressedSize;
	uint16 fileNameLength;
	uint16 extraFieldLength;
};

struct ZIP_FileHeader
{
	DECLARE_BYTESWAP_DATADESC();
	uint32 signature;
	uint16 versionMadeBy;
	uint16 versionNeededToExtract;
	uint16 flags;
	uint16 compressionMethod;
	uint16 lastModifiedTime;
	uint16 lastModifiedDate;
	uint32 crc32;
	uint32 compressedSize;
	uint32 uncompressedSize;
	uint16 fileNameLength;
	uint16 extraFieldLength;
	uint16 fileCommentLength;
	uint16 diskNumberStart;
	uint16 internalFileAttribs;
	uint32 externalFileAttribs;
	uint32 relativeOffsetOfLocalHeader;
};

struct ZIP_EndOfCentralDirRecord
{
	DECLARE_BYTESWAP_DATADESC();
	uint32 signature;
	uint16 numberOfThisDisk;
	uint16 numberOfTheDiskWithStartOfCentralDirectory;
	uint16 nCentralDirectoryEntries_ThisDisk;
	uint16 nCentralDirectoryEntries_Total;
	uint32 centralDirectorySize;
	uint32 startOfCentralDirOffset;
	uint16 commentLength;
};

// The directory fields of a pack file built from archives; described for the byte swapper only.
struct ZIP_PackDirectoryHeader
{
	DECLARE_BYTESWAP_DATADESC();
	uint32 DirectoryEntries;
	uint32 PreloadDirectoryEntries;
	uint32 Alignment;
	uint32 DataOffset;
};
#pragma pack(pop)

static_assert(sizeof(ZIP_LocalFileHeader) == 30);
static_assert(sizeof(ZIP_FileHeader) == 46);
static_assert(sizeof(ZIP_EndOfCentralDirRecord) == 22);
