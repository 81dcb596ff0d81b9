// The old game folder may be given in a letter case of its own (typed as on the system the mod was made on): it names
// the same folders, so its content folder is the one beside it on disk, not the stand-in for a mod without one.
#include "implib_test_env.h"

#include <quarn1importlib/importsearchpaths.h>
#include <quarn1importlib/importsettings.h>

#include <plinth0/strtools_text.h>

#include <string>

using namespace implibtest;

namespace
{
const char* kOldTreeCaseGameInfo = "\"GameInfo\"\n{\n\t\"FileSystem\"\n\t{\n\t\t\"SearchPaths\"\n\t\t{\n"
                                   "\t\t\t\"game\" \"|gameinfo_path|.\"\n"
                                   "\t\t}\n\t}\n}\n";
}

class OldTreeCaseTest : public ImportLibTest
{
};

TEST_F(OldTreeCaseTest, AGameFolderInAnotherCaseFindsItsContentFolder)
{
	MakeFile("q1/game/brix/gameinfo.txt", kOldTreeCaseGameInfo);
	MakeFile("q1/content/brix/materialsrc/a.tga", "x");
	for (const char* given : {"q1/game/brix", "q1/GAME/brix", "Q1/Game/Brix"})
	{
		SCOPED_TRACE(given);
		ClearAllPaths();
		ResetImportSettings();
		WarningCapture capture;
		ASSERT_TRUE(AddImportSearchPathsFromQuarn1GameInfo(P(given).c_str(), nullptr));
		EXPECT_EQ(Z_stricmp_fast(GetImportContentDir(), P("q1/content/brix/").c_str()), 0) << GetImportContentDir();
		EXPECT_FALSE(capture.Contains("Failed to map from")) << capture.All();
	}
}
