// The copy, rename and localization converters: where each new file lands, that its bytes are the expected ones,
// that the caches make a second run skip, and that every failure names the file and writes nothing.
#include "localizationtext.h"
#include "textconverters.h"
#include "textconvertertestenv.h"

#include <p4lib/ip4.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/importedfilecache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

using convtest::ConverterTest;
using convtest::FixturePath;
using importtest::ReadText;

namespace
{
// The importer writes lower-case paths with backslashes; the scratch folders keep their mixed case on disk.
std::string TextComparable(std::string path)
{
	// Folds case and separators so that paths can be compared as text. The cast to unsigned char
	// is needed because tolower is undefined for negative values, which a plain char may hold for
	// bytes above 127.
	for (char& c : path)
		c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return path;
}

// Bytes no text copy would keep: a zero, high bytes and a lone carriage return.
const std::string kBinaryBytes("ID3\x03\x00\x00\xff\xfb\x90\x64\r\x00\x80\x7f", 14);

// Every file below folder, relative, sorted.
std::vector<std::string> FilesBelow(const std::string& folder)
{
	std::vector<std::string> files;
	// With an error code the iterator does not throw. A folder that does not exist sets the error,
	// the loop never starts and the list is empty, so callers can use this for folders that should
	// not have been created.
	std::error_code error;
	for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
	     !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
		if (it->is_regular_file())
			files.push_back(std::filesystem::relative(it->path(), folder).string());
	// Directory iteration has no specified order; sorting lets callers compare the list with a
	// fixed one.
	std::sort(files.begin(), files.end());
	return files;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Copies

TEST_F(ConverterTest, CopiedFilesLandWhereThePathMappingPutsThemByteForByteAndAreSkippedOnceCached)
{
	// Each row pairs a converter with the place its file must land. Old sound/ becomes sounds/ in
	// the content tree, names are lower-cased, and blanks and parentheses each become one
	// underscore: "Town Sign (bold).ttf" gives "town_sign__bold_.ttf", with two underscores for
	// the blank and the parenthesis beside it.
	const struct
	{
		ImportFunc_t m_pConverter;
		const char* m_pFixture; // hand-written input that the output must equal; null: kBinaryBytes
		const char* m_pOld;     // below the old game folder
		const char* m_pNew;     // below the scratch root
		// The cache this converter has to record the file in. The converters do not share one, so
		// a file noted in the wrong cache fails the row.
		CImportedFileCache* m_pCache;
	} cases[] = {
	    {ImportSoundFile, nullptr, "sound/ui/click.mp3", "new/content/newmod/sounds/ui/click.mp3", &GetSoundCache()},
	    {ImportSoundFile, nullptr, "sound/ambient/Wind Gust.wav", "new/content/newmod/sounds/ambient/wind_gust.wav",
	     &GetSoundCache()},
	    {ImportCloseCaptionFile, "ImportCloseCaptionFile/closecaption_english.txt", "resource/closecaption_english.txt",
	     "new/game/newmod/resource/closecaption_english.txt", &GetCloseCaptionCache()},
	    {ImportCloseCaptionFile, nullptr, "resource/closecaption_english.dat",
	     "new/game/newmod/resource/closecaption_english.dat", &GetCloseCaptionCache()},
	    {ImportAddonFile, "ImportAddonFile/addonlist.txt", "addonlist.txt", "new/game/newmod/addonlist.txt",
	     &GetIntegCache()},
	    {ImportPhonemesFile, "ImportPhonemesFile/bell_keeper_greeting.txt", "phonemes/Bell_Keeper_Greeting.txt",
	     "new/game/newmod/phonemes/bell_keeper_greeting.txt", &GetIntegCache()},
	    {ImportOverviewFile, "ImportOverviewFile/town.txt", "resource/overviews/town.txt",
	     "new/game/newmod/resource/overviews/town.txt", &GetIntegCache()},
	    {ImportClothFile, "ImportClothFile/banner.txt", "cloth/banner.txt", "new/game/newmod/cloth/banner.txt",
	     &GetIntegCache()},
	    {ImportGameEvents, "ImportGameEvents/gameevents.res", "resource/gameevents.res",
	     "new/game/newmod/resource/gameevents.res", &GetIntegCache()},
	    {ImportLumiraZFont, nullptr, "resource/fonts/Town Sign (bold).ttf",
	     "new/content/newmod/resource/fonts/town_sign__bold_.ttf", &GetCustomFontCache()},
	    {ImportRemapFileModName, "ImportRemapFileModName/oldmod_autoexec.txt", "cfg/OldMod_autoexec.txt",
	     "new/game/newmod/cfg/newmod_autoexec.txt", &GetIntegCache()},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pOld);
		const std::string bytes = c.m_pFixture ? ReadText(FixturePath(c.m_pFixture)) : kBinaryBytes;
		// An empty input would make the byte comparison below pass for an empty output as well.
		ASSERT_FALSE(bytes.empty());
		WriteOld(c.m_pOld, bytes);
		const std::string old = OldPath(c.m_pOld);

		EXPECT_EQ(Convert(c.m_pConverter, old), IMPORT_RESULT_IMPORTED) << m_Log;
		EXPECT_EQ(ReadText(m_Tree.Path(c.m_pNew)), bytes);
		EXPECT_EQ(TextComparable(m_Out), TextComparable(m_Tree.Path(c.m_pNew)));
		EXPECT_TRUE(c.m_pCache->Contains(old.c_str(), false));
		EXPECT_EQ(ReadText(OldGame() + "/" + c.m_pOld), bytes); // the old file is never touched

		// Converted once: the cache makes the next run skip it, with no output path.
		std::filesystem::remove(m_Tree.Path(c.m_pNew));
		// The new file was removed just before, so the skip cannot rest on the target being there,
		// and a hidden second copy would show up as a file that came back.
		EXPECT_EQ(Convert(c.m_pConverter, old), IMPORT_RESULT_SKIPPED);
		EXPECT_EQ(m_Out, "");
		EXPECT_FALSE(std::filesystem::exists(m_Tree.Path(c.m_pNew)));
	}
}

// A converter that renames the file names only the file: the export folder keeps its own path, a space in it
// included, and the renamed copy lands in it.
TEST_F(ConverterTest, ARenamedCopyLandsInTheExportFolderWhateverItsOwnPath)
{
	// The usual export folder is taken out first, which leaves the folder with the blank in its
	// path as the one place EXPORT_GAME can resolve to.
	g_pFullFileSystem->RemoveSearchPath(NewGame().c_str(), "EXPORT_GAME");
	std::filesystem::create_directories(m_Tree.Path("new/my game/newmod"));
	g_pFullFileSystem->AddSearchPath(m_Tree.Path("new/my game/newmod").c_str(), "EXPORT_GAME");
	CopyFixtureToOld("ImportRemapFileModName/oldmod_autoexec.txt", "cfg/OldMod_autoexec.txt");
	EXPECT_EQ(Convert(ImportRemapFileModName, OldPath("cfg/OldMod_autoexec.txt")), IMPORT_RESULT_IMPORTED) << m_Log;
	const std::string expected = m_Tree.Path("new/my game/newmod/cfg/newmod_autoexec.txt");
	EXPECT_EQ(TextComparable(m_Out), TextComparable(expected));
	EXPECT_EQ(ReadText(expected), ReadText(FixturePath("ImportRemapFileModName/oldmod_autoexec.txt")));
	// This folder would appear if the blank-to-underscore rule for file names were applied to the
	// whole path.
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("new/my_game")));
}

// The rows cover a missing file, a file outside the import folders, a relative path, a name
// without the mod's prefix and a path that grows too long. Each must leave its reason and its file
// name in the log.
TEST_F(ConverterTest, FailuresNameTheFileLeaveTheOutputEmptyAndWriteNothing)
{
	WriteOld("cfg/server_autoexec.txt", "exec a\n");
	// This file exists and can be read, but lies under no IMPORT_GAME folder, so the failure must
	// come from the path mapping and not from reading.
	m_Tree.Write("elsewhere/gameevents.res", "\"gameevents\" {}\n");
	// A path that fits the file system but whose new path does not fit the converters' 260 characters.
	const std::string deep = "phonemes/" + std::string(120, 'a') + "/" + std::string(120, 'b') + ".txt";
	// The relative path has 9 + 120 + 1 + 120 + 4 = 254 characters, and each folder or file name
	// in it stays short enough for common file systems. With "new/game/newmod/" in front it
	// already has 270, before the scratch root is counted, and so passes the limit of 259.
	WriteOld(deep, "deep\n");
	const struct
	{
		ImportFunc_t m_pConverter;
		std::string m_Path;
		const char* m_pReason;
	} cases[] = {
	    {ImportPhonemesFile, OldPath("phonemes/missing.txt"), "ImportPhonemesFile: cannot read"},
	    {ImportGameEvents, m_Tree.Path("elsewhere/gameevents.res"), "is not below a folder of IMPORT_GAME"},
	    {ImportSoundFile, "sound/ui/click.wav", "ImportSoundFile: needs the full path of an old file"},
	    {ImportRemapFileModName, OldPath("cfg/server_autoexec.txt"),
	     "does not begin with the old mod's name \"oldmod\""},
	    {ImportPhonemesFile, OldPath(deep), "is longer than 259 characters"},
	    {ImportOrraEnglish, OldPath("resource/orra_english.txt"), "ImportOrraEnglish: cannot read"},
	    {ImportBrixLocalization, OldPath("resource/brix_english.txt"), "ImportBrixLocalization: cannot read"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pReason);
		EXPECT_EQ(Convert(c.m_pConverter, c.m_Path), IMPORT_RESULT_FAILED);
		EXPECT_EQ(m_Out, "");
		EXPECT_NE(m_Log.find(c.m_pReason), std::string::npos) << m_Log;
		// The log shows paths with forward slashes, so the expected path is converted before the
		// search.
		EXPECT_NE(m_Log.find(importtest::Slashed(c.m_Path)), std::string::npos) << m_Log;
	}
	// Checked once after all rows, so a file left by any of them is caught. Only regular files
	// count; empty folders do not matter here.
	EXPECT_TRUE(FilesBelow(m_Tree.Path("new")).empty());
	// A failed file must not be cached, or the next run would skip it instead of trying again.
	// Neither count can be negative, so a sum of zero means both are empty.
	EXPECT_EQ(GetIntegCache().Count() + GetSoundCache().Count(), 0);
}

// One plain byte copy into the content tree and one rewritten text file in the game tree, so both
// ways of writing a file are checked against the depot.
TEST_F(ConverterTest, CopiesAreOpenedForAddInTheDepot)
{
	IP4* client = convtest::LocalDepotClient();
	ASSERT_NE(client, nullptr);
	m_Tree.Write(".depot_local.txt", "");
	ASSERT_TRUE(client->SetLocalDepotRoot(m_Tree.Root().c_str()));
	// From here on the converters work with a depot. The root is set first, so that the client
	// they find already points at the scratch tree.
	g_pP4 = client;
	WriteOld("sound/ui/click.mp3", kBinaryBytes);
	CopyFixtureToOld("ImportBrixLocalization/brix_english.txt", "resource/brix_english.txt");

	// The result is asserted, because the opened action asked for next means little if the
	// conversion itself failed.
	ASSERT_EQ(Convert(ImportSoundFile, OldPath("sound/ui/click.mp3")), IMPORT_RESULT_IMPORTED) << m_Log;
	EXPECT_EQ(client->GetOpenedAction(m_Tree.Path("new/content/newmod/sounds/ui/click.mp3").c_str()), P4_ACTION_ADD);
	ASSERT_EQ(Convert(ImportBrixLocalization, OldPath("resource/brix_english.txt")), IMPORT_RESULT_IMPORTED) << m_Log;
	EXPECT_EQ(client->GetOpenedAction(m_Tree.Path("new/game/newmod/resource/brix_english.txt").c_str()), P4_ACTION_ADD);
	// The old tree is never opened.
	EXPECT_EQ(client->GetOpenedAction((OldGame() + "/sound/ui/click.mp3").c_str()), P4_ACTION_NONE);
}

// ---------------------------------------------------------------------------------------------------------------
// "integ" rules

class IntegTest : public ConverterTest
{
protected:
	// Adds a rules file to the new mod with one rule for each old folder the tests use. The cfg
	// rule works. The settings rule names a destination that is never registered as a search path.
	// The shared rule names one that a single test registers itself, as another spelling of the
	// old game folder. A raw string is used so that the backslash ending each folder name stays as
	// it is.
	void SetUp() override
	{
		ConverterTest::SetUp();
		m_Tree.Write("new/game/newmod/quarn1import_txtmap.txt", R"(textFileImportMap
{
	"assetType"	"cfg"
	"assetType"	"txt"
	"cfg\"
	{
		"importfunc"	"integ"
		"src"		"IMPORT_GAME"
		"dest"		"EXPORT_GAME"
	}
	"settings\"
	{
		"importfunc"	"integ"
		"src"		"IMPORT_GAME"
		"dest"		"NO_SUCH_PATH"
	}
	"shared\"
	{
		"importfunc"	"integ"
		"src"		"IMPORT_GAME"
		"dest"		"ALIAS_OF_OLD_GAME"
	}
}
)");
	}
};

TEST_F(IntegTest, ACfgFileIsCopiedFromTheRulesSourceToItsDestination)
{
	CopyFixtureToOld("ImportInteg/server.cfg", "cfg/server.cfg");
	const std::string old = OldPath("cfg/server.cfg");
	// The lookup by path has to reach the same converter that is called directly below; otherwise
	// the rest would test a function the importer does not choose for this file.
	ASSERT_EQ(GetImportFunction(old.c_str()), ImportInteg);
	EXPECT_EQ(Convert(ImportInteg, old), IMPORT_RESULT_IMPORTED) << m_Log;
	EXPECT_EQ(ReadText(NewGame() + "/cfg/server.cfg"), ReadText(FixturePath("ImportInteg/server.cfg")));
	EXPECT_EQ(TextComparable(m_Out), TextComparable(NewGame() + "/cfg/server.cfg"));
	EXPECT_TRUE(GetIntegCache().Contains(old.c_str(), false));
	// The source file is unchanged and was cached by the first call, so a second call does no
	// work.
	EXPECT_EQ(Convert(ImportInteg, old), IMPORT_RESULT_SKIPPED);
}

TEST_F(IntegTest, AGameTextFileNamedAfterTheOldModIsRenamedAfterTheNewOne)
{
	CopyFixtureToOld("ImportRemapFileModName/oldmod_autoexec.txt", "cfg/oldmod_autoexec.txt");
	const std::string old = OldPath("cfg/oldmod_autoexec.txt");
	const ImportFunc_t converter = GetImportFunction(old.c_str());
	// The file lies in cfg, which has an "integ" rule of its own, yet the lookup must prefer the
	// rename because the name starts with the old mod's name. The converter is compared with its
	// row in the function table as well as with the function itself, so a row that points to
	// another function is noticed.
	ASSERT_EQ(converter, g_ImportFuncs[FindImportFuncRow("ImportRemapFileModName")].m_pFunction);
	ASSERT_EQ(converter, ImportRemapFileModName);
	EXPECT_EQ(Convert(converter, old), IMPORT_RESULT_IMPORTED) << m_Log;
	EXPECT_EQ(ReadText(NewGame() + "/cfg/newmod_autoexec.txt"),
	          ReadText(FixturePath("ImportRemapFileModName/oldmod_autoexec.txt")));
	// The new mod gets only the renamed file, not a second copy under the old name.
	EXPECT_FALSE(std::filesystem::exists(NewGame() + "/cfg/oldmod_autoexec.txt"));
}

TEST_F(IntegTest, AMissingSearchPathOrRuleIsReportedWithTheFileAndBothNames)
{
	WriteOld("settings/a.cfg", "a 1\n");
	WriteOld("loose/b.cfg", "b 1\n");
	// A rule exists for this folder, but its destination is no known search path. The message has
	// to name both ends of the rule, so that the faulty entry can be found in the rules file.
	const std::string noDest = OldPath("settings/a.cfg");
	EXPECT_EQ(Convert(ImportInteg, noDest), IMPORT_RESULT_FAILED);
	EXPECT_NE(m_Log.find("\tImportInteg \"" + importtest::Slashed(noDest) +
	                     "\": source path IMPORT_GAME and\\or dest path NO_SUCH_PATH "
	                     "not found\n"),
	          std::string::npos)
	    << m_Log;
	// No rule at all names neither path.
	const std::string noRule = OldPath("loose/b.cfg");
	// With no rule there are no names to print, and the message keeps its fixed wording around two
	// empty ones. That is why the expected text has two blanks in a row.
	EXPECT_EQ(Convert(ImportInteg, noRule), IMPORT_RESULT_FAILED);
	EXPECT_NE(m_Log.find("\tImportInteg \"" + importtest::Slashed(noRule) +
	                     "\": source path  and\\or dest path  not found\n"),
	          std::string::npos)
	    << m_Log;
	EXPECT_EQ(m_Out, "");
	// The settings folder may never have been created; FilesBelow gives an empty list for that
	// too.
	EXPECT_TRUE(FilesBelow(m_Tree.Path("new/game/newmod/settings")).empty());
}

TEST_F(IntegTest, ADestinationThatIsTheOldTreeSpelledOtherwiseStopsTheProgram)
{
	WriteOld("shared/c.cfg", "keep me\n");
	// The old game folder in capitals and with backslashes: the same folder to a case-blind file system.
	std::string alias = OldGame();
	// Turns a path such as "/tmp/a" into "\TMP\A". A plain text comparison with the old folder
	// would see two different paths, so the guard against writing to the old tree has to ignore
	// case and separator kind.
	for (char& c : alias)
		c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	g_pFullFileSystem->AddSearchPath(alias.c_str(), "ALIAS_OF_OLD_GAME");
	const std::string old = OldPath("shared/c.cfg");
	char out[260];
	// The call ends its process, so the death test runs it in a child and checks the exit code and
	// the message there. The disk is shared with that child, which lets the checks below see
	// anything it wrote before it stopped.
	EXPECT_EXIT(ImportInteg(old.c_str(), out, sizeof(out)), ::testing::ExitedWithCode(1),
	            "Importer cannot modify quarn 1 files! ");
	EXPECT_EQ(ReadText(OldGame() + "/shared/c.cfg"), "keep me\n");
	// The folder must hold exactly the one file, so a stray copy beside it would fail as well.
	EXPECT_EQ(FilesBelow(OldGame() + "/shared"), std::vector<std::string>{"c.cfg"});
}

// ---------------------------------------------------------------------------------------------------------------
// Localization

TEST_F(ConverterTest, OrraEnglishGainsTheSettingsTokensItLacksAndKeepsEverythingElse)
{
	CopyFixtureToOld("ImportOrraEnglish/orra_english.txt", "resource/orra_english.txt");
	m_Tree.Write("new/game/newmod/quarn1import_settings.txt",
	             ReadText(FixturePath("ImportOrraEnglish/quarn1import_settings.txt")));
	const std::string old = OldPath("resource/orra_english.txt");
	ASSERT_EQ(Convert(ImportOrraEnglish, old), IMPORT_RESULT_IMPORTED) << m_Log;
	// The expected file is written by hand and compared whole, so a change in spacing, comments or
	// token order shows up as much as a missing token.
	EXPECT_EQ(ReadText(NewGame() + "/resource/orra_english.txt"),
	          ReadText(FixturePath("ImportOrraEnglish/expected.txt")));
	EXPECT_EQ(TextComparable(m_Out), TextComparable(NewGame() + "/resource/orra_english.txt"));
	EXPECT_TRUE(GetIntegCache().Contains(old.c_str(), false));
	EXPECT_EQ(Convert(ImportOrraEnglish, old), IMPORT_RESULT_SKIPPED);
}

TEST_F(ConverterTest, OrraEnglishWithoutTokensToAddIsCopiedUnchanged)
{
	const std::string input = ReadText(FixturePath("ImportOrraEnglish/orra_english.txt"));
	// Three ways to have nothing to add: no settings file, settings without the token block, and a
	// token the file already has. In the last case the file's own text wins over "already there".
	const char* const settings[] = {nullptr, "importSettings { OtherBlock { a b } }",
	                                "importSettings { OrraEnglishTokens { town_sign_gate \"already there\" } }"};
	for (const char* text : settings)
	{
		SCOPED_TRACE(text ? text : "no settings file");
		// Every round converts the same old path, so without this the second round would be
		// skipped as already done.
		GetIntegCache().Clear();
		// Clears what an earlier round wrote; on the first round there may be nothing to remove,
		// which is no error.
		std::filesystem::remove(NewGame() + "/quarn1import_settings.txt");
		if (text)
			m_Tree.Write("new/game/newmod/quarn1import_settings.txt", text);
		WriteOld("resource/orra_english.txt", input);
		ASSERT_EQ(Convert(ImportOrraEnglish, OldPath("resource/orra_english.txt")), IMPORT_RESULT_IMPORTED) << m_Log;
		EXPECT_EQ(ReadText(NewGame() + "/resource/orra_english.txt"), input);
	}
}

TEST_F(ConverterTest, OrraEnglishFollowsTheFilesLineEndsAndABraceThatSharesItsLine)
{
	m_Tree.Write("new/game/newmod/quarn1import_settings.txt", "importSettings { OrraEnglishTokens { B \"b b\" } }");
	// The file uses carriage return and line feed, and the block's closing brace stands on the
	// same line as its last token.
	WriteOld("resource/orra_english.txt", "\"lang\"\r\n{\r\n\t\"Tokens\" { \"A\" \"a\" }\r\n}\r\n");
	ASSERT_EQ(Convert(ImportOrraEnglish, OldPath("resource/orra_english.txt")), IMPORT_RESULT_IMPORTED) << m_Log;
	// The added token gets a line of its own with the file's own line ends, and the brace moves to
	// the line after it. The blank that stood before the brace stays behind at the end of the "A"
	// line.
	EXPECT_EQ(ReadText(NewGame() + "/resource/orra_english.txt"),
	          "\"lang\"\r\n{\r\n\t\"Tokens\" { \"A\" \"a\" \r\n\t\t\"B\"\t\t\"b b\"\r\n}\r\n}\r\n");
}

// Broken input is refused as a whole instead of being converted in part. The reason in the log is
// matched by its wording, including the line or byte it gives.
TEST_F(ConverterTest, LocalizationFilesThatCannotBeConvertedSafelyFailWithTheReason)
{
	const struct
	{
		ImportFunc_t m_pConverter;
		const char* m_pSettings; // null: none
		// A std::string built with an explicit length, because the UTF-16 rows contain zero bytes
		// that would end a plain C string early.
		std::string m_Text;
		const char* m_pReason;
	} cases[] = {
	    {ImportBrixLocalization, nullptr, std::string("\xff\xfe\"\0l\0", 6), "a quoted string is not closed (line 1)"},
	    {ImportBrixLocalization, nullptr, std::string("\xff\xfe\"\0l\0\"", 7),
	     "is UTF-16 text that cannot be read: its 7 bytes end inside a character"},
	    {ImportOrraEnglish, nullptr, std::string("\"\0l\0\"\0 \0{\0 \0}", 11),
	     "is UTF-16 text that cannot be read: its 11 bytes end inside a character"},
	    {ImportBrixLocalization, nullptr, std::string("\xfe\xff\0\"\xd8\x3d\0\"\0 \0{\0}", 14),
	     "is UTF-16 text that cannot be read: the character at byte 4 is half of a pair"},
	    {ImportBrixLocalization, nullptr, std::string("\"\0\x00\xdc\"\0 \0{\0}\0", 12),
	     "is UTF-16 text that cannot be read: the character at byte 2 is half of a pair"},
	    {ImportBrixLocalization, nullptr, "\"lang\" { \"Tokens\" { \"A\" \"open } }",
	     "a quoted string is not closed (line 1)"},
	    {ImportBrixLocalization, nullptr, "\"lang\"\n{\n\t\"Tokens\"\n\t{\n\t\t\"A\"\n\t}\n}\n",
	     "a key has no value (line 6)"},
	    {ImportBrixLocalization, nullptr, "\"lang\" { \"A\" \"a\" } }", "a \"}\" closes no block"},
	    {ImportBrixLocalization, nullptr, "\"lang\" { \"Tokens\" { \"A\" \"a\" }", "the text ends inside a block"},
	    {ImportBrixLocalization, nullptr, "\"lang\" { \"Tokens\" { \"A\" [$X] \"v\" } }",
	     "a condition after a key is not followed by \"{\" (line 1)"},
	    {ImportBrixLocalization, nullptr, "\"lang\"\n{\n\"A\" [1 2\n}\n", "a \"[\" is not closed by \"]\" (line 3)"},
	    {ImportOrraEnglish, "importSettings { OrraEnglishTokens { B b } }", "\"lang\" { \"Language\" \"english\" }",
	     "has no \"Tokens\" block to add 1 tokens to"},
	    {ImportOrraEnglish, "importSettings { OrraEnglishTokens { B b }", "\"lang\" { \"Tokens\" { } }",
	     "cannot read quarn1import_settings.txt"},
	    // The settings read without escape sequences, the file with them: a trailing backslash would swallow the
	    // closing quote of the added text and leave the rest of the file inside a string.
	    {ImportOrraEnglish, "importSettings { OrraEnglishTokens { B \"dir\\\" } }",
	     "\"lang\"\n{\n\t\"Tokens\"\n\t{\n\t\t\"A\" \"a\"\n\t}\n}\n",
	     "would not read with the tokens of quarn1import_settings.txt added: a quoted string is not closed (line 6)"},
	    {ImportOrraEnglish, "importSettings { OrraEnglishTokens { B\\ b } }", "\"lang\" { \"Tokens\" { } }",
	     "would not read with the tokens of quarn1import_settings.txt added: a quoted string is not closed"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pReason);
		// Settings left by the row before would change what this row tests.
		std::filesystem::remove(NewGame() + "/quarn1import_settings.txt");
		if (c.m_pSettings)
			m_Tree.Write("new/game/newmod/quarn1import_settings.txt", c.m_pSettings);
		// Both files get the row's text, and the converter decides below which of the two is read.
		WriteOld("resource/brix_english.txt", c.m_Text);
		WriteOld("resource/orra_english.txt", c.m_Text);
		const std::string file =
		    c.m_pConverter == ImportOrraEnglish ? "resource/orra_english.txt" : "resource/brix_english.txt";
		EXPECT_EQ(Convert(c.m_pConverter, OldPath(file)), IMPORT_RESULT_FAILED);
		EXPECT_NE(m_Log.find(c.m_pReason), std::string::npos) << m_Log;
		EXPECT_NE(m_Log.find(importtest::Slashed(OldPath(file))), std::string::npos) << m_Log;
		EXPECT_EQ(m_Out, "");
		// Not even the target folder may be created, so a converter has to find the fault before
		// it prepares to write.
		EXPECT_FALSE(std::filesystem::exists(NewGame() + "/resource"));
	}
	// None of the failed files may be remembered as done; a corrected file must be converted on
	// the next run.
	EXPECT_EQ(GetIntegCache().Count(), 0);
}

TEST_F(ConverterTest, BrixLocalizationRewritesKeyBindingPlaceholdersInValuesOnly)
{
	CopyFixtureToOld("ImportBrixLocalization/brix_english.txt", "resource/brix_english.txt");
	const std::string old = OldPath("resource/brix_english.txt");
	ASSERT_EQ(Convert(ImportBrixLocalization, old), IMPORT_RESULT_IMPORTED) << m_Log;
	// The fixture pair is compared byte for byte, so a placeholder rewritten in a key would fail
	// just as one missed in a value.
	EXPECT_EQ(ReadText(NewGame() + "/resource/brix_english.txt"),
	          ReadText(FixturePath("ImportBrixLocalization/expected.txt")));
	EXPECT_EQ(TextComparable(m_Out), TextComparable(NewGame() + "/resource/brix_english.txt"));
	EXPECT_TRUE(GetIntegCache().Contains(old.c_str(), false));
	EXPECT_EQ(Convert(ImportBrixLocalization, old), IMPORT_RESULT_SKIPPED);
}

// The layout follows the KeyValues reader: a condition may hold blanks, a value may be written in brackets (blanks
// and quotes inside), and a bare word ends where a comment starts; only values change, and the result reads back
// with the new bindings.
TEST_F(ConverterTest, BrixLocalizationReadsConditionsBracketedValuesAndCommentsAsTheReaderDoes)
{
	// Each token line tries one layout: a condition with blanks after the value, a value in
	// brackets with quotes and a backslash inside, a bare word that runs into a comment, and a
	// block that follows a condition.
	WriteOld("resource/brix_english.txt", "\"lang\"\n{\n\t\"Tokens\"\n\t{\n"
	                                      "\t\t\"A\"\t\"x %jump%\"\t[ $WIN32 ]\n"
	                                      "\t\t\"B\"\t[use \"%use%\" \\ now]\n"
	                                      "\t\tC\t%duck%// hold %walk%\n"
	                                      "\t\t\"D\" [ !$X360 ] { \"E\" \"%e%\" }\n"
	                                      "\t}\n}\n");
	ASSERT_EQ(Convert(ImportBrixLocalization, OldPath("resource/brix_english.txt")), IMPORT_RESULT_IMPORTED) << m_Log;
	const std::string converted = ReadText(NewGame() + "/resource/brix_english.txt");
	// A changed value that was not quoted is written in quotes, since a bare "{" would open a
	// block. The bracketed value keeps its brackets as text, and its inner quotes and backslash
	// gain escapes. The placeholder in the comment, %walk%, stays as it was.
	EXPECT_EQ(converted, "\"lang\"\n{\n\t\"Tokens\"\n\t{\n"
	                     "\t\t\"A\"\t\"x {binding:jump}\"\t[ $WIN32 ]\n"
	                     "\t\t\"B\"\t\"[use \\\"{binding:use}\\\" \\\\ now]\"\n"
	                     "\t\tC\t\"{binding:duck}\"// hold %walk%\n"
	                     "\t\t\"D\" [ !$X360 ] { \"E\" \"{binding:e}\" }\n"
	                     "\t}\n}\n");
	KeyValues* read = new KeyValues("lang");
	// Set before loading, because the converted text now holds escaped quotes. Read without
	// escapes, the value of "B" would end at its first inner quote.
	read->UsesEscapeSequences(true);
	ASSERT_TRUE(read->LoadFromText("converted", converted.data(), static_cast<int>(converted.size())));
	KeyValues* tokens = read->FindKey("Tokens");
	ASSERT_NE(tokens, nullptr);
	EXPECT_STREQ(tokens->GetString("A"), "x {binding:jump}");
	// The escapes are gone again after reading, so the game sees the same text as before apart
	// from the binding.
	EXPECT_STREQ(tokens->GetString("B"), "[use \"{binding:use}\" \\ now]");
	EXPECT_STREQ(tokens->GetString("C"), "{binding:duck}");
	KeyValues* block = tokens->FindKey("D");
	ASSERT_NE(block, nullptr);
	EXPECT_STREQ(block->GetString("E"), "{binding:e}");
	// Frees the whole tree, including the tokens and block pointers taken from it, so none of them
	// may be used after this.
	read->deleteThis();
}

namespace
{
// text as UTF-16 bytes of one byte order, the mark first when asked; written here by hand, not by the converter.
std::string Utf16Bytes(const std::u16string& text, bool bigEndian, bool mark)
{
	std::string bytes;
	// Writes one 16-bit unit as two bytes: U+00E9 becomes 00 E9 in big endian and E9 00 in little
	// endian. Characters beyond the basic plane need no extra step, because the u"" literal
	// already holds them as two units.
	const auto put = [&](char16_t unit)
	{
		const char high = static_cast<char>(unit >> 8);
		const char low = static_cast<char>(unit & 0xFF);
		bytes.push_back(bigEndian ? high : low);
		bytes.push_back(bigEndian ? low : high);
	};
	// The mark goes through the same function as the text, so it comes out as FE FF or FF FE to
	// match the byte order.
	if (mark)
		put(u'\xFEFF');
	for (const char16_t unit : text)
		put(unit);
	return bytes;
}
} // namespace

// Localization files are often UTF-16: they are converted as text and written back in the same byte order, with the
// mark exactly when the old file had one; characters beyond ASCII and beyond the basic plane come through.
TEST_F(ConverterTest, Utf16LocalizationFilesAreConvertedAndKeepTheirEncoding)
{
	// The settings file is UTF-8, where the accented letter takes two bytes. In the UTF-16 output
	// it must become the single unit U+00E9, so the token has to be converted and not just copied
	// in.
	m_Tree.Write("new/game/newmod/quarn1import_settings.txt",
	             "importSettings { OrraEnglishTokens { B \"b\xc3\xa9\" } }");
	// Holds an accented letter and a character stored as a pair of units on either side of the
	// placeholder, so a rewrite that miscounts units would damage one of them.
	const std::u16string brixIn =
	    u"\"lang\"\r\n{\r\n\t\"Tokens\"\r\n\t{\r\n\t\t\"Jump\"\t\"Caf\u00e9 %+jump% \U0001F600\"\r\n"
	    u"\t}\r\n}\r\n";
	const std::u16string brixOut = u"\"lang\"\r\n{\r\n\t\"Tokens\"\r\n\t{\r\n\t\t\"Jump\"\t\"Caf\u00e9 {binding:+jump} "
	                               u"\U0001F600\"\r\n\t}\r\n}\r\n";
	const std::u16string orraIn = u"\"lang\"\n{\n\t\"Tokens\"\n\t{\n\t\t\"A\"\t\"\u00e0\"\n\t}\n}\n";
	const std::u16string orraOut =
	    u"\"lang\"\n{\n\t\"Tokens\"\n\t{\n\t\t\"A\"\t\"\u00e0\"\n\t\t\"B\"\t\t\"b\u00e9\"\n\t}\n}\n";
	// Two byte orders, each with and without a mark. Without a mark the converter has only the
	// bytes to go by: the opening quote is 22 00 in little endian and 00 22 in big endian.
	const struct
	{
		bool m_bBigEndian;
		bool m_bMark;
	} forms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
	for (const auto& form : forms)
	{
		SCOPED_TRACE(std::string(form.m_bBigEndian ? "big" : "little") + (form.m_bMark ? " endian, mark" : " endian"));
		// The two old paths are the same in every round, so the cache would otherwise turn the
		// later rounds into skips.
		GetIntegCache().Clear();
		WriteOld("resource/brix_english.txt", Utf16Bytes(brixIn, form.m_bBigEndian, form.m_bMark));
		ASSERT_EQ(Convert(ImportBrixLocalization, OldPath("resource/brix_english.txt")), IMPORT_RESULT_IMPORTED)
		    << m_Log;
		EXPECT_EQ(ReadText(NewGame() + "/resource/brix_english.txt"),
		          Utf16Bytes(brixOut, form.m_bBigEndian, form.m_bMark));
		// This file uses plain line feeds while the other uses carriage returns too, so the added
		// token must follow the line ends of the file it goes into.
		WriteOld("resource/orra_english.txt", Utf16Bytes(orraIn, form.m_bBigEndian, form.m_bMark));
		ASSERT_EQ(Convert(ImportOrraEnglish, OldPath("resource/orra_english.txt")), IMPORT_RESULT_IMPORTED) << m_Log;
		EXPECT_EQ(ReadText(NewGame() + "/resource/orra_english.txt"),
		          Utf16Bytes(orraOut, form.m_bBigEndian, form.m_bMark));
	}
}

// A settings token that is not UTF-8 cannot go into a UTF-16 file: the file fails, named, and nothing is written.
TEST_F(ConverterTest, Utf16LocalizationFileRefusesSettingsTokensThatAreNotUtf8)
{
	// In UTF-8 the byte E9 opens a three-byte character, but a quote follows it here, so the token
	// has no valid reading.
	m_Tree.Write("new/game/newmod/quarn1import_settings.txt", "importSettings { OrraEnglishTokens { B \"b\xe9\" } }");
	WriteOld("resource/orra_english.txt", Utf16Bytes(u"\"lang\" { \"Tokens\" { } }", false, true));
	const std::string old = OldPath("resource/orra_english.txt");
	EXPECT_EQ(Convert(ImportOrraEnglish, old), IMPORT_RESULT_FAILED);
	// The expected text stops before the number, so the test does not fix which byte position is
	// reported.
	EXPECT_NE(m_Log.find("cannot be written back as UTF-16: byte "), std::string::npos) << m_Log;
	EXPECT_NE(m_Log.find(importtest::Slashed(old)), std::string::npos) << m_Log;
	EXPECT_EQ(m_Out, "");
	EXPECT_FALSE(std::filesystem::exists(NewGame() + "/resource"));
	EXPECT_EQ(GetIntegCache().Count(), 0);
}

// A name may start with + or -, but a blank, a dot or nothing at all between the percent signs
// leaves the text alone. Signs are paired from the left: in "%a%b%" the first pair is used up by
// "a", which leaves "b%", while in "%a %b%" the blank rules out the first sign and the later pair
// still counts.
TEST(KeyBindingPlaceholders, OnlyAPercentEnclosedCommandNameIsRewritten)
{
	const struct
	{
		const char* m_pIn;
		const char* m_pOut;
		int m_nCount;
	} cases[] = {
	    {"%+jump%", "{binding:+jump}", 1},   {"a %attack2% b %-walk%", "a {binding:attack2} b {binding:-walk}", 2},
	    {"%a%b%", "{binding:a}b%", 1},       {"%a %b%", "%a {binding:b}", 1},
	    {"100% and 50%", "100% and 50%", 0}, {"%%", "%%", 0},
	    {"%s1 wins", "%s1 wins", 0},         {"ends with %open", "ends with %open", 0},
	    {"%bad.name%", "%bad.name%", 0},     {"", "", 0},
	};
	for (const auto& c : cases)
	{
		// The buffer starts with text of its own to show that the function appends to it and does
		// not overwrite it.
		CBufferString out("kept:");
		// The return value is the number of placeholders rewritten, zero when the text goes
		// through unchanged.
		EXPECT_EQ(textconv::RewriteKeyBindingPlaceholders(c.m_pIn, static_cast<int>(strlen(c.m_pIn)), out), c.m_nCount)
		    << c.m_pIn;
		EXPECT_EQ(std::string(out.Get()), std::string("kept:") + c.m_pOut);
	}
}

// ---------------------------------------------------------------------------------------------------------------
// The built program on the sample mods

TEST(TextConvertersOnTheSamples, TheProgramImportsEveryCopiedRenamedAndLocalizedSampleFile)
{
	importtest::ScratchTree tree;
	// The program runs on a copy, so the sample folder in the source tree stays unchanged and each
	// run starts from the same files.
	std::filesystem::copy(QUARN_SAMPLES_DIR, tree.Root(), std::filesystem::copy_options::recursive);
	// The binary sources tools/demo writes, and the settings block the English localization file reads.
	const std::string mp3("ID3\x03\x00\x00\x00\x00\x00\x00\xff\xfb\x90\x64\x00\x00\x00\x00", 18);
	const std::string ttf("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
	tree.Write("quarn1/game/quarn1mod/sound/ui/click.mp3", mp3);
	tree.Write("quarn1/game/quarn1mod/resource/fonts/townsign.ttf", ttf);
	const std::string settingsPath = "game/quarn2mod/quarn1import_settings.txt";
	std::string settings = ReadText(tree.Path(settingsPath));
	// The last "}" closes the outermost block, so inserting in front of it puts the token block
	// inside the existing settings.
	settings.insert(settings.rfind('}'), "\tOrraEnglishTokens\n\t{\n\t\t\"Town_Map_Title\"\t\"Town Map\"\n\t}\n");
	tree.Write(settingsPath, settings);

	// Runs the built importer as a separate process, so options, search paths and converter lookup
	// are all exercised together. The variable's value is in single quotes, which keeps a path
	// with blanks in one piece for the shell.
	const importtest::ProgramRun_t run = importtest::RunImporter(
	    {"-game", "quarn2mod", "-qrn1gameinfodir", tree.Path("quarn1/game/quarn1mod"), "-r", "*.*"},
	    "PLINTH0_GAME_DIR='" + tree.Path("game") + "'");

	const std::string old = "quarn1/game/quarn1mod/";
	// Files whose bytes must not change. The command names quarn2mod, but the new files are
	// expected in its "_imported" folders. The autoexec file is the one row here whose name
	// changes with the mod's.
	const struct
	{
		const char* m_pOld;
		const char* m_pNew;
	} files[] = {
	    {"sound/ui/click.mp3", "content/quarn2mod_imported/sounds/ui/click.mp3"},
	    {"resource/fonts/townsign.ttf", "content/quarn2mod_imported/resource/fonts/townsign.ttf"},
	    {"resource/closecaption_english.txt", "game/quarn2mod_imported/resource/closecaption_english.txt"},
	    {"addonlist.txt", "game/quarn2mod_imported/addonlist.txt"},
	    {"cfg/server.cfg", "game/quarn2mod_imported/cfg/server.cfg"},
	    {"cfg/quarn1mod_autoexec.txt", "game/quarn2mod_imported/cfg/quarn2mod_autoexec.txt"},
	    {"phonemes/bell_keeper_greeting.txt", "game/quarn2mod_imported/phonemes/bell_keeper_greeting.txt"},
	    {"resource/overviews/town.txt", "game/quarn2mod_imported/resource/overviews/town.txt"},
	    {"cloth/banner.txt", "game/quarn2mod_imported/cloth/banner.txt"},
	    {"resource/gameevents.res", "game/quarn2mod_imported/resource/gameevents.res"},
	};
	for (const auto& f : files)
	{
		SCOPED_TRACE(f.m_pOld);
		// Shown as the shell names them, from the old file to the new one.
		EXPECT_NE(run.m_Output.find(tree.Path(old + f.m_pOld) + "\" -> \"" + tree.Path(f.m_pNew) + "\""),
		          std::string::npos)
		    << run.m_Output;
		EXPECT_EQ(ReadText(tree.Path(f.m_pNew)), ReadText(tree.Path(old + f.m_pOld)));
	}
	std::string orra = ReadText(tree.Path(old + "resource/orra_english.txt"));
	// The expected text is built from the sample itself. The last brace with a tab before it is
	// taken as the end of the token block, since the outer brace has no indent, and the token goes
	// in just ahead of it.
	orra.insert(orra.rfind("\t}"), "\t\t\"Town_Map_Title\"\t\t\"Town Map\"\n");
	EXPECT_EQ(ReadText(tree.Path("game/quarn2mod_imported/resource/orra_english.txt")), orra);
	std::string brix = ReadText(tree.Path(old + "resource/brix_english.txt"));
	// The counts are the lengths of the placeholders, 7 for "%+jump%" and 13 for "%toggle_menu%".
	// If a sample lost its placeholder, find would return npos and replace would throw, so the
	// test cannot pass unnoticed without them.
	brix.replace(brix.find("%+jump%"), 7, "{binding:+jump}");
	brix.replace(brix.find("%toggle_menu%"), 13, "{binding:toggle_menu}");
	EXPECT_EQ(ReadText(tree.Path("game/quarn2mod_imported/resource/brix_english.txt")), brix);
	// Nothing new appears in the old trees.
	EXPECT_FALSE(std::filesystem::exists(tree.Path(old + "cfg/quarn2mod_autoexec.txt")));
	// The new tree calls this folder "sounds" and the old one "sound", so finding it here would
	// mean a new file was written to the old mod.
	EXPECT_FALSE(std::filesystem::exists(tree.Path(old + "sounds")));
}
