#include <zip/zip_records.h>

#include <cstddef>

// Packed records: offsetof on a packed standard-layout record is what the descriptors need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

BEGIN_BYTESWAP_DATADESC(ZIP_LocalFileHeader)
DEFINE_FIELD(signature, FIELD_INTEGER)
DEFINE_FIELD(versionNeededToExtract, FIELD_SHORT)
DEFINE_FIELD(flags, FIELD_SHORT)
DEFINE_FIELD(compressionMethod, FIELD_SHORT)
DEFINE_FIELD(lastModifiedTime, FIELD_SHORT)
DEFINE_FIELD(lastModifiedDate, FIELD_SHORT)
DEFINE_FIELD(crc32, FIELD_INTEGER)
DEFINE_FIELD(compressedSize, FIELD_INTEGER)
DEFINE_FIELD(uncompressedSize, FIELD_INTEGER)
DEFINE_FIELD(fileNameLength, FIELD_SHORT)
DEFINE_FIELD(extraFieldLength, FIELD_SHORT)
END_BYTESWAP_DATADESC(ZIP_LocalFileHeader)

BEGIN_BYTESWAP_DATADESC(ZIP_FileHeader)
DEFINE_FIELD(signature, FIELD_INTEGER)
DEFINE_FIELD(versionMadeBy, FIELD_SHORT)
DEFINE_FIELD(versionNeededToExtract, FIELD_SHORT)
DEFINE_FIELD(flags, FIELD_SHORT)
DEFINE_FIELD(compressionMethod, FIELD_SHORT)
DEFINE_FIELD(lastModifiedTime, FIELD_SHORT)
DEFINE_FIELD(lastModifiedDate, FIELD_SHORT)
DEFINE_FIELD(crc32, FIELD_INTEGER)
DEFINE_FIELD(compressedSize, FIELD_INTEGER)
DEFINE_FIELD(uncompressedSize, FIELD_INTEGER)
DEFINE_FIELD(fileNameLength, FIELD_SHORT)
DEFINE_FIELD(extraFieldLength, FIELD_SHORT)
DEFINE_FIELD(fileCommentLength, FIELD_SHORT)
DEFINE_FIELD(diskNumberStart, FIELD_SHORT)
DEFINE_FIELD(internalFileAttribs, FIELD_SHORT)
DEFINE_FIELD(externalFileAttribs, FIELD_INTEGER)
DEFINE_FIELD(relativeOffsetOfLocalHeader, FIELD_INTEGER)
END_BYTESWAP_DATADESC(ZIP_FileHeader)

BEGIN_BYTESWAP_DATADESC(ZIP_EndOfCentralDirRecord)
DEFINE_FIELD(signature, FIELD_INTEGER)
DEFINE_FIELD(numberOfThisDisk, FIELD_SHORT)
DEFINE_FIELD(numberOfTheDiskWithStartOfCentralDirectory, FIELD_SHORT)
DEFINE_FIELD(nCentralDirectoryEntries_ThisDisk, FIELD_SHORT)
DEFINE_FIELD(nCentralDirectoryEntries_Total, FIELD_SHORT)
DEFINE_FIELD(centralDirectorySize, FIELD_INTEGER)
DEFINE_FIELD(startOfCentralDirOffset, FIELD_INTEGER)
DEFINE_FIELD(commentLength, FIELD_SHORT)
END_BYTESWAP_DATADESC(ZIP_EndOfCentralDirRecord)

BEGIN_BYTESWAP_DATADESC(ZIP_PackDirectoryHeader)
DEFINE_FIELD(DirectoryEntries, FIELD_INTEGER)
DEFINE_FIELD(PreloadDirectoryEntries, FIELD_INTEGER)
DEFINE_FIELD(Alignment, FIELD_INTEGER)
DEFINE_FIELD(DataOffset, FIELD_INTEGER)
END_BYTESWAP_DATADESC(ZIP_PackDirectoryHeader)

#pragma GCC diagnostic pop
