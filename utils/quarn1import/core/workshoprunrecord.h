// What one workshop import created on disk. The run adds files to the old trees and may edit and remove again only
// what it created itself; everything that was there before stays as it was.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

class CWorkshopRunRecord
{
public:
	void Clear();
	// Absolute, '/' separators, dot segments resolved, no trailing separator, lower case.
	static std::string Key(const std::string& path);

	void AddCreated(const std::string& path);
	bool WasCreated(const std::string& path) const;
	// Records the folders between root and path's folder that do not exist yet. Each folder is looked up once: the
	// files of one folder, and the folders below it, ask no more.
	void AddMissingFolders(const std::string& path, const std::string& root);
	// Whether path's folder was missing when first asked (an unpacked item's folders mostly are, so its files need
	// no look-up of their own).
	bool IsFolderOfPathMissing(const std::string& path);

	// Files and folders of the export trees before the import; everything found there later that was not is the
	// run's (converter and compiler outputs).
	void SnapshotExportTrees();
	void RecordNewExportFiles();

	// Removes the run's files below folder, then the run's folders left empty there, deepest first. Returns whether
	// anything was removed.
	bool RemoveCreatedBelow(const std::string& folder);
	// Removes folder when the run created it and it is empty.
	bool RemoveCreatedEmptyFolder(const std::string& folder);

private:
	void WalkExportTrees(std::unordered_set<std::string>& out) const;

	// Folder key -> whether it was missing when first looked up.
	bool IsFolderMissing(const std::string& key);
	std::unordered_map<std::string, bool> m_FolderMissing;
	std::unordered_set<std::string> m_Created;
	std::unordered_set<std::string> m_ExportBefore;
	bool m_bHaveSnapshot = false;
};

CWorkshopRunRecord& WorkshopRunRecord();
