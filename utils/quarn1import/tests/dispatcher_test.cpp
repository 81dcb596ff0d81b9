#include "blacklist.h"
#include "folderrunsearch.h"
#include "importfunctable.h"
#include "importtestenv.h"
#include "loweredfilelist.h"
#include "textfileimportmap.h"

#include <plinth0/keyvalues.h>
#include <quarn1importlib/importsettings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const char* ConverterName(const CTextFileImportMap& map, const char* path, const DispatchContext_t& context = {})
{
	return GetImportFuncName(map.GetImportFunction(path, context));
}

std::vector<std::string> ToVector(const CUtlVector<CUtlString>& list)
{
	std::vector<std::string> out;
	for (int i = 0; i < list.Count(); ++i)
		out.push_back(list[i].Get());
	return out;
}

CUtlVector<CUtlString> ToList(const std::vector<std::string>& items)
{
	CUtlVector<CUtlString> list;
	for (const std::string& item : items)
		list.AddToTail(CUtlString(item.c_str()));
	return list;
}
} // namespace

TEST(ConverterTable, HasFortyDistinctNamedRowsInOrder)
{
	EXPECT_STREQ(g_ImportFuncs[0].m_pName, "ImportSoundscape");
	EXPECT_STREQ(g_ImportFuncs[7].m_pName, "ImportZMTToZMat");
	EXPECT_STREQ(g_ImportFuncs[11].m_pName, "ImportPCFtoZPCF");
	EXPECT_STREQ(g_ImportFuncs[39].m_pName, "ImportDecalSprays");
	for (int i = 0; i < IMPORT_FUNC_COUNT; ++i)
	{
		ASSERT_NE(g_ImportFuncs[i].m_pFunction, nullptr) << i;
		EXPECT_EQ(FindImportFuncRow(g_ImportFuncs[i].m_pName), i);
		for (int j = 0; j < i; ++j)
			EXPECT_NE(g_ImportFuncs[i].m_pFunction, g_ImportFuncs[j].m_pFunction) << i << " " << j;
	}
	EXPECT_EQ(FindImportFuncRow("importzmttozmat"), 7);
	EXPECT_EQ(FindImportFuncRow("ImportNothing"), -1);
}

TEST(ConverterTable, AConverterOfALaterSubsystemFailsTheFileAndNamesItself)
{
	for (int row : {10, 22})
	{
		importtest::CapturedLog log;
		char output[260];
		memset(output, 'x', sizeof(output));
		EXPECT_EQ(g_ImportFuncs[row].m_pFunction("C:\\game\\a.file", output, sizeof(output)), IMPORT_RESULT_FAILED);
		EXPECT_STREQ(output, "");
		EXPECT_TRUE(log.Contains(g_ImportFuncs[row].m_pName)) << row;
		EXPECT_TRUE(log.Contains("C:/game/a.file")) << row;
		EXPECT_TRUE(log.Contains("converts nothing in this program")) << row;
	}
}

TEST(Dispatcher, RuleMatchingCases)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap
{
	"assetType" "zmt"
	"assetType" "txt"
	"assetType" "xzmt"
	"assettypeorder" "pcf"
	"materials\*.zmt" { "importfunc" "ImportZMTToZMat" }
	"scripts\" { "importfunc" "ImportWeaponScript" "recurse" "0" }
	"resource\" { "importfunc" "ImportCloseCaptionFile" "recurse" "1" }
	"maps\" { "importfunc" "ImportZMFtoZMAP" }
	"particles\*.pcf" { "importfunc" "ImportPCFtoZPCF" }
	"sounds\" { "recurse" "0" }
})"));
	struct Case_t
	{
		const char* m_pPath;
		const char* m_pExpected;
	};
	const Case_t cases[] = {
		{"C:\\game\\materials\\a\\b.zmt", "ImportZMTToZMat"},
		// Both parts anywhere, in either order.
		{"C:\\game\\x.zmt\\materials\\b.zmt", "ImportZMTToZMat"},
		{"C:\\GAME\\MATERIALS\\B.ZMT", "ImportZMTToZMat"},
		// The part after the wildcard anywhere, not only at the end; the end holding only some of it is no match.
		{"C:\\game\\materials\\a.zmt.xzmt", "ImportZMTToZMat"},
		{"C:\\game\\materials\\a.xzmt", nullptr},
		{"C:\\game\\materials\\zmt.xzmt", nullptr},
		{"C:\\game\\scripts\\a.txt", "ImportWeaponScript"},
		{"C:\\game\\scripts\\sub\\a.txt", nullptr},
		// "recurse" 1 never matches.
		{"C:\\game\\resource\\a.txt", nullptr},
		{"C:\\game\\maps\\sub\\a.txt", "ImportZMFtoZMAP"},
		// Known pattern, extension not an asset type.
		{"C:\\game\\maps\\a.zmf", nullptr},
		// No extension.
		{"C:\\game\\maps\\readme", nullptr},
		// Extensions that an asset type starts, or that start one, or empty.
		{"C:\\game\\maps\\a.tx", nullptr},
		{"C:\\game\\maps\\a.txts", nullptr},
		{"C:\\game\\maps\\a.", nullptr},
		// An "assetTypeOrder" key is an asset type too.
		{"C:\\game\\particles\\fire.pcf", "ImportPCFtoZPCF"},
		// A rule without "importfunc" never matches.
		{"C:\\game\\sounds\\a.txt", nullptr},
	};
	for (const Case_t& test : cases)
	{
		const char* name = ConverterName(map, test.m_pPath);
		if (test.m_pExpected)
			EXPECT_STREQ(name, test.m_pExpected) << test.m_pPath;
		else
			EXPECT_EQ(name, nullptr) << test.m_pPath << " got " << name;
		// The choice in two steps (the rule search run ahead for a whole list) gives the same converter.
		const int rule = map.FindRuleIndex(test.m_pPath, {});
		EXPECT_EQ(map.GetImportFunctionForRule(test.m_pPath, rule, {}), map.GetImportFunction(test.m_pPath, {}))
		    << test.m_pPath;
		EXPECT_EQ(rule == CTextFileImportMap::NO_RULE, test.m_pExpected == nullptr) << test.m_pPath;
	}
	EXPECT_EQ(map.GetImportFunctionForRule("C:\\game\\maps\\a.txt", CTextFileImportMap::NO_RULE, {}), nullptr);
}

// Asset types of one byte, of three, of exactly eight and of more than eight: an extension is one of them when it is
// that type lower-cased, whatever its length; one of the same length that differs in any byte, one a type starts or
// that starts a type, is none.
TEST(Dispatcher, AnExtensionIsAnAssetTypeOnlyWhenItIsOneWholeAndExactly)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap
{
	"assetType" "z"
	"assetType" "zmt"
	"assetType" "ZMF"
	"assetType" "abcdefgh"
	"assetType" "abcdefghij"
	"maps\" { "importfunc" "ImportZMFtoZMAP" }
})"));
	const struct
	{
		const char* m_pExtension;
		bool m_bKnown;
	} cases[] = {
	    {"z", true},          {"Z", true},          {"y", false},         {"zmt", true},        {"ZmT", true},
	    {"zmf", true},        {"zmu", false},       {"ymt", false},       {"znt", false},       {"zm", false},
	    {"zmtz", false},      {"abcdefgh", true},   {"ABCDEFGH", true},   {"abcdefgi", false},  {"bbcdefgh", false},
	    {"abcdefg", false},   {"abcdefghi", false}, {"abcdefghij", true}, {"abcdefghiJ", true}, {"abcdefghik", false},
	    {"abcdefghijk", false},
	};
	for (const auto& test : cases)
	{
		const std::string path = std::string("C:\\game\\maps\\a.") + test.m_pExtension;
		EXPECT_EQ(map.FindRuleIndex(path.c_str(), {}) != CTextFileImportMap::NO_RULE, test.m_bKnown) << path;
	}
}

// The rules of a whole list found at once, on the thread pool, with each folder's share of a search kept over a run of
// its files: the same rule for every path as one path at a time, whatever the runs and the blocks of the pool.
TEST(Dispatcher, RulesOfAWholeListAreThoseOfEachPath)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap
{
	"assetType" "zmt"
	"assetType" "txt"
	"materials\*.zmt" { "importfunc" "ImportZMTToZMat" }
	"scripts\" { "importfunc" "ImportWeaponScript" "recurse" "0" }
	"ts\s" { "importfunc" "ImportCloseCaptionFile" "mod" "othermod" }
	"s\sub" { "importfunc" "ImportZMFtoZMAP" }
	"\a" { "importfunc" "ImportPCFtoZPCF" }
})"));
	// Folders whose names a pattern crosses into, folders of one length but other text one after another, names that
	// finish a pattern the folder starts, and a folder run in two letter cases.
	const char* const folders[] = {"C:\\g\\materials\\", "C:\\g\\scripts\\", "C:\\g\\scripts\\sub\\", "C:\\g\\scriptx\\",
	                               "C:\\g\\Scripts\\", "C:\\g\\materialz\\", "C:\\g\\", "", "C:\\g\\s\\"};
	const char* const names[] = {"a.zmt", "b.txt", "sub", "ub.txt", "scripts\\a.txt", "x.zmt", "A.TXT", "readme"};
	CUtlVector<CUtlString> list;
	for (int round = 0; round < 80; ++round)
	{
		for (const char* folder : folders)
		{
			for (int n = 0; n < 8; ++n)
			{
				const std::string path = std::string(folder) + names[(n + round) % 8];
				list.AddToTail(CUtlString(path.c_str()));
			}
		}
	}
	ASSERT_GT(list.Count(), 2 * 2048);
	std::vector<int> indices(size_t(list.Count()), -7);
	map.FindRuleIndices(list, indices.data(), {});
	int matched = 0;
	for (int i = 0; i < list.Count(); ++i)
	{
		ASSERT_EQ(indices[size_t(i)], map.FindRuleIndex(list[i].Get(), {})) << list[i].Get();
		matched += indices[size_t(i)] != CTextFileImportMap::NO_RULE;
	}
	EXPECT_GT(matched, list.Count() / 4);
	EXPECT_LT(matched, list.Count() * 3 / 4);

	// From the blacklist's lowered copy of what it leaves (here: the files without an extension go), in blocks that
	// do not line up with the blacklist's own: the same rule for every path left.
	{
		FreeBlackList();
		CUtlVector<CUtlString> filtered;
		for (int i = 0; i < list.Count(); ++i)
			filtered.AddToTail(list[i]);
		LoweredFileList_t lowered;
		importtest::CapturedLog quiet;
		ApplyBlackList(filtered, nullptr, &lowered);
		ASSERT_LT(filtered.Count(), list.Count());
		ASSERT_GT(filtered.Count(), 2 * 2048);
		ASSERT_EQ(lowered.Count(), filtered.Count());
		std::vector<int> fromLowered(size_t(filtered.Count()), -7);
		for (int begin = 0; begin < filtered.Count(); begin += 1000)
			map.FindRuleIndicesOfLoweredRange(lowered, begin, std::min(filtered.Count(), begin + 1000),
			                                  fromLowered.data(), {});
		for (int i = 0; i < filtered.Count(); ++i)
			ASSERT_EQ(fromLowered[size_t(i)], map.FindRuleIndex(filtered[i].Get(), {})) << filtered[i].Get();
	}

	// The blacklist's marks left in the list (the whole list lowered): a marked file gets no rule and no look, every
	// other file its rule as before, in the same blocks.
	{
		FreeBlackList();
		CUtlVector<CUtlString> whole;
		for (int i = 0; i < list.Count(); ++i)
			whole.AddToTail(list[i]);
		LoweredFileList_t lowered;
		std::vector<uint8> marks;
		importtest::CapturedLog quiet;
		ApplyBlackList(whole, nullptr, &lowered, &marks);
		ASSERT_EQ(whole.Count(), list.Count());
		ASSERT_EQ(lowered.Count(), list.Count());
		ASSERT_EQ(marks.size(), size_t(list.Count()));
		int marked = 0;
		std::vector<int> fromLowered(size_t(list.Count()), -7);
		for (int begin = 0; begin < list.Count(); begin += 1000)
			map.FindRuleIndicesOfLoweredRange(lowered, begin, std::min(list.Count(), begin + 1000), fromLowered.data(),
			                                  {}, marks.data());
		for (int i = 0; i < list.Count(); ++i)
		{
			const int rule = map.FindRuleIndex(list[i].Get(), {});
			marked += marks[size_t(i)];
			ASSERT_EQ(fromLowered[size_t(i)], marks[size_t(i)] ? CTextFileImportMap::NO_RULE : rule) << list[i].Get();
		}
		EXPECT_GT(marked, 0);
		// Those are files without an extension, which have no rule anyway: a file with a rule, marked, has none.
		marks.assign(marks.size(), 0);
		marks[0] = 1;
		ASSERT_NE(map.FindRuleIndex(list[0].Get(), {}), CTextFileImportMap::NO_RULE) << list[0].Get();
		map.FindRuleIndicesOfLoweredRange(lowered, 0, 1, fromLowered.data(), {}, marks.data());
		EXPECT_EQ(fromLowered[0], CTextFileImportMap::NO_RULE);
	}

	// Without a map every path has no rule.
	CTextFileImportMap unloaded;
	unloaded.FindRuleIndices(list, indices.data(), {});
	for (int index : indices)
		ASSERT_EQ(index, CTextFileImportMap::NO_RULE);
}

// A folder's files met with their extensions, as the scan lowers them: a run per folder, each path's extension known.
// Where one rule decides every file of a folder and an extension, and where a file's name may still change it (a part
// after the wildcard found in a name, or longer than the extension; a part only in some names; a rule for the files
// of the folder itself; a rule of another mod or of recursion), in every order of the names within the folder: each
// file's rule is the one it gets alone.
TEST(Dispatcher, RulesOfAFoldersFilesByExtensionAreThoseOfEachPath)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap
{
	"assetType" "zmt"
	"assetType" "txt"
	"assetType" "wav"
	"maps\*_x.zmt" { "importfunc" "ImportZMFtoZMAP" }
	"ts\s" { "importfunc" "ImportCloseCaptionFile" "mod" "othermod" }
	"sound\" { "importfunc" "ImportSoundFile" "recurse" "1" }
	"materials\*.zmt" { "importfunc" "ImportZMTToZMat" }
	"materials\*.txt" { "importfunc" "ImportWeaponScript" }
	"scripts\" { "importfunc" "ImportUpdateResourceRefs" "recurse" "0" }
	"dd*\sub\" { "importfunc" "ImportSoundFile" }
	"x*.wav" { "importfunc" "ImportPCFtoZPCF" }
	"sound\*.wav" { "importfunc" "ImportSoundFile" }
	"\*.txt" { "importfunc" "ImportUpdateResourceRefs" }
})"));
	const char* const folders[] = {"C:\\g\\maps\\",  "C:\\g\\materials\\", "C:\\g\\scripts\\", "C:\\g\\scripts\\sub\\",
	                               "C:\\g\\sound\\", "C:\\g\\ddx\\sub\\",  "C:\\g\\Sound\\X\\", "C:\\g\\x\\sound\\"};
	const char* const names[] = {"a.zmt", "b_x.zmt", "c.zmt.txt", "d.txt", "x.wav", "e.wav", "F_X.ZMT", "g.TXT"};
	constexpr int kNames = int(sizeof(names) / sizeof(names[0]));
	std::vector<std::string> paths;
	for (int round = 0; round < kNames; ++round)
	{
		for (const char* folder : folders)
		{
			for (int n = 0; n < kNames; ++n)
				paths.push_back(std::string(folder) + names[(n + round) % kNames]);
		}
	}
	LoweredFileList_t lowered;
	std::vector<std::string> texts;
	texts.reserve(paths.size());
	uint64_t run = 0;
	std::string runFolder;
	for (const std::string& path : paths)
	{
		std::string& text = texts.emplace_back(path);
		LowerAsciiCopy(text.data(), path.data(), path.size());
		const size_t folderLength = FolderPartLength(text.data(), text.size());
		if (run == 0 || text.compare(0, folderLength, runFolder) != 0 || runFolder.size() != folderLength)
		{
			run = NewFolderRunId();
			runFolder.assign(text, 0, folderLength);
		}
		const size_t dot = text.rfind('.');
		lowered.m_Texts.push_back(text.c_str());
		lowered.m_Lengths.push_back(uint32_t(text.size()));
		lowered.m_FolderLengths.push_back(uint32_t(folderLength));
		lowered.m_Runs.push_back(run);
		lowered.m_Extensions.push_back(dot == std::string::npos || dot < folderLength ? LoweredFileList_t::kNoExtension
		                                                                               : uint32_t(dot + 1));
	}
	lowered.m_bRunsSpeltAlike = true;
	const int count = lowered.Count();
	std::vector<int> indices(size_t(count), -7);
	// In blocks that split some folders' runs.
	for (int begin = 0; begin < count; begin += 13)
		map.FindRuleIndicesOfLoweredRange(lowered, begin, std::min(count, begin + 13), indices.data(), {});
	std::vector<int> rulesSeen;
	for (int i = 0; i < count; ++i)
	{
		const int rule = map.FindRuleIndex(paths[size_t(i)].c_str(), {});
		ASSERT_EQ(indices[size_t(i)], rule) << paths[size_t(i)];
		if (std::find(rulesSeen.begin(), rulesSeen.end(), rule) == rulesSeen.end())
			rulesSeen.push_back(rule);
	}
	// Every rule but those that never match here (another mod's, recursion's) decides some file, and some file none.
	EXPECT_EQ(rulesSeen.size(), size_t(9));
	EXPECT_NE(std::find(rulesSeen.begin(), rulesSeen.end(), CTextFileImportMap::NO_RULE), rulesSeen.end());
}

TEST(Dispatcher, ModRulesAndPeerModParticles)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap
{
	"assetType" "txt"
	"assetType" "pcf"
	"scripts\" { "importfunc" "ImportItemDefinition" "mod" "othermod" }
	"scripts\items" { "importfunc" "ImportGameEvents" "mod" "MyMod" }
	"scripts\" { "importfunc" "ImportUpdateResourceRefs" }
	"particles\" { "importfunc" "ImportPCFtoZPCF" }
})"));
	DispatchContext_t context;
	context.m_pNewModName = "mymod";
	EXPECT_STREQ(ConverterName(map, "C:\\g\\scripts\\items\\a.txt", context), "ImportGameEvents");
	EXPECT_STREQ(ConverterName(map, "C:\\g\\scripts\\a.txt", context), "ImportUpdateResourceRefs");
	context.m_pNewModName = "othermod";
	EXPECT_STREQ(ConverterName(map, "C:\\g\\scripts\\items\\a.txt", context), "ImportItemDefinition");

	EXPECT_STREQ(ConverterName(map, "C:\\g\\particles\\a.pcf", context), "ImportPCFtoZPCF");
	bool peerParticles = true;
	context.m_pfnPeerModParticles = [](void* user) { return *static_cast<bool*>(user); };
	context.m_pUser = &peerParticles;
	EXPECT_STREQ(ConverterName(map, "C:\\g\\particles\\a.pcf", context), "ImportPCFForPeerMod");
	// The rule is asked at every choice, never only once.
	peerParticles = false;
	EXPECT_STREQ(ConverterName(map, "C:\\g\\particles\\a.pcf", context), "ImportPCFtoZPCF");
}

// The driver turns the leafiest-mod check on for the files it checked and off for the dependent files appended
// after them: a peer mod's particle files get the peer-mod converter only while the check is off.
TEST(Dispatcher, ARunsPeerModParticleChoiceFollowsTheLeafiestModCheck)
{
	ResetImportSettings();
	KeyValues* gameInfo = new KeyValues("GameInfo");
	ASSERT_TRUE(gameInfo->LoadFromBuffer("gameinfo.gi", "GameInfo { Quarn1Import { ispeermod 1 onlyimportleafiestmod 1 } }"));
	SetQuarn2GameInfo(gameInfo);
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap { assetType pcf "particles\" { importfunc ImportPCFtoZPCF } })"));
	const DispatchContext_t context = MakeImportRunDispatchContext();

	BeginLeafiestModCheck();
	EXPECT_STREQ(ConverterName(map, "C:\\g\\particles\\a.pcf", context), "ImportPCFtoZPCF");
	EndLeafiestModCheck();
	EXPECT_STREQ(ConverterName(map, "C:\\g\\particles\\a.pcf", context), "ImportPCFForPeerMod");

	ResetImportSettings();
	gameInfo->deleteThis();
}

TEST(Dispatcher, AnUnknownConverterNameWarnsAndLeavesTheFileUnknown)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap { assetType txt "scripts\" { importfunc ImportNoSuchThing } })"));
	importtest::CapturedLog log;
	EXPECT_EQ(map.GetImportFunction("C:\\g\\scripts\\a.txt", {}), nullptr);
	EXPECT_TRUE(log.Contains("quarn1import: Unable for find import func for importer \"ImportNoSuchThing\"\n"));
	// The driver fails such files: the map names the rule.
	EXPECT_STREQ(map.GetPatternOfRuleWithoutConverter(map.FindRuleIndex("C:\\g\\scripts\\a.txt", {})), "scripts\\");
	EXPECT_EQ(map.GetPatternOfRuleWithoutConverter(CTextFileImportMap::NO_RULE), nullptr);
}

namespace
{
bool AcceptInContent(const char* path, const char* pathID, void*)
{
	return std::string(pathID) == "IMPORT_CONTENT" && std::string(path).find("\\content\\") != std::string::npos;
}
} // namespace

TEST(Dispatcher, IntegRulesRenameModPrefixedGameFilesOrCopyFromTheSourcePath)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap
{
	"assetType" "txt"
	"assetType" "tga"
	"\" { "importfunc" "integ" "src" "IMPORT_CONTENT" }
})"));
	DispatchContext_t context;
	context.m_pOldModName = "oldmod";
	context.m_pfnFileInSearchPath = AcceptInContent;
	EXPECT_STREQ(ConverterName(map, "C:\\g\\oldmod\\oldmod_items.txt", context), "ImportRemapFileModName");
	// The prefix rule is for game files with the txt extension only.
	EXPECT_STREQ(ConverterName(map, "C:\\content\\oldmod\\oldmod_items.txt", context), "ImportInteg");
	EXPECT_EQ(ConverterName(map, "C:\\g\\oldmod\\other.txt", context), nullptr);
	EXPECT_STREQ(ConverterName(map, "C:\\content\\oldmod\\a.tga", context), "ImportInteg");
}

TEST(Dispatcher, SortMovesEachOrderedTypeToTheFrontInMapOrder)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap
{
	"assetTypeOrder" "zmt"
	"assetTypeOrder" "txt"
	"assetType" "pcf"
	"rule" { "importfunc" "ImportJS" }
	"assetTypeOrder" "wav"
})"));
	CUtlVector<CUtlString> list = ToList({"a.pcf", "b.txt", "c.zmt", "d.wav", "e.zmt", "f.TXT"});
	map.SortByAssetTypeOrder(list, false);
	// Worked by hand: the zmt step swaps (0,2) and (1,4), the txt step (2,4) and (3,5); the plain "assetType" key
	// ends a partial run's sort.
	EXPECT_EQ(ToVector(list), std::vector<std::string>({"c.zmt", "e.zmt", "b.txt", "f.TXT", "a.pcf", "d.wav"}));

	// A full import counts every asset-type key up to the first rule: pcf follows txt; wav is never reached.
	CUtlVector<CUtlString> full = ToList({"a.wav", "b.pcf", "c.txt", "d.zmt"});
	map.SortByAssetTypeOrder(full, true);
	EXPECT_EQ(ToVector(full), std::vector<std::string>({"d.zmt", "c.txt", "b.pcf", "a.wav"}));
}

TEST(Dispatcher, AMapStartingWithAPlainAssetTypeKeyDoesNotReorderAPartialRun)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", "textFileImportMap { assetType txt assetTypeOrder zmt }"));
	CUtlVector<CUtlString> list = ToList({"a.txt", "b.zmt"});
	map.SortByAssetTypeOrder(list, false);
	EXPECT_EQ(ToVector(list), std::vector<std::string>({"a.txt", "b.zmt"}));
	CTextFileImportMap unloaded;
	unloaded.SortByAssetTypeOrder(list, true);
	EXPECT_EQ(ToVector(list), std::vector<std::string>({"a.txt", "b.zmt"}));
}

// The ordering on a long list, against the swap rule applied one string at a time: with a few steps, with steps
// repeated, and with more steps than the compact form of the sort tells apart.
TEST(Dispatcher, SortOfALongListFollowsTheSwapRule)
{
	const auto extensionOf = [](const std::string& path) {
		const size_t cut = path.find_last_of(".\\/");
		std::string extension = cut != std::string::npos && path[cut] == '.' ? path.substr(cut + 1) : "";
		for (char& c : extension)
			c = char(tolower(static_cast<unsigned char>(c)));
		return extension;
	};
	const auto bySwapRule = [&](std::vector<std::string> paths, const std::vector<std::string>& steps) {
		size_t insertAt = 0;
		for (std::string step : steps)
		{
			for (char& c : step)
				c = char(tolower(static_cast<unsigned char>(c)));
			for (size_t i = insertAt; i < paths.size(); ++i)
			{
				if (extensionOf(paths[i]) != step)
					continue;
				std::swap(paths[insertAt], paths[i]);
				++insertAt;
				i = std::max(i, insertAt) - 1;
			}
		}
		return paths;
	};
	const std::vector<std::vector<std::string>> stepSets = {
	    {"zmt", "wav", "TXT", "zmf", "pcf"},
	    {"wav", "zmt", "wav", "", "pcf"},
	    [] {
		    std::vector<std::string> many;
		    for (int k = 0; k < 300; ++k)
			    many.push_back("e" + std::to_string((k * 7) % 310));
		    return many;
	    }(),
	};
	// e270 and e233 are of the 261st and 300th of the many steps.
	const char* const extensions[] = {"zmt", "WAV", "txt",  "zmf",  "pcf", "bak", "",
	                                  "e14", "E300", "e309", "e21", "e270", "e233"};
	std::vector<std::string> paths;
	for (int i = 0; i < 9000; ++i)
	{
		const char* extension = extensions[(i * 5 + i / 7) % 13];
		paths.push_back("C:\\g\\f" + std::to_string(i % 17) + "\\n" + std::to_string(i) + (*extension ? "." : "") + extension);
	}
	for (const std::vector<std::string>& steps : stepSets)
	{
		std::string text = "textFileImportMap\n{\n";
		for (const std::string& step : steps)
			text += "\t\"assetTypeOrder\" \"" + step + "\"\n";
		text += "}\n";
		CTextFileImportMap map;
		ASSERT_TRUE(map.LoadFromText("map", text.c_str()));
		CUtlVector<CUtlString> list = ToList(paths);
		map.SortByAssetTypeOrder(list, false);
		EXPECT_EQ(ToVector(list), bySwapRule(paths, steps)) << steps.size() << " steps";

		// Dropping entries in the same move: as if the kept ones had closed ranks first.
		std::vector<uint8> removed(paths.size());
		std::vector<std::string> keptPaths;
		for (size_t i = 0; i < paths.size(); ++i)
		{
			removed[i] = (i * 7) % 5 == 0 || (i >= 4000 && i < 4200);
			if (!removed[i])
				keptPaths.push_back(paths[i]);
		}
		CUtlVector<CUtlString> dropping = ToList(paths);
		map.SortByAssetTypeOrder(dropping, false, removed.data());
		EXPECT_EQ(ToVector(dropping), bySwapRule(keptPaths, steps)) << steps.size() << " steps, with removals";

		// With the blacklist's lowered copy of what it leaves (the files without an extension go), the extensions are
		// read from it: the same order, long extensions and dots in folders included.
		std::vector<std::string> more = paths;
		// Long extensions between files of one short one (so that every third dropped below leaves a long one between
		// two short ones), and one folder's files of the same extension in a row.
		for (const char* extra : {"C:\\g\\f1\\long.ExtensionOfTwelve", "C:\\g\\a.zmt\\n.Zmt", "C:\\g\\a.zmt\\noext",
		                          "C:\\g\\f2\\b.extensionoftwelve", "C:\\g\\f2\\c.WAV", "C:\\g\\f3\\p1.zmt",
		                          "C:\\g\\f3\\p2.zmt", "C:\\g\\f3\\q1.ExtensionOfTwelve", "C:\\g\\f3\\q2.ExtensionOfTwelve",
		                          "C:\\g\\f3\\r1.zmt", "C:\\g\\f3\\r2.ZMT", "C:\\g\\f3\\s.zmt", "C:\\g\\f3\\u.zmf"})
			more.insert(more.begin() + 4321, extra);
		FreeBlackList();
		CUtlVector<CUtlString> filtered = ToList(more);
		LoweredFileList_t lowered;
		{
			importtest::CapturedLog quiet;
			ApplyBlackList(filtered, nullptr, &lowered);
		}
		ASSERT_EQ(lowered.Count(), filtered.Count());
		ASSERT_LT(filtered.Count(), int(more.size()));
		const std::vector<std::string> left = ToVector(filtered);
		std::vector<uint8> dropped(left.size());
		std::vector<std::string> leftKept;
		for (size_t i = 0; i < left.size(); ++i)
		{
			dropped[i] = i % 3 == 0;
			if (!dropped[i])
				leftKept.push_back(left[i]);
		}
		map.SortByAssetTypeOrder(filtered, false, dropped.data(), &lowered);
		EXPECT_EQ(ToVector(filtered), bySwapRule(leftKept, steps)) << steps.size() << " steps, extensions as lowered";
	}
}

// Entries dropped along with the sort are gone whatever the sort does: none to drop, all of them, or a map without
// an ordering (or none loaded), where the kept ones only close ranks.
TEST(Dispatcher, SortDropsTheRemovedEntriesInEveryCase)
{
	CTextFileImportMap ordered;
	ASSERT_TRUE(ordered.LoadFromText("map", "textFileImportMap { assetTypeOrder zmt }"));
	CTextFileImportMap unordered;
	ASSERT_TRUE(unordered.LoadFromText("map", "textFileImportMap { assetType zmt }"));
	CTextFileImportMap unloaded;
	const std::vector<std::string> paths = {"a.txt", "b.zmt", "c.wav", "d.zmt", "e.txt"};
	struct Case_t
	{
		const CTextFileImportMap* m_pMap;
		std::vector<uint8> m_Removed;
		std::vector<std::string> m_Expected;
	};
	const Case_t cases[] = {
	    {&ordered, {0, 0, 0, 0, 0}, {"b.zmt", "d.zmt", "c.wav", "a.txt", "e.txt"}},
	    {&ordered, {1, 0, 1, 0, 0}, {"b.zmt", "d.zmt", "e.txt"}},
	    {&ordered, {1, 1, 1, 1, 1}, {}},
	    {&ordered, {0, 1, 0, 0, 1}, {"d.zmt", "c.wav", "a.txt"}},
	    {&unordered, {0, 1, 0, 0, 1}, {"a.txt", "c.wav", "d.zmt"}},
	    {&unloaded, {1, 0, 0, 1, 0}, {"b.zmt", "c.wav", "e.txt"}},
	};
	for (const Case_t& test : cases)
	{
		CUtlVector<CUtlString> list = ToList(paths);
		test.m_pMap->SortByAssetTypeOrder(list, false, test.m_Removed.data());
		EXPECT_EQ(ToVector(list), test.m_Expected);
	}
}

// Extensions compare case-blind whatever their length, and an empty ordering step takes the files without one.
TEST(Dispatcher, SortComparesLongExtensionsAndTheEmptyOne)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap
{
	"assetTypeOrder" "materialx9z"
	"assetTypeOrder" "txt"
	"assetTypeOrder" ""
})"));
	CUtlVector<CUtlString> list = ToList(
	    {"a.tx", "b.MaterialX9Z", "c\\noext", "d.materialx9", "e.TXT", "f.materialx9z", "g.dir\\h", "i.materialx9zz", "j."});
	map.SortByAssetTypeOrder(list, false);
	// Worked by the swap rule: materialx9z takes b and f (not its prefix d nor the longer i), txt takes e (not tx),
	// the empty step the files without an extension and the one ending in a dot.
	EXPECT_EQ(ToVector(list), std::vector<std::string>({"b.MaterialX9Z", "f.materialx9z", "e.TXT", "c\\noext",
	                                                     "g.dir\\h", "j.", "d.materialx9", "i.materialx9zz", "a.tx"}));
}

// The driver keeps a file whose rule gives its converter outright without finishing the choice on its one thread:
// that holds only where the finished choice could not differ by path or run nor say anything. Rules of the search
// path, a converter the table does not hold and the particle rule a peer mod may turn are finished every time.
TEST(Dispatcher, ARuleGivesItsConverterOutrightOnlyWhereNothingElseDecides)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("map", R"(textFileImportMap
{
	"assetType" "txt"
	"assetType" "pcf"
	"assetType" "tga"
	"scripts\" { "importfunc" "ImportUpdateResourceRefs" }
	"missing\" { "importfunc" "ImportNoSuchThing" }
	"particles\" { "importfunc" "ImportPCFtoZPCF" }
	"\" { "importfunc" "integ" "src" "IMPORT_CONTENT" }
})"));
	DispatchContext_t plain;
	DispatchContext_t peer;
	bool peerParticles = false;
	peer.m_pfnPeerModParticles = [](void* user) { return *static_cast<bool*>(user); };
	peer.m_pUser = &peerParticles;
	struct Case_t
	{
		const char* m_pPath;
		const DispatchContext_t* m_pContext;
		const char* m_pOutright; // null: the choice is finished for each file
	};
	const Case_t cases[] = {
	    {"C:\\g\\scripts\\a.txt", &plain, "ImportUpdateResourceRefs"},
	    {"C:\\g\\scripts\\a.txt", &peer, "ImportUpdateResourceRefs"},
	    {"C:\\g\\particles\\a.pcf", &plain, "ImportPCFtoZPCF"},
	    {"C:\\g\\particles\\a.pcf", &peer, nullptr},
	    {"C:\\g\\missing\\a.txt", &plain, nullptr},
	    {"C:\\content\\a.tga", &plain, nullptr},
	};
	importtest::CapturedLog log;
	for (const Case_t& test : cases)
	{
		const int rule = map.FindRuleIndex(test.m_pPath, *test.m_pContext);
		ASSERT_NE(rule, CTextFileImportMap::NO_RULE) << test.m_pPath;
		const ImportFunc_t outright = map.GetFixedConverterOfRule(rule, *test.m_pContext);
		if (!test.m_pOutright)
		{
			EXPECT_EQ(outright, nullptr) << test.m_pPath;
			continue;
		}
		EXPECT_STREQ(GetImportFuncName(outright), test.m_pOutright) << test.m_pPath;
		// What the finished choice gives for the same rule.
		EXPECT_EQ(outright, map.GetImportFunctionForRule(test.m_pPath, rule, *test.m_pContext)) << test.m_pPath;
	}
	EXPECT_EQ(map.GetFixedConverterOfRule(CTextFileImportMap::NO_RULE, plain), nullptr);
	// Asking says nothing.
	EXPECT_EQ(log.All(), "");
}
