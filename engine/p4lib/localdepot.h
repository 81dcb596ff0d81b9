// The local depot: revisions and opened files of one folder tree, kept in a journal file at its root.
// Not thread-safe on its own; the client object serialises calls.
#pragma once

#include "depotrecordtext.h"

#include <p4lib/ip4.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#define DEPOT_RECORD_FILE_NAME ".depot_local.txt"

struct DepotRevision_t
{
	int m_nRevision = 0;
	int m_nChangelist = 0;
	int m_nAction = depot::REV_ADD;
	int m_nFileType = P4_FILETYPE_TEXT;
};

struct DepotFile_t
{
	std::string m_Path;                       // below the root, stored case
	std::vector<DepotRevision_t> m_Revisions; // increasing revision numbers
	int m_nHaveRevision = 0;
};

struct OpenedFile_t
{
	std::string m_Path;
	int m_nAction = P4_ACTION_NONE;
	int m_nChangelist = 0;
	int m_nFileType = P4_FILETYPE_TEXT;
	bool m_bHasBaseline = false;
	int64 m_nBaselineSize = 0;
	uint64 m_nBaselineHash = 0;
	std::string m_Source;
};

struct PendingChange_t
{
	int m_nNumber = 0;
	std::string m_Description;
};

// What an open reports through the file-opened callback.
struct OpenedNotice_t
{
	const char* m_pAction = nullptr; // null: nothing to report
	std::string m_LocalPath;
};

class CLocalDepot
{
public:
	// Reads <root>/.depot_local.txt; false with error set when the root or its record is unusable.
	bool Load(const char* root, std::string& error);

	const std::string& GetRoot() const { return m_Root; }
	const std::string& GetRecordPath() const { return m_RecordPath; }

	void SetChangelistDescription(const char* description);

	// Each sets error ("" on a plain success) and fills notice on a successful open.
	bool OpenForAdd(const char* path, int fileType, int changelist, std::string& error, OpenedNotice_t& notice);
	bool OpenForEdit(const char* path, int fileType, int changelist, std::string& error, OpenedNotice_t& notice);
	bool OpenForDelete(const char* path, std::string& error, OpenedNotice_t& notice);
	bool OpenForCopy(const char* source, const char* target, std::string& error, OpenedNotice_t& notice);
	bool SetFileType(const char* path, int fileType, int changelist, std::string& error, OpenedNotice_t& notice);
	bool SetCopyOrigin(const char* source, const char* path, std::string& error);
	bool Revert(const char* path, std::string& error);
	int RevertUnchanged(std::string& error);

	int GetFileState(const char* path);
	int GetOpenedAction(const char* path);
	bool IsInDepot(const char* pathAndRevision);
	bool IsDeleted(const char* pathAndRevision);
	bool GetFileInfo(const char* path, P4FileInfo_t& info);
	P4RevisionChangelist_t GetRevisionChangelist(const char* path);
	bool IsInClientView(const char* path);
	bool Sync(const char* spec, const char* changelist, std::string& error);
	P4FileRecordList_t GetFileRecords(const char* path, int fromChangelist, int maxRecords, bool newestFirst);

	// A text that stays valid as long as the module is loaded.
	static const char* Intern(const std::string& text);

private:
	// Path below the root (stored case where the file exists) for a local or depot path; false outside the view.
	bool ToRelative(const char* path, std::string& relative, bool allowRoot = false) const;
	std::string LocalPath(const std::string& relative) const { return m_Root + "/" + relative; }
	static std::string DepotPath(const std::string& relative) { return "//depot/" + relative; }
	static std::string Key(const std::string& relative);

	DepotFile_t* FindFile(const std::string& relative);
	OpenedFile_t* FindOpened(const std::string& relative);
	// Null for none, or when the named revision does not exist.
	const DepotRevision_t* RevisionAt(const DepotFile_t& file, const depot::RevisionSpec_t& spec) const;
	static const DepotRevision_t* HeadRevision(const DepotFile_t& file);
	bool IsLiveAtHead(const std::string& relative);

	// changelist -1: the described pending change (created through the journal when missing), or 0.
	bool ResolveChangelist(int changelist, int& number, std::string& error);
	int SelectedChangelist() const;
	// Appends a statement to the record and applies it; false (state unchanged) when the record cannot be written.
	bool Commit(const std::vector<std::string>& fields, std::string& error);
	// Checks one statement line and, when apply is set, applies it; false with a reason (state unchanged).
	bool ApplyLine(const std::string& line, std::string& reason, bool apply);
	bool WriteCompacted(std::string& error);
	static std::vector<std::string> OpenedFields(const OpenedFile_t& opened);
	bool RecordOpen(OpenedFile_t opened, std::string& error, OpenedNotice_t& notice);

	std::string m_Root; // absolute, '/' separators, no trailing '/'
	std::string m_RecordPath;
	std::map<std::string, DepotFile_t> m_Files; // by lower-cased path
	std::map<std::string, OpenedFile_t> m_Opened;
	std::map<std::string, std::pair<std::string, std::string>> m_Origins; // path, source
	std::vector<PendingChange_t> m_Changes;
	std::string m_Description;
	int m_nHighestChangelist = 0;
	int m_nStatements = 0;
	std::vector<P4FileRecord_t> m_Records;
};

// Size and 64-bit hash of a file's bytes; false when it cannot be read.
bool HashFileContents(const std::string& path, int64& size, uint64& hash);
// True when the first 8 KiB of the file hold a zero byte.
bool FileLooksBinary(const std::string& path);
