// A failed conversion's outputs are undone through the result lists: files it made go, files it replaced come back.
#include "implib_test_env.h"

#include <quarn1importlib/conversionoutputs.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/p4funcs.h>

#include <plinth0/utlbuffer.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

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
