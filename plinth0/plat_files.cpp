#include <plinth0/plat_files.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <plinth0/pathcase.h>

namespace
{
// The OS form of a path: '/' separators, and the stored letter case when the exact spelling does not exist.
std::string NativePath(const char* path)
{
	std::string p = path ? path : "";
	for (char& c : p)
		if (c == '\\')
			c = '/';
	struct stat st;
	if (!p.empty() && stat(p.c_str(), &st) != 0)
	{
		char resolved[4096];
		if (Plat_ResolvePathCase(p.c_str(), resolved, sizeof(resolved)))
			p = resolved;
	}
	return p;
}
} // namespace

bool Plat_FileExists(const char* path)
{
	const std::string p = NativePath(path);
	struct stat st;
	return !p.empty() && stat(p.c_str(), &st) == 0;
}

bool Plat_IsDirectory(const char* path)
{
	const std::string p = NativePath(path);
	struct stat st;
	return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Plat_RemoveFile(const char* path)
{
	const std::string p = NativePath(path);
	if (p.empty())
		return false;
	CPathCaseEntryChange change(p.c_str());
	return unlink(p.c_str()) == 0;
}
