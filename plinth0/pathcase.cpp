#include <plinth0/pathcase.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>

namespace
{
bool Exists(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder equal to name ignoring ASCII case; the smallest in byte order when several are.
bool FindEntry(const std::string& folder, const std::string& name, std::string& found)
{
	DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
	if (!dir)
		return false;
	bool any = false;
	while (const dirent* entry = ::readdir(dir))
	{
		if (Z_stricmp_fast(entry->d_name, name.c_str()) != 0)
			continue;
		if (!any || std::strcmp(entry->d_name, found.c_str()) < 0)
			found = entry->d_name;
		any = true;
	}
	::closedir(dir);
	return any;
}

bool Resolve(const char* path, std::string& out)
{
	std::string given = path ? path : "";
	for (char& c : given)
		if (c == '\\')
			c = '/';
	out = given;
	if (given.empty())
		return false;
	if (Exists(given))
		return true;

	// Walk the components: the folder built so far always exists in its stored case.
	std::string built;
	std::size_t i = 0;
	if (given[0] == '/')
	{
		built = "/";
		while (i < given.size() && given[i] == '/')
			++i;
	}
	bool exists = true;
	while (i < given.size())
	{
		std::size_t j = given.find('/', i);
		if (j == std::string::npos)
			j = given.size();
		const std::string comp = given.substr(i, j - i);
		std::string next = comp;
		if (exists && comp != "." && comp != "..")
		{
			const std::string candidate = built + comp;
			if (!Exists(candidate))
			{
				std::string found;
				if (FindEntry(built, comp, found))
					next = found;
				else
					exists = false;
			}
		}
		built += next;
		if (j < given.size())
			built += '/';
		i = j + 1;
		// Doubled separators add nothing.
		while (i < given.size() && given[i] == '/')
			++i;
	}
	out = built;
	return exists && Exists(built);
}
} // namespace

bool Plat_ResolvePathCase(const char* path, CBufferString& out)
{
	std::string resolved;
	const bool ok = Resolve(path, resolved);
	out.Set(resolved.c_str());
	return ok;
}

bool Plat_ResolvePathCase(const char* path, char* out, int outSize)
{
	std::string resolved;
	const bool ok = Resolve(path, resolved);
	if (!out || outSize <= 0)
		return false;
	if (resolved.size() >= std::size_t(outSize))
	{
		out[0] = 0;
		return false;
	}
	std::memcpy(out, resolved.c_str(), resolved.size() + 1);
	return ok;
}
