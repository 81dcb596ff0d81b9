// Whole-file operations: queries, reads, atomic writes, copies, renames, removals and folders.
#include "filesystem_stdio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <plinth0/filereplacer.h>
#include <plinth0/logging.h>
#include <plinth0/pathcase.h>
#include <plinth0/utlbuffer.h>

using namespace FileSystemStdio;

namespace
{
bool WriteAll(int fd, const void* data, std::size_t size)
{
	const char* p = static_cast<const char*>(data);
	while (size > 0)
	{
		const ssize_t n = ::write(fd, p, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		p += n;
		size -= std::size_t(n);
	}
	return true;
}

// Bytes read, stopping early only at the end of the file; -1 on an error.
ssize_t ReadAll(int fd, void* data, std::size_t size)
{
	char* p = static_cast<char*>(data);
	std::size_t done = 0;
	while (done < size)
	{
		const ssize_t n = ::read(fd, p + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return -1;
		if (n == 0)
			break;
		done += std::size_t(n);
	}
	return ssize_t(done);
}

bool StatPath(const std::string& path, struct stat& st)
{
	return ::stat(path.c_str(), &st) == 0;
}

// Writable as a read-only mark means it: the process may write, and some write bit is set. Without the second test
// every file would look writable to root.
bool IsWritable(const std::string& path, mode_t mode)
{
	return ::access(path.c_str(), W_OK) == 0 && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}
bool IsWritable(const std::string& path, const struct stat& st)
{
	return IsWritable(path, st.st_mode);
}

std::string RealPath(const std::string& path)
{
	char* real = ::realpath(path.c_str(), nullptr);
	if (!real)
		return std::string();
	std::string out = real;
	std::free(real);
	return out;
}

// The home folders of this process: $HOME and the password database's entry.
bool IsHomeFolder(const std::string& real)
{
	const char* candidates[2] = {std::getenv("HOME"), nullptr};
	if (const passwd* pw = ::getpwuid(::getuid()))
		candidates[1] = pw->pw_dir;
	for (const char* home : candidates)
	{
		if (home && *home && RealPath(home) == real)
			return true;
	}
	return false;
}

// The look-up's lstat of what it found (st_mode 0: nothing found). A result ending in '/' may have been looked at
// without it, which for a link is another answer: then nothing is known.
const struct stat* FoundEntry(const std::string& path, const struct stat& entry)
{
	if (entry.st_mode == 0 || (!path.empty() && path.back() == '/'))
		return nullptr;
	return &entry;
}

// rmdir, with the case listings of the folder and of its parent brought up to date.
bool RemoveFolder(const std::string& path)
{
	CPathCaseEntryChange change(path.c_str());
	return ::rmdir(path.c_str()) == 0;
}

// mkdir of one folder, its parent's case listing kept up to date.
bool MakeFolder(const std::string& path)
{
	// mkdir only succeeds where there was no entry, and a failed one changes nothing: the entry needs no look.
	CPathCaseEntryChange change(path.c_str(), CPathCaseEntryChange::KnownEntry_t{});
	// Where the parent's stat failed, mkdir fails the same way: the caller makes the parent first.
	if (!change.FolderSeen())
	{
		change.Cancel();
		errno = change.FolderError();
		return false;
	}
	if (::mkdir(path.c_str(), 0777) != 0)
	{
		change.Cancel(); // nothing was made
		return false;
	}
	change.MadeEmptyFolder();
	return true;
}

// mkdir of path and of every missing folder above it; one call when only the last is missing.
bool MakeFolders(std::string path)
{
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	if (path.empty() || path == "/")
		return true;
	if (MakeFolder(path))
		return true;
	if (errno == EEXIST)
		return true;
	const std::size_t slash = path.rfind('/');
	if (errno != ENOENT || slash == std::string::npos || !MakeFolders(path.substr(0, slash == 0 ? 1 : slash)))
		return false;
	return MakeFolder(path) || errno == EEXIST;
}

// Removes a file, or a folder and what it holds; symbolic links are removed, never followed.
bool RemoveTree(const std::string& path)
{
	struct stat st;
	if (::lstat(path.c_str(), &st) != 0)
		return false;
	if (!S_ISDIR(st.st_mode))
	{
		CPathCaseEntryChange change(path.c_str());
		return ::unlink(path.c_str()) == 0;
	}
	DIR* dir = ::opendir(path.c_str());
	if (!dir)
		return false;
	bool ok = true;
	std::vector<std::string> children;
	while (const dirent* entry = ::readdir(dir))
	{
		if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
			children.push_back(path + "/" + entry->d_name);
	}
	::closedir(dir);
	for (const std::string& child : children)
		ok = RemoveTree(child) && ok;
	return RemoveFolder(path) && ok;
}

struct CopySource_t
{
	int m_nFd;
};

bool CopyFromFd(int fd, void* context)
{
	const int source = static_cast<CopySource_t*>(context)->m_nFd;
	char chunk[65536];
	for (;;)
	{
		const ssize_t n = ReadAll(source, chunk, sizeof(chunk));
		if (n < 0)
			return false;
		if (n == 0)
			return true;
		if (!WriteAll(fd, chunk, std::size_t(n)))
			return false;
	}
}

struct BufferSource_t
{
	const void* m_pData;
	std::size_t m_nSize;
};

bool CopyFromMemory(int fd, void* context)
{
	const BufferSource_t* source = static_cast<BufferSource_t*>(context);
	return source->m_nSize == 0 || WriteAll(fd, source->m_pData, source->m_nSize);
}
} // namespace

namespace FileSystemStdio
{
bool WriteReplacing(const std::string& target, bool (*fill)(int fd, void* context), void* context,
                    const struct stat* targetLstat)
{
	// The replacer's look at the target tells a regular file that is marked read-only.
	CFileReplacer replacer(target.c_str(), targetLstat);
	if (replacer.HadFile() && !IsWritable(target, mode_t(replacer.FileMode())))
	{
		replacer.Abandon();
		return false;
	}
	const int fd = replacer.OpenForWrite();
	if (fd < 0)
		return false;
	bool ok = fill(fd, context);
	ok = ::close(fd) == 0 && ok;
	return ok && replacer.Commit();
}
} // namespace FileSystemStdio

bool CFileSystemStdio::FileExists(const char* fileName, const char* pathID)
{
	std::string path;
	return LocateExisting(fileName, pathID, path);
}

bool CFileSystemStdio::IsDirectory(const char* fileName, const char* pathID)
{
	std::string path;
	struct stat st;
	return LocateAndStat(fileName, pathID, path, st) && S_ISDIR(st.st_mode);
}

bool CFileSystemStdio::IsFileWritable(const char* fileName, const char* pathID)
{
	std::string path;
	struct stat st;
	return LocateAndStat(fileName, pathID, path, st) && IsWritable(path, st);
}

bool CFileSystemStdio::SetFileWritable(const char* fileName, bool writable, const char* pathID)
{
	std::string path;
	struct stat st;
	if (!LocateAndStat(fileName, pathID, path, st))
		return false;
	const mode_t mode = writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
	return ::chmod(path.c_str(), mode & 07777) == 0;
}

uint32 CFileSystemStdio::GetFileTime(const char* fileName, const char* pathID)
{
	std::string path;
	struct stat st;
	if (!LocateAndStat(fileName, pathID, path, st))
		return 0;
	return uint32(st.st_mtime);
}

bool CFileSystemStdio::ReadFile(const char* fileName, const char* pathID, CUtlBuffer& buffer, int maxBytes,
                                int startingByte, void* /*allocator*/)
{
	const int fd = OpenExisting(fileName, pathID);
	if (fd < 0)
		return false;
	struct stat st;
	bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && startingByte >= 0 && startingByte <= st.st_size;
	int64 count = ok ? int64(st.st_size) - startingByte : 0;
	if (maxBytes > 0 && count > maxBytes)
		count = maxBytes;
	// Buffer positions are 32-bit.
	if (ok && int64(buffer.TellPut()) + count > 0x7FFFFFFE)
		ok = false;
	if (ok && startingByte > 0)
		ok = ::lseek(fd, startingByte, SEEK_SET) == startingByte;
	const bool wasOverflowing = (buffer.GetError() & CUtlBuffer::PUT_OVERFLOW) != 0;
	char chunk[65536];
	while (ok && count > 0)
	{
		const std::size_t want = count < int64(sizeof(chunk)) ? std::size_t(count) : sizeof(chunk);
		const ssize_t got = ReadAll(fd, chunk, want);
		if (got != ssize_t(want))
			ok = false; // the file shrank or failed under us
		else
		{
			buffer.Put(chunk, int(got));
			count -= got;
		}
	}
	::close(fd);
	return ok && (wasOverflowing || !(buffer.GetError() & CUtlBuffer::PUT_OVERFLOW));
}

bool CFileSystemStdio::WriteFile(const char* fileName, const char* pathID, CUtlBuffer& buffer)
{
	std::string path;
	struct stat entry;
	entry.st_mode = 0;
	if (!LocateForWrite(fileName, pathID, path, &entry))
		return false;
	BufferSource_t source{buffer.Base(), std::size_t(buffer.TellMaxPut() > 0 ? buffer.TellMaxPut() : 0)};
	if (!source.m_pData)
		source.m_nSize = 0;
	return WriteReplacing(path, CopyFromMemory, &source, FoundEntry(path, entry));
}

bool CFileSystemStdio::CopyFile(const char* source, const char* sourcePathID, const char* target,
                                const char* targetPathID)
{
	std::string from, to;
	struct stat entry;
	entry.st_mode = 0;
	if (!LocateExisting(source, sourcePathID, from) || !LocateForWrite(target, targetPathID, to, &entry))
		return false;
	const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat st;
	bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
	CopySource_t copy{fd};
	ok = ok && WriteReplacing(to, CopyFromFd, &copy, FoundEntry(to, entry));
	::close(fd);
	return ok;
}

bool CFileSystemStdio::RenameFile(const char* oldPath, const char* newPath, const char* pathID)
{
	std::string from, to;
	if (!LocateExisting(oldPath, pathID, from) || !LocateForWrite(newPath, pathID, to))
		return false;
	CPathCaseEntryChange change(from.c_str(), to.c_str());
	return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CFileSystemStdio::RemoveFile(const char* fileName, const char* pathID)
{
	std::string path;
	struct stat st;
	if (!LocateExisting(fileName, pathID, path) || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
		return false;
	CPathCaseEntryChange change(path.c_str());
	return ::unlink(path.c_str()) == 0;
}

bool CFileSystemStdio::CreateDirHierarchy(const char* folder, const char* pathID)
{
	std::string path;
	struct stat st;
	st.st_mode = 0;
	if (!LocateForWrite(folder, pathID, path, &st))
		return false;
	// A folder the look-up found (no link: its lstat) is one for stat as well.
	if (S_ISDIR(st.st_mode))
		return true;
	// Where the look-up found nothing, making the folder tells a path that has come to exist since (EEXIST), and the
	// stat after it says what it is.
	if (st.st_mode != 0 && StatPath(path, st))
		return S_ISDIR(st.st_mode);
	// The existing leading folders are already in their stored case.
	return MakeFolders(path) && StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool CFileSystemStdio::RemoveDirectory(const char* folder, const char* pathID)
{
	std::string path;
	return LocateExisting(folder, pathID, path) && RemoveFolder(path);
}

bool CFileSystemStdio::RemoveDirectoryTree(const char* folder, const char* pathID, bool recursive)
{
	const std::string clean = CleanPath(folder);
	if (clean.empty() || clean == "/")
	{
		Warning("RemoveDirectoryTree: refusing to remove \"%s\"\n", folder ? folder : "");
		return false;
	}
	std::string path;
	if (!LocateExisting(folder, pathID, path))
		return false;
	const std::string real = RealPath(path);
	if (real.empty() || real == "/" || IsHomeFolder(real))
	{
		Warning("RemoveDirectoryTree: refusing to remove \"%s\"\n", path.c_str());
		return false;
	}
	struct stat st;
	if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return false;
	if (!recursive)
		return RemoveFolder(path);
	return RemoveTree(path);
}
