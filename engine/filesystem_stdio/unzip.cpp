// Unpacking a zip archive into a folder through libminizip.
#include "filesystem_stdio.h"

#include <cstring>
#include <unistd.h>
#include <unzip.h>

#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>

using namespace FileSystemStdio;

namespace
{
// An entry may only name a place below the destination: not absolute, no ".." component, no embedded zero.
bool IsSafeEntryName(const std::string& name)
{
	// Expects the forward slashes CurrentEntryName produces. Refusing empty names also matters to
	// UnzipFile, which later calls back() on the name.
	if (name.empty() || name.find('\0') != std::string::npos || Z_IsAbsolutePath(name.c_str()))
		return false;
	if (name.size() >= 2 && name[1] == ':')
		return false; // a drive letter, with or without a separator after it
	// Compares whole components, so "a/../x" is refused at its second part while "a..b" passes.
	// With <=, the empty part after a trailing slash is visited too, which matches nothing and
	// ends the loop.
	std::size_t start = 0;
	while (start <= name.size())
	{
		std::size_t end = name.find('/', start);
		if (end == std::string::npos)
			end = name.size();
		if (name.compare(start, end - start, "..") == 0)
			return false;
		start = end + 1;
	}
	return true;
}

// Asks twice: first for the name's length, then for the name itself. The extra byte of room takes
// the terminating zero, which falls on the string's own terminator.
bool CurrentEntryName(unzFile zip, std::string& name, unz_file_info64& info)
{
	if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
		return false;
	name.assign(std::size_t(info.size_filename), '\0');
	if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size() + 1), nullptr, 0, nullptr, 0) != UNZ_OK)
		return false;
	// Done here so that the name check and the extraction see the same separators.
	for (char& c : name)
		if (c == '\\')
			c = '/';
	return true;
}

// The context is the archive handle, whose current entry must already be open.
bool FillFromEntry(int fd, void* context)
{
	unzFile zip = static_cast<unzFile>(context);
	char chunk[65536];
	for (;;)
	{
		const int n = unzReadCurrentFile(zip, chunk, sizeof(chunk));
		if (n < 0)
			return false;
		if (n == 0)
			return true;
		for (int done = 0; done < n;)
		{
			// A write may take fewer bytes than offered, so the loop goes on from where it
			// stopped.
			const ssize_t w = ::write(fd, chunk + done, std::size_t(n - done));
			if (w <= 0)
				return false;
			done += int(w);
		}
	}
}
} // namespace

bool CFileSystemStdio::UnzipFile(const char* archive, const char* pathID, const char* destinationFolder)
{
	std::string archivePath;
	if (!LocateExisting(archive, pathID, archivePath) || !destinationFolder || !*destinationFolder)
		return false;
	unzFile zip = unzOpen64(archivePath.c_str());
	if (!zip)
	{
		Warning("UnzipFile: %s is not a readable zip archive\n", archivePath.c_str());
		return false;
	}

	// Every name is checked before anything is written, so a crafted archive leaves no file behind.
	std::string name;
	unz_file_info64 info;
	// From here on a failure only clears this flag, so control still reaches unzClose at the end.
	bool ok = true;
	for (int rc = unzGoToFirstFile(zip); ok && rc == UNZ_OK; rc = unzGoToNextFile(zip))
	{
		if (!CurrentEntryName(zip, name, info))
			ok = false;
		else if (!IsSafeEntryName(name))
		{
			Warning("UnzipFile: refusing entry \"%s\" of %s\n", name.c_str(), archivePath.c_str());
			ok = false;
		}
	}
	// Comes after the name check, so a refused archive does not even create the destination
	// folder.
	ok = ok && CreateDirHierarchy(destinationFolder, nullptr);
	std::string destination;
	ok = ok && LocateExisting(destinationFolder, nullptr, destination);

	// The second pass starts over at the first entry; after a failure the end-of-list code stands
	// in and nothing is extracted.
	for (int rc = ok ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE; ok && rc == UNZ_OK; rc = unzGoToNextFile(zip))
	{
		if (!CurrentEntryName(zip, name, info))
		{
			ok = false;
			break;
		}
		const std::string target = destination + "/" + name;
		// A trailing slash marks a folder entry, which has no data to write.
		if (name.back() == '/')
		{
			ok = CreateDirHierarchy(target.c_str(), nullptr);
			continue;
		}
		const std::size_t slash = target.rfind('/');
		std::string where;
		if (!CreateDirHierarchy(target.substr(0, slash).c_str(), nullptr) ||
		    !LocateForWrite(target.c_str(), nullptr, where) || unzOpenCurrentFile(zip) != UNZ_OK)
		{
			ok = false;
			break;
		}
		// The entry is closed even if writing failed, because the close call stands left of the &&
		// below.
		ok = WriteReplacing(where, FillFromEntry, zip);
		// A bad checksum shows here, after the last byte.
		ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
		if (!ok)
			Warning("UnzipFile: could not extract \"%s\" from %s\n", name.c_str(), archivePath.c_str());
	}
	unzClose(zip);
	return ok;
}
