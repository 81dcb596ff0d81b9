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
