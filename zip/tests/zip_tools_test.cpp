// Archives of the command-line zip tools load through all three readers; ours pass the unzip tool's test.
#include "ziptestutil.h"

#include <map>
#include <unistd.h>

using namespace ziptest;

namespace
{
// Looks in /usr/bin alone, so a tool installed elsewhere on the PATH counts as absent and the test
// is skipped.
bool HaveTool(const char* name)
{
	const std::string path = std::string("/usr/bin/") + name;
	return ::access(path.c_str(), X_OK) == 0;
}

// Returns the raw status of std::system, which is 0 only if the shell ran and the command
// succeeded. The redirection is appended to the text, so in a chain such as "cd x && zip y" it
// silences the last command only.
int RunShell(const std::string& command)
{
	return std::system((command + " >/dev/null 2>&1").c_str());
}

// A small tree: folders, mixed-case names, binary bytes and an empty file.
std::map<std::string, std::string> MakeTree(const ScratchFolder& scratch)
{
	std::string binary;
	// The step 7 shares no factor with 256, so 3000 bytes run through all 256 values (3, 10, 17,
	// ...). Zeros, carriage returns and line feeds are among them, and a text conversion or a stop
	// at a zero would show.
	for (int i = 0; i < 3000; ++i)
		binary += static_cast<char>((i * 7 + 3) & 0xFF);
	const std::map<std::string, std::string> files = {
		{"item/Models/Items/Hero/Axe.MDL", binary},
		{"item/materials/axe.zmt", "\"Shader\"\n{\n}\n"},
		{"item/manifest.txt", "import_type Wearable\n"},
		{"item/empty.txt", ""},
		{"item/deep/a/b/c/d.bin", std::string(100000, 'q')},
	};
	for (const auto& [path, bytes] : files)
		scratch.Write(path, bytes);
	return files;
}

std::string Lower(std::string text)
{
	// The cast to unsigned char is needed because std::tolower is undefined for negative values
	// other than EOF.
	for (char& c : text)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return text;
}
} // namespace

TEST(ZipTools, StoredArchivesOfTheZipToolLoadThroughAllReaders)
{
	if (!HaveTool("zip"))
		GTEST_SKIP() << "the zip tool is not installed (tools/deps installs it)";
	ScratchFolder scratch;
	const auto files = MakeTree(scratch);
	// The switch -0 stores the files without compression, and -r also records the folders that are
	// checked at the end.
	ASSERT_EQ(RunShell("cd '" + scratch.Root() + "' && zip -0 -r -q stored.zip item"), 0);
	const std::string archivePath = scratch.Path("stored.zip");
	const std::string bytes = ReadFileBytes(archivePath);

	ZipPtr probe = MakeZip();
	// Starts at a value the probe must overwrite, so the check for 0 can't pass on an untouched
	// variable.
	uint16 method = 99;
	ASSERT_TRUE(probe->ProbeBuffer(bytes.data(), int32(bytes.size()), method));
	EXPECT_EQ(method, 0);

	ZipPtr fromBuffer = MakeZip();
	fromBuffer->LoadFromBuffer(bytes.data(), int32(bytes.size()));
	ZipPtr fromFile = MakeZip();
	// The handle stays open for the whole loop because ReadEntryFromArchiveFile fetches each
	// entry's bytes from it. The test closes it afterwards.
	const ZipFileHandle_t file = fromFile->LoadFromFile(archivePath.c_str());
	ASSERT_NE(file, ZIP_INVALID_FILE_HANDLE);
	for (const auto& [path, expected] : files)
	{
		SCOPED_TRACE(path);
		// One reader is asked for the lower-case name and the other for the original spelling.
		// Both find the entry, since names are lower-cased when stored and when looked up.
		EXPECT_EQ(EntryBytes(*fromBuffer, Lower(path).c_str()), expected);
		CUtlBuffer out;
		ASSERT_TRUE(fromFile->ReadEntryFromArchiveFile(file, path.c_str(), false, out));
		EXPECT_EQ(Bytes(out), expected);
	}
	// Folders are entries too.
	EXPECT_TRUE(fromBuffer->EntryExists("item/deep/a/"));
	EXPECT_TRUE(fromFile->EntryExists("item/models/items/hero/"));
	::close(file);
}

TEST(ZipTools, CompressedArchivesAreRefused)
{
	if (!HaveTool("zip"))
		GTEST_SKIP() << "the zip tool is not installed (tools/deps installs it)";
	ScratchFolder scratch;
	MakeTree(scratch);
	ASSERT_EQ(RunShell("cd '" + scratch.Root() + "' && zip -6 -r -q deflated.zip item"), 0);
	const std::string archivePath = scratch.Path("deflated.zip");
	const std::string bytes = ReadFileBytes(archivePath);

	ZipPtr zip = MakeZip();
	uint16 method = 0;
	ASSERT_TRUE(zip->ProbeBuffer(bytes.data(), int32(bytes.size()), method));
	// Method 8 is deflate. The probe still succeeds and reports it; the refusal comes from
	// LoadFromFile.
	EXPECT_EQ(method, 8);
	CapturedLog log;
	EXPECT_EQ(zip->LoadFromFile(archivePath.c_str()), ZIP_INVALID_FILE_HANDLE);
	EXPECT_TRUE(log.Contains("compressed"));
}

TEST(ZipTools, OurCompatibleArchivesPassTheUnzipTest)
{
	if (!HaveTool("unzip"))
		GTEST_SKIP() << "the unzip tool is not installed (tools/deps installs it)";
	ScratchFolder scratch;
	const auto files = MakeTree(scratch);
	ZipPtr zip = MakeZip();
	for (const auto& [path, bytes] : files)
		zip->AddEntryFromBuffer(path.c_str(), bytes.data(), int32(bytes.size()), false);
	// The length 8 counts the source bytes. Text mode puts a '\r' before each of the two '\n', so
	// 10 bytes are stored, and unzip gives them back unchanged.
	zip->AddEntryFromBuffer("text/lines.txt", "one\ntwo\n", 8, true);
	CUtlBuffer out;
	ASSERT_TRUE(zip->WriteToBuffer(out));
	scratch.Write("ours.zip", Bytes(out));
	EXPECT_EQ(RunShell("unzip -t -qq '" + scratch.Path("ours.zip") + "'"), 0);
	// Runs in a new folder, so the extracted files can't be confused with the source tree beside
	// it.
	ASSERT_EQ(RunShell("cd '" + scratch.Root() + "' && mkdir out && cd out && unzip -qq ../ours.zip"), 0);
	EXPECT_EQ(ReadFileBytes(scratch.Path("out/item/deep/a/b/c/d.bin")), files.at("item/deep/a/b/c/d.bin"));
	EXPECT_EQ(ReadFileBytes(scratch.Path("out/text/lines.txt")), "one\r\ntwo\r\n");
}
