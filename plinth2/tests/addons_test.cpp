/*
 * Checks how addons are mounted, counted, listed and unmounted, and how their info text is parsed.
 * The fixture writes a small game tree to a scratch root and initialises a fresh dictionary on it
 * for each of its tests; most of these compare the search path strings before, during and after a
 * mount. Mounting and unmounting need a SetAllowAddonChanges(true) first, and the tests pair it
 * with a closing false. The parser tests need no fixture: they feed text straight to
 * ParseAddonInfoText and inspect the resulting table.
 */
#include <plinth2/plinth2appsystemdict.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plinth2testsupport.h"

using plinth2test::CapturedLog;
using plinth2test::ScratchRoot;
using plinth2test::SetCommandLine;

namespace
{
// Gives the search path as one string, with entries separated by semicolons. A missing file system
// and a failed lookup both give an empty string, so two failed lookups would compare equal.
std::string AddonSearchPath(const char* pathID)
{
	CBufferString out;
	if (!g_pFullFileSystem || !g_pFullFileSystem->GetSearchPath(pathID, false, &out))
		return "";
	return out.Get();
}

// Copies the dictionary's list, in its own order, into standard containers that the test macros
// can compare and print.
std::vector<std::string> MountedAddons(CPlinth2AppSystemDict& dict)
{
	CUtlVector<CUtlString> list;
	dict.GetMountedAddonList(&list);
	std::vector<std::string> out;
	for (int i = 0; i < list.Count(); ++i)
		out.push_back(list[i].Get());
	return out;
}

// The test framework builds a new fixture object for each test, so mount counts and written files
// do not carry over through its members. m_Root is declared before m_Dict, so the dictionary is
// destroyed first, while the scratch root object still exists.
class AddonTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_Root.UseGameDirectories({"game"});
		// The expected paths in the tests follow from these two entries: the mod is in mymod and
		// its addons are in mymod_addons.
		m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { AllowAddonDependencies 1 SearchPaths {\n"
		                                       "  game mymod\n"
		                                       "  addonroot mymod_addons\n"
		                                       "} } }");
		// The two info files use different syntaxes on purpose of coverage: main is KeyValues3
		// text and dep1 is KeyValues text with a root name. Their titles are read back in
		// different tests.
		m_Root.Write("game/mymod_addons/main/addoninfo.txt", "{ title = \"Main\" Dependencies = [ \"dep1\" ] }");
		m_Root.Write("game/mymod_addons/dep1/addoninfo.txt", "AddonInfo { title \"Dependency\" }");
		// solo gets no addoninfo.txt, which makes it the addon with neither info nor dependencies.
		m_Root.MakeDir("game/mymod_addons/solo");
		m_Root.MakeDir("content/mymod");
		// Of the addons, main alone has a content folder, so mounting it with dep1 adds just one
		// entry to "CONTENT".
		m_Root.MakeDir("content/mymod_addons/main");
		// There is no folder called packed, so this addon can be found through its pack file
		// alone.
		m_Root.Write("game/mymod_addons/zpks/packed.zpk", "not a real pack");
		SetCommandLine({"-game", "mymod"});
		ASSERT_TRUE(m_Dict.Init());
		g = m_Root.Game();
		content = m_Root.Path("content");
	}
	// The command line is set through a free function and is not part of the fixture, so it is
	// cleared here to keep one test's switches out of the next.
	void TearDown() override { SetCommandLine({}); }

	ScratchRoot m_Root;
	CPlinth2AppSystemDict m_Dict;
	// The game root without a trailing slash; the expected strings add "/mymod/" and the like
	// themselves.
	std::string g;
	std::string content;
};
} // namespace

// Follows one addon through the counts 0, 1, 2, 1, 0. The paths change just at the steps from 0 to
// 1 and from 1 to 0, and the last step must restore all three search paths exactly.
TEST_F(AddonTest, MountingTwiceCountsAndAddsThePathsOnceUntilTheLastUnmount)
{
	const std::string gameBefore = AddonSearchPath("GAME");
	const std::string writeBefore = AddonSearchPath("DEFAULT_WRITE_PATH");
	const std::string contentBefore = AddonSearchPath("CONTENT");
	// Comparing one starting value with a literal shows that the helper reads real paths; the
	// later before-and-after comparisons could otherwise pass on empty strings.
	EXPECT_EQ(gameBefore, g + "/mymod/;" + g + "/core/");

	m_Dict.SetAllowAddonChanges(true);
	EXPECT_TRUE(m_Dict.MountAddon("main"));
	const std::string gameMounted = AddonSearchPath("GAME");
	// The addon comes before its dependency, and both before the mod.
	EXPECT_EQ(gameMounted, g + "/mymod_addons/main/;" + g + "/mymod_addons/dep1/;" + gameBefore);
	// The dependency is absent here although it is on "GAME": its files can be read, but the write
	// path gains the mounted addon alone.
	EXPECT_EQ(AddonSearchPath("DEFAULT_WRITE_PATH"), g + "/mymod_addons/main/;" + writeBefore);
	EXPECT_EQ(AddonSearchPath("CONTENT"), content + "/mymod_addons/main/;" + contentBefore);
	EXPECT_EQ(m_Dict.GetAddonMountCount("main"), 1);
	ASSERT_NE(m_Dict.FindAddonInfo("main"), nullptr);
	EXPECT_STREQ(const_cast<KeyValues3*>(m_Dict.FindAddonInfo("main"))->FindMemberNoHint("title")->GetString(), "Main");

	// The other letter case must reach the same entry: the count goes to 2, and the list still
	// holds the single name "main".
	EXPECT_TRUE(m_Dict.MountAddon("MAIN"));
	EXPECT_EQ(AddonSearchPath("GAME"), gameMounted);
	EXPECT_EQ(m_Dict.GetAddonMountCount("main"), 2);
	EXPECT_EQ(MountedAddons(m_Dict), std::vector<std::string>{"main"});

	EXPECT_TRUE(m_Dict.UnmountAddon("main"));
	EXPECT_EQ(m_Dict.GetAddonMountCount("main"), 1);
	EXPECT_EQ(AddonSearchPath("GAME"), gameMounted);

	EXPECT_TRUE(m_Dict.UnmountAddon("main"));
	EXPECT_EQ(m_Dict.GetAddonMountCount("main"), 0);
	EXPECT_EQ(AddonSearchPath("GAME"), gameBefore);
	EXPECT_EQ(AddonSearchPath("DEFAULT_WRITE_PATH"), writeBefore);
	EXPECT_EQ(AddonSearchPath("CONTENT"), contentBefore);
	EXPECT_TRUE(MountedAddons(m_Dict).empty());
	// The stored info goes with the last unmount, so a pointer obtained from FindAddonInfo must
	// not be kept past it.
	EXPECT_EQ(m_Dict.FindAddonInfo("main"), nullptr);

	// A further unmount of an unmounted addon changes nothing.
	EXPECT_FALSE(m_Dict.UnmountAddon("main"));
	EXPECT_EQ(m_Dict.GetAddonMountCount("main"), 0);
	m_Dict.SetAllowAddonChanges(false);
}

// solo is mounted twice but listed once. It comes before main in the list, while on "GAME" main,
// mounted later, stands in front of solo.
TEST_F(AddonTest, MountedAddonsAreListedInNameOrderAndCountedOncePerName)
{
	m_Dict.SetAllowAddonChanges(true);
	ASSERT_TRUE(m_Dict.MountAddon("solo"));
	// The false argument leaves the dependencies out: dep1 is named in main's info but must not
	// show up on "GAME" below.
	ASSERT_TRUE(m_Dict.MountAddon("main", false));
	ASSERT_TRUE(m_Dict.MountAddon("solo"));
	EXPECT_EQ(MountedAddons(m_Dict), (std::vector<std::string>{"solo", "main"}));
	const char* names[4] = {};
	EXPECT_EQ(m_Dict.GetMountedAddons(names, 4), 2);
	EXPECT_STREQ(names[0], "solo");
	EXPECT_STREQ(names[1], "main");
	// The result is capped by the capacity passed in: two addons are mounted, but room for one
	// name gives 1.
	EXPECT_EQ(m_Dict.GetMountedAddons(names, 1), 1);
	// Without dependencies only the addon itself is in front.
	EXPECT_EQ(AddonSearchPath("GAME"), g + "/mymod_addons/main/;" + g + "/mymod_addons/solo/;" + g + "/mymod/;" + g + "/core/");
	// solo's folder is empty, so the file found here has to be main's.
	EXPECT_TRUE(m_Dict.IsFileInAddon("addoninfo.txt"));
	m_Dict.SetAllowAddonChanges(false);
}

// MountAddon returns true even though nothing is added, so its result alone does not tell that an
// addon is on the search path. The log message and the unchanged "GAME" string show what happened.
TEST_F(AddonTest, APackOnlyAddonIsReportedAsUnreadableAndNotMounted)
{
	const std::string before = AddonSearchPath("GAME");
	m_Dict.SetAllowAddonChanges(true);
	CapturedLog log;
	EXPECT_TRUE(m_Dict.MountAddon("packed"));
	EXPECT_TRUE(log.Contains("Addon pack '" + g + "/mymod_addons/zpks/packed.zpk' cannot be read"));
	EXPECT_EQ(AddonSearchPath("GAME"), before);
	m_Dict.SetAllowAddonChanges(false);
}

// The refused mount must return false and leave the count at 0. The tools addon itself is matched
// without regard to letter case: "Solo" mounts solo, and the current addon is reported as "solo".
TEST_F(AddonTest, InToolsModeOnlyTheToolsAddonMounts)
{
	m_Dict.SetToolsAddon(true, "solo");
	m_Dict.SetAllowAddonChanges(true);
	CapturedLog log;
	EXPECT_FALSE(m_Dict.MountAddon("main"));
	EXPECT_TRUE(log.Contains("WARNING: You are trying to mount an addon (main) in tools mode that is different from "
	                         "the addon tools mode was launched with (solo).\n"));
	EXPECT_EQ(m_Dict.GetAddonMountCount("main"), 0);
	EXPECT_TRUE(m_Dict.MountAddon("Solo"));
	EXPECT_EQ(m_Dict.GetAddonMountCount("solo"), 1);
	EXPECT_STREQ(m_Dict.GetCurrentAddon(), "solo");
	m_Dict.SetAllowAddonChanges(false);
}

// EXPECT_EXIT runs each statement in a child process, so none of them changes the dictionary seen
// by the next. The third shows that permission is counted: a false without an earlier true is a
// mismatch and ends the process with code 1.
TEST_F(AddonTest, ChangesWithoutPermissionEndTheProcess)
{
	EXPECT_EXIT(m_Dict.MountAddon("main"), ::testing::ExitedWithCode(1),
	            "You are trying to mount addon 'main' but SetAllowAddonChanges is false");
	EXPECT_EXIT(m_Dict.UnmountAddon("main"), ::testing::ExitedWithCode(1),
	            "You are trying to unmount addon 'main', but SetAllowAddonChanges is false");
	EXPECT_EXIT(m_Dict.SetAllowAddonChanges(false), ::testing::ExitedWithCode(1),
	            "Mismatched CPlinth2AppSystemDict::SetAllowAddonChanges!!!");
}

TEST_F(AddonTest, AddonDirectoriesAndListsComeFromTheAddonRoots)
{
	CBufferString folder;
	EXPECT_TRUE(m_Dict.GetAddonsDirectory(&folder));
	EXPECT_STREQ(folder.Get(), (g + "/mymod_addons/").c_str());
	EXPECT_TRUE(m_Dict.GetAddonsContentDirectory(&folder));
	EXPECT_STREQ(folder.Get(), (content + "/mymod_addons/").c_str());

	// Pairs a flag combination with the exact list wanted. With both flags the packs come before
	// the folders, and with neither the list is empty. The pack is listed without its extension,
	// and the zpks folder, though it lies in the addon root, is not listed as an addon.
	struct Case
	{
		int m_nFlags;
		std::vector<std::string> m_Expected;
	};
	const Case cases[] = {
	    {ADDON_LIST_FOLDERS, {"dep1", "main", "solo"}},
	    {ADDON_LIST_PACKS, {"packed"}},
	    {ADDON_LIST_FOLDERS | ADDON_LIST_PACKS, {"packed", "dep1", "main", "solo"}},
	    {0, {}},
	};
	for (const Case& c : cases)
	{
		CUtlVector<CUtlString> list;
		m_Dict.GetAddonList(&list, c.m_nFlags);
		std::vector<std::string> names;
		for (int i = 0; i < list.Count(); ++i)
			names.push_back(list[i].Get());
		EXPECT_EQ(names, c.m_Expected) << c.m_nFlags;
	}
}

// Adds the sources from lowest to highest priority and leaves the lower ones in place, so each
// changed answer proves that the new source wins over those before it.
TEST_F(AddonTest, NumericAddonPathsResolveThroughTheSwitchThenTheResolverThenTheRoots)
{
	class CResolver final : public IAddonPathResolver
	{
	public:
		bool ResolveAddonPath(const char* addonName, CUtlString* outPath) override
		{
			outPath->Format("/resolved/%s", addonName);
			return true;
		}
	} resolver;

	// The folder is made after Init and must still be found. The answer has no trailing slash,
	// unlike the entries of a search path.
	m_Root.MakeDir("game/mymod_addons/12345");
	CUtlString path;
	m_Dict.GetAddonPath(&path, "12345");
	EXPECT_STREQ(path.Get(), (g + "/mymod_addons/12345").c_str());

	m_Dict.SetAddonPathResolver(&resolver);
	m_Dict.GetAddonPath(&path, "12345");
	EXPECT_STREQ(path.Get(), "/resolved/12345");

	// The switch takes effect without another Init, so it is looked up when the path is requested.
	// The resolver is still installed here and must lose to it.
	SetCommandLine({"-game", "mymod", "-addonpath", "/from/switch"});
	m_Dict.GetAddonPath(&path, "12345");
	EXPECT_STREQ(path.Get(), "/from/switch");
	// The resolver is local to this test body while the dictionary belongs to the fixture and
	// outlives it, so the pointer is cleared before the object goes away.
	m_Dict.SetAddonPathResolver(nullptr);
}

// No permission is given beforehand, yet the read must succeed. Path, mount count and permission
// count are all checked afterwards, so nothing done along the way may remain.
TEST_F(AddonTest, AddonInfoIsReadForAnUnmountedAddonWithoutLeavingItMounted)
{
	const std::string before = AddonSearchPath("GAME");
	KeyValues3 info;
	EXPECT_TRUE(m_Dict.GetAddonInfo(&info, "dep1"));
	ASSERT_NE(info.FindMemberNoHint("title"), nullptr);
	EXPECT_STREQ(info.FindMemberNoHint("title")->GetString(), "Dependency");
	EXPECT_EQ(AddonSearchPath("GAME"), before);
	EXPECT_EQ(m_Dict.GetAddonMountCount("dep1"), 0);
	EXPECT_EQ(m_Dict.GetAllowAddonChangesCount(), 0);
}

// Covers the whole translation of one text: plain members stay, the space-separated map list
// becomes an array, and each table at the top level becomes an entry of "map_options" that carries
// its old name as "map".
TEST(AddonInfoTextTest, KeyValuesTextBecomesMapListsAndMapOptions)
{
	KeyValues3 info(KV3_TYPE_TABLE);
	ASSERT_TRUE(ParseAddonInfoText(&info,
	                               "\"AddonInfo\"\n{\n"
	                               "\t\"title\" \"Thing\"\n"
	                               "\t\"maps\" \"map_a map_b  map_c\"\n"
	                               "\t\"first\" { \"x\" \"1\" }\n"
	                               "\t\"second\" { \"y\" \"two\" }\n"
	                               "}\n",
	                               "addoninfo.txt"));
	// Neither the root's name nor the moved tables may remain as members of the result.
	EXPECT_EQ(info.FindMemberNoHint("_root_keyname"), nullptr);
	EXPECT_EQ(info.FindMemberNoHint("first"), nullptr);
	EXPECT_EQ(info.FindMemberNoHint("second"), nullptr);
	ASSERT_NE(info.FindMemberNoHint("title"), nullptr);
	EXPECT_STREQ(info.FindMemberNoHint("title")->GetString(), "Thing");

	KeyValues3* maps = info.FindMemberNoHint("maps");
	ASSERT_NE(maps, nullptr);
	ASSERT_TRUE(maps->IsArray());
	// Two spaces stand before map_c in the text; a run of spaces must not produce an empty name,
	// so the count is 3 and not 4.
	ASSERT_EQ(maps->GetArrayElementCount(), 3);
	EXPECT_STREQ(maps->GetArrayElement(0)->GetString(), "map_a");
	EXPECT_STREQ(maps->GetArrayElement(1)->GetString(), "map_b");
	EXPECT_STREQ(maps->GetArrayElement(2)->GetString(), "map_c");

	// Tables are moved last to first.
	KeyValues3* options = info.FindMemberNoHint("map_options");
	ASSERT_NE(options, nullptr);
	ASSERT_EQ(options->GetArrayElementCount(), 2);
	KeyValues3* secondOption = options->GetArrayElement(0);
	KeyValues3* firstOption = options->GetArrayElement(1);
	EXPECT_STREQ(secondOption->FindMemberNoHint("map")->GetString(), "second");
	EXPECT_STREQ(secondOption->FindMemberNoHint("y")->GetString(), "two");
	EXPECT_STREQ(firstOption->FindMemberNoHint("map")->GetString(), "first");
	EXPECT_EQ(firstOption->FindMemberNoHint("x")->GetInt(), 1);
}

// The text's own "map_options" (one table, or a repeated key read as an array) keeps its entries when the other
// tables join it: making room for them must not empty it.
TEST(AddonInfoTextTest, TheTextsOwnMapOptionsKeepTheirEntriesWhenOtherTablesJoinThem)
{
	struct Case_t
	{
		const char* m_pszOwnOptions;
		std::vector<std::string> m_ExpectedMaps; // "map" of each entry in order, "-" for an entry without one
	};
	// The first case has one table, the second the same key twice. Entries from the text keep
	// their order at the front, and the other tables follow last to first, giving own, second,
	// first in the first case.
	const Case_t cases[] = {
	    {"\t\"map_options\" { \"map\" \"own\" \"x\" \"1\" }\n", {"own", "second", "first"}},
	    {"\t\"map_options\" { \"map\" \"own_a\" }\n\t\"map_options\" { \"map\" \"own_b\" }\n",
	     {"own_a", "own_b", "second", "first"}},
	};
	for (const Case_t& c : cases)
	{
		CUtlString text;
		text.Format("\"AddonInfo\"\n{\n%s\t\"first\" { \"a\" \"1\" }\n\t\"second\" { \"b\" \"2\" }\n}\n",
		            c.m_pszOwnOptions);
		KeyValues3 info(KV3_TYPE_TABLE);
		ASSERT_TRUE(ParseAddonInfoText(&info, text.Get(), "addoninfo.txt")) << c.m_pszOwnOptions;
		KeyValues3* options = info.FindMemberNoHint("map_options");
		ASSERT_NE(options, nullptr) << c.m_pszOwnOptions;
		ASSERT_TRUE(options->IsArray()) << c.m_pszOwnOptions;
		std::vector<std::string> maps;
		for (int i = 0; i < options->GetArrayElementCount(); ++i)
		{
			KeyValues3* option = options->GetArrayElement(i);
			// An entry of an unexpected kind becomes "-" instead of being dereferenced, so a wrong
			// result shows up as a readable difference in the list.
			KeyValues3* map = option && option->IsTable() ? option->FindMemberNoHint("map") : nullptr;
			maps.push_back(map && map->IsString() ? map->GetString() : "-");
		}
		EXPECT_EQ(maps, c.m_ExpectedMaps) << c.m_pszOwnOptions;
		EXPECT_EQ(info.FindMemberNoHint("first"), nullptr);
		EXPECT_EQ(info.FindMemberNoHint("second"), nullptr);
	}
}

// The top level after the tables have moved: each member's name in order, and for "map_options" the "map" of each
// entry ("-" for an entry without one).
namespace
{
// Turns the table into one line that can be compared at once. Members a and b around a list
// holding the moved table t1 read as "a map_options[t1] b".
std::string DescribeTopLevel(KeyValues3& info)
{
	std::string out;
	for (int i = 0; i < info.GetMemberCount(); ++i)
	{
		if (!out.empty())
			out += ' ';
		out += info.GetMemberNameText(i);
		KeyValues3* member = info.GetMember(i);
		// A table still at the top level is marked with "{}"; no expected string contains that
		// mark, so a table that was not moved makes the comparison fail.
		if (member && member->IsTable())
			out += "{}";
		// Entries are spelt out for "map_options" alone; any other member, arrays included, is
		// described by its name.
		if (!member || !member->IsArray() || std::string(info.GetMemberNameText(i)) != "map_options")
			continue;
		out += '[';
		for (int e = 0; e < member->GetArrayElementCount(); ++e)
		{
			KeyValues3* option = member->GetArrayElement(e);
			KeyValues3* map = option && option->IsTable() ? option->FindMemberNoHint("map") : nullptr;
			out += e ? "," : "";
			out += map && map->IsString() ? map->GetString() : "-";
		}
		out += ']';
	}
	return out;
}
} // namespace

// Moving the tables keeps every other member where it was, in order, and lists the moved tables last to first; a
// "map_options" the text has keeps its place, one made for the tables goes last.
TEST(AddonInfoTextTest, MovingTheTablesKeepsTheOtherMembersInTheirOrder)
{
	struct Case_t
	{
		const char* m_pszBody;
		const char* m_pszExpected;
	};
	// The third case has no tables, so no "map_options" may appear. In the fourth the text's own
	// list stays ahead of a, and t2 and t1 join behind its entry. In the fifth "map_options" is
	// plain text: the list takes its place between a and b, and the text gives no entry. In the
	// last, the nested table travels inside t1 and is not listed separately.
	const Case_t cases[] = {
	    {"\"a\" \"1\" \"t1\" { \"x\" \"1\" } \"b\" \"2\" \"t2\" { } \"c\" \"3\" \"t3\" { \"y\" \"z\" }",
	     "a b c map_options[t3,t2,t1]"},
	    {"\"t1\" { \"x\" \"1\" } \"t2\" { \"x\" \"2\" } \"a\" \"1\"", "a map_options[t2,t1]"},
	    {"\"a\" \"1\" \"b\" \"2\"", "a b"},
	    {"\"t1\" { } \"map_options\" { \"map\" \"own\" } \"a\" \"1\" \"t2\" { }",
	     "map_options[own,t2,t1] a"},
	    {"\"a\" \"1\" \"map_options\" \"text\" \"t1\" { } \"b\" \"2\"", "a map_options[t1] b"},
	    {"\"t1\" { \"inner\" { \"deep\" \"1\" } } \"a\" \"1\"", "a map_options[t1]"},
	};
	for (const Case_t& c : cases)
	{
		const std::string text = std::string("\"AddonInfo\"\n{\n") + c.m_pszBody + "\n}\n";
		KeyValues3 info(KV3_TYPE_TABLE);
		ASSERT_TRUE(ParseAddonInfoText(&info, text.c_str(), "addoninfo.txt")) << c.m_pszBody;
		EXPECT_EQ(DescribeTopLevel(info), c.m_pszExpected) << c.m_pszBody;
	}
}

// The moved copies keep the tables' own members, with the name of the table as "map".
TEST(AddonInfoTextTest, AMovedTableKeepsItsMembers)
{
	KeyValues3 info(KV3_TYPE_TABLE);
	ASSERT_TRUE(ParseAddonInfoText(&info,
	                               "\"AddonInfo\" { \"t1\" { \"inner\" { \"deep\" \"v\" } \"k\" \"w\" } \"a\" \"1\" }",
	                               "addoninfo.txt"));
	KeyValues3* options = info.FindMemberNoHint("map_options");
	ASSERT_NE(options, nullptr);
	ASSERT_EQ(options->GetArrayElementCount(), 1);
	KeyValues3* option = options->GetArrayElement(0);
	// The three members are the added "map" plus the table's own inner and k, so nothing is lost
	// or duplicated in the move.
	ASSERT_EQ(option->GetMemberCount(), 3);
	EXPECT_STREQ(option->GetMemberString("map"), "t1");
	EXPECT_STREQ(option->GetMemberString("k"), "w");
	KeyValues3* inner = option->FindMemberNoHint("inner");
	ASSERT_NE(inner, nullptr);
	EXPECT_STREQ(inner->GetMemberString("deep"), "v");
}

// A map list of one name that reads as a number ("1942", "007", "2.50") names that map, spelt as in the file: the
// translation would otherwise have made it a number, which names no map.
TEST(AddonInfoTextTest, AMapNamedLikeANumberIsKeptAsItsName)
{
	// "007" and "2.50" are the telling cases: turned into numbers and back they could come out as
	// 7 and 2.5, which are different map names.
	for (const char* name : {"1942", "007", "2.50", "-1"})
	{
		KeyValues3 info(KV3_TYPE_TABLE);
		CUtlString text;
		text.Format("\"AddonInfo\"\n{\n\t\"maps\" \"%s\"\n\t\"version\" \"3\"\n}\n", name);
		ASSERT_TRUE(ParseAddonInfoText(&info, text.Get(), "addoninfo.txt")) << name;
		KeyValues3* maps = info.FindMemberNoHint("maps");
		ASSERT_NE(maps, nullptr) << name;
		ASSERT_TRUE(maps->IsArray()) << name;
		ASSERT_EQ(maps->GetArrayElementCount(), 1) << name;
		EXPECT_STREQ(maps->GetArrayElement(0)->GetString(), name);
		// Other members keep the translation's types.
		EXPECT_EQ(info.FindMemberNoHint("version")->GetInt(), 3) << name;
	}
}

// In KeyValues3 text "a b" stays one string and the nested table stays at the top level; the
// splitting and moving apply to KeyValues text. The last check shows that a text with an unclosed
// table makes the parser return false.
TEST(AddonInfoTextTest, KeyValues3TextIsTakenAsItIs)
{
	KeyValues3 info(KV3_TYPE_TABLE);
	ASSERT_TRUE(ParseAddonInfoText(&info, "{ maps = \"a b\" nested = { k = 1 } }", "addoninfo.txt"));
	ASSERT_NE(info.FindMemberNoHint("maps"), nullptr);
	EXPECT_TRUE(info.FindMemberNoHint("maps")->IsString());
	EXPECT_NE(info.FindMemberNoHint("nested"), nullptr);
	EXPECT_EQ(info.FindMemberNoHint("map_options"), nullptr);
	EXPECT_FALSE(ParseAddonInfoText(&info, "\"AddonInfo\" { \"unclosed\" ", "broken.txt"));
}

// The maps an addon lists in its info, whichever way the addon is named; elements of a damaged list that are not
// text name no map.
TEST_F(AddonTest, AddonMapsComeFromTheAddonInfoByNameOrByPath)
{
	// Of the four elements, the table and the number 3 must be skipped without ending the read,
	// because second_map comes after both.
	m_Root.Write("game/mymod_addons/mapped/addoninfo.txt",
	             "{ maps = [ \"first_map\", { x = 1 }, 3, \"second_map\" ] }");
	const std::string before = AddonSearchPath("GAME");
	// A full folder path instead of a name; both forms must give the same maps and leave the addon
	// unmounted.
	const std::string byPath = g + "/mymod_addons/mapped";
	for (const std::string& name : {std::string("mapped"), byPath})
	{
		CUtlVector<CUtlString> maps;
		m_Dict.GetAddonMaps(&maps, name.c_str(), 1);
		std::vector<std::string> names;
		for (int i = 0; i < maps.Count(); ++i)
			names.push_back(maps[i].Get());
		EXPECT_EQ(names, (std::vector<std::string>{"first_map", "second_map"})) << name;
		EXPECT_EQ(m_Dict.GetAddonMountCount("mapped"), 0) << name;
		EXPECT_EQ(AddonSearchPath("GAME"), before) << name;
	}
	EXPECT_EQ(m_Dict.GetAllowAddonChangesCount(), 0);
}

// Dependency names come from the addon's own file: those that do not name a folder under the addon root are not
// mounted, the others still are, and unmounting leaves the search paths as they were.
TEST_F(AddonTest, DependenciesOutsideTheAddonRootAreIgnored)
{
	// The folder outside the root really exists, so leaving it out has to come from where it lies
	// and not from its being missing.
	m_Root.MakeDir("game/outside");
	// The longer names begin with a real folder and then climb out: "dep1/./../../outside" goes to
	// dep1, back to the addon root, up to game and into outside. The valid dep1 stands last, so it
	// is reached just when the rejected names do not stop the loop.
	m_Root.Write("game/mymod_addons/reacher/addoninfo.txt",
	             "{ Dependencies = [ \"../outside\", \"\", \"/\", \".\", \"dep1/../..\", \"dep1/./../../outside\", "
	             "\"dep1\" ] }");
	const std::string before = AddonSearchPath("GAME");
	m_Dict.SetAllowAddonChanges(true);
	CapturedLog log;
	ASSERT_TRUE(m_Dict.MountAddon("reacher"));
	EXPECT_EQ(AddonSearchPath("GAME"), g + "/mymod_addons/reacher/;" + g + "/mymod_addons/dep1/;" + before);
	for (const char* name : {"../outside", "", "/", ".", "dep1/../..", "dep1/./../../outside"})
		EXPECT_TRUE(log.Contains(std::string("Addon dependency '") + name +
		                         "' does not name a folder under the addon root; it is ignored\n"))
		    << name;
	// The closing quote and the space make this match dep1 exactly; the warnings for names such as
	// 'dep1/../..' do not contain this text.
	EXPECT_FALSE(log.Contains("Addon dependency 'dep1' "));
	ASSERT_TRUE(m_Dict.UnmountAddon("reacher"));
	EXPECT_EQ(AddonSearchPath("GAME"), before);
	m_Dict.SetAllowAddonChanges(false);
}

// In tools mode a published dependency also mounts its source folder, named by the publish data beside its pack. That
// file comes with the addon: a source folder that is missing, empty or reaches outside the addon root is not mounted,
// a folder under the root still is.
TEST_F(AddonTest, PublishedDependencySourceFoldersOutsideTheAddonRootAreIgnored)
{
	m_Root.MakeDir("game/outside");
	// This folder exists, yet no expected path contains it: in these cases the dependency adds its
	// source folder or nothing.
	m_Root.MakeDir("game/mymod_addons/777");
	m_Root.MakeDir("game/mymod_addons/src777");
	m_Root.Write("game/mymod_addons/published/addoninfo.txt", "{ Dependencies = [ \"777\" ] }");
	struct Case_t
	{
		const char* m_pszPublishData; // null: no publish data at all
		const char* m_pszMountedSource; // null: nothing but the addon goes in front of "GAME"
		const char* m_pszRejected;      // the source folder named in the warning, or null for no warning
	} cases[] = {
	    {nullptr, nullptr, nullptr},
	    {"publish_data { source_folder \"\" }", nullptr, nullptr},
	    {"publish_data { source_folder \"../outside\" }", nullptr, "../outside"},
	    {"publish_data { source_folder \"src777/../../outside\" }", nullptr, "src777/../../outside"},
	    {"publish_data { source_folder \"src777\" }", "src777", nullptr},
	};
	// In tools mode an addon other than the one it was launched with is refused, so the command
	// line names published before the mode is switched on.
	SetCommandLine({"-game", "mymod", "-addon", "published"});
	m_Dict.SetToolsMode(true);
	// Taken after tools mode is on, so the comparisons below measure the mounts alone.
	const std::string before = AddonSearchPath("GAME");
	for (const Case_t& c : cases)
	{
		// Removes the file left by the previous case, since the null case needs it absent. On the
		// first pass there is nothing to remove, and the failure result is ignored.
		std::remove(m_Root.Path("game/mymod_addons/publish_data.txt").c_str());
		if (c.m_pszPublishData)
			m_Root.Write("game/mymod_addons/publish_data.txt", c.m_pszPublishData);
		m_Dict.SetAllowAddonChanges(true);
		// A new capture for each case keeps a warning from an earlier one out of the checks below.
		CapturedLog log;
		ASSERT_TRUE(m_Dict.MountAddon("published"));
		// The shared part of the warning is tested both ways: cases with a null m_pszRejected must
		// not log it.
		EXPECT_EQ(log.Contains("does not name a folder under the addon root"), c.m_pszRejected != nullptr);
		if (c.m_pszRejected)
		{
			EXPECT_TRUE(log.Contains(std::string("Source folder '") + c.m_pszRejected +
			                         "' of addon dependency '777' does not name a folder under the addon root; it is "
			                         "ignored\n"));
		}
		// The addon comes first and its dependency's source folder next: for "src777" the string
		// is published, then src777, then the old path.
		std::string expected = g + "/mymod_addons/published/;";
		if (c.m_pszMountedSource)
			expected += g + "/mymod_addons/" + c.m_pszMountedSource + "/;";
		EXPECT_EQ(AddonSearchPath("GAME"), expected + before) << (c.m_pszPublishData ? c.m_pszPublishData : "none");
		ASSERT_TRUE(m_Dict.UnmountAddon("published"));
		EXPECT_EQ(AddonSearchPath("GAME"), before) << (c.m_pszPublishData ? c.m_pszPublishData : "none");
		m_Dict.SetAllowAddonChanges(false);
	}
	m_Dict.SetToolsMode(false);
}

// An addon without an "addoninfo.txt" of its own has no info and no dependencies: the folders behind it on "GAME"
// (an addon mounted before it, the mod itself) keep theirs to themselves, and unmounting it leaves the paths as they
// were.
TEST_F(AddonTest, AnAddonWithoutItsOwnInfoTakesNothingFromTheFoldersBehindIt)
{
	// The mod's own file is the bait: it names a dependency and a map, so an info lookup running
	// through all of "GAME" would give them to solo.
	m_Root.Write("game/mymod/addoninfo.txt", "{ title = \"The mod\" Dependencies = [ \"dep1\" ] maps = [ \"mod_map\" ] }");
	m_Root.Write("game/mymod_addons/mapped/addoninfo.txt", "{ title = \"Mapped\" maps = [ \"mapped_map\" ] }");
	const std::string before = AddonSearchPath("GAME");
	m_Dict.SetAllowAddonChanges(true);

	struct Case_t
	{
		const char* m_pszMountedFirst; // nullptr: solo alone in front of the mod
	};
	// The first pass leaves the mod directly behind solo; the second puts mapped, which has an
	// info file, between them.
	for (const Case_t& c : {Case_t{nullptr}, Case_t{"mapped"}})
	{
		const std::string label = c.m_pszMountedFirst ? c.m_pszMountedFirst : "(none)";
		std::string front = before;
		if (c.m_pszMountedFirst)
		{
			ASSERT_TRUE(m_Dict.MountAddon(c.m_pszMountedFirst)) << label;
			front = AddonSearchPath("GAME");
		}
		// If solo took over the mod's info, dep1 would be mounted too and stand between solo and
		// the earlier path.
		ASSERT_TRUE(m_Dict.MountAddon("solo")) << label;
		EXPECT_EQ(AddonSearchPath("GAME"), g + "/mymod_addons/solo/;" + front) << label;

		KeyValues3 info;
		EXPECT_TRUE(m_Dict.GetAddonInfo(&info, "solo")) << label; // mounted: its stored info, empty
		EXPECT_EQ(info.GetMemberCount(), 0) << label;
		const KeyValues3* stored = m_Dict.FindAddonInfo("solo");
		ASSERT_NE(stored, nullptr) << label;
		EXPECT_EQ(stored->GetMemberCount(), 0) << label;

		ASSERT_TRUE(m_Dict.UnmountAddon("solo")) << label;
		EXPECT_EQ(AddonSearchPath("GAME"), front) << label;

		// Read for an addon that is not mounted: the same answer.
		KeyValues3 unmounted;
		// For an unmounted addon without info the result is false, while the mounted one above
		// gave true with an empty table. In the second pass mapped is still mounted here, so its
		// title and map are within reach of a lookup on "GAME".
		EXPECT_FALSE(m_Dict.GetAddonInfo(&unmounted, "solo")) << label;
		EXPECT_EQ(unmounted.FindMemberNoHint("title"), nullptr) << label;
		CUtlVector<CUtlString> maps;
		m_Dict.GetAddonMaps(&maps, "solo", 0);
		EXPECT_EQ(maps.Count(), 0) << label;

		if (c.m_pszMountedFirst)
		{
			ASSERT_TRUE(m_Dict.UnmountAddon(c.m_pszMountedFirst)) << label;
		}
		EXPECT_EQ(AddonSearchPath("GAME"), before) << label;
	}
	m_Dict.SetAllowAddonChanges(false);
}

// The addon's own file is found in whatever letter case the addon spells its name, as "GAME" finds files.
TEST_F(AddonTest, AnAddonsOwnInfoIsFoundWhateverTheCaseOfItsFileName)
{
	// On a file system that tells letter case apart, opening "addoninfo.txt" by that exact name
	// would miss this file; the title read below shows that it was found.
	m_Root.Write("game/mymod_addons/spelt/AddonInfo.TXT", "{ title = \"Spelt\" maps = [ \"spelt_map\" ] }");
	m_Dict.SetAllowAddonChanges(true);
	ASSERT_TRUE(m_Dict.MountAddon("spelt"));
	const KeyValues3* stored = m_Dict.FindAddonInfo("spelt");
	ASSERT_NE(stored, nullptr);
	const KeyValues3* title = const_cast<KeyValues3*>(stored)->FindMemberNoHint("title");
	ASSERT_NE(title, nullptr);
	EXPECT_STREQ(title->GetString(), "Spelt");
	ASSERT_TRUE(m_Dict.UnmountAddon("spelt"));
	m_Dict.SetAllowAddonChanges(false);
}
