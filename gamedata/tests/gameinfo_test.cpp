// Loading a mod's game data as its gameinfo names it, through the application object and the file system.
#include <gamedata/gamedata.h>

#include <appframework/interfaces.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/keyvalues.h>
#include <plinth0/plat_system.h>
#include <plinth2/plinth2appsystemdict.h>
#include <testsupport/scratchfolder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
void SetCommandLine(const std::vector<std::string>& arguments)
{
	std::vector<const char*> argv = {"gamedata_tests"};
	for (const std::string& argument : arguments)
		argv.push_back(argument.c_str());
	CommandLine()->CreateCmdLine(int(argv.size()), argv.data());
}

const char* const kMainFgd = R"fgd(@BaseClass color(0 128 255) = soldier_base : "Soldiers"
[
	unit(gameunitclass) : "Unit"
	item(gameitemclass) : "Item"
	input Attack(void) : "Attacks"
]
@Strange section
@PointClass base(soldier_base) global(army) = soldier : "A soldier"
[
	rank(choices) : "Rank" : "1" = [ "1" : "Private" "2" : "Sergeant" ]
]
)fgd";

const char* const kExtraFgd = R"fgd(@PointClass base(soldier_base) global(army, officers) = officer
[
	input Command(string) : "Orders"
]
@OverrideClass = soldier_base [ input Retreat(void) ]
)fgd";

std::string GameInfo(const std::string& dravikBody)
{
	return "GameInfo\n{\n\tgame \"Test Mod\"\n\tFileSystem\n\t{\n\t\tSearchPaths\n\t\t{\n\t\t\tgame mymod\n\t\t}\n\t}\n" +
		   dravikBody + "}\n";
}

const char* const kDravik = "\tDravik\n\t{\n"
							"\t\tfgd \"mymod.fgd\"\n"
							"\t\tfgd_files\n\t\t{\n\t\t\t\"fgd/extra.fgd\" \"\"\n\t\t\t\"absent.fgd\" \"\"\n\t\t}\n"
							"\t\tUnitsFiles \"scripts/units; scripts/odd;name.txt\"\n"
							"\t\tItemsFiles \"scripts/items.txt\"\n"
							"\t}\n";

class GameDataGameInfo : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const std::string game = m_Root.Path("game");
		const char* folders[] = {game.c_str()};
		Plat_SetGameDirectories(folders, 1);
		m_Root.Write("game/mymod/mymod.fgd", kMainFgd);
		m_Root.Write("game/mymod/fgd/extra.fgd", kExtraFgd);
		m_Root.Write("game/mymod/scripts/units/a.txt", R"kv(Units
{
	Version 3
	infantry { health 100 speed 3 gear { helmet 1 boots 1 } }
	soldier { BaseUnit infantry speed 5 gear { helmet 2 } }
	orphan { BaseUnit ghost }
}
)kv");
		m_Root.Write("game/mymod/scripts/units/b.TXT", "Units\n{\n\tloop_a { BaseUnit loop_b a 1 }\n\tloop_b { BaseUnit loop_a b 2 }\n}\n");
		m_Root.Write("game/mymod/scripts/units/notes.md", "not a unit file");
		m_Root.Write("game/mymod/scripts/odd;name.txt", "Units\n{\n\tscout { BaseUnit soldier speed 9 }\n}\n");
		m_Root.Write("game/mymod/scripts/items.txt", "Items\n{\n\tsword { damage 4 }\n\tshield { }\n}\n");
		m_Root.MakeDir("content");
		SetCommandLine({"-game", "mymod"});
	}
	void TearDown() override { SetCommandLine({}); }

	std::string ModPath(const std::string& relative) const { return m_Root.Path("game/mymod/" + relative); }

	testsupport::CScratchFolder m_Root{"gamedata"};
};
} // namespace

TEST_F(GameDataGameInfo, LoadsUnitsItemsAndBothGameDataFiles)
{
	m_Root.Write("game/mymod/gameinfo.gi", GameInfo(kDravik));
	CPlinth2AppSystemDict dict;
	ASSERT_TRUE(dict.Init());
	ASSERT_NE(g_pApplication, nullptr);

	testsupport::CLogCapture log;
	GameData gameData;
	CBufferString error;
	ASSERT_TRUE(gameData.LoadFromGameInfo(&error, true)) << error.Get();
	EXPECT_STREQ(error.Get(), "");

	ASSERT_EQ(gameData.GetClassCount(), 3);
	const CGameDataClass* base = gameData.FindClass("soldier_base");
	const CGameDataClass* officer = gameData.FindClass("officer");
	ASSERT_NE(officer, nullptr);
	EXPECT_STREQ(base->GetHelpContextName(), "mymod/mymod_fgd");
	EXPECT_STREQ(officer->GetHelpContextName(), "mymod/fgd_extra_fgd");
	// The override of the second file reached the classes of the first through the pass after it.
	ASSERT_EQ(gameData.FindClass("soldier")->GetInputCount(), 2);
	EXPECT_STREQ(gameData.FindClass("soldier")->GetInput(1)->GetName(), "Retreat");
	ASSERT_EQ(officer->GetInputCount(), 3);
	EXPECT_STREQ(officer->GetInput(2)->GetName(), "Command");
	EXPECT_EQ(officer->GetColor().GetRawColor(), Color(0, 128, 255, 255).GetRawColor());

	// Unit and item names feed the choice lists, in byte order.
	const CGameDataItemSet* units = base->FindVariable("unit")->GetItemSet();
	ASSERT_NE(units, nullptr);
	std::vector<std::string> unitNames;
	for (int i = 0; i < units->Count(); ++i)
		unitNames.emplace_back(units->GetItem(i).m_Value.Get());
	EXPECT_EQ(unitNames, (std::vector<std::string>{"infantry", "loop_a", "loop_b", "orphan", "scout", "soldier"}));
	const CGameDataItemSet* items = base->FindVariable("item")->GetItemSet();
	ASSERT_EQ(items->Count(), 2);
	EXPECT_STREQ(items->GetItem(0).m_Value.Get(), "shield");

	// Bases fill in missing keys at every depth, never overwriting; chains follow the base's own base.
	KeyValues* soldier = gameData.GetUnits()->FindKey("soldier");
	EXPECT_EQ(soldier->GetInt("speed"), 5);
	EXPECT_EQ(soldier->GetInt("health"), 100);
	EXPECT_EQ(soldier->FindKey("gear")->GetInt("helmet"), 2);
	EXPECT_EQ(soldier->FindKey("gear")->GetInt("boots"), 1);
	KeyValues* scout = gameData.GetUnits()->FindKey("scout");
	EXPECT_EQ(scout->GetInt("speed"), 9);
	EXPECT_EQ(scout->GetInt("health"), 100);
	EXPECT_EQ(gameData.GetUnits()->FindKey("Version"), nullptr);
	EXPECT_EQ(gameData.GetUnits()->FindKey("loop_a")->GetInt("b"), 2);
	EXPECT_TRUE(log.Has("BaseUnit \"ghost\" in unit \"orphan\" not found.\n"));

	ASSERT_EQ(gameData.GetGlobalGroupCount(), 2);
	EXPECT_STREQ(gameData.GetGlobalGroup(0)->m_szName, "army");
	EXPECT_EQ(gameData.GetGlobalGroup(0)->m_Classes.Count(), 2);
	EXPECT_STREQ(gameData.GetGlobalGroup(1)->m_szName, "officers");

	// Errors recorded while every file loaded are not dropped unread.
	EXPECT_TRUE(log.Contains(ModPath("mymod.fgd") + "(7,10): FGD Parse error:  near 'section' - Unrecognized section name Strange\n"))
		<< log.All();
}

TEST_F(GameDataGameInfo, AFailingFileReportsItsPathAndEveryRecordedError)
{
	m_Root.Write("game/mymod/broken.fgd", "@PointClass = broken [ n(nothing) ]\n");
	m_Root.Write("game/mymod/gameinfo.gi",
		GameInfo("\tDravik\n\t{\n\t\tfgd \"mymod.fgd\"\n\t\tfgd_files\n\t\t{\n\t\t\tbroken.fgd 1\n\t\t\tfgd/extra.fgd 1\n\t\t}\n\t}\n"));
	CPlinth2AppSystemDict dict;
	ASSERT_TRUE(dict.Init());
	testsupport::CLogCapture log;

	GameData gameData;
	CBufferString error;
	EXPECT_FALSE(gameData.LoadFromGameInfo(&error, true));
	const std::string expected =
		"Failed to load FGD file 'broken.fgd'. Encountered errors:\n\n" + ModPath("mymod.fgd") +
		"(7,10): FGD Parse error:  near 'section' - Unrecognized section name Strange\n\n" + ModPath("broken.fgd") +
		"(1,35): FGD Parse error:  near ']' - 'nothing' is not a valid variable type\n\n" + ModPath("broken.fgd") +
		"(2,1): FGD Parse error:  Error parsing class 'broken'\n\n";
	EXPECT_EQ(std::string(error.Get()), expected);
	// What loaded before the failure stays; the files after it are not read.
	EXPECT_NE(gameData.FindClass("soldier"), nullptr);
	EXPECT_EQ(gameData.FindClass("officer"), nullptr);

	// Without collection only the first line; without an error text it is logged.
	EXPECT_FALSE(gameData.LoadFromGameInfo(&error, false));
	EXPECT_STREQ(error.Get(), "Failed to load FGD file 'broken.fgd'.");
	EXPECT_FALSE(gameData.LoadFromGameInfo(nullptr, true));
	EXPECT_TRUE(log.Has("Failed to load FGD file 'broken.fgd'."));
}

TEST_F(GameDataGameInfo, MissingPiecesFailWithTheirMessages)
{
	GameData gameData;
	CBufferString error;
	ASSERT_EQ(g_pApplication, nullptr);
	EXPECT_FALSE(gameData.LoadFromGameInfo(&error, true));
	EXPECT_STREQ(error.Get(), "g_pApplication is not yet initialized!\n");

	struct Case
	{
		std::string m_GameInfo;
		const char* m_pError;
	};
	const Case cases[] = {
		{GameInfo(""), "Failed to find the Dravik block in the gameinfo.gi file!\n"},
		{GameInfo("\tDravik\n\t{\n\t\tfgd \"\"\n\t\tfgd_files\n\t\t{\n\t\t\tabsent.fgd 1\n\t\t}\n\t}\n"),
			"Failed to find mod fgd file from the gameinfo.gi file!\n"},
	};
	for (const Case& c : cases)
	{
		m_Root.Write("game/mymod/gameinfo.gi", c.m_GameInfo);
		CPlinth2AppSystemDict dict;
		ASSERT_TRUE(dict.Init());
		EXPECT_FALSE(gameData.LoadFromGameInfo(&error, true));
		EXPECT_STREQ(error.Get(), c.m_pError);
	}
}

TEST_F(GameDataGameInfo, UnitFilesThatFailToLoadFailTheCall)
{
	m_Root.Write("game/mymod/gameinfo.gi", GameInfo(kDravik));
	CPlinth2AppSystemDict dict;
	ASSERT_TRUE(dict.Init());
	testsupport::CLogCapture log;
	GameData gameData;
	// A missing file before a good one fails the call, though the good one loads.
	EXPECT_FALSE(gameData.LoadUnits("scripts/nothere.txt"));
	EXPECT_TRUE(gameData.LoadUnits("scripts/units"));
	EXPECT_NE(gameData.GetUnits()->FindKey("soldier"), nullptr);
	EXPECT_TRUE(log.Has("Unable to load unit definition file scripts/nothere.txt!\n"));
	// A broken file that is not the last of a folder fails the call too; the files after it still load.
	m_Root.Write("game/mymod/scripts/units/0broken.txt", "Units { broken");
	GameData fresh;
	EXPECT_FALSE(fresh.LoadUnits("scripts/units"));
	EXPECT_NE(fresh.GetUnits()->FindKey("loop_b"), nullptr);
	EXPECT_TRUE(log.Has("Unable to load unit definition file scripts/units/0broken.txt!\n"));
}

TEST_F(GameDataGameInfo, BaseNamesAndKeyNamesAreNamesNotPaths)
{
	// A name holding '/' names a top-level entry, or a key of the base, by that whole name: it never reaches into a
	// block of another entry, nor past a key the entry already has.
	m_Root.Write("game/mymod/scripts/slashes.txt", R"kv(Units
{
	parent { gear { helmet 3 } }
	child { BaseUnit "parent/gear" }
	"tanks/heavy" { armour 9 }
	crew { BaseUnit "tanks/heavy" }
	base_of_paths { "gear/boots" 4 }
	with_gear { BaseUnit base_of_paths gear { boots 1 } }
}
)kv");
	m_Root.Write("game/mymod/gameinfo.gi", GameInfo(kDravik));
	CPlinth2AppSystemDict dict;
	ASSERT_TRUE(dict.Init());
	testsupport::CLogCapture log;
	GameData gameData;
	ASSERT_TRUE(gameData.LoadUnits("scripts/slashes.txt"));
	KeyValues* units = gameData.GetUnits();

	const KeyValues* child = units->FindKey("child");
	ASSERT_NE(child, nullptr);
	EXPECT_EQ(child->FindKey("helmet"), nullptr);
	EXPECT_TRUE(log.Has("BaseUnit \"parent/gear\" in unit \"child\" not found.\n")) << log.All();

	// An entry whose name holds '/' is a base like any other.
	const KeyValues* crew = units->FindKey("crew");
	ASSERT_NE(crew, nullptr);
	EXPECT_EQ(crew->GetInt("armour"), 9);

	// The base's key "gear/boots" is a key the entry lacks, so it is copied beside the entry's own gear block.
	const KeyValues* withGear = units->FindKey("with_gear");
	ASSERT_NE(withGear, nullptr);
	std::vector<std::string> names;
	for (const KeyValues* key = withGear->GetFirstSubKey(); key; key = key->GetNextKey())
		names.emplace_back(key->GetName());
	EXPECT_EQ(names, (std::vector<std::string>{"BaseUnit", "gear", "gear/boots"}));
}

TEST_F(GameDataGameInfo, AnEmptyBlockOfAnEntryIsFilledFromItsBase)
{
	// An entry's empty block is a key it already has: it is descended into and filled, as a block with keys is;
	// a plain value of the entry stays as it is.
	m_Root.Write("game/mymod/scripts/blocks.txt", R"kv(Units
{
	base { gear { helmet 1 boots 2 } rank { level 3 } }
	child { BaseUnit base gear { } rank "private" }
}
)kv");
	m_Root.Write("game/mymod/gameinfo.gi", GameInfo(kDravik));
	CPlinth2AppSystemDict dict;
	ASSERT_TRUE(dict.Init());
	GameData gameData;
	ASSERT_TRUE(gameData.LoadUnits("scripts/blocks.txt"));
	const KeyValues* child = gameData.GetUnits()->FindKey("child");
	ASSERT_NE(child, nullptr);
	const KeyValues* gear = child->FindKey("gear");
	ASSERT_NE(gear, nullptr);
	EXPECT_EQ(gear->GetInt("helmet"), 1);
	EXPECT_EQ(gear->GetInt("boots"), 2);
	const KeyValues* rank = child->FindKey("rank");
	ASSERT_NE(rank, nullptr);
	EXPECT_EQ(rank->GetFirstSubKey(), nullptr);
	EXPECT_STREQ(const_cast<KeyValues*>(rank)->GetString(), "private");
}
