#include "filelist.h"
#include "importtestenv.h"

#include <quarn1importlib/importsettings.h>

#include <gtest/gtest.h>

#include <string>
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
