// The scratch folder and whole-file helpers: where files land, what comes back, and that nothing is left behind.
#include <testsupport/filebytes.h>
#include <testsupport/scratchfolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using testsupport::CScratchFolder;

TEST(ScratchFolder, IsMadeUnderThePrefixAndRemovedWithItsContents)
{
	// Copied out of the scope because the path is still needed after the folder object is gone.
	std::string root;
	{
		CScratchFolder scratch("scratch_self_test");
		root = scratch.Root();
		ASSERT_FALSE(root.empty());
		EXPECT_NE(std::filesystem::path(root).filename().string().find("scratch_self_test_"), std::string::npos);
		EXPECT_TRUE(std::filesystem::is_directory(root));
		// Neither "deep" nor "deep/er" exists yet, so this also checks that writing makes the
		// parent folders.
		scratch.Write("deep/er/file.bin", "x");
		scratch.MakeDir("empty/folder");
		EXPECT_TRUE(scratch.Exists("deep/er/file.bin"));
		EXPECT_TRUE(scratch.Exists("empty/folder"));
	}
	EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(ScratchFolder, TwoFoldersNeverShareARoot)
{
	// Both have the same prefix and process id, so only the running counter keeps their names
	// apart.
	CScratchFolder a("scratch_self_test"), b("scratch_self_test");
	EXPECT_NE(a.Root(), b.Root());
}

TEST(ScratchFolder, WriteReturnsThePathAndReadGivesBackEveryByte)
{
	CScratchFolder scratch;
	// The length is given because a plain C string would end at the zero byte. The six bytes also
	// include a carriage return, a line feed and 0xff, which a text conversion could alter.
	const std::string bytes("a\0b\r\n\xff", 6);
	const std::string path = scratch.Write("sub/data.bin", bytes);
	EXPECT_EQ(path, scratch.Root() + "/sub/data.bin");
	EXPECT_EQ(scratch.Read("sub/data.bin"), bytes);
	EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);

	// A second write replaces the file rather than appending to it.
	scratch.Write("sub/data.bin", "z");
	EXPECT_EQ(scratch.Read("sub/data.bin"), "z");
}

TEST(FileBytes, MissingFilesGiveTheCallersStandIn)
{
	CScratchFolder scratch;
	EXPECT_EQ(testsupport::ReadFileBytes(scratch.Path("none.txt")), "");
	EXPECT_EQ(testsupport::ReadFileBytes(scratch.Path("none.txt"), "<missing>"), "<missing>");
	EXPECT_EQ(scratch.Read("none.txt", "<missing>"), "<missing>");
	// An empty file is not a missing one.
	scratch.Write("empty.txt", "");
	EXPECT_EQ(scratch.Read("empty.txt", "<missing>"), "");
}

TEST(FileBytes, WriteFailsWhereAFileStandsInPlaceOfAFolder)
{
	CScratchFolder scratch;
	scratch.Write("blocker", "file");
	// "blocker" is a regular file, so no folder of that name can be made to hold the new file. The
	// next write shows that a missing folder alone is no obstacle.
	EXPECT_FALSE(testsupport::WriteFileBytes(scratch.Path("blocker/inside.txt"), "x"));
	EXPECT_TRUE(testsupport::WriteFileBytes(scratch.Path("fresh/inside.txt"), "x"));
	EXPECT_EQ(scratch.Read("fresh/inside.txt"), "x");
}

TEST(FileBytes, ADanglingLinkStillExists)
{
	CScratchFolder scratch;
	// The target is never created. A check that follows links would report the link as missing, so
	// PathExists has to look at the link itself.
	ASSERT_EQ(::symlink(scratch.Path("nowhere").c_str(), scratch.Path("link").c_str()), 0);
	EXPECT_TRUE(testsupport::PathExists(scratch.Path("link")));
	EXPECT_TRUE(scratch.Exists("link"));
	EXPECT_FALSE(scratch.Exists("nowhere"));
}
