// Case-blind look-ups straight after the module's own changes: each answer follows the tree as it is now.
#include "fs_test_env.h"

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
