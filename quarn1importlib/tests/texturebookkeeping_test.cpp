/*
 * Exercises the records an import keeps about its textures: original art seen and copied, textures
 * without source, missing compiled files, and the solid flag and colour of converted textures. The
 * first four live in memory and are worked off or reported by AddMissingSourceArt and
 * ReportMissingZTFs. The converted textures must be loaded before they can be recorded or looked
 * up, and are saved to a text file in the new content tree. All of it is shared by the process, so
 * the fixture empties it around each test and sets up the game info that the copying rules
 * consult.
 */
#include "implib_test_env.h"

#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/texturebookkeeping.h>

#include <plinth0/keyvalues.h>

#include <memory>

using namespace implibtest;

namespace
{
// Every message of every severity, in order, but the depot copy's own lines.
struct BookkeepingCapture final : ILoggingListener
{
	// Listens from construction to destruction. Two captures alive at once both receive every
	// message, so the text of the outer one is compared before the inner one starts.
	BookkeepingCapture() { LoggingSystem_RegisterLoggingListener(this); }
	~BookkeepingCapture() { LoggingSystem_UnregisterLoggingListener(this); }
	void Log(const LoggingContext_t*, const char* message) override
	{
		// rfind with position 0 can match only at the start, so this drops lines that begin with
		// the prefix and keeps those that merely contain it.
		if (std::string(message).rfind("\t+- ", 0) != 0)
			m_Text += message;
	}
	std::string m_Text;
};

const std::string kRule = "-----------------------------------------------------------------\n";
} // namespace

class TextureBookkeepingTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		// These records outlive a test; anything left over would be copied or reported by the next
		// one.
		ResetTextureBookkeeping();
		FreeConvertedDestTextures();
		// Two old mods are mounted, the leaf first, but there is only one new tree, so originals
		// of either mod end up in the same place.
		AddPath("root/old/content/leafmod", "IMPORT_CONTENT");
		AddPath("root/old/content/basemod", "IMPORT_CONTENT");
		AddPath("root/new/content/leafmod", "EXPORT_CONTENT");
		m_GameInfo.reset(new KeyValues("GameInfo"));
		m_GameInfo->FindKey("Quarn1Import", true)->SetString("importmod", "leafmod");
		// Only the raw pointer is handed over. The fixture stays the owner and must keep the
		// KeyValues alive until the pointer is taken back.
		SetQuarn2GameInfo(m_GameInfo.get());
		SetQuarn2ModName("leafmod");
	}
	void TearDown() override
	{
		ResetTextureBookkeeping();
		FreeConvertedDestTextures();
		// The fixture's members are destroyed after TearDown, so the pointer is withdrawn here
		// before the KeyValues behind it goes away.
		SetQuarn2GameInfo(nullptr);
		ImportLibTest::TearDown();
	}
	std::string Old(const std::string& relative) const { return P("root/old/content/" + relative); }
	// The new tree keeps sources beside the textures: materialsrc becomes materials.
	std::string New(const std::string& relative) const { return P("root/new/content/leafmod/" + relative); }

	struct KvDeleter
	{
		// A KeyValues is released through deleteThis and not with delete, which is what unique_ptr
		// would use by default.
		void operator()(KeyValues* kv) const { kv->deleteThis(); }
	};
	std::unique_ptr<KeyValues, KvDeleter> m_GameInfo;
};

TEST_F(TextureBookkeepingTest, OnlyUncopiedPsdOriginalsAreCopied)
{
	MakeFile("root/old/content/leafmod/materialsrc/props/crate.psd", "layers");
	MakeFile("root/old/content/leafmod/materialsrc/props/crate.tga", "flat");
	MakeFile("root/old/content/leafmod/materialsrc/props/done.PSD", "layers, copied already");
	// Three originals, one to be copied: the TGA is no PSD, done.PSD is marked as copied, and
	// crate.psd counts once although it is recorded twice.
	RecordOriginalArt(Old("leafmod/materialsrc/props/crate.tga").c_str());
	RecordOriginalArt(Old("leafmod/materialsrc/props/crate.psd").c_str());
	RecordOriginalArt(Old("leafmod/materialsrc/props/done.PSD").c_str());
	RecordOriginalArt(Old("leafmod/materialsrc/props/crate.psd").c_str()); // once is enough
	RecordCopiedArt(Old("leafmod/materialsrc/props/done.PSD").c_str());

	BookkeepingCapture capture;
	EXPECT_TRUE(AddMissingSourceArt());
	EXPECT_EQ(capture.m_Text, "Copying original art:\n\n");
	EXPECT_EQ(ReadAllText(New("materials/props/crate.psd")), "layers");
	EXPECT_FALSE(PathExists(New("materials/props/crate.tga")));
	// Marking a file as copied puts nothing on disk, so its absence shows that it was really
	// passed over.
	EXPECT_FALSE(PathExists(New("materials/props/done.psd")));

	// The sets were emptied: a second call has nothing to copy and says nothing.
	BookkeepingCapture again;
	EXPECT_TRUE(AddMissingSourceArt());
	EXPECT_EQ(again.m_Text, "");
}

TEST_F(TextureBookkeepingTest, LeafiestRuleSkipsParentModOriginalsWithoutFailing)
{
	// The section exists since SetUp, so FindKey needs no flag to create it.
	m_GameInfo->FindKey("Quarn1Import")->SetInt("onlyimportleafiestmod", 1);
	MakeFile("root/old/content/basemod/materialsrc/base.psd", "base layers");
	MakeFile("root/old/content/leafmod/materialsrc/leaf.psd", "leaf layers");
	RecordOriginalArt(Old("basemod/materialsrc/base.psd").c_str());
	RecordOriginalArt(Old("leafmod/materialsrc/leaf.psd").c_str());
	// The parent's file is left out by rule, not by error, so the step still succeeds.
	EXPECT_TRUE(AddMissingSourceArt());
	EXPECT_FALSE(PathExists(New("materials/base.psd")));
	EXPECT_EQ(ReadAllText(New("materials/leaf.psd")), "leaf layers");

	// Without the rule the parent's original is copied too.
	m_GameInfo->FindKey("Quarn1Import")->SetInt("onlyimportleafiestmod", 0);
	// The call above emptied the set, so the original has to be recorded again before the changed
	// rule can act on it.
	RecordOriginalArt(Old("basemod/materialsrc/base.psd").c_str());
	EXPECT_TRUE(AddMissingSourceArt());
	EXPECT_EQ(ReadAllText(New("materials/base.psd")), "base layers");
}

TEST_F(TextureBookkeepingTest, FailedCopyFailsTheStepButTheLoopGoesOn)
{
	MakeFile("root/old/content/leafmod/materialsrc/b.psd", "b");
	// The missing file is recorded first and also sorts first, so b.psd arrives only if the loop
	// survives the failure.
	RecordOriginalArt(Old("leafmod/materialsrc/a.psd").c_str()); // gone from disk
	RecordOriginalArt(Old("leafmod/materialsrc/b.psd").c_str());
	EXPECT_FALSE(AddMissingSourceArt());
	EXPECT_EQ(ReadAllText(New("materials/b.psd")), "b");
}

TEST_F(TextureBookkeepingTest, ReportsListTexturesWithoutSourceAndMissingCompiledFiles)
{
	// The name a.ztf is recorded twice but counted and listed once, hence 2 textures.
	RecordTextureWithoutSource("materials/a.ztf");
	RecordTextureWithoutSource("materials/b.ztf");
	RecordTextureWithoutSource("materials/a.ztf");
	RecordMissingZTF("materials/gone.ztf");
	{
		BookkeepingCapture capture;
		EXPECT_TRUE(AddMissingSourceArt());
		EXPECT_EQ(capture.m_Text, kRule + "Missing content for 2 textures:\n materials/a.ztf\n materials/b.ztf\n" +
		                              kRule + "\n");
	}
	for (int pass = 0; pass < 2; ++pass) // neither set is emptied by its report
	{
		BookkeepingCapture capture;
		ReportMissingZTFs();
		EXPECT_EQ(capture.m_Text, kRule + "Missing 1 ZTFs:\n materials/gone.ztf\n" + kRule + "\n");
	}
	// Unlike the original art, textures without source stay recorded, so a later call reports them
	// again.
	BookkeepingCapture capture;
	EXPECT_TRUE(AddMissingSourceArt());
	EXPECT_NE(capture.m_Text.find("Missing content for 2 textures:\n"), std::string::npos);
}

TEST_F(TextureBookkeepingTest, EmptySetsReportNothing)
{
	// With nothing recorded not even the headings or rules are printed, and having nothing to copy
	// counts as success.
	BookkeepingCapture capture;
	ReportMissingZTFs();
	EXPECT_TRUE(AddMissingSourceArt());
	EXPECT_EQ(capture.m_Text, "");
}

TEST_F(TextureBookkeepingTest, ConvertedTexturesNeedLoadedCaches)
{
	const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
	// The fixture has freed the record and nothing has loaded it since, so this call is dropped
	// without a trace and the lookup finds nothing.
	RecordConvertedDestTexture("materials/a.tga", true, red);
	bool solid = false;
	float color[4] = {};
	EXPECT_FALSE(LookupConvertedDestTexture("materials/a.tga", solid, color));
}

TEST_F(TextureBookkeepingTest, FirstRecordWinsAndSurvivesTheCacheFile)
{
	// No file exists yet; loading still opens an empty record that accepts entries.
	LoadConvertedDestTextures();
	const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
	const float blue[4] = {0.0f, 0.0f, 1.0f, 0.5f};
	RecordConvertedDestTexture("materials/wall/a.tga", true, red);
	// Slashes and backslashes name the same texture, so this is a second record of a.tga and must
	// change neither its flag nor its colour.
	RecordConvertedDestTexture("materials\\wall\\a.tga", false, blue);
	RecordConvertedDestTexture("materials/b.tga", false, blue);

	bool solid = false;
	float color[4] = {};
	ASSERT_TRUE(LookupConvertedDestTexture("materials/wall/a.tga", solid, color));
	EXPECT_TRUE(solid);
	EXPECT_EQ(color[0], 1.0f);
	EXPECT_EQ(color[2], 0.0f);
	EXPECT_FALSE(LookupConvertedDestTexture("materials/c.tga", solid, color));

	SaveConvertedDestTextures();
	const std::string text = ReadAllText(New("converteddesttexturestemp.txt"));
	EXPECT_NE(text.find("converteddesttextures"), std::string::npos) << text;
	// Names are stored with backslashes, whichever way they were recorded.
	EXPECT_NE(text.find("materials\\wall\\a.tga"), std::string::npos) << text;
	EXPECT_NE(text.find("1.000000 0.000000 0.000000 1.000000"), std::string::npos) << text;

	// Freeing first makes sure that the answers after the load come from the file and not from
	// memory.
	FreeConvertedDestTextures();
	EXPECT_FALSE(LookupConvertedDestTexture("materials/b.tga", solid, color));
	LoadConvertedDestTextures();
	ASSERT_TRUE(LookupConvertedDestTexture("materials/b.tga", solid, color));
	EXPECT_FALSE(solid);
	EXPECT_EQ(color[2], 1.0f);
	// An exact comparison holds because 0.5 survives being written as 0.500000 and read back.
	EXPECT_EQ(color[3], 0.5f);
}

// The record saved as the import saves it, every so many textures, and again after it was loaded once more from its
// file: the file always holds every texture recorded, each once, and reads back whole.
TEST_F(TextureBookkeepingTest, TheRecordSavedAgainAndAgainHoldsEveryTexture)
{
	const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
	LoadConvertedDestTextures();
	RecordConvertedDestTexture("materials/a.tga", true, grey);
	SaveConvertedDestTextures();
	RecordConvertedDestTexture("materials/b.tga", false, grey);
	// This repeats a.tga with the other flag. The file must still say 1 for it and contain only
	// one block.
	RecordConvertedDestTexture("materials/a.tga", false, grey);
	SaveConvertedDestTextures();
	// Nothing was recorded since the last save, so this one must not add a second copy of any
	// block.
	SaveConvertedDestTextures();
	// Loaded again, the record is the file's; what is recorded then is saved with it.
	FreeConvertedDestTextures();
	LoadConvertedDestTextures();
	RecordConvertedDestTexture("materials/c.tga", true, grey);
	SaveConvertedDestTextures();
	const std::string block = "\n\t{\n\t\t\"bWroteSolidColor\"\t\t\"%d\"\n\t\t\"color\"\t\t\"0.500000 0.500000 0.500000 "
	                          "1.000000\"\n\t}\n";
	// Gives the text of one block as the file holds it, replacing the two characters %d with the
	// flag.
	auto blockOf = [&](const char* name, int solid) {
		std::string text = std::string("\t\"") + name + "\"" + block;
		text.replace(text.find("%d"), 2, std::to_string(solid));
		return text;
	};
	// The whole file is compared, so a doubled block, a changed order or a closing brace in the
	// wrong place after a later save would all show.
	EXPECT_EQ(ReadAllText(New("converteddesttexturestemp.txt")),
	          "\"converteddesttextures\"\n{\n" + blockOf("materials\\a.tga", 1) + blockOf("materials\\b.tga", 0) +
	              blockOf("materials\\c.tga", 1) + "}\n");
	FreeConvertedDestTextures();
	LoadConvertedDestTextures();
	bool solid = false;
	float color[4] = {};
	for (const char* name : {"materials/a.tga", "materials/b.tga", "materials/c.tga"})
		EXPECT_TRUE(LookupConvertedDestTexture(name, solid, color)) << name;
}

// After a save, the next one writes only the textures recorded since, behind what the file holds (a change of the
// same length made to an earlier block stays): the record is not written whole every 200 files.
TEST_F(TextureBookkeepingTest, ALaterSaveOfTheRecordAddsOnlyTheTexturesRecordedSince)
{
	const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
	LoadConvertedDestTextures();
	RecordConvertedDestTexture("materials/a.tga", true, grey);
	SaveConvertedDestTextures();
	std::string text = ReadAllText(New("converteddesttexturestemp.txt"));
	const size_t at = text.find("a.tga");
	ASSERT_NE(at, std::string::npos);
	// Marks the block on disk behind the library's back. Both names have five characters, so every
	// position in the file stays valid for the next save.
	text.replace(at, 5, "z.tga");
	MakeFile("root/new/content/leafmod/converteddesttexturestemp.txt", text);
	RecordConvertedDestTexture("materials/b.tga", false, grey);
	SaveConvertedDestTextures();
	const std::string after = ReadAllText(New("converteddesttexturestemp.txt"));
	// The record in memory still says a.tga. A save that wrote everything would bring that name
	// back and lose z.tga.
	EXPECT_NE(after.find("materials\\z.tga"), std::string::npos) << after;
	EXPECT_NE(after.find("materials\\b.tga"), std::string::npos) << after;
	EXPECT_EQ(after.find("materials\\a.tga"), std::string::npos) << after;
}

TEST_F(TextureBookkeepingTest, ConvertedTexturesAreFoundByNameInAnyLetterCaseFirstBlockFirst)
{
	// The file holds two blocks of one name in different letter case: the first is the record of that texture.
	MakeFile("root/new/content/leafmod/converteddesttexturestemp.txt",
	         "\"converteddesttextures\"\n{\n"
	         "\t\"materials\\Wall\\A.tga\"\n\t{\n\t\t\"bWroteSolidColor\"\t\"1\"\n"
	         "\t\t\"color\"\t\"0.250000 0.500000 0.750000 1.000000\"\n\t}\n"
	         "\t\"materials\\wall\\a.tga\"\n\t{\n\t\t\"bWroteSolidColor\"\t\"0\"\n"
	         "\t\t\"color\"\t\"1.000000 1.000000 1.000000 1.000000\"\n\t}\n}\n");
	// The two blocks differ in flag and colour, so the lookups below tell which one was taken: red
	// 0.25 is the first, red 1.0 the second.
	LoadConvertedDestTextures();
	const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
	const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
	// Names past 259 characters are cut: two names alike in their first 259 are one texture.
	const std::string longName = "materials/" + std::string(300, 'x');
	RecordConvertedDestTexture((longName + "_first.tga").c_str(), true, grey);
	RecordConvertedDestTexture((longName + "_second.tga").c_str(), true, blue);
	RecordConvertedDestTexture("materials/New.tga", true, grey);
	// The same texture in capitals: the grey recorded first must stay, which the table checks as
	// 0.5 for red and blue.
	RecordConvertedDestTexture("MATERIALS/NEW.TGA", true, blue);

	struct Case_t
	{
		std::string m_Path;
		bool m_bFound;
		bool m_bSolid;
		float m_flRed;
		float m_flBlue;
	} cases[] = {
	    {"materials/wall/a.tga", true, true, 0.25f, 0.75f},
	    {"MATERIALS\\WALL\\A.TGA", true, true, 0.25f, 0.75f},
	    {"materials/new.tga", true, true, 0.5f, 0.5f},
	    {longName + "_third.tga", true, true, 0.5f, 0.5f},
	    {"materials/wall/b.tga", false, false, 0.0f, 0.0f},
	    {"materials/wall/a.tg", false, false, 0.0f, 0.0f},
	};
	for (const Case_t& c : cases)
	{
		// Starts as the opposite of what is expected, and the colour at -1, so a lookup that
		// returns true without filling its outputs fails the checks.
		bool solid = !c.m_bSolid;
		float color[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
		ASSERT_EQ(LookupConvertedDestTexture(c.m_Path.c_str(), solid, color), c.m_bFound) << c.m_Path;
		if (!c.m_bFound)
			continue;
		EXPECT_EQ(solid, c.m_bSolid) << c.m_Path;
		EXPECT_EQ(color[0], c.m_flRed) << c.m_Path;
		EXPECT_EQ(color[2], c.m_flBlue) << c.m_Path;
	}

	// A second load of the same file leaves the same answers.
	LoadConvertedDestTextures();
	// The load above ran while the record was still in memory. It must neither let the second
	// block replace the first nor lose the texture.
	bool solid = false;
	float color[4] = {};
	ASSERT_TRUE(LookupConvertedDestTexture("materials/wall/a.tga", solid, color));
	EXPECT_TRUE(solid);
	EXPECT_EQ(color[0], 0.25f);
}

TEST_F(TextureBookkeepingTest, LibraryCachesCarryTheConvertedTextures)
{
	MakeFile("root/new/content/leafmod/converteddesttexturestemp.txt",
	         "\"converteddesttextures\"\n{\n\t\"materials\\a.tga\"\n\t{\n\t\t\"bWroteSolidColor\"\t\"1\"\n"
	         "\t\t\"color\"\t\"0.250000 0.500000 0.750000 1.000000\"\n\t}\n}\n");
	// Loading the library caches brings in the converted textures too, without a call to their own
	// load function.
	LoadLibraryCaches();
	bool solid = false;
	float color[4] = {};
	ASSERT_TRUE(LookupConvertedDestTexture("materials/a.tga", solid, color));
	EXPECT_TRUE(solid);
	EXPECT_EQ(color[0], 0.25f);
	EXPECT_EQ(color[2], 0.75f);
	const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
	RecordConvertedDestTexture("materials/b.tga", false, grey);
	// Saving the library caches writes this record as well: the block read from the file and the
	// one just recorded must both be in it.
	SaveLibraryCaches();
	const std::string text = ReadAllText(New("converteddesttexturestemp.txt"));
	EXPECT_NE(text.find("materials\\a.tga"), std::string::npos) << text;
	EXPECT_NE(text.find("materials\\b.tga"), std::string::npos) << text;
	EXPECT_NE(text.find("0.500000 0.500000 0.500000 1.000000"), std::string::npos) << text;
}
