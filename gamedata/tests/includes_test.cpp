// Includes and exclusions of game-data files.
#include "gamedatatestsupport.h"

#include <gtest/gtest.h>

#include <string>

using gamedatatest::LoadFiles;
using gamedatatest::LoadText;

namespace
{
std::vector<std::string> ClassNames(const GameData& gameData)
{
	std::vector<std::string> names;
	for (int i = 0; i < gameData.GetClassCount(); ++i)
		names.emplace_back(gameData.GetClass(i)->GetName());
	return names;
}
} // namespace

TEST(GameDataIncludes, IncludedClassesComeAtTheIncludeAndRelativePathsStartBesideTheIncluder)
{
	GameData gameData;
	const auto loaded = LoadFiles(gameData, {{"mod/main.fgd", "@PointClass = x []\n@include \"sub/b.fgd\"\n@PointClass = z []"},
											  {"mod/sub/b.fgd", "@include \"c.fgd\"\n@PointClass = y []"},
											  {"mod/sub/c.fgd", "@BaseClass = w []"}});
	EXPECT_TRUE(loaded.m_bLoaded);
	EXPECT_TRUE(loaded.m_Errors.empty());
	EXPECT_EQ(ClassNames(gameData), (std::vector<std::string>{"x", "w", "y", "z"}));
}

TEST(GameDataIncludes, FailuresOfIncludesFailTheIncludingFile)
{
	struct Case
	{
		const char* m_pName;
		std::vector<std::pair<std::string, std::string>> m_Files;
		std::vector<std::string> m_Errors;
	};
	const Case cases[] = {
		{"missing", {{"a.fgd", "@include \"nothere.fgd\"\n@PointClass = late []"}},
			{"a.fgd(2,1): FGD Parse error:  near '@' - Error including file: nothere.fgd\n"}},
		{"itself", {{"a.fgd", "@PointClass = early []\n@include \"a.fgd\""}},
			{"a.fgd(2,17): FGD Parse error:  Error including file: a.fgd\n"}},
		// The same file spelled with another case and separators is still the same file.
		{"itself spelled differently", {{"dir/a.fgd", "@PointClass = early []\n@include \".\\\\A.FGD\""}},
			{"dir/a.fgd(2,20): FGD Parse error:  Error including file: .\\A.FGD\n"}},
		{"each other",
			{{"a.fgd", "@PointClass = early []\n@include \"b.fgd\""}, {"b.fgd", "@include \"a.fgd\"\n@PointClass = b []"}},
			{"b.fgd(2,1): FGD Parse error:  near '@' - Error including file: a.fgd\n",
				"a.fgd(2,17): FGD Parse error:  Error including file: b.fgd\n"}},
	};
	for (const Case& c : cases)
	{
		GameData gameData;
		const auto loaded = LoadFiles(gameData, c.m_Files);
		EXPECT_FALSE(loaded.m_bLoaded) << c.m_pName;
		EXPECT_EQ(loaded.m_Errors, c.m_Errors) << c.m_pName;
		// What came before the include stays; nothing after it is read.
		EXPECT_EQ(gameData.FindClass("late"), nullptr) << c.m_pName;
		if (std::string(c.m_pName) != "missing")
		{
			EXPECT_NE(gameData.FindClass("early"), nullptr) << c.m_pName;
		}
	}
}

TEST(GameDataIncludes, AChainDeeperThanTheCapFails)
{
	std::vector<std::pair<std::string, std::string>> files;
	const int length = GameData::MAX_INCLUDE_DEPTH + 4;
	for (int i = 0; i < length; ++i)
		files.emplace_back("f" + std::to_string(i) + ".fgd",
			i + 1 < length ? "@include \"f" + std::to_string(i + 1) + ".fgd\"\n@PointClass = c" + std::to_string(i) + " []"
						   : std::string("@PointClass = last []"));
	GameData gameData;
	EXPECT_FALSE(LoadFiles(gameData, files).m_bLoaded);
	EXPECT_EQ(gameData.FindClass("last"), nullptr);

	// A chain within the cap loads whole.
	files.resize(GameData::MAX_INCLUDE_DEPTH - 1);
	files.back().second = "@PointClass = last []";
	GameData shorter;
	EXPECT_TRUE(LoadFiles(shorter, files).m_bLoaded);
	EXPECT_NE(shorter.FindClass("last"), nullptr);
	EXPECT_EQ(shorter.GetClassCount(), GameData::MAX_INCLUDE_DEPTH - 1);
}

TEST(GameDataExclusions, TakeAClassOutButKeepItAliveForItsDerivedClasses)
{
	GameData gameData;
	const auto loaded = LoadText(gameData, "@PointClass = lamp [ brightness(integer) : \"B\" : 5 ]\n"
										   "@PointClass base(lamp) = desk_lamp [ ]\n"
										   "@exclude lamp\n");
	ASSERT_TRUE(loaded.m_bLoaded);
	EXPECT_EQ(gameData.FindClass("lamp"), nullptr);
	EXPECT_EQ(ClassNames(gameData), (std::vector<std::string>{"desk_lamp"}));
	ASSERT_EQ(gameData.GetExcludedClassCount(), 1);
	CGameDataClass* desk = gameData.FindClass("desk_lamp");
	ASSERT_EQ(desk->GetBaseClassCount(), 1);
	EXPECT_EQ(desk->GetBaseClass(0), gameData.GetExcludedClass(0));
	// Inheritance still reads the excluded base.
	desk->ResolveInheritance();
	ASSERT_EQ(desk->GetVariableCount(), 1);
	EXPECT_STREQ(desk->GetVariable(0)->GetName(), "brightness");
	// Clear frees it (the leak checker of the sanitizer build sees any that stays).
	gameData.Clear();
	EXPECT_EQ(gameData.GetExcludedClassCount(), 0);
}

TEST(GameDataExclusions, NameTheClassExactlyAndNeverABaseClass)
{
	struct Case
	{
		const char* m_pText;
		std::string m_Error;
	};
	const Case cases[] = {
		{"@PointClass = lamp []\n@exclude Lamp\n", "test.fgd(3,1): FGD Parse error:  Unknown class 'Lamp' specified by @exclude\n"},
		{"@BaseClass = lamp []\n@exclude lamp\n",
			"test.fgd(3,1): FGD Parse error:  Specified class 'lamp' is a base class, @exclude cannot be used for base "
			"classes\n"},
		{"@exclude \"lamp\"\n", "test.fgd(1,10): FGD Parse error:  near '\"lamp\"' - Expecting class name following @exclude\n"},
	};
	for (const Case& c : cases)
	{
		GameData gameData;
		const auto loaded = LoadText(gameData, c.m_pText);
		EXPECT_FALSE(loaded.m_bLoaded) << c.m_pText;
		EXPECT_EQ(loaded.m_Errors, std::vector<std::string>{c.m_Error}) << c.m_pText;
		EXPECT_EQ(gameData.GetExcludedClassCount(), 0);
	}
}

TEST(GameDataClassMap, FindsNamesCaseBlindThroughRemovalsAndGrowth)
{
	CGameDataClassMap map;
	std::vector<CGameDataClass> classes(200);
	for (int i = 0; i < 200; ++i)
		EXPECT_TRUE(map.Insert(("Class_" + std::to_string(i)).c_str(), &classes[i]));
	EXPECT_FALSE(map.Insert("CLASS_7", &classes[0]));
	EXPECT_EQ(map.Count(), 200);
	for (int i = 0; i < 200; i += 2)
		EXPECT_TRUE(map.Remove(("class_" + std::to_string(i)).c_str()));
	EXPECT_FALSE(map.Remove("class_0"));
	for (int i = 0; i < 200; ++i)
		EXPECT_EQ(map.Find(("CLASS_" + std::to_string(i)).c_str()), i % 2 ? &classes[i] : nullptr) << i;
	// The empty name is a name like any other.
	EXPECT_TRUE(map.Insert("", &classes[0]));
	EXPECT_TRUE(map.Remove(""));
	for (int i = 1; i < 200; i += 2)
		EXPECT_EQ(map.Find(("class_" + std::to_string(i)).c_str()), &classes[i]) << i;
	// The hash: FNV-1a over lower-cased bytes, then mixed and cut to 30 bits.
	uint32 h = 0x811c9dc5u;
	for (char c : std::string("abc"))
		h = (h ^ uint32(c)) * 0x01000193u;
	h = (h ^ (h << 17)) + (h >> 21);
	EXPECT_EQ(CGameDataClassMap::HashName("AbC"), h & 0x3FFFFFFFu);
}

namespace
{
// Each global group as "name:class,class".
std::vector<std::string> GlobalGroupTexts(const GameData& gameData)
{
	std::vector<std::string> groups;
	for (int i = 0; i < gameData.GetGlobalGroupCount(); ++i)
	{
		const GameDataGlobalGroup* group = gameData.GetGlobalGroup(i);
		std::string text = std::string(group->m_szName) + ":";
		for (int j = 0; j < group->m_Classes.Count(); ++j)
			text += (j ? "," : "") + std::string(group->m_Classes[j]->GetName());
		groups.push_back(text);
	}
	return groups;
}
} // namespace

// Global groups are gathered after every file, included ones too, over every class in class order: an override
// in a later file adds the groups of its parameters without taking the class out of the earlier ones; a class
// excluded after a file keeps the groups that file gave it, one excluded before the end of its file joins none;
// a class added in code between two loads joins its groups at the next one.
TEST(GameDataGlobalGroups, AreGatheredAfterEveryFileInClassOrder)
{
	GameData gameData;
	const auto loaded = LoadFiles(gameData,
		{{"main.fgd", "@PointClass global(g1) = a []\n@include \"one.fgd\"\n@PointClass global(g9) = z []\n"
					  "@include \"two.fgd\"\n@PointClass global(g3, g1) = e []"},
			{"one.fgd", "@PointClass global(g2) = b []\n@PointClass global(g4) = c []"},
			{"two.fgd", "@PointClass global(g5, g1) = d []\n@OverrideClass global(g6, g2) = b []\n"
						"@OverrideClass global(g7) = a []\n@exclude c\n@PointClass global(g8) = x []\n@exclude x"}});
	ASSERT_TRUE(loaded.m_bLoaded);
	EXPECT_TRUE(loaded.m_Errors.empty());
	EXPECT_EQ(GlobalGroupTexts(gameData), (std::vector<std::string>{"g1:a,d,e", "g2:b", "g4:c", "g7:a", "g6:b",
											  "g9:z", "g5:d", "g3:e"}));

	CGameDataClass* coded = gameData.FindOrAddClass("coded", [](CGameDataClass* target) {
		CGameDataHelper* helper = new CGameDataHelper();
		helper->m_Name = "global";
		helper->m_Parameters.AddToTail(CUtlString("g4"));
		helper->m_Parameters.AddToTail(CUtlString("g10"));
		target->AddHelper(helper);
	});
	ASSERT_NE(coded, nullptr);
	ASSERT_TRUE(LoadFiles(gameData, {{"late.fgd", "@PointClass global(g2, g10) = late []"}}).m_bLoaded);
	EXPECT_EQ(GlobalGroupTexts(gameData), (std::vector<std::string>{"g1:a,d,e", "g2:b,late", "g4:c,coded", "g7:a",
											  "g6:b", "g9:z", "g5:d", "g3:e", "g10:coded,late"}));
}
