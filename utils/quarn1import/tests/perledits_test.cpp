#include "scriptconverters_testenv.h"

#include "perledits.h"
#include "scriptconverters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using scriptconvtest::Conversion_t;
using scriptconvtest::Fixture;
using scriptconvtest::ScriptConverterTest;

// ---- The perl edit takes file names as data ----

TEST_F(ScriptConverterTest, FileNamesReachPerlAsDataNeverAsCodeOrOptions)
{
	// Shell syntax, a leading "-", perl's own open syntax ("|" at the end, "<" in front) and spaces.
	const char* const names[] = {"-e;$(touch pwned)`touch pwned2`.css", "-i.css", "x.css|", "< a.css", "a'b\";c.css"};
	for (const char* name : names)
	{
		SCOPED_TRACE(name);
		const std::string path = m_Tree.Path(std::string("edit/") + name);
		m_Tree.Write(std::string("edit/") + name, "background: url(\"Hud/Icon.ZMT\");\n");
		std::string failure;
		ASSERT_TRUE(scriptconv::RunPerlInPlaceEdit(path.c_str(), scriptconv::kPerlReferenceRewrite, &failure))
		    << failure;
		EXPECT_EQ(importtest::ReadText(path), "background: url(\"hud/icon.zmat\");\n");
		EXPECT_EQ(importtest::ReadText(path + ".bak"), "background: url(\"Hud/Icon.ZMT\");\n");
	}
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	for (const std::string& folder : {m_Tree.Path("edit"), m_Tree.Root(), std::string(cwd)})
	{
		EXPECT_FALSE(std::filesystem::exists(folder + "/pwned")) << folder;
		EXPECT_FALSE(std::filesystem::exists(folder + "/pwned2")) << folder;
	}
	// A relative name could be taken for an option or a command; it is refused.
	std::string failure;
	EXPECT_FALSE(scriptconv::RunPerlInPlaceEdit("-n.css", scriptconv::kPerlReferenceRewrite, &failure));
	EXPECT_NE(failure.find("absolute"), std::string::npos);
	// A file perl cannot open is a failure, not a silent success.
	EXPECT_FALSE(scriptconv::RunPerlInPlaceEdit(m_Tree.Path("edit/none.css").c_str(), scriptconv::kPerlReferenceRewrite,
	                                            &failure));
	EXPECT_NE(failure.find("none.css"), std::string::npos) << failure;
}

TEST_F(ScriptConverterTest, AConverterEditsACopyWhoseNameHoldsShellSyntax)
{
	const std::string name = "lumira/styles/-rf;$(touch pwned)|x.css";
	WriteOld(name, "a { background: url(\"file://{materials}/X.zmt\"); }\n");
	const Conversion_t conversion = Convert(ImportLumiraCss, OldPath(name));
	ASSERT_EQ(conversion.m_nResult, IMPORT_RESULT_IMPORTED) << conversion.m_Log;
	// The path mapping turns the brackets into "_"; everything else of the name reaches the file system as is.
	EXPECT_EQ(conversion.m_Output, NewContent("lumira/styles/-rf;$_touch_pwned_|x.css"));
	EXPECT_EQ(importtest::ReadText(conversion.m_Output), "a { background: url(\"file://{materials}/x.zmat\"); }\n");
	EXPECT_EQ(importtest::ReadText(OldPath(name)), "a { background: url(\"file://{materials}/X.zmt\"); }\n");
	EXPECT_FALSE(std::filesystem::exists(conversion.m_Output + ".bak"));
	EXPECT_FALSE(std::filesystem::exists(NewContent("lumira/styles/pwned")));
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("pwned")));
}

TEST(PerlReferenceRewrite, ReferencesInStylesLayoutsAndScripts)
{
	struct Case_t
	{
		const char* m_pText;
		const char* m_pExpected;
	};
	const Case_t cases[] = {
	    {"src=\"file://{materials}/HUD/Icon.zmt\"", "src=\"file://{materials}/hud/icon.zmat\""},
	    {"model: \"models\\\\Heroes\\\\Guard.MDL\";", "model: \"models/heroes/guard.zmdl\";"},
	    {"a.mdl b.zmt", "a.zmdl b.zmat"},
	    // Other extensions, longer extensions and words that merely contain the letters stay.
	    {"x.png y.mdls z.zmtx zmt mdl .zmt", "x.png y.mdls z.zmtx zmt mdl .zmt"},
	    // A run holds one reference, up to its last old extension; the text before it is kept as the path.
	    {"a.zmt/b.zmt q.zmt.zmt a.zmtb.zmt c.ZMT", "a.zmt/b.zmat q.zmt.zmat a.zmtb.zmat c.zmat"},
	    {"x\\\\Y//Z.MDL;a-.mdl(e.MDLx _.zmt_ d.mdl", "x/y/z.zmdl;a-.zmdl(e.MDLx _.zmt_ d.zmdl"},
	};
	importtest::ScratchTree tree;
	for (const Case_t& test : cases)
	{
		tree.Write("file.txt", test.m_pText);
		std::string failure;
		ASSERT_TRUE(
		    scriptconv::RunPerlInPlaceEdit(tree.Path("file.txt").c_str(), scriptconv::kPerlReferenceRewrite, &failure))
		    << failure;
		EXPECT_EQ(importtest::ReadText(tree.Path("file.txt")), test.m_pExpected) << test.m_pText;
	}
}

// ---- Portrait files ----

TEST_F(ScriptConverterTest, PortraitBackgroundTexturesBecomeMaterialPaths)
{
	m_Tree.Write("new/game/quarn2mod/scripts/portraits.txt", Fixture("FixupPortraitBackgroundTextures/portraits.txt"));
	const std::string path = NewGame("scripts/portraits.txt");
	ASSERT_TRUE(FixupPortraitBackgroundTextures(path.c_str()));
	EXPECT_EQ(importtest::ReadText(path), Fixture("FixupPortraitBackgroundTextures/expected.txt"));
	// The old text stays beside the file for the caller to remove.
	EXPECT_EQ(importtest::ReadText(path + ".bak"), Fixture("FixupPortraitBackgroundTextures/portraits.txt"));
	// A value that is already a material path stays one.
	ASSERT_TRUE(FixupPortraitBackgroundTextures(path.c_str()));
	EXPECT_EQ(importtest::ReadText(path), Fixture("FixupPortraitBackgroundTextures/expected.txt"));
	// Followed by the portrait rewrite, as the workshop import runs them, the paths do not change again.
	ASSERT_TRUE(UpdatePortraitFile(path.c_str()));
	EXPECT_NE(importtest::ReadText(path).find("\"materials/ui/portraits/bg_smith.zmat\""), std::string::npos);

	importtest::CapturedLog log;
	EXPECT_FALSE(FixupPortraitBackgroundTextures(NewGame("scripts/none.txt").c_str()));
	EXPECT_TRUE(log.Contains(NewGame("scripts/none.txt")));
}

TEST_F(ScriptConverterTest, UpdatePortraitFileRewritesPortraitBlocks)
{
	m_Tree.Write("new/game/quarn2mod/scripts/portraits.txt", Fixture("UpdatePortraitFile/portraits.txt"));
	const std::string path = NewGame("scripts/portraits.txt");
	ASSERT_TRUE(UpdatePortraitFile(path.c_str()));
	EXPECT_EQ(importtest::ReadText(path), Fixture("UpdatePortraitFile/expected.txt"));

	// A second top-level block survives the rewrite.
	m_Tree.Write("new/game/quarn2mod/scripts/two.txt",
	             Fixture("UpdatePortraitFile/portraits.txt") + "\"Extra\"\n{\n\t\"kept\"\t\"1\"\n}\n");
	ASSERT_TRUE(UpdatePortraitFile(NewGame("scripts/two.txt").c_str()));
	EXPECT_EQ(importtest::ReadText(NewGame("scripts/two.txt")),
	          Fixture("UpdatePortraitFile/expected.txt") + "\"Extra\"\n{\n\t\"kept\"\t\t\"1\"\n}\n");

	// Nothing to convert: true, and the file keeps its bytes (comments included).
	const std::string plain = "// no portraits here\n\"Portraits\"\n{\n\t\"hero\"\n\t{\n\t\t\"name\"\t\"x\"\n\t}\n}\n";
	m_Tree.Write("new/game/quarn2mod/scripts/plain.txt", plain);
	EXPECT_TRUE(UpdatePortraitFile(NewGame("scripts/plain.txt").c_str()));
	EXPECT_EQ(importtest::ReadText(NewGame("scripts/plain.txt")), plain);

	// Unreadable: the warning names the file.
	m_Tree.Write("new/game/quarn2mod/scripts/broken.txt", "\"Portraits\" { \"hero\" {");
	importtest::CapturedLog log;
	EXPECT_FALSE(UpdatePortraitFile(NewGame("scripts/broken.txt").c_str()));
	EXPECT_TRUE(log.Contains("WARNING: Failed to load file '" + NewGame("scripts/broken.txt") + "'!\n")) << log.All();
	EXPECT_FALSE(UpdatePortraitFile(NewGame("scripts/none.txt").c_str()));
}

TEST_F(ScriptConverterTest, UpdatePortraitFileLeavesFilesThatAreNotPortraitFiles)
{
	const std::string convertible = Fixture("UpdatePortraitFile/portraits.txt");
	for (const char* relative : {"scripts/items/unencrypted/items.txt", "scripts/Items/Unencrypted/Items.txt",
	                             "scripts/itemtest_qc_template.txt", "scripts/talker/response_rules.txt"})
	{
		m_Tree.Write(std::string("new/game/quarn2mod/") + relative, convertible);
		EXPECT_TRUE(UpdatePortraitFile(NewGame(relative).c_str())) << relative;
		EXPECT_EQ(importtest::ReadText(NewGame(relative)), convertible) << relative;
	}
}

// ---- Nothing of the old trees is ever edited ----

class Quarn1TreeGuard : public ScriptConverterTest
{
protected:
	void SetUp() override
	{
		m_DeathTestStyle = GTEST_FLAG_GET(death_test_style);
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		ScriptConverterTest::SetUp();
		WriteOld("scripts/portraits.txt", Fixture("UpdatePortraitFile/portraits.txt"));
		// Each death test runs the test again in a child, whose scratch tree is not removed when it stops: the child
		// makes it inside this test's tree, which this test removes.
		const char* tmp = std::getenv("TMPDIR");
		m_bHadTmp = tmp != nullptr;
		m_Tmp = tmp ? tmp : "";
		::setenv("TMPDIR", m_Tree.Root().c_str(), 1);
	}
	void TearDown() override
	{
		if (m_bHadTmp)
			::setenv("TMPDIR", m_Tmp.c_str(), 1);
		else
			::unsetenv("TMPDIR");
		ScriptConverterTest::TearDown();
		GTEST_FLAG_SET(death_test_style, m_DeathTestStyle);
	}

	// The old file's path written in every way that names the same file.
	std::vector<std::string> Spellings(const std::string& relative) const
	{
		const std::string exact = OldPath(relative);
		std::string upper = exact;
		for (char& c : upper)
			c = char(toupper(static_cast<unsigned char>(c)));
		std::string backslashed = exact;
		std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
		std::string doubled = m_Tree.Path("old/game//quarn1mod/" + relative);
		std::string dotted = m_Tree.Path("new/game/quarn2mod/../../../old/./game/quarn1mod/" + relative);
		std::string fromHere = std::filesystem::relative(exact).string();
		return {exact, upper, backslashed, doubled, dotted, fromHere};
	}

	std::string m_DeathTestStyle;
	bool m_bHadTmp = false;
	std::string m_Tmp;
};

TEST_F(Quarn1TreeGuard, PortraitEditsOfAnOldFileStopTheProgram)
{
	for (const std::string& spelling : Spellings("scripts/portraits.txt"))
	{
		SCOPED_TRACE(spelling);
		EXPECT_EXIT(FixupPortraitBackgroundTextures(spelling.c_str()), testing::ExitedWithCode(1),
		            "Importer cannot modify quarn 1 files!");
		EXPECT_EXIT(UpdatePortraitFile(spelling.c_str()), testing::ExitedWithCode(1),
		            "Importer cannot modify quarn 1 files!");
	}
	EXPECT_EQ(importtest::ReadText(OldPath("scripts/portraits.txt")), Fixture("UpdatePortraitFile/portraits.txt"));
	EXPECT_FALSE(std::filesystem::exists(OldPath("scripts/portraits.txt.bak")));
}

TEST_F(Quarn1TreeGuard, AConverterWhoseTargetLiesInTheOldTreeStopsBeforeWriting)
{
	// A set-up that makes the export tree the old one, spelled differently.
	std::string exportFolder = m_Tree.Path("OLD/GAME/QUARN1MOD");
	g_pFullFileSystem->AddSearchPath(exportFolder.c_str(), "EXPORT_CONTENT", PATH_ADD_TO_HEAD);
	g_pFullFileSystem->AddSearchPath(exportFolder.c_str(), "EXPORT_GAME", PATH_ADD_TO_HEAD);
	CopySample("lumira/styles/hud.css");
	CopySample("scripts/weapon_hammer.txt");
	EXPECT_EXIT(ImportLumiraCss(OldPath("lumira/styles/hud.css").c_str(), nullptr, 0), testing::ExitedWithCode(1),
	            "Importer cannot modify quarn 1 files!");
	EXPECT_EXIT(ImportWeaponScript(OldPath("scripts/weapon_hammer.txt").c_str(), nullptr, 0),
	            testing::ExitedWithCode(1), "Importer cannot modify quarn 1 files!");
	g_pFullFileSystem->RemoveSearchPath(exportFolder.c_str(), "EXPORT_CONTENT");
	g_pFullFileSystem->RemoveSearchPath(exportFolder.c_str(), "EXPORT_GAME");
	EXPECT_EQ(importtest::ReadText(OldPath("lumira/styles/hud.css")), scriptconvtest::Sample("lumira/styles/hud.css"));
	EXPECT_EQ(importtest::ReadText(OldPath("scripts/weapon_hammer.txt")),
	          scriptconvtest::Sample("scripts/weapon_hammer.txt"));
}
