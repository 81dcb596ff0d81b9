#include "filelist.h"

#include "importerlogging.h"

#include <plinth0/filesystem.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>

#include <cstring>

namespace
{
// Joins folder and name with one backslash into a 260-character buffer; a result that does not fit is reported
// rather than cut, since a cut path would name a different file.
bool ComposeBounded(const char* folder, const char* name, char* out, int outSize)
{
	const size_t folderLength = strlen(folder);
	const bool needsSeparator = folderLength > 0 && folder[folderLength - 1] != '\\' && folder[folderLength - 1] != '/';
	const size_t total = folderLength + (needsSeparator ? 1 : 0) + strlen(name);
	if (total + 1 > static_cast<size_t>(outSize))
	{
		Log_Error(LOG_QUARN1IMPORT, "BuildFileList: path too long (over %d characters): %s%s%s\n", outSize - 1,
		          folder, needsSeparator ? "\\" : "", name);
		return false;
	}
	memcpy(out, folder, folderLength);
	size_t at = folderLength;
	if (needsSeparator)
		out[at++] = '\\';
	memcpy(out + at, name, strlen(name) + 1);
	return true;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// The file system's find rule for the last component: '*' any run, '?' one character, ASCII case-blind.
bool MatchesFindPattern(const char* pattern, const char* name)
{
	const char* starPattern = nullptr;
	const char* starName = nullptr;
	while (*name)
	{
		if (*pattern == '*')
		{
			starPattern = ++pattern;
			starName = name;
		}
		else if (*pattern == '?' || (*pattern && LowerAscii(*pattern) == LowerAscii(*name)))
		{
			++pattern;
			++name;
		}
		else if (starPattern)
		{
			pattern = starPattern;
			name = ++starName;
		}
		else
			return false;
	}
	while (*pattern == '*')
		++pattern;
	return *pattern == 0;
}

// Backslashes, no "./" parts, no doubled separators.
void NormalizeListPath(char* path)
{
	Z_FixSlashes(path, '\\');
	char* read = path;
	char* write = path;
	while (*read)
	{
		const bool atComponentStart = (read == path) || read[-1] == '\\';
		if (atComponentStart && read[0] == '.' && read[1] == '\\')
		{
			read += 2;
			continue;
		}
		*write++ = *read++;
	}
	*write = '\0';
	Z_FixDoubleSlashes(path);
}
} // namespace

bool BuildFileList(IFileSystem* fileSystem, const char* folder, const char* pattern, const char* pathID, bool recurse,
                   CUtlVector<CUtlString>& list, CFileCaseCache* scanned)
{
	AddScannedPattern(pattern);
	if (!fileSystem)
		return false;

	// Recursing needs every entry of the folder anyway, so one enumeration of "*" serves both the files (matched
	// here against the pattern) and the sub-folders; without recursion the file system filters.
	char search[MAX_PATH];
	if (!ComposeBounded(folder, recurse ? "*" : pattern, search, sizeof(search)))
		return false;

	// The folder part is normalised once; a plain name after it needs nothing more, as normalising works per
	// component. The length limit stays on the path as composed.
	const size_t folderLength = strlen(folder);
	const bool needsSeparator = folderLength > 0 && folder[folderLength - 1] != '\\' && folder[folderLength - 1] != '/';
	const size_t composedPrefixLength = folderLength + (needsSeparator ? 1 : 0);
	char prefix[MAX_PATH];
	size_t prefixLength = 0;
	if (composedPrefixLength < sizeof(prefix))
	{
		ComposeBounded(folder, "", prefix, sizeof(prefix));
		NormalizeListPath(prefix);
		prefixLength = strlen(prefix);
	}

	// Only a listing of one real folder is complete: a search path merges several.
	CFileCaseCache* handOver = (scanned && recurse && !pathID && prefixLength > 0) ? scanned : nullptr;
	if (handOver)
		handOver->BeginScannedFolder(prefix);

	bool ok = true;
	CUtlVector<CUtlString> subFolders;
	FileFindHandle_t handle = FILESYSTEM_INVALID_FIND_HANDLE;
	for (const char* name = fileSystem->FindFirstEx(search, pathID, &handle); name; name = fileSystem->FindNext(handle))
	{
		if (handOver)
			handOver->AddScannedName(name);
		if (fileSystem->FindIsDirectory(handle))
		{
			if (recurse && strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
				subFolders.AddToTail(CUtlString(name));
			continue;
		}
		if (recurse && !MatchesFindPattern(pattern, name))
			continue;
		const size_t nameLength = strlen(name);
		char path[MAX_PATH];
		if (composedPrefixLength + nameLength + 1 > sizeof(path) || strpbrk(name, "\\/"))
		{
			if (!ComposeBounded(folder, name, path, sizeof(path)))
			{
				ok = false;
				continue;
			}
			NormalizeListPath(path);
			list.AddToTail(CUtlString(path));
			continue;
		}
		memcpy(path, prefix, prefixLength);
		memcpy(path + prefixLength, name, nameLength + 1);
		list.AddToTail(CUtlString(path, int(prefixLength + nameLength)));
	}
	// The enumeration is closed before descending, so the depth of the tree never holds open handles.
	if (handle != FILESYSTEM_INVALID_FIND_HANDLE)
		fileSystem->FindClose(handle);
	if (handOver)
		handOver->EndScannedFolder();

	for (int i = 0; i < subFolders.Count(); ++i)
	{
		char subFolder[MAX_PATH];
		if (!ComposeBounded(folder, subFolders[i].Get(), subFolder, sizeof(subFolder)))
		{
			ok = false;
			continue;
		}
		if (!BuildFileList(fileSystem, subFolder, pattern, pathID, recurse, list, scanned))
			ok = false;
	}
	return ok;
}

bool BuildFileList(const char* folder, const char* pattern, const char* pathID, bool recurse,
                   CUtlVector<CUtlString>& list)
{
	return BuildFileList(g_pFullFileSystem, folder, pattern, pathID, recurse, list);
}

void SplitFileArgument(const char* fileArg, CUtlString& folder, CUtlString& pattern)
{
	const char* name = Z_UnqualifiedFileName(fileArg);
	folder.Set(fileArg, static_cast<int>(name - fileArg));
	pattern.Set(name);
}
