#include <quarn1importlib/displaypath.h>

#include <plinth0/pathcase.h>
#include <plinth0/strtools_path.h>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
std::string LowerAscii(std::string text)
{
	for (char& c : text)
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	return text;
}

// One folder as shown: its path in stored case and, when it exists and was not spelt as stored, the names of its
// entries. Listings and progress lines name thousands of files of a few folders, so a folder is resolved once and a
// file costs at most a lookup, never a walk of the file system.
struct ShownFolder_t
{
	std::string m_Given;    // '/' separators, no trailing one ("" for the root)
	std::string m_Resolved; // the same in stored case as far as it exists
	bool m_bExists = false;
	bool m_bListed = false;
	std::unordered_set<std::string> m_Names;
	std::unordered_map<std::string, std::string> m_ByLowerName; // the smallest stored name in byte order

	void List()
	{
		m_Names.clear();
		m_ByLowerName.clear();
		m_bListed = true;
		DIR* dir = opendir(m_Resolved.empty() ? "/" : m_Resolved.c_str());
		if (!dir)
			return;
		while (const dirent* entry = readdir(dir))
		{
			const std::string name(entry->d_name);
			m_Names.insert(name);
			auto [it, inserted] = m_ByLowerName.emplace(LowerAscii(name), name);
			if (!inserted && name < it->second)
				it->second = name;
		}
		closedir(dir);
	}

	// A name the listing does not know: a file made since, spelt as given (remembered, so the folder need not be
	// listed again), or spelt otherwise (the folder is listed again), or no file at all (null).
	const std::string* FindNew(const std::string& name)
	{
		struct stat st;
		if (lstat((m_Resolved + "/" + name).c_str(), &st) == 0)
		{
			m_ByLowerName.emplace(LowerAscii(name), name);
			return &*m_Names.insert(name).first;
		}
		List();
		return Find(name);
	}

	// The entry's name as stored; null when the folder holds no such entry.
	const std::string* Find(const std::string& name)
	{
		if (!m_bListed)
			List();
		if (auto exact = m_Names.find(name); exact != m_Names.end())
			return &*exact;
		if (auto blind = m_ByLowerName.find(LowerAscii(name)); blind != m_ByLowerName.end())
			return &blind->second;
		return nullptr;
	}
};

// A few folders per thread, the latest first.
class CShownFolders
{
public:
	ShownFolder_t& Get(const std::string& folder)
	{
		for (size_t i = 0; i < m_Folders.size(); ++i)
		{
			if (m_Folders[i].m_Given != folder)
				continue;
			if (i > 0)
				std::rotate(m_Folders.begin(), m_Folders.begin() + long(i), m_Folders.begin() + long(i) + 1);
			return m_Folders.front();
		}
		if (m_Folders.size() == kMaxFolders)
			m_Folders.pop_back();
		ShownFolder_t shown;
		shown.m_Given = folder;
		CBufferString resolved;
		shown.m_bExists = Plat_ResolvePathCase(folder.empty() ? "/" : folder.c_str(), resolved);
		shown.m_Resolved = resolved.Get();
		while (!shown.m_Resolved.empty() && shown.m_Resolved.back() == '/')
			shown.m_Resolved.pop_back();
		m_Folders.insert(m_Folders.begin(), std::move(shown));
		return m_Folders.front();
	}

	// Scratch text for the folder part of the path being shown, kept to reuse its storage.
	std::string m_Folder;

private:
	static constexpr size_t kMaxFolders = 16;
	std::vector<ShownFolder_t> m_Folders;
};

thread_local CShownFolders t_ShownFolders;
} // namespace

CDisplayPath::CDisplayPath(const char* path)
{
	if (!path)
		return;
	// A relative path names a file below some search path, and a drive-letter path never exists here: only their
	// separators change.
	if (!Z_IsPathSeparator(path[0]))
	{
		m_Text.Set(path);
		m_Text.FixSlashes('/');
		return;
	}
	// The folder part with '/' separators, doubled ones collapsed, no trailing one.
	const char* name = path;
	for (const char* c = path; *c; ++c)
		if (Z_IsPathSeparator(*c))
			name = c + 1;
	CShownFolders& folders = t_ShownFolders;
	std::string& given = folders.m_Folder;
	given.clear();
	for (const char* c = path; c < name; ++c)
	{
		const char ch = Z_IsPathSeparator(*c) ? '/' : *c;
		if (ch != '/' || given.empty() || given.back() != '/')
			given.push_back(ch);
	}
	if (!given.empty() && given.back() == '/')
		given.pop_back();
	ShownFolder_t& folder = folders.Get(given);

	m_Text.Set(folder.m_Resolved.c_str());
	m_Text.Append("/");
	// A folder spelt as stored holds names spelt as stored too: they come from scans of it. A folder whose spelling
	// was off (the new tree is named in lower case) may hold the file under another spelling as well.
	if (name[0] && folder.m_bExists && folder.m_Resolved != folder.m_Given)
	{
		const std::string wanted(name);
		const std::string* stored = folder.Find(wanted);
		if (!stored)
			stored = folder.FindNew(wanted);
		m_Text.Append(stored ? stored->c_str() : name);
	}
	else
		m_Text.Append(name);
}
