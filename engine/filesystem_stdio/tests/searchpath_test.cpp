// Search paths: order, duplicates, ID matching, stored form, and the path lookups through them.
#include "fs_test_env.h"

#include <plinth0/interface.h>

#include <algorithm>

using fstest::FileSystemTest;

TEST(FileSystemModule, AnswersItsTwoInterfacesAndNothingElse)
{
	int error = 0;
	PlatModule_t module = Plat_LoadModule("filesystem_stdio", &error);
	ASSERT_NE(module, nullptr);
	CreateInterfaceFn factory = Plat_GetModuleInterfaceFactory(module);
	ASSERT_NE(factory, nullptr);

	int rc = -1;
	void* fs = factory("ZFileSystem017", &rc);
	EXPECT_NE(fs, nullptr);
	EXPECT_EQ(rc, IFACE_OK);
	// The same object for every request, and it connects as an application system.
	EXPECT_EQ(factory("ZFileSystem017", nullptr), fs);
	EXPECT_TRUE(static_cast<IAppSystem*>(static_cast<IFileSystem*>(fs))->Connect(factory));
	EXPECT_EQ(static_cast<IFileSystem*>(fs)->Init(), INIT_OK);

	auto* async = static_cast<IAppSystem*>(factory("ZAsyncFileSystem2_001", &rc));
	ASSERT_NE(async, nullptr);
	EXPECT_TRUE(async->Connect(factory));
	EXPECT_EQ(async->Init(), INIT_OK);

	// The version is part of the interface name: an older number gets null and a failure code, not
	// the nearest match.
	EXPECT_EQ(factory("ZFileSystem016", &rc), nullptr);
	EXPECT_EQ(rc, IFACE_FAILED);
	Plat_UnloadModule(module); // the loader keeps its other reference
}

TEST_F(FileSystemTest, HeadAndTailOrderAndDuplicatesKeptOnce)
{
	MakeDir("a");
	MakeDir("b");
	MakeDir("c");
	// The two tail adds give b, c and the head add then gives a, b, c. The later adds of b and c
	// are duplicates, so neither moves, even though b is asked for at the head.
	AddPath(P("b"), "ORDER");
	AddPath(P("c"), "ORDER", PATH_ADD_TO_TAIL);
	AddPath(P("a"), "ORDER", PATH_ADD_TO_HEAD);
	// The same folder again, spelt differently, under any case of the ID.
	AddPath(P("b") + "/", "order", PATH_ADD_TO_HEAD);
	AddPath(P("c/../c"), "Order");
	EXPECT_EQ(SearchPath("ORDER"), P("a/") + ";" + P("b/") + ";" + P("c/"));

	CBufferString limited;
	// The last argument limits how many folders are listed, here the first two of three; -1 lists
	// them all.
	EXPECT_TRUE(m_pFs->GetSearchPath("ORDER", false, &limited, 2));
	EXPECT_STREQ(limited.Get(), (P("a/") + ";" + P("b/")).c_str());
	// The output may be null when the caller just wants to know whether the ID has any folder.
	EXPECT_TRUE(m_pFs->GetSearchPath("ORDER", true, nullptr, -1));
}

TEST_F(FileSystemTest, FoldersAreStoredAbsoluteWithSlashesAndInStoredCase)
{
	MakeDir("Game/MyMod");
	// Backslashes, wrong case, a relative spelling: all become the one stored folder.
	std::string backslashed = P("game\\mymod");
	AddPath(backslashed, "GAME");
	EXPECT_EQ(SearchPath("GAME"), P("Game/MyMod/"));

	CBufferString cwd;
	// Saved so that the process-wide current directory can be put back for the tests that follow.
	ASSERT_TRUE(m_pFs->GetCurrentDirectory(cwd));
	ASSERT_EQ(::chdir(m_Root.c_str()), 0);
	// A relative folder is resolved against the current directory at the time of the add. The
	// directory is changed back before the search path is read, so a folder resolved later would
	// give another result.
	AddPath("Game", "RELATIVE");
	ASSERT_EQ(::chdir(cwd.Get()), 0);
	EXPECT_EQ(SearchPath("RELATIVE"), P("Game/"));
}

TEST_F(FileSystemTest, UnknownIdHasNoFoldersAndRemoveReportsPresence)
{
	MakeDir("x");
	// Starts with text in it to show that a failed query empties the buffer instead of leaving the
	// old contents.
	CBufferString out("stale");
	EXPECT_FALSE(m_pFs->GetSearchPath("NO_SUCH_ID", false, &out, -1));
	EXPECT_STREQ(out.Get(), "");
	EXPECT_FALSE(m_pFs->FileExists("anything", "NO_SUCH_ID"));

	AddPath(P("x"), "REMOVABLE");
	// A remove needs both the folder and the ID to match: y was never added, and x is not under
	// OTHER. The third call differs from the add just in case and a trailing slash, so it
	// succeeds.
	EXPECT_FALSE(m_pFs->RemoveSearchPath(P("y").c_str(), "REMOVABLE"));
	EXPECT_FALSE(m_pFs->RemoveSearchPath(P("x").c_str(), "OTHER"));
	EXPECT_TRUE(m_pFs->RemoveSearchPath(P("X/").c_str(), "removable"));
	// Once its last folder is gone, an ID answers like one that was never used.
	EXPECT_FALSE(m_pFs->GetSearchPath("REMOVABLE", false, nullptr, -1));
	EXPECT_FALSE(m_pFs->RemoveSearchPath(P("x").c_str(), "REMOVABLE"));
}

TEST_F(FileSystemTest, MarksAreRecordedAndPacksRefused)
{
	// No folder is ever added under this ID: the mark belongs to the ID itself, is off by default
	// and is matched without regard to case.
	EXPECT_FALSE(m_pFs->IsPathIDRequestOnly("EXPORT_GAME_T"));
	m_pFs->SetPathIDRequestOnly("EXPORT_GAME_T", true);
	EXPECT_TRUE(m_pFs->IsPathIDRequestOnly("export_game_t"));
	m_pFs->SetPathIDRequestOnly("EXPORT_GAME_T", false);
	EXPECT_FALSE(m_pFs->IsPathIDRequestOnly("EXPORT_GAME_T"));
	// The file is really there, so the two refusals do not come from a missing path.
	MakeFile("p/pak01_dir.zpk", "x");
	EXPECT_FALSE(m_pFs->AddPackFile(P("p/pak01_dir.zpk").c_str(), "GAME"));
	EXPECT_FALSE(m_pFs->RemovePackFile(P("p/pak01_dir.zpk").c_str(), "GAME"));
}

TEST_F(FileSystemTest, LookupsTakeTheFirstFolderThatHoldsTheFile)
{
	MakeFile("mod/scripts/shared.txt", "mod");
	MakeFile("base/scripts/shared.txt", "base");
	MakeFile("base/scripts/Only_Base.txt", "base only");
	AddPath(P("mod"), "LOOKUP");
	AddPath(P("base"), "LOOKUP");

	CBufferString full;
	// On success the call returns the full path as text; on failure it returns null and empties
	// the buffer, as the missing name further down shows.
	EXPECT_STREQ(m_pFs->RelativePathToFullPath("scripts/shared.txt", "LOOKUP", full),
	             P("mod/scripts/shared.txt").c_str());
	// Backslashes and another case find the stored name.
	EXPECT_STREQ(m_pFs->RelativePathToFullPath("SCRIPTS\\only_base.TXT", "LOOKUP", full),
	             P("base/scripts/Only_Base.txt").c_str());
	EXPECT_EQ(m_pFs->RelativePathToFullPath("scripts/none.txt", "LOOKUP", full), nullptr);
	EXPECT_STREQ(full.Get(), "");

	CUtlBuffer buffer;
	ASSERT_TRUE(m_pFs->ReadFile("scripts/shared.txt", "LOOKUP", buffer));
	// The string is built from the byte count in TellPut, so it does not depend on a terminator in
	// the buffer.
	EXPECT_EQ(std::string(static_cast<const char*>(buffer.Base()), std::size_t(buffer.TellPut())), "mod");

	// A null ID takes the path as given.
	EXPECT_TRUE(m_pFs->FileExists(P("BASE/Scripts/shared.txt").c_str(), nullptr));
	// A null ID searches no folders, so the relative name that LOOKUP resolves is not found here.
	EXPECT_FALSE(m_pFs->FileExists("scripts/shared.txt", nullptr));
	// Folders exist too.
	EXPECT_TRUE(m_pFs->FileExists("scripts", "LOOKUP"));
	// FileExists is true for folders too, so IsDirectory is what tells the two apart.
	EXPECT_TRUE(m_pFs->IsDirectory("Scripts", "LOOKUP"));
	EXPECT_FALSE(m_pFs->IsDirectory("scripts/shared.txt", "LOOKUP"));
}

TEST_F(FileSystemTest, FullPathToRelativeIsSeparatorAndCaseBlind)
{
	// Just the folder is made; the files named in the cases do not exist, so the conversion cannot
	// depend on finding them.
	MakeDir("content/mymod");
	AddPath(P("content/mymod"), "CONTENT_T");
	struct Case
	{
		std::string full;
		bool ok;
		const char* rest;
	};
	// A shared prefix is not enough: mymod_other begins with mymod, but no separator follows it.
	// Dots are counted to decide whether the path stays inside: sub\..\..\mymod_other goes one
	// down and two up, so it leaves the folder. An accepted rest is returned as spelt, with its
	// backslashes or ".." kept.
	const Case cases[] = {
	    {P("content/mymod/materials/a.zmat"), true, "materials/a.zmat"},
	    {P("CONTENT\\MyMod\\materials\\a.zmat"), true, "materials\\a.zmat"},
	    {P("content/mymod_other/a.zmat"), false, ""},
	    {"/elsewhere/a.zmat", false, ""},
	    // Below the folder as spelt, but ".." takes the rest out of it: not below it.
	    {P("content/mymod/../escape.zmat"), false, ""},
	    {P("content/mymod/sub\\..\\..\\mymod_other\\a.zmat"), false, ""},
	    {P("content/mymod/.."), false, ""},
	    {P("content/mymod/sub/../a.zmat"), true, "sub/../a.zmat"}, // stays inside: the rest as given
	};
	for (const Case& c : cases)
	{
		// Old text in the buffer shows that a refused path clears it.
		CBufferString rest("stale");
		EXPECT_EQ(m_pFs->FullPathToRelativePathEx(c.full.c_str(), "CONTENT_T", rest), c.ok) << c.full;
		EXPECT_STREQ(rest.Get(), c.rest) << c.full;
	}
}

TEST_F(FileSystemTest, WritePathIsTheExistingFileOrTheFirstFolder)
{
	MakeFile("second/cfg/Existing.cfg", "x");
	MakeDir("first");
	AddPath(P("first"), "WRITE_T");
	AddPath(P("second"), "WRITE_T");

	CBufferString out;
	// The file exists in the second folder alone, so that copy is chosen over a new one in the
	// first.
	ASSERT_TRUE(m_pFs->ResolveWritePath("cfg/existing.cfg", "WRITE_T", out));
	EXPECT_STREQ(out.Get(), P("second/cfg/Existing.cfg").c_str());
	// Nothing holds this name, so the first folder is used. first/cfg was never made: the call
	// gives a path without needing its parent folder to exist.
	ASSERT_TRUE(m_pFs->ResolveWritePath("cfg/new.cfg", "WRITE_T", out));
	EXPECT_STREQ(out.Get(), P("first/cfg/new.cfg").c_str());
	EXPECT_FALSE(m_pFs->ResolveWritePath("cfg/new.cfg", "NO_SUCH_ID", out));
}

namespace
{
enum class SearchPathOp_t
{
	Add,
	Remove,
	MarkSecondary,
};

// One call on the ID under test; folder is relative to the scratch root and spelt as the caller would.
struct SearchPathStep_t
{
	SearchPathOp_t m_Op;
	const char* m_pFolder;
	// The fields are filled by position, so a Remove step has to spell out this default and the
	// priority, which it does not use, to reach m_bRemoved.
	SearchPathAdd_t m_Where = PATH_ADD_TO_TAIL;
	int m_nPriority = 0;
	bool m_bRemoved = false; // Remove: whether it reports the folder present
};

struct SearchPathCase_t
{
	const char* m_pName;
	std::vector<SearchPathStep_t> m_Steps;
	// Written with a trailing slash and in stored case, because they are compared with the text
	// GetSearchPath returns.
	std::vector<const char*> m_Expected; // the folders in search order, relative to the scratch root
};
} // namespace

TEST_F(FileSystemTest, SearchPathChangesKeepOrderAndDuplicateRules)
{
	using Op = SearchPathOp_t;
	// "ghost" and "e" are left out on purpose, as cases below need folders that do not exist.
	// pack.zpk is a folder despite its extension, while loose.zpk is a plain file.
	for (const char* folder : {"a", "b", "c", "d", "Mixed/Case", "zpks/pack.zpk"})
		MakeDir(folder);
	MakeFile("zpks/loose.zpk", "pack");
	// Steps run from top to bottom. In the case where a folder comes back, a, b, c becomes b, c
	// after the remove, then b, c, a after the tail add, b, a once c is removed, and c, b, a after
	// the head add. An existing folder is listed in the case it has on disk; a missing one keeps
	// the case of its first add.
	const SearchPathCase_t cases[] = {
	    {"tail adds keep their order",
	     {{Op::Add, "a"}, {Op::Add, "b"}, {Op::Add, "c"}},
	     {"a/", "b/", "c/"}},
	    {"head adds go in front of everything",
	     {{Op::Add, "b"}, {Op::Add, "a", PATH_ADD_TO_HEAD}, {Op::Add, "c"}, {Op::Add, "d", PATH_ADD_TO_HEAD}},
	     {"d/", "a/", "b/", "c/"}},
	    {"a duplicate in another spelling keeps the first place",
	     {{Op::Add, "a"},
	      {Op::Add, "b"},
	      {Op::Add, "A", PATH_ADD_TO_HEAD},
	      {Op::Add, "b\\", PATH_ADD_TO_HEAD},
	      {Op::Add, "./a//"},
	      {Op::Add, "c/../b"},
	      {Op::Add, "mixed\\CASE"},
	      {Op::Add, "MIXED/case/", PATH_ADD_TO_HEAD}},
	     {"a/", "b/", "Mixed/Case/"}},
	    {"a missing folder matches another case of itself",
	     {{Op::Add, "ghost"}, {Op::Add, "GHOST", PATH_ADD_TO_HEAD}, {Op::Add, "a"}, {Op::Add, "Ghost\\"}},
	     {"ghost/", "a/"}},
	    {"priorities do not reorder",
	     {{Op::Add, "a", PATH_ADD_TO_TAIL, 5}, {Op::Add, "b", PATH_ADD_TO_TAIL, 0}, {Op::Add, "c", PATH_ADD_TO_HEAD, 2}},
	     {"c/", "a/", "b/"}},
	    {"removing one of several keeps the rest in order",
	     {{Op::Add, "a"},
	      {Op::Add, "b"},
	      {Op::Add, "c"},
	      {Op::Add, "d"},
	      {Op::Remove, "B/", PATH_ADD_TO_TAIL, 0, true},
	      {Op::Remove, "b", PATH_ADD_TO_TAIL, 0, false},
	      {Op::Remove, "e", PATH_ADD_TO_TAIL, 0, false},
	      {Op::Remove, "d\\", PATH_ADD_TO_TAIL, 0, true}},
	     {"a/", "c/"}},
	    {"a removed folder comes back where it is added again",
	     {{Op::Add, "a"},
	      {Op::Add, "b"},
	      {Op::Add, "c"},
	      {Op::Remove, "a", PATH_ADD_TO_TAIL, 0, true},
	      {Op::Add, "A"},
	      {Op::Remove, "c", PATH_ADD_TO_TAIL, 0, true},
	      {Op::Add, "c", PATH_ADD_TO_HEAD}},
	     {"c/", "b/", "a/"}},
	    {"secondary marks change no order, and a mark of an absent folder adds none",
	     {{Op::Add, "a"},
	      {Op::Add, "b"},
	      {Op::MarkSecondary, "B"},
	      {Op::MarkSecondary, "d"},
	      {Op::Add, "c", PATH_ADD_TO_HEAD},
	      {Op::MarkSecondary, "a\\"}},
	     {"c/", "a/", "b/"}},
	    {"packs sit beside folders under the same rules",
	     {{Op::Add, "a"},
	      {Op::Add, "zpks/pack.zpk", PATH_ADD_TO_HEAD},
	      {Op::Add, "zpks/loose.zpk", PATH_ADD_TO_HEAD},
	      {Op::Add, "ZPKS\\PACK.zpk"},
	      {Op::Remove, "zpks/loose.ZPK", PATH_ADD_TO_TAIL, 0, true}},
	     {"zpks/pack.zpk/", "a/"}},
	    {"everything removed leaves no folder",
	     {{Op::Add, "a"}, {Op::Add, "b"}, {Op::Remove, "a", PATH_ADD_TO_TAIL, 0, true},
	      {Op::Remove, "b", PATH_ADD_TO_TAIL, 0, true}},
	     {}},
	};
	int index = 0;
	for (const SearchPathCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		// A fresh ID for each case, since folders stay registered until TearDown and would
		// otherwise carry over into the next case.
		const std::string id = "TABLE_" + std::to_string(index++);
		for (const SearchPathStep_t& step : c.m_Steps)
		{
			const std::string folder = P(step.m_pFolder);
			switch (step.m_Op)
			{
			case Op::Add:
				m_pFs->AddSearchPath(folder.c_str(), id.c_str(), step.m_Where, step.m_nPriority);
				// AddPath takes no priority, so the step calls the module directly and has to
				// record the folder itself for TearDown. TearDown ignores the result of each
				// remove, so duplicates and folders already removed may be recorded too.
				m_Added.emplace_back(folder, id);
				break;
			case Op::Remove:
				EXPECT_EQ(m_pFs->RemoveSearchPath(folder.c_str(), id.c_str()), step.m_bRemoved) << step.m_pFolder;
				break;
			case Op::MarkSecondary:
				m_pFs->MarkSearchPathSecondary(folder.c_str(), id.c_str(), true);
				break;
			}
		}
		std::string expected;
		for (const char* folder : c.m_Expected)
			expected += (expected.empty() ? "" : ";") + P(folder);
		EXPECT_EQ(SearchPath(id.c_str()), expected);
		// The return value must agree with the list: false just when no folder is left.
		EXPECT_EQ(m_pFs->GetSearchPath(id.c_str(), false, nullptr, -1), !c.m_Expected.empty());
	}
}

// Many changes in a mixed order against a plain list kept beside them: the table's rules hold at any length, and the
// look-ups see the list as it stands after each change.
TEST_F(FileSystemTest, ManySearchPathChangesMatchAPlainList)
{
	// Each folder holds an owner.txt with its own number, so the text read back tells which folder
	// answered. There are far more rounds than folders, so repeated adds and removes of the same
	// folder are sure to come up.
	constexpr int FOLDERS = 120;
	for (int i = 0; i < FOLDERS; ++i)
		MakeFile("f" + std::to_string(i) + "/owner.txt", std::to_string(i));
	std::vector<int> model; // folder numbers in search order
	// Searches afresh on each call, because an insert or erase in the vector invalidates earlier
	// iterators.
	const auto find = [&model](int n) { return std::find(model.begin(), model.end(), n); };
	const auto spell = [this](int n, int variant) {
		const std::string name = "f" + std::to_string(n);
		switch (variant % 4)
		{
		case 0: return P(name);
		case 1: return P("F" + name.substr(1)) + "/";
		case 2: return m_Root + "\\\\" + name + "\\";
		default: return P("./" + name + "/../" + name);
		}
	};
	// A fixed seed gives the same changes on every run, so the round number in a failure message
	// can be reproduced.
	unsigned state = 12345;
	const auto next = [&state](unsigned range) {
		// Unsigned overflow wraps by definition. The low bits of such a generator repeat after
		// short periods, so the lowest eight are dropped before taking the remainder.
		state = state * 1103515245u + 12345u;
		return (state >> 8) % range;
	};
	for (int round = 0; round < 1500; ++round)
	{
		const int n = int(next(FOLDERS));
		const std::string folder = spell(n, int(next(4)));
		// Of five equally weighted outcomes, two add at the head, one adds at the tail, one
		// removes and one marks, so adds outnumber removes and the list can grow long.
		switch (next(5))
		{
		case 0:
		case 1:
			m_pFs->AddSearchPath(folder.c_str(), "MODEL_T", PATH_ADD_TO_HEAD, int(next(3)));
			m_Added.emplace_back(folder, "MODEL_T");
			// The model changes just when the folder is absent, which mirrors the rule that a
			// duplicate add moves nothing.
			if (find(n) == model.end())
				model.insert(model.begin(), n);
			break;
		case 2:
			m_pFs->AddSearchPath(folder.c_str(), "model_t", PATH_ADD_TO_TAIL);
			// Recorded in upper case though added under model_t; IDs match without regard to case,
			// so TearDown still finds it.
			m_Added.emplace_back(folder, "MODEL_T");
			if (find(n) == model.end())
				model.push_back(n);
			break;
		case 3:
		{
			const bool present = find(n) != model.end();
			// A fatal check, since once the table and the model differ every later round would be
			// compared with a wrong list.
			ASSERT_EQ(m_pFs->RemoveSearchPath(folder.c_str(), "Model_T"), present) << folder;
			if (present)
				model.erase(find(n));
			break;
		}
		default:
			// Sets or clears the mark at random. The model is left alone, so the comparison below
			// fails if a mark ever changes the order.
			m_pFs->MarkSearchPathSecondary(folder.c_str(), "MODEL_T", next(2) == 0);
			break;
		}
		std::string expected;
		for (int m : model)
			expected += (expected.empty() ? "" : ";") + P("f" + std::to_string(m) + "/");
		ASSERT_EQ(SearchPath("MODEL_T"), expected) << "after change " << round;
		CUtlBuffer owner;
		// Every folder has the file, so the read can fail just when the list is empty.
		EXPECT_EQ(m_pFs->ReadFile("owner.txt", "MODEL_T", owner), !model.empty());
		if (!model.empty())
		{
			// The first folder in search order must win: with a model of 7, 3 the text read is
			// "7".
			EXPECT_EQ(std::string(static_cast<const char*>(owner.Base()), std::size_t(owner.TellPut())),
			          std::to_string(model.front()));
		}
	}
}
