// Search paths: order, duplicates, ID matching, stored form, and the path lookups through them.
#include "fs_test_env.h"

#include <plinth0/interface.h>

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

	EXPECT_EQ(factory("ZFileSystem016", &rc), nullptr);
	EXPECT_EQ(rc, IFACE_FAILED);
	Plat_UnloadModule(module); // the loader keeps its other reference
}

TEST_F(FileSystemTest, HeadAndTailOrderAndDuplicatesKeptOnce)
{
	MakeDir("a");
	MakeDir("b");
	MakeDir("c");
	AddPath(P("b"), "ORDER");
	AddPath(P("c"), "ORDER", PATH_ADD_TO_TAIL);
	AddPath(P("a"), "ORDER", PATH_ADD_TO_HEAD);
	// The same folder again, spelt differently, under any case of the ID.
	AddPath(P("b") + "/", "order", PATH_ADD_TO_HEAD);
	AddPath(P("c/../c"), "Order");
	EXPECT_EQ(SearchPath("ORDER"), P("a/") + ";" + P("b/") + ";" + P("c/"));

	CBufferString limited;
	EXPECT_TRUE(m_pFs->GetSearchPath("ORDER", false, &limited, 2));
	EXPECT_STREQ(limited.Get(), (P("a/") + ";" + P("b/")).c_str());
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
	ASSERT_TRUE(m_pFs->GetCurrentDirectory(cwd));
	ASSERT_EQ(::chdir(m_Root.c_str()), 0);
	AddPath("Game", "RELATIVE");
	ASSERT_EQ(::chdir(cwd.Get()), 0);
	EXPECT_EQ(SearchPath("RELATIVE"), P("Game/"));
}

TEST_F(FileSystemTest, UnknownIdHasNoFoldersAndRemoveReportsPresence)
{
	MakeDir("x");
	CBufferString out("stale");
	EXPECT_FALSE(m_pFs->GetSearchPath("NO_SUCH_ID", false, &out, -1));
	EXPECT_STREQ(out.Get(), "");
	EXPECT_FALSE(m_pFs->FileExists("anything", "NO_SUCH_ID"));

	AddPath(P("x"), "REMOVABLE");
	EXPECT_FALSE(m_pFs->RemoveSearchPath(P("y").c_str(), "REMOVABLE"));
	EXPECT_FALSE(m_pFs->RemoveSearchPath(P("x").c_str(), "OTHER"));
	EXPECT_TRUE(m_pFs->RemoveSearchPath(P("X/").c_str(), "removable"));
	EXPECT_FALSE(m_pFs->GetSearchPath("REMOVABLE", false, nullptr, -1));
	EXPECT_FALSE(m_pFs->RemoveSearchPath(P("x").c_str(), "REMOVABLE"));
}

TEST_F(FileSystemTest, MarksAreRecordedAndPacksRefused)
{
	EXPECT_FALSE(m_pFs->IsPathIDRequestOnly("EXPORT_GAME_T"));
	m_pFs->SetPathIDRequestOnly("EXPORT_GAME_T", true);
	EXPECT_TRUE(m_pFs->IsPathIDRequestOnly("export_game_t"));
	m_pFs->SetPathIDRequestOnly("EXPORT_GAME_T", false);
	EXPECT_FALSE(m_pFs->IsPathIDRequestOnly("EXPORT_GAME_T"));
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
	EXPECT_STREQ(m_pFs->RelativePathToFullPath("scripts/shared.txt", "LOOKUP", full),
	             P("mod/scripts/shared.txt").c_str());
	// Backslashes and another case find the stored name.
	EXPECT_STREQ(m_pFs->RelativePathToFullPath("SCRIPTS\\only_base.TXT", "LOOKUP", full),
	             P("base/scripts/Only_Base.txt").c_str());
	EXPECT_EQ(m_pFs->RelativePathToFullPath("scripts/none.txt", "LOOKUP", full), nullptr);
	EXPECT_STREQ(full.Get(), "");

	CUtlBuffer buffer;
	ASSERT_TRUE(m_pFs->ReadFile("scripts/shared.txt", "LOOKUP", buffer));
	EXPECT_EQ(std::string(static_cast<const char*>(buffer.Base()), std::size_t(buffer.TellPut())), "mod");

	// A null ID takes the path as given.
	EXPECT_TRUE(m_pFs->FileExists(P("BASE/Scripts/shared.txt").c_str(), nullptr));
	EXPECT_FALSE(m_pFs->FileExists("scripts/shared.txt", nullptr));
	// Folders exist too.
	EXPECT_TRUE(m_pFs->FileExists("scripts", "LOOKUP"));
	EXPECT_TRUE(m_pFs->IsDirectory("Scripts", "LOOKUP"));
	EXPECT_FALSE(m_pFs->IsDirectory("scripts/shared.txt", "LOOKUP"));
}

TEST_F(FileSystemTest, FullPathToRelativeIsSeparatorAndCaseBlind)
{
	MakeDir("content/mymod");
	AddPath(P("content/mymod"), "CONTENT_T");
	struct Case
	{
		std::string full;
		bool ok;
		const char* rest;
	};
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
	ASSERT_TRUE(m_pFs->ResolveWritePath("cfg/existing.cfg", "WRITE_T", out));
	EXPECT_STREQ(out.Get(), P("second/cfg/Existing.cfg").c_str());
	ASSERT_TRUE(m_pFs->ResolveWritePath("cfg/new.cfg", "WRITE_T", out));
	EXPECT_STREQ(out.Get(), P("first/cfg/new.cfg").c_str());
	EXPECT_FALSE(m_pFs->ResolveWritePath("cfg/new.cfg", "NO_SUCH_ID", out));
}
