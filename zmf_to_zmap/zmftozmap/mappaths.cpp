// Where a map file named by map data (an instance's or a skybox reference's "file") comes from and where its
// conversion lands.
#include <zmftozmap/mapimportlists.h>

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstring.h>
#include <quarn1importlib/importsettings.h>

#include <cctype>
#include <string>

namespace
{
constexpr std::size_t kZmfMapPathChars = 259;

// A ".." part would climb out of the maps folder and a drive or a second leading separator names a file elsewhere:
// map data only ever names maps below the old content's maps folder.
bool LeavesMapsFolder(const std::string& path)
{
	return path.find(':') != std::string::npos || (!path.empty() && path[0] == '/') || PathHasParentPart(path.c_str());
}

void ReplaceExtension(std::string& path, const char* extension)
{
	const std::size_t slash = path.rfind('/');
	const std::size_t dot = path.rfind('.');
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		path.erase(dot);
	path += extension;
}
} // namespace

void GetMapFileBaseName(const char* path, CUtlString* out)
{
	std::string name(path ? path : "");
	const std::size_t slash = name.find_last_of("/\\");
	if (slash != std::string::npos)
		name.erase(0, slash + 1);
	const std::size_t dot = name.rfind('.');
	if (dot != std::string::npos)
		name.erase(dot);
	out->Set(name.c_str());
}

bool PathHasParentPart(const char* path)
{
	const char* start = path;
	for (const char* c = path;; ++c)
	{
		if (*c == '/' || *c == '\\' || *c == '\0')
		{
			if (c - start == 2 && start[0] == '.' && start[1] == '.')
				return true;
			if (*c == '\0')
				return false;
			start = c + 1;
		}
	}
}

bool GetConvertedMapPath(const char* oldFile, CUtlString* oldPath, CUtlString* newPath)
{
	oldPath->Set("");
	newPath->Set("");
	std::string path(oldFile ? oldFile : "");
	if (path.size() > kZmfMapPathChars)
		path.resize(kZmfMapPathChars);
	for (char& c : path)
	{
		if (c == '\\')
			c = '/';
	}
	if (!path.empty() && path[0] == '/')
		path.erase(0, 1);
	std::size_t blanks = 0;
	while (blanks < path.size() && std::isspace(static_cast<unsigned char>(path[blanks])))
		++blanks;
	path.erase(0, blanks);
	if (LeavesMapsFolder(path))
		return false;
	if (Z_strnicmp_fast(path.c_str(), "maps/", 5) != 0)
		path.insert(0, "maps/");
	oldPath->Set(path.c_str());

	ReplaceExtension(path, ".zmap");
	for (char& c : path)
		c = Z_ToLowerAscii(c);
	if (IsImportModBrix())
	{
		const std::size_t at = path.find("/instances/");
		if (at != std::string::npos)
			path.replace(at, 11, "/prefabs/");
	}
	newPath->Set(path.c_str());
	return true;
}

bool GetConvertedMapPathForEntity(KeyValues* entity, const char* oldFile, CUtlString* oldPath, CUtlString* newPath)
{
	if (GetConvertedMapPath(oldFile, oldPath, newPath))
		return true;
	const char* className = entity ? entity->GetString("classname", "") : "";
	const char* name = entity ? entity->GetString("targetname", "") : "";
	Warning("Refusing map file \"%s\" of %s \"%s\": it names a file outside the maps folder\n", oldFile ? oldFile : "",
		className, name);
	return false;
}
