// Open files: a handle is the stdio stream of the file it names.
#include "filesystem_stdio.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <plinth0/pathcase.h>

namespace
{
// Opens files through the path look-up and passes reads, writes and seeks on to stdio. Open turns
// the caller's mode and path into a checked stream, whose pointer is the handle itself, so there
// is no table and no lock here. The handle stays valid until Close, which ends the stream. On a
// "+" stream, C requires a Seek between a read and a following write, or the reverse.
FILE* Stream(FileHandle_t file)
{
	return static_cast<FILE*>(file);
}
} // namespace

FileHandle_t CFileSystemStdio::Open(const char* fileName, const char* mode, uint32 /*flags*/, const char* pathID)
{
	if (!fileName || !mode || !*mode)
		return nullptr;
	// "t" means nothing here; anything but r/w/a/+/b is refused.
	char stdioMode[8];
	int n = 0;
	for (const char* p = mode; *p; ++p)
	{
		if (*p == 't')
			continue;
		// Seven characters fit beside the terminator; "rt+" is kept as "r+", while an eighth kept
		// character fails the open.
		if (!std::strchr("rwab+", *p) || n >= int(sizeof(stdioMode)) - 1)
			return nullptr;
		stdioMode[n++] = *p;
	}
	stdioMode[n] = 0;
	if (stdioMode[0] != 'r' && stdioMode[0] != 'w' && stdioMode[0] != 'a')
		return nullptr;

	std::string path;
	const bool reading = stdioMode[0] == 'r';
	// Writing also tries the existing file first, so "w" truncates the one found in the ID's
	// folders; only a missing name gets a new path. "r+" counts as reading and never creates.
	const bool existed = LocateExisting(fileName, pathID, path);
	if (!existed && (reading || !LocateForWrite(fileName, pathID, path)))
		return nullptr;
	FILE* fp = nullptr;
	if (existed)
		fp = std::fopen(path.c_str(), stdioMode);
	else
	{
		// Must be alive before fopen creates the entry and end after it.
		CPathCaseEntryChange change(path.c_str());
		fp = std::fopen(path.c_str(), stdioMode);
	}
	if (!fp)
		return nullptr;
	// fopen with "r" succeeds on a folder under Linux, so the type is tested on the open stream.
	struct stat st;
	if (::fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode))
	{
		std::fclose(fp);
		return nullptr;
	}
	return fp;
}

void CFileSystemStdio::Close(FileHandle_t file)
{
	if (file)
		std::fclose(Stream(file));
}

int CFileSystemStdio::Read(void* output, int size, FileHandle_t file)
{
	if (!file || !output || size <= 0)
		return 0;
	// Items of one byte make the result a byte count; 0 stands for end of file and error alike.
	return int(std::fread(output, 1, std::size_t(size), Stream(file)));
}

int CFileSystemStdio::Write(const void* input, int size, FileHandle_t file)
{
	if (!file || !input || size <= 0)
		return 0;
	return int(std::fwrite(input, 1, std::size_t(size), Stream(file)));
}

int CFileSystemStdio::FPrintf(FileHandle_t file, const char* fmt, ...)
{
	if (!file || !fmt)
		return -1;
	va_list args;
	va_start(args, fmt);
	const int n = std::vfprintf(Stream(file), fmt, args);
	va_end(args);
	return n;
}

bool CFileSystemStdio::Seek(FileHandle_t file, int64 position, FileSystemSeek_t origin)
{
	if (!file)
		return false;
	// Any other origin counts from the start.
	const int whence = origin == FILESYSTEM_SEEK_CURRENT ? SEEK_CUR
	                   : origin == FILESYSTEM_SEEK_TAIL  ? SEEK_END
	                                                     : SEEK_SET;
	return ::fseeko(Stream(file), off_t(position), whence) == 0;
}

int64 CFileSystemStdio::Tell(FileHandle_t file)
{
	return file ? int64(::ftello(Stream(file))) : -1;
}

int64 CFileSystemStdio::Size(FileHandle_t file)
{
	if (!file)
		return -1;
	// fstat sees only what has reached the descriptor: 10 bytes still buffered for an empty file
	// would give 0.
	std::fflush(Stream(file));
	struct stat st;
	return ::fstat(fileno(Stream(file)), &st) == 0 ? int64(st.st_size) : -1;
}

bool CFileSystemStdio::Flush(FileHandle_t file)
{
	return file && std::fflush(Stream(file)) == 0;
}
