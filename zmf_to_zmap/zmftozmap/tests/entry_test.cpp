// One map's conversion from its old file to the written map: the editor configuration, the written document, failed
// reads and writes, and the maps of prefabs.
#include "zmftozmaptestsupport.h"

#include <zmftozmap/prefabmaps.h>

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <testsupport/filebytes.h>

#include <sys/stat.h>

namespace
{
// The editor library is configured once per process; without an application its configuration fails, and the
// conversions after it go ahead, which is what these tests need.
void ZmfEntryEnsureConfigured()
{
	if (!GetEditorOptions().IsConfigured())
	{
		CUtlString error;
		GetEditorOptions().Configure(nullptr, &error);
	}
}
} // namespace

TEST_F(ZmfConverterTest, ConfigurationFailureFailsTheMapAndWritesNothing)
{
	const std::string style = GTEST_FLAG_GET(death_test_style);
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// A fresh process: the editor library is not configured yet there.
	const std::string oldPath = WriteOldContentFile("maps/config.zmf", ZmfMapText(""));
	const std::string newPath = NewContentPath("maps/config.zmap");
	EXPECT_EXIT(
		{
			CZMFtoZMAP converter;
			const bool converted = converter.ConvertZMFtoZMAP(oldPath.c_str(), newPath.c_str(), false);
			bool logged = false;
			for (const testsupport::LoggedLine_t& line : m_pLog->m_Lines)
			{
				logged |= line.m_Severity == LS_ERROR && line.m_ChannelID == LOG_ZMFTOZMAP;
			}
			const bool refused = !converted && logged && !std::filesystem::exists(newPath);
			// The exit skips the fixture's tear-down: the child's own scratch tree goes here.
			m_pTree.reset();
			std::exit(refused ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
	GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(ZmfConverterTest, ConvertedMapIsWrittenAndHandsBackItsReferences)
{
	ZmfEntryEnsureConfigured();
	InstallFixtureMod();
	const std::string text = ZmfMapText("",
		ZmfEntityText("func_instance", "\t\"file\" \"instances/lift.zmf\"\n\t\"replace01\" \"$color 255 188 0\"\n"));
	const std::string oldPath = WriteOldContentFile("maps/Arena.zmf", text);
	const std::string newPath = NewContentPath("maps/arena.zmap");
	CZMFtoZMAP converter;
	CUtlVector<CUtlString> referenced;
	ASSERT_TRUE(converter.ConvertZMFtoZMAP(oldPath.c_str(), newPath.c_str(), false, &referenced));
	ASSERT_EQ(referenced.Count(), 1);
	EXPECT_STREQ(referenced[0].Get(), "maps/instances/lift.zmf");
	EXPECT_STREQ(g_CurrentMapName.Get(), "");
	EXPECT_EQ(converter.m_pDoc, nullptr);

	CMapDoc loaded(nullptr, 3, 0);
	ASSERT_TRUE(loaded.LoadMap(newPath.c_str()));
	const std::vector<CMapNode*> top = ZmfChildren(loaded.GetWorld());
	ASSERT_EQ(top.size(), 2u); // and the post-processing volume
	CMapPrefab* prefab = dynamic_cast<CMapPrefab*>(top[0]);
	ASSERT_NE(prefab, nullptr);
	EXPECT_STREQ(prefab->GetTargetMapPath(), "maps/prefabs/lift.zmap");
	EXPECT_STREQ(prefab->GetVariableOverride("color"), "255 188 0");
}

TEST_F(ZmfConverterTest, FailedReadsAndWritesFailTheMap)
{
	ZmfEntryEnsureConfigured();
	InstallFixtureMod();
	CZMFtoZMAP converter;
	const std::string missingNew = NewContentPath("maps/missing.zmap");
	EXPECT_FALSE(converter.ConvertZMFtoZMAP((m_OldContent + "/maps/missing.zmf").c_str(), missingNew.c_str(), false));
	EXPECT_FALSE(std::filesystem::exists(missingNew));

	const std::string oldPath = WriteOldContentFile("maps/locked.zmf", ZmfMapText(""));
	const std::string lockedNew = NewContentPath("maps/locked.zmap");
	testsupport::WriteFileBytes(lockedNew, "old");
	::chmod(lockedNew.c_str(), 0444);
	EXPECT_FALSE(converter.ConvertZMFtoZMAP(oldPath.c_str(), lockedNew.c_str(), false));
	EXPECT_NE(Logged().find("Failed to write map document to specified file: " + lockedNew + "\n"),
		std::string::npos);
	::chmod(lockedNew.c_str(), 0644);
}

TEST_F(ZmfConverterTest, MapOfPrefabsHoldsOnePrefabPerMapFile)
{
	CUtlVector<CUtlString> files;
	files.AddToTail(CUtlString("maps/prefabs/arena/arena_environment_prefab.zmap"));
	files.AddToTail(CUtlString("maps/prefabs/arena/arena_gameplay.zmap"));
	const std::string path = NewContentPath("maps/arena_top.zmap");
	ASSERT_TRUE(WriteMapOfPrefabs("arena.zmf", path.c_str(), files, true, 0));
	GetMapFileManager().RemoveAllOpenFiles();
	// A map of prefabs is written as text, where the converted maps are binary.
	EXPECT_EQ(testsupport::ReadFileBytes(path).rfind("<!-- dmx encoding keyvalues2 ", 0), 0u);
	{
		CMapDoc loaded(nullptr, 3, 0);
		ASSERT_TRUE(loaded.LoadMap(path.c_str()));
		const std::vector<CMapNode*> top = ZmfChildren(loaded.GetWorld());
		ASSERT_EQ(top.size(), 2u);
		CMapPrefab* second = dynamic_cast<CMapPrefab*>(top[1]);
		ASSERT_NE(second, nullptr);
		EXPECT_STREQ(second->GetTargetMapPath(), "maps/prefabs/arena/arena_gameplay.zmap");
		EXPECT_FALSE(second->GetFixupEntityNames());
		CSelectionSetManager* manager = loaded.GetRootElement()->GetSelectionSetManager();
		EXPECT_NE(manager->FindSelectionSet("arena_gameplay", nullptr), nullptr);
		EXPECT_NE(manager->FindSelectionSet("arena_environment_prefab", nullptr), nullptr);
	}
	GetMapFileManager().RemoveAllOpenFiles();

	CUtlVector<CUtlString> none;
	const std::string emptyPath = NewContentPath("maps/empty_top.zmap");
	ASSERT_TRUE(WriteMapOfPrefabs("empty.zmf", emptyPath.c_str(), none, false, 0));
	CMapDoc empty(nullptr, 3, 0);
	ASSERT_TRUE(empty.LoadMap(emptyPath.c_str()));
	EXPECT_EQ(empty.GetWorld()->GetChildCount(), 0);
}
