#include "implib_test_env.h"

#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/nameremaptable.h>

#include <plinth0/keyvalues.h>

#include <string>

using namespace implibtest;

namespace oldtreebookkeepingtest
{
// The importer's bookkeeping files (converted-file caches, list files, name remap tables) are written to the export
// content folder; when that folder lies inside an old tree they are not written, and each refusal is named.
class OldTreeBookkeepingTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		FreeNameRemapTables();
		AddPath("old/game/mod", "IMPORT_GAME");
		AddPath("old/content/mod", "IMPORT_CONTENT");
	}
	void TearDown() override
	{
		FreeNameRemapTables();
		ImportLibTest::TearDown();
	}
	// Writes one cache, one list file and the name remap tables with EXPORT_CONTENT at exportFolder.
	void WriteBookkeeping(const std::string& exportFolder, std::string& warnings)
	{
		ClearAllPaths();
		AddPath("old/game/mod", "IMPORT_GAME");
		AddPath("old/content/mod", "IMPORT_CONTENT");
		AddPath(exportFolder, "EXPORT_CONTENT");
		WarningCapture capture;
		CImportedFileCache cache("convertedtesttemp.txt", false);
		cache.AddFile("c:/old/a.txt");
		cache.SaveCacheFile("quarn1fullpath");
		KeyValues* list = new KeyValues("list");
		list->SetString("file", "a.ztf");
		SaveListFile(list, "listtemp.txt");
		list->deleteThis();
		ASSERT_TRUE(LoadNameRemapTables(nullptr));
		AddRemapEntry("zpcf", "fire", "particles/fire.zpcf", false);
		AddRemapEntry("zpcf", "axe", "particles/econ/items/axe/axe.zpcf", false);
		WriteNameRemapTables();
		FreeNameRemapTables();
		warnings = capture.m_Text;
	}
};

TEST_F(OldTreeBookkeepingTest, NothingIsWrittenIntoAnOldTree)
{
	const char* const files[] = {"convertedtesttemp.txt", "listtemp.txt", "quarn1import_name_remap_table.txt",
	                             "quarn1import_econitems_name_remap_table.txt"};
	const struct
	{
		const char* m_pName;
		const char* m_pExportFolder;
		bool m_bWritten;
	} cases[] = {
	    {"export folder of its own", "new/content/mod_imported", true},
	    {"export folder in the old game tree", "old/game/mod/imported", false},
	    {"export folder in the old content tree", "old/content/mod/imported", false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		std::string warnings;
		WriteBookkeeping(c.m_pExportFolder, warnings);
		for (const char* file : files)
		{
			const std::string path = P(std::string(c.m_pExportFolder) + "/" + file);
			EXPECT_EQ(PathExists(path), c.m_bWritten) << file;
			EXPECT_EQ(warnings.find("Not writing " + path + ": it lies in a quarn 1 tree\n") != std::string::npos,
			          !c.m_bWritten)
			    << warnings;
		}
	}
}
} // namespace oldtreebookkeepingtest
