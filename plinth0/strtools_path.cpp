/*
 * Takes path strings apart, normalizes and compares them as plain text, without touching the file
 * system. The pathtext helpers find the root and the last component, remove dot components and
 * match one path against another; the Z_ functions add null checks and buffer handling on top.
 * Edits are either made in place or built in a std::string and copied out with truncation.
 */
#include <plinth0/strtools_path.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "pathtext.h"

namespace pathtext
{
std::size_t RootLength(const char* path)
{
	if (!path || !path[0])
		return 0;
	// "C:/x" has a root of 3, while "C:x" is relative to the drive and has a root of 2. For "//x"
	// both separators count.
	if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
		return IsSep(path[2]) ? 3 : 2;
	std::size_t n = 0;
	while (IsSep(path[n]))
		++n;
	return n;
}

void FixSlashes(std::string& path, char sep)
{
	for (char& c : path)
		if (IsSep(c))
			c = sep;
}

// Rebuilds the path from its root and a stack of components. On a false return the path is
// unchanged, since the result is swapped in at the end.
bool RemoveDots(std::string& path, char sep, bool lenient)
{
	const std::size_t rootLen = RootLength(path.c_str());
	std::string root = path.substr(0, rootLen);
	if (rootLen > 0 && IsSep(root.back()))
	{
		// One separator for the root, whatever the input doubled.
		while (!root.empty() && IsSep(root.back()))
			root.pop_back();
		root += sep;
	}
	const bool hasRoot = !root.empty() && IsSep(root.back());

	std::vector<std::string> comps;
	bool trailing = false;
	std::size_t i = rootLen;
	// The <= gives a path ending in a separator one more, empty component, which records that the
	// ending separator must survive: "a/b/" stays "a/b/".
	while (i <= path.size())
	{
		std::size_t j = i;
		while (j < path.size() && !IsSep(path[j]))
			++j;
		const bool last = j >= path.size();
		std::string comp = path.substr(i, j - i);
		if (comp.empty() || comp == ".")
		{
			if (last)
				trailing = true;
		}
		else if (comp == "..")
		{
			// A ".." removes the component before it, unless that is itself a kept "..". With
			// nothing to remove, strict mode fails; lenient mode drops it below a root ("/../a"
			// gives "/a") and keeps it in a relative path ("../a").
			if (!comps.empty() && comps.back() != "..")
				comps.pop_back();
			else if (!lenient)
				return false;
			else if (!hasRoot)
				comps.push_back(comp);
			if (last)
				trailing = true;
		}
		else
		{
			comps.push_back(comp);
			trailing = false;
		}
		i = j + 1;
	}
	std::string out = root;
	for (std::size_t k = 0; k < comps.size(); ++k)
	{
		if (k)
			out += sep;
		out += comps[k];
	}
	if (trailing && !comps.empty())
		out += sep;
	path.swap(out);
	return true;
}

static bool IsAbsolute(const char* p)
{
	if (IsSep(p[0]))
		return true;
	return std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && IsSep(p[2]);
}

// Returns the offset in path of what follows root, or -1 if root is no leading part of it. Case
// and repeated separators are ignored: "/a/b" against "/A//b/c" gives 6, the position of "c".
long MatchRoot(const char* root, const char* path)
{
	if (!root || !path)
		return -1;
	if (IsSep(root[0]) != IsSep(path[0]))
		return -1;
	const char* r = root;
	const char* p = path;
	for (;;)
	{
		while (IsSep(*r))
			++r;
		while (IsSep(*p))
			++p;
		if (!*r)
			return static_cast<long>(p - path);
		while (*r && !IsSep(*r))
		{
			if (!*p || IsSep(*p))
				return -1;
			if (std::tolower(static_cast<unsigned char>(*r)) != std::tolower(static_cast<unsigned char>(*p)))
				return -1;
			++r;
			++p;
		}
		// The component must end in both paths together, otherwise "/a" would match "/ab".
		if (*p && !IsSep(*p))
			return -1;
	}
}

std::size_t LastComponent(const char* path)
{
	// From the end: the file-name and extension queries run over every path of a scan, and the name is short.
	std::size_t start = std::strlen(path);
	while (start > 0 && !IsSep(path[start - 1]))
		--start;
	// A drive prefix "x:" is not part of the file name.
	if (start == 0 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
		start = 2;
	return start;
}

std::size_t ExtensionDot(const char* path)
{
	const std::size_t start = LastComponent(path);
	// Searching from the last component on keeps a dot in a folder name out: "a.b/c" has no
	// extension. For ".cfg" the dot at 0 counts, giving "cfg".
	const char* dot = std::strrchr(path + start, '.');
	return dot ? static_cast<std::size_t>(dot - path) : std::string::npos;
}
} // namespace pathtext

using namespace pathtext;

static bool CopyOut(const std::string& text, char* out, int size)
{
	if (!out || size <= 0)
		return false;
	// Text that does not fit is cut to size - 1 characters and still terminated; the false return
	// tells the caller.
	const std::size_t n = text.size() < std::size_t(size) ? text.size() : std::size_t(size) - 1;
	std::memcpy(out, text.data(), n);
	out[n] = 0;
	return n == text.size();
}

const char* Z_GetFileExtension(const char* path)
{
	if (!path)
		return nullptr;
	const std::size_t dot = ExtensionDot(path);
	return dot == std::string::npos ? nullptr : path + dot + 1;
}

const char* Z_GetFileExtensionSafe(const char* path)
{
	const char* ext = Z_GetFileExtension(path);
	return ext ? ext : "";
}

bool _Z_ExtractFileExtension(const char* path, char* out, int size)
{
	return CopyOut(Z_GetFileExtensionSafe(path), out, size);
}

bool _Z_ExtractFilePath(const char* path, char* out, int size)
{
	if (!path)
		return CopyOut("", out, size);
	// The folder part keeps its ending separator: "a/b.txt" gives "a/".
	return CopyOut(std::string(path, LastComponent(path)), out, size);
}

const char* Z_UnqualifiedFileName(const char* path)
{
	return path ? path + LastComponent(path) : nullptr;
}

void Z_StripFilename(char* path)
{
	if (!path)
		return;
	std::size_t cut = LastComponent(path);
	const std::size_t rootLen = RootLength(path);
	// Drop the separator(s) before the last component, but never the root itself.
	while (cut > rootLen && IsSep(path[cut - 1]))
		--cut;
	if (cut < rootLen)
		cut = rootLen;
	path[cut] = 0;
}

bool _Z_ComposeFileName(const char* folder, const char* file, char* out, int size, char sep)
{
	std::string text = folder ? folder : "";
	const char* f = file ? file : "";
	// Leading separators of the file are dropped, so "/x" joined to "a" gives "a/x" with '/' as
	// separator.
	while (IsSep(*f))
		++f;
	if (!text.empty() && !IsSep(text.back()))
		text += sep;
	text += f;
	return CopyOut(text, out, size);
}

bool _Z_FixupPathName(char* out, int size, const char* in, char sep)
{
	std::string text = in ? in : "";
	FixSlashes(text, sep);
	// Lenient mode has no failing path, so the result needs no check.
	RemoveDots(text, sep, true);
	return CopyOut(text, out, size);
}

void Z_FixSlashes(char* path, char sep)
{
	if (!path)
		return;
	for (char* p = path; *p; ++p)
		if (IsSep(*p))
			*p = sep;
}

void Z_FixDoubleSlashes(char* path)
{
	if (!path)
		return;
	char* w = path;
	// Compacts in place; the write position cannot pass the read position. The first separator of
	// a run is the one kept.
	for (const char* r = path; *r; ++r)
	{
		if (IsSep(*r) && w > path && IsSep(w[-1]))
			continue;
		*w++ = *r;
	}
	*w = 0;
}

void Z_FixupPathSpaceToUnderscore(char* path)
{
	Z_FixupPathCharToUnderscore(path, ' ');
}

void Z_FixupPathCharToUnderscore(char* path, char ch)
{
	if (!path)
		return;
	for (char* p = path; *p; ++p)
		if (*p == ch)
			*p = '_';
}

// Strict: a ".." with nothing left to remove returns false and leaves the buffer as it was.
bool Z_RemoveDotSlashes(char* path, char sep)
{
	if (!path)
		return false;
	std::string text = path;
	if (!RemoveDots(text, sep, false))
		return false;
	// The result is never longer than the input.
	std::memcpy(path, text.c_str(), text.size() + 1);
	return true;
}

bool Z_IsAbsolutePath(const char* path)
{
	return path && IsAbsolute(path);
}

bool Z_PathContainsPath(const char* root, const char* path)
{
	// An empty root is refused here because MatchRoot would accept it for any relative path.
	if (!root || !root[0] || !path)
		return false;
	return MatchRoot(root, path) >= 0;
}

bool Z_PathsMatch(const char* a, const char* b)
{
	if (!a || !b)
		return a == b;
	const long off = MatchRoot(a, b);
	// Matching must consume b entirely. Ending separators are skipped on both sides, so "/a/" and
	// "/a" match.
	return off >= 0 && b[off] == 0;
}
