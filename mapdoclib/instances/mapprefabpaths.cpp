// Path and name texts of prefabs.
#include <mapdoclib/instances/mapprefabpaths.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_text.h>

#include <string>

namespace
{
// Brings prefab map paths to one spelling with forward slashes, and derives from them the stored
// path, the target map's name and the prefix put before entity names. MakeStoredPrefabMapPath
// chains two steps, first making the path content-relative, then trimming it;
// IsLoadablePrefabMapPath only judges a path and changes nothing. The functions share no state,
// and a null path reads as an empty one.
bool IsPathBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string ForwardSlashes(const char* path)
{
	std::string text = path ? path : "";
	for (char& c : text)
	{
		if (c == '\\')
			c = '/';
	}
	return text;
}
} // namespace

CUtlString NormalizePrefabMapPath(const char* path)
{
	std::string text = ForwardSlashes(path);
	size_t begin = text.find_first_not_of('/');
	// Both an empty path and one made of slashes alone end here.
	if (begin == std::string::npos)
		return CUtlString("");
	text.erase(0, begin);
	begin = 0;
	while (begin < text.size() && IsPathBlank(text[begin]))
		++begin;
	size_t end = text.size();
	while (end > begin && IsPathBlank(text[end - 1]))
		--end;
	return CUtlString(text.substr(begin, end - begin).c_str());
}

CUtlString MakePrefabMapPathContentRelative(const char* path)
{
	if (!path)
		return CUtlString("");
	CBufferString relative;
	// A path the content tree cannot express is kept as given: a failed conversion leaves no text to use.
	const bool converted = g_pFullFileSystem && g_pFullFileSystem->FullPathToRelativePathEx(path, "CONTENT", relative);
	return CUtlString(ForwardSlashes(converted && relative.Get() ? relative.Get() : path).c_str());
}

CUtlString MakeStoredPrefabMapPath(const char* path)
{
	return NormalizePrefabMapPath(MakePrefabMapPathContentRelative(path).Get());
}

bool IsLoadablePrefabMapPath(const char* relativePath)
{
	const std::string text = ForwardSlashes(relativePath);
	if (text.empty() || text[0] == '/')
		return false;
	if (text.size() >= 2 && text[1] == ':')
		return false;
	size_t start = 0;
	// The bound is inclusive so that an empty last part is still visited; start then becomes size
	// + 1 and the loop ends. "maps/../x" fails at its second part, while "maps/..x" passes because
	// only a whole part equal to ".." counts.
	while (start <= text.size())
	{
		size_t slash = text.find('/', start);
		if (slash == std::string::npos)
			slash = text.size();
		if (text.compare(start, slash - start, "..") == 0 && slash - start == 2)
			return false;
		start = slash + 1;
	}
	return true;
}

const char* GetPrefabMapFileName(const char* path)
{
	if (!path)
		return "";
	const char* name = path;
	for (const char* c = path; *c; ++c)
	{
		if (*c == '/' || *c == '\\')
			name = c + 1;
	}
	return name;
}

CUtlString MakePrefabTargetMapName(const char* path)
{
	std::string text = ForwardSlashes(path);
	if (Z_strnicmp_fast(text.c_str(), "maps/", 5) == 0)
		text.erase(0, 5);
	else if (Z_strnicmp_fast(text.c_str(), "/maps/", 6) == 0)
		text.erase(0, 6);
	const size_t slash = text.rfind('/');
	const size_t dot = text.rfind('.');
	// A dot counts as an extension only after the last slash: "maps/a.b/c" becomes "a.b/c", and
	// "maps/a/b.vmap" becomes "a/b".
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		text.erase(dot);
	return CUtlString(text.c_str());
}

CUtlString MakePrefabFixupPrefix(const char* handedDown, bool fixupEntityNames, bool useTargetNameAsPrefix,
	const char* targetName, const int* idPath, int idCount)
{
	const char* inherited = handedDown ? handedDown : "";
	if (!fixupEntityNames)
		return CUtlString(inherited);
	// The target name replaces the inherited prefix, whereas an ID extends it: with "a_" handed
	// down, target name "door" gives "door_", and ID path {4, 7} gives "a_7_".
	if (useTargetNameAsPrefix && targetName && *targetName)
		return CUtlString((std::string(targetName) + "_").c_str());
	if (idCount <= 0 || !idPath)
		return CUtlString(inherited);
	return CUtlString((std::string(inherited) + std::to_string(idPath[idCount - 1]) + "_").c_str());
}
