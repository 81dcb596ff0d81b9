/*
 * Keeps one set of normalised path keys for whatever an import creates, and clean-up deletes a
 * path only if its key is in that set. Keys come from direct calls (AddCreated, AddMissingFolders)
 * and from comparing two walks of the export trees. Order matters: folders must be asked about
 * before they are made, and the snapshot taken before outputs appear, since first answers stand
 * until Clear.
 */
#include "workshoprunrecord.h"

#include <plinth0/bufferstring.h>
#include <plinth0/pathcase.h>
#include <plinth0/searchpathutils.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

CWorkshopRunRecord& WorkshopRunRecord()
{
	static CWorkshopRunRecord s_Record;
	return s_Record;
}

void CWorkshopRunRecord::Clear()
{
	m_FolderMissing.clear();
	m_Created.clear();
	m_ExportBefore.clear();
	m_bHaveSnapshot = false;
}

std::string CWorkshopRunRecord::Key(const std::string& path)
{
	std::string text = path;
	// Done before fs::path sees the text, because outside Windows a backslash is an ordinary name
	// character. With current folder /w, "Maps\..\Foo\" becomes "/w/foo".
	std::replace(text.begin(), text.end(), '\\', '/');
	fs::path p(text);
	std::error_code error;
	if (p.is_relative())
		p = fs::current_path(error) / p;
	std::string key = p.lexically_normal().generic_string();
	while (key.size() > 1 && key.back() == '/')
		key.pop_back();
	for (char& c : key)
		c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
	return key;
}

void CWorkshopRunRecord::AddCreated(const std::string& path)
{
	m_Created.insert(Key(path));
}

bool CWorkshopRunRecord::WasCreated(const std::string& path) const
{
	return m_Created.count(Key(path)) != 0;
}

bool CWorkshopRunRecord::IsFolderMissing(const std::string& key)
{
	// The false is a placeholder that only a new key replaces, so creating the folder later does
	// not change the answer.
	const auto [known, added] = m_FolderMissing.try_emplace(key, false);
	if (added)
	{
		// Keys are lower case; the disk may hold the folder in any case, which extraction reuses.
		CBufferString resolved;
		known->second = !Plat_ResolvePathCase(key.c_str(), resolved);
	}
	return known->second;
}

bool CWorkshopRunRecord::IsFolderOfPathMissing(const std::string& path)
{
	std::string folder = Key(path);
	const size_t slash = folder.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return false;
	folder.resize(slash);
	return IsFolderMissing(folder);
}

// Climbs from path's folder to the first one that exists. For root /g and path /g/a/b/c.txt it
// asks about /g/a/b, then /g/a, and stops at /g. Only lengths are compared, so path must lie below
// root.
void CWorkshopRunRecord::AddMissingFolders(const std::string& path, const std::string& root)
{
	const std::string rootKey = Key(root);
	std::string folder = Key(path);
	for (;;)
	{
		const size_t slash = folder.rfind('/');
		if (slash == std::string::npos || slash == 0)
			return;
		folder.resize(slash);
		if (folder.size() <= rootKey.size())
			return;
		// A folder recorded before had its own folders recorded with it.
		const bool known = m_FolderMissing.count(folder) != 0;
		// IsFolderOfPathMissing may have looked a folder up without recording it, so a known
		// folder ends the climb only if m_Created holds it too.
		if (!IsFolderMissing(folder) || (known && m_Created.count(folder)))
			return;
		m_Created.insert(folder);
	}
}

void CWorkshopRunRecord::WalkExportTrees(std::unordered_set<std::string>& out) const
{
	CUtlVector<CUtlString> roots;
	GetSearchPathList(roots, false, "EXPORT_GAME");
	GetSearchPathList(roots, false, "EXPORT_CONTENT");
	for (int i = 0; i < roots.Count(); ++i)
	{
		std::error_code error;
		for (fs::recursive_directory_iterator it(roots[i].Get(), fs::directory_options::skip_permission_denied, error),
		     end;
		     !error && it != end; it.increment(error))
			out.insert(Key(it->path().string()));
	}
}

void CWorkshopRunRecord::SnapshotExportTrees()
{
	m_ExportBefore.clear();
	WalkExportTrees(m_ExportBefore);
	m_bHaveSnapshot = true;
}

void CWorkshopRunRecord::RecordNewExportFiles()
{
	// Against an empty snapshot every old export file would count as created and could be deleted.
	if (!m_bHaveSnapshot)
		return;
	std::unordered_set<std::string> now;
	WalkExportTrees(now);
	for (const std::string& key : now)
	{
		if (!m_ExportBefore.count(key))
			m_Created.insert(key);
	}
}

bool CWorkshopRunRecord::RemoveCreatedBelow(const std::string& folder)
{
	std::error_code error;
	// Paths are gathered first so that nothing is deleted under the running iterator.
	std::vector<fs::path> files;
	std::vector<fs::path> folders;
	for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
	     !error && it != end; it.increment(error))
	{
		if (it->is_directory(error))
			folders.push_back(it->path());
		else
			files.push_back(it->path());
	}
	bool removed = false;
	for (const fs::path& file : files)
	{
		if (WasCreated(file.string()) && fs::remove(file, error))
			removed = true;
	}
	// Deepest first, so a folder's created sub-folders are gone before it is looked at.
	std::sort(folders.begin(), folders.end(),
	          [](const fs::path& a, const fs::path& b) { return a.string().size() > b.string().size(); });
	// The call stands left of || so that it runs even once removed is true.
	for (const fs::path& sub : folders)
		removed = RemoveCreatedEmptyFolder(sub.string()) || removed;
	return RemoveCreatedEmptyFolder(folder) || removed;
}

bool CWorkshopRunRecord::RemoveCreatedEmptyFolder(const std::string& folder)
{
	std::error_code error;
	// A failed query yields false here, so a folder that cannot be read stays.
	if (!WasCreated(folder) || !fs::is_directory(folder, error) || !fs::is_empty(folder, error))
		return false;
	return fs::remove(folder, error);
}
