// An output path of a damaged mod's conversion may already be a folder: nothing can be written there, so the revert of
// the failed conversion has nothing to undo and nothing to warn about.
#include "implib_test_env.h"

#include <quarn1importlib/conversionoutputs.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/p4funcs.h>

#include <plinth0/utlbuffer.h>

#include <filesystem>

using namespace implibtest;

namespace
{
class ConversionOutputFolders : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		AddPath("new/content/mod", "EXPORT_CONTENT");
		MakeFile("new/content/mod/maps/taken.zmap/inside.txt", "the folder's own file");
	}
	void TearDown() override
	{
		ForgetConversionOutputs();
		ImportLibTest::TearDown();
	}
};
} // namespace

TEST_F(ConversionOutputFolders, AFolderInTheWayOfAnOutputIsLeftAsItWasWithoutAWarning)
{
	ClearCurrentResults();
	CUtlBuffer bytes;
	bytes.Put("new bytes", 9);
	EXPECT_FALSE(WriteFileAndEditAddToPerforceSimple(P("new/content/mod/maps/taken.zmap").c_str(), "EXPORT_CONTENT",
	                                                 bytes, nullptr));
	WarningCapture capture;
	RevertCurrentResults();
	EXPECT_TRUE(std::filesystem::is_directory(P("new/content/mod/maps/taken.zmap")));
	EXPECT_EQ(ReadAllText(P("new/content/mod/maps/taken.zmap/inside.txt")), "the folder's own file");
	// The conversion wrote nothing there: no message may say it did.
	EXPECT_FALSE(capture.Contains("taken.zmap")) << capture.All();
}
