// Whole-file operations, handles and folders on a scratch tree.
#include "fs_test_env.h"

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>

using fstest::FileSystemTest;
using fstest::PathExists;
using fstest::ReadAllText;

namespace
{
// Takes the bytes from the base up to the furthest put, so anything put before a read shows up in
// front of the file's bytes. The length is passed, so a zero byte does not end the text.
std::string BufferText(const CUtlBuffer& buffer)
{
	return std::string(static_cast<const char*>(buffer.Base()), std::size_t(buffer.TellMaxPut()));
}

// Sorted, because readdir gives names in no set order and the tests compare whole lists. Names
// that start with a dot are left out, "." and ".." among them. A folder that does not open gives
// an empty list.
std::vector<std::string> FolderEntries(const std::string& folder)
{
	std::vector<std::string> names;
	if (DIR* dir = ::opendir(folder.c_str()))
	{
		while (const dirent* entry = ::readdir(dir))
			if (entry->d_name[0] != '.')
				names.push_back(entry->d_name);
		::closedir(dir);
	}
	std::sort(names.begin(), names.end());
	return names;
}

// Files larger than the limit fail to write (EFBIG) while this lives.
struct FileSizeLimit
{
	explicit FileSizeLimit(rlim_t bytes)
	{
		// Writing past the limit raises SIGXFSZ, whose default action ends the process. It has to
		// be ignored before the limit drops, so that the write call returns an error instead.
		m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
		::getrlimit(RLIMIT_FSIZE, &m_Old);
		rlimit limit = m_Old;
		// Only the soft limit is lowered. The hard one stays as it was, so the destructor can
		// raise the soft limit again without extra rights.
		limit.rlim_cur = bytes;
		::setrlimit(RLIMIT_FSIZE, &limit);
	}
	// Undoes the constructor in reverse: the old limit comes back first, and only then can SIGXFSZ
	// act as before. Both settings belong to the whole process, so an object of this type should
	// live no longer than the write it is meant to fail.
	~FileSizeLimit()
	{
		::setrlimit(RLIMIT_FSIZE, &m_Old);
		std::signal(SIGXFSZ, m_OldHandler);
	}
	rlimit m_Old{};
	void (*m_OldHandler)(int) = nullptr;
};
} // namespace

TEST_F(FileSystemTest, ReadFileAppendsTheRequestedRange)
{
	MakeFile("data/Numbers.bin", "0123456789");
	struct Case
	{
		int maxBytes;
		int start;
		bool ok;
		const char* expected;
	};
	// A maxBytes of 0 means no cap. Starting exactly at the end (10 of 10 bytes) succeeds with
	// nothing read, while one past it (11) fails. A cap beyond the end is cut to what is left:
	// from 8 with a cap of 100 come the two bytes "89".
	const Case cases[] = {
	    {0, 0, true, "0123456789"}, {4, 0, true, "0123"}, {0, 6, true, "6789"}, {3, 2, true, "234"},
	    {100, 8, true, "89"},       {0, 10, true, ""},    {0, 11, false, ""},
	};
	for (const Case& c : cases)
	{
		CUtlBuffer buffer;
		buffer.Put(">", 1); // the file's bytes come after what is there
		// Asked with another case and a backslash, so each range also goes through the case-blind
		// look-up of data/Numbers.bin.
		const bool ok = m_pFs->ReadFile(P("DATA\\numbers.BIN").c_str(), nullptr, buffer, c.maxBytes, c.start);
		EXPECT_EQ(ok, c.ok) << c.maxBytes << "," << c.start;
		if (c.ok)
		{
			EXPECT_EQ(BufferText(buffer), std::string(">") + c.expected) << c.maxBytes << "," << c.start;
		}
	}
	CUtlBuffer none;
	EXPECT_FALSE(m_pFs->ReadFile(P("data/missing.bin").c_str(), nullptr, none));
	EXPECT_FALSE(m_pFs->ReadFile(P("data").c_str(), nullptr, none));
}

// A read opens the file a look-up finds: the spelling asked for where it is there so, another spelling of it in an
// earlier folder of the ID before the asked spelling in a later one, and nothing through a link to nowhere.
TEST_F(FileSystemTest, ReadFileReadsWhatTheLookUpFinds)
{
	MakeFile("first/Maps/Town.txt", "first, stored spelling");
	MakeFile("second/maps/town.txt", "second, spelt as asked");
	MakeFile("second/maps/only.txt", "only in the second");
	MakeFile("R/Plain.txt", "plain");
	MakeDir("R/Folder");
	ASSERT_EQ(::symlink(P("R/Plain.txt").c_str(), P("R/ToPlain").c_str()), 0);
	ASSERT_EQ(::symlink(P("R/nowhere").c_str(), P("R/Dangling").c_str()), 0);
	AddPath(P("first"), "READ_ID");
	AddPath(P("second"), "READ_ID");
	struct Case_t
	{
		std::string m_Asked;
		const char* m_pID;
		const char* m_pBytes; // null: the read fails
	};
	// In the first two rows the folder added first wins, even though the second folder holds
	// exactly the spelling "maps/town.txt". An absolute name is found with or without an ID. A
	// slash after a file's name asks for a folder, so "R/Plain.txt/" fails.
	const Case_t cases[] = {
	    {"maps/town.txt", "READ_ID", "first, stored spelling"},
	    {"MAPS\\Town.txt", "READ_ID", "first, stored spelling"},
	    {"maps/only.txt", "READ_ID", "only in the second"},
	    {"maps/none.txt", "READ_ID", nullptr},
	    {"maps/town.txt", "NO_SUCH_ID", nullptr},
	    {P("R/Plain.txt"), nullptr, "plain"},
	    {P("r/plain.TXT"), nullptr, "plain"},
	    {P("R//./Plain.txt"), "READ_ID", "plain"},
	    {P("r/toplain"), nullptr, "plain"},
	    {P("R/Dangling"), nullptr, nullptr},
	    {P("R/Folder"), nullptr, nullptr},
	    {P("R/Plain.txt/"), nullptr, nullptr},
	};
	for (const Case_t& c : cases)
	{
		CUtlBuffer buffer;
		const bool ok = m_pFs->ReadFile(c.m_Asked.c_str(), c.m_pID, buffer);
		EXPECT_EQ(ok, c.m_pBytes != nullptr) << c.m_Asked;
		// The pointer is tested as well as the result: if a read that should fail succeeds,
		// comparing a string with null would crash instead of reporting the mismatch above.
		if (ok && c.m_pBytes)
		{
			EXPECT_EQ(BufferText(buffer), c.m_pBytes) << c.m_Asked;
		}
	}
}

TEST_F(FileSystemTest, WriteFileHoldsExactlyTheBufferAndKeepsNoTemporary)
{
	MakeFile("out/Report.txt", "old old old old");
	CUtlBuffer buffer;
	buffer.Put("new", 3);
	// The name differs from the stored one only in case, so the existing file is replaced and
	// keeps its stored spelling. Three bytes take the place of fifteen, which would show a tail
	// left over from the old text.
	ASSERT_TRUE(m_pFs->WriteFile(P("OUT/report.txt").c_str(), nullptr, buffer));
	EXPECT_EQ(ReadAllText(P("out/Report.txt")), "new");
	// A single entry rules out both a second file spelt "report.txt" and a leftover temporary with
	// an ordinary name.
	EXPECT_EQ(FolderEntries(P("out")), std::vector<std::string>{"Report.txt"});

	// A new file keeps the case it was given; parent folders are not created.
	CUtlBuffer empty;
	ASSERT_TRUE(m_pFs->WriteFile(P("out/Empty.TXT").c_str(), nullptr, empty));
	EXPECT_EQ(ReadAllText(P("out/Empty.TXT")), "");
	EXPECT_FALSE(m_pFs->WriteFile(P("out/sub/new.txt").c_str(), nullptr, buffer));
	EXPECT_FALSE(PathExists(P("out/sub")));
}

TEST_F(FileSystemTest, FailedWriteLeavesTheOldFile)
{
	MakeFile("out/keep.txt", "previous contents");
	CUtlBuffer big;
	const std::string payload(200000, 'z');
	big.Put(payload.data(), int(payload.size()));
	bool ok;
	{
		// The inner scope lifts the limit before the checks run. 200000 bytes against a limit of
		// 65536 cannot be written in full, so the write must fail with some of the data possibly
		// already on disk.
		FileSizeLimit limit(65536);
		ok = m_pFs->WriteFile(P("out/keep.txt").c_str(), nullptr, big);
	}
	EXPECT_FALSE(ok);
	EXPECT_EQ(ReadAllText(P("out/keep.txt")), "previous contents");
	EXPECT_EQ(FolderEntries(P("out")), std::vector<std::string>{"keep.txt"});

	// A file marked read-only is not replaced either, not even for root.
	ASSERT_TRUE(m_pFs->SetFileWritable(P("out/keep.txt").c_str(), false));
	EXPECT_FALSE(m_pFs->IsFileWritable(P("out/keep.txt").c_str()));
	CUtlBuffer small;
	small.Put("x", 1);
	EXPECT_FALSE(m_pFs->WriteFile(P("out/keep.txt").c_str(), nullptr, small));
	EXPECT_EQ(ReadAllText(P("out/keep.txt")), "previous contents");
	// The same small write that was just refused goes through once the mark is lifted, which shows
	// that the mark alone stopped it.
	ASSERT_TRUE(m_pFs->SetFileWritable(P("out/keep.txt").c_str(), true));
	EXPECT_TRUE(m_pFs->IsFileWritable(P("out/keep.txt").c_str()));
	EXPECT_TRUE(m_pFs->WriteFile(P("out/keep.txt").c_str(), nullptr, small));
	EXPECT_EQ(ReadAllText(P("out/keep.txt")), "x");
}

// Both folders exist and neither holds the file, so only the order of the AddPath calls decides
// where it lands. An ID without folders gives a write nowhere to go, and it fails.
TEST_F(FileSystemTest, WriteThroughAnIdGoesToItsFirstFolder)
{
	MakeDir("export/first");
	MakeDir("export/second");
	AddPath(P("export/first"), "EXPORT_T");
	AddPath(P("export/second"), "EXPORT_T");
	CUtlBuffer buffer;
	buffer.Put("abc", 3);
	ASSERT_TRUE(m_pFs->WriteFile("new.txt", "EXPORT_T", buffer));
	EXPECT_EQ(ReadAllText(P("export/first/new.txt")), "abc");
	EXPECT_FALSE(PathExists(P("export/second/new.txt")));
	EXPECT_FALSE(m_pFs->WriteFile("new.txt", "NO_SUCH_ID", buffer));
}

TEST_F(FileSystemTest, CopyRenameAndRemove)
{
	MakeFile("src/A.txt", "alpha");
	MakeFile("dst/b.txt", "a much longer previous text");
	// The source is shorter than what it replaces, 5 bytes over 27, so the exact comparison below
	// fails if the old text is not cut off. The target is found case-blind and keeps the name
	// b.txt.
	ASSERT_TRUE(m_pFs->CopyFile(P("SRC/a.txt").c_str(), nullptr, P("dst/B.TXT").c_str(), nullptr));
	EXPECT_EQ(ReadAllText(P("dst/b.txt")), "alpha");
	EXPECT_EQ(ReadAllText(P("src/A.txt")), "alpha");
	// A missing source must be noticed before a target appears: a failed copy leaves neither an
	// empty c.txt nor another new entry in the folder.
	EXPECT_FALSE(m_pFs->CopyFile(P("src/none.txt").c_str(), nullptr, P("dst/c.txt").c_str(), nullptr));
	EXPECT_FALSE(PathExists(P("dst/c.txt")));
	EXPECT_EQ(FolderEntries(P("dst")), std::vector<std::string>{"b.txt"});

	ASSERT_TRUE(m_pFs->RenameFile(P("dst/b.txt").c_str(), P("dst/Renamed.txt").c_str()));
	EXPECT_FALSE(PathExists(P("dst/b.txt")));
	EXPECT_EQ(ReadAllText(P("dst/Renamed.txt")), "alpha");

	EXPECT_TRUE(m_pFs->RemoveFile(P("DST/renamed.txt").c_str()));
	EXPECT_FALSE(PathExists(P("dst/Renamed.txt")));
	EXPECT_FALSE(m_pFs->RemoveFile(P("dst/Renamed.txt").c_str()));
	EXPECT_FALSE(m_pFs->RemoveFile(P("src").c_str())); // a folder is not a file
}

TEST_F(FileSystemTest, DirectoryHierarchyReusesFoldersInAnyCase)
{
	MakeDir("Models/Props");
	// The levels that exist are matched in any case and reused, here Models and Props. Only "new"
	// and "deeper" are made, spelt as given. Otherwise a second "models" tree would grow beside
	// the first.
	ASSERT_TRUE(m_pFs->CreateDirHierarchy(P("models\\props/new/deeper").c_str()));
	EXPECT_TRUE(PathExists(P("Models/Props/new/deeper")));
	EXPECT_FALSE(PathExists(P("models")));
	EXPECT_TRUE(m_pFs->CreateDirHierarchy(P("Models/Props").c_str())); // already there

	MakeFile("Models/Props/new/file.txt", "x");
	EXPECT_FALSE(m_pFs->RemoveDirectory(P("models/props/new").c_str())); // not empty
	EXPECT_TRUE(m_pFs->RemoveDirectory(P("models/props/new/deeper").c_str()));
	EXPECT_FALSE(PathExists(P("Models/Props/new/deeper")));
}

TEST_F(FileSystemTest, RemoveDirectoryTreeRemovesEverythingBelowButNotThroughLinks)
{
	MakeFile("keep/precious.txt", "x");
	MakeFile("doomed/a/b/c.txt", "x");
	MakeFile("doomed/d.txt", "x");
	// The link points to a folder outside the doomed tree. Removal has to delete the link itself;
	// following it would empty "keep".
	ASSERT_EQ(::symlink(P("keep").c_str(), P("doomed/link").c_str()), 0);
	ASSERT_TRUE(m_pFs->RemoveDirectoryTree(P("Doomed").c_str()));
	EXPECT_FALSE(PathExists(P("doomed")));
	EXPECT_EQ(ReadAllText(P("keep/precious.txt")), "x");
	EXPECT_FALSE(m_pFs->RemoveDirectoryTree(P("doomed").c_str()));
}

TEST_F(FileSystemTest, RemoveDirectoryTreeRefusesRootEmptyAndHome)
{
	MakeFile("home/user/file.txt", "x");
	const char* oldHome = std::getenv("HOME");
	// Copied before setenv, which may overwrite or free the text getenv pointed to. The pointer
	// itself is used later only to tell an unset HOME from an empty one.
	const std::string savedHome = oldHome ? oldHome : "";
	::setenv("HOME", P("home/user").c_str(), 1);
	fstest::WarningCapture warnings;
	// Home is compared by the folder it names, not by its spelling: a trailing "/." is refused
	// too. Two backslashes count as separators and so name the root, as does "/..", since the root
	// is its own parent.
	EXPECT_FALSE(m_pFs->RemoveDirectoryTree(P("home/user").c_str()));
	EXPECT_FALSE(m_pFs->RemoveDirectoryTree(P("home/user/.").c_str()));
	EXPECT_FALSE(m_pFs->RemoveDirectoryTree(""));
	EXPECT_FALSE(m_pFs->RemoveDirectoryTree("/"));
	EXPECT_FALSE(m_pFs->RemoveDirectoryTree("\\\\"));
	EXPECT_FALSE(m_pFs->RemoveDirectoryTree("/.."));
	// HOME is put back before the remaining checks, since the variable is shared by the whole
	// process and later tests would see the scratch folder.
	if (oldHome)
		::setenv("HOME", savedHome.c_str(), 1);
	else
		::unsetenv("HOME");
	EXPECT_TRUE(PathExists(P("home/user/file.txt")));
	EXPECT_NE(warnings.m_Text.find("RemoveDirectoryTree: refusing"), std::string::npos);
}

TEST_F(FileSystemTest, HandlesReadWriteSeekAndSize)
{
	FileHandle_t out = m_pFs->Open(P("h/log.txt").c_str(), "wb");
	EXPECT_EQ(out, nullptr); // the folder is missing
	MakeDir("h");
	out = m_pFs->Open(P("h/log.txt").c_str(), "wt");
	ASSERT_NE(out, nullptr);
	EXPECT_EQ(m_pFs->Write("hello ", 6, out), 6);
	// Returns the count of characters written: "42-x" is 4, which after the 6 of "hello " puts
	// both position and size at 10. The size is right while the handle is still open, before
	// Close.
	EXPECT_EQ(m_pFs->FPrintf(out, "%d-%s", 42, "x"), 4);
	EXPECT_EQ(m_pFs->Tell(out), 10);
	EXPECT_EQ(m_pFs->Size(out), 10);
	m_pFs->Close(out);

	FileHandle_t append = m_pFs->Open(P("H/LOG.txt").c_str(), "a");
	ASSERT_NE(append, nullptr);
	EXPECT_EQ(m_pFs->Write("!", 1, append), 1);
	m_pFs->Close(append);
	EXPECT_EQ(ReadAllText(P("h/log.txt")), "hello 42-x!");

	FileHandle_t in = m_pFs->Open(P("h/LOG.TXT").c_str(), "rb");
	ASSERT_NE(in, nullptr);
	EXPECT_EQ(m_pFs->Size(in), 11);
	char text[16] = {};
	// Offset 6 skips "hello ", so two bytes give "42". The array starts zeroed, and that is what
	// ends the string for the comparison.
	EXPECT_TRUE(m_pFs->Seek(in, 6, FILESYSTEM_SEEK_HEAD));
	EXPECT_EQ(m_pFs->Read(text, 2, in), 2);
	EXPECT_STREQ(text, "42");
	// One back from the end of 11 bytes is offset 10, the "!" that was appended.
	EXPECT_TRUE(m_pFs->Seek(in, -1, FILESYSTEM_SEEK_TAIL));
	EXPECT_EQ(m_pFs->Read(text, 16, in), 1); // short: the end of the file
	EXPECT_EQ(text[0], '!');
	EXPECT_TRUE(m_pFs->Seek(in, 0, FILESYSTEM_SEEK_HEAD));
	// Counted from the current position: 0 from the seek before plus 3 gives 3.
	EXPECT_TRUE(m_pFs->Seek(in, 3, FILESYSTEM_SEEK_CURRENT));
	EXPECT_EQ(m_pFs->Tell(in), 3);
	m_pFs->Close(in);

	EXPECT_EQ(m_pFs->Open(P("h/none.txt").c_str(), "rb"), nullptr);
	EXPECT_EQ(m_pFs->Open(P("h").c_str(), "rb"), nullptr); // a folder
	EXPECT_EQ(m_pFs->Open(P("h/log.txt").c_str(), "x"), nullptr);
}

TEST_F(FileSystemTest, FileTimeAndWritableMark)
{
	MakeFile("t/stamp.txt", "x");
	// The first entry is the access time, the second the modification time. They differ so that a
	// mix-up of the two would show.
	struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
	ASSERT_EQ(::utimensat(AT_FDCWD, P("t/stamp.txt").c_str(), times, 0), 0);
	EXPECT_EQ(m_pFs->GetFileTime(P("T/Stamp.txt").c_str()), 1234567890u);
	EXPECT_EQ(m_pFs->GetFileTime(P("t/none.txt").c_str()), 0u);

	ASSERT_TRUE(m_pFs->SetFileWritable(P("t/stamp.txt").c_str(), false));
	struct stat st;
	ASSERT_EQ(::stat(P("t/stamp.txt").c_str(), &st), 0);
	// Read-only clears the write bits of owner, group and others, not the owner's alone.
	EXPECT_EQ(st.st_mode & 0222, 0u);
	ASSERT_TRUE(m_pFs->SetFileWritable(P("t/stamp.txt").c_str(), true));
	ASSERT_EQ(::stat(P("t/stamp.txt").c_str(), &st), 0);
	// Marking it writable again gives back only the owner's write bit: 0644, with group and others
	// still limited to reading.
	EXPECT_EQ(st.st_mode & 0777, 0644u & 0777u);
	EXPECT_FALSE(m_pFs->SetFileWritable(P("t/none.txt").c_str(), true));
}

// Each missing folder of a hierarchy is made below the one above it; below a file nothing is made.
TEST_F(FileSystemTest, DirectoryHierarchyMakesEveryMissingLevelAndNothingBelowAFile)
{
	ASSERT_TRUE(m_pFs->CreateDirHierarchy(P("a/b/c/d").c_str()));
	EXPECT_TRUE(PathExists(P("a/b/c/d")));
	// "A/B" is matched to the existing a/b, so only the last level, "e", is made.
	EXPECT_TRUE(m_pFs->CreateDirHierarchy(P("A/B/c/d/e").c_str()));
	EXPECT_TRUE(PathExists(P("a/b/c/d/e")));
	EXPECT_FALSE(PathExists(P("A")));

	MakeFile("a/file.txt", "x");
	EXPECT_FALSE(m_pFs->CreateDirHierarchy(P("a/file.txt/sub/deeper").c_str()));
	// An existing file is not success, unlike an existing folder: the caller asked for a folder by
	// that name.
	EXPECT_FALSE(m_pFs->CreateDirHierarchy(P("a/file.txt").c_str()));
	EXPECT_FALSE(PathExists(P("a/file.txt/sub")));
	EXPECT_EQ(m_pFs->CreateDirHierarchy(P("a/b/c/d/e").c_str()), true) << "made once, there after";
}

// The queries that stat what they find answer for what a path names after links, in any case: a file, a folder,
// a link to either and a dangling link.
TEST_F(FileSystemTest, QueriesAnswerForWhatLinksName)
{
	MakeFile("Q/File.txt", "x");
	MakeDir("Q/Folder");
	ASSERT_EQ(::symlink(P("Q/File.txt").c_str(), P("Q/ToFile").c_str()), 0);
	ASSERT_EQ(::symlink(P("Q/Folder").c_str(), P("Q/ToFolder").c_str()), 0);
	ASSERT_EQ(::symlink(P("Q/nowhere").c_str(), P("Q/Dangling").c_str()), 0);
	ASSERT_EQ(::chmod(P("Q/File.txt").c_str(), 0444), 0);
	struct Case_t
	{
		const char* m_pAsked;
		const char* m_pStored; // null: names nothing after links
	};
	const Case_t cases[] = {{"q/file.TXT", "Q/File.txt"}, {"Q/Folder", "Q/Folder"},   {"q/tofile", "Q/ToFile"},
	                        {"Q/ToFolder", "Q/ToFolder"}, {"q/dangling", nullptr},    {"Q/missing", nullptr}};
	for (const Case_t& c : cases)
	{
		const std::string asked = P(c.m_pAsked);
		struct stat truth;
		// The expected answers come from the system's own stat on the stored spelling. With a null
		// spelling stat is not called and truth stays unset, so the checks below read it only
		// behind "there".
		const bool there = c.m_pStored && ::stat(P(c.m_pStored).c_str(), &truth) == 0;
		ASSERT_EQ(there, c.m_pStored != nullptr) << c.m_pAsked;
		EXPECT_EQ(m_pFs->IsDirectory(asked.c_str()), there && S_ISDIR(truth.st_mode)) << c.m_pAsked;
		EXPECT_EQ(m_pFs->GetFileTime(asked.c_str()), there ? uint32(truth.st_mtime) : 0u) << c.m_pAsked;
		// Both the mode bits and access count. For root, access grants writing even to a 0444
		// file, so the bits are what make the answer false there.
		EXPECT_EQ(m_pFs->IsFileWritable(asked.c_str()), there && (truth.st_mode & 0222) != 0 &&
		                                                    ::access(P(c.m_pStored).c_str(), W_OK) == 0)
		    << c.m_pAsked;
	}
	// Through the link the file itself is marked writable, the link stays a link.
	ASSERT_TRUE(m_pFs->SetFileWritable(P("q/tofile").c_str(), true));
	struct stat after;
	ASSERT_EQ(::stat(P("Q/File.txt").c_str(), &after), 0);
	EXPECT_NE(after.st_mode & S_IWUSR, 0u);
	// lstat looks at the link itself, where the stat above followed it to the file.
	ASSERT_EQ(::lstat(P("Q/ToFile").c_str(), &after), 0);
	EXPECT_TRUE(S_ISLNK(after.st_mode));
	EXPECT_FALSE(m_pFs->SetFileWritable(P("q/dangling").c_str(), true));
}
