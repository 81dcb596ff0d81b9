// A failed conversion's outputs are undone through the result lists: files it made go, files it replaced come back.
#include "implib_test_env.h"

#include <quarn1importlib/conversionoutputs.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/p4funcs.h>

#include <plinth0/utlbuffer.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace implibtest;

namespace
{
class ConversionOutputs : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		AddPath("new/content/mod", "EXPORT_CONTENT");
		MakeFile("new/content/mod/maps/older.zmap", "older bytes");
		MakeFile("new/content/mod/maps/untouched.zmap", "untouched");
	}
	void TearDown() override
	{
		ForgetConversionOutputs();
		ImportLibTest::TearDown();
	}
	// A conversion as the import loop runs one: the record starts, the converter writes through the library.
	void WriteOutputs()
	{
		ClearCurrentResults();
		CUtlBuffer fresh, replaced;
		fresh.Put("new bytes", 9);
		replaced.Put("replaced bytes", 14);
		ASSERT_TRUE(WriteFileAndEditAddToPerforceSimple(P("new/content/mod/maps/deep/sub/made.zmap").c_str(),
		                                                "EXPORT_CONTENT", fresh, nullptr));
		ASSERT_TRUE(WriteFileAndEditAddToPerforceSimple(P("new/content/mod/maps/older.zmap").c_str(), "EXPORT_CONTENT",
		                                                replaced, nullptr));
		ASSERT_EQ(ReadAllText(P("new/content/mod/maps/older.zmap")), "replaced bytes");
	}
};
} // namespace

TEST_F(ConversionOutputs, AFailedConversionRemovesWhatItMadeAndRestoresWhatItReplaced)
{
	WriteOutputs();
	RevertCurrentResults();
	EXPECT_FALSE(std::filesystem::exists(P("new/content/mod/maps/deep")));
	EXPECT_EQ(ReadAllText(P("new/content/mod/maps/older.zmap")), "older bytes");
	EXPECT_EQ(ReadAllText(P("new/content/mod/maps/untouched.zmap")), "untouched");
	// The record went with the revert: a second one changes nothing.
	EXPECT_EQ(RevertConversionOutputs(), 0);
}

// Writes outside a conversion (the steps after the import loop) are not recorded, so nothing holds their bytes.
TEST_F(ConversionOutputs, WritesOutsideAConversionAreNotRecorded)
{
	ForgetConversionOutputs();
	CUtlBuffer bytes;
	bytes.Put("late", 4);
	ASSERT_TRUE(WriteFileAndEditAddToPerforceSimple(P("new/content/mod/maps/late.zmap").c_str(), "EXPORT_CONTENT",
	                                                bytes, nullptr));
	EXPECT_EQ(RevertConversionOutputs(), 0);
	EXPECT_EQ(ReadAllText(P("new/content/mod/maps/late.zmap")), "late");
}

TEST_F(ConversionOutputs, AConvertedFileKeepsItsOutputs)
{
	WriteOutputs();
	MergeCurrentResultsIntoMaster();
	EXPECT_EQ(RevertConversionOutputs(), 0);
	EXPECT_EQ(ReadAllText(P("new/content/mod/maps/deep/sub/made.zmap")), "new bytes");
	EXPECT_EQ(ReadAllText(P("new/content/mod/maps/older.zmap")), "replaced bytes");
	GetImportedResultsMaster().Clear();
}

// A writer may make the folders before it writes the file: the folders the conversion made still go with it, where
// the file system keeps the birth time of a folder.
TEST_F(ConversionOutputs, FoldersMadeBeforeTheFileWasNotedGoToo)
{
	struct statx info;
	if (::statx(AT_FDCWD, P("new").c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
		GTEST_SKIP() << "the scratch folder's file system keeps no birth times";
	ClearCurrentResults();
	// One tick of the coarse clock later than the start, whatever its resolution.
	struct timespec start, now;
	clock_gettime(CLOCK_REALTIME_COARSE, &start);
	do
		clock_gettime(CLOCK_REALTIME_COARSE, &now);
	while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
	std::filesystem::create_directories(P("new/content/mod/lighting/town"));
	CUtlBuffer text;
	text.Put("post", 4);
	ASSERT_TRUE(WriteFileAndEditAddToPerforceSimple(P("new/content/mod/lighting/town/town.zpost").c_str(),
	                                                "EXPORT_CONTENT", text, nullptr));
	RevertCurrentResults();
	EXPECT_FALSE(std::filesystem::exists(P("new/content/mod/lighting")));
	EXPECT_TRUE(std::filesystem::exists(P("new/content/mod/maps")));
}

// A file the failed conversion noted but never changed has nothing to get back: neither the converter that failed
// before writing nor a replace that could not be made may leave a "restored" or "could not restore" line, and the
// file stays the very entry it was.
TEST_F(ConversionOutputs, AFileTheFailedConversionNeverChangedIsNotRestored)
{
	// The replacer's temporary takes a suffix after the name: with a name near the limit it cannot be made, so the
	// replace fails without a byte written and so would any restore.
	const std::string longName = std::string(240, 'n') + ".zmap";
	MakeFile("new/content/mod/maps/" + longName, "long name's bytes");
	struct Case
	{
		const char* m_pWhat;
		std::string m_Relative;
		bool m_bTryWrite;
	};
	const Case cases[] = {
	    {"noted, then the converter failed", "new/content/mod/maps/older.zmap", false},
	    {"the replace itself failed", "new/content/mod/maps/" + longName, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		const std::string path = P(c.m_Relative);
		const std::string before = ReadAllText(path);
		struct stat old;
		ASSERT_EQ(::lstat(path.c_str(), &old), 0);
		ClearCurrentResults();
		if (c.m_bTryWrite)
		{
			CUtlBuffer bytes;
			bytes.Put("new bytes", 9);
			ASSERT_FALSE(WriteFileAndEditAddToPerforceSimple(path.c_str(), "EXPORT_CONTENT", bytes, nullptr));
		}
		else
			NoteConversionOutput(path.c_str());
		testsupport::CLogCapture capture(testsupport::LogCaptureMode_t::Alongside, LS_MESSAGE);
		EXPECT_EQ(RevertConversionOutputs(), 0);
		EXPECT_FALSE(capture.Contains("estore")) << capture.All();
		EXPECT_EQ(ReadAllText(path), before);
		struct stat now;
		ASSERT_EQ(::lstat(path.c_str(), &now), 0);
		EXPECT_EQ(now.st_ino, old.st_ino);
	}
}

// The other side of that: a file replaced with the very bytes it had, or written over in place, was changed, and
// gets its old bytes back with its line, as any other.
TEST_F(ConversionOutputs, AFileChangedAndChangedBackIsStillRestored)
{
	const std::string path = P("new/content/mod/maps/older.zmap");
	ClearCurrentResults();
	CUtlBuffer same;
	same.Put("older bytes", 11);
	ASSERT_TRUE(WriteFileAndEditAddToPerforceSimple(path.c_str(), "EXPORT_CONTENT", same, nullptr));
	testsupport::CLogCapture capture(testsupport::LogCaptureMode_t::Alongside, LS_MESSAGE);
	EXPECT_EQ(RevertConversionOutputs(), 1);
	EXPECT_TRUE(capture.Contains("Restored")) << capture.All();
	EXPECT_EQ(ReadAllText(path), "older bytes");

	// Written in place within the same tick keeps the entry, maybe its stamps too; the bytes tell.
	ClearCurrentResults();
	NoteConversionOutput(path.c_str());
	{
		const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(::write(fd, "other bytes", 11), 11);
		::close(fd);
	}
	EXPECT_EQ(RevertConversionOutputs(), 1);
	EXPECT_EQ(ReadAllText(path), "older bytes");
}
