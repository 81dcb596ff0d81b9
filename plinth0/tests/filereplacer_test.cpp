// Replacing a file's bytes: a regular or missing file is replaced whole through a temporary beside it; a link or a
// device keeps what it is and is written through; a folder is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <plinth0/filereplacer.h>
#include <testsupport/scratchfolder.h>

namespace
{
bool WriteAll(int fd, const std::string& bytes)
{
	return ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// Writes bytes through a replacer of target and commits; false when any step fails.
bool Replace(const std::string& target, const std::string& bytes)
{
	CFileReplacer replacer(target.c_str());
	const int fd = replacer.OpenForWrite();
	if (fd < 0)
		return false;
	const bool written = WriteAll(fd, bytes);
	::close(fd);
	return written && replacer.Commit();
}

std::vector<std::string> Entries(const std::string& folder)
{
	std::vector<std::string> names;
	if (DIR* dir = ::opendir(folder.c_str()))
	{
		while (const dirent* entry = ::readdir(dir))
			if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
				names.push_back(entry->d_name);
		::closedir(dir);
	}
	std::sort(names.begin(), names.end());
	return names;
}

bool IsLink(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
} // namespace

TEST(FileReplacer, RegularAndMissingFilesAreReplacedWholeAndKeepTheirMode)
{
	testsupport::CScratchFolder scratch("filereplacer");
	const std::string existing = scratch.Write("out/old.txt", "old bytes");
	ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
	struct stat before;
	ASSERT_EQ(::stat(existing.c_str(), &before), 0);

	ASSERT_TRUE(Replace(existing, "new"));
	EXPECT_EQ(scratch.Read("out/old.txt"), "new");
	struct stat after;
	ASSERT_EQ(::stat(existing.c_str(), &after), 0);
	EXPECT_EQ(after.st_mode & 07777, 0640u);
	EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's place";

	ASSERT_TRUE(Replace(scratch.Path("out/fresh.txt"), "fresh"));
	EXPECT_EQ(scratch.Read("out/fresh.txt"), "fresh");
	EXPECT_EQ(Entries(scratch.Path("out")), (std::vector<std::string>{"fresh.txt", "old.txt"})) << "no temporary left";
}

// A link (/dev/stdout is one) or a device was replaced by a plain file when the rename went over it. The test's
// special file is a pipe in its own folder, never one of the system's devices.
TEST(FileReplacer, LinksAndSpecialFilesAreWrittenThroughAndStayWhatTheyAre)
{
	testsupport::CScratchFolder scratch("filereplacer");
	const std::string file = scratch.Write("real.txt", "before");
	const std::string pipe = scratch.Path("pipe");
	ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
	const std::string toFile = scratch.Path("to_file.txt");
	const std::string toPipe = scratch.Path("to_pipe");
	ASSERT_EQ(::symlink(file.c_str(), toFile.c_str()), 0);
	ASSERT_EQ(::symlink(pipe.c_str(), toPipe.c_str()), 0);

	ASSERT_TRUE(Replace(toFile, "through the link"));
	EXPECT_TRUE(IsLink(toFile));
	EXPECT_EQ(scratch.Read("real.txt"), "through the link");

	// Held open for reading and writing, the pipe takes small writes without a reader waiting.
	const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	for (const std::string& target : {pipe, toPipe})
	{
		ASSERT_TRUE(Replace(target, "piped")) << target;
		char got[16] = {};
		EXPECT_EQ(::read(reader, got, sizeof(got)), 5) << target;
		EXPECT_EQ(std::string(got), "piped") << target;
	}
	::close(reader);
	struct stat st;
	ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
	EXPECT_TRUE(IsLink(toPipe));
	EXPECT_EQ(Entries(scratch.Root()), (std::vector<std::string>{"pipe", "real.txt", "to_file.txt", "to_pipe"}));
}

TEST(FileReplacer, FoldersAreRefusedAndAbandonedWritesLeaveTheTargetAsItWas)
{
	testsupport::CScratchFolder scratch("filereplacer");
	scratch.MakeDir("folder");
	const std::string linkToFolder = scratch.Path("link_to_folder");
	ASSERT_EQ(::symlink(scratch.Path("folder").c_str(), linkToFolder.c_str()), 0);
	for (const std::string& target : {scratch.Path("folder"), linkToFolder, std::string()})
	{
		CFileReplacer replacer(target.c_str());
		EXPECT_FALSE(replacer.IsValid()) << target;
		EXPECT_LT(replacer.OpenForWrite(), 0) << target;
		EXPECT_FALSE(replacer.Commit()) << target;
	}

	const std::string kept = scratch.Write("kept.txt", "kept");
	{
		CFileReplacer replacer(kept.c_str());
		ASSERT_TRUE(replacer.IsReplacing());
		const int fd = replacer.OpenForWrite();
		ASSERT_GE(fd, 0);
		EXPECT_TRUE(WriteAll(fd, "half"));
		::close(fd);
		// Destroyed without Commit.
	}
	EXPECT_EQ(scratch.Read("kept.txt"), "kept");
	EXPECT_EQ(Entries(scratch.Root()), (std::vector<std::string>{"folder", "kept.txt", "link_to_folder"}));
}

// The temporary's name is found by the exclusive open itself: names already taken beside the target (left by an
// earlier run of the same process id) are passed over and kept as they were.
TEST(FileReplacer, TakenTemporaryNamesArePassedOverAndKept)
{
	testsupport::CScratchFolder scratch("filereplacer");
	const std::string target = scratch.Write("out/target.txt", "old");
	// The names come from one counter; the one asked for here tells which ones come next.
	unsigned last = 0;
	{
		CFileReplacer probe(target.c_str());
		const std::string temp = probe.WritePath();
		const std::size_t dot = temp.rfind(".tmp");
		const std::size_t start = temp.rfind('.', dot - 1);
		ASSERT_NE(start, std::string::npos) << temp;
		last = unsigned(std::stoul(temp.substr(start + 1, dot - start - 1)));
		ASSERT_EQ(temp, target + ".~" + std::to_string(::getpid()) + "." + std::to_string(last) + ".tmp");
	}
	std::vector<std::string> planted;
	for (unsigned next = last + 1; next <= last + 3; ++next)
	{
		const std::string name = "out/target.txt.~" + std::to_string(::getpid()) + "." + std::to_string(next) + ".tmp";
		scratch.Write(name, "planted");
		planted.push_back(name);
	}
	ASSERT_TRUE(Replace(target, "new"));
	EXPECT_EQ(scratch.Read("out/target.txt"), "new");
	for (const std::string& name : planted)
		EXPECT_EQ(scratch.Read(name, "gone"), "planted") << name;
	EXPECT_EQ(Entries(scratch.Path("out")).size(), 4u) << "the target and the planted names, no temporary left";
}

// A replacer handed the caller's lstat of its target decides as one that looks itself: what it writes through, what
// it replaces and with which mode, and what it refuses.
TEST(FileReplacer, TheCallersLstatLeadsToTheSameDecisions)
{
	testsupport::CScratchFolder scratch("filereplacer");
	const std::string regular = scratch.Write("regular.txt", "old");
	ASSERT_EQ(::chmod(regular.c_str(), 0604), 0);
	const std::string file = scratch.Write("real.txt", "real");
	const std::string toFile = scratch.Path("to_file.txt");
	ASSERT_EQ(::symlink(file.c_str(), toFile.c_str()), 0);
	scratch.MakeDir("folder");
	const std::string folder = scratch.Path("folder");
	for (const std::string& target : {regular, toFile, folder})
	{
		struct stat seen;
		ASSERT_EQ(::lstat(target.c_str(), &seen), 0) << target;
		CFileReplacer looking(target.c_str());
		CFileReplacer told(target.c_str(), &seen);
		EXPECT_EQ(told.IsValid(), looking.IsValid()) << target;
		EXPECT_EQ(told.IsReplacing(), looking.IsReplacing()) << target;
		EXPECT_EQ(told.HadFile(), looking.HadFile()) << target;
		EXPECT_EQ(told.FileMode(), looking.FileMode()) << target;
		looking.Abandon();
	}
	{
		struct stat seen;
		ASSERT_EQ(::lstat(regular.c_str(), &seen), 0);
		CFileReplacer told(regular.c_str(), &seen);
		EXPECT_TRUE(told.HadFile());
		EXPECT_EQ(told.FileMode(), 0604u);
		const int fd = told.OpenForWrite();
		ASSERT_GE(fd, 0);
		EXPECT_TRUE(WriteAll(fd, "new"));
		::close(fd);
		ASSERT_TRUE(told.Commit());
	}
	EXPECT_EQ(scratch.Read("regular.txt"), "new");
	struct stat after;
	ASSERT_EQ(::stat(regular.c_str(), &after), 0);
	EXPECT_EQ(after.st_mode & 07777, 0604u);
	EXPECT_EQ(Entries(scratch.Root()), (std::vector<std::string>{"folder", "real.txt", "regular.txt", "to_file.txt"}));
}
