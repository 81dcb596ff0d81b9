#include "filelist.h"
#include "importtestenv.h"
#include "listedpath.h"
#include "loweredfilelist.h"

#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<std::string> Scan(const std::string& folder, const char* pattern, bool recurse)
{
	CUtlVector<CUtlString> list;
	BuildFileList(folder.c_str(), pattern, nullptr, recurse, list);
	std::vector<std::string> out;
	for (int i = 0; i < list.Count(); ++i)
		out.push_back(list[i].Get());
	return out;
}

std::string Backslashed(std::string path)
{
	for (char& c : path)
		c = (c == '/') ? '\\' : c;
	return path;
}

std::string LowerAscii(std::string text)
{
	for (char& c : text)
		c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
	return text;
}

// A listed path as the list keeps it: backslashes, no "./" parts, no doubled separators.
std::string ListForm(const std::string& path)
{
	std::string slashed = Backslashed(path);
	std::string out;
	for (size_t i = 0; i < slashed.size(); ++i)
	{
		const bool componentStart = i == 0 || slashed[i - 1] == '\\';
		if (componentStart && slashed.compare(i, 2, ".\\") == 0)
		{
			++i;
			continue;
		}
		if (slashed[i] == '\\' && !out.empty() && out.back() == '\\')
			continue;
		out.push_back(slashed[i]);
	}
	return out;
}

// The scan spelt out plainly, with calls of this system: a folder's entries by lower-cased name (of names equal but
// for case the smallest in byte order), its files matching the pattern, then each sub-folder (links followed) with
// everything below it. A folder that does not open lists nothing.
void ReferenceScan(const std::string& folder, const char* pattern, std::vector<std::string>& out)
{
	DIR* dir = ::opendir(folder.c_str());
	if (!dir)
		return;
	std::vector<std::string> names;
	while (const dirent* entry = ::readdir(dir))
		names.emplace_back(entry->d_name);
	::closedir(dir);
	std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
		const std::string la = LowerAscii(a), lb = LowerAscii(b);
		return la != lb ? la < lb : a < b;
	});
	names.erase(std::unique(names.begin(), names.end(),
	                        [](const std::string& a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }),
	            names.end());
	std::vector<std::string> folders;
	for (const std::string& name : names)
	{
		struct stat st;
		const bool isFolder = ::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
		if (isFolder)
		{
			if (name != "." && name != "..")
				folders.push_back(name);
		}
		else if (Z_MatchFindPattern(pattern, name.c_str()))
			out.push_back(ListForm(folder + "/" + name));
	}
	for (const std::string& name : folders)
		ReferenceScan(folder + "/" + name, pattern, out);
}

// Every kind of name and folder: letter case in names and folders (folders equal but for case too), dots,
// backslashes inside names, long names, deep and empty folders, links to folders and files, a dangling link. False
// when a link could not be made.
bool WriteTreeOfEveryKind(importtest::ScratchTree& tree)
{
	const char* const files[] = {
	    "mod/b.txt", "mod/A.TXT", "mod/a.txt", "mod/.hidden", "mod/..dots..txt", "mod/no_extension", "mod/x.", "mod/a.b.c",
	    "mod/back\\slash.txt", "mod/.\\dot_part.txt", "mod/twice\\\\over.txt",
	    "mod/a_rather_long_file_name_well_past_sixteen_bytes_1.txt", "mod/a_rather_long_file_name_well_past_sixteen_bytes_10.txt",
	    "mod/A_RATHER_long_file_name_well_past_sixteen_bytes_2.txt", "mod/Sub/one.txt", "mod/sub/two.txt", "mod/sub/deeper/x.txt",
	    "mod/Materials/Models/Props/Deep/Deeper/Deepest/leaf.zmt", "mod/materials/skin.ZMT", "mod/zeta/\xc3\xa9t\xc3\xa9.txt",
	    "outside/linked_file.txt", "outside/folder/inside.txt", "mod/locked/hidden.txt",
	};
	for (const char* file : files)
		tree.Write(file, "");
	tree.MakeDir("mod/empty");
	tree.MakeDir("mod/empty_tree/a/b/c");
	return ::symlink(tree.Path("outside/folder").c_str(), tree.Path("mod/linked_folder").c_str()) == 0 &&
	       ::symlink(tree.Path("outside/linked_file.txt").c_str(), tree.Path("mod/link.txt").c_str()) == 0 &&
	       ::symlink(tree.Path("outside/missing.txt").c_str(), tree.Path("mod/dangling.txt").c_str()) == 0;
}
} // namespace

TEST(FileList, OwnFilesComeBeforeSubFoldersAndOnlyMatchesAreListed)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	tree.Write("mod/scripts/b.txt", "");
	tree.Write("mod/scripts/a.txt", "");
	tree.Write("mod/scripts/c.dat", "");
	tree.Write("mod/scripts/items/a.txt", "");
	tree.Write("mod/scripts/items.txt/x.dat", "");
	const std::string root = Backslashed(tree.Path("mod/scripts/"));

	EXPECT_EQ(Scan(tree.Path("mod/scripts/"), "*.txt", false), std::vector<std::string>({root + "a.txt", root + "b.txt"}));
	// A folder matching the pattern lists nothing of itself; recursion finds the files inside that match.
	EXPECT_EQ(Scan(tree.Path("mod/scripts/"), "*.txt", true),
	          std::vector<std::string>({root + "a.txt", root + "b.txt", root + "items\\a.txt"}));
	// One named file, and with recursion the same name below.
	EXPECT_EQ(Scan(tree.Path("mod/scripts/"), "a.txt", true),
	          std::vector<std::string>({root + "a.txt", root + "items\\a.txt"}));
}

TEST(FileList, CatchAllPatternsMakeTheRunAFullImport)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	ResetImportSettings();
	Scan(tree.Root() + "/", "*.txt", false);
	EXPECT_FALSE(IsFullImport());
	Scan(tree.Root() + "/", "*.*", false);
	EXPECT_TRUE(IsFullImport());
	ResetImportSettings();
}

TEST(FileList, APathThatDoesNotFitIsAnErrorNotACut)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	std::string deep = "mod/";
	while (tree.Path(deep).size() < 250)
		deep += "folder/";
	tree.Write(deep + "a_rather_long_file_name_that_goes_past_the_limit.txt", "");
	tree.Write("mod/short.txt", "");

	CUtlVector<CUtlString> list;
	importtest::CapturedLog log;
	EXPECT_FALSE(BuildFileList(tree.Path("mod/").c_str(), "*.txt", nullptr, true, list));
	ASSERT_EQ(list.Count(), 1);
	EXPECT_NE(std::string(list[0].Get()).find("short.txt"), std::string::npos);
	EXPECT_TRUE(log.Contains("a_rather_long_file_name_that_goes_past_the_limit.txt"));
	EXPECT_TRUE(log.Contains("path too long"));
}

TEST(FileList, SpecificationsSplitIntoFolderAndPattern)
{
	CUtlString folder, pattern;
	SplitFileArgument("materials\\models\\*.zmt", folder, pattern);
	EXPECT_STREQ(folder.Get(), "materials\\models\\");
	EXPECT_STREQ(pattern.Get(), "*.zmt");
	SplitFileArgument("*.*", folder, pattern);
	EXPECT_STREQ(folder.Get(), "");
	EXPECT_STREQ(pattern.Get(), "*.*");
}

// With recursion the scan matches the pattern itself (one enumeration per folder serves files and sub-folders);
// it must keep exactly the file system's rule, which the scan without recursion leaves to the file system.
TEST(FileList, RecursiveScansMatchPatternsAsTheFileSystemDoes)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	for (const char* name : {"a.txt", "AB.TXT", "abc.txt", "b.dat", "readme", "x.tx", "a.b.c", "txt", ".hidden"})
		tree.Write(std::string("mod/") + name, "");
	tree.Write("mod/sub/deeper.txt", "");
	const std::string folder = tree.Path("mod/");
	const std::string sub = Backslashed(folder) + "sub\\";

	for (const char* pattern : {"*.txt", "A?.TXT", "?.*", "*", "*.*", "a*c", "*b*", "readme", "README", "t?t", "*.", ".*"})
	{
		std::vector<std::string> recursive = Scan(folder, pattern, true);
		// Without the files found below, the recursive scan lists what the file system itself filtered.
		std::vector<std::string> own;
		for (const std::string& path : recursive)
			if (path.rfind(sub, 0) != 0)
				own.push_back(path);
		EXPECT_EQ(own, Scan(folder, pattern, false)) << pattern;
	}
	EXPECT_EQ(Scan(folder, "*.txt", true).back(), sub + "deeper.txt");
}

TEST(FileList, ListedPathsAreNormalisedWhateverTheFolderSpelling)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	tree.Write("mod/scripts/a.txt", "");
	tree.Write("mod/scripts/items/b.txt", "");
	const std::string root = Backslashed(tree.Path("mod/scripts/"));
	const std::vector<std::string> expected = {root + "a.txt", root + "items\\b.txt"};
	for (const std::string& folder : {tree.Path("mod/scripts"), tree.Path("mod//scripts/"), tree.Path("mod/./scripts/"),
	                                  Backslashed(tree.Path("mod/scripts\\"))})
		EXPECT_EQ(Scan(folder, "*.txt", true), expected) << folder;
}

// Folders are listed ahead on the thread pool, level by level; the list must still be the depth-first walk: a
// folder's files, then each sub-folder (in the file system's name order) with everything below it.
TEST(FileList, WideAndDeepTreesKeepTheDepthFirstOrder)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	std::vector<std::string> expected;
	const std::string root = Backslashed(tree.Path("mod/"));
	tree.Write("mod/top.txt", "");
	expected.push_back(root + "top.txt");
	for (int i = 0; i < 24; ++i)
	{
		// Upper and lower case folder names: the order is that of the lower-cased names.
		const std::string name = std::string(1, char((i % 2 ? 'A' : 'a') + i)) + "_dir";
		tree.Write("mod/" + name + "/f1.txt", "");
		tree.Write("mod/" + name + "/f0.txt", "");
		tree.Write("mod/" + name + "/skip.dat", "");
		tree.Write("mod/" + name + "/sub/deeper/leaf.txt", "");
		tree.Write("mod/" + name + "/sub/g.txt", "");
		expected.push_back(root + name + "\\f0.txt");
		expected.push_back(root + name + "\\f1.txt");
		expected.push_back(root + name + "\\sub\\g.txt");
		expected.push_back(root + name + "\\sub\\deeper\\leaf.txt");
	}
	tree.Write("mod/empty_dir/sub/none.dat", "");
	EXPECT_EQ(Scan(tree.Path("mod/"), "*.txt", true), expected);
}

// The recursive scan over a tree of every kind of name and folder lists what the plain walk lists, in its order, for
// the catch-alls and for a narrower pattern: letter case in names and folders (folders equal but for case too), dots,
// backslashes inside names, long names, deep and empty folders, links to folders and files, a dangling link and a
// folder that cannot be read.
TEST(FileList, RecursiveScansListWhatAPlainWalkListsInItsOrder)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	ASSERT_TRUE(WriteTreeOfEveryKind(tree));
	// Unreadable for anyone but a superuser, who reads it all the same: either way both scans see the same.
	ASSERT_EQ(::chmod(tree.Path("mod/locked").c_str(), 0), 0);

	for (const char* pattern : {"*.*", "*", "*.txt", "?.txt"})
	{
		std::vector<std::string> expected;
		ReferenceScan(tree.Path("mod"), pattern, expected);
		EXPECT_EQ(Scan(tree.Path("mod/"), pattern, true), expected) << pattern;
	}
	::chmod(tree.Path("mod/locked").c_str(), 0755);
}

// A dot or a backslash at every place of names of 1 to 17 bytes (short of a word, whole words, a word and a tail)
// and names with neither: the catch-alls take what the file system's match takes, and a name with a backslash in it
// is listed normalised as a composed path is.
TEST(FileList, EveryPlaceOfADotOrBackslashInANameIsSeen)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	for (size_t length = 1; length <= 17; ++length)
	{
		tree.Write("mod/" + std::string(length, 'x'), "");
		for (size_t at = 0; at < length; ++at)
		{
			for (const char special : {'.', '\\'})
			{
				std::string name(length, 'y');
				name[at] = special;
				if (name != "." && name != "..")
					tree.Write("mod/" + name, "");
			}
		}
	}
	for (const char* pattern : {"*.*", "*"})
	{
		std::vector<std::string> expected;
		ReferenceScan(tree.Path("mod"), pattern, expected);
		EXPECT_EQ(Scan(tree.Path("mod/"), pattern, true), expected) << pattern;
	}
}

// The scan's marks of stored case stand in for asking the case cache afterwards: one per listed path, each the answer
// IsStoredCaseOfScan gives for it. A mark it would not give would keep a path spelt otherwise than on disk; a mark
// missing would only cost a question, but the catch-all scans of folders spelt as stored must not leave any.
TEST(FileList, TheScansStoredCaseMarksAreTheCaseCachesAnswers)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	ASSERT_TRUE(WriteTreeOfEveryKind(tree));
	struct Case_t
	{
		std::string m_Folder;
		const char* m_pPattern;
		bool m_bRecurse;
		bool m_bSomeMarked; // the folder is spelt as stored: the plain names are marked
	};
	const Case_t cases[] = {
	    {tree.Path("mod/"), "*.*", true, true},
	    {tree.Path("mod"), "*", true, true},
	    {tree.Path("mod//"), "*.txt", true, true},
	    {Backslashed(tree.Path("mod/")), "?.txt", true, true},
	    // Folders spelt otherwise than stored: every path is left to the case cache's full look-up.
	    {tree.Path("MOD/"), "*.*", true, false},
	    {tree.Path("mod/SUB/"), "*", true, false},
	    // Without recursion nothing is handed over.
	    {tree.Path("mod/"), "*.*", false, false},
	};
	for (const Case_t& c : cases)
	{
		CFileCaseCache cache;
		CUtlVector<CUtlString> list;
		std::vector<uint8> marks{7}; // the marks are appended after what the vector held
		BuildFileList(importtest::FileSystem(), c.m_Folder.c_str(), c.m_pPattern, nullptr, c.m_bRecurse, list, &cache,
		              nullptr, &marks);
		ASSERT_EQ(marks.size(), size_t(list.Count()) + 1) << c.m_Folder;
		EXPECT_EQ(marks[0], 7);
		ASSERT_GT(list.Count(), 0) << c.m_Folder;
		int marked = 0;
		for (int i = 0; i < list.Count(); ++i)
		{
			const char* path = list[i].Get();
			EXPECT_EQ(bool(marks[size_t(i) + 1]), cache.IsStoredCaseOfScan(path)) << c.m_Folder << ": " << path;
			marked += marks[size_t(i) + 1];
		}
		if (c.m_bSomeMarked)
			EXPECT_GT(marked, 0) << c.m_Folder;
		else
			EXPECT_EQ(marked, 0) << c.m_Folder;
	}
}

// The scan makes the paths of prefetched folders on the thread pool, folder pieces at a time, while folders with
// names it composes itself (a backslash in a name), paths that do not fit and their errors are handled on the walk
// in its turn. Whatever the pool and whichever job ends first, the list is the plain walk's, the marks are the case
// cache's answers and the errors and failed paths are those of a scan on one thread, in the same order.
TEST(FileList, RecursiveScansGiveTheSameListForEveryWorkerCount)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	// Every kind of name and folder, links among them.
	ASSERT_TRUE(WriteTreeOfEveryKind(tree));
	// A folder of more files than one job makes, between folders of a few, one of which has names to compose.
	for (int i = 0; i < 5000; ++i)
		tree.Write("mod/big/f" + std::to_string(i) + ".txt", "");
	for (const char* file : {"mod/a/one.txt", "mod/a/Two.txt", "mod/b/plain.txt", "mod/b/back\\slash.txt",
	                         "mod/b/after.txt", "mod/c/x.txt", "mod/c/sub/y.txt", "mod/e/last.txt", "mod/top.txt"})
		tree.Write(file, "");
	// A folder whose own path fits but whose longer names do not, and one below it that cannot even be listed.
	std::string deep = "mod/d/";
	while (tree.Path(deep).size() < 200)
		deep += "folder/";
	tree.Write(deep + "short.txt", "");
	tree.Write(deep + std::string(70, 'n') + ".txt", "");
	tree.Write(deep + std::string(60, 'q') + "/" + std::string(10, 'r') + "/inner.txt", "");

	std::vector<std::string> expected;
	ReferenceScan(tree.Path("mod"), "*.*", expected);
	expected.erase(std::remove_if(expected.begin(), expected.end(),
	                              [](const std::string& path) { return path.size() >= MAX_PATH; }),
	               expected.end());
	ASSERT_GT(expected.size(), size_t(5000));

	std::string firstLog;
	std::vector<std::string> firstTooLong;
	for (const int workers : {0, 1, 6}) // one, two and seven threads at work
	{
		importtest::CPoolOfWorkers pool(workers);
		importtest::CapturedLog log;
		CFileCaseCache cache;
		CUtlVector<CUtlString> list, tooLong;
		std::vector<uint8> marks;
		EXPECT_FALSE(BuildFileList(importtest::FileSystem(), tree.Path("mod/").c_str(), "*.*", nullptr, true, list,
		                           &cache, &tooLong, &marks));
		std::vector<std::string> listed;
		for (int i = 0; i < list.Count(); ++i)
			listed.emplace_back(list[i].Get());
		// The first difference, rather than two lists of thousands.
		const auto differ = std::mismatch(listed.begin(), listed.end(), expected.begin(), expected.end());
		EXPECT_TRUE(differ.first == listed.end() && differ.second == expected.end())
		    << "workers " << workers << ": listed " << (differ.first == listed.end() ? "(end)" : *differ.first)
		    << ", expected " << (differ.second == expected.end() ? "(end)" : *differ.second);
		ASSERT_EQ(marks.size(), size_t(list.Count())) << "workers " << workers;
		int marked = 0;
		for (int i = 0; i < list.Count(); ++i)
		{
			EXPECT_EQ(bool(marks[size_t(i)]), cache.IsStoredCaseOfScan(list[i].Get())) << list[i].Get();
			marked += marks[size_t(i)];
		}
		EXPECT_GT(marked, 5000) << "workers " << workers;
		std::vector<std::string> failed;
		for (int i = 0; i < tooLong.Count(); ++i)
			failed.emplace_back(tooLong[i].Get());
		EXPECT_EQ(failed.size(), size_t(2)) << "workers " << workers;
		EXPECT_TRUE(log.Contains("path too long")) << "workers " << workers;
		if (workers == 0)
		{
			firstLog = log.All();
			firstTooLong = failed;
			continue;
		}
		EXPECT_EQ(log.All(), firstLog) << "workers " << workers;
		EXPECT_EQ(failed, firstTooLong) << "workers " << workers;
	}
}

// The importer's own list takes the paths of listed-ahead folders from blocks it keeps, a piece of a folder each; the
// paths it composes (a backslash in a name) and those of a scan without recursion hold their own. Whatever the pool,
// it lists what the list of strings lists, with the same marks, lowered paths, messages and failed paths.
TEST(FileList, TheImportersListIsTheListOfStringsForEveryWorkerCount)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	ASSERT_TRUE(WriteTreeOfEveryKind(tree));
	// Folders of more files than one job makes, and of a few, one with a name to compose.
	for (int i = 0; i < 9000; ++i)
		tree.Write("mod/Big/F" + std::to_string(i) + (i % 3 ? ".txt" : ".Zmt"), "");
	for (const char* file : {"mod/a/one.txt", "mod/a/Two.txt", "mod/b/back\\slash.txt", "mod/b/after.txt",
	                         "mod/c c/x y.txt", "mod/top.txt", "mod/e/%d.txt"})
		tree.Write(file, "");
	std::string deep = "mod/d/";
	while (tree.Path(deep).size() < 200)
		deep += "folder/";
	tree.Write(deep + std::string(70, 'n') + ".txt", "");
	// A tree the scan lowers whole: folders spelt in lower case or not, names with capitals and without.
	for (int i = 0; i < 5000; ++i)
		tree.Write("low/many/n" + std::to_string(i) + (i % 2 ? ".txt" : ".Txt"), "");
	for (const char* file : {"low/one.txt", "low/Two.txt", "low/Up/three.txt", "low/Up/Four.ZMT", "low/x y/%d.wav"})
		tree.Write(file, "");

	struct Case_t
	{
		const char* m_Folder;
		const char* m_Pattern;
		bool m_bRecurse;
		bool m_bLowered; // the scan keeps its lowered list
	};
	const Case_t cases[] = {
	    {"mod/", "*.*", true, false},  {"mod/", "*", true, false},    {"mod/", "*.zmt", true, true},
	    {"mod/b/", "*.txt", false, false}, {"mod/Big/", "*", false, false}, {"low/", "*.*", true, true},
	    {"low/", "*", true, true},     {"low/Up/", "*.*", true, true},
	};
	for (const Case_t& c : cases)
	{
		for (const int workers : {0, 1, 2, 7})
		{
			importtest::CPoolOfWorkers pool(workers);
			const std::string folder = tree.Path(c.m_Folder);
			const std::string where = std::string(c.m_Folder) + c.m_Pattern + ", workers " + std::to_string(workers);
			importtest::CapturedLog stringsLog;
			CFileCaseCache stringsCache;
			CUtlVector<CUtlString> strings, stringsTooLong;
			std::vector<uint8> stringsMarks;
			LoweredFileList_t stringsLowered;
			const bool stringsOk = BuildFileList(importtest::FileSystem(), folder.c_str(), c.m_Pattern, nullptr,
			                                     c.m_bRecurse, strings, &stringsCache, &stringsTooLong, &stringsMarks,
			                                     &stringsLowered);
			const std::string stringsMessages = stringsLog.All();

			importtest::CapturedLog log;
			CFileCaseCache cache;
			ListedPathBlocks_t blocks;
			CUtlVector<CListedPath> list;
			CUtlVector<CUtlString> tooLong;
			std::vector<uint8> marks;
			LoweredFileList_t lowered;
			EXPECT_EQ(BuildFileList(importtest::FileSystem(), folder.c_str(), c.m_Pattern, nullptr, c.m_bRecurse, list,
			                        blocks, &cache, &tooLong, &marks, &lowered),
			          stringsOk)
			    << where;
			EXPECT_EQ(log.All(), stringsMessages) << where;
			ASSERT_EQ(list.Count(), strings.Count()) << where;
			ASSERT_GT(list.Count(), 0) << where;
			for (int i = 0; i < list.Count(); ++i)
				ASSERT_STREQ(list[i].Get(), strings[i].Get()) << where << ", entry " << i;
			// The recursive scans list ahead and write their paths into blocks; the others make strings.
			EXPECT_EQ(blocks.empty(), !c.m_bRecurse) << where;
			EXPECT_EQ(marks, stringsMarks) << where;
			ASSERT_EQ(lowered.Count(), stringsLowered.Count()) << where;
			EXPECT_EQ(lowered.Count(), c.m_bLowered ? list.Count() : 0) << where;
			for (int i = 0; i < lowered.Count(); ++i)
			{
				ASSERT_STREQ(lowered.m_Texts[size_t(i)], stringsLowered.m_Texts[size_t(i)]) << where;
				ASSERT_EQ(lowered.m_Lengths[size_t(i)], stringsLowered.m_Lengths[size_t(i)]) << where;
				ASSERT_EQ(lowered.m_FolderLengths[size_t(i)], stringsLowered.m_FolderLengths[size_t(i)]) << where;
				ASSERT_EQ(lowered.m_Extensions[size_t(i)], stringsLowered.m_Extensions[size_t(i)]) << where;
			}
			ASSERT_EQ(tooLong.Count(), stringsTooLong.Count()) << where;
			for (int i = 0; i < tooLong.Count(); ++i)
				EXPECT_STREQ(tooLong[i].Get(), stringsTooLong[i].Get()) << where;
		}
	}
}

namespace
{
// What the blacklist's filter makes of one path: its folder part up to and with the last separator, its extension
// after the last dot of what follows.
struct LoweredEntry_t
{
	std::string m_Text;
	size_t m_nFolderLength;
	uint32 m_nExtension;
};

LoweredEntry_t LowerAsTheFilterDoes(const std::string& path)
{
	const size_t separator = path.find_last_of("\\/");
	const size_t folderLength = separator == std::string::npos ? 0 : separator + 1;
	const size_t dot = path.rfind('.');
	const uint32 extension =
	    dot == std::string::npos || dot < folderLength ? LoweredFileList_t::kNoExtension : uint32(dot + 1);
	return {LowerAscii(path), folderLength, extension};
}
} // namespace

// A recursive scan lowers the paths it makes for the blacklist, as the filter would lower them: the text, the folder
// part, the extension, and one run per folder (no two folders share one). Where it composes a path itself, scans
// without recursion, or is handed a lowered list out of step, it leaves none. The same for every worker count.
TEST(FileList, TheScansLoweredListIsTheListLowerCasedWithItsFoldersRunsAndExtensions)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	// More files than one job of the fill makes, names with and without extensions, dots in folder names.
	for (int i = 0; i < 5000; ++i)
		tree.Write("Mod/Big/F" + std::to_string(i) + (i % 7 == 0 ? "" : ".TxT"), "");
	for (const char* file : {"Mod/A.Dir/NoExt", "Mod/A.Dir/x.", "Mod/A.Dir/.Hidden", "Mod/a.dir/Two.ZMT",
	                         "Mod/Sub/Deeper/Leaf.Pcf", "Mod/top.txt", "Mod/\xc3\x89t\xc3\xa9.Wav"})
		tree.Write(file, "");
	for (const int workers : {0, 1, 6})
	{
		importtest::CPoolOfWorkers pool(workers);
		CUtlVector<CUtlString> plain, list;
		BuildFileList(importtest::FileSystem(), tree.Path("Mod/").c_str(), "*", nullptr, true, plain);
		LoweredFileList_t lowered;
		BuildFileList(importtest::FileSystem(), tree.Path("Mod/").c_str(), "*", nullptr, true, list, nullptr, nullptr,
		              nullptr, &lowered);
		ASSERT_EQ(list.Count(), plain.Count()) << "workers " << workers;
		ASSERT_EQ(lowered.Count(), list.Count()) << "workers " << workers;
		ASSERT_EQ(lowered.m_Extensions.size(), size_t(list.Count()));
		std::map<uint64_t, std::string> folderOfRun;
		std::set<std::string> folders;
		for (int i = 0; i < list.Count(); ++i)
		{
			const std::string path = list[i].Get();
			ASSERT_EQ(path, plain[i].Get());
			const LoweredEntry_t expected = LowerAsTheFilterDoes(path);
			const RunPath_t entry = lowered.PathAt(i);
			ASSERT_EQ(std::string(entry.m_pText, entry.m_nLength), expected.m_Text) << path;
			ASSERT_EQ(entry.m_pText[entry.m_nLength], '\0') << path;
			ASSERT_EQ(entry.m_nFolderLength, expected.m_nFolderLength) << path;
			ASSERT_EQ(lowered.m_Extensions[size_t(i)], expected.m_nExtension) << path;
			ASSERT_NE(entry.m_nRun, 0u) << path;
			const std::string folder = expected.m_Text.substr(0, expected.m_nFolderLength);
			const auto [known, added] = folderOfRun.emplace(entry.m_nRun, folder);
			ASSERT_EQ(known->second, folder) << path;
			if (added)
			{
				EXPECT_TRUE(folders.insert(folder).second) << "a second run for " << folder;
			}
		}
		// Mod, Big, A.Dir and Deeper (Sub holds only a folder; the find keeps one of names equal but for case, A.Dir).
		EXPECT_EQ(folders.size(), size_t(4));
	}

	struct Case_t
	{
		const char* m_pWhat;
		const char* m_pExtraFile;
		bool m_bRecurse;
		bool m_bInStep;
	};
	const Case_t cases[] = {
	    {"a name the walk composes", "Mod/Sub/back\\slash.txt", true, true},
	    {"no recursion", nullptr, false, true},
	    {"handed over out of step", nullptr, true, false},
	};
	for (const Case_t& c : cases)
	{
		if (c.m_pExtraFile)
			tree.Write(c.m_pExtraFile, "");
		CUtlVector<CUtlString> list;
		LoweredFileList_t lowered;
		if (!c.m_bInStep)
			lowered.m_Texts.push_back("stale");
		BuildFileList(importtest::FileSystem(), tree.Path("Mod/").c_str(), "*", nullptr, c.m_bRecurse, list, nullptr,
		              nullptr, nullptr, &lowered);
		EXPECT_GT(list.Count(), 0) << c.m_pWhat;
		EXPECT_EQ(lowered.Count(), 0) << c.m_pWhat;
		EXPECT_TRUE(lowered.m_Blocks.empty() && lowered.m_Extensions.empty()) << c.m_pWhat;
	}
}

// A damaged mod may hold a link to a folder the scan is already in: the scan does not go round it (each round would
// list the whole tree again, and two such links make the rounds grow without end), names the link in a warning and
// still follows links that lead elsewhere. The same holds for a scan through a search path.
TEST(FileList, ALinkBackToAFolderTheScanIsInIsNotFollowed)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	struct Case_t
	{
		const char* m_pLink;   // the link, below mod/
		const char* m_pTarget; // what it points at, below the scratch root
	};
	const Case_t cases[] = {
	    {"sub/back", "mod"},          // the scan's own folder
	    {"sub/deeper/up", "mod/sub"}, // a folder between
	    {"sub/self", "mod/sub"},      // the folder that holds the link
	};
	for (const Case_t& c : cases)
	{
		for (const bool throughSearchPath : {false, true})
		{
			SCOPED_TRACE(std::string(c.m_pLink) + (throughSearchPath ? " through a search path" : ""));
			importtest::ScratchTree tree;
			tree.Write("mod/a.txt", "");
			tree.Write("mod/sub/b.txt", "");
			tree.Write("mod/sub/deeper/c.txt", "");
			tree.Write("outside/d.txt", "");
			ASSERT_EQ(::symlink(tree.Path("outside").c_str(), tree.Path("mod/elsewhere").c_str()), 0);
			ASSERT_EQ(::symlink(tree.Path(c.m_pTarget).c_str(), tree.Path(std::string("mod/") + c.m_pLink).c_str()), 0);

			CUtlVector<CUtlString> list;
			importtest::CapturedLog log;
			std::string prefix;
			if (throughSearchPath)
			{
				g_pFullFileSystem->AddSearchPath(tree.Path("mod").c_str(), "LINKLOOP_TEST");
				EXPECT_TRUE(BuildFileList("", "*.txt", "LINKLOOP_TEST", true, list));
				g_pFullFileSystem->RemoveSearchPath(tree.Path("mod").c_str(), "LINKLOOP_TEST");
			}
			else
			{
				prefix = Backslashed(tree.Path("mod/"));
				EXPECT_TRUE(BuildFileList(tree.Path("mod/").c_str(), "*.txt", nullptr, true, list));
			}
			std::multiset<std::string> found;
			for (int i = 0; i < list.Count(); ++i)
				found.insert(list[i].Get());
			EXPECT_EQ(found, std::multiset<std::string>({prefix + "a.txt", prefix + "sub\\b.txt",
			                                             prefix + "sub\\deeper\\c.txt", prefix + "elsewhere\\d.txt"}));
			EXPECT_TRUE(log.Contains(std::string(c.m_pLink) + " is not scanned: it leads back to a folder the scan is in") ||
			            log.Contains(Backslashed(c.m_pLink) + " is not scanned: it leads back to a folder the scan is in"))
			    << log.All();
			if (throughSearchPath)
				continue;
			// The importer's own list, with the case cache, the marks and the lowered list, lists the same paths.
			CFileCaseCache cache;
			ListedPathBlocks_t blocks;
			CUtlVector<CListedPath> listed;
			CUtlVector<CUtlString> tooLong;
			std::vector<uint8> marks;
			LoweredFileList_t lowered;
			EXPECT_TRUE(BuildFileList(importtest::FileSystem(), tree.Path("mod/").c_str(), "*.txt", nullptr, true, listed,
			                          blocks, &cache, &tooLong, &marks, &lowered));
			ASSERT_EQ(listed.Count(), list.Count());
			for (int i = 0; i < listed.Count(); ++i)
				EXPECT_STREQ(listed[i].Get(), list[i].Get());
			EXPECT_EQ(lowered.Count(), listed.Count());
			EXPECT_EQ(marks.size(), size_t(listed.Count()));
			EXPECT_EQ(tooLong.Count(), 0);
		}
	}
}
