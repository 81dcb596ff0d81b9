// What one workshop import created on disk. The run adds files to the old trees and may edit and remove again only
// what it created itself; everything that was there before stays as it was.
#pragma once

#include <string>
#include <unordered_set>

class CWorkshopRunRecord
{
public:
	void Clear();
	// Absolute, '/' separators, dot segments resolved, no trailing separator, lower case.
	static std::string Key(const std::string& path);

	void AddCreated(const std::string& path);
	bool WasCreated(const std::string& path) const;
	// Records the folders between root and path's folder that do not exist yet.
	void AddMissingFolders(const std::string& path, const std::string& root);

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

	std::unordered_set<std::string> m_Created;
	std::unordered_set<std::string> m_ExportBefore;
	bool m_bHaveSnapshot = false;
};

CWorkshopRunRecord& WorkshopRunRecord();
