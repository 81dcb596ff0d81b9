#include "implib_test_env.h"

#include <quarn1importlib/nameremaptable.h>

#include <filesystem>

#include <plinth0/commandline.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

using namespace implibtest;

class NameRemapTableTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		FreeNameRemapTables();
		AddPath("new/content/mod", "EXPORT_CONTENT");
		AddPath("new/game/mod", "EXPORT_GAME");
		ASSERT_TRUE(LoadNameRemapTables(nullptr));
	}
	void TearDown() override
	{
		FreeNameRemapTables();
		ImportLibTest::TearDown();
	}
};

TEST_F(NameRemapTableTest, ConflictingAddKeepsFirstValue)
{
	AddRemapEntry("zpcf", "fire_small", "particles/fire/fire_small.zpcf", false);
	WarningCapture capture;
	AddRemapEntry("zpcf", "fire_small", "particles/fire/fire_small.zpcf", false);
	EXPECT_EQ(capture.m_Text, "");
	AddRemapEntry("zpcf", "FIRE_SMALL", "particles/other/fire_small.zpcf", false);
	EXPECT_NE(capture.m_Text.find("conflicts with existing value of 'particles/fire/fire_small.zpcf' (ignoring)"),
	          std::string::npos);
	char out[260];
	EXPECT_TRUE(NameRemapTable_LookupParticleSystem(nullptr, "ignored", "fire_small", out, sizeof(out)));
	EXPECT_STREQ(out, "particles/fire/fire_small.zpcf");
}

TEST_F(NameRemapTableTest, EconItemsGoToTheirFolderAndPlainPathReplacesThem)
{
	AddRemapEntry("zpcf", "axe_glow", "particles/econ/items/hero/axe/axe_glow.zpcf", false);
	EXPECT_EQ(GetModNameRemapTable()->FindKey("zpcf"), nullptr);
	KeyValues* folder = GetEconItemsNameRemapTable()->FindKey("zpcf")->FindKey("particles\\econ\\items\\hero\\axe");
	ASSERT_NE(folder, nullptr);
	EXPECT_STREQ(folder->GetString("axe_glow"), "particles/econ/items/hero/axe/axe_glow.zpcf");
	char out[260];
	EXPECT_TRUE(LookupEconItemsRemap("particles/econ/items/hero/axe/other.zpcf", "zpcf", "axe_glow", out, sizeof(out)));

	// A plain path wins over an econ-items path already in the mod table.
	GetModNameRemapTable()->FindKey("zpcf", true)->SetString("spark", "particles/econ/x/spark.zpcf");
	WarningCapture capture;
	AddRemapEntry("zpcf", "spark", "particles/sparks/spark.zpcf", false);
	EXPECT_NE(capture.m_Text.find("(replacing)"), std::string::npos);
	EXPECT_STREQ(GetModNameRemapTable()->FindKey("zpcf")->GetString("spark"), "particles/sparks/spark.zpcf");
	AddRemapEntry("zpcf", "spark", "addons/x/spark.zpcf", false);
	EXPECT_NE(capture.m_Text.find("addons directory is not allowed"), std::string::npos);
}

TEST_F(NameRemapTableTest, AmbiguousEconNameFailsParticleLookup)
{
	AddRemapEntry("zpcf", "glow", "particles/econ/items/a/glow.zpcf", false);
	AddRemapEntry("zpcf", "glow", "particles/econ/items/b/glow.zpcf", false);
	char out[260];
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "glow", out, sizeof(out), false), 2);
	WarningCapture capture;
	EXPECT_FALSE(NameRemapTable_LookupParticleSystem(nullptr, "zpcf", "glow", out, sizeof(out)));
	EXPECT_NE(capture.m_Text.find("WARNING: Failed to find quarn 2 file for particle system glow"), std::string::npos);
	EXPECT_TRUE(NameRemapTable_LookupParticleSystem(P("new/game/mod/particles/econ/items/b/x.zpcf").c_str(), "zpcf",
	                                                "glow", out, sizeof(out)));
	EXPECT_STREQ(out, "particles/econ/items/b/glow.zpcf");
}

TEST_F(NameRemapTableTest, ReplaceNeedsExistingEntry)
{
	WarningCapture capture;
	ReplaceRemapEntry("zpcf", "nothing", "particles/a.zpcf", "particles/b.zpcf", false);
	EXPECT_NE(capture.m_Text.find("Remap entry to replace 'nothing' does not exist. (skipping)"), std::string::npos);
	AddRemapEntry("zpcf", "smoke", "particles/a.zpcf", false);
	ReplaceRemapEntry("zpcf", "smoke", "particles/a.zpcf", "particles/b.zpcf", false);
	EXPECT_STREQ(GetModNameRemapTable()->FindKey("zpcf")->GetString("smoke"), "particles/b.zpcf");
}

TEST_F(NameRemapTableTest, WriteAndReloadAndWorkshopWritesNothing)
{
	AddRemapEntry("zpcf", "fire", "particles/fire.zpcf", false);
	const char* workshop[] = {"test", "-workshop"};
	CommandLine()->CreateCmdLine(2, workshop);
	WriteNameRemapTables();
	EXPECT_FALSE(PathExists(P("new/content/mod/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE)));
	const char* plain[] = {"test"};
	CommandLine()->CreateCmdLine(1, plain);
	WriteNameRemapTables();
	EXPECT_FALSE(AreNameRemapTablesDirty());
	ASSERT_TRUE(PathExists(P("new/content/mod/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE)));
	EXPECT_TRUE(LoadNameRemapTables(nullptr)); // second call: the loaded table stays
	FreeNameRemapTables();
	ASSERT_TRUE(LoadNameRemapTables(nullptr));
	EXPECT_STREQ(GetModNameRemapTable()->FindKey("zpcf")->GetString("fire"), "particles/fire.zpcf");

	FreeNameRemapTables();
	MakeFile("new/content/mod/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE, "\"name_remap_table\" {");
	EXPECT_FALSE(LoadNameRemapTables(nullptr)); // unparsable: absent, and adds do nothing
	AddRemapEntry("zpcf", "x", "particles/x.zpcf", false);
	EXPECT_EQ(GetModNameRemapTable(), nullptr);
}

// A table file that does not parse is not used for the run (nor written over): the warning names the file, so that
// the lookups that fail for want of its entries can be traced to it.
TEST_F(NameRemapTableTest, ATableFileThatDoesNotParseIsNamed)
{
	const struct
	{
		const char* m_pFile;
		bool m_bBaseMod;
	} cases[] = {
	    {QUARN1IMPORT_NAME_REMAP_TABLE_FILE, false},
	    {QUARN1IMPORT_ECONITEMS_REMAP_TABLE_FILE, false},
	    {QUARN1IMPORT_NAME_REMAP_TABLE_FILE, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pFile) + (c.m_bBaseMod ? " (base mod)" : ""));
		FreeNameRemapTables();
		std::filesystem::remove(P(std::string("new/content/mod/") + QUARN1IMPORT_NAME_REMAP_TABLE_FILE));
		std::filesystem::remove(P(std::string("new/content/mod/") + QUARN1IMPORT_ECONITEMS_REMAP_TABLE_FILE));
		const std::string path = P(std::string("new/content/mod/") + c.m_pFile);
		MakeFile(std::string("new/content/mod/") + c.m_pFile, "\"table\" {");
		WarningCapture capture;
		if (c.m_bBaseMod)
			EXPECT_FALSE(LoadBaseModNameRemapTable(nullptr));
		else
			LoadNameRemapTables(nullptr);
		EXPECT_NE(capture.m_Text.find(path), std::string::npos) << capture.m_Text;
		EXPECT_NE(capture.m_Text.find("does not parse"), std::string::npos) << capture.m_Text;
		const std::string before = capture.m_Text;
		// A table that loads says nothing.
		FreeNameRemapTables();
		MakeFile(std::string("new/content/mod/") + c.m_pFile, "\"table\" { }");
		if (c.m_bBaseMod)
			EXPECT_TRUE(LoadBaseModNameRemapTable(nullptr));
		else
			EXPECT_TRUE(LoadNameRemapTables(nullptr));
		EXPECT_EQ(capture.m_Text, before);
	}
}

// The table's blocks are searched through an index of their names: it must answer as the key lookup does (ASCII case
// ignored, the first of equal names), and see keys added to the table by other hands since its last look.
TEST_F(NameRemapTableTest, LookupsMatchCaseBlindAndSeeKeysAddedThroughTheTable)
{
	AddRemapEntry("zpcf", "Fire_Small", "particles/fire/fire_small.zpcf", false);
	char out[260];
	EXPECT_TRUE(NameRemapTable_LookupParticleSystem(nullptr, "zpcf", "FIRE_SMALL", out, sizeof(out)));
	EXPECT_STREQ(out, "particles/fire/fire_small.zpcf");

	GetModNameRemapTable()->FindKey("zpcf")->SetString("late", "particles/late.zpcf");
	EXPECT_TRUE(NameRemapTable_LookupParticleSystem(nullptr, "zpcf", "Late", out, sizeof(out)));
	EXPECT_STREQ(out, "particles/late.zpcf");
	WarningCapture capture;
	AddRemapEntry("zpcf", "LATE", "particles/other/late.zpcf", false);
	EXPECT_NE(capture.m_Text.find("conflicts with existing value of 'particles/late.zpcf' (ignoring)"),
	          std::string::npos);

	// A replacement rewrites the one key; an add of a new name appends one key at the end.
	ReplaceRemapEntry("zpcf", "fire_SMALL", "particles/fire/fire_small.zpcf", "particles/fire/fire_big.zpcf", false);
	AddRemapEntry("zpcf", "smoke", "particles/smoke.zpcf", false);
	std::string names;
	for (KeyValues* key = GetModNameRemapTable()->FindKey("zpcf")->GetFirstSubKey(); key; key = key->GetNextKey())
		names += std::string(key->GetName()) + "=" + key->GetString() + ";";
	EXPECT_EQ(names, "Fire_Small=particles/fire/fire_big.zpcf;late=particles/late.zpcf;smoke=particles/smoke.zpcf;");
}

TEST_F(NameRemapTableTest, ALoadedTableWithRepeatedNamesAnswersWithTheFirst)
{
	FreeNameRemapTables();
	MakeFile("new/content/mod/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE,
	         "\"name_remap_table\"\n{\n\t\"zpcf\"\n\t{\n\t\t\"dup\"\t\"particles/first.zpcf\"\n"
	         "\t\t\"DUP\"\t\"particles/second.zpcf\"\n\t}\n}\n");
	ASSERT_TRUE(LoadNameRemapTables(nullptr));
	char out[260];
	EXPECT_TRUE(NameRemapTable_LookupParticleSystem(nullptr, "zpcf", "Dup", out, sizeof(out)));
	EXPECT_STREQ(out, "particles/first.zpcf");
	ReplaceRemapEntry("zpcf", "dup", "particles/first.zpcf", "particles/third.zpcf", false);
	KeyValues* first = GetModNameRemapTable()->FindKey("zpcf")->GetFirstSubKey();
	EXPECT_STREQ(first->GetString(), "particles/third.zpcf");
	EXPECT_STREQ(first->GetNextKey()->GetString(), "particles/second.zpcf");

	// Freed and loaded again: the new table's blocks are searched afresh.
	FreeNameRemapTables();
	MakeFile("new/content/mod/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE,
	         "\"name_remap_table\"\n{\n\t\"zpcf\"\n\t{\n\t\t\"other\"\t\"particles/other.zpcf\"\n\t}\n}\n");
	ASSERT_TRUE(LoadNameRemapTables(nullptr));
	EXPECT_TRUE(NameRemapTable_LookupParticleSystem(nullptr, "zpcf", "other", out, sizeof(out)));
	WarningCapture capture;
	EXPECT_FALSE(NameRemapTable_LookupParticleSystem(nullptr, "zpcf", "dup", out, sizeof(out)));
}

// A renamed file's record is named by its path, a path of keys below the type: a table of an earlier run holds them
// as nested blocks. Each component is found as the key lookup finds it (case blind, the first of equal names), also
// among keys added since, and an add lands in the block a lookup finds.
TEST_F(NameRemapTableTest, PathNamesWalkTheirBlocksAsTheKeyLookupDoes)
{
	FreeNameRemapTables();
	MakeFile("new/content/mod/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE,
	         "\"name_remap_table\"\n{\n\t\"qrn2filenamechange\"\n\t{\n"
	         "\t\t\"Sounds\" { \"Ambient\" { \"a_b.wav\" \"sound/ambient/a b.wav\" } }\n"
	         "\t\t\"sounds\" { \"ambient\" { \"c_d.wav\" \"sound/ambient/c d.wav\" } }\n"
	         "\t}\n}\n");
	ASSERT_TRUE(LoadNameRemapTables(nullptr));
	const struct
	{
		const char* m_pName;
		const char* m_pValue; // null: not found
	} lookups[] = {
	    {"sounds/ambient/a_b.wav", "sound/ambient/a b.wav"},
	    {"SOUNDS//Ambient/A_B.WAV", "sound/ambient/a b.wav"},
	    {"/sounds/ambient/a_b.wav/", "sound/ambient/a b.wav"},
	    // Only the first of the two "sounds" blocks is walked.
	    {"sounds/ambient/c_d.wav", nullptr},
	    {"sounds/ambient", nullptr},
	    {"sounds/other/a_b.wav", nullptr},
	};
	for (const auto& l : lookups)
	{
		char out[260] = {};
		EXPECT_EQ(NameRemapTable_LookupGeneral("qrn2filenamechange", l.m_pName, out, sizeof(out), false),
		          l.m_pValue ? 1 : 0)
		    << l.m_pName;
		if (l.m_pValue)
		{
			EXPECT_STREQ(out, l.m_pValue) << l.m_pName;
		}
	}

	// Adds below the loaded blocks, and below a folder block made through the table itself.
	AddRemapEntry("qrn2filenamechange", "sounds/ambient/e_f.wav", "sound/ambient/e f.wav", false);
	KeyValues* type = GetModNameRemapTable()->FindKey("qrn2filenamechange");
	GetModNameRemapTable()->FindKey("qrn2filenamechange/Sounds/Weapons", true)->SetString("g_h.wav", "sound/g h.wav");
	AddRemapEntry("qrn2filenamechange", "sounds/weapons/i_j.wav", "sound/weapons/i j.wav", false);
	AddRemapEntry("qrn2filenamechange", "models/k_l.zmdl", "models/k l.mdl", false);
	EXPECT_STREQ(type->FindKey("Sounds/Ambient/e_f.wav")->GetString(), "sound/ambient/e f.wav");
	EXPECT_STREQ(type->FindKey("Sounds/Weapons/i_j.wav")->GetString(), "sound/weapons/i j.wav");
	EXPECT_STREQ(type->FindKey("models/k_l.zmdl")->GetString(), "models/k l.mdl");
	char out[260] = {};
	EXPECT_EQ(NameRemapTable_LookupGeneral("qrn2filenamechange", "sounds/weapons/g_h.wav", out, sizeof(out), false), 1);
	EXPECT_STREQ(out, "sound/g h.wav");
	// The first "sounds" block holds them all; the second keeps only its own record.
	int blocks = 0;
	for (KeyValues* key = type->GetFirstSubKey(); key; key = key->GetNextKey())
		blocks += Z_stricmp_fast(key->GetName(), "sounds") == 0;
	EXPECT_EQ(blocks, 2);
	EXPECT_EQ(type->GetFirstSubKey()->GetNextKey()->FindKey("ambient/e_f.wav"), nullptr);

	// A conflicting add keeps the record found through the path.
	WarningCapture capture;
	AddRemapEntry("qrn2filenamechange", "Sounds/Ambient/A_B.wav", "sound/ambient/other.wav", false);
	EXPECT_NE(capture.m_Text.find("(ignoring)"), std::string::npos) << capture.m_Text;
	EXPECT_STREQ(type->FindKey("sounds/ambient/a_b.wav")->GetString(), "sound/ambient/a b.wav");
}

// Econ-items folders are found by name in the same way, among many.
TEST_F(NameRemapTableTest, ManyEconFoldersEachKeepTheirOwnNames)
{
	for (int i = 0; i < 50; ++i)
	{
		const std::string folder = "particles/econ/items/hero" + std::to_string(i) + "/";
		AddRemapEntry("zpcf", "glow", (folder + "glow.zpcf").c_str(), false);
		AddRemapEntry("zpcf", ("own" + std::to_string(i)).c_str(), (folder + "own.zpcf").c_str(), false);
	}
	char out[260];
	EXPECT_TRUE(LookupEconItemsRemap("particles/econ/items/HERO7/x.zpcf", "zpcf", "GLOW", out, sizeof(out)));
	EXPECT_STREQ(out, "particles/econ/items/hero7/glow.zpcf");
	EXPECT_FALSE(LookupEconItemsRemap("particles/econ/items/hero7/x.zpcf", "zpcf", "own8", out, sizeof(out)));
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "glow", out, sizeof(out), false), 50);
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "own49", out, sizeof(out), false), 1);
	EXPECT_STREQ(out, "particles/econ/items/hero49/own.zpcf");
}

// A name asked of every item folder: folders and names added after a first look are found, and with several matches
// the value handed out is that of the last folder in the table's order, wherever its name was added from.
TEST_F(NameRemapTableTest, GeneralLookupSeesItemNamesAddedAfterItsFirstLook)
{
	AddRemapEntry("zpcf", "glow", "particles/econ/items/a/glow.zpcf", false);
	AddRemapEntry("zpcf", "glow", "particles/econ/items/b/glow.zpcf", false);
	char out[260];
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "GLOW", out, sizeof(out), false), 2);
	EXPECT_STREQ(out, "particles/econ/items/b/glow.zpcf");
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "late", out, sizeof(out), false), 0);

	// A new folder after the first look, then an earlier folder learning the same name.
	AddRemapEntry("zpcf", "late", "particles/econ/items/c/late.zpcf", false);
	AddRemapEntry("zpcf", "Late", "particles/econ/items/a/late.zpcf", false);
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "LATE", out, sizeof(out), false), 2);
	EXPECT_STREQ(out, "particles/econ/items/c/late.zpcf");
	// A folder and a name put into the table directly.
	GetEconItemsNameRemapTable()->FindKey("zpcf")->FindKey("particles\\econ\\items\\d", true)->SetString(
	    "direct", "particles/econ/items/d/direct.zpcf");
	EXPECT_TRUE(NameRemapTable_LookupParticleSystem(nullptr, "zpcf", "Direct", out, sizeof(out)));
	EXPECT_STREQ(out, "particles/econ/items/d/direct.zpcf");
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "glow", out, sizeof(out), false), 2);

	// A replacement keeps the name where it is; freed tables are asked afresh.
	ReplaceRemapEntry("zpcf", "late", "particles/econ/items/a/late.zpcf", "particles/econ/items/a/later.zpcf", false);
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "late", out, sizeof(out), false), 2);
	EXPECT_STREQ(out, "particles/econ/items/c/late.zpcf");
	FreeNameRemapTables();
	ASSERT_TRUE(LoadNameRemapTables(nullptr));
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "glow", out, sizeof(out), false), 0);
	AddRemapEntry("zpcf", "glow", "particles/econ/items/e/glow.zpcf", false);
	EXPECT_EQ(NameRemapTable_LookupGeneral("zpcf", "glow", out, sizeof(out), false), 1);
	EXPECT_STREQ(out, "particles/econ/items/e/glow.zpcf");
}

// An item folder whose name holds a dot is asked as the folder it is, not as a file in the folder above it.
TEST_F(NameRemapTableTest, ItemFoldersWithADotKeepTheirEntries)
{
	AddRemapEntry("zpcf", "glow", "particles/econ/items/hero.v2/glow.zpcf", false);
	WarningCapture capture;
	AddRemapEntry("zpcf", "glow", "particles/econ/items/hero.v2/other.zpcf", false);
	EXPECT_NE(capture.m_Text.find("conflicts with existing value of 'particles/econ/items/hero.v2/glow.zpcf' "
	                              "(ignoring)"),
	          std::string::npos)
	    << capture.m_Text;
	char out[260];
	EXPECT_TRUE(LookupEconItemsRemap("particles/econ/items/hero.v2/x.zpcf", "zpcf", "glow", out, sizeof(out)));
	EXPECT_STREQ(out, "particles/econ/items/hero.v2/glow.zpcf");

	ReplaceRemapEntry("zpcf", "glow", "particles/econ/items/hero.v2/glow.zpcf",
	                  "particles/econ/items/hero.v2/glow_big.zpcf", false);
	EXPECT_EQ(capture.m_Text.find("does not exist"), std::string::npos) << capture.m_Text;
	EXPECT_TRUE(LookupEconItemsRemap("particles/econ/items/hero.v2/x.zpcf", "zpcf", "glow", out, sizeof(out)));
	EXPECT_STREQ(out, "particles/econ/items/hero.v2/glow_big.zpcf");
}

// Names are paths of keys. An empty name (or "/") is the type's (or the item folder's) block itself, "fx" is the
// block that "fx/spark" made, and "fire/big" would put a key below the value of "fire", which is then written as a
// block: each such add would lose other entries. It is refused, and the entries already there are still found, also
// after the tables are written and read again.
TEST_F(NameRemapTableTest, NamesThatWouldReplaceOtherEntriesAreRefused)
{
	struct Case_t
	{
		const char* m_pBadName;
		const char* m_pBadPath;
	};
	const Case_t cases[] = {
	    {"", "particles/unnamed.zpcf"},
	    {"", "particles/econ/items/axe/unnamed.zpcf"},
	    {"/", "particles/slash.zpcf"},
	    {"fx", "particles/fx.zpcf"},
	    {"fx/", "particles/fx.zpcf"},
	    {"fire/big", "particles/fire_big.zpcf"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::string("name '") + c.m_pBadName + "' -> " + c.m_pBadPath);
		FreeNameRemapTables();
		ASSERT_TRUE(LoadNameRemapTables(nullptr));
		AddRemapEntry("zpcf", "fire", "particles/fire.zpcf", false);
		AddRemapEntry("zpcf", "fx/spark", "particles/spark.zpcf", false);
		AddRemapEntry("zpcf", "glow", "particles/econ/items/axe/glow.zpcf", false);
		WarningCapture capture;
		AddRemapEntry("zpcf", c.m_pBadName, c.m_pBadPath, false);
		EXPECT_NE(capture.m_Text.find(std::string("Remap entry for '") + c.m_pBadName + "' -> '" + c.m_pBadPath +
		                              "' would replace other entries of the table (ignoring)"),
		          std::string::npos)
		    << capture.m_Text;
		for (int pass = 0; pass < 2; ++pass)
		{
			char out[260] = {};
			EXPECT_TRUE(NameRemapTable_LookupParticleSystem(nullptr, "zpcf", "fire", out, sizeof(out))) << pass;
			EXPECT_STREQ(out, "particles/fire.zpcf");
			EXPECT_TRUE(NameRemapTable_LookupParticleSystem(nullptr, "zpcf", "fx/spark", out, sizeof(out))) << pass;
			EXPECT_STREQ(out, "particles/spark.zpcf");
			EXPECT_TRUE(NameRemapTable_LookupParticleSystem("particles/econ/items/axe/x.zpcf", "zpcf", "glow", out,
			                                                sizeof(out)))
			    << pass;
			EXPECT_STREQ(out, "particles/econ/items/axe/glow.zpcf");
			WriteNameRemapTables();
			FreeNameRemapTables();
			ASSERT_TRUE(LoadNameRemapTables(nullptr));
		}
	}

	// The first add of a type, with no name: the type's block stays a block for the names that follow.
	FreeNameRemapTables();
	ASSERT_TRUE(LoadNameRemapTables(nullptr));
	WarningCapture capture;
	AddRemapEntry("qrn2filenamechange", "/", "models/old.zmdl", false);
	AddRemapEntry("qrn2filenamechange", "models/new.zmdl", "models/old.zmdl", false);
	EXPECT_EQ(GetModNameRemapTable()->FindKey("qrn2filenamechange")->GetDataType(), KeyValues::TYPE_NONE);
	WriteNameRemapTables();
	FreeNameRemapTables();
	ASSERT_TRUE(LoadNameRemapTables(nullptr));
	char out[260] = {};
	EXPECT_EQ(NameRemapTable_LookupGeneral("qrn2filenamechange", "models/new.zmdl", out, sizeof(out), false), 1);
	EXPECT_STREQ(out, "models/old.zmdl");
}

// Names come from old particle files and paths from old file names: a double quote in one must survive the table's
// write and read as it is, and must not take the other entries with it.
TEST_F(NameRemapTableTest, EntriesWithDoubleQuotesSurviveAWriteAndAReload)
{
	const struct
	{
		const char* m_pType;
		const char* m_pName;
		const char* m_pPath;
	} entries[] = {
	    {"zpcf", "fire \"small\"", "particles/fire/fire_small.zpcf"},
	    {"zpcf", "smoke", "particles/smoke/smoke.zpcf"},
	    {"zpcf", "glow", "particles/econ/items/hero/axe/glow.zpcf"},
	    {"zpcf", "spark \"blue\"", "particles/econ/items/hero/axe/spark.zpcf"},
	    {"qrn2filenamechange", "scripts/odd_name.txt", "scripts/odd \"name\".txt"},
	    {"qrn2filenamechange", "scripts\\plain.txt", "scripts\\Plain.txt"},
	};
	for (const auto& e : entries)
		AddRemapEntry(e.m_pType, e.m_pName, e.m_pPath, false);
	WriteNameRemapTables();
	FreeNameRemapTables();
	ASSERT_TRUE(LoadNameRemapTables(nullptr));
	for (const auto& e : entries)
	{
		char out[260] = {};
		EXPECT_EQ(NameRemapTable_LookupGeneral(e.m_pType, e.m_pName, out, sizeof(out), false), 1) << e.m_pName;
		EXPECT_STREQ(out, e.m_pPath) << e.m_pName;
	}
}

// A table file without double quotes is written exactly as the plain text writer writes it.
TEST_F(NameRemapTableTest, TablesWithoutDoubleQuotesStayPlainText)
{
	AddRemapEntry("zpcf", "fire", "particles\\fire.zpcf", false);
	WriteNameRemapTables();
	EXPECT_EQ(ReadAllText(P("new/content/mod/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE)),
	          "\"name_remap_table\"\n{\n\t\"zpcf\"\n\t{\n\t\t\"fire\"\t\t\"particles\\fire.zpcf\"\n\t}\n}\n");
}
