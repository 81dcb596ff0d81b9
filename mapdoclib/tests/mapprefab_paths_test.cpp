// The text rules of prefab target map paths: the stored form, the check before a load, the compile key naming the
// map, and the entity-name prefix of a collapse.
#include "mapfiletestsupport.h"

#include <mapdoclib/instances/mapprefabpaths.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct TextCase_t
{
	const char* m_pszInput;
	const char* m_pszExpected;
};

TEST(MapPrefabPaths, NormalisedPathsHaveForwardSlashesNoLeadingSlashAndNoBlanksAtTheEnds)
{
	const TextCase_t cases[] = {
		{"maps/a.zmap", "maps/a.zmap"},
		{"maps\\dungeon\\room.zmap", "maps/dungeon/room.zmap"},
		{"//maps/a.zmap", "maps/a.zmap"},
		{"\\maps\\a.zmap", "maps/a.zmap"},
		{" \tmaps/a.zmap\r\n", "maps/a.zmap"},
		// Slashes go first, then blanks: a blank after the slash is trimmed too.
		{"/ maps/a.zmap", "maps/a.zmap"},
		{"maps/my room.zmap", "maps/my room.zmap"},
		{"", ""},
		{"///", ""},
		{"  ", ""},
	};
	for (const TextCase_t& c : cases)
		EXPECT_STREQ(NormalizePrefabMapPath(c.m_pszInput).Get(), c.m_pszExpected) << '"' << c.m_pszInput << '"';
	EXPECT_STREQ(NormalizePrefabMapPath(nullptr).Get(), "");
}

TEST(MapPrefabPaths, OnlyRelativePathsInsideTheTreeMayBeLoaded)
{
	const struct
	{
		const char* m_pszPath;
		bool m_bLoadable;
	} cases[] = {
		{"maps/a.zmap", true},
		{"maps/sub/a.zmap", true},
		{"maps/..a.zmap", true},
		{"maps/a..zmap", true},
		{"maps/.../a.zmap", true},
		{"", false},
		{"/etc/a.zmap", false},
		{"\\server\\share\\a.zmap", false},
		{"c:/maps/a.zmap", false},
		{"C:a.zmap", false},
		{"..", false},
		{"../a.zmap", false},
		{"maps/../../a.zmap", false},
		{"maps\\..\\..\\a.zmap", false},
		{"maps/sub/..", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(IsLoadablePrefabMapPath(c.m_pszPath), c.m_bLoadable) << '"' << c.m_pszPath << '"';
	EXPECT_FALSE(IsLoadablePrefabMapPath(nullptr));
}

TEST(MapPrefabPaths, TargetMapNameDropsTheMapsFolderAndTheExtension)
{
	const TextCase_t cases[] = {
		{"maps/dungeon/room.zmap", "dungeon/room"},
		{"/maps/a.zmap", "a"},
		{"other/b.zmap", "other/b"},
		{"maps\\dungeon\\room.zmap", "dungeon/room"},
		{"\\maps\\a.zmap", "a"},
		{"other\\b.zmap", "other/b"},
		// Only the last component loses its extension.
		{"maps/v1.2/room", "v1.2/room"},
		{"maps/v1.2/room.zmap", "v1.2/room"},
		{"mapsx/a.zmap", "mapsx/a"},
		{"", ""},
	};
	for (const TextCase_t& c : cases)
		EXPECT_STREQ(MakePrefabTargetMapName(c.m_pszInput).Get(), c.m_pszExpected) << '"' << c.m_pszInput << '"';
}

TEST(MapPrefabPaths, FileNamePartIsWhatFollowsTheLastSlashOfEitherKind)
{
	EXPECT_STREQ(GetPrefabMapFileName("maps/dungeon/room.zmap"), "room.zmap");
	EXPECT_STREQ(GetPrefabMapFileName("maps\\dungeon\\room.zmap"), "room.zmap");
	EXPECT_STREQ(GetPrefabMapFileName("room.zmap"), "room.zmap");
	EXPECT_STREQ(GetPrefabMapFileName("maps/"), "");
	EXPECT_STREQ(GetPrefabMapFileName(nullptr), "");
}

TEST(MapPrefabPaths, FixupPrefixComesFromTheTargetNameOrTheUniqueIdAfterTheHandedDownPrefix)
{
	const int ids7[] = {3, 7};
	const struct
	{
		const char* m_pszHandedDown;
		bool m_bFixup;
		bool m_bUseTargetName;
		const char* m_pszTargetName;
		int m_nIdCount;
		const char* m_pszExpected;
	} cases[] = {
		{"outer_", true, false, "", 2, "outer_7_"},
		{"", true, false, "door", 2, "7_"},
		{"outer_", true, true, "door", 2, "door_"},
		// An empty target name falls back to the id even when asked for the target name.
		{"outer_", true, true, "", 2, "outer_7_"},
		{"", false, false, "", 2, ""},
		{"outer_", false, true, "door", 2, "outer_"},
		{"outer_", true, false, "", 0, "outer_"},
	};
	for (const auto& c : cases)
	{
		EXPECT_STREQ(MakePrefabFixupPrefix(c.m_pszHandedDown, c.m_bFixup, c.m_bUseTargetName, c.m_pszTargetName, ids7,
						 c.m_nIdCount)
						 .Get(),
			c.m_pszExpected)
			<< c.m_pszHandedDown << " " << c.m_bFixup << c.m_bUseTargetName << " " << c.m_pszTargetName;
	}
}

class MapPrefabContentPathTest : public MapFileTest
{
protected:
	void SetUp() override
	{
		MapFileTest::SetUp();
		g_pFullFileSystem->AddSearchPath(m_Folder.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
	}
	void TearDown() override
	{
		g_pFullFileSystem->RemoveSearchPath(m_Folder.c_str(), "CONTENT");
		MapFileTest::TearDown();
	}
};

TEST_F(MapPrefabContentPathTest, FullPathsInsideTheContentTreeBecomeRelativeAndOthersAreKept)
{
	WriteFile("inside.zmap", "x");
	EXPECT_STREQ(MakeStoredPrefabMapPath((m_Folder + "/inside.zmap").c_str()).Get(), "inside.zmap");
	// A relative path cannot be converted: the conversion's empty output must not replace it.
	EXPECT_STREQ(MakeStoredPrefabMapPath("maps\\a.zmap").Get(), "maps/a.zmap");
	// Outside the tree an absolute path stays absolute for the load check, and loses the slash in the stored form.
	EXPECT_STREQ(MakePrefabMapPathContentRelative("/elsewhere/b.zmap").Get(), "/elsewhere/b.zmap");
	EXPECT_FALSE(IsLoadablePrefabMapPath(MakePrefabMapPathContentRelative("/elsewhere/b.zmap").Get()));
	EXPECT_STREQ(MakeStoredPrefabMapPath("/elsewhere/b.zmap").Get(), "elsewhere/b.zmap");
}
} // namespace
