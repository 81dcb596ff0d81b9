// The messages of long listings and of blacklist removals are made on the thread pool and sent in order from the
// calling thread: what every listener receives must stay what one thread sending them line by line gives.
#include "blacklist.h"
#include "filelist.h"
#include "importdriver.h"
#include "importerlogging.h"
#include "importtestenv.h"
#include "textfileimportmap.h"

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr size_t kBlockBytes = 64 * 1024;

struct Message_t
{
	LoggingSeverity_t m_Severity;
	uint32 m_Color;
	std::string m_Text;
	bool operator==(const Message_t& other) const
	{
		return m_Severity == other.m_Severity && m_Color == other.m_Color && m_Text == other.m_Text;
	}
};

std::vector<Message_t> MessagesOf(const importtest::CapturedLog& log)
{
	std::vector<Message_t> messages;
	for (const importtest::LoggedLine_t& line : log.m_Lines)
		messages.push_back({line.m_Severity, line.m_Color.GetRawColor(), line.m_Text});
	return messages;
}

// What sending lines one by one into blocks of at most 64 KiB, each ending at a line end, gives.
std::vector<std::string> BlocksOf(const std::vector<std::string>& lines)
{
	std::vector<std::string> blocks;
	std::string block;
	for (const std::string& line : lines)
	{
		if (!block.empty() && block.size() + line.size() > kBlockBytes)
		{
			blocks.push_back(block);
			block.clear();
		}
		block += line;
	}
	if (!block.empty())
		blocks.push_back(block);
	return blocks;
}

std::string LineOf(size_t length, char fill)
{
	std::string line(length > 0 ? length - 1 : 0, fill);
	line += '\n';
	return line;
}
} // namespace

// Lines handed over joined, in any number of pieces, end up in the very messages AddLine gives line by line: the
// cuts fall where they fall line by line, a line longer than a block stands alone, and what a piece leaves over is
// joined with the next piece's lines.
TEST(ListingMessagesTest, JoinedLinesMakeTheMessagesOfLineByLine)
{
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<size_t> m_Lengths;
		std::vector<size_t> m_PieceSizes; // lines per piece, in order; the rest form the last piece
	};
	const Case_t cases[] = {
	    {"short lines in one piece", std::vector<size_t>(5000, 40), {}},
	    {"a block filled to the byte", {kBlockBytes / 2, kBlockBytes / 2, 10}, {}},
	    {"one byte over a block", {kBlockBytes / 2, kBlockBytes / 2 + 1, 10}, {}},
	    {"a line longer than a block", {100, kBlockBytes + 500, 100, 100}, {}},
	    {"a line longer than a block first", {kBlockBytes * 2, 30}, {}},
	    {"pieces cut inside blocks", std::vector<size_t>(9000, 77), {1, 2000, 3, 4000}},
	    {"a piece of one long line", {60000, 60000, kBlockBytes + 9, 60000}, {1, 1, 1}},
	    {"empty pieces between", std::vector<size_t>(3000, 50), {0, 1000, 0, 0, 1000}},
	};
	for (const Case_t& test : cases)
	{
		std::vector<std::string> lines;
		for (size_t i = 0; i < test.m_Lengths.size(); ++i)
			lines.push_back(LineOf(test.m_Lengths[i], char('a' + i % 26)));

		importtest::CapturedLog byLine;
		{
			CLogLineBlocks blocks(LOG_GENERAL, LS_WARNING, ImportColors::Yellow);
			for (const std::string& line : lines)
				blocks.AddLine({line});
		}
		const std::vector<Message_t> expected = MessagesOf(byLine);

		importtest::CapturedLog joined;
		{
			CLogLineBlocks blocks(LOG_GENERAL, LS_WARNING, ImportColors::Yellow);
			size_t next = 0;
			std::vector<size_t> pieces = test.m_PieceSizes;
			pieces.push_back(lines.size());
			for (size_t size : pieces)
			{
				std::string text;
				std::vector<uint32> ends;
				for (size_t k = 0; k < size && next < lines.size(); ++k, ++next)
				{
					text += lines[next];
					ends.push_back(uint32(text.size()));
				}
				const std::string before = text;
				blocks.AddJoinedLines(text, ends.data(), ends.size());
				EXPECT_EQ(text, before) << test.m_pWhat << ": the piece is given back as it was";
			}
		}
		EXPECT_EQ(MessagesOf(joined), expected) << test.m_pWhat;
		std::vector<std::string> texts;
		for (const Message_t& message : expected)
			texts.push_back(message.m_Text);
		EXPECT_EQ(texts, BlocksOf(lines)) << test.m_pWhat;
	}
}

namespace
{
class ListingMessagesRunTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(importtest::FileSystem(), nullptr);
		ResetImportSettings();
		m_Tree.Write("game/newmod/quarn1import_blacklist.txt", "blacklist { assetType txt txt \"banned\" }");
		m_Tree.Write("game/newmod/quarn1import_txtmap.txt", R"(textFileImportMap
{
	"assetTypeOrder" "txt"
	"list\" { "importfunc" "ImportUpdateResourceRefs" }
})");
		m_Tree.Write("old/game/oldmod/gameinfo.txt", "GameInfo {}");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path("game/newmod").c_str(), "GAME");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path("old/game/oldmod").c_str(), "IMPORT_GAME");
		SetImportFunctionLookup(nullptr);
		FreeImportMap();
	}
	void TearDown() override
	{
		FreeImportMap();
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("game/newmod").c_str(), "GAME");
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("old/game/oldmod").c_str(), "IMPORT_GAME");
		FreeBlackList();
		ResetImportSettings();
	}

	importtest::ScratchTree m_Tree;
};
} // namespace

// A listing of several thousand files in folders of mixed case, one name with a tab in it far down the list and one
// of control characters only: every line in the order of the scan, the folders in their stored case, the controls
// escaped, split into blocks only at line ends exactly where line-by-line sending splits them; the blacklisted and
// the unknown files named from the last to the first. The same whether the file pattern spells the folders as stored
// (the scan then vouches for every path) or otherwise (the disk is asked).
TEST_F(ListingMessagesRunTest, AListingOfThousandsOfFilesIsSentAsLineByLine)
{
	const char* const folders[] = {"Alpha", "beta/Deep", "Gamma"};
	// The scan lists folders by their names blind to case ("Alpha", "beta", "Gamma") and each folder's files by
	// name: the order they are made in here.
	std::vector<std::string> ordered;
	for (const char* folder : folders)
	{
		if (std::string(folder) == "Gamma")
		{
			// A name whose escapes make its lines longer than a line is put together in: first in its folder.
			const std::string name = std::string(folder) + "/" + std::string(120, '\x01') + ".txt";
			m_Tree.Write("old/game/oldmod/list/" + name, "");
			ordered.push_back(name);
		}
		for (int i = 0; i < 3500; ++i)
		{
			const std::string name = std::string(folder) + "/f" + std::to_string(10000 + i) + (i == 2900 ? "\tx" : "") +
			                         (i % 97 == 5 ? "_banned" : "") + (i % 89 == 3 ? ".bak" : ".txt");
			m_Tree.Write("old/game/oldmod/list/" + name, "");
			ordered.push_back(name);
		}
	}
	const std::string root = m_Tree.Path("old/game/oldmod/list/");
	auto shown = [&](const std::string& name)
	{
		std::string text = root + name;
		const size_t tab = text.find('\t');
		if (tab != std::string::npos)
			text.replace(tab, 1, "\\t");
		for (size_t control = text.find('\x01'); control != std::string::npos; control = text.find('\x01', control))
			text.replace(control, 1, "\\x01");
		return text;
	};

	for (const char* folder : {"list", "LIST"})
	{
		SCOPED_TRACE(folder);
		CUtlVector<CUtlString> fileArgs;
		const std::string spec = m_Tree.Path(std::string("old/game/oldmod/") + folder + "/*.*");
		fileArgs.AddToTail(CUtlString(spec.c_str()));
		ImportOptions_t options;
		options.m_bRecurse = true;
		options.m_bShowMatchesOnly = true;
		importtest::CapturedLog log;
		ASSERT_EQ(ImportFiles(fileArgs, &options, nullptr), 0);

		std::vector<std::string> foundLines{std::string("File spec: ") + CDisplayPath(spec.c_str()).Get() + "\n"};
		std::vector<std::string> finalLines{"Final import list order:\n"};
		std::vector<std::string> blacklisted;
		std::string unknownText;
		std::vector<std::string> unknownPaths;
		for (const std::string& name : ordered)
		{
			foundLines.push_back("Found file to import " + shown(name) + " \n");
			if (name.find("_banned") != std::string::npos && name.ends_with(".txt"))
				blacklisted.insert(blacklisted.begin(), "Removing blacklisted file from import " + shown(name) + " \n");
			else if (name.ends_with(".bak"))
			{
				unknownText.insert(0, "\tDon't know how to import file " + shown(name) + "\n");
				std::string path = root + name;
				for (char& c : path)
					if (c == '/')
						c = '\\';
				unknownPaths.insert(unknownPaths.begin(), path);
			}
			else
				finalLines.push_back("\t" + shown(name) + " \n");
		}
		auto start = [&](const std::string& text)
		{
			for (size_t i = 0; i < log.m_Lines.size(); ++i)
				if (log.m_Lines[i].m_Text.rfind(text, 0) == 0)
					return i;
			return log.m_Lines.size();
		};
		auto texts = [&](size_t from, size_t count)
		{
			std::vector<std::string> out;
			for (size_t i = from; i < from + count && i < log.m_Lines.size(); ++i)
				out.push_back(log.m_Lines[i].m_Text);
			return out;
		};
		const std::vector<std::string> foundBlocks = BlocksOf(foundLines);
		EXPECT_EQ(texts(start("File spec: "), foundBlocks.size()), foundBlocks);
		// The blacklisted files' warnings in blocks of whole lines, as a listing's.
		const std::vector<std::string> blacklistedBlocks = BlocksOf(blacklisted);
		EXPECT_EQ(texts(start("Removing blacklisted file"), blacklistedBlocks.size()), blacklistedBlocks);
		const std::vector<std::string> finalBlocks = BlocksOf(finalLines);
		EXPECT_EQ(texts(start("Final import list order:"), finalBlocks.size()), finalBlocks);
		// The unknown files' lines, in red, in as many messages as the walk sends them in (one block when no look-up
		// came between them).
		std::string unknownSent;
		for (const importtest::LoggedLine_t& line : log.m_Lines)
		{
			if (line.m_Text.rfind("\tDon't know how to import file ", 0) != 0)
				continue;
			unknownSent += line.m_Text;
			EXPECT_TRUE(importtest::SameColor(line.m_Color, ImportColors::Red));
		}
		EXPECT_EQ(unknownSent, unknownText);
		std::vector<std::string> unknownListed;
		for (int i = 0; i < GetLastUnknownFiles().Count(); ++i)
			unknownListed.push_back(GetLastUnknownFiles()[i].Get());
		// As stored either way (a path spelt otherwise is fixed up first).
		EXPECT_EQ(unknownListed, unknownPaths);
	}
}

// The listings of a run of tens of thousands of files, their lines made in pieces on the pool, are those of a run on
// one thread: the same lines in the same order, with no worker and with several; the final list holds every file
// kept, in the order of the scan.
TEST_F(ListingMessagesRunTest, ListingsMadeAheadOnThePoolAreTheSameForEveryWorkerCount)
{
	constexpr int kFiles = 21000; // above five pieces of the listing
	// (folder, name) of each file the final list keeps; the scan goes by folder, each folder's files by name, both
	// blind to case.
	std::vector<std::pair<std::string, std::string>> kept;
	for (int i = 0; i < kFiles; ++i)
	{
		const std::string folder = "list/Set" + std::to_string(i / 700);
		const std::string name = "F" + std::to_string(i) + (i % 101 == 7 ? "_banned" : "") + (i % 53 == 2 ? ".bak" : ".txt");
		m_Tree.Write("old/game/oldmod/" + folder + "/" + name, "");
		if (i % 101 != 7 && i % 53 != 2)
			kept.emplace_back(folder, name);
	}
	auto lower = [](std::string text) {
		for (char& c : text)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		return text;
	};
	std::sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
		return std::make_pair(lower(a.first), lower(a.second)) < std::make_pair(lower(b.first), lower(b.second));
	});
	const std::string spec = m_Tree.Path("old/game/oldmod/list/*.*");
	CUtlVector<CUtlString> fileArgs;
	fileArgs.AddToTail(CUtlString(spec.c_str()));
	for (const bool showMatchesOnly : {true, false})
	{
		SCOPED_TRACE(showMatchesOnly ? "-showmatchesonly" : "-verbose -show_unknown_only");
		ImportOptions_t options;
		options.m_bRecurse = true;
		options.m_bShowMatchesOnly = showMatchesOnly;
		options.m_bShowUnknownOnly = !showMatchesOnly;
		SetVerbose(!showMatchesOnly);
		std::string firstLog;
		for (const int workers : {0, 1, 2, 6})
		{
			importtest::CPoolOfWorkers pool(workers);
			importtest::CapturedLog log;
			ASSERT_EQ(ImportFiles(fileArgs, &options, nullptr), 0) << "workers " << workers;
			const size_t found = log.All().find("Found file to import ");
			ASSERT_NE(found, std::string::npos) << "workers " << workers;
			size_t lines = 0;
			for (size_t at = found; (at = log.All().find("Found file to import ", at)) != std::string::npos; ++at)
				++lines;
			EXPECT_EQ(lines, size_t(kFiles)) << "workers " << workers;
			if (showMatchesOnly)
			{
				// The final list: every kept file, in the order of the scan (one asset type only).
				const size_t final = log.All().find("Final import list order:\n");
				ASSERT_NE(final, std::string::npos) << "workers " << workers;
				std::string expected = "Final import list order:\n";
				for (const auto& [folder, name] : kept)
					expected += "\t" + m_Tree.Path("old/game/oldmod/" + folder) + "/" + name + " \n";
				EXPECT_EQ(log.All().substr(final, expected.size()), expected) << "workers " << workers;
			}
			if (workers == 0)
				firstLog = log.All();
			else
				EXPECT_TRUE(log.All() == firstLog) << "workers " << workers << ": the run's messages differ";
		}
	}
	SetVerbose(false);
}

// The removal warnings of a long list are the same, byte for byte and in the same order, whether a scan vouches for
// the paths (then they are made on the thread pool) or not.
TEST(ListingMessagesTest, BlacklistWarningsAreTheSameMadeAheadOrOneByOne)
{
	KeyValues* tree = new KeyValues("blacklist");
	ASSERT_TRUE(
	    tree->LoadFromBuffer("blacklist", R"(blacklist { assetType zmt assetType "*" zmt "dev\" "*" "old\" })"));
	SetCurrentBlackList(tree);
	CUtlVector<CUtlString> list;
	std::vector<std::string> expected;
	for (int i = 0; i < 12000; ++i)
	{
		std::string path = "C:\\g\\" +
		                   std::string(i % 7 == 0    ? "dev"
		                               : i % 11 == 0 ? "old"
		                                             : "keep") +
		                   "\\f" + std::to_string(i) + (i % 13 == 0 ? "\x01" : "") + (i % 5 == 0 ? ".zmt" : ".wav");
		if (i % 1000 == 999)
			path = "C:\\g\\addons\\a" + std::to_string(i) + ".txt";
		list.AddToTail(CUtlString(path.c_str()));
	}
	auto run = [&](bool vouched)
	{
		CUtlVector<CUtlString> copy;
		for (int i = 0; i < list.Count(); ++i)
			copy.AddToTail(list[i]);
		CFileCaseCache scanned;
		std::optional<CDisplayPathScanScope> scope;
		if (vouched)
			scope.emplace(scanned);
		importtest::CapturedLog log;
		ApplyBlackList(copy);
		std::vector<std::string> kept;
		for (int i = 0; i < copy.Count(); ++i)
			kept.push_back(copy[i].Get());
		return std::make_pair(MessagesOf(log), kept);
	};
	const auto oneByOne = run(false);
	const auto madeAhead = run(true);
	EXPECT_EQ(madeAhead.second, oneByOne.second);
	// Made ahead, the warnings go out in blocks of whole lines: line for line the same messages.
	const auto linesOf = [](const std::vector<Message_t>& messages) {
		std::vector<Message_t> lines;
		for (const Message_t& message : messages)
		{
			for (size_t start = 0; start < message.m_Text.size();)
			{
				const size_t end = std::min(message.m_Text.find('\n', start), message.m_Text.size() - 1) + 1;
				lines.push_back({message.m_Severity, message.m_Color, message.m_Text.substr(start, end - start)});
				start = end;
			}
		}
		return lines;
	};
	EXPECT_EQ(linesOf(madeAhead.first), linesOf(oneByOne.first));
	EXPECT_EQ(oneByOne.first, linesOf(oneByOne.first));

	// And they are what the rules say: zmt files under dev, then every file under old, then addons, each pass from
	// the last file to the first, control characters escaped.
	auto shown = [](std::string path)
	{
		for (char& c : path)
			if (c == '\\')
				c = '/';
		const size_t control = path.find('\x01');
		if (control != std::string::npos)
			path.replace(control, 1, "\\x01");
		return path;
	};
	std::vector<std::string> dev, old, addons;
	for (int i = list.Count() - 1; i >= 0; --i)
	{
		const std::string path = list[i].Get();
		if (path.find("\\dev\\") != std::string::npos && path.ends_with(".zmt"))
			dev.push_back("Removing blacklisted file from import " + shown(path) + " \n");
		else if (path.find("\\old\\") != std::string::npos)
			old.push_back("Removing blacklisted file from import " + shown(path) + " \n");
		else if (path.find("\\addons\\") != std::string::npos)
			addons.push_back("Removing autoblacklisted file " + shown(path) + " because it is in addons.\n");
	}
	// Each pass's warnings in blocks of whole lines.
	std::vector<std::string> rules;
	for (const std::vector<std::string>* pass : {&dev, &old, &addons})
	{
		const std::vector<std::string> blocks = BlocksOf(*pass);
		rules.insert(rules.end(), blocks.begin(), blocks.end());
	}
	std::vector<std::string> texts;
	for (const Message_t& message : madeAhead.first)
	{
		EXPECT_EQ(message.m_Severity, LS_WARNING);
		texts.push_back(message.m_Text);
	}
	EXPECT_EQ(texts, rules);
	FreeBlackList();
}

// A path message is made straight into its text; it must be the shown path CDisplayPath gives, for paths spelt as
// stored and for paths a scan vouches for (and the others it does not), whatever separators and control characters.
TEST(ListingMessagesTest, PathMessagesShowPathsAsDisplayPathsDo)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	tree.Write("mod/Models/Prop.ZMDL", "");
	tree.Write("mod/Models/tab\there.txt", "");
	tree.Write("mod/Models/c1\xc2\x85name.txt", "");
	tree.Write("mod/Models/Deep/leaf.txt", "");
	const std::string root = tree.Path("mod");
	CFileCaseCache scanned;
	CDisplayPathScanScope scope(scanned);
	CUtlVector<CUtlString> list;
	BuildFileList(importtest::FileSystem(), (root + "/").c_str(), "*", nullptr, true, list, &scanned);
	ASSERT_EQ(list.Count(), 4);

	std::vector<std::string> paths;
	for (int i = 0; i < list.Count(); ++i)
	{
		const std::string path = list[i].Get();
		paths.push_back(path);
		std::string doubled = path;
		doubled.insert(doubled.rfind('\\'), "\\/");
		paths.push_back(doubled);
	}
	const std::string extra[] = {
	    root + "/models/prop.zmdl",         // another case: resolved from the disk
	    root + "/Models/missing.txt",       // not there
	    root + "//Models\\\\Prop.ZMDL",     // mixed and doubled separators
	    "relative\\\\doubled//kept\\a.txt", // relative: only the separators change
	    "",
	    "/",
	    "\\\\",
	    "ends in \xc2",
	    "del\x7f and esc\x1b",
	    std::string(300, 'x') + "\\long.txt",
	    "/" + std::string(300, 'y') + "//long.txt",
	};
	paths.insert(paths.end(), std::begin(extra), std::end(extra));
	for (const std::string& path : paths)
	{
		std::string stored;
		AppendPathMessage(stored, "Found ", path.c_str(), " \n", true);
		EXPECT_EQ(stored, std::string("Found ") + CDisplayPath(path.c_str(), CDisplayPath::StoredSpelling_t()).Get() + " \n")
		    << path;
		std::string shown;
		AppendPathMessage(shown, "Removing ", path.c_str(), " because.\n");
		EXPECT_EQ(shown, std::string("Removing ") + CDisplayPath(path.c_str()).Get() + " because.\n") << path;
	}
	std::string none;
	AppendPathMessage(none, "a", nullptr, "b", true);
	EXPECT_EQ(none, "ab");

	// The blacklist's warnings, made ahead for the paths the scan vouches for and the rest, are those same texts.
	KeyValues* blacklist = new KeyValues("blacklist");
	ASSERT_TRUE(blacklist->LoadFromBuffer("blacklist", R"(blacklist { assetType "*" "*" "*" })"));
	SetCurrentBlackList(blacklist);
	CUtlVector<CUtlString> removed;
	for (const std::string& path : paths)
		if (!path.empty() && path.find('.') != std::string::npos)
			removed.AddToTail(CUtlString(path.c_str()));
	std::vector<std::string> expected;
	for (int i = removed.Count() - 1; i >= 0; --i)
		expected.push_back(std::string("Removing blacklisted file from import ") + CDisplayPath(removed[i].Get()).Get() +
		                   " \n");
	importtest::CapturedLog log;
	ApplyBlackList(removed);
	EXPECT_EQ(removed.Count(), 0);
	std::vector<std::string> warnings;
	for (const importtest::LoggedLine_t& line : log.m_Lines)
		warnings.push_back(line.m_Text);
	EXPECT_EQ(warnings, BlocksOf(expected));
	FreeBlackList();
}

// The word-at-a-time look for controls answers as the byte-by-byte one: every byte that starts a control or only
// looks like a start, at every place of a word and of the bytes after the last whole word, in texts of many lengths.
TEST(ListingMessagesTest, TheQuickControlCheckAnswersAsTheFullOne)
{
	const std::string marks[] = {
	    std::string(1, '\0'), "\x01", "\t", "\n", "\x1f", "\x7f", "\xc2\x80", "\xc2\x9f", // controls
	    " ", "~", "\x80", "\xc2\xa0", "\xc2", "\xc3\x85", "\xff", "\xe2\x80\xa8",         // look alike, are none
	};
	for (size_t length = 0; length <= 19; ++length)
	{
		const std::string plain(length, 'n');
		EXPECT_EQ(NeedsDisplayEscapes(plain.data(), plain.size()), false) << length;
		for (size_t at = 0; at < length; ++at)
		{
			for (const std::string& mark : marks)
			{
				std::string text = plain;
				text.replace(at, std::min(mark.size(), length - at), mark.substr(0, length - at));
				const bool expected = HasDisplayControlCharacters(text.data(), text.size());
				EXPECT_EQ(NeedsDisplayEscapes(text.data(), text.size()), expected)
				    << "length " << length << " at " << at << " mark " << int(static_cast<unsigned char>(mark[0]));
			}
		}
	}
	// Two look-alikes in one word, and a control after a long plain run.
	const std::string mixed = "abc\xc2\xa0\x80xyz\xc3\x85tail";
	EXPECT_FALSE(NeedsDisplayEscapes(mixed.data(), mixed.size()));
	const std::string late = std::string(40, 'p') + "\x1b";
	EXPECT_TRUE(NeedsDisplayEscapes(late.data(), late.size()));

	// Paths spelt as stored show the same with a control anywhere along them, and any run of separators.
	for (const char* path : {"/a\\\\b//\x01name.txt", "\\\\\x7f/x", "plain\\\\//\\name", "//", "\x1b\\\\a", "a/\xc2\x85/b"})
	{
		std::string stored;
		AppendPathMessage(stored, "", path, "", true);
		EXPECT_EQ(stored, CDisplayPath(path, CDisplayPath::StoredSpelling_t()).Get()) << path;
	}
}

// The one-pass look at a listed name answers as the plain searches: a separator of either kind, and every byte a
// control could start with (or that only looks like a start), at every place of a word and of the bytes after the last
// whole word; where it finds no start, the full check finds no control.
TEST(ListingMessagesTest, TheNameScanFindsSeparatorsAndControlStartsAnywhere)
{
	const std::string marks[] = {
	    "\\", "/", std::string(1, '\0'), "\x01", "\t", "\x1f", "\x7f", "\xc2\x80", // separators, controls
	    " ", "~", ".", "\x80", "\xc2\xa0", "\xc3\x85", "\xff",                     // none of them
	};
	for (size_t length = 0; length <= 19; ++length)
	{
		const std::string plain(length, 'n');
		const ShownNameScan_t clean = ScanShownName(plain.data(), plain.size());
		EXPECT_FALSE(clean.m_bSeparator) << length;
		EXPECT_FALSE(clean.m_bMayNeedEscapes) << length;
		for (size_t at = 0; at < length; ++at)
		{
			for (const std::string& mark : marks)
			{
				std::string text = plain;
				text.replace(at, std::min(mark.size(), length - at), mark.substr(0, length - at));
				const ShownNameScan_t scan = ScanShownName(text.data(), text.size());
				const bool separator = text.find_first_of("\\/") != std::string::npos;
				const unsigned char first = static_cast<unsigned char>(text[at]);
				const bool controlStart = first < 0x20 || first == 0x7f || first == 0xc2;
				EXPECT_EQ(scan.m_bSeparator, separator) << "length " << length << " at " << at << " mark " << int(first);
				EXPECT_EQ(scan.m_bMayNeedEscapes, controlStart)
				    << "length " << length << " at " << at << " mark " << int(first);
				if (!scan.m_bMayNeedEscapes)
				{
					EXPECT_FALSE(HasDisplayControlCharacters(text.data(), text.size())) << length << " " << at;
				}
			}
		}
	}
}

// Paths in runs of one folder, and every way a path can leave the run or only seem to stay in it (a deeper folder, a
// folder that starts the same, doubled and mixed separators, controls in the folder or in the name, a path that is
// all folder or has none): each message is the one AppendPathMessage gives for that path alone.
TEST(ListingMessagesTest, StoredPathMessagesInRunsAreThoseOfEachPathAlone)
{
	const char* const paths[] = {
	    "/mod/materials/a.zmt", "/mod/materials/b.zmt", "/mod/materials/sub/c.zmt", "/mod/materials/d.zmt",
	    "/mod/materials/sub/e.zmt", "/mod/materialsX/f.zmt", "/mod/material/g.zmt", "/mod/materials//h.zmt",
	    "/mod/materials//i.zmt", "/mod/materials/\\j.zmt", "/mod\\materials\\k.zmt", "/mod\\materials\\l.zmt",
	    "/mod\\materials/m.zmt", "/mod/materials/tab\there.zmt", "/mod/materials/n.zmt", "/mod/ctl\x01/o.zmt",
	    "/mod/ctl\x01/p.zmt", "/mod/ctl\x01/q\x7f.zmt", "/mod/esc\xc2\x85/r.zmt", "/mod/esc\xc2\x85/s.zmt", "/mod/x/",
	    "/mod/x/", "/mod/x/t", "noFolder.txt", "other.txt", "", "/", "//", "/u", "/u", "rel\\v.txt", "rel\\w.txt",
	    "rel\\a_name_long_enough_for_whole_words_and_a_tail.txt", "rel\\\x1b.txt",
	};
	CStoredPathMessages messages;
	for (const char* path : paths)
	{
		std::string expected = "[kept]";
		AppendPathMessage(expected, "prefix ", path, " suffix\n", true);
		std::string got = "[kept]";
		messages.Append(got, "prefix ", path, " suffix\n");
		EXPECT_EQ(got, expected) << path;
	}
}

// Paths spelt as stored are turned eight bytes at a time: each kind of separator, single or doubled, at every place
// of a word and across the end of one, in paths of many lengths, shows as the byte-by-byte display path shows it.
TEST(ListingMessagesTest, StoredSpellingTurnsSeparatorsAtEveryPlaceOfAWord)
{
	const std::string marks[] = {"\\", "/", "\\\\", "//", "\\/", "/\\", "\\\\\\", "\x01", "\xc2\x85", "\\\x1f/"};
	for (size_t length = 0; length <= 26; ++length)
	{
		std::string plain;
		for (size_t c = 0; c < length; ++c)
			plain.push_back(char('a' + c % 26));
		for (size_t at = 0; at <= length; ++at)
		{
			for (const std::string& mark : marks)
			{
				for (const std::string& second : {std::string(), std::string("\\")})
				{
					std::string path = plain;
					path.insert(at, mark);
					if (!second.empty())
						path.insert(std::min(path.size(), at + mark.size() + 7), second);
					std::string shown = "<";
					AppendPathMessage(shown, "", path.c_str(), ">", true);
					EXPECT_EQ(shown, "<" + std::string(CDisplayPath(path.c_str(), CDisplayPath::StoredSpelling_t()).Get()) + ">")
					    << "length " << length << " at " << at << " path " << path;
				}
			}
		}
	}
}
