/*
 * Starts the plinth2 dictionary on small mods in a scratch folder and checks what the start-up
 * leaves behind. Many tests write a gameinfo.gi, set the command line, call Init and compare whole
 * search-path strings read back from the global file system; others check the mod name, failed
 * starts and the console log. The last tests swap fake systems into global pointers and check
 * which calls reach them. Language, violence and tools settings are made before Init. The command
 * line, environment and game directory belong to the process, so tests set them up afresh.
 */
#include <plinth2/plinth2appsystemdict.h>

#include <appframework/interfaces.h>
#include <appframework/postconnectcallback.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/stringtokensystem.h>
#include <plinth2/staticregistrations.h>
#include <schemasystem/schemasystem.h>

#include <limits>
#include <vector>

#include "plinth2testsupport.h"

using plinth2test::CapturedLog;
using plinth2test::ScratchRoot;
using plinth2test::SetCommandLine;

namespace
{
// Returns the folders behind a path ID joined with ";", each ending in "/". A path ID that holds
// nothing and a file system that is not there both give an empty string, so tests check Init
// first.
std::string DictSearchPath(const char* pathID)
{
	CBufferString out;
	if (!g_pFullFileSystem || !g_pFullFileSystem->GetSearchPath(pathID, false, &out))
		return "";
	return out.Get();
}

std::string ExecutableFolder()
{
	return QUARN_BIN_DIR;
}

// A layered mod with conditions and console variables: "mymod" on "basemod".
void WriteLayeredFixture(const ScratchRoot& root)
{
	// The base sets two console variables and the layered mod below only one, so hullivr_version
	// becomes 7 while hullivr_faceisland_merge_disp keeps 1.5.
	root.Write("game/basemod/gameinfo.gi", "GameInfo\n"
	                                       "{\n"
	                                       "\ttitle \"Base\"\n"
	                                       "\tFileSystem\n"
	                                       "\t{\n"
	                                       "\t\tSearchPaths\n"
	                                       "\t\t{\n"
	                                       "\t\t\tgame basemod\n"
	                                       "\t\t\tmod basemod\n"
	                                       "\t\t}\n"
	                                       "\t}\n"
	                                       "\tConVars\n"
	                                       "\t{\n"
	                                       "\t\thullivr_version 5\n"
	                                       "\t\thullivr_faceisland_merge_disp 1.5\n"
	                                       "\t}\n"
	                                       "}\n");
	// Holds one entry for each rule the start-up test checks: two conditions, a language entry
	// without a language, two write paths, and no "mod" entry.
	root.Write("game/mymod/gameinfo.gi", "GameInfo\n"
	                                     "{\n"
	                                     "\ttitle \"Mine\"\n"
	                                     "\tLayeredOnMod basemod\n"
	                                     "\tFileSystem\n"
	                                     "\t{\n"
	                                     "\t\tSearchPaths\n"
	                                     "\t\t{\n"
	                                     "\t\t\tgame mymod\n"
	                                     "\t\t\tgame basemod\n"
	                                     "\t\t\tgame win32only [$WIN32]\n"
	                                     "\t\t\tgame devonly [$DEV_BUILD]\n"
	                                     "\t\t\tgame_language mymod_*LANGUAGE*\n"
	                                     "\t\t\twrite mymod_write\n"
	                                     "\t\t\twrite second_write\n"
	                                     "\t\t\taddonroot mymod_addons\n"
	                                     "\t\t}\n"
	                                     "\t}\n"
	                                     "\tConVars\n"
	                                     "\t{\n"
	                                     "\t\thullivr_version 7\n"
	                                     "\t}\n"
	                                     "}\n");
	root.MakeDir("game/mymod");
	// The content root used here stands beside the game folder, as the start-up expects of the
	// two.
	root.MakeDir("content");
}

class Plinth2DictTest : public ::testing::Test
{
protected:
	void SetUp() override { m_Root.UseGameDirectories({"game"}); }
	// Switches would otherwise stay set for the next test, as the command line belongs to the
	// process.
	void TearDown() override { SetCommandLine({}); }

	ScratchRoot m_Root;
};
} // namespace

TEST_F(Plinth2DictTest, StartsOnALayeredModAndSetsTheSearchPathsInOrder)
{
	WriteLayeredFixture(m_Root);
	SetCommandLine({"-game", "mymod"});
	const std::string g = m_Root.Game();
	const std::string content = m_Root.Path("content");
	const std::string shaders = m_Root.Path("src/shaders");
	{
		// The checks stay inside this block because they read the file system through a global
		// that is set by the dictionary's start-up and cleared when it is destroyed.
		CPlinth2AppSystemDict dict;
		ASSERT_TRUE(dict.Init());
		ASSERT_NE(g_pFullFileSystem, nullptr);
		EXPECT_STREQ(dict.GetModName().Get(), "mymod");
		ASSERT_NE(dict.GetGameInfo(), nullptr);
		EXPECT_STREQ(dict.GetGameInfo()->GetString("title"), "Mine");

		const std::string exe = ExecutableFolder();
		// Cuts the last folder off, so /x/bin gives /x; the executable path holds both.
		const std::string exeParent = exe.substr(0, exe.rfind('/'));
		EXPECT_EQ(DictSearchPath("EXECUTABLE_PATH"), exe + "/;" + exeParent + "/");
		EXPECT_EQ(DictSearchPath("PLATFORM"), g + "/core/");
		EXPECT_EQ(DictSearchPath("CONTENTROOT"), content + "/");
		EXPECT_EQ(DictSearchPath("GAMEROOT"), g + "/");
		// The layered mod's own search paths replace the base's; $WIN32 entries are kept, $DEV_BUILD ones dropped;
		// without a language the language entry adds nothing.
		EXPECT_EQ(DictSearchPath("GAME"), g + "/mymod/;" + g + "/basemod/;" + g + "/win32only/;" + g + "/core/");
		EXPECT_EQ(DictSearchPath("CONTENT"),
		          content + "/mymod/;" + content + "/basemod/;" + content + "/win32only/");
		// Each of the three game paths becomes three binary folders, linux64 first, then win64,
		// then bin itself, which makes nine; core gets none.
		EXPECT_EQ(DictSearchPath("GAMEBIN"), g + "/mymod/bin/linux64/;" + g + "/mymod/bin/win64/;" + g + "/mymod/bin/;" +
		                                     g + "/basemod/bin/linux64/;" + g + "/basemod/bin/win64/;" + g +
		                                     "/basemod/bin/;" + g + "/win32only/bin/linux64/;" + g +
		                                     "/win32only/bin/win64/;" + g + "/win32only/bin/");
		// No "mod" entry in the layered mod: the first game path is the default mod.
		EXPECT_EQ(DictSearchPath("MOD"), g + "/mymod/");
		// Only the first "write" entry counts.
		EXPECT_EQ(DictSearchPath("DEFAULT_WRITE_PATH"), g + "/mymod_write/");
		EXPECT_EQ(DictSearchPath("ADDONS"), g + "/mymod_addons/");
		EXPECT_EQ(DictSearchPath("CONTENTADDONS"), content + "/mymod_addons/");
		EXPECT_EQ(DictSearchPath("SHADER_SOURCE_ROOT"), shaders + "/");
		EXPECT_EQ(DictSearchPath("SHADER_SOURCE_MOD"), shaders + "/mymod/");
		// The addon root is missing under the shader root, so it adds no shader path; the others need no folder.
		EXPECT_EQ(DictSearchPath("SHADER_SOURCE"), shaders + "/mymod/;" + shaders + "/basemod/;" + shaders +
		                                           "/win32only/;" + shaders + "/mymod_write/;" + shaders +
		                                           "/second_write/");
		EXPECT_EQ(DictSearchPath("LAYEREDGAMEROOT"), "");
		for (const char* requestOnly : {"ADDONS", "CONTENTADDONS", "CONTENT", "DEFAULT_WRITE_PATH", "EXECUTABLE_PATH",
		                                "GAMEBIN", "MOD", "PLATFORM", "CONTENTROOT", "GAMEROOT"})
			EXPECT_TRUE(g_pFullFileSystem->IsPathIDRequestOnly(requestOnly)) << requestOnly;
		EXPECT_FALSE(g_pFullFileSystem->IsPathIDRequestOnly("GAME"));

		// The merged "ConVars" block reaches the variables: the layered mod's value wins, the base's stays.
		ASSERT_TRUE(GetHullVersionConVar().IsValid());
		// GetValuePtr gives untyped memory, so the cast has to match the variable's type: int32
		// for this one, float32 for the next two.
		EXPECT_EQ(*static_cast<const int32*>(GetHullVersionConVar().GetValuePtr(0)), 7);
		EXPECT_EQ(*static_cast<const float32*>(GetHullFaceIslandMergeDispConVar().GetValuePtr(0)), 1.5f);
		// Neither file sets this variable, so it has to keep its own 0.02.
		EXPECT_EQ(*static_cast<const float32*>(GetHullEdgeMergeTanConVar().GetValuePtr(0)), 0.02f);
	}
}

TEST_F(Plinth2DictTest, SecondaryAndLayeredRootsAreAddedOnlyWhereTheirFoldersExist)
{
	// The file sets a layered root, so with two game directories there are four rows to try:
	// game/layer, game2/layer, game and game2.
	m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths {\n"
	                                       "  LayeredGameRoot layer\n"
	                                       "  game mymod\n"
	                                       "  mod mymod\n"
	                                       "  game_language mymod_*LANGUAGE*\n"
	                                       "  game_language broken_language_entry\n"
	                                       "} } }");
	m_Root.MakeDir("content");
	m_Root.MakeDir("game2/mymod");           // the secondary root holds the mod
	m_Root.MakeDir("game/layer/mymod");      // the primary root's layer holds it too
	m_Root.MakeDir("game2/layer");           // the secondary root's layer does not
	// Only the primary root has the French folder; game2/mymod_french is missing and so must not
	// appear below.
	m_Root.MakeDir("game/mymod_french");
	m_Root.UseGameDirectories({"game", "game2"});
	SetCommandLine({"-game", "mymod"});
	const std::string g = m_Root.Game();
	const std::string g2 = m_Root.Path("game2");
	const std::string content = m_Root.Path("content");

	CPlinth2AppSystemDict dict;
	// The language has to be known before Init, which fills "*LANGUAGE*" in while it builds the
	// paths; mymod_*LANGUAGE* becomes mymod_french.
	dict.SetLanguage(0, "english", "french");
	CapturedLog log;
	ASSERT_TRUE(dict.Init());
	EXPECT_EQ(DictSearchPath("GAMEROOT"), g + "/;" + g2 + "/");
	EXPECT_EQ(DictSearchPath("LAYEREDGAMEROOT"), g + "/layer/;" + g2 + "/layer/");
	// Rows: layered roots first, then the game roots; the primary root's folders are added even when missing,
	// a secondary row's (every layered row included) only when present. The language entry without
	// "*LANGUAGE*" is skipped with a warning.
	EXPECT_EQ(DictSearchPath("GAME"),
	          g + "/layer/mymod/;" + g + "/mymod/;" + g2 + "/mymod/;" + g + "/mymod_french/;" + g + "/core/");
	EXPECT_EQ(DictSearchPath("MOD"), g + "/layer/mymod/;" + g + "/mymod/;" + g2 + "/mymod/");
	// content/mymod is not on disk, yet it is listed: the content root is treated like the primary
	// game root, and the layer adds no content path.
	EXPECT_EQ(DictSearchPath("CONTENT"), content + "/mymod/;" + content + "/mymod_french/");
	EXPECT_TRUE(log.Contains("Invalid search path specified for 'game_language'. Search path "
	                         "'broken_language_entry' does not contain '*LANGUAGE*'"));
}

TEST_F(Plinth2DictTest, EnglishAddsNoLanguagePathAndAnExplicitModSuppressesTheDefault)
{
	// The second "game_language" entry lacks the placeholder, which would draw a warning if
	// another language were set.
	m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths {\n"
	                                       "  game mymod\n"
	                                       "  game_language mymod_*LANGUAGE*\n"
	                                       "  addonroot_language addons_*LANGUAGE*\n"
	                                       "  game_language no_token_here\n"
	                                       "  mod othermod\n"
	                                       "} } }");
	m_Root.MakeDir("content");
	SetCommandLine({"-game", "mymod"});
	const std::string g = m_Root.Game();

	CPlinth2AppSystemDict dict;
	dict.SetLanguage(0, "english", "");
	CapturedLog log;
	ASSERT_TRUE(dict.Init());
	// With English as the language no mymod_english folder is added, and the addon root for
	// languages adds nothing either.
	EXPECT_EQ(DictSearchPath("GAME"), g + "/mymod/;" + g + "/core/");
	EXPECT_EQ(DictSearchPath("ADDONS"), "");
	// The "mod" entry counts although its folder does not exist, and the first game path is then
	// no longer taken as the mod.
	EXPECT_EQ(DictSearchPath("MOD"), g + "/othermod/");
	// When no language applies, a malformed language entry is passed over without a look at its
	// text, so it gives no warning here.
	EXPECT_FALSE(log.Contains("Invalid search path"));
}

// Entries that only count under a condition (low violence, non-tools runs, public content, a language other than
// English outside tools mode) and the content root taken from its switch. "@g" and "@c" stand for the game
// directory and the content root of the case.
TEST_F(Plinth2DictTest, ConditionalEntriesFollowTheirSwitchesAndTheContentRootSwitch)
{
	// Each conditional key here is switched on by a case of the table, so a case's strings differ
	// from "plain" only where its own setting acts.
	m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths {\n"
	                                       "  game mymod\n"
	                                       "  game_lowviolence mymod_lv\n"
	                                       "  game_nontools mymod_nt\n"
	                                       "  publiccontent mymod_public\n"
	                                       "  addonroot mymod_addons\n"
	                                       "  addonroot_language mymod_addons_*LANGUAGE*\n"
	                                       "  officialaddonroot mymod_official\n"
	                                       "} } }");
	m_Root.MakeDir("content");
	m_Root.MakeDir("othercontent");
	// Describes one start-up: its switches and settings, the content root it has to end with, and
	// the four expected path strings with marks in place of the folders.
	struct Case_t
	{
		const char* m_pName;
		std::vector<std::string> m_Switches;
		bool m_bLowViolence;
		const char* m_pLanguage;
		bool m_bTools;
		const char* m_pContentRoot; // folder below the scratch root
		const char* m_pGame;
		const char* m_pContent;
		const char* m_pAddons;
		const char* m_pContentAddons;
	} cases[] = {
	    {"plain", {}, false, "", false, "content", "@g/mymod/;@g/core/", "@c/mymod/", "@g/mymod_addons/",
	     "@c/mymod_addons/"},
	    {"low violence", {}, true, "", false, "content", "@g/mymod/;@g/mymod_lv/;@g/core/", "@c/mymod/;@c/mymod_lv/",
	     "@g/mymod_addons/", "@c/mymod_addons/"},
	    {"non-tools", {"-nontools"}, false, "", false, "content", "@g/mymod/;@g/mymod_nt/;@g/core/",
	     "@c/mymod/;@c/mymod_nt/", "@g/mymod_addons/", "@c/mymod_addons/"},
	    {"public content", {"-publiccontent"}, false, "", false, "content", "@g/mymod/;@g/core/", "@c/mymod_public/",
	     "@g/mymod_addons/", "@c/mymod_addons/"},
	    {"language", {}, false, "french", false, "content", "@g/mymod/;@g/core/", "@c/mymod/",
	     "@g/mymod_addons/;@g/mymod_addons_french/", "@c/mymod_addons/;@c/mymod_addons_french/"},
	    {"language in tools mode", {}, false, "french", true, "content", "@g/mymod/;@g/core/", "@c/mymod/",
	     "@g/mymod_addons/", "@c/mymod_addons/"},
	    {"content root switch", {"-contentroot", "@root/othercontent"}, false, "", false, "othercontent",
	     "@g/mymod/;@g/core/", "@c/mymod/", "@g/mymod_addons/", "@c/mymod_addons/"},
	};
	const std::string g = m_Root.Game();
	// Replaces every mark with its folder, so "@g/mymod/;@g/core/" turns into two full paths. The
	// search starts from the front each time and ends when no mark is left, so a folder name must
	// not contain its own mark, or the loop would never end.
	auto expand = [&](std::string text, const std::string& contentRoot) {
		for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@root/", m_Root.Path("")},
		                                  {"@g", g}, {"@c", contentRoot}})
			for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
				text.replace(at, mark.size(), value);
		return text;
	};
	// The table shows how entries combine: "-publiccontent" leaves GAME alone but makes
	// mymod_public the only content path, low violence and "-nontools" add a folder to both, and
	// tools mode drops the French addon folder.
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		const std::string contentRoot = m_Root.Path(c.m_pContentRoot);
		std::vector<std::string> switches = {"-game", "mymod"};
		// Switch values can hold a mark too: "@root/othercontent" has to be a real folder before
		// the command line is set.
		for (const std::string& s : c.m_Switches)
			switches.push_back(expand(s, contentRoot));
		SetCommandLine(switches);
		CPlinth2AppSystemDict dict;
		// These settings steer how Init builds the paths, so they come before it.
		dict.SetLowViolence(c.m_bLowViolence);
		dict.SetLanguage(0, "english", c.m_pLanguage);
		dict.SetToolsMode(c.m_bTools);
		ASSERT_TRUE(dict.Init());
		EXPECT_EQ(DictSearchPath("CONTENTROOT"), contentRoot + "/");
		EXPECT_EQ(DictSearchPath("GAME"), expand(c.m_pGame, contentRoot));
		EXPECT_EQ(DictSearchPath("CONTENT"), expand(c.m_pContent, contentRoot));
		EXPECT_EQ(DictSearchPath("ADDONS"), expand(c.m_pAddons, contentRoot));
		EXPECT_EQ(DictSearchPath("CONTENTADDONS"), expand(c.m_pContentAddons, contentRoot));
		EXPECT_EQ(DictSearchPath("OFFICIAL_ADDONS"), g + "/mymod_official/");
	}
}

TEST_F(Plinth2DictTest, WithoutASearchPathBlockTheWritePathIsTheCurrentFolder)
{
	m_Root.Write("game/plain/gameinfo.gi", "GameInfo { title plain }");
	m_Root.MakeDir("content");
	SetCommandLine({"-game", "plain"});
	CPlinth2AppSystemDict dict;
	ASSERT_TRUE(dict.Init());
	// With no block to name a write path, the process's current folder is used, so the expected
	// value is read at run time and not fixed.
	CBufferString current;
	ASSERT_TRUE(g_pFullFileSystem->GetCurrentDirectory(current));
	EXPECT_EQ(DictSearchPath("DEFAULT_WRITE_PATH"), std::string(current.Get()) + "/");
	EXPECT_EQ(DictSearchPath("GAME"), "");
	// The path IDs are not marked request-only here, as they are when there is a search-path
	// block.
	EXPECT_FALSE(g_pFullFileSystem->IsPathIDRequestOnly("PLATFORM"));
}

// A damaged search-path block whose entries are blocks instead of paths: they name no folder, so the game
// directory itself must not become a game path, the mod or the write path.
TEST_F(Plinth2DictTest, SearchPathEntriesThatAreBlocksAreIgnoredWithAWarning)
{
	// Empty blocks and one with content are both used, since neither names a folder; only "game
	// mymod" is a valid entry.
	m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths {\n"
	                                       "  LayeredGameRoot { }\n"
	                                       "  game { broken entry }\n"
	                                       "  mod { }\n"
	                                       "  write { }\n"
	                                       "  game mymod\n"
	                                       "  addonroot { }\n"
	                                       "} } }");
	m_Root.MakeDir("content");
	SetCommandLine({"-game", "mymod"});
	const std::string g = m_Root.Game();
	const std::string content = m_Root.Path("content");
	const std::string shaders = m_Root.Path("src/shaders");

	CPlinth2AppSystemDict dict;
	CapturedLog log;
	ASSERT_TRUE(dict.Init());
	EXPECT_EQ(DictSearchPath("GAME"), g + "/mymod/;" + g + "/core/");
	EXPECT_EQ(DictSearchPath("CONTENT"), content + "/mymod/");
	EXPECT_EQ(DictSearchPath("MOD"), g + "/mymod/");
	// The ignored "write" entry leaves no write path, so the mod folder is used, not the current
	// folder as without a search-path block.
	EXPECT_EQ(DictSearchPath("DEFAULT_WRITE_PATH"), g + "/mymod/");
	EXPECT_EQ(DictSearchPath("ADDONS"), "");
	EXPECT_EQ(DictSearchPath("LAYEREDGAMEROOT"), "");
	EXPECT_EQ(DictSearchPath("SHADER_SOURCE"), shaders + "/mymod/");
	for (const char* key : {"LayeredGameRoot", "game", "mod", "write", "addonroot"})
		EXPECT_TRUE(log.Contains(std::string("Search path entry '") + key +
		                         "' holds a block instead of a path; it is ignored\n"))
		    << key;
}

// A search-path block given as a text holds no entry: the set-up is that of a game info without the block, not
// one whose game directory is its own mod and write path.
TEST_F(Plinth2DictTest, ASearchPathTextInsteadOfABlockCountsAsNoBlock)
{
	m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths \"game mymod\" } }");
	m_Root.MakeDir("content");
	SetCommandLine({"-game", "mymod"});
	CPlinth2AppSystemDict dict;
	CapturedLog log;
	ASSERT_TRUE(dict.Init());
	CBufferString current;
	ASSERT_TRUE(g_pFullFileSystem->GetCurrentDirectory(current));
	EXPECT_EQ(DictSearchPath("DEFAULT_WRITE_PATH"), std::string(current.Get()) + "/");
	EXPECT_EQ(DictSearchPath("GAME"), "");
	EXPECT_EQ(DictSearchPath("MOD"), "");
	EXPECT_FALSE(g_pFullFileSystem->IsPathIDRequestOnly("PLATFORM"));
	EXPECT_TRUE(log.Contains("The gameinfo's FileSystem/SearchPaths is a text instead of a block; it is ignored\n"));
}

TEST_F(Plinth2DictTest, AnAbsoluteGameOutsideTheGameDirectoryMovesTheGameDirectory)
{
	m_Root.Write("elsewhere/game/farmod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths { game farmod } } }");
	m_Root.MakeDir("elsewhere/content");
	const std::string far = m_Root.Path("elsewhere/game");
	// The "/./" in the path must be resolved before the mod name and the game directory are split
	// off.
	SetCommandLine({"-game", far + "/./farmod"});

	CPlinth2AppSystemDict dict;
	ASSERT_TRUE(dict.Init());
	// The game directory is now the folder above the mod, not the one from SetUp.
	EXPECT_STREQ(Plat_GetGameDirectory(0), far.c_str());
	EXPECT_STREQ(dict.GetModName().Get(), "farmod");
	EXPECT_EQ(DictSearchPath("GAME"), far + "/farmod/;" + far + "/core/");
}

TEST_F(Plinth2DictTest, AnAbsoluteGameInsideTheGameDirectoryKeepsIt)
{
	m_Root.Write("game/inner/gameinfo.gi", "GameInfo { FileSystem { SearchPaths { game inner } } }");
	m_Root.MakeDir("content");
	SetCommandLine({"-game", m_Root.Game() + "/inner"});
	CPlinth2AppSystemDict dict;
	ASSERT_TRUE(dict.Init());
	// The mod lies below the current game directory, so only the name "inner" is taken from the
	// absolute path.
	EXPECT_STREQ(Plat_GetGameDirectory(0), m_Root.Game().c_str());
	EXPECT_STREQ(dict.GetModName().Get(), "inner");
}

// A shell completes a folder name with a separator; the mod is still the folder, so names built from it (the
// notice file, the addons folder beside the mod) name it and not a file inside it.
TEST_F(Plinth2DictTest, AGameNamedWithATrailingSeparatorNamesTheModWithoutIt)
{
	m_Root.Write("game/inner/gameinfo.gi", "GameInfo { FileSystem { SearchPaths { game inner } } }");
	m_Root.Write("elsewhere/game/farmod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths { game farmod } } }");
	m_Root.MakeDir("content");
	m_Root.MakeDir("elsewhere/content");
	// Both separators count, also doubled, and both kinds of absolute folder: inside the game
	// directory and outside it.
	const struct
	{
		std::string game;
		const char* mod;
	} cases[] = {
	    {"inner/", "inner"},
	    {"inner\\", "inner"},
	    {"inner//", "inner"},
	    {m_Root.Game() + "/inner/", "inner"},
	    {m_Root.Path("elsewhere/game") + "/farmod/", "farmod"},
	};
	for (const auto& c : cases)
	{
		// The farmod case moves the game directory for the whole process, so each case puts it
		// back before it starts.
		m_Root.UseGameDirectories({"game"});
		SetCommandLine({"-game", c.game});
		CPlinth2AppSystemDict dict;
		ASSERT_TRUE(dict.Init()) << c.game;
		EXPECT_STREQ(dict.GetModName().Get(), c.mod) << c.game;
	}
}

TEST_F(Plinth2DictTest, GameAndContentRootsThatAreNotSiblingsFailStartUp)
{
	m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths { game mymod } } }");
	// The parent of this folder is far/away while the game folder's parent is the scratch root, so
	// the two are not siblings.
	m_Root.MakeDir("far/away/content");
	SetCommandLine({"-game", "mymod", "-contentroot", m_Root.Path("far/away/content")});
	CPlinth2AppSystemDict dict;
	CapturedLog log;
	EXPECT_FALSE(dict.Init());
	const int index = log.IndexOf("Search paths for GAMEROOT and CONTENTROOT are expected to be sibling directories\n"
	                              "\tGAMEROOT: \"" + m_Root.Game() + "/\"\n\tCONTENTROOT: \"" +
	                              m_Root.Path("far/away/content") + "/\"\n");
	ASSERT_GE(index, 0);
	EXPECT_EQ(log.m_Severities[index], LS_ERROR);
}

TEST_F(Plinth2DictTest, AGameInfoThatCannotBeLoadedEndsTheProcess)
{
	m_Root.MakeDir("game/nothing");
	SetCommandLine({"-game", "nothing"});
	// The start-up runs in a child process, so its exit does not end the test program. The
	// expected text is a regular expression searched for in the error output, in which the "."
	// after "nothing" matches the "/" of the real message.
	EXPECT_EXIT(
	    {
		    CPlinth2AppSystemDict dict;
		    dict.Init();
	    },
	    ::testing::ExitedWithCode(1),
	    "Application unable to load gameinfo.gi file from directory \"nothing\"\nCan't find 'nothing.gameinfo.gi'");
}

TEST_F(Plinth2DictTest, WithoutGameTheDefaultModComesFromTheEnvironmentWhenAllowed)
{
	m_Root.Write("game/envmod/gameinfo.gi", "GameInfo { title fromenv }");
	m_Root.MakeDir("content");
	SetCommandLine({});
	// A ZMOD set outside the tests would supply a default mod, so it is removed first.
	unsetenv("ZMOD");
	{
		// Not a game: no default mod unless the application allows one, and start-up goes on without gameinfo.
		CPlinth2AppSystemDict dict;
		EXPECT_TRUE(dict.Init());
		EXPECT_EQ(dict.GetGameInfo(), nullptr);
	}
	{
		CPlinth2AppSystemDict dict;
		// A value of 0 allows a default mod, but ZMOD names none, so start-up fails instead of
		// going on as above.
		dict.GetApplicationInfo()->SetInt("NoDefaultModPath", 0);
		EXPECT_FALSE(dict.Init());
		EXPECT_EQ(dict.GetGameInfo(), nullptr);
	}
	setenv("ZMOD", "envmod", 1);
	{
		CPlinth2AppSystemDict dict;
		dict.GetApplicationInfo()->SetInt("NoDefaultModPath", 0);
		EXPECT_TRUE(dict.Init());
		ASSERT_NE(dict.GetGameInfo(), nullptr);
		EXPECT_STREQ(dict.GetGameInfo()->GetString("title"), "fromenv");
	}
	// The environment outlives the test, so the variable is taken out again.
	unsetenv("ZMOD");
}

TEST(Plinth2ConsoleLogNameTest, TheSuffixGoesBeforeTheExtension)
{
	struct Case
	{
		const char* m_pSwitch;
		const char* m_pSuffix;
		const char* m_pExpected;
	};
	// Only a dot in the last path part starts an extension, so "logs.d/plain" gets its suffix at
	// the end, and only the last dot counts, so "a.b.txt" becomes "a.b_x.txt".
	const Case cases[] = {
	    {nullptr, "", "console.log"},      {nullptr, "_b", "console_b.log"},
	    {"noext", "_b", "noext_b"},        {"logs.d/plain", "_2", "logs.d/plain_2"},
	    {"a.b.txt", "_x", "a.b_x.txt"},    {"custom.txt", "", "custom.txt"},
	};
	// No file system in this test: a dictionary destroyed earlier must have cleared the interface table's row.
	ASSERT_EQ(g_pFullFileSystem, nullptr);
	for (const Case& c : cases)
	{
		if (c.m_pSwitch)
			SetCommandLine({"-consolelog", c.m_pSwitch});
		else
			SetCommandLine({});
		CPlinth2AppSystemDict dict;
		// The base name is taken from the switch when the log is set up; without a file system nothing is opened.
		dict.SetUpConsoleLog();
		dict.SetConsoleLogFileSuffix(c.m_pSuffix);
		CUtlString name;
		dict.GetConsoleLogFileName(&name);
		EXPECT_STREQ(name.Get(), c.m_pExpected) << (c.m_pSwitch ? c.m_pSwitch : "(none)") << " " << c.m_pSuffix;
	}
	SetCommandLine({});
}

TEST_F(Plinth2DictTest, ConsoleLogRotationKeepsTheCountOfOldLogs)
{
	m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths { game mymod } } }");
	m_Root.MakeDir("content");
	// The text of each file tells where it stood before, so the checks can follow it: current
	// moves to .1, one to .2, two to .3, and three is dropped.
	m_Root.Write("game/mymod/console.log", "current");
	m_Root.Write("game/mymod/console.log.1", "one");
	m_Root.Write("game/mymod/console.log.2", "two");
	m_Root.Write("game/mymod/console.log.3", "three");
	// "-consolelog" wins over "-con_logfile", and a count of 3 means that .3 is the highest number
	// kept.
	SetCommandLine({"-game", "mymod", "-con_logfile", "ignored.log", "-consolelog", "console.log",
	                "-consolelog_count", "3"});
	{
		CPlinth2AppSystemDict dict;
		ASSERT_TRUE(dict.Init());
		EXPECT_TRUE(dict.IsConsoleLogActive());
		EXPECT_EQ(dict.GetLogFileFlags(), FILELOG_TIMESTAMP | FILELOG_CHANNEL_NAME);
		EXPECT_TRUE(dict.GetConsoleLogListener().IsOpen());
		Msg("written to the new log\n");
	}
	EXPECT_EQ(m_Root.Read("game/mymod/console.log.1"), "current");
	EXPECT_EQ(m_Root.Read("game/mymod/console.log.2"), "one");
	EXPECT_EQ(m_Root.Read("game/mymod/console.log.3"), "two");
	EXPECT_FALSE(m_Root.Exists("game/mymod/console.log.4"));
	EXPECT_NE(m_Root.Read("game/mymod/console.log").find("written to the new log"), std::string::npos);
	EXPECT_FALSE(m_Root.Exists("game/mymod/ignored.log"));
}

TEST_F(Plinth2DictTest, ConsoleLogWithoutCountIsReplacedUnlessAppending)
{
	m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths { game mymod } } }");
	m_Root.MakeDir("content");
	for (bool append : {false, true})
	{
		// Written again for each pass, because the first pass replaces the file.
		m_Root.Write("game/mymod/run.log", "old text\n");
		std::vector<std::string> arguments = {"-game", "mymod", "-con_logfile", "run.log",
		                                      "-consolelog_notimestamps"};
		if (append)
			arguments.push_back("-consolelog_append");
		SetCommandLine(arguments);
		{
			CPlinth2AppSystemDict dict;
			ASSERT_TRUE(dict.Init());
			// Timestamps are on by default, as the rotation test shows; the switch here removes
			// that flag, and appending adds its own.
			EXPECT_EQ(dict.GetLogFileFlags(), FILELOG_CHANNEL_NAME | (append ? FILELOG_APPEND : 0));
			Msg("new text\n");
		}
		const std::string text = m_Root.Read("game/mymod/run.log");
		// Compares two truth values: the old text has to be there exactly when the log is appended
		// to.
		EXPECT_EQ(text.find("old text") != std::string::npos, append) << text;
		EXPECT_NE(text.find("new text"), std::string::npos) << text;
	}
}

namespace
{
// Stands in for the resource system and writes down each manifest call as a short text, so a test
// can compare the whole order at once. The members the test has no use for return fixed answers.
class CFakeResourceSystem final : public IResourceSystem
{
public:
	bool Connect(CreateInterfaceFn) override { return true; }
	void Disconnect() override {}
	void* QueryInterface(const char*) override { return nullptr; }
	int Init() override { return INIT_OK; }
	void Shutdown() override {}
	void PreShutdown() override {}
	const AppSystemInfo_t* GetDependencies() override { return nullptr; }
	int GetLevel() override { return 2; }
	void Reconnect(CreateInterfaceFn, const char*) override {}
	bool IsSingleton() override { return true; }
	int GetBuildType() override { return 2; }

	ResourceManifestHandle_t LoadResourceManifestGroup(const char* groupName, const char* requester,
	                                                   int priority) override
	{
		m_Events.push_back(std::string("load ") + groupName + " " + requester + " " + std::to_string(priority));
		// A handle only has to be a non-null address; the index wraps at 8, so it stays inside the
		// array, but a ninth load would get the first handle again.
		return &m_Handles[m_nLoaded++ % 8];
	}
	void WaitForManifest(ResourceManifestHandle_t) override { m_Events.push_back("wait"); }
	void FinishPendingLoads() override { m_Events.push_back("finish"); }
	void UpdateSimple() override { m_Events.push_back("update"); }
	void ReleaseResourceManifest(ResourceManifestHandle_t) override { m_Events.push_back("release"); }

	std::vector<std::string> m_Events;
	int m_Handles[8] = {};
	int m_nLoaded = 0;
};
} // namespace

TEST(Plinth2StartupManifestTest, AConsoleApplicationLoadsOnlyTheConsoleGroupAndReleasesItAtTheEnd)
{
	CFakeResourceSystem resources;
	// The fake is declared before the dictionary's block and outlives it, which it must, as the
	// dictionary still calls it while being destroyed.
	const plinth2test::CScopedGlobal<IResourceSystem> swap(g_pResourceSystem, &resources);
	{
		CPlinth2AppSystemDict dict;
		// Must come before OnPostInit, so that the manifests are only noted as pending there and
		// nothing is loaded yet.
		dict.HoldStartupManifests();
		dict.OnPostInit();
		EXPECT_TRUE(dict.AreStartupManifestsPending());
		EXPECT_TRUE(resources.m_Events.empty());
		// The load happens here: request the group, wait for it, finish pending loads, then update
		// once.
		dict.ReleaseStartupManifests();
		EXPECT_FALSE(dict.AreStartupManifestsPending());
		EXPECT_EQ(resources.m_Events,
		          (std::vector<std::string>{"load ConsoleStartup CPlinth2AppSystemDict::LoadStartupManifestGroup -1",
		                                    "wait", "finish", "update"}));
		EXPECT_EQ(dict.GetStartupManifests().Count(), 1);
		resources.m_Events.clear();
	}
	EXPECT_EQ(resources.m_Events, (std::vector<std::string>{"release", "update"}));
}

namespace
{
// Only PostInit records anything: it keeps each argument it gets, so a list with one true proves
// both a single call and the value passed.
class CFakeSchemaSystem final : public ISchemaSystem
{
public:
	CSchemaSystemTypeScope* GlobalTypeScope() override { return nullptr; }
	CSchemaSystemTypeScope* FindTypeScopeForModule(const char*) override { return nullptr; }
	bool IsReady() const override { return true; }
	void SetModuleName(const char*) override {}
	const char* GetModuleName() const override { return ""; }
	void PostInit(bool consoleApp) override { m_PostInits.push_back(consoleApp); }

	std::vector<bool> m_PostInits;
};

class CFakeStringTokenSystem final : public CBaseAppSystem<IStringTokenSystem>
{
public:
	void InitStringTokens() override { ++m_nInits; }
	int m_nInits = 0;
};

// After every connection while armed, puts the fake in place of the string-token system the connection found, so
// the dictionary's later steps reach the fake.
class CStringTokenSwap final : public CPostConnectCallback
{
public:
	CStringTokenSwap() : CPostConnectCallback(std::numeric_limits<int32>::max()) {}
	int32 Run() override
	{
		// Returning 0 takes the callback out of the queue, returning 1 keeps it for the next
		// connection.
		if (!m_pFake)
			return 0;
		g_pStringTokenSystem = m_pFake;
		return 1;
	}
	IStringTokenSystem* m_pFake = nullptr;
};
} // namespace

// Post-init step 1: the schema system hears that the program runs in a console.
TEST(Plinth2PostInitTest, TheSchemaSystemIsToldTheProgramIsAConsoleApplication)
{
	CFakeSchemaSystem schema;
	{
		const plinth2test::CScopedGlobal<ISchemaSystem> swap(g_pSchemaSystem, &schema);
		CPlinth2AppSystemDict dict;
		dict.OnPostInit();
	}
	EXPECT_EQ(schema.m_PostInits, (std::vector<bool>{true}));
}

// Initialisation step 6: once the file system and search paths are up, the string-token system is initialised.
TEST_F(Plinth2DictTest, InitialisationInitialisesTheStringTokenSystemOnce)
{
	WriteLayeredFixture(m_Root);
	SetCommandLine({"-game", "mymod"});
	static CStringTokenSwap s_Swap; // stays queued after the test; disarmed, it drops out at the next connection
	CFakeStringTokenSystem tokens;
	// Armed before Init, since the swap has to happen when the dictionary connects its systems,
	// ahead of the step under test.
	s_Swap.m_pFake = &tokens;
	{
		CPlinth2AppSystemDict dict;
		ASSERT_TRUE(dict.Init());
		EXPECT_EQ(tokens.m_nInits, 1);
	}
	// The swap object is static and the fake is not, so both the callback and the global must let
	// go of the fake before this function returns.
	s_Swap.m_pFake = nullptr;
	g_pStringTokenSystem = nullptr;
}
