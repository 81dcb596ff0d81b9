/*
 * Handles names as plain text, where '/' and '\' both count as separators, and turns them into
 * paths the importer can look up, read or write. CollapseBelowRoot is the gate for names from old
 * files: it takes a joined name and yields one that stays below its start. FindOnPath then
 * resolves such a name to a full path for ReadWholeFile, and ExportPath gives the place to write
 * to. ReadSettingsPairs splits text that has already been loaded and touches no file.
 */
#include "particlepaths.h"

#include <quarn1importlib/particlematerials.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_path.h>
#include <plinth0/utlbuffer.h>

#include <cctype>
#include <cstring>

namespace particlepaths
{
std::string Lower(std::string text)
{
	// The cast matters: std::tolower is undefined for a negative char, which bytes above 127 are
	// where char is signed.
	for (char& c : text)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return text;
}

std::string WithSeparators(std::string text, char sep)
{
	for (char& c : text)
		if (c == '/' || c == '\\')
			c = sep;
	return text;
}

std::string WithExtension(const std::string& path, const char* extension)
{
	const std::size_t slash = path.find_last_of("/\\");
	const std::size_t dot = path.find_last_of('.');
	// A dot counts only after the last separator: "a.b/c" with "mks" becomes "a.b/c.mks", not
	// "a.mks".
	std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot)
	                                                                                              : path;
	return stem + "." + extension;
}

std::string FolderOf(const std::string& path)
{
	const std::size_t slash = path.find_last_of("/\\");
	return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
	const std::size_t slash = path.find_last_of("/\\");
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name, char sep)
{
	if (folder.empty())
		return name;
	if (name.empty())
		return folder;
	std::string joined = folder;
	if (joined.back() != '/' && joined.back() != '\\')
		joined += sep;
	// Leading separators of name are dropped, so "materials" and "/a.tga" give "materials/a.tga".
	// Callers that must refuse absolute names have to test them before joining.
	std::size_t start = 0;
	while (start < name.size() && (name[start] == '/' || name[start] == '\\'))
		++start;
	joined.append(name, start, std::string::npos);
	return joined;
}

bool CollapseBelowRoot(const std::string& relative, std::string& out)
{
	if (relative.empty() || Z_IsAbsolutePath(relative.c_str()) || relative[0] == '/' || relative[0] == '\\')
		return false;
	std::string text = WithSeparators(relative, '/');
	if (!Z_RemoveDotSlashes(text.data(), '/'))
		return false;
	// The clean-up calls shorten the text in place, so the string's size is set again from the
	// terminator after each one.
	text.resize(std::strlen(text.c_str()));
	Z_FixDoubleSlashes(text.data());
	text.resize(std::strlen(text.c_str()));
	// A ".." still in front after collapsing means the name climbed out: "a/../../b" ends as
	// "../b" and is refused. out is written only on success.
	if (text.empty() || text[0] == '/' || text == ".." || text.compare(0, 3, "../") == 0)
		return false;
	out = text;
	return true;
}

std::string ExportPath(const std::string& relative)
{
	const char* root = GetParticleExportRoot();
	if (!root || !root[0])
		return std::string();
	// Only the part below the root is lower-cased: the root names a folder whose letters matter on this platform, and
	// a lower-cased twin of it would take the files where no game looks.
	return WithSeparators(Join(root, Lower(relative), '/'), '/');
}

bool FindOnPath(const std::string& relative, const char* pathID, std::string& fullPath)
{
	if (!g_pFullFileSystem || relative.empty())
		return false;
	CBufferString full;
	if (!g_pFullFileSystem->RelativePathToFullPath(relative.c_str(), pathID, full) || full.IsEmpty())
		return false;
	fullPath = full.Get();
	return true;
}

bool ReadWholeFile(const std::string& fullPath, CUtlBuffer& buffer, bool text)
{
	if (!g_pFullFileSystem)
		return false;
	if (text)
		buffer.SetBufferType(true, false);
	return g_pFullFileSystem->ReadFile(fullPath.c_str(), nullptr, buffer);
}

namespace
{
const char* SkipBlanks(const char* p)
{
	while (*p == ' ' || *p == '\t')
		++p;
	return p;
}

// A quoted text up to the next quote, else the text up to a blank.
const char* ReadToken(const char* p, std::string& out)
{
	out.clear();
	if (*p == '"')
	{
		++p;
		while (*p && *p != '"')
			out += *p++;
		// A quote that is never closed runs to the end of the line; the pointer then stays on the
		// terminator instead of stepping past it.
		return *p == '"' ? p + 1 : p;
	}
	while (*p && *p != ' ' && *p != '\t')
		out += *p++;
	return p;
}
} // namespace

namespace
{
// Key and value of one line; false for a line without a key. A key without a value sets valueMissing.
bool ReadSettingsLine(std::string text, std::string& key, std::string& value, bool& valueMissing)
{
	valueMissing = false;
	// Comments are cut before the tokens are read, so quotes do not protect '#' or "//" inside a
	// value.
	const std::size_t cut = text.find_first_of("#\n\r");
	if (cut != std::string::npos)
		text.resize(cut);
	const std::size_t comment = text.find("//");
	if (comment != std::string::npos)
		text.resize(comment);
	const char* p = ReadToken(SkipBlanks(text.c_str()), key);
	if (key.empty())
		return false;
	p = SkipBlanks(p);
	// Tested before the value is read, so a quoted empty value still counts as present.
	valueMissing = *p == '\0';
	ReadToken(p, value);
	return true;
}
} // namespace

void ReadSettingsPairs(const char* text, int size, std::vector<std::pair<std::string, std::string>>& pairs)
{
	pairs.clear();
	if (!text || size <= 0)
		return;
	constexpr std::size_t kLineLimit = 2047;
	std::size_t pos = 0;
	const std::size_t length = static_cast<std::size_t>(size);
	while (pos < length)
	{
		// An overlong line is split, not dropped: 3,000 characters without a newline are read as
		// 2,047 and then 953, each parsed as a line of its own.
		std::size_t end = pos;
		while (end < length && end - pos < kLineLimit && text[end] != '\n')
			++end;
		std::string line(text + pos, end - pos);
		pos = (end < length && text[end] == '\n') ? end + 1 : end;
		std::string key, value;
		bool valueMissing = false;
		if (!ReadSettingsLine(std::move(line), key, value, valueMissing))
			continue;
		// Pairs read so far are kept; whatever follows the incomplete line is ignored.
		if (valueMissing)
			return;
		pairs.emplace_back(std::move(key), std::move(value));
	}
}
} // namespace particlepaths
