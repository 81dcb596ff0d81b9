#include "filelist.h"

#include "importerlogging.h"

#include <plinth0/filesystem.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>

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
                   CUtlVector<CUtlString>& list)
{
	AddScannedPattern(pattern);
	if (!fileSystem)
		return false;

	char search[MAX_PATH];
	if (!ComposeBounded(folder, pattern, search, sizeof(search)))
		return false;

	bool ok = true;
	FileFindHandle_t handle = FILESYSTEM_INVALID_FIND_HANDLE;
	for (const char* name = fileSystem->FindFirstEx(search, pathID, &handle); name; name = fileSystem->FindNext(handle))
	{
		if (fileSystem->FindIsDirectory(handle))
			continue;
		char path[MAX_PATH];
		if (!ComposeBounded(folder, name, path, sizeof(path)))
		{
			ok = false;
			continue;
		}
		NormalizeListPath(path);
		list.AddToTail(CUtlString(path));
	}
	if (handle != FILESYSTEM_INVALID_FIND_HANDLE)
		fileSystem->FindClose(handle);

	if (!recurse)
		return ok;

	char folderSearch[MAX_PATH];
	if (!ComposeBounded(folder, "*", folderSearch, sizeof(folderSearch)))
		return false;
	CUtlVector<CUtlString> subFolders;
	handle = FILESYSTEM_INVALID_FIND_HANDLE;
	for (const char* name = fileSystem->FindFirstEx(folderSearch, pathID, &handle); name;
	     name = fileSystem->FindNext(handle))
	{
		if (!fileSystem->FindIsDirectory(handle) || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
			continue;
		subFolders.AddToTail(CUtlString(name));
	}
	if (handle != FILESYSTEM_INVALID_FIND_HANDLE)
		fileSystem->FindClose(handle);

	// The enumeration is closed before descending, so the depth of the tree never holds open handles.
	for (int i = 0; i < subFolders.Count(); ++i)
	{
		char subFolder[MAX_PATH];
		if (!ComposeBounded(folder, subFolders[i].Get(), subFolder, sizeof(subFolder)))
		{
			ok = false;
			continue;
		}
		if (!BuildFileList(fileSystem, subFolder, pattern, pathID, recurse, list))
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
