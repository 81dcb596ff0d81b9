/*
 * Checks how a mod's gameinfo.gi is found, parsed and merged with its branch file and the mods it
 * is layered on. The fixture writes small files into a scratch folder, points the game directories
 * at it and loads a mod by name, so a test sees either the merged tree or the error text.
 * Successful merges come first, then failures, loops and the depth limit, and last the conditions
 * in square brackets and damaged files.
 */
#include <plinth2/gameinfoloader.h>

#include <plinth0/keyvalues.h>
#include <plinth0/plat_system.h>
#include <plinth0/utlstring.h>

#include "plinth2testsupport.h"

#include <memory>

using plinth2test::ScratchRoot;

namespace
{
struct TreeDeleter
{
	// A KeyValues tree is released through its own deleteThis, so a unique_ptr with the plain
	// delete would not do.
	void operator()(KeyValues* tree) const
	{
		if (tree)
			tree->deleteThis();
	}
};
using TreePtr = std::unique_ptr<KeyValues, TreeDeleter>;

class GameInfoLoaderTest : public ::testing::Test
{
protected:
	void SetUp() override { m_Root.UseGameDirectories({"game"}); }

	// Takes ownership of the loaded tree; on failure the result is empty and m_Error holds the
	// reason.
	TreePtr Load(const char* mod) { return TreePtr(LoadGameInfoFile(mod, &m_Error)); }

	// Flattens the search paths in file order, so one comparison checks keys, values, order and
	// count; two entries give "game=a;game=b;", and a missing block gives an empty string.
	std::string SearchPathValues(KeyValues* tree)
	{
		std::string out;
		KeyValues* paths = tree->FindKey("FileSystem/SearchPaths");
		for (KeyValues* entry = paths ? paths->GetFirstSubKey() : nullptr; entry; entry = entry->GetNextKey())
			out += std::string(entry->GetName()) + "=" + entry->GetString() + ";";
		return out;
	}

	ScratchRoot m_Root;
	CUtlString m_Error;
};
} // namespace

TEST_F(GameInfoLoaderTest, FindsTheModInTheSecondGameFolderAndItsBranchFileThere)
{
	m_Root.Write("game2/mymod/gameinfo.gi", "GameInfo { title \"main\" keep 1 }");
	m_Root.Write("game2/mymod/gameinfo_branchspecific.gi", "branch { title \"branch\" extra 2 }");
	// A branch file in the first folder must not be used: the mod lives in the second.
	m_Root.Write("game/mymod/gameinfo_branchspecific.gi", "branch { title \"wrong\" }");
	m_Root.UseGameDirectories({"game", "game2"});

	// The branch file is laid over the main one: "title" goes from main to branch, "keep" stays
	// and "extra" is added.
	TreePtr tree = Load("mymod");
	ASSERT_TRUE(tree) << m_Error.Get();
	EXPECT_STREQ(tree->GetName(), "GameInfo");
	EXPECT_STREQ(tree->GetString("title"), "branch");
	EXPECT_EQ(tree->GetInt("keep"), 1);
	EXPECT_EQ(tree->GetInt("extra"), 2);
}

TEST_F(GameInfoLoaderTest, BranchSearchPathsReplaceTheMainOnesWhole)
{
	m_Root.Write("game/mymod/gameinfo.gi",
	             "GameInfo { FileSystem { SearchPaths { game a  game b } Other 1 } name main }");
	m_Root.Write("game/mymod/gameinfo_branchspecific.gi", "branch { FileSystem { SearchPaths { game c } } more x }");

	TreePtr tree = Load("mymod");
	ASSERT_TRUE(tree) << m_Error.Get();
	// Neither of the main file's two "game" entries may remain beside the branch's one: the block
	// is swapped whole, while its neighbour "Other" is merged as usual.
	EXPECT_EQ(SearchPathValues(tree.get()), "game=c;");
	EXPECT_EQ(tree->GetInt("FileSystem/Other"), 1);
	EXPECT_STREQ(tree->GetString("name"), "main");
	EXPECT_STREQ(tree->GetString("more"), "x");
}

TEST_F(GameInfoLoaderTest, ThreeLayeredModsMergeBottomUpAndTheTopmostSearchPathsWin)
{
	m_Root.Write("game/bottom/gameinfo.gi",
	             "GameInfo { level bottom bottomonly 1 FileSystem { SearchPaths { game bottom } } ConVars { a 1 b 1 } }");
	m_Root.Write("game/middle/gameinfo.gi",
	             "GameInfo { LayeredOnMod bottom level middle middleonly 1 FileSystem { SearchPaths { game middle "
	             "game bottom } } ConVars { b 2 c 2 } }");
	m_Root.Write("game/top/gameinfo.gi", "GameInfo { LayeredOnMod middle level top ConVars { c 3 } }");

	TreePtr tree = Load("top");
	ASSERT_TRUE(tree) << m_Error.Get();
	EXPECT_STREQ(tree->GetString("level"), "top");
	EXPECT_EQ(tree->GetInt("bottomonly"), 1);
	EXPECT_EQ(tree->GetInt("middleonly"), 1);
	// The top file has no search paths, so the middle file's (the topmost that has any) remain.
	EXPECT_EQ(SearchPathValues(tree.get()), "game=middle;game=bottom;");
	// Each layer overrides the one below key by key: a stays 1 from bottom, b goes from 1 to 2 in
	// middle, and c goes from 2 to 3 in top.
	EXPECT_EQ(tree->GetInt("ConVars/a"), 1);
	EXPECT_EQ(tree->GetInt("ConVars/b"), 2);
	EXPECT_EQ(tree->GetInt("ConVars/c"), 3);
}

TEST_F(GameInfoLoaderTest, LayeredModIsLookedUpBesideANestedMod)
{
	m_Root.Write("game/group/base/gameinfo.gi", "GameInfo { from base }");
	// "base" is written without its folder, yet it has to resolve to group/base, beside the child,
	// and not to game/base.
	m_Root.Write("game/group/child/gameinfo.gi", "GameInfo { LayeredOnMod base child 1 }");

	// A trailing separator, as shell completion leaves it, names the same mod.
	for (const char* mod : {"group/child", "group/child/", "group\\child\\"})
	{
		SCOPED_TRACE(mod);
		TreePtr tree = Load(mod);
		ASSERT_TRUE(tree) << m_Error.Get();
		EXPECT_STREQ(tree->GetString("from"), "base");
		EXPECT_EQ(tree->GetInt("child"), 1);
	}
}

TEST_F(GameInfoLoaderTest, FailuresNameTheFileConcerned)
{
	m_Root.Write("game/badparse/gameinfo.gi", "GameInfo { unclosed ");
	m_Root.Write("game/badbranch/gameinfo.gi", "GameInfo { a 1 }");
	m_Root.Write("game/badbranch/gameinfo_branchspecific.gi", "branch { ");
	m_Root.Write("game/orphan/gameinfo.gi", "GameInfo { LayeredOnMod nothere }");
	// An existing but empty file is reported with the same text as a missing one.
	m_Root.Write("game/empty/gameinfo.gi", "");
	// The fault lies one layer down, so the message starts with the layered mod's name and ends
	// with the parser's text for that mod's file.
	m_Root.Write("game/ontobad/gameinfo.gi", "GameInfo { LayeredOnMod badparse }");

	struct Case
	{
		const char* m_pMod;
		std::string m_Expected;
	};
	// Where it looked and how to point it elsewhere, on lines of their own; every line ends.
	auto notFound = [&](const std::string& mod) {
		return "Can't find '" + mod + "/gameinfo.gi'\n\tlooked for " + m_Root.Game() + "/" + mod +
		       "/gameinfo.gi\n\tset PLINTH0_GAME_DIR to the folder that holds the mod's folder, or give -game the "
		       "mod's absolute folder\n";
	};
	const Case cases[] = {
	    {"missing", notFound("missing")},
	    {"empty", notFound("empty")},
	    {"badparse", "Failed to parse KeyValues '" + m_Root.Game() + "/badparse/gameinfo.gi'"},
	    {"badbranch", "Failed to load branch info '" + m_Root.Game() + "/badbranch/gameinfo_branchspecific.gi'"},
	    {"orphan", "Failed to load layered mod 'nothere'.  " + notFound("nothere")},
	    {"ontobad", "Failed to load layered mod 'badparse'.  Failed to parse KeyValues '" + m_Root.Game() +
	                    "/badparse/gameinfo.gi'"},
	};
	for (const Case& c : cases)
	{
		// Clears the text of the case before, so the comparison sees only what this load wrote.
		m_Error.Set("");
		TreePtr tree = Load(c.m_pMod);
		EXPECT_FALSE(tree) << c.m_pMod;
		EXPECT_EQ(std::string(m_Error.Get()), c.m_Expected) << c.m_pMod;
	}
}

TEST_F(GameInfoLoaderTest, ALayeredChainThatLoopsIsCutWithAMessage)
{
	m_Root.Write("game/a/gameinfo.gi", "GameInfo { LayeredOnMod b }");
	m_Root.Write("game/b/gameinfo.gi", "GameInfo { LayeredOnMod c }");
	// The chain closes with "A" although it began with "a": names are compared without regard to
	// case, and the message shows the spelling from the file.
	m_Root.Write("game/c/gameinfo.gi", "GameInfo { LayeredOnMod A }");
	m_Root.Write("game/self/gameinfo.gi", "GameInfo { LayeredOnMod self }");

	TreePtr tree = Load("a");
	EXPECT_FALSE(tree);
	EXPECT_EQ(std::string(m_Error.Get()),
	          "Failed to load layered mod 'b'.  Failed to load layered mod 'c'.  Failed to load layered mod 'A'.  "
	          "The \"LayeredOnMod\" chain loops back to 'A'");

	tree = Load("self");
	EXPECT_FALSE(tree);
	EXPECT_EQ(std::string(m_Error.Get()),
	          "Failed to load layered mod 'self'.  The \"LayeredOnMod\" chain loops back to 'self'");
}

TEST_F(GameInfoLoaderTest, ALongButFiniteChainIsFollowedUpToTheDepthLimit)
{
	// mod0 -> mod1 -> ... -> modN; exactly the limit succeeds, one more fails with the depth message.
	for (int i = 0; i <= kMaxLayeredModDepth; ++i)
	{
		const std::string next = i < kMaxLayeredModDepth ? "LayeredOnMod mod" + std::to_string(i + 1) : "";
		m_Root.Write("game/mod" + std::to_string(i) + "/gameinfo.gi",
		             "GameInfo { " + next + " depth" + std::to_string(i) + " 1 }");
	}
	// With a limit of 3 there would be mod0 to mod3: starting at mod1 reads three files and
	// passes, starting at mod0 would need four and fails.
	TreePtr tree = Load("mod1");
	ASSERT_TRUE(tree) << m_Error.Get();
	EXPECT_EQ(tree->GetInt(("depth" + std::to_string(kMaxLayeredModDepth)).c_str()), 1);

	tree = Load("mod0");
	EXPECT_FALSE(tree);
	EXPECT_NE(std::string(m_Error.Get()).find("chain is deeper than"), std::string::npos) << m_Error.Get();
}

TEST(GameInfoConditionTest, OnlyTheWindowsNamesHold)
{
	struct Case
	{
		const char* m_pCondition;
		bool m_bExpected;
	};
	// The leading "$" is required and case does not matter, so "$win" holds but "WIN32" does not;
	// an empty name and a bare "$" are false.
	const Case cases[] = {
	    {"$WINDOWS", true}, {"$win", true},    {"$Win32", true},     {"$PC", true},       {"$DEV_BUILD", false},
	    {"$LINUX", false},  {"WIN32", false},  {"", false},          {"$", false},        {"$WIN64", false},
	    {"$X360", false},   {"$POSIX", false}, {"$CPU_EMULATED", Plat_IsCPUEmulated()},
	};
	for (const Case& c : cases)
		EXPECT_EQ(EvaluateGameInfoCondition(c.m_pCondition), c.m_bExpected) << c.m_pCondition;
	EXPECT_FALSE(EvaluateGameInfoCondition(nullptr));
}

TEST_F(GameInfoLoaderTest, ConditionalBlocksFollowTheConditions)
{
	// A "!" turns a condition round. An entry whose condition fails is absent from the tree, so
	// the lookups below give their "no" default.
	m_Root.Write("game/cond/gameinfo.gi", "GameInfo\n{\n"
	                                      "\twin \"yes\" [$WIN32]\n"
	                                      "\tdev \"yes\" [$DEV_BUILD]\n"
	                                      "\tnotdev \"yes\" [!$DEV_BUILD]\n"
	                                      "\temulated \"yes\" [$CPU_EMULATED]\n"
	                                      "}\n");
	TreePtr tree = Load("cond");
	ASSERT_TRUE(tree) << m_Error.Get();
	EXPECT_STREQ(tree->GetString("win", "no"), "yes");
	EXPECT_STREQ(tree->GetString("dev", "no"), "no");
	EXPECT_STREQ(tree->GetString("notdev", "no"), "yes");
	EXPECT_STREQ(tree->GetString("emulated", "no"), Plat_IsCPUEmulated() ? "yes" : "no");
}

// A damaged file never yields a tree: the caller would set up every search path from what was misread.
TEST_F(GameInfoLoaderTest, ADamagedGameInfoFailsNamingTheFile)
{
	// The texts cover a missing brace, one too many, an open quote, a key without a value, a name
	// without a block, a block without a name, a file cut off midway and an open condition.
	const std::string damaged[] = {
	    "GameInfo { unclosed ",
	    "GameInfo { a 1 } }",
	    "GameInfo { a \"1 }",
	    "GameInfo { FileSystem { SearchPaths { Game } } }",
	    "GameInfo",
	    "GameInfo { { a 1 } }",
	    "GameInfo { FileSystem { SearchPaths { Game mymod",
	    "GameInfo { a 1 [$WIN32 }",
	};
	int index = 0;
	for (const std::string& text : damaged)
	{
		// Each text gets a mod folder of its own, damaged0 onwards, so the expected message can
		// name exactly one file.
		const std::string mod = "damaged" + std::to_string(index++);
		m_Root.Write("game/" + mod + "/gameinfo.gi", text);
		m_Error.Set("");
		TreePtr tree = Load(mod.c_str());
		EXPECT_FALSE(tree) << text;
		EXPECT_EQ(std::string(m_Error.Get()),
		          "Failed to parse KeyValues '" + m_Root.Game() + "/" + mod + "/gameinfo.gi'")
		    << text;
	}
}
