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

// Each exclusion takes out the first listed class of exactly its name, wherever in the load it comes: before the
// first file's groups are gathered, after a class of the name was excluded and defined again, for classes code
// listed under one name twice, and before a fatal error ends the load.
TEST(GameDataExclusions, TakeOutTheFirstListedClassOfTheNameAtEachExclusion)
{
	GameData gameData;
	const auto loaded = LoadFiles(gameData,
		{{"main.fgd", "@include \"inc.fgd\"\n@PointClass global(g) = p1 []\n@exclude p0\n@PointClass = p3 []\n"
					  "@exclude p1\n@PointClass global(h) = p1 []\n@exclude p2\n"},
			{"inc.fgd", "@PointClass global(g) = p0 []\n@PointClass global(g) = p1 []\n@PointClass global(g) = p2 []\n"
						"@exclude p1\n"}});
	ASSERT_TRUE(loaded.m_bLoaded);
	EXPECT_TRUE(loaded.m_Errors.empty());
	EXPECT_EQ(ClassNames(gameData), (std::vector<std::string>{"p3", "p1"}));
	EXPECT_EQ(gameData.FindClass("p1"), gameData.GetClass(1));
	EXPECT_EQ(gameData.FindClass("p0"), nullptr);
	ASSERT_EQ(gameData.GetExcludedClassCount(), 4);
	std::vector<std::string> excluded;
	for (int i = 0; i < gameData.GetExcludedClassCount(); ++i)
		excluded.emplace_back(gameData.GetExcludedClass(i)->GetName());
	EXPECT_EQ(excluded, (std::vector<std::string>{"p1", "p0", "p1", "p2"}));
	// inc.fgd's groups were gathered without its excluded p1; the p1 excluded in main.fgd joined none.
	EXPECT_EQ(GlobalGroupTexts(gameData), (std::vector<std::string>{"g:p0,p2", "h:p1"}));

	// Two classes listed by code under one name: the map knows the first, the exclusions take both in list order.
	GameData listedTwice;
	for (const char* name : {"dup", "keep", "dup"})
	{
		CGameDataClass* created = new CGameDataClass();
		created->SetGameData(&listedTwice);
		created->SetName(name);
		created->SetClassType(GDCT_POINTCLASS);
		listedTwice.AddClass(created);
	}
	CGameDataClass* second = listedTwice.GetClass(2);
	const auto first = LoadText(listedTwice, "@exclude dup\n");
	EXPECT_TRUE(first.m_bLoaded);
	EXPECT_EQ(ClassNames(listedTwice), (std::vector<std::string>{"keep", "dup"}));
	EXPECT_EQ(listedTwice.FindClass("dup"), nullptr);
	const auto again = LoadText(listedTwice, "@exclude dup\n@exclude dup\n");
	EXPECT_FALSE(again.m_bLoaded);
	EXPECT_EQ(again.m_Errors, std::vector<std::string>{"test.fgd(3,1): FGD Parse error:  Unknown class 'dup' specified by @exclude\n"});
	EXPECT_EQ(ClassNames(listedTwice), (std::vector<std::string>{"keep"}));
	ASSERT_EQ(listedTwice.GetExcludedClassCount(), 2);
	EXPECT_EQ(listedTwice.GetExcludedClass(1), second);

	// Hundreds of exclusions out of order leave the others in their order.
	std::string text;
	std::vector<std::string> kept;
	for (int i = 0; i < 600; ++i)
		text += "@PointClass = c" + std::to_string(i) + " []\n";
	for (int i = 0; i < 600; ++i)
		if (i % 3 != 0)
			kept.push_back("c" + std::to_string(i));
	// 37 is prime to 600: every third class is taken out once, in a scattered order.
	for (int j = 0; j < 600; ++j)
		if ((j * 37) % 600 % 3 == 0)
			text += "@exclude c" + std::to_string((j * 37) % 600) + "\n";
	GameData many;
	ASSERT_TRUE(LoadText(many, text).m_bLoaded);
	EXPECT_EQ(ClassNames(many), kept);
	EXPECT_EQ(many.GetExcludedClassCount(), 200);
}

// A fatal error after an exclusion ends the load with the class out of the list and owned once.
TEST(GameDataExclusions, AFatalErrorAfterAnExclusionLeavesTheClassOutOfTheList)
{
	GameData gameData;
	const auto loaded = LoadFiles(gameData, {{"main.fgd", "@PointClass = a []\n@include \"inc.fgd\"\n@PointClass = d []\n"},
												{"inc.fgd", "@PointClass = b []\n@PointClass = c []\n@exclude b\n@exclude a\n@exclude zz\n"}});
	EXPECT_FALSE(loaded.m_bLoaded);
	EXPECT_EQ(ClassNames(gameData), (std::vector<std::string>{"c"}));
	EXPECT_EQ(gameData.GetExcludedClassCount(), 2);
	EXPECT_EQ(gameData.FindClass("a"), nullptr);
	EXPECT_EQ(gameData.FindClass("c"), gameData.GetClass(0));
}
