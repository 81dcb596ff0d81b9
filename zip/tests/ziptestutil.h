// Helpers of the zip tests: a captured log, a scratch folder, little-endian field access and archive handles that
// release themselves.
#pragma once

#include <zip/zip_utils.h>

#include <logtestsupport/logcapture.h>
#include <testsupport/filebytes.h>
#include <testsupport/scratchfolder.h>

#include <gtest/gtest.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ziptest
{
using CapturedLog = testsupport::CLogCapture;

// Releases through the registry; a plain delete would leave a dangling pointer in its list.
struct ZipDeleter
{
	void operator()(IZip* zip) const { ReleaseZipArchive(zip); }
};
using ZipPtr = std::unique_ptr<IZip, ZipDeleter>;
// A null diskCache keeps the entries in memory. The pointer is empty if the registry is full.
inline ZipPtr MakeZip(bool sortByName = false, const char* diskCache = nullptr)
{
	return ZipPtr(CreateZipArchive(diskCache, sortByName));
}

// Takes the length from the put position, so zero bytes inside the contents are kept.
inline std::string Bytes(const CUtlBuffer& buffer)
{
	return std::string(static_cast<const char*>(buffer.Base()), static_cast<size_t>(buffer.TellPut()));
}

// Reads the highest byte first, so 50 4B 03 04 gives 0x04034B50. The cast prevents sign extension,
// and at() throws when the offset is out of range.
inline uint32_t U32(const std::string& bytes, size_t at)
{
	uint32_t v = 0;
	for (int i = 3; i >= 0; --i)
		v = (v << 8) | static_cast<uint8_t>(bytes.at(at + i));
	return v;
}
inline uint16_t U16(const std::string& bytes, size_t at)
{
	return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) | (static_cast<uint8_t>(bytes.at(at + 1)) << 8));
}
// Overwrites four bytes in place and never lengthens the string.
inline void SetU32(std::string& bytes, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		bytes.at(at + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void SetU16(std::string& bytes, size_t at, uint16_t v)
{
	bytes.at(at) = static_cast<char>(v & 0xFF);
	bytes.at(at + 1) = static_cast<char>(v >> 8);
}

// The bytes of an entry read back in binary, or "<missing>".
inline std::string EntryBytes(IZip& zip, const char* name)
{
	CUtlBuffer out;
	if (!zip.ReadEntry(name, false, out))
		return "<missing>";
	return Bytes(out);
}

// Starts from an empty buffer, so the offsets in the result count from 0. A failed write is
// recorded, but the test goes on.
inline std::string WriteAll(IZip& zip)
{
	CUtlBuffer out;
	EXPECT_TRUE(zip.WriteToBuffer(out));
	return Bytes(out);
}

using ScratchFolder = testsupport::CScratchFolder;
using testsupport::ReadFileBytes;
} // namespace ziptest
