#include <plinth0/searchpathutils.h>

#include <cstring>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/modpath.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

namespace
{
// directory + '\' + name; an empty directory means the name alone (never the root folder).
void JoinUnder(CBufferString& out, const char* directory, const char* name)
{
	if (directory && *directory)
	{
		out.Set(directory);
		out.AppendChar('\\');
		out.Append(name);
	}
	else
		out.Set(name);
}

bool IsDotEntry(const char* name)
{
	return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}
} // namespace

void GetSearchPathList(CUtlVector<CUtlString>& out, bool includePackFiles, const char* pathID)
{
	if (!g_pFullFileSystem)
		return;
	CBufferString text;
	if (!g_pFullFileSystem->GetSearchPath(pathID, includePackFiles, &text, -1))
		return;
	const char* p = text.Get();
	while (*p)
	{
		const char* end = std::strchr(p, ';');
		if (!end)
		{
			out.AddToTail(CUtlString(p));
			break;
		}
		out.AddToTail(CUtlString(p, int(end - p)));
		p = end + 1;
	}
}

void FindMatchingPaths(const char* directory, const char* pattern, const char* pathID, bool recurse, int32 kind,
                       CUtlVector<CUtlString>& out)
{
	if (!g_pFullFileSystem || !pattern)
		return;
	const bool wantDirectories = kind == FIND_MATCH_DIRECTORIES;
	CBufferStringN<260> wildcard;
	CBufferStringN<260> path;
	JoinUnder(wildcard, directory, pattern);
	FileFindHandle_t handle = FILESYSTEM_INVALID_FIND_HANDLE;
	for (const char* name = g_pFullFileSystem->FindFirstEx(wildcard.Get(), pathID, &handle); name;
	     name = g_pFullFileSystem->FindNext(handle))
	{
		if (g_pFullFileSystem->FindIsDirectory(handle) != wantDirectories)
			continue;
		JoinUnder(path, directory, name);
		path.FixupPathName('\\');
		out.AddToTail(CUtlString(path.Get()));
	}
	g_pFullFileSystem->FindClose(handle);

	if (!recurse)
		return;
	// Names are copied before recursing: the find handle's text is reused by nested finds.
	CUtlVector<CUtlString> subfolders;
	JoinUnder(wildcard, directory, "*");
	handle = FILESYSTEM_INVALID_FIND_HANDLE;
	for (const char* name = g_pFullFileSystem->FindFirstEx(wildcard.Get(), pathID, &handle); name;
	     name = g_pFullFileSystem->FindNext(handle))
	{
		if (g_pFullFileSystem->FindIsDirectory(handle) && !IsDotEntry(name))
			subfolders.AddToTail(CUtlString(name));
	}
	g_pFullFileSystem->FindClose(handle);
	for (int i = 0; i < subfolders.Count(); ++i)
	{
		JoinUnder(path, directory, subfolders[i].Get());
		FindMatchingPaths(path.Get(), pattern, pathID, recurse, kind, out);
	}
}

void FindFilesBySpec(const char* spec, const char* pathID, bool recurse, CUtlVector<CUtlString>& out)
{
	if (!spec)
		return;
	const char* name = Z_UnqualifiedFileName(spec);
	CBufferStringN<260> directory;
	if (name > spec)
	{
		// Without the separator before the name; a bare drive ("c:*.txt") has none, and its colon stays.
		int length = int(name - spec);
		if (spec[length - 1] == '/' || spec[length - 1] == '\\')
			--length;
		directory.Set(spec, length);
	}
	FindMatchingPaths(directory.Get(), name, pathID, recurse, FIND_MATCH_FILES, out);
}

bool ResolveAbsolutePath(const char* path, const char* pathID, CBufferString& out)
{
	out.Clear();
	if (!path)
		return false;
	if (Z_IsAbsolutePath(path))
	{
		out.Set(path);
		out.FixSlashes('\\');
		return out.RemoveDotSlashes('\\');
	}
	if (!g_pFullFileSystem)
		return false;
	if (g_pFullFileSystem->RelativePathToFullPath(path, pathID, out) && Z_IsAbsolutePath(out.Get()))
		return true;
	out.Clear();
	CBufferString current;
	if (!g_pFullFileSystem->GetCurrentDirectory(current))
		return false;
	out.Set(current.Get());
	out.AppendChar('\\');
	out.Append(path);
	if (!out.RemoveDotSlashes('\\'))
	{
		out.Clear();
		return false;
	}
	return true;
}

bool FindSearchPathContaining(const char* fullPath, const char* pathID, CBufferString* rootOut, CBufferString* modOut,
                              CBufferString* relativeOut)
{
	// Cleared here as well: with no folder to try, SplitPathUnderRoot never clears them.
	if (rootOut)
		rootOut->Clear();
	if (modOut)
		modOut->Clear();
	if (relativeOut)
		relativeOut->Clear();
	CUtlVector<CUtlString> roots;
	GetSearchPathList(roots, false, pathID);
	for (int i = 0; i < roots.Count(); ++i)
	{
		if (!SplitPathUnderRoot(fullPath, roots[i].Get(), modOut, relativeOut))
			continue;
		if (rootOut)
		{
			rootOut->Set(roots[i].Get());
			rootOut->FixSlashes('/');
		}
		return true;
	}
	return false;
}

bool PackFileExists(const char* path)
{
	if (!path || !*path || !_Z_strEndsWith(path, ".zpk", false))
		return false;
	CBufferStringN<260> name(path);
	if (!_Z_strEndsWith(path, "_dir.zpk", false))
	{
		name.SetLength(name.Length() - 4);
		name.Append("_dir.zpk");
	}
	return g_pFullFileSystem && g_pFullFileSystem->FileExists(name.Get(), nullptr);
}
