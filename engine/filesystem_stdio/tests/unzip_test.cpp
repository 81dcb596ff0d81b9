// Unzipping: entries land below the destination; names that would escape it fail the whole call.
#include "fs_test_env.h"

#include <zip.h>

using fstest::FileSystemTest;
using fstest::PathExists;
using fstest::ReadAllText;

namespace
{
// Writes a zip archive holding the given (name, contents) entries, stored deflated.
bool MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
	zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
	if (!zip)
		return false;
	bool ok = true;
	for (const auto& [name, contents] : entries)
	{
		zip_fileinfo info = {};
		// Once a step fails, the && chain skips the remaining zip calls for this entry and the
		// later ones.
		ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
		                                 Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
		ok = ok && zipWriteInFileInZip(zip, contents.data(), unsigned(contents.size())) == ZIP_OK;
		ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
	}
	// zipClose stands left of the && so that the handle is released even after a failed entry.
	return zipClose(zip, nullptr) == ZIP_OK && ok;
}
} // namespace

TEST_F(FileSystemTest, UnzipPlacesEveryEntryBelowTheFolder)
{
	MakeDir("zips");
	// Larger than the 65,536-byte chunk the extraction reads with, so this entry needs at least
	// five reads.
	const std::string big(300000, 'q');
	// "materials/" is a pure folder entry, and the last name uses backslashes, which must act as
	// separators.
	ASSERT_TRUE(MakeZip(P("zips/item.zip"), {{"readme.txt", "hello"},
	                                         {"maps/level.txt", "map data"},
	                                         {"materials/", ""},
	                                         {"materials\\deep\\big.bin", big}}));
	ASSERT_TRUE(m_pFs->UnzipFile(P("ZIPS/Item.zip").c_str(), nullptr, P("out/item").c_str()));
	EXPECT_EQ(ReadAllText(P("out/item/readme.txt")), "hello");
	EXPECT_EQ(ReadAllText(P("out/item/maps/level.txt")), "map data");
	EXPECT_EQ(ReadAllText(P("out/item/materials/deep/big.bin")), big);
}

TEST_F(FileSystemTest, UnzipRefusesEntriesThatLeaveTheFolder)
{
	MakeDir("zips");
	MakeDir("out");
	// "a/.." would stay inside the destination but is refused as well, since a ".." component is
	// enough.
	const char* badNames[] = {"../x", "a/../../x", "..\\x", "/tmp/absolute_x", "\\x", "C:\\x", "a/.."};
	for (const char* bad : badNames)
	{
		// Each round reuses this archive path, so the previous archive is removed first.
		const std::string archive = P("zips/bad.zip");
		::unlink(archive.c_str());
		// A good entry first: nothing at all may be written.
		ASSERT_TRUE(MakeZip(archive, {{"good.txt", "fine"}, {bad, "escaped"}})) << bad;
		fstest::WarningCapture warnings;
		EXPECT_FALSE(m_pFs->UnzipFile(archive.c_str(), nullptr, P("out/dest").c_str())) << bad;
		EXPECT_FALSE(PathExists(P("out/dest/good.txt"))) << bad;
		// "../x" and "a/../../x" would both land here, seen from out/dest; the next check looks
		// one level higher.
		EXPECT_FALSE(PathExists(P("out/x"))) << bad;
		EXPECT_FALSE(PathExists(P("x"))) << bad;
		// The warning shows that the name check caused the failure, not an unreadable archive.
		EXPECT_NE(warnings.m_Text.find("refusing entry"), std::string::npos) << bad;
	}
	EXPECT_FALSE(PathExists("/tmp/absolute_x"));
}

TEST_F(FileSystemTest, UnzipOfWhatIsNotAnArchiveFails)
{
	MakeFile("zips/not.zip", "this is no zip archive");
	fstest::WarningCapture warnings;
	EXPECT_FALSE(m_pFs->UnzipFile(P("zips/not.zip").c_str(), nullptr, P("out").c_str()));
	EXPECT_FALSE(m_pFs->UnzipFile(P("zips/missing.zip").c_str(), nullptr, P("out").c_str()));
	// The archive is opened before the destination is created, so a failed open leaves no folder.
	EXPECT_FALSE(PathExists(P("out")));
}
