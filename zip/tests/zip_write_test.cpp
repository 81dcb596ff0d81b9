// The archives the writer produces, byte for byte, and the archives it refuses to write.
#include "ziptestutil.h"

#include <zip/zip_records.h>

#include <plinth0/crc32.h>

#include <fcntl.h>
#include <unistd.h>

using namespace ziptest;

namespace
{
ZipPtr TwoEntryArchive()
{
	ZipPtr zip = MakeZip(true);
	zip->AddEntryFromBuffer("b.txt", "bbb", 3, false);
	zip->AddEntryFromBuffer("a.txt", "aaaaa", 5, false);
	return zip;
}

// Checks one local header of 30 fixed bytes, followed by the name, the padding and the data. The
// padding is declared as the extra field length at +28, which lets an ordinary zip reader skip it.
// The entry is stored, so the sizes at +18 and +22 are equal.
void ExpectLocalHeader(const std::string& bytes, size_t at, const char* name, const std::string& data,
                       uint16_t padding)
{
	SCOPED_TRACE(name);
	EXPECT_EQ(U32(bytes, at), 0x04034B50u);
	EXPECT_EQ(U16(bytes, at + 4), 10);
	EXPECT_EQ(U16(bytes, at + 8), 0);
	EXPECT_EQ(U32(bytes, at + 14), CRC32_ProcessSingleBuffer(data.data(), int(data.size())));
	EXPECT_EQ(U32(bytes, at + 18), data.size());
	EXPECT_EQ(U32(bytes, at + 22), data.size());
	EXPECT_EQ(U16(bytes, at + 26), std::strlen(name));
	EXPECT_EQ(U16(bytes, at + 28), padding);
	EXPECT_EQ(bytes.substr(at + 30, std::strlen(name)), name);
	EXPECT_EQ(bytes.substr(at + 30 + std::strlen(name) + padding, data.size()), data);
}

// Checks the 46 fixed bytes and the name of a directory record. The padding argument is only the
// length declared at +30; whether such bytes really follow the name depends on the layout, which
// LayoutVariants checks.
void ExpectCentralRecord(const std::string& bytes, size_t at, const char* name, uint32_t localOffset,
                         uint16_t padding)
{
	SCOPED_TRACE(name);
	EXPECT_EQ(U32(bytes, at), 0x02014B50u);
	EXPECT_EQ(U16(bytes, at + 4), 20);
	EXPECT_EQ(U16(bytes, at + 6), 10);
	EXPECT_EQ(U16(bytes, at + 28), std::strlen(name));
	EXPECT_EQ(U16(bytes, at + 30), padding);
	EXPECT_EQ(U32(bytes, at + 42), localOffset);
	EXPECT_EQ(bytes.substr(at + 46, std::strlen(name)), name);
}

// Stops at the first zero byte, which drops the zero fill behind the comment text.
std::string Comment(const std::string& bytes, size_t at)
{
	return std::string(bytes.c_str() + at);
}
} // namespace

// The first entry takes 30 + 5 + 5 = 40 bytes and the second 30 + 5 + 3 = 38, so the directory
// starts at 78. Two records of 46 + 5 = 51 bytes end at 180, and the end record of 22 bytes with a
// 32-byte comment brings the total to 234.
TEST(ZipWrite, TwoEntriesCompatibleLayoutByteExact)
{
	ZipPtr zip = TwoEntryArchive();
	EXPECT_EQ(zip->EstimateArchiveSize(), 234u);
	const std::string bytes = WriteAll(*zip);
	ASSERT_EQ(bytes.size(), 234u);
	ExpectLocalHeader(bytes, 0, "a.txt", "aaaaa", 0);
	ExpectLocalHeader(bytes, 40, "b.txt", "bbb", 0);
	ExpectCentralRecord(bytes, 78, "a.txt", 0, 0);
	ExpectCentralRecord(bytes, 129, "b.txt", 40, 0);
	EXPECT_EQ(U32(bytes, 180), 0x06054B50u);
	EXPECT_EQ(U16(bytes, 188), 2);
	EXPECT_EQ(U16(bytes, 190), 2);
	EXPECT_EQ(U32(bytes, 192), 102u);
	EXPECT_EQ(U32(bytes, 196), 78u);
	EXPECT_EQ(U16(bytes, 200), 32);
	EXPECT_EQ(Comment(bytes, 202), "XZP1 0");
	// The comment field has a fixed size of 32 bytes: 6 characters of text and 26 zeros.
	EXPECT_EQ(bytes.substr(208), std::string(26, '\0'));
}

TEST(ZipWrite, AlignedCompatibleLayoutByteExact)
{
	ZipPtr zip = TwoEntryArchive();
	zip->SetAlignment(true, true, 16);
	// The estimate counts the padding inside the entries but not the 13 bytes before the directory
	// or the 5 before the end record, hence 276 here against 294 written.
	EXPECT_EQ(zip->EstimateArchiveSize(), 276u);
	const std::string bytes = WriteAll(*zip);
	ASSERT_EQ(bytes.size(), 294u);
	// Header and name end at 35, so 13 bytes of padding put the data at 48. The second header
	// starts unaligned at 53, its name ends at 88, and 8 bytes bring its data to 96.
	ExpectLocalHeader(bytes, 0, "a.txt", "aaaaa", 13);
	ExpectLocalHeader(bytes, 53, "b.txt", "bbb", 8);
	EXPECT_EQ(bytes.substr(99, 13), std::string(13, '\0'));
	ExpectCentralRecord(bytes, 112, "a.txt", 0, 13);
	ExpectCentralRecord(bytes, 176, "b.txt", 53, 8);
	EXPECT_EQ(bytes.substr(235, 5), std::string(5, '\0'));
	EXPECT_EQ(U32(bytes, 240), 0x06054B50u);
	// The directory size runs from 112 to 240: records of 64 and 59 bytes plus the 5 zeros in
	// front of the end record.
	EXPECT_EQ(U32(bytes, 252), 128u);
	EXPECT_EQ(U32(bytes, 256), 112u);
	EXPECT_EQ(Comment(bytes, 262), "XZP1 16");
}

TEST(ZipWrite, HeaderEndingOnBoundaryGetsFullBlockOfPadding)
{
	// 30 + 2 = 32: the name ends on a 16-byte boundary, so the padding is a whole block, never 0.
	ZipPtr zip = MakeZip();
	zip->AddEntryFromBuffer("ab", "x", 1, false);
	// Alignment may be set after the entries are added, because padding is worked out when the
	// archive is written.
	zip->SetAlignment(true, true, 16);
	const std::string bytes = WriteAll(*zip);
	EXPECT_EQ(U16(bytes, 28), 16);
	EXPECT_EQ(bytes[48], 'x');
}

// Goes through the three layouts by following the offsets stored in the archive, from the end
// record to the directory and from there to the second entry, so no absolute position is fixed
// here.
TEST(ZipWrite, LayoutVariants)
{
	struct Case_t
	{
		const char* m_Name;
		bool m_bCompatible;
		uint32_t m_Alignment;
		const char* m_Comment;
		size_t m_FirstCentralRecordSize; // 46 + name + carried padding
		bool m_bSecondDataWritten;
	};
	const Case_t cases[] = {
		{"compatible, aligned", true, 16, "XZP1 16", 46 + 5 + 13, true},
		{"aligned layout", false, 16, "XZP2 16", 46 + 5, true},
		{"first data only", false, 0xFFFFFFFFu, "XZP3 0", 46 + 5, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_Name);
		ZipPtr zip = TwoEntryArchive();
		zip->SetAlignment(true, c.m_bCompatible, c.m_Alignment);
		const std::string bytes = WriteAll(*zip);
		// The end record and its comment take 22 + 32 = 54 bytes in each layout and come last.
		const size_t end = bytes.size() - 54;
		ASSERT_EQ(U32(bytes, end), 0x06054B50u);
		EXPECT_EQ(Comment(bytes, end + 22), c.m_Comment);
		const uint32_t central = U32(bytes, end + 16);
		EXPECT_EQ(U32(bytes, central), 0x02014B50u);
		// A second signature exactly here proves how long the first record is. Only the compatible
		// layout carries the 13 padding bytes in the record, while the plain aligned layout
		// declares them without writing them there.
		EXPECT_EQ(U32(bytes, central + c.m_FirstCentralRecordSize), 0x02014B50u);
		// The padding is declared in the central record in every layout.
		EXPECT_EQ(U16(bytes, central + 30), c.m_Alignment == 16 ? 13 : 0);
		const uint32_t second = U32(bytes, central + c.m_FirstCentralRecordSize + 42);
		// Takes the padding from the second entry's own local header, since it differs from the
		// first entry's.
		const size_t secondData = second + 30 + 5 + U16(bytes, second + 28);
		if (c.m_bSecondDataWritten)
			EXPECT_EQ(bytes.substr(secondData, 3), "bbb");
		else
			EXPECT_EQ(secondData, central); // only the header, name and padding were written
	}
}

// Empty entries and folders exist in memory and are iterated, but the writer leaves them out of
// both the data and the entry count. An archive of nothing else is a bare 54-byte end record.
TEST(ZipWrite, EmptyEntriesAreNeverWritten)
{
	ZipPtr zip = MakeZip();
	zip->AddEntryFromBuffer("empty.txt", "", 0, false);
	zip->AddEntryFromBuffer("folder/", nullptr, 0, false);
	EXPECT_TRUE(zip->EntryExists("empty.txt"));
	int32 length = -1;
	char name[64];
	EXPECT_NE(zip->NextEntry(-1, name, sizeof(name), length), -1);
	EXPECT_EQ(length, 0);
	const std::string bytes = WriteAll(*zip);
	ASSERT_EQ(bytes.size(), 54u);
	EXPECT_EQ(U16(bytes, 10), 0);

	zip->AddEntryFromBuffer("full.txt", "abc", 3, false);
	const std::string withOne = WriteAll(*zip);
	EXPECT_EQ(U16(withOne, withOne.size() - 54 + 10), 1);
}

TEST(ZipWrite, WritingTwiceGivesTheSameBytesAndAppendsAtTheStreamPosition)
{
	ZipPtr zip = TwoEntryArchive();
	CUtlBuffer out;
	out.Put("PREFIX", 6);
	ASSERT_TRUE(zip->WriteToBuffer(out));
	const std::string bytes = Bytes(out);
	ASSERT_EQ(bytes.size(), 240u);
	// Offsets are absolute stream positions.
	EXPECT_EQ(U32(bytes, 6 + 78 + 42), 6u);
	EXPECT_EQ(U32(bytes, 6 + 196), 6u + 78u);
	EXPECT_EQ(WriteAll(*zip), WriteAll(*zip));
}

TEST(ZipWrite, ByteSwappingReversesRecordFieldsOnly)
{
	ZipPtr zip = TwoEntryArchive();
	zip->SetBigEndian(true);
	const std::string bytes = WriteAll(*zip);
	ASSERT_EQ(bytes.size(), 234u);
	// The signature 0x04034B50 appears with its highest byte first; names, data and the comment
	// text keep their order.
	EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x03\x4B\x50", 4));
	EXPECT_EQ(bytes.substr(30, 5), "a.txt");
	EXPECT_EQ(bytes.substr(35, 5), "aaaaa");
	EXPECT_EQ(bytes.substr(202, 6), "XZP1 0");

	ZipPtr back = MakeZip();
	// Must be set before loading, or the reader would take the swapped signatures and sizes in the
	// wrong byte order.
	back->SetByteSwapping(true);
	back->LoadFromBuffer(bytes.data(), int32(bytes.size()));
	EXPECT_EQ(EntryBytes(*back, "a.txt"), "aaaaa");
	EXPECT_EQ(EntryBytes(*back, "b.txt"), "bbb");
}

TEST(ZipWrite, FileHandleAndStdioGiveTheBufferBytes)
{
	ScratchFolder scratch;
	ZipPtr zip = TwoEntryArchive();
	const std::string expected = WriteAll(*zip);

	const std::string handlePath = scratch.Path("handle.zip");
	const int fd = ::open(handlePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	ASSERT_GE(fd, 0);
	EXPECT_TRUE(zip->WriteToFileHandle(fd));
	::close(fd);
	EXPECT_EQ(ReadFileBytes(handlePath), expected);

	const std::string stdioPath = scratch.Path("stdio.zip");
	FILE* file = std::fopen(stdioPath.c_str(), "wb");
	ASSERT_NE(file, nullptr);
	EXPECT_TRUE(zip->WriteToStdioFile(file));
	// Closing flushes what stdio still buffers, so it has to come before the file is read back.
	std::fclose(file);
	EXPECT_EQ(ReadFileBytes(stdioPath), expected);
}

TEST(ZipWrite, FailedOutputIsReported)
{
	ScratchFolder scratch;
	scratch.Write("readonly.zip", "");
	// Opening succeeds and the write itself then fails, because the descriptor is read-only.
	// Unlike file permissions, this also holds when the tests run as root.
	const int fd = ::open(scratch.Path("readonly.zip").c_str(), O_RDONLY);
	ASSERT_GE(fd, 0);
	ZipPtr zip = TwoEntryArchive();
	CapturedLog log;
	EXPECT_FALSE(zip->WriteToFileHandle(fd));
	::close(fd);
	EXPECT_TRUE(log.Contains("writing the archive failed"));
}

TEST(ZipWrite, ArchivesBeyondTheFormatAreRefusedBeforeWriting)
{
	ScratchFolder scratch;
	{
		SCOPED_TRACE("65,536 entries");
		ZipPtr zip = MakeZip();
		char name[16];
		// The entry count is a 16-bit field with a maximum of 65535. Each entry gets one byte of
		// data, since empty ones would not be counted.
		for (int i = 0; i < 65536; ++i)
		{
			std::snprintf(name, sizeof(name), "e%d", i);
			zip->AddEntryFromBuffer(name, "x", 1, false);
		}
		CapturedLog log;
		CUtlBuffer out;
		EXPECT_FALSE(zip->WriteToBuffer(out));
		EXPECT_EQ(out.TellPut(), 0);
		EXPECT_TRUE(log.Contains("65,535"));
		// One entry fewer gives exactly 65535, the largest count that fits, and the same archive
		// can then be written.
		zip->RemoveEntry("e0");
		EXPECT_TRUE(zip->WriteToBuffer(out));
	}
	{
		SCOPED_TRACE("offsets past 4 GiB");
		const std::string path = scratch.Path("sparse.zip");
		const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
		ASSERT_GE(fd, 0);
		// The archive would start 100 bytes before 4 GiB and needs 234.
		ASSERT_EQ(::lseek(fd, off_t(0xFFFFFFFFull - 100), SEEK_SET), off_t(0xFFFFFFFFull - 100));
		ZipPtr zip = TwoEntryArchive();
		CapturedLog log;
		EXPECT_FALSE(zip->WriteToFileHandle(fd));
		// Seeking past the end doesn't make a file longer, so a size of 0 proves that not a single
		// byte was written.
		EXPECT_EQ(::lseek(fd, 0, SEEK_END), 0);
		::close(fd);
		EXPECT_TRUE(log.Contains("4 GiB"));
	}
	{
		SCOPED_TRACE("padding wider than 16 bits");
		ZipPtr zip = TwoEntryArchive();
		// The value is a power of two, so SetAlignment keeps it. The first header and name end at
		// 35, which would need 131072 - 35 = 131037 bytes of padding, more than the 16-bit length
		// can declare.
		zip->SetAlignment(true, true, 1u << 17);
		CapturedLog log;
		CUtlBuffer out;
		EXPECT_FALSE(zip->WriteToBuffer(out));
		EXPECT_EQ(out.TellPut(), 0);
	}
}
