#include <plinth0/plat_files.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#if __has_include(<plinth0/pathcase.h>)
#include <plinth0/pathcase.h>
#define PLINTH0_HAVE_PATHCASE 1
#endif

namespace
{
// The OS form of a path: '/' separators, and the stored letter case when the exact spelling does not exist.
std::string NativePath(const char* path)
{
	std::string p = path ? path : "";
	for (char& c : p)
		if (c == '\\')
			c = '/';
#ifdef PLINTH0_HAVE_PATHCASE
	struct stat st;
	if (!p.empty() && stat(p.c_str(), &st) != 0)
	{
		char resolved[4096];
		if (Plat_ResolvePathCase(p.c_str(), resolved, sizeof(resolved)))
			p = resolved;
	}
#endif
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
	if (p.empty() || unlink(p.c_str()) != 0)
		return false;
#ifdef PLINTH0_HAVE_PATHCASE
	Plat_PathCaseEntryChanged(p.c_str(), false);
#endif
	return true;
}
