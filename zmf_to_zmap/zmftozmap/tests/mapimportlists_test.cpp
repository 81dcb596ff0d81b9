// The map import lists, the map-name rule of referenced maps with its refusals, and the 3D skybox test.
#include "zmftozmaptestsupport.h"

#include <zmftozmap/mapimportlists.h>

namespace
{
// Checks three decisions taken from a map's name: whether an import list names it, which old and
// new path it gets, and whether it counts as a 3D skybox. The tests write list files and old maps
// into the test tree, then compare the answers and the logged lines. UseOldMod switches the old
// mod, because lists match only for brix and brix also changes the folder of converted instances.
const char* const kZmfListsFile = "import_scripts/test_list.txt";

struct ZmfListCase_t
{
	const char* m_pText;
	bool m_bListed;
};

struct ZmfMapPathCase_t
{
	const char* m_pFile;
	bool m_bBrix;
	const char* m_pOldPath; // null: refused
	const char* m_pNewPath;
};

// The old path keeps its case, while the new one is lower case and ends in .zmap. Only brix turns
// instances/ into prefabs/. A dot in a folder name is no extension, so "a.b/c" gains .zmap at its
// end. Paths that climb out of maps/, name a drive or a server, or end at ".." are refused.
const ZmfMapPathCase_t kZmfMapPathCases[] = {
	{"/instances\\Door.zmf", true, "maps/instances/Door.zmf", "maps/prefabs/door.zmap"},
	{"/instances\\Door.zmf", false, "maps/instances/Door.zmf", "maps/instances/door.zmap"},
	{"maps/Lift.ZMF", true, "maps/Lift.ZMF", "maps/lift.zmap"},
	{"  sub/noext", false, "maps/sub/noext", "maps/sub/noext.zmap"},
	{"a.b/c", false, "maps/a.b/c", "maps/a.b/c.zmap"},
	{"../outside.zmf", true, nullptr, nullptr},
	{"instances/../../outside.zmf", true, nullptr, nullptr},
	{"instances\\..\\..\\outside.zmf", true, nullptr, nullptr},
	{"C:\\maps\\x.zmf", true, nullptr, nullptr},
	{"//server/share/x.zmf", true, nullptr, nullptr},
	{"maps/..", true, nullptr, nullptr},
};
} // namespace

TEST_F(ZmfConverterTest, ImportListsMatchContainedLinesIgnoringCase)
{
	// The text mixes indents, blank lines, both line endings and a last line without one. A blank
	// line taken as an entry would be contained in every name, and the false cases below would
	// then fail.
	m_pTree->Write("q2/game/newmod/" + std::string(kZmfListsFile),
		"// comment line\n\n   \tmaps/Excluded_\n// another comment\n  skybox/sky\r\nlast");
	const ZmfListCase_t cases[] = {
		{"maps/excluded_one.zmf", true},
		{"MAPS/EXCLUDED_TWO.ZMF", true},
		{"maps/skybox/sky_island.zmf", true},
		{"maps/the_last_one.zmf", true},
		{"maps/comment line.zmf", false},
		{"maps/another.zmf", false},
		{"", false},
	};
	for (const ZmfListCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pText);
		EXPECT_EQ(IsListedInMapImportList(c.m_pText, kZmfListsFile), c.m_bListed);
	}
	EXPECT_FALSE(IsListedInMapImportList("maps/excluded_one.zmf", "import_scripts/missing.txt"));
	// For an old mod that is not brix no list matches.
	UseOldMod("othermod");
	EXPECT_FALSE(IsListedInMapImportList("maps/excluded_one.zmf", kZmfListsFile));
}

TEST_F(ZmfConverterTest, ExcludedMapsAreLoggedInYellow)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_zmfexclusionlist.txt", "test_\n");
	EXPECT_TRUE(IsExcludedMapFile("maps/test_arena.zmf"));
	EXPECT_FALSE(IsExcludedMapFile("maps/arena.zmf"));
	std::vector<testsupport::LoggedLine_t> skipped;
	for (const testsupport::LoggedLine_t& line : m_pLog->m_Lines)
	{
		// rfind with position 0 matches only at the start of the text, so this keeps the lines
		// that begin with "Skipping".
		if (line.m_Text.rfind("Skipping", 0) == 0)
			skipped.push_back(line);
	}
	ASSERT_EQ(skipped.size(), 1u);
	EXPECT_EQ(skipped[0].m_Text, "Skipping disallowed ZMF: maps/test_arena.zmf\n");
	EXPECT_EQ(skipped[0].m_Color, Color(255, 255, 0, 255));
	EXPECT_EQ(skipped[0].m_ChannelID, LOG_ZMFTOZMAP);
	EXPECT_EQ(skipped[0].m_Severity, LS_MESSAGE);
}

TEST_F(ZmfConverterTest, ConvertedMapPathsStayInTheMapsFolder)
{
	for (const ZmfMapPathCase_t& c : kZmfMapPathCases)
	{
		SCOPED_TRACE(c.m_pFile);
		UseOldMod(c.m_bBrix ? "brix" : "othermod");
		// Both outputs start filled, so a refused path has to empty them and not just leave them
		// alone.
		CUtlString oldPath("x"), newPath("y");
		const bool converted = GetConvertedMapPath(c.m_pFile, &oldPath, &newPath);
		EXPECT_EQ(converted, c.m_pOldPath != nullptr);
		EXPECT_STREQ(oldPath.Get(), c.m_pOldPath ? c.m_pOldPath : "");
		EXPECT_STREQ(newPath.Get(), c.m_pNewPath ? c.m_pNewPath : "");
	}
}

TEST_F(ZmfConverterTest, SkyboxMapsNeedBrixTheSwitchTheListAndASkyCamera)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_zmfskyboxlist.txt", "skybox/\n");
	// Each of the next three maps differs in one condition: island is listed and has the camera,
	// empty is listed without a camera, and plain has a camera but is not listed.
	WriteOldContentFile("maps/skybox/island.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));
	WriteOldContentFile("maps/skybox/empty.zmf", ZmfMapText("", ZmfEntityText("info_target")));
	WriteOldContentFile("maps/plain.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));

	SetImportBlock("\"fixup3DSkybox\" \"1\"");
	CZMFtoZMAP converter;
	EXPECT_TRUE(converter.Is3DSkyboxMap("skybox/island.zmf", nullptr));
	EXPECT_NE(Logged().find("Found 3D Skybox reference ZMF: skybox/island.zmf, adding skybox_reference to main map "
							"and fixing up.\n"),
		std::string::npos);
	EXPECT_FALSE(converter.Is3DSkyboxMap("skybox/empty.zmf", nullptr));
	EXPECT_FALSE(converter.Is3DSkyboxMap("plain.zmf", nullptr));
	EXPECT_FALSE(converter.Is3DSkyboxMap("skybox/missing.zmf", nullptr));
	EXPECT_NE(Logged().find("RelativePathToFullPath failed for maps/skybox/missing.zmf\n"), std::string::npos);

	CZMFtoZMAP switchedOff;
	// The import block still says 1 here, so the refusal comes from the converter's own flag.
	switchedOff.m_bFixup3DSkybox = false;
	EXPECT_FALSE(switchedOff.Is3DSkyboxMap("skybox/island.zmf", nullptr));

	UseOldMod("othermod");
	// The map is written again for the other mod, so that a missing file cannot be the reason for
	// the refusal.
	WriteOldContentFile("maps/skybox/island.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));
	EXPECT_FALSE(converter.Is3DSkyboxMap("skybox/island.zmf", nullptr));
}
