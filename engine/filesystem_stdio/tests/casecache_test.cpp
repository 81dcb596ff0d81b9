// Case-blind look-ups straight after the module's own changes: each answer follows the tree as it is now.
#include "fs_test_env.h"

#include <plinth0/pathcase.h>

using fstest::FileSystemTest;
using fstest::PathExists;
using fstest::ReadAllText;

namespace
{
CUtlBuffer Bytes(const char* text)
{
	CUtlBuffer buffer;
	buffer.Put(text, int(std::strlen(text)));
	return buffer;
}
} // namespace

TEST_F(FileSystemTest, LookupsFollowWritesRenamesAndRemovals)
{
	MakeDir("Materials/Walls");
	AddPath(P(""), "CASE_TEST");
	const char* asked = "materials/walls/brick.zmat";
	EXPECT_FALSE(m_pFs->FileExists(asked, "CASE_TEST"));

	CUtlBuffer first = Bytes("first");
	ASSERT_TRUE(m_pFs->WriteFile("Materials/Walls/Brick.ZMAT", "CASE_TEST", first));
	CBufferString full;
	ASSERT_NE(m_pFs->RelativePathToFullPath(asked, "CASE_TEST", full), nullptr);
	EXPECT_EQ(std::string(full.Get()), P("Materials/Walls/Brick.ZMAT"));

	// A second write in another case replaces the same file.
	CUtlBuffer second = Bytes("second");
	ASSERT_TRUE(m_pFs->WriteFile(asked, "CASE_TEST", second));
	EXPECT_EQ(ReadAllText(P("Materials/Walls/Brick.ZMAT")), "second");
	EXPECT_FALSE(PathExists(P("Materials/Walls/brick.zmat")));

	ASSERT_TRUE(m_pFs->RenameFile(asked, "materials/walls/Stone.zmat", "CASE_TEST"));
	EXPECT_FALSE(m_pFs->FileExists(asked, "CASE_TEST"));
	EXPECT_TRUE(m_pFs->FileExists("MATERIALS/WALLS/STONE.ZMAT", "CASE_TEST"));

	ASSERT_TRUE(m_pFs->RemoveFile("materials/walls/stone.zmat", "CASE_TEST"));
	EXPECT_FALSE(m_pFs->FileExists("materials/walls/stone.zmat", "CASE_TEST"));
	EXPECT_FALSE(PathExists(P("Materials/Walls/Stone.zmat")));
}

TEST_F(FileSystemTest, FoldersMadeAndRemovedAreSeenAtOnce)
{
	EXPECT_FALSE(m_pFs->IsDirectory(P("a/b/c/d").c_str()));
	ASSERT_TRUE(m_pFs->CreateDirHierarchy(P("A/B/c/D").c_str()));
	EXPECT_TRUE(m_pFs->IsDirectory(P("a/b/c/d").c_str()));
	EXPECT_TRUE(PathExists(P("A/B/c/D")));
	ASSERT_TRUE(m_pFs->CreateDirHierarchy(P("a/b/C/d/E/").c_str())); // the rest of the chain is reused
	EXPECT_TRUE(PathExists(P("A/B/c/D/E")));
	EXPECT_FALSE(PathExists(P("a")));

	ASSERT_TRUE(m_pFs->RemoveDirectoryTree(P("a/b").c_str()));
	EXPECT_FALSE(m_pFs->IsDirectory(P("a/b/c/d").c_str()));
	// Made again in another case: found in that case.
	ASSERT_TRUE(m_pFs->CreateDirHierarchy(P("A/B/C").c_str()));
	EXPECT_TRUE(PathExists(P("A/B/C")));
	CBufferString full;
	ASSERT_NE(m_pFs->RelativePathToFullPath(P("a/b/c").c_str(), nullptr, full), nullptr);
	EXPECT_EQ(std::string(full.Get()), P("A/B/C"));
}

TEST_F(FileSystemTest, DirectoryHierarchyStopsAtAFileInTheWay)
{
	MakeFile("Data/Blocker", "x");
	EXPECT_FALSE(m_pFs->CreateDirHierarchy(P("data/blocker/sub/deeper").c_str()));
	EXPECT_FALSE(m_pFs->CreateDirHierarchy(P("data/blocker").c_str()));
	EXPECT_EQ(ReadAllText(P("Data/Blocker")), "x");
	EXPECT_FALSE(PathExists(P("data")));
}

// The module's own writes, copies, renames, removals and new folders update the kept case listings in place: after
// the first look-up of each folder, none is read again however many changes follow.
TEST_F(FileSystemTest, OwnChangesNeverReadAFolderListingAgain)
{
	MakeDir("Sounds/Ambient");
	MakeFile("Sounds/Ambient/Wind.wav", "wind");
	AddPath(P(""), "CASE_TEST");
	ASSERT_TRUE(m_pFs->FileExists("sounds/ambient/wind.WAV", "CASE_TEST"));
	ASSERT_FALSE(m_pFs->FileExists("sounds/ambient/new/none.wav", "CASE_TEST"));
	const uint64 read = Plat_PathCaseListingsRead();
	for (int i = 0; i < 40; ++i)
	{
		const std::string n = std::to_string(i);
		CUtlBuffer bytes = Bytes(n.c_str());
		ASSERT_TRUE(m_pFs->WriteFile(("Sounds/Ambient/Out_" + n + ".WAV").c_str(), "CASE_TEST", bytes));
		EXPECT_TRUE(m_pFs->FileExists(("sounds/ambient/out_" + n + ".wav").c_str(), "CASE_TEST")) << n;
		ASSERT_TRUE(m_pFs->CopyFile(("sounds/ambient/out_" + n + ".wav").c_str(), "CASE_TEST",
		                            ("Sounds/Ambient/Copy_" + n + ".wav").c_str(), "CASE_TEST"));
		ASSERT_TRUE(m_pFs->RenameFile(("sounds/ambient/COPY_" + n + ".wav").c_str(),
		                              ("sounds/ambient/Moved_" + n + ".wav").c_str(), "CASE_TEST"));
		EXPECT_FALSE(m_pFs->FileExists(("sounds/ambient/copy_" + n + ".wav").c_str(), "CASE_TEST")) << n;
		EXPECT_TRUE(m_pFs->FileExists(("SOUNDS/AMBIENT/MOVED_" + n + ".WAV").c_str(), "CASE_TEST")) << n;
		FileHandle_t f = m_pFs->Open(("Sounds/Ambient/Opened_" + n + ".txt").c_str(), "wb", 0, "CASE_TEST");
		ASSERT_NE(f, nullptr) << n;
		m_pFs->Close(f);
		EXPECT_TRUE(m_pFs->FileExists(("sounds/ambient/opened_" + n + ".TXT").c_str(), "CASE_TEST")) << n;
		ASSERT_TRUE(m_pFs->RemoveFile(("sounds/ambient/opened_" + n + ".txt").c_str(), "CASE_TEST"));
		EXPECT_FALSE(m_pFs->FileExists(("sounds/ambient/opened_" + n + ".txt").c_str(), "CASE_TEST")) << n;
	}
	ASSERT_TRUE(m_pFs->CreateDirHierarchy("Sounds/Ambient/New/Deeper", "CASE_TEST"));
	EXPECT_TRUE(m_pFs->IsDirectory("sounds/ambient/new/deeper", "CASE_TEST"));
	ASSERT_TRUE(m_pFs->RemoveDirectory("sounds/ambient/new/deeper", "CASE_TEST"));
	EXPECT_FALSE(m_pFs->IsDirectory("sounds/ambient/new/deeper", "CASE_TEST"));
	EXPECT_TRUE(m_pFs->FileExists("sounds/ambient/wind.WAV", "CASE_TEST"));
	EXPECT_EQ(Plat_PathCaseListingsRead(), read);
	EXPECT_EQ(ReadAllText(P("Sounds/Ambient/Moved_7.wav")), "7");
}

// Writing onto a link writes the file it names and keeps the link (renaming over it would put a plain file there).
TEST_F(FileSystemTest, WritesOntoALinkKeepTheLink)
{
	MakeFile("real/target.txt", "old");
	MakeFile("real/source.txt", "copied");
	ASSERT_EQ(::symlink(P("real/target.txt").c_str(), P("link.txt").c_str()), 0);
	CUtlBuffer bytes = Bytes("written");
	ASSERT_TRUE(m_pFs->WriteFile(P("link.txt").c_str(), nullptr, bytes));
	struct stat st;
	ASSERT_EQ(::lstat(P("link.txt").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(ReadAllText(P("real/target.txt")), "written");

	ASSERT_TRUE(m_pFs->CopyFile(P("real/source.txt").c_str(), nullptr, P("link.txt").c_str(), nullptr));
	ASSERT_EQ(::lstat(P("link.txt").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(ReadAllText(P("real/target.txt")), "copied");
}

namespace
{
// The scratch tree as one that no other program changes: listings there serve without a look at their stamps.
class TrustedTreeTest : public FileSystemTest
{
protected:
	void SetUp() override
	{
		FileSystemTest::SetUp();
		Plat_PathCaseForgetListings();
		Plat_PathCaseTrustTree(P("").c_str());
	}
	void TearDown() override
	{
		Plat_PathCaseTrustNoTrees();
		Plat_PathCaseForgetListings();
		FileSystemTest::TearDown();
	}
};
} // namespace

// In a trusted tree every change of ours is seen at the next look-up, as anywhere else: files written, renamed and
// removed, folders made, moved, removed and made again in another case, and a change announced without a bracket.
TEST_F(TrustedTreeTest, OwnChangesAreSeenAtOnce)
{
	MakeDir("Materials/Walls/Old");
	AddPath(P(""), "CASE_TEST");
	const char* asked = "materials/walls/brick.zmat";
	EXPECT_FALSE(m_pFs->FileExists(asked, "CASE_TEST"));
	EXPECT_FALSE(m_pFs->FileExists("Materials/Walls/Brick.ZMAT", "CASE_TEST"));

	CUtlBuffer first = Bytes("first");
	ASSERT_TRUE(m_pFs->WriteFile("Materials/Walls/Brick.ZMAT", "CASE_TEST", first));
	EXPECT_TRUE(m_pFs->FileExists("Materials/Walls/Brick.ZMAT", "CASE_TEST"));
	CBufferString full;
	ASSERT_NE(m_pFs->RelativePathToFullPath(asked, "CASE_TEST", full), nullptr);
	EXPECT_EQ(std::string(full.Get()), P("Materials/Walls/Brick.ZMAT"));

	ASSERT_TRUE(m_pFs->RenameFile(asked, "materials/walls/Stone.zmat", "CASE_TEST"));
	EXPECT_FALSE(m_pFs->FileExists("Materials/Walls/Brick.ZMAT", "CASE_TEST"));
	EXPECT_TRUE(m_pFs->FileExists("Materials/Walls/stone.zmat", "CASE_TEST"));
	ASSERT_TRUE(m_pFs->RemoveFile("materials/walls/stone.zmat", "CASE_TEST"));
	EXPECT_FALSE(m_pFs->FileExists("Materials/Walls/Stone.zmat", "CASE_TEST"));

	// A listed folder below a folder that moves: its old path names nothing any more.
	CUtlBuffer kept = Bytes("kept");
	ASSERT_TRUE(m_pFs->WriteFile("Materials/Walls/Old/Kept.txt", "CASE_TEST", kept));
	EXPECT_FALSE(m_pFs->FileExists("Materials/Walls/Old/None.txt", "CASE_TEST"));
	ASSERT_TRUE(m_pFs->RenameFile("Materials/Walls", "Materials/Moved", "CASE_TEST"));
	EXPECT_FALSE(m_pFs->FileExists("Materials/Walls/Old/Kept.txt", "CASE_TEST"));
	EXPECT_TRUE(m_pFs->FileExists("materials/moved/old/kept.txt", "CASE_TEST"));
	// The old path made again: it names the new folder, whose files are not the moved one's.
	ASSERT_TRUE(m_pFs->CreateDirHierarchy(P("Materials/Walls/Old").c_str()));
	CUtlBuffer fresh = Bytes("fresh");
	ASSERT_TRUE(m_pFs->WriteFile("Materials/Walls/Old/Fresh.txt", "CASE_TEST", fresh));
	EXPECT_TRUE(m_pFs->FileExists("Materials/Walls/Old/Fresh.txt", "CASE_TEST"));
	EXPECT_FALSE(m_pFs->FileExists("Materials/Walls/Old/Kept.txt", "CASE_TEST"));
	EXPECT_TRUE(m_pFs->FileExists("Materials/Moved/Old/Kept.txt", "CASE_TEST"));
	ASSERT_TRUE(m_pFs->RemoveDirectoryTree(P("materials/walls").c_str()));
	ASSERT_TRUE(m_pFs->CreateDirHierarchy(P("MATERIALS/WALLS/OLD").c_str()));
	EXPECT_FALSE(m_pFs->FileExists("Materials/WALLS/OLD/Kept.txt", "CASE_TEST"));
	ASSERT_TRUE(m_pFs->RemoveDirectoryTree(P("materials/moved").c_str()));
	EXPECT_FALSE(m_pFs->FileExists("Materials/Moved/Old/Kept.txt", "CASE_TEST"));

	// Asked for twice in a folder that is missing, then written there with its folder: found at once.
	for (int i = 0; i < 2; ++i)
		EXPECT_FALSE(m_pFs->FileExists("Materials/New/Deeper/Made.txt", "CASE_TEST")) << i;
	ASSERT_TRUE(m_pFs->CreateDirHierarchy(P("Materials/new/deeper").c_str()));
	CUtlBuffer made = Bytes("made");
	ASSERT_TRUE(m_pFs->WriteFile("Materials/new/deeper/Made.txt", "CASE_TEST", made));
	EXPECT_TRUE(m_pFs->FileExists("Materials/New/Deeper/Made.txt", "CASE_TEST"));
	EXPECT_TRUE(m_pFs->FileExists("materials/new/deeper/made.txt", "CASE_TEST"));

	// Made without a bracket, then announced.
	MakeFile("Materials/WALLS/OLD/Direct.txt", "d");
	Plat_PathCaseEntryChanged(P("Materials/WALLS/OLD/Direct.txt").c_str());
	EXPECT_TRUE(m_pFs->FileExists("Materials/WALLS/OLD/Direct.txt", "CASE_TEST"));
	EXPECT_TRUE(m_pFs->FileExists("materials/walls/old/direct.TXT", "CASE_TEST"));
}

// What trusting a tree gives up: a file another program adds to a folder already listed is not seen until the
// listings are dropped. Outside a trusted tree it is seen at once.
TEST_F(TrustedTreeTest, AnOutsideAdditionIsSeenOnlyOutsideATrustedTree)
{
	MakeDir("Sounds/Ambient");
	AddPath(P(""), "CASE_TEST");
	EXPECT_FALSE(m_pFs->FileExists("Sounds/Ambient/Wind.wav", "CASE_TEST"));
	MakeFile("Sounds/Ambient/Wind.wav", "w");
	EXPECT_FALSE(m_pFs->FileExists("Sounds/Ambient/Wind.wav", "CASE_TEST"));
	Plat_PathCaseForgetListings();
	EXPECT_TRUE(m_pFs->FileExists("Sounds/Ambient/Wind.wav", "CASE_TEST"));

	Plat_PathCaseTrustNoTrees();
	EXPECT_FALSE(m_pFs->FileExists("Sounds/Ambient/Rain.wav", "CASE_TEST"));
	MakeFile("Sounds/Ambient/Rain.wav", "r");
	EXPECT_TRUE(m_pFs->FileExists("Sounds/Ambient/Rain.wav", "CASE_TEST"));
}
