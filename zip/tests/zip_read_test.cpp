// Loading archives from a buffer and from a file, the layout comment, probing, and damaged input.
#include "ziptestutil.h"

#include "zipfile.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace ziptest;

namespace
{
std::string TwoEntryBytes(bool compatible = true, uint32_t alignment = 0)
{
	ZipPtr zip = MakeZip(true);
	zip->AddEntryFromBuffer("b.txt", "bbb", 3, false);
	zip->AddEntryFromBuffer("a.txt", "aaaaa", 5, false);
	if (alignment || !compatible)
		zip->SetAlignment(true, compatible, alignment);
	return WriteAll(*zip);
}

// The two-entry archive spoilt three ways: its second central record saying its entry is compressed, that record's
// signature broken, and its central directory said to start far beyond the end.
struct BrokenArchives_t
{
	BrokenArchives_t()
	{
		SetU16(m_Compressed, 129 + 10, 8);
		SetU32(m_BadSignature, 129, 0x12345678u);
		SetU32(m_DirectoryBeyondEnd, 192, 0xFFFFFF00u);
	}
	std::string m_Compressed = TwoEntryBytes();
	std::string m_BadSignature = TwoEntryBytes();
	std::string m_DirectoryBeyondEnd = TwoEntryBytes();
};

std::vector<std::pair<std::string, std::string>> Entries(IZip& zip)
{
	std::vector<std::pair<std::string, std::string>> entries;
	char name[1024];
	int32 length;
	for (int32 id = zip.NextEntry(-1, name, sizeof(name), length); id != -1;
	     id = zip.NextEntry(id, name, sizeof(name), length))
		entries.emplace_back(name, EntryBytes(zip, name));
	std::sort(entries.begin(), entries.end());
	return entries;
}
using EntryList = std::vector<std::pair<std::string, std::string>>;

// The two-entry archive as the larger archives of other tools write it: b.txt's sizes marked with all ones and given
// in a zip64 extra field of its central record; or the end record pointing at zip64 records through their locator.
void AddZip64FieldToLastRecord(std::string& bytes)
{
	std::string field(20, '\0');
	SetU16(field, 0, 0x0001);
	SetU16(field, 2, 16);
	field[4] = 3;
	field[12] = 3;
	bytes.insert(180, field);
	SetU16(bytes, 129 + 30, 20);
	SetU32(bytes, 129 + 20, 0xFFFFFFFFu);
	SetU32(bytes, 129 + 24, 0xFFFFFFFFu);
	SetU32(bytes, 200 + 12, 102 + 20);
}
void AddZip64Locator(std::string& bytes)
{
	std::string locator(20, '\0');
	SetU32(locator, 0, 0x07064B50u);
	bytes.insert(180, locator);
	SetU16(bytes, 200 + 8, 0xFFFF);
	SetU16(bytes, 200 + 10, 0xFFFF);
	SetU32(bytes, 200 + 16, 0xFFFFFFFFu);
}
} // namespace

TEST(ZipRead, RoundTripsEveryLayout)
{
	struct Case_t
	{
		bool m_bCompatible;
		uint32_t m_Alignment;
	};
	for (const Case_t& c : {Case_t{true, 0}, Case_t{true, 16}, Case_t{false, 512}, Case_t{true, 4096}})
	{
		SCOPED_TRACE(c.m_Alignment);
		const std::string bytes = TwoEntryBytes(c.m_bCompatible, c.m_Alignment);
		CZipFile zip(nullptr, true);
		EXPECT_TRUE(zip.LoadFromBuffer(bytes.data(), int32(bytes.size())));
		EXPECT_EQ(zip.GetLoadProblemCount(), 0);
		EXPECT_EQ(zip.IsCompatibleFormat(), c.m_bCompatible);
		EXPECT_EQ(zip.GetRawAlignment(), c.m_Alignment);
		CUtlBuffer a, b;
		EXPECT_TRUE(zip.ReadEntry("a.txt", false, a));
		EXPECT_TRUE(zip.ReadEntry("b.txt", false, b));
		EXPECT_EQ(Bytes(a), "aaaaa");
		EXPECT_EQ(Bytes(b), "bbb");
	}
}

TEST(ZipRead, AlignedLayoutReadAsCompatibleIsMisread)
{
	std::string bytes = TwoEntryBytes(false, 16);
	const size_t comment = bytes.size() - 32;
	ASSERT_EQ(bytes.substr(comment, 4), "XZP2");
	bytes[comment + 3] = '1';
	CapturedLog log;
	ZipPtr zip = MakeZip();
	zip->LoadFromBuffer(bytes.data(), int32(bytes.size()));
	// The declared padding is skipped although it is not there: the second record is not found.
	EXPECT_NE(Entries(*zip), (EntryList{{"a.txt", "aaaaa"}, {"b.txt", "bbb"}}));
}

TEST(ZipRead, CommentSettings)
{
	struct Case_t
	{
		const char* m_Name;
		std::string m_Comment;
		bool m_bForced;
		uint32_t m_ExpectedAlignment;
		bool m_bCompatible;
		bool m_bFirstDataOnly;
	};
	const Case_t cases[] = {
		{"zero padded", std::string("XZP1 4096\0", 10), false, 4096, true, false},
		{"no terminator loses the last digit", "XZP1 4096", false, 0, true, false},
		{"lower case, aligned layout", std::string("xzp2 64\0", 8), false, 64, false, false},
		{"first data only", std::string("XZP3 0\0", 7), false, 0, false, true},
		{"not a power of two", std::string("XZP1 48\0", 8), false, 0, true, false},
		{"forced alignment is kept", std::string("XZP1 64\0", 8), true, 32, true, false},
		{"foreign comment", std::string("made elsewhere\0", 15), false, 0, false, false},
		// A number beyond what an alignment can be is no alignment, not its low bits.
		{"number beyond 32 bits", std::string("XZP1 4294967312\0", 16), false, 0, true, false},
		{"number beyond 64 bits", std::string("XZP1 18446744073709551632\0", 26), false, 0, true, false},
		{"negative number", std::string("XZP1 -16\0", 9), false, 0, true, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_Name);
		std::string bytes = TwoEntryBytes();
		bytes.resize(bytes.size() - 32);
		SetU16(bytes, bytes.size() - 2, uint16_t(c.m_Comment.size()));
		bytes += c.m_Comment;
		CZipFile zip(nullptr, false);
		// Settings before the load (aligned layout); a foreign comment leaves them as they are.
		zip.SetAlignment(c.m_bForced, false, 32);
		zip.LoadFromBuffer(bytes.data(), int32(bytes.size()));
		EXPECT_EQ(zip.GetRawAlignment(), c.m_ExpectedAlignment);
		EXPECT_EQ(zip.IsCompatibleFormat(), c.m_bCompatible);
		EXPECT_EQ(zip.IsFirstDataOnly(), c.m_bFirstDataOnly);
	}
}

TEST(ZipRead, UpperCaseNamesMergeAndTheLaterRecordWins)
{
	std::string bytes = TwoEntryBytes();
	// b.txt becomes A.txt in its local header and its central record.
	bytes.replace(40 + 30, 5, "A.txt");
	bytes.replace(129 + 46, 5, "A.txt");
	ZipPtr zip = MakeZip();
	zip->LoadFromBuffer(bytes.data(), int32(bytes.size()));
	EXPECT_EQ(Entries(*zip), (EntryList{{"a.txt", "bbb"}}));
}

TEST(ZipRead, DataOffsetComesFromTheLocalHeader)
{
	std::string bytes = TwoEntryBytes();
	// A local extra field of 2 bytes that the central record does not declare.
	SetU16(bytes, 28, 2);
	ZipPtr zip = MakeZip();
	zip->LoadFromBuffer(bytes.data(), int32(bytes.size()));
	EXPECT_EQ(EntryBytes(*zip, "a.txt"), "aaaPK");
}

TEST(ZipRead, ShortOrForeignBuffersLoadEmpty)
{
	const std::string archive = TwoEntryBytes();
	const std::string cases[] = {
		"",
		std::string(21, '\0'),
		std::string(4096, 'x'),
		archive.substr(0, archive.size() - 54), // no end record
	};
	for (const std::string& bytes : cases)
	{
		SCOPED_TRACE(bytes.size());
		ZipPtr zip = MakeZip();
		zip->AddEntryFromBuffer("left.over", "1", 1, false);
		EXPECT_FALSE(zip->LoadFromBuffer(bytes.data(), int32(bytes.size())));
		EXPECT_EQ(zip->GetLoadProblemCount(), 1);
		char name[64];
		int32 length;
		EXPECT_EQ(zip->NextEntry(-1, name, sizeof(name), length), -1);
		uint16 method = 77;
		EXPECT_FALSE(zip->ProbeBuffer(bytes.data(), int32(bytes.size()), method));
		EXPECT_EQ(method, 0);
	}
}

TEST(ZipRead, DamagedArchivesNeverReadOutsideTheBuffer)
{
	const std::string archive = TwoEntryBytes();
	struct Case_t
	{
		const char* m_Name;
		void (*m_Damage)(std::string&);
		EntryList m_Expected;
		const char* m_Warning;
	};
	const Case_t cases[] = {
		{"central directory beyond the end", [](std::string& b) { SetU32(b, 196, 100000); }, {}, "outside"},
		{"more entries than records",
		 [](std::string& b) {
			 SetU16(b, 188, 3);
			 SetU16(b, 190, 3);
		 },
		 {{"a.txt", "aaaaa"}, {"b.txt", "bbb"}},
		 "record 3 of 3 is missing"},
		{"local header beyond the end", [](std::string& b) { SetU32(b, 129 + 42, 0xFFFFFFF0u); },
		 {{"a.txt", "aaaaa"}, {"b.txt", ""}},
		 "b.txt lies outside"},
		{"size beyond the end", [](std::string& b) { SetU32(b, 78 + 20, 0x7FFFFFFFu); },
		 {{"a.txt", ""}, {"b.txt", "bbb"}},
		 "a.txt lies outside"},
		{"size above 2 GiB", [](std::string& b) { SetU32(b, 78 + 20, 0xFFFFFFFFu); },
		 {{"a.txt", ""}, {"b.txt", "bbb"}},
		 "a.txt lies outside"},
		{"local signature missing", [](std::string& b) { SetU32(b, 0, 0); }, {{"a.txt", ""}, {"b.txt", "bbb"}},
		 "a.txt lies outside"},
		{"name beyond the end", [](std::string& b) { SetU16(b, 129 + 28, 60000); }, {{"a.txt", "aaaaa"}},
		 "name of central directory record 2"},
		// The second record renamed after the first: the first file is lost, which the caller must learn.
		{"a name listed twice over other bytes", [](std::string& b) { b.replace(129 + 46, 5, "A.txt"); },
		 {{"a.txt", "bbb"}}, "lists the entry a.txt more than once, with other bytes"},
		{"stored sizes that disagree", [](std::string& b) { SetU32(b, 78 + 24, 4); },
		 {{"a.txt", "aaaaa"}, {"b.txt", "bbb"}}, "entry a.txt is stored in 5 bytes but says it holds 4"},
		{"an entry's sizes in a zip64 field", AddZip64FieldToLastRecord, {{"a.txt", "aaaaa"}, {"b.txt", ""}},
		 "entry b.txt keeps its sizes or place in a zip64 field"},
		{"a zip64 end of the central directory", AddZip64Locator, {},
		 "it keeps its central directory in zip64 records"},
		{"fewer entries counted than records",
		 [](std::string& b) {
			 SetU16(b, 188, 1);
			 SetU16(b, 190, 1);
		 },
		 {{"a.txt", "aaaaa"}}, "its end record counts fewer entries (1) than its central directory holds"},
		{"a damaged byte of data", [](std::string& b) { b[40 + 30 + 5 + 1] = 'x'; },
		 {{"a.txt", "aaaaa"}, {"b.txt", "bxb"}}, "the bytes of entry b.txt do not match its checksum"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_Name);
		std::string bytes = archive;
		c.m_Damage(bytes);
		// An exact-size heap copy, so AddressSanitizer sees any read past the end.
		std::vector<char> exact(bytes.begin(), bytes.end());
		CapturedLog log;
		ZipPtr zip = MakeZip();
		// The damage is the caller's to report, with the archive's name: the loader says what and logs nothing.
		EXPECT_FALSE(zip->LoadFromBuffer(exact.data(), int32(exact.size())));
		EXPECT_EQ(Entries(*zip), c.m_Expected);
		ASSERT_EQ(zip->GetLoadProblemCount(), 1);
		EXPECT_NE(std::string(zip->GetLoadProblem(0)).find(c.m_Warning), std::string::npos) << zip->GetLoadProblem(0);
		EXPECT_STREQ(zip->GetLoadProblem(1), "");
		EXPECT_EQ(log.m_Text, "");
		uint16 method = 0;
		zip->ProbeBuffer(exact.data(), int32(exact.size()), method);
	}
}

TEST(ZipRead, ProbeReportsTheFirstCompressionMethod)
{
	std::string bytes = TwoEntryBytes();
	ZipPtr zip = MakeZip();
	zip->AddEntryFromBuffer("kept?", "1", 1, false);
	uint16 method = 5;
	EXPECT_TRUE(zip->ProbeBuffer(bytes.data(), int32(bytes.size()), method));
	EXPECT_EQ(method, 0);
	EXPECT_FALSE(zip->EntryExists("kept?"));
	EXPECT_FALSE(zip->EntryExists("a.txt"));
	SetU16(bytes, 129 + 10, 8);
	EXPECT_TRUE(zip->ProbeBuffer(bytes.data(), int32(bytes.size()), method));
	EXPECT_EQ(method, 8);
}

// A central directory said to start where no central record is (here inside the first entry's name and data) holds
// no compression method: the probe reads none from the bytes there, and the loader names the damage.
TEST(ZipRead, ProbeTakesNoCompressionMethodFromBytesThatAreNoCentralRecord)
{
	std::string bytes = TwoEntryBytes();
	SetU32(bytes, 196, 30);
	ZipPtr zip = MakeZip();
	uint16 method = 5;
	EXPECT_TRUE(zip->ProbeBuffer(bytes.data(), int32(bytes.size()), method));
	EXPECT_EQ(method, 0);
	EXPECT_FALSE(zip->LoadFromBuffer(bytes.data(), int32(bytes.size())));
	EXPECT_STREQ(zip->GetLoadProblem(0), "central directory record 1 of 2 is missing; the rest is not read");
}

TEST(ZipRead, LoadFromFileReadsThroughTheReturnedHandle)
{
	ScratchFolder scratch;
	scratch.Write("two.zip", TwoEntryBytes(true, 16));
	ZipPtr zip = MakeZip();
	const ZipFileHandle_t file = zip->LoadFromFile(scratch.Path("two.zip").c_str());
	ASSERT_NE(file, ZIP_INVALID_FILE_HANDLE);
	CUtlBuffer a;
	EXPECT_TRUE(zip->ReadEntryFromArchiveFile(file, "A.TXT", false, a));
	EXPECT_EQ(Bytes(a), "aaaaa");
	CUtlBuffer missing;
	EXPECT_FALSE(zip->ReadEntryFromArchiveFile(file, "c.txt", false, missing));
	// The bytes are not in memory: reading them without the file is refused.
	CUtlBuffer inMemory;
	EXPECT_FALSE(zip->ReadEntry("a.txt", false, inMemory));
	EXPECT_EQ(inMemory.TellPut(), 0);
	// Entries without their bytes are not written.
	EXPECT_EQ(WriteAll(*zip).size(), 54u);
	::close(file);
}

TEST(ZipRead, LoadFromFileRefusals)
{
	ScratchFolder scratch;
	const BrokenArchives_t broken;
	const std::string& compressed = broken.m_Compressed;
	const std::string& badSignature = broken.m_BadSignature;
	const std::string& directoryBeyondEnd = broken.m_DirectoryBeyondEnd;
	struct Case_t
	{
		const char* m_Name;
		std::string m_Bytes;
		int m_nEntriesKept;
	};
	const Case_t cases[] = {
		{"short", std::string(21, '\0'), 0},
		{"no end record", std::string(100, 'z'), 0},
		{"compressed entry", compressed, 1},
		{"bad central signature", badSignature, 1},
		{"central directory beyond the end", directoryBeyondEnd, 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_Name);
		scratch.Write("bad.zip", c.m_Bytes);
		CapturedLog log;
		ZipPtr zip = MakeZip();
		EXPECT_EQ(zip->LoadFromFile(scratch.Path("bad.zip").c_str()), ZIP_INVALID_FILE_HANDLE);
		int kept = 0;
		char name[64];
		int32 length;
		for (int32 id = zip->NextEntry(-1, name, sizeof(name), length); id != -1;
		     id = zip->NextEntry(id, name, sizeof(name), length))
			++kept;
		EXPECT_EQ(kept, c.m_nEntriesKept);
	}
	ZipPtr zip = MakeZip();
	EXPECT_EQ(zip->LoadFromFile(scratch.Path("absent.zip").c_str()), ZIP_INVALID_FILE_HANDLE);
}

// A file named with backslashes and in another letter case than stored is named in messages as the shell opens it.
TEST(ZipRead, MessagesNameTheFileAsStored)
{
	ScratchFolder scratch;
	std::string given = scratch.Path("sub\\bad.zip");
	std::replace(given.begin(), given.end(), '/', '\\');
	const std::string stored = scratch.Path("Sub/Bad.zip");
	const BrokenArchives_t broken;
	const std::string& compressed = broken.m_Compressed;
	const std::string& badSignature = broken.m_BadSignature;
	const std::string& directoryBeyondEnd = broken.m_DirectoryBeyondEnd;
	std::string zip64End = TwoEntryBytes();
	AddZip64Locator(zip64End);
	const struct
	{
		std::string m_Bytes;
		std::string m_Message;
	} cases[] = {
		{compressed, "Zip archive " + stored + ": entry b.txt is compressed (method 8)"},
		{badSignature, "Zip archive " + stored + ": central directory record 2 is damaged\n"},
		{directoryBeyondEnd, "Zip archive " + stored + ": its central directory lies outside the file\n"},
		{zip64End, "Zip archive " + stored + ": it keeps its central directory in zip64 records, which cannot be read "
		                                     "here\n"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_Message);
		scratch.Write("Sub/Bad.zip", c.m_Bytes);
		CapturedLog log;
		ZipPtr zip = MakeZip();
		EXPECT_EQ(zip->LoadFromFile(given.c_str()), ZIP_INVALID_FILE_HANDLE);
		EXPECT_TRUE(log.Contains(c.m_Message)) << log.m_Text;
		EXPECT_EQ(log.m_Text.find('\\'), std::string::npos) << log.m_Text;
	}

	// A file too large for an entry, made sparse so that it takes no room.
	scratch.Write("Sub/Huge.bin", "");
	ASSERT_EQ(::truncate(scratch.Path("Sub/Huge.bin").c_str(), off_t(0x80000000u)), 0);
	std::string huge = scratch.Path("sub\\huge.bin");
	std::replace(huge.begin(), huge.end(), '/', '\\');
	CapturedLog log;
	ZipPtr zip = MakeZip();
	EXPECT_FALSE(zip->AddFileFromDisk("huge.bin", huge.c_str()));
	EXPECT_TRUE(log.Contains("Zip entry refused: " + scratch.Path("Sub/Huge.bin") + " is larger than 2 GiB\n"))
	    << log.m_Text;
}

// Damage that leaves every record readable still loses or misreports a file: the file loader names the archive.
TEST(ZipRead, LoadFromFileWarnsOfLostAndMisreportedEntries)
{
	ScratchFolder scratch;
	const struct
	{
		const char* m_Name;
		void (*m_Damage)(std::string&);
		EntryList m_Expected;
		std::string m_Message;
	} cases[] = {
		{"a name listed twice over other bytes", [](std::string& b) { b.replace(129 + 46, 5, "a.txt"); },
		 {{"a.txt", "bbb"}}, "it lists the entry a.txt more than once, with other bytes; only the last is kept\n"},
		{"stored sizes that disagree", [](std::string& b) { SetU32(b, 129 + 24, 7); },
		 {{"a.txt", "aaaaa"}, {"b.txt", "bbb"}}, "entry b.txt is stored in 3 bytes but says it holds 7; its sizes "
		                                         "disagree\n"},
		{"an entry's sizes in a zip64 field", AddZip64FieldToLastRecord, {{"a.txt", "aaaaa"}, {"b.txt", ""}},
		 "entry b.txt keeps its sizes or place in a zip64 field, which cannot be read here; it is read as empty\n"},
		{"fewer entries counted than records",
		 [](std::string& b) {
			 SetU16(b, 188, 1);
			 SetU16(b, 190, 1);
		 },
		 {{"a.txt", "aaaaa"}},
		 "its end record counts fewer entries (1) than its central directory holds; the others are not read\n"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_Name);
		std::string bytes = TwoEntryBytes();
		c.m_Damage(bytes);
		scratch.Write("Lost.zip", bytes);
		CapturedLog log;
		ZipPtr zip = MakeZip();
		const ZipFileHandle_t file = zip->LoadFromFile(scratch.Path("lost.zip").c_str());
		ASSERT_NE(file, ZIP_INVALID_FILE_HANDLE);
		EXPECT_TRUE(log.Contains("Zip archive " + scratch.Path("Lost.zip") + ": " + c.m_Message)) << log.m_Text;
		EXPECT_EQ(zip->GetLoadProblemCount(), 1);
		EntryList read;
		for (const auto& [name, expected] : c.m_Expected)
		{
			CUtlBuffer out;
			EXPECT_TRUE(zip->ReadEntryFromArchiveFile(file, name.c_str(), false, out)) << name;
			read.emplace_back(name, Bytes(out));
		}
		EXPECT_EQ(read, c.m_Expected);
		::close(file);
	}
}

TEST(ZipRead, NamesAreReadWholeWithEveryByte)
{
	std::string bytes = TwoEntryBytes();
	// b.txt becomes "b\0txt" in both records: the name keeps all five bytes.
	bytes[40 + 30 + 1] = '\0';
	bytes[129 + 46 + 1] = '\0';
	ZipPtr zip = MakeZip();
	zip->LoadFromBuffer(bytes.data(), int32(bytes.size()));
	char name[64];
	int32 length = 0;
	int32 id = -1;
	bool seen = false;
	while ((id = zip->NextEntry(id, name, sizeof(name), length)) != -1)
	{
		if (std::string(name) == "b")
		{
			seen = true;
			EXPECT_EQ(zip->GetEntryNameLength(id), 5);
		}
		else
			EXPECT_EQ(zip->GetEntryNameLength(id), 5);
	}
	EXPECT_TRUE(seen);
	EXPECT_EQ(zip->GetEntryNameLength(12345), -1);
	// Written back with its whole name.
	const std::string again = WriteAll(*zip);
	EXPECT_EQ(again.size(), bytes.size());
	EXPECT_NE(again.find(std::string("b\0txt", 5)), std::string::npos);
}

// Hand-made archives can name the bytes of one file under many names; loading copies each entry's bytes, so shared
// bytes would be copied once per name, far past the archive's own size.
TEST(ZipRead, RecordsSharingTheirBytesAreReadOnce)
{
	const std::string archive = TwoEntryBytes(); // a.txt at 0 ("aaaaa"), b.txt at 40 ("bbb")
	struct Case_t
	{
		const char* m_Name;
		uint32_t m_LocalOfB; // where b.txt's central record says its local header lies
		EntryList m_Expected;
		const char* m_Problem; // null: none
		// Non-null: b.txt's central record becomes a copy of a.txt's under this name.
		const char* m_CopyOfAAs = nullptr;
	};
	const Case_t cases[] = {
	    {"own bytes", 40, {{"a.txt", "aaaaa"}, {"b.txt", "bbb"}}, nullptr},
	    // b.txt's central record names a.txt's local record: the same bytes under a second name.
	    {"shared bytes",
	     0,
	     {{"a.txt", "aaaaa"}, {"b.txt", ""}},
	     "the data of entry b.txt overlaps that of entry a.txt; it is read as empty"},
	    // The second record repeats the first one whole: one entry, and it keeps its bytes.
	    {"the same entry listed twice", 0, {{"a.txt", "aaaaa"}}, nullptr, "a.txt"},
	    {"listed twice, differing in case", 0, {{"a.txt", "aaaaa"}}, nullptr, "A.TXT"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_Name);
		std::string bytes = archive;
		SetU32(bytes, 129 + 42, c.m_LocalOfB);
		if (c.m_CopyOfAAs)
		{
			bytes.replace(129, 46 + 5, bytes.substr(78, 46 + 5));
			bytes.replace(129 + 46, 5, c.m_CopyOfAAs);
		}
		ZipPtr zip = MakeZip();
		EXPECT_EQ(zip->LoadFromBuffer(bytes.data(), int32(bytes.size())), c.m_Problem == nullptr);
		EXPECT_EQ(Entries(*zip), c.m_Expected);
		ASSERT_EQ(zip->GetLoadProblemCount(), c.m_Problem ? 1 : 0);
		if (c.m_Problem)
		{
			EXPECT_STREQ(zip->GetLoadProblem(0), c.m_Problem);
		}

		// The file loader finds the same entries with the same problem, reading through its handle.
		ScratchFolder scratch;
		scratch.Write("shared.zip", bytes);
		ZipPtr fromFile = MakeZip();
		const ZipFileHandle_t file = fromFile->LoadFromFile(scratch.Path("shared.zip").c_str());
		ASSERT_NE(file, ZIP_INVALID_FILE_HANDLE);
		for (const auto& [name, expected] : c.m_Expected)
		{
			CUtlBuffer read;
			EXPECT_TRUE(fromFile->ReadEntryFromArchiveFile(file, name.c_str(), false, read)) << name;
			EXPECT_EQ(Bytes(read), expected) << name;
		}
		ASSERT_EQ(fromFile->GetLoadProblemCount(), c.m_Problem ? 1 : 0);
		if (c.m_Problem)
		{
			EXPECT_STREQ(fromFile->GetLoadProblem(0), c.m_Problem);
		}
		::close(file);
	}

	// Thousands of names over one block: the bytes are held once, whatever the number of names.
	ZipPtr big = MakeZip();
	const std::string block(1 << 16, 'z');
	big->AddEntryFromBuffer("one.bin", block.data(), int32(block.size()), false);
	std::string many = WriteAll(*big);
	const size_t central = U32(many, many.size() - 54 + 16);
	const std::string record = many.substr(central, 46 + 7);
	std::string directory;
	const int names = 3000;
	for (int i = 0; i < names; ++i)
	{
		std::string r = record;
		char name[8];
		std::snprintf(name, sizeof(name), "%07d", i);
		r.replace(46, 7, name, 7);
		directory += r;
	}
	std::string end = many.substr(many.size() - 54);
	SetU16(end, 8, uint16_t(names));
	SetU16(end, 10, uint16_t(names));
	SetU32(end, 12, uint32_t(directory.size()));
	many = many.substr(0, central) + directory + end;
	ASSERT_FALSE(big->LoadFromBuffer(many.data(), int32(many.size())));
	EXPECT_EQ(big->GetLoadProblemCount(), names - 1);
	char name[64];
	int32 length = 0;
	int64_t held = 0;
	int entries = 0;
	for (int32 id = big->NextEntry(-1, name, sizeof(name), length); id != -1;
	     id = big->NextEntry(id, name, sizeof(name), length), ++entries)
		held += length;
	EXPECT_EQ(entries, names);
	EXPECT_EQ(held, int64_t(block.size()));
	EXPECT_EQ(EntryBytes(*big, "0000000"), block);
}
