// The search-path helpers of plinth0 over the real module.
#include "fs_test_env.h"

#include <algorithm>
#include <plinth0/searchpathutils.h>

using fstest::FileSystemTest;

namespace
{
// Copies the list into standard strings, so a test can compare contents and order in one
// expectation and a mismatch prints both sides.
std::vector<std::string> Texts(const CUtlVector<CUtlString>& list)
{
	std::vector<std::string> out;
	for (int i = 0; i < list.Count(); ++i)
		out.push_back(list[i].Get());
	return out;
}
} // namespace

TEST_F(FileSystemTest, SearchPathListAppendsTheFoldersInOrder)
{
	MakeDir("one");
	MakeDir("two");
	AddPath(P("two"), "LIST_T");
	// Added second but at the head, so the expected order is the search order (one, two) and not
	// the order of the calls.
	AddPath(P("one"), "LIST_T", PATH_ADD_TO_HEAD);
	CUtlVector<CUtlString> list;
	// An entry put in beforehand shows that the call appends and does not clear the list.
	list.AddToTail(CUtlString("kept"));
	GetSearchPathList(list, false, "LIST_T");
	EXPECT_EQ(Texts(list), (std::vector<std::string>{"kept", P("one/"), P("two/")}));
	// An unknown ID adds nothing and leaves the three earlier entries alone.
	GetSearchPathList(list, true, "NO_SUCH_ID");
	EXPECT_EQ(list.Count(), 3);
}

TEST_F(FileSystemTest, FindMatchingPathsListsAFolderBeforeItsSubfolders)
{
	MakeFile("game/scripts/b.txt", "");
	MakeFile("game/scripts/A.txt", "");
	MakeFile("game/scripts/notes.md", "");
	MakeFile("game/scripts/zsub/c.txt", "");
	MakeFile("game/scripts/asub/deeper/d.txt", "");
	MakeDir("game/scripts/empty.txt"); // a folder whose name matches the pattern
	AddPath(P("game"), "MATCH_T");

	CUtlVector<CUtlString> files;
	// Both files of scripts come first, then those below asub, then those below zsub. The folder
	// asub holds no match itself but is still descended into. notes.md fails the pattern, and
	// empty.txt fits it but is a folder.
	FindMatchingPaths("scripts", "*.txt", "MATCH_T", true, FIND_MATCH_FILES, files);
	EXPECT_EQ(Texts(files), (std::vector<std::string>{"scripts\\A.txt", "scripts\\b.txt",
	                                                  "scripts\\asub\\deeper\\d.txt", "scripts\\zsub\\c.txt"}));

	CUtlVector<CUtlString> flat;
	// Without recursion only the files directly in scripts remain.
	FindMatchingPaths("scripts", "*.txt", "MATCH_T", false, FIND_MATCH_FILES, flat);
	EXPECT_EQ(Texts(flat), (std::vector<std::string>{"scripts\\A.txt", "scripts\\b.txt"}));

	// Folders: "." and ".." are not skipped and fix up to the folder itself and its parent (with the trailing
	// separator the fix-up leaves).
	CUtlVector<CUtlString> folders;
	FindMatchingPaths("scripts/asub", "*", "MATCH_T", false, FIND_MATCH_DIRECTORIES, folders);
	EXPECT_EQ(Texts(folders), (std::vector<std::string>{"scripts\\asub\\", "scripts\\", "scripts\\asub\\deeper"}));

	CUtlVector<CUtlString> bySpec;
	// The upper-case pattern still finds c.txt, so names match without regard to case.
	FindFilesBySpec("scripts\\zsub\\*.TXT", "MATCH_T", false, bySpec);
	EXPECT_EQ(Texts(bySpec), (std::vector<std::string>{"scripts\\zsub\\c.txt"}));
}

TEST_F(FileSystemTest, FindFilesBySpecSplitsAtTheLastSeparatorOnly)
{
	// x.txt lies only in c and y.txt only at the root, so each result tells which folder was
	// searched.
	MakeFile("game/c/x.txt", "");
	MakeFile("game/y.txt", "");
	AddPath(P("game"), "SPEC_T");
	struct Case
	{
		const char* pattern;
		std::vector<std::string> found;
	} cases[] = {
		{"c/*.txt", {"c\\x.txt"}},
		{"c\\*.txt", {"c\\x.txt"}},
		{"*.txt", {"y.txt"}},
		// A drive letter is no folder: the drive's files are looked for, never those of a folder named c.
		{"c:*.txt", {}},
		{"c:/*.txt", {}},
	};
	for (const Case& c : cases)
	{
		CUtlVector<CUtlString> found;
		FindFilesBySpec(c.pattern, "SPEC_T", false, found);
		EXPECT_EQ(Texts(found), c.found) << c.pattern;
	}
}

TEST_F(FileSystemTest, ResolveAbsolutePathTriesAbsoluteThenTheIdThenTheCurrentFolder)
{
	MakeFile("game/mod/cfg/a.cfg", "");
	AddPath(P("game/mod"), "ABS_T");
	CBufferString out;

	// An absolute path is only tidied: "." drops out and ".." cancels y, which leaves \x\z.txt. No
	// such file is created here, so success does not depend on one.
	EXPECT_TRUE(ResolveAbsolutePath("/x/./y/../z.txt", "ABS_T", out));
	EXPECT_STREQ(out.Get(), "\\x\\z.txt");
	// The first ".." uses up x and the second would climb above the root, which fails.
	EXPECT_FALSE(ResolveAbsolutePath("/x/../../z.txt", "ABS_T", out));

	// A relative path found under the ID comes back with the spelling on disk (a.cfg for A.cfg)
	// and with forward slashes, unlike the two other outcomes.
	EXPECT_TRUE(ResolveAbsolutePath("cfg/A.cfg", "ABS_T", out));
	EXPECT_STREQ(out.Get(), P("game/mod/cfg/a.cfg").c_str());

	CBufferString cwd;
	// The current folder belongs to the whole process, so it is saved here and restored below;
	// otherwise later tests would run inside this test's folder.
	ASSERT_TRUE(m_pFs->GetCurrentDirectory(cwd));
	ASSERT_EQ(::chdir(P("game").c_str()), 0);
	// The result is kept and checked only after the old folder is back. new/thing.txt does not
	// exist, so the answer comes from the current folder.
	const bool ok = ResolveAbsolutePath("new/./thing.txt", "ABS_T", out);
	ASSERT_EQ(::chdir(cwd.Get()), 0);
	EXPECT_TRUE(ok);
	std::string expected = P("game/new/thing.txt");
	std::replace(expected.begin(), expected.end(), '/', '\\');
	EXPECT_STREQ(out.Get(), expected.c_str());
}

TEST_F(FileSystemTest, FindSearchPathContainingNamesRootModAndRest)
{
	MakeDir("other");
	MakeDir("game");
	// The folder that does not contain the paths is added first, so a match has to come from a
	// later entry of the ID.
	AddPath(P("other"), "GAMEROOT_T");
	AddPath(P("game"), "GAMEROOT_T");
	struct Case
	{
		std::string full;
		bool ok;
		const char* mod;
		const char* rest;
	};
	// A first component mymod_addons takes the next one into the mod name:
	// mymod_addons\coolthing\maps\x.zpk gives "mymod_addons/coolthing" and "maps/x.zpk", with
	// forward slashes. Alone it names no mod and fails, while a bare mymod succeeds with an empty
	// rest.
	const Case cases[] = {
	    {P("game/mymod/scripts/a.txt"), true, "mymod", "scripts/a.txt"},
	    {P("game\\mymod_addons\\coolthing\\maps\\x.zpk"), true, "mymod_addons/coolthing", "maps/x.zpk"},
	    {P("game/mymod_addons"), false, "", ""},
	    {P("game/mymod"), true, "mymod", ""},
	    {"/nowhere/mymod/a.txt", false, "", ""},
	};
	for (const Case& c : cases)
	{
		// The old text in root must be gone even when the call fails.
		CBufferString root("stale"), mod, rest;
		EXPECT_EQ(FindSearchPathContaining(c.full.c_str(), "GAMEROOT_T", &root, &mod, &rest), c.ok) << c.full;
		EXPECT_STREQ(root.Get(), c.ok ? P("game/").c_str() : "") << c.full;
		EXPECT_STREQ(mod.Get(), c.mod) << c.full;
		EXPECT_STREQ(rest.Get(), c.rest) << c.full;
	}
	// Each output is optional; null pointers still give the yes or no answer.
	EXPECT_TRUE(FindSearchPathContaining(P("game/m/a.txt").c_str(), "GAMEROOT_T", nullptr, nullptr, nullptr));

	// An ID without folders still clears every output it is given.
	CBufferString root("stale"), mod("stale"), rest("stale");
	EXPECT_FALSE(FindSearchPathContaining(P("game/mymod/a.txt").c_str(), "NO_SUCH_ID", &root, &mod, &rest));
	EXPECT_STREQ(root.Get(), "");
	EXPECT_STREQ(mod.Get(), "");
	EXPECT_STREQ(rest.Get(), "");
}

TEST_F(FileSystemTest, PackFileExistsAsksForTheDirectoryFile)
{
	MakeFile("maps/x_dir.zpk", "");
	MakeFile("maps/y.zpk", ""); // a single pack file without its directory file is not enough
	MakeFile("maps/z.txt", "");
	struct Case
	{
		std::string path;
		bool exists;
	};
	// maps/x.zpk itself is not on disk; it counts as existing because x_dir.zpk is. Asking for the
	// directory file directly works too, and case does not matter.
	const Case cases[] = {
	    {P("maps/x.zpk"), true},  {P("maps/x_dir.zpk"), true}, {P("MAPS/X.ZPK"), true},
	    {P("maps/y.zpk"), false}, {P("maps/z.txt"), false},    {"", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(PackFileExists(c.path.c_str()), c.exists) << c.path;
	EXPECT_FALSE(PackFileExists(nullptr));
}
