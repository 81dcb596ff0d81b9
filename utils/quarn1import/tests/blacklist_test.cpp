#include "blacklist.h"
#include "importtestenv.h"
#include "loweredfilelist.h"

#include <plinth0/keyvalues.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class BlacklistTest : public ::testing::Test
{
protected:
	void TearDown() override { FreeBlackList(); }

	void Use(const char* text)
	{
		KeyValues* tree = new KeyValues("blacklist");
		ASSERT_TRUE(tree->LoadFromBuffer("blacklist", text));
		SetCurrentBlackList(tree);
	}

	static CUtlVector<CUtlString> List(const std::vector<std::string>& items)
	{
		CUtlVector<CUtlString> list;
		for (const std::string& item : items)
			list.AddToTail(CUtlString(item.c_str()));
		return list;
	}
	static std::vector<std::string> Vec(const CUtlVector<CUtlString>& list)
	{
		std::vector<std::string> out;
		for (int i = 0; i < list.Count(); ++i)
			out.push_back(list[i].Get());
		return out;
	}
};
} // namespace

TEST_F(BlacklistTest, AnExceptionRightBelowItsEntryKeepsItsFiles)
{
	Use(R"(blacklist { "assetType" "zmt" "zmt" "materials\dev\" "exception" "materials\dev\keep" })");
	CUtlVector<CUtlString> list = List({"C:\\g\\materials\\dev\\a.zmt", "C:\\g\\materials\\dev\\keep\\b.zmt",
	                                    "C:\\g\\materials\\brick\\c.zmt"});
	importtest::CapturedLog log;
	EXPECT_EQ(BlacklistFilesOfAssetType("zmt", list), 1);
	EXPECT_EQ(Vec(list), std::vector<std::string>({"C:\\g\\materials\\dev\\keep\\b.zmt", "C:\\g\\materials\\brick\\c.zmt"}));
	EXPECT_TRUE(log.Contains("Removing blacklisted file from import C:/g/materials/dev/a.zmt \n"));
}

TEST_F(BlacklistTest, CasesOfTypesEntriesAndExceptions)
{
	struct Case_t
	{
		const char* m_pBlacklist;
		const char* m_pType;
		std::vector<std::string> m_In;
		std::vector<std::string> m_Out;
		const char* m_pWhat;
	};
	const Case_t cases[] = {
		{R"(blacklist { assetType zmt exception "a" })", "zmt", {"a.zmt", "b.zmt"}, {"a.zmt", "b.zmt"},
		 "a type with no entry removes nothing"},
		{R"(blacklist { wav "x" exception "keep" zmt "x" })", "zmt", {"x\\keep.zmt", "x\\b.zmt"}, {},
		 "an exception under another type does not protect"},
		{R"(blacklist { "*" "*" })", "*", {"a.zmt", "noext", "b.wav"}, {}, "star type and entry empty the list"},
		{R"(blacklist { zm "props" })", "zm", {"props\\a.zmt", "props\\b.zmdl", "props\\c.wav"}, {"props\\c.wav"},
		 "the extension test is a substring test"},
		{R"(blacklist { zmt "*" exception "Keep" })", "zmt", {"a.zmt", "KEEP\\b.zmt", "c.txt"}, {"KEEP\\b.zmt", "c.txt"},
		 "star entry with a case-blind exception"},
		{R"(blacklist { zmt "old\" "*" "unused\" exception "old\good" })", "zmt", {"old\\a.zmt", "old\\good\\b.zmt"}, {"old\\good\\b.zmt"},
		 "an exception under the star key applies to every type"},
		{R"(blacklist { particlesystem "smoke" })", "particlesystem", {"smoke.pcf"}, {"smoke.pcf"},
		 "particle system names are not paths"},
	};
	for (const Case_t& test : cases)
	{
		Use(test.m_pBlacklist);
		CUtlVector<CUtlString> list = List(test.m_In);
		importtest::CapturedLog quiet;
		BlacklistFilesOfAssetType(test.m_pType, list);
		EXPECT_EQ(Vec(list), test.m_Out) << test.m_pWhat;
	}
}

TEST_F(BlacklistTest, AutomaticRulesDropContentSoundMaterialModelAndAddonFiles)
{
	// The last two files match two rules each: the first rule that matches takes them, and no later one names them.
	CUtlVector<CUtlString> list = List({
		"C:\\mod\\content\\sound\\x.wav",
		"C:\\mod\\game\\sound\\y.wav",
		"C:\\mod\\content\\materials\\a.zmt",
		"C:\\mod\\materialsrc\\b.zmt",
		"C:\\mod\\game\\materials\\c.zmt",
		"C:\\mod\\content\\models\\m.zmdl",
		"C:\\mod\\game\\addons\\z.txt",
		"C:\\mod\\content\\sound\\s.zmt",
		"C:\\mod\\content\\models\\addons\\q.txt",
	});
	importtest::CapturedLog log;
	EXPECT_EQ(AutoBlackListFiles(list), 7);
	EXPECT_EQ(Vec(list), std::vector<std::string>({"C:\\mod\\game\\sound\\y.wav", "C:\\mod\\game\\materials\\c.zmt"}));
	EXPECT_TRUE(log.Contains("Removed 2 autoblacklisted sound files from import (sounds are imported from GAME) \n"));
	EXPECT_FALSE(log.Contains("s.zmt"));
	EXPECT_TRUE(log.Contains("Removing autoblacklisted model file C:/mod/content/models/addons/q.txt because it is in "
	                         "CONTENT.\n"));
	EXPECT_FALSE(log.Contains("q.txt because it is in addons"));
	EXPECT_TRUE(log.Contains("Removing autoblacklisted material C:/mod/materialsrc/b.zmt because it is in CONTENT and "
	                         "would never have run.\n"));
	EXPECT_TRUE(
	    log.Contains("Removing autoblacklisted model file C:/mod/content/models/m.zmdl because it is in CONTENT.\n"));
	EXPECT_TRUE(log.Contains("Removing autoblacklisted file C:/mod/game/addons/z.txt because it is in addons.\n"));
}

// The automatic rules pass over the rest of a folder they miss as a whole; a folder they only partly miss (the
// material rule reads the names in content) is still decided file by file, and so is every folder after it.
TEST_F(BlacklistTest, AutomaticRulesDecideEveryFileOfAFolderTheyDoNotMissAsAWhole)
{
	CUtlVector<CUtlString> list = List({
	    "C:\\g\\content\\mats\\a.txt",
	    "C:\\g\\content\\mats\\b.zmt",
	    "C:\\g\\content\\mats\\c.txt",
	    "C:\\g\\content\\mats\\d.ZMT",
	    "C:\\g\\game\\x.zmt",
	    "C:\\g\\game\\y.txt",
	    "C:\\g\\game\\addons\\z.txt",
	    "C:\\g\\game\\sound\\s.wav",
	    "C:\\g\\content\\sound\\t.wav",
	    "C:\\g\\content\\sound\\u.wav",
	});
	importtest::CapturedLog log;
	EXPECT_EQ(AutoBlackListFiles(list), 5);
	EXPECT_EQ(Vec(list), std::vector<std::string>({"C:\\g\\content\\mats\\a.txt", "C:\\g\\content\\mats\\c.txt",
	                                               "C:\\g\\game\\x.zmt", "C:\\g\\game\\y.txt",
	                                               "C:\\g\\game\\sound\\s.wav"}));
	EXPECT_TRUE(log.Contains("Removed 2 autoblacklisted sound files from import (sounds are imported from GAME) \n"));
	EXPECT_TRUE(log.Contains("Removing autoblacklisted material C:/g/content/mats/d.ZMT because it is in CONTENT and "
	                         "would never have run.\n"));
	EXPECT_TRUE(log.Contains("Removing autoblacklisted file C:/g/game/addons/z.txt because it is in addons.\n"));
}

// The material rule looks for "zmt" from the material-source or content folder on: letters of a folder above the
// old tree (a user's, a temporary one) decide nothing.
TEST_F(BlacklistTest, TheMaterialRuleIgnoresTheLettersOfFoldersAboveTheContentOrSourceFolder)
{
	struct Case_t
	{
		const char* m_pPath;
		bool m_bRemoved;
	};
	const Case_t cases[] = {
	    {"C:\\tmp\\quarn_test_mzmT1d\\quarn1\\content\\mod\\materialsrc\\brick\\wall01.txt", false},
	    {"C:\\tmp\\quarn_test_mzmT1d\\quarn1\\content\\mod\\maps\\town.zmf", false},
	    {"C:\\Users\\LiZmt\\quarn1\\game\\mod\\materialsrc\\b.tga", false},
	    {"C:\\Users\\LiZmt\\quarn1\\game\\mod\\materials\\c.zmt", false},
	    {"C:\\Users\\LiZmt\\quarn1\\content\\mod\\materials\\a.zmt", true},
	    {"C:\\Users\\LiZmt\\quarn1\\game\\mod\\materialsrc\\b.zmt", true},
	    {"C:\\g\\content\\zmt_old\\x.txt", true},
	    {"C:\\g\\materialsrc\\ZMT\\y.tga", true},
	};
	for (const Case_t& test : cases)
	{
		CUtlVector<CUtlString> list = List({test.m_pPath});
		importtest::CapturedLog log;
		EXPECT_EQ(AutoBlackListFiles(list), test.m_bRemoved ? 1 : 0) << test.m_pPath;
		EXPECT_EQ(log.Contains("Removing autoblacklisted material "), test.m_bRemoved) << test.m_pPath;
	}
}

TEST_F(BlacklistTest, ApplyRunsEveryListedTypeThenTheAutomaticRulesThenDropsFilesWithoutExtension)
{
	Use(R"(blacklist { assetType zmt assetType wav zmt "dev\" wav "junk" })");
	CUtlVector<CUtlString> list = List({"C:\\g\\dev\\a.zmt", "C:\\g\\junk\\b.wav", "C:\\g\\README", "C:\\g\\ok.zmt",
	                                    "C:\\g\\content\\sound\\s.wav"});
	importtest::CapturedLog log;
	ApplyBlackList(list);
	EXPECT_EQ(Vec(list), std::vector<std::string>({"C:\\g\\ok.zmt"}));
	EXPECT_TRUE(log.Contains("Blacklisting file with no extension! C:/g/README\n"));
}

TEST_F(BlacklistTest, SingleFileQueryGathersEveryException)
{
	Use(R"(blacklist { wav "sound\" exception "sound\keep" zmt "dev\" })");
	EXPECT_TRUE(IsFileBlacklisted("C:\\g\\sound\\a.wav"));
	EXPECT_FALSE(IsFileBlacklisted("C:\\g\\sound\\keep\\a.wav"));
	// The exception written under "wav" protects a zmt file here, unlike the list filter.
	EXPECT_FALSE(IsFileBlacklisted("C:\\g\\dev\\sound\\keep\\x.zmt"));
	EXPECT_TRUE(IsFileBlacklisted("C:\\g\\dev\\x.zmt"));
	EXPECT_FALSE(IsFileBlacklisted("C:\\g\\dev\\x.txt"));
	FreeBlackList();
	EXPECT_FALSE(IsFileBlacklisted("C:\\g\\dev\\x.zmt"));
}

// The passes share one lowered copy of the list: a later pass sees only what earlier passes left, reports from the
// last file to the first, and the survivors keep their order.
TEST_F(BlacklistTest, EachPassSeesOnlyWhatTheEarlierPassesLeft)
{
	Use(R"(blacklist { assetType zmt assetType zmt zmt "DEV\" })");
	// The file in addons has no extension either: it is removed by its rule alone, and the last pass does not see it.
	CUtlVector<CUtlString> list =
	    List({"C:\\g\\Content\\Dev\\a.zmt", "C:\\g\\keep1.zmt", "C:\\g\\dev\\b.zmt", "C:\\g\\addons\\bare",
	          "C:\\g\\content\\c.zmt", "C:\\g\\keep2.wav", "C:\\g\\noext"});
	// A byte carried with each file stays with it.
	std::vector<uint8> companion = {10, 11, 12, 13, 14, 15, 16};
	importtest::CapturedLog log;
	ApplyBlackList(list, &companion);
	EXPECT_EQ(Vec(list), std::vector<std::string>({"C:\\g\\keep1.zmt", "C:\\g\\keep2.wav"}));
	EXPECT_EQ(companion, std::vector<uint8>({11, 15}));
	std::vector<std::string> removals;
	for (const importtest::LoggedLine_t& line : log.m_Lines)
		if (line.m_Text.find("Removing") == 0 || line.m_Text.find("Blacklisting") == 0)
			removals.push_back(line.m_Text);
	EXPECT_EQ(removals, std::vector<std::string>({
	                        "Removing blacklisted file from import C:/g/dev/b.zmt \n",
	                        "Removing blacklisted file from import C:/g/Content/Dev/a.zmt \n",
	                        "Removing autoblacklisted material C:/g/content/c.zmt because it is in CONTENT and would "
	                        "never have run.\n",
	                        "Removing autoblacklisted file C:/g/addons/bare because it is in addons.\n",
	                        "Blacklisting file with no extension! C:/g/noext\n",
	                    }));
}

// Left marked, the list stays as it is and the marks name exactly the files the closing form drops, with the same
// warnings in the same order; the companion and the lowered list stay in step with the whole list.
TEST_F(BlacklistTest, LeftMarkedTheListStaysWholeAndTheMarksAreWhatTheClosingFormDrops)
{
	Use(R"(blacklist { assetType zmt assetType zmt zmt "DEV\" exception "dev\keep" })");
	std::vector<std::string> longList;
	for (int i = 0; i < 9000; ++i)
		longList.push_back("C:\\g\\set" + std::to_string(i / 700) + (i % 5 == 1 ? "\\Dev\\" : "\\") +
		                   (i % 11 == 4 ? "keep" : "a") + std::to_string(i) + (i % 13 == 6 ? "" : ".zmt"));
	const std::vector<std::vector<std::string>> cases = {
	    {"C:\\g\\Content\\Dev\\a.zmt", "C:\\g\\keep1.zmt", "C:\\g\\dev\\b.zmt", "C:\\g\\addons\\bare",
	     "C:\\g\\content\\c.zmt", "C:\\g\\keep2.wav", "C:\\g\\noext"},
	    {"C:\\g\\Mat\\A.zmt", "C:\\g\\Mat\\B.zmt"},
	    longList,
	};
	for (size_t c = 0; c < cases.size(); ++c)
	{
		const std::vector<std::string>& items = cases[c];
		std::vector<uint8> bytes(items.size());
		for (size_t i = 0; i < items.size(); ++i)
			bytes[i] = uint8(i * 7);
		CUtlVector<CUtlString> closed = List(items);
		std::vector<uint8> closedBytes = bytes;
		std::vector<std::string> closedLines;
		{
			importtest::CapturedLog log;
			ApplyBlackList(closed, &closedBytes);
			for (const importtest::LoggedLine_t& line : log.m_Lines)
				closedLines.push_back(line.m_Text);
		}
		CUtlVector<CUtlString> marked = List(items);
		std::vector<uint8> markedBytes = bytes;
		LoweredFileList_t lowered;
		std::vector<uint8> marks;
		std::vector<std::string> markedLines;
		{
			importtest::CapturedLog log;
			ApplyBlackList(marked, &markedBytes, &lowered, &marks);
			for (const importtest::LoggedLine_t& line : log.m_Lines)
				markedLines.push_back(line.m_Text);
		}
		EXPECT_EQ(markedLines, closedLines) << c;
		EXPECT_EQ(Vec(marked), items) << c;
		EXPECT_EQ(markedBytes, bytes) << c;
		ASSERT_EQ(marks.size(), items.size()) << c;
		ASSERT_EQ(lowered.Count(), int(items.size())) << c;
		std::vector<std::string> kept;
		std::vector<uint8> keptBytes;
		for (size_t i = 0; i < items.size(); ++i)
		{
			EXPECT_TRUE(marks[i] == 0 || marks[i] == 1) << c << " " << i;
			if (!marks[i])
			{
				kept.push_back(items[i]);
				keptBytes.push_back(bytes[i]);
			}
			std::string expected = items[i];
			for (char& ch : expected)
				ch = (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch;
			const RunPath_t path = lowered.PathAt(int(i));
			EXPECT_EQ(std::string(path.m_pText, path.m_nLength), expected) << c << " " << i;
		}
		EXPECT_EQ(kept, Vec(closed)) << c;
		EXPECT_EQ(keptBytes, closedBytes) << c;
		// The second case drops nothing; the others drop some of their files.
		EXPECT_EQ(kept.size() == items.size(), c == 1) << c;
	}
}

// What the filter leaves is handed on lower-cased entry for entry, with each folder part and runs that join only
// neighbours of one folder, for the passes after it to search without lowering the list again.
TEST_F(BlacklistTest, TheFilteredListIsHandedOnLowerCasedEntryForEntry)
{
	Use(R"(blacklist { assetType zmt zmt "\dev_" })");
	CUtlVector<CUtlString> list = List({"C:\\G\\Mat\\A.zmt", "C:\\G\\Mat\\dev_1.zmt", "C:\\G\\Mat\\B.ZMT",
	                                    "C:\\G\\Snd\\c.wav", "C:\\G\\Snd\\noext", "C:\\G\\Snd\\D.wav",
	                                    "C:\\G\\Mat\\E.zmt", "C:\\G\\Mat\\dev_2.zmt"});
	LoweredFileList_t lowered;
	importtest::CapturedLog quiet;
	ApplyBlackList(list, nullptr, &lowered);
	ASSERT_EQ(Vec(list), std::vector<std::string>({"C:\\G\\Mat\\A.zmt", "C:\\G\\Mat\\B.ZMT", "C:\\G\\Snd\\c.wav",
	                                               "C:\\G\\Snd\\D.wav", "C:\\G\\Mat\\E.zmt"}));
	ASSERT_EQ(lowered.Count(), list.Count());
	const std::vector<std::string> expected = {"c:\\g\\mat\\a.zmt", "c:\\g\\mat\\b.zmt", "c:\\g\\snd\\c.wav",
	                                           "c:\\g\\snd\\d.wav", "c:\\g\\mat\\e.zmt"};
	for (int i = 0; i < lowered.Count(); ++i)
	{
		const RunPath_t path = lowered.PathAt(i);
		EXPECT_EQ(std::string(path.m_pText, path.m_nLength), expected[size_t(i)]) << i;
		EXPECT_EQ(path.m_pText[path.m_nLength], '\0') << i;
		EXPECT_EQ(path.m_nFolderLength, std::string("c:\\g\\mat\\").size()) << i;
		EXPECT_NE(path.m_nRun, 0u) << i;
	}
	EXPECT_EQ(lowered.PathAt(0).m_nRun, lowered.PathAt(1).m_nRun);
	EXPECT_NE(lowered.PathAt(1).m_nRun, lowered.PathAt(2).m_nRun);
	EXPECT_EQ(lowered.PathAt(2).m_nRun, lowered.PathAt(3).m_nRun);
	// The same folder again after another one is a run of its own.
	EXPECT_NE(lowered.PathAt(3).m_nRun, lowered.PathAt(4).m_nRun);
	EXPECT_NE(lowered.PathAt(0).m_nRun, lowered.PathAt(4).m_nRun);
}

// Paths after one of the same folder as spelt take its lowered folder; every other neighbour (a folder below or above
// it, the same folder in another case, a name where the folder was) is lowered whole. Each entry is its path lowered,
// with its own folder length, and shares the run of the path before it exactly when their lowered folders agree.
TEST_F(BlacklistTest, EveryNeighbourOfAFolderRunIsLoweredAsItsOwnPath)
{
	Use(R"(blacklist { assetType zmt zmt "\nothing_here\" })");
	const std::vector<std::string> paths = {
	    "C:\\G\\Mat\\A.zmt",       "C:\\G\\Mat\\B.ZMT",          "C:\\G\\Mat\\Deep\\C.zmt", // a folder below
	    "C:\\G\\Mat\\D.zmt",       "C:\\G\\MAT\\E.zmt",          "c:\\g\\mat\\F.zmt",     // another case
	    "C:\\G\\Ma.zmt",           "C:\\G\\Mat\\G.zmt",          "Top.ZMT",                 // a name where it was
	    "Next.zmt",                 "C:\\G\\Mat\\Deep\\x\\H.zmt", "C:\\G\\Mat\\Deep\\I.zmt",
	};
	CUtlVector<CUtlString> list = List(paths);
	LoweredFileList_t lowered;
	importtest::CapturedLog quiet;
	ApplyBlackList(list, nullptr, &lowered);
	ASSERT_EQ(Vec(list), paths);
	ASSERT_EQ(lowered.Count(), int(paths.size()));
	std::string previousFolder;
	for (int i = 0; i < lowered.Count(); ++i)
	{
		std::string expected = paths[size_t(i)];
		for (char& c : expected)
			c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
		const std::string folder = expected.substr(0, expected.find_last_of('\\') + 1);
		const RunPath_t path = lowered.PathAt(i);
		EXPECT_EQ(std::string(path.m_pText, path.m_nLength), expected) << i;
		EXPECT_EQ(path.m_pText[path.m_nLength], '\0') << i;
		EXPECT_EQ(path.m_nFolderLength, folder.size()) << i;
		if (i > 0)
		{
			EXPECT_EQ(path.m_nRun == lowered.PathAt(i - 1).m_nRun, folder == previousFolder) << i;
		}
		previousFolder = folder;
	}
}

// The tests of a pass run on the thread pool in blocks; what a pass removes, and the order of its warnings (from the
// last file to the first), must not depend on that.
TEST_F(BlacklistTest, LongListsKeepTheirOrderAndWarnFromTheLastFileToTheFirst)
{
	Use(R"(blacklist { assetType zmt zmt "\dev_" exception "\dev_keep" })");
	std::vector<std::string> items;
	std::vector<std::string> kept;
	std::vector<std::string> warnings;
	for (int i = 0; i < 10000; ++i)
	{
		const std::string folder = "C:\\g\\set" + std::to_string(i / 500) + "\\";
		const bool dev = i % 7 == 3;
		const bool keep = dev && i % 2 == 0;
		const std::string path = folder + (keep ? "dev_keep" : dev ? "dev_" : "asset_") + std::to_string(i) +
		                         (i % 1000 == 999 ? ".wav" : ".zmt");
		items.push_back(path);
		if (dev && !keep && i % 1000 != 999)
			warnings.insert(warnings.begin(),
			                "Removing blacklisted file from import " + importtest::Slashed(path) + " \n");
		else
			kept.push_back(path);
	}
	CUtlVector<CUtlString> list = List(items);
	importtest::CapturedLog log;
	ApplyBlackList(list);
	EXPECT_EQ(Vec(list), kept);
	std::vector<std::string> removals;
	for (const importtest::LoggedLine_t& line : log.m_Lines)
		if (line.m_Text.find("Removing") == 0)
			removals.push_back(line.m_Text);
	EXPECT_EQ(removals, warnings);
}

// Entries and exceptions are searched once per folder for a run of its files: a part that starts in the folder and
// ends in the name, one wholly in the folder, one only in the name, and folders of one length that differ.
TEST_F(BlacklistTest, PartsAcrossTheFolderAndTheNameAreFoundInEveryRun)
{
	Use(R"(blacklist { assetType zmt zmt "T1\dev_" exception "dev_keep" })");
	CUtlVector<CUtlString> list = List({
		"C:\\g\\set1\\dev_a.zmt",     // the entry crosses into the name
		"C:\\g\\set1\\dev_keep.zmt",  // the exception is in the name
		"C:\\g\\set1\\asset.zmt",
		"C:\\g\\set2\\dev_b.zmt",     // a folder of the same length
		"C:\\g\\set1\\dev_c.zmt",     // the first folder again
		"C:\\g\\t1\\dev_\\x.zmt",     // the entry wholly in the folder
		"C:\\g\\t1\\dev_\\y.zmt",
		"C:\\g\\T1\\DEV_\\z.ZMT",
		"C:\\g\\t1\\dev_keep\\w.zmt", // the exception wholly in the folder
		"C:\\g\\t1\\dev_\\v.wav",     // not of the type
	});
	importtest::CapturedLog quiet;
	EXPECT_EQ(BlacklistFilesOfAssetType("zmt", list), 5);
	EXPECT_EQ(Vec(list), std::vector<std::string>({"C:\\g\\set1\\dev_keep.zmt", "C:\\g\\set1\\asset.zmt",
	                                               "C:\\g\\set2\\dev_b.zmt", "C:\\g\\t1\\dev_keep\\w.zmt",
	                                               "C:\\g\\t1\\dev_\\v.wav"}));

	// "zmt" of the material rule in the name, its folder part in the folder, both in one run.
	CUtlVector<CUtlString> automatic = List({"C:\\g\\content\\x\\a.zmt", "C:\\g\\content\\x\\b.txt",
	                                         "C:\\g\\content\\x\\zmt.txt", "C:\\g\\content\\zmt\\c.wav"});
	EXPECT_EQ(AutoBlackListFiles(automatic), 3);
	EXPECT_EQ(Vec(automatic), std::vector<std::string>({"C:\\g\\content\\x\\b.txt"}));
}
