// Entries of an archive object: names, replacement, text conversion, iteration, removal, settings and the
// registry.
#include "ziptestutil.h"

#include "zipfile.h"

#include <plinth0/datamap.h>

#include <filesystem>

using namespace ziptest;

// The tests put entries into fresh archives and look at them again through the same object: single
// entries with EntryBytes or ReadEntry, the listing with NextEntry, and whole archives with
// WriteAll. Names are folded to lower case on the way in and in EntryExists, but RemoveEntry takes
// its argument as it stands, so its result depends on how the archive orders its names. The last
// two tests leave entries aside and check process-wide state: the count of live archives and the
// record descriptors.
TEST(ZipEntries, NamesAreLowerCasedAndUnique)
{
	ZipPtr zip = MakeZip();
	zip->AddEntryFromBuffer("Scripts/Foo.TXT", "one", 3, false);
	EXPECT_TRUE(zip->EntryExists("scripts/foo.txt"));
	EXPECT_TRUE(zip->EntryExists("SCRIPTS/FOO.txt"));
	// Folds to the name already stored, so the three bytes are replaced by six; the second
	// NextEntry below returns -1 because no second entry was added.
	zip->AddEntryFromBuffer("scripts/FOO.txt", "second", 6, false);
	char name[64];
	int32 length = 0;
	const int32 id = zip->NextEntry(-1, name, sizeof(name), length);
	ASSERT_NE(id, -1);
	EXPECT_STREQ(name, "scripts/foo.txt");
	EXPECT_EQ(length, 6);
	EXPECT_EQ(zip->NextEntry(id, name, sizeof(name), length), -1);
	EXPECT_EQ(EntryBytes(*zip, "Scripts/Foo.TXT"), "second");
}

TEST(ZipEntries, TextEntriesStoreCarriageReturns)
{
	ZipPtr zip = MakeZip();
	zip->AddEntryFromBuffer("t.txt", "a\nb", 3, true);
	EXPECT_EQ(EntryBytes(*zip, "t.txt"), "a\r\nb");
	CUtlBuffer text;
	ASSERT_TRUE(zip->ReadEntry("t.txt", true, text));
	EXPECT_TRUE(text.IsText());
	// The stored "a\r\nb" loses its carriage return and gains a terminating zero; the explicit
	// count of 4 keeps that zero in the expected string.
	EXPECT_EQ(Bytes(text), std::string("a\nb\0", 4));

	// A line feed already preceded by a carriage return still gets one more.
	zip->AddEntryFromBuffer("crlf.txt", "x\r\ny", 4, true);
	EXPECT_EQ(EntryBytes(*zip, "crlf.txt"), "x\r\r\ny");
	// A lone carriage return is kept on reading.
	zip->AddEntryFromBuffer("cr.bin", "p\rq\r", 4, false);
	CUtlBuffer lone;
	ASSERT_TRUE(zip->ReadEntry("cr.bin", true, lone));
	EXPECT_EQ(Bytes(lone), std::string("p\rq\r\0", 5));
}

TEST(ZipEntries, ReadsAppendAndMissingEntriesLeaveTheBufferAlone)
{
	ZipPtr zip = MakeZip();
	zip->AddEntryFromBuffer("a", "123", 3, false);
	CUtlBuffer out;
	// Bytes already in the buffer show both rules: failed reads leave them alone, and a successful
	// one writes after them.
	out.Put("xy", 2);
	EXPECT_FALSE(zip->ReadEntry("missing", false, out));
	EXPECT_FALSE(zip->ReadEntry("", false, out));
	EXPECT_EQ(Bytes(out), "xy");
	EXPECT_TRUE(zip->ReadEntry("a", false, out));
	EXPECT_EQ(Bytes(out), "xy123");
}

TEST(ZipEntries, IterationOrders)
{
	ZipPtr byName = MakeZip(true);
	for (const char* name : {"b/c.txt", "A.txt", "b.txt", "_x"})
		byName->AddEntryFromBuffer(name, "1", 1, false);
	std::vector<std::string> names;
	char name[64];
	int32 length;
	for (int32 id = byName->NextEntry(-1, name, sizeof(name), length); id != -1;
	     id = byName->NextEntry(id, name, sizeof(name), length))
		names.push_back(name);
	// The order is that of the lower-cased names: '_' (0x5F) comes before 'a' (0x61) but would
	// follow 'A' (0x41), and '.' (0x2E) puts b.txt ahead of b/c.txt, whose '/' is 0x2F.
	EXPECT_EQ(names, (std::vector<std::string>{"_x", "a.txt", "b.txt", "b/c.txt"}));

	ZipPtr empty = MakeZip();
	EXPECT_EQ(empty->NextEntry(-1, name, sizeof(name), length), -1);

	// The name is cut to the caller's buffer and always terminated.
	char small[4] = {'#', '#', '#', '#'};
	// The '#' fill holds no zero, so the one that ends "_x" must come from the call.
	ASSERT_NE(byName->NextEntry(-1, small, sizeof(small), length), -1);
	EXPECT_STREQ(small, "_x");
}

TEST(ZipEntries, RemoveEntryTakesTheNameAsGiven)
{
	ZipPtr byIdentity = MakeZip(false);
	byIdentity->AddEntryFromBuffer("Foo.txt", "1", 1, false);
	// Only "foo.txt" was stored, so without name order this spelling matches nothing and the entry
	// stays.
	byIdentity->RemoveEntry("Foo.txt");
	EXPECT_TRUE(byIdentity->EntryExists("foo.txt"));
	byIdentity->RemoveEntry("foo.txt");
	EXPECT_FALSE(byIdentity->EntryExists("foo.txt"));
	byIdentity->RemoveEntry("never-added");

	ZipPtr byName = MakeZip(true);
	byName->AddEntryFromBuffer("bar.txt", "1", 1, false);
	byName->AddEntryFromBuffer("Foo.txt", "1", 1, false);
	byName->RemoveEntry("foo.txt");
	EXPECT_FALSE(byName->EntryExists("foo.txt"));
	EXPECT_TRUE(byName->EntryExists("bar.txt"));
	// Name order compares without regard to case, so a spelling never stored finds the entry all the same.
	byName->AddEntryFromBuffer("Zed.txt", "2", 1, false);
	byName->RemoveEntry("BAR.TXT");
	EXPECT_FALSE(byName->EntryExists("bar.txt"));
	EXPECT_TRUE(byName->EntryExists("zed.txt"));
	byName->RemoveEntry("ZED.txt");
	EXPECT_FALSE(byName->EntryExists("zed.txt"));
	byName->RemoveEntry("NEVER-ADDED.TXT");
}

TEST(ZipEntries, LongNamesAreKeptWholeAndOverlongOnesRefused)
{
	ZipPtr zip = MakeZip();
	const std::string longName = std::string(600, 'n') + "/End.txt";
	zip->AddEntryFromBuffer(longName.c_str(), "data", 4, false);
	std::string lower = std::string(600, 'n') + "/end.txt";
	EXPECT_TRUE(zip->EntryExists(lower.c_str()));
	// The first 600 characters alone must not match, which they would if the name had been cut
	// there.
	EXPECT_FALSE(zip->EntryExists(std::string(600, 'n').c_str()));

	ZipPtr back = MakeZip();
	const std::string bytes = WriteAll(*zip);
	back->LoadFromBuffer(bytes.data(), int32(bytes.size()));
	EXPECT_EQ(EntryBytes(*back, lower.c_str()), "data");

	CapturedLog log;
	// One character more than ZIP_MAX_ENTRY_NAME_LENGTH, the most that the 16-bit fileNameLength
	// can express.
	const std::string overlong(65536, 'o');
	zip->AddEntryFromBuffer(overlong.c_str(), "x", 1, false);
	EXPECT_FALSE(zip->EntryExists(overlong.c_str()));
	EXPECT_TRUE(log.Contains("65535"));
}

TEST(ZipEntries, AlignmentSettings)
{
	struct Case_t
	{
		bool m_bForce;
		bool m_bCompatible;
		uint32_t m_Alignment;
		uint32_t m_Expected;
		bool m_bFirstDataOnly;
	};
	// 3000 is no power of two and becomes 0 although forced; 2048 is one, but is kept only when
	// forced. 0xFFFFFFFF switches to first-data-only with or without force and reads back as
	// alignment 0.
	const Case_t cases[] = {
		{true, false, 3000, 0, false},
		{false, true, 2048, 0, false},
		{true, false, 2048, 2048, false},
		{true, false, 0xFFFFFFFFu, 0, true},
		{false, false, 0xFFFFFFFFu, 0, true},
		{true, true, 0, 0, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_Alignment);
		// Made directly rather than through MakeZip, because IZip does not declare the raw
		// alignment and layout getters.
		CZipFile zip(nullptr, false);
		zip.SetAlignment(c.m_bForce, c.m_bCompatible, c.m_Alignment);
		EXPECT_EQ(zip.GetAlignment(), c.m_Expected);
		EXPECT_EQ(zip.GetRawAlignment(), c.m_Expected);
		EXPECT_EQ(zip.IsFirstDataOnly(), c.m_bFirstDataOnly);
		EXPECT_EQ(zip.IsCompatibleFormat(), c.m_bCompatible);
	}
}

TEST(ZipEntries, DiskCacheKeepsDataOutOfMemoryAndWritesTheSameArchive)
{
	// Declared first and so destroyed last: the folder object outlives the archive that keeps its
	// cache file there.
	ScratchFolder scratch;
	ZipPtr cached = MakeZip(true, scratch.Root().c_str());
	ZipPtr plain = MakeZip(true);
	for (IZip* zip : {cached.get(), plain.get()})
	{
		zip->AddEntryFromBuffer("b.txt", "bbb", 3, false);
		zip->AddEntryFromBuffer("a.txt", "old", 3, false);
		// Replaces three cached bytes with five, so a stale position or length in the cache would
		// show in the reads below.
		zip->AddEntryFromBuffer("a.txt", "aaaaa", 5, false);
	}
	int files = 0;
	for (const auto& item : std::filesystem::directory_iterator(scratch.Root()))
		files += item.path().extension() == ".tmp" ? 1 : 0;
	// Three adds still make one file: the entries share a single cache.
	EXPECT_EQ(files, 1);
	EXPECT_EQ(EntryBytes(*cached, "a.txt"), "aaaaa");
	EXPECT_EQ(WriteAll(*cached), WriteAll(*plain));
	// Releasing the archive must delete its cache file, so this has to come before the folder is
	// checked.
	cached.reset();
	EXPECT_TRUE(std::filesystem::is_empty(scratch.Root()));
}

// Only a file is added from disk: a missing path and a folder give false, add nothing and warn of nothing (a folder
// opens for reading, and its end is at no size a file could have).
TEST(ZipEntries, AddFileFromDiskTakesFilesOnly)
{
	ScratchFolder scratch;
	const std::string file = scratch.Write("Item/Model.mdl", "model bytes");
	scratch.MakeDir("Item/Empty");
	const struct
	{
		std::string m_Path;
		bool m_bAdded;
		// What EntryBytes returns; "<missing>" is its answer for an entry that is not there.
		const char* m_pBytes;
	} cases[] = {
	    {file, true, "model bytes"},
	    {scratch.Path("Item/Missing.mdl"), false, "<missing>"},
	    {scratch.Path("Item/Empty"), false, "<missing>"},
	    {scratch.Path("Item"), false, "<missing>"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_Path);
		CapturedLog log;
		ZipPtr zip = MakeZip();
		EXPECT_EQ(zip->AddFileFromDisk("entry.bin", c.m_Path.c_str()), c.m_bAdded);
		EXPECT_EQ(EntryBytes(*zip, "entry.bin"), c.m_pBytes);
		EXPECT_EQ(log.m_Text, "");
	}
}

TEST(ZipEntries, RegistryCountsLiveArchives)
{
	// The registry is process-wide, so counts are compared with the starting value rather than
	// with zero.
	const int before = GetLiveZipArchiveCount();
	IZip* a = CreateZipArchive(nullptr, false);
	IZip* b = CreateZipArchive(nullptr, true);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(GetLiveZipArchiveCount(), before + 2);
	ReleaseZipArchive(a);
	EXPECT_EQ(GetLiveZipArchiveCount(), before + 1);
	ReleaseZipArchive(b);
	// Releasing null must be accepted and must not lower the count.
	ReleaseZipArchive(nullptr);
	EXPECT_EQ(GetLiveZipArchiveCount(), before);
}

TEST(ZipEntries, RecordDescriptorsAreRegisteredForTheByteSwapper)
{
	// The figures follow from the packed records: the local header has 1 + 5 + 3 + 2 = 11 fields
	// in 4 + 10 + 12 + 4 = 30 bytes. A field added to a record must be counted here too.
	const struct
	{
		const char* m_Name;
		int m_nFields;
		int m_nBytes;
	} cases[] = {
		{"ZIP_LocalFileHeader", 11, 30},
		{"ZIP_FileHeader", 17, 46},
		{"ZIP_EndOfCentralDirRecord", 8, 22},
		{"ZIP_PackDirectoryHeader", 4, 16},
	};
	for (const auto& c : cases)
	{
		const datamap_t* map = FindDataMapByName(c.m_Name);
		// Ends the test on a missing descriptor, since the next lines dereference map.
		ASSERT_NE(map, nullptr) << c.m_Name;
		EXPECT_EQ(map->dataNumFields, c.m_nFields) << c.m_Name;
		EXPECT_EQ(map->dataSizeInBytes, c.m_nBytes) << c.m_Name;
	}
}
