// A scriptable revision-control client for unit tests of callers. It keeps a small state per path (state, opened
// action, in-depot and deleted flags, revision, changelist, type), changes it the way the local depot would on
// successful opens and reverts, logs every call as text, and lets a test force results and the error text.
//
//   CFakeP4 fake;
//   fake.SetDepotFile("/mod/a.txt", 3, 120);   // in the depot at revision 3, changelist 120
//   fake.m_bOpenResult = false;                 // every open fails from now on...
//   fake.m_LastError = "x - currently opened for edit";
//   g_pP4 = &fake;
//   ... code under test ...
//   EXPECT_EQ(fake.m_Calls[0], "GetFileState(/mod/a.txt,0,-1)");
#pragma once

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>

#include <map>
#include <string>
#include <vector>

// Answers IP4 calls from the entries in m_Files and from forced results, without a disk, a journal
// or a lock. The opening overrides log the call and go through DoOpen, which applies
// m_bOpenResult, updates the entry and runs the registered callback; queries look the entry up and
// leave it unchanged. Keys are the path text exactly as passed, so "/mod/A.txt" and "/mod/a.txt"
// are two files. IsActive and GetLastError add no line to m_Calls, so calling them does not shift
// the indices a test checks.
class CFakeP4 : public CBaseAppSystem<IP4>
{
public:
	// A default entry (not in the depot, not opened) answers the queries just as a missing one
	// does, so entries that operator[] creates as a side effect do not change later answers.
	struct File_t
	{
		bool m_bInDepot = false;
		bool m_bDeleted = false;
		int m_nOpenedAction = P4_ACTION_NONE;
		int m_nRevision = 0;
		int m_nChangelist = 0;
		int64 m_nFileType = P4_FILETYPE_TEXT;
		std::string m_CopyOrigin;
	};

	// Scripting.
	bool m_bActive = true;
	bool m_bOpenResult = true; // forced result of every open (add, edit, delete, copy, type change)
	bool m_bSyncResult = true;
	bool m_bClientConfigResult = true;
	std::string m_LastError; // answered by GetLastError; opens that succeed leave it as the test set it
	std::map<std::string, File_t> m_Files;

	// Observation.
	std::vector<std::string> m_Calls;
	std::string m_Description;
	bool m_bFirstModeOption = false;
	bool m_bSecondModeOption = false;
	P4FileOpenedCallbackFn m_pCallback = nullptr;
	void* m_pCallbackData = nullptr;

	// Scripting a path again overwrites these four fields but keeps its opened action, type and
	// copy origin. The returned reference reaches the rest, as in SetDepotFile(path).m_nFileType =
	// P4_FILETYPE_BINARY.
	File_t& SetDepotFile(const std::string& path, int revision = 1, int changelist = 1, bool deleted = false)
	{
		File_t& file = m_Files[path];
		file.m_bInDepot = true;
		file.m_bDeleted = deleted;
		file.m_nRevision = revision;
		file.m_nChangelist = changelist;
		return file;
	}

	bool IsActive() override { return m_bActive; }
	void SetFirstModeOption(bool on) override
	{
		Log("SetFirstModeOption", on ? "1" : "0");
		m_bFirstModeOption = on;
	}
	void SetSecondModeOption(bool on) override
	{
		Log("SetSecondModeOption", on ? "1" : "0");
		m_bSecondModeOption = on;
	}
	void SetFileOpenedCallback(P4FileOpenedCallbackFn callback, void* userData) override
	{
		Log("SetFileOpenedCallback");
		m_pCallback = callback;
		m_pCallbackData = userData;
	}
	void SetChangelistDescription(const char* description) override
	{
		Log("SetChangelistDescription", Str(description));
		m_Description = Str(description);
	}

	bool OpenForAdd(const char* path, int fileType, int changelist) override
	{
		Log("OpenForAdd", Str(path), std::to_string(fileType), std::to_string(changelist));
		return DoOpen(path, P4_ACTION_ADD, "add", fileType);
	}
	bool OpenForEdit(const char* path, int fileType, int changelist) override
	{
		Log("OpenForEdit", Str(path), std::to_string(fileType), std::to_string(changelist));
		return DoOpen(path, P4_ACTION_EDIT, "edit", fileType);
	}
	bool OpenForDelete(const char* path) override
	{
		Log("OpenForDelete", Str(path));
		return DoOpen(path, P4_ACTION_DELETE, "delete", 0);
	}
	bool OpenForCopy(const char* source, const char* target) override
	{
		Log("OpenForCopy", Str(source), Str(target));
		// The origin is stored after DoOpen returns, so a forced failure records none, and a
		// callback that runs inside DoOpen still sees the earlier value.
		if (!DoOpen(target, P4_ACTION_INTEGRATE, "integrate", 0))
			return false;
		m_Files[Str(target)].m_CopyOrigin = Str(source);
		return true;
	}
	bool SetFileType(const char* path, int flags, int fileType, int changelist) override
	{
		Log("SetFileType", Str(path), std::to_string(flags), std::to_string(fileType), std::to_string(changelist));
		File_t& file = m_Files[Str(path)];
		// An opened file is retyped in place: its action stays, no callback runs, and type 0 keeps
		// the type. Otherwise the call counts as an open for edit, even for a path the test never
		// put in the depot.
		if (file.m_nOpenedAction != P4_ACTION_NONE)
		{
			if (m_bOpenResult && fileType)
				file.m_nFileType = fileType;
			return m_bOpenResult;
		}
		return DoOpen(path, P4_ACTION_EDIT, "edit", fileType);
	}
	bool SetCopyOrigin(const char* source, const char* path) override
	{
		Log("SetCopyOrigin", Str(source), Str(path));
		m_Files[Str(path)].m_CopyOrigin = Str(source);
		return true;
	}
	bool Revert(const char* path) override
	{
		Log("Revert", Str(path));
		auto it = m_Files.find(Str(path));
		if (it == m_Files.end() || it->second.m_nOpenedAction == P4_ACTION_NONE)
			return false;
		it->second.m_nOpenedAction = P4_ACTION_NONE;
		return true;
	}
	int RevertUnchanged() override
	{
		Log("RevertUnchanged");
		return 0;
	}

	int GetFileState(const char* path, int fileType, int changelist) override
	{
		Log("GetFileState", Str(path), std::to_string(fileType), std::to_string(changelist));
		const File_t* file = Find(path);
		if (!file)
			return P4_FILE_NOT_IN_DEPOT;
		// The opened check comes first, so a file opened for add answers P4_FILE_OPENED though it
		// is not in the depot.
		if (file->m_nOpenedAction != P4_ACTION_NONE)
			return P4_FILE_OPENED;
		return (file->m_bInDepot && !file->m_bDeleted) ? P4_FILE_IN_DEPOT : P4_FILE_NOT_IN_DEPOT;
	}
	int GetOpenedAction(const char* path) override
	{
		Log("GetOpenedAction", Str(path));
		const File_t* file = Find(path);
		return file ? file->m_nOpenedAction : P4_ACTION_NONE;
	}
	// The fake ignores revision suffixes: a scripted file answers the same for every revision.
	bool IsInDepot(const char* pathAndRevision) override
	{
		Log("IsInDepot", Str(pathAndRevision));
		const File_t* file = Find(StripRevision(pathAndRevision).c_str());
		return file && file->m_bInDepot && !file->m_bDeleted;
	}
	bool IsDeleted(const char* pathAndRevision) override
	{
		Log("IsDeleted", Str(pathAndRevision));
		const File_t* file = Find(StripRevision(pathAndRevision).c_str());
		return file && file->m_bInDepot && file->m_bDeleted;
	}
	bool GetFileInfo(const char* path, P4FileInfo_t* info) override
	{
		Log("GetFileInfo", Str(path));
		auto it = m_Files.find(Str(path));
		if (!info || it == m_Files.end() || !it->second.m_bInDepot)
			return false;
		// The caller receives a pointer, so the text is kept in a member; the next successful call
		// replaces it. The key is appended as it stands: "/mod/a.txt" gives "//depot//mod/a.txt".
		m_DepotPathText = "//depot/" + it->first;
		info->m_pDepotPath = m_DepotPathText.c_str();
		info->m_nRevision = it->second.m_nRevision;
		info->m_nHaveChangelist = it->second.m_nChangelist;
		info->m_nFileType = it->second.m_nFileType;
		return true;
	}
	P4RevisionChangelist_t GetRevisionChangelist(const char* path) override
	{
		Log("GetRevisionChangelist", Str(path));
		const File_t* file = Find(path);
		if (!file || !file->m_bInDepot)
			return {0, 0};
		return {file->m_nChangelist, 1};
	}
	bool GetClientConfigForPath(const char* path, CBufferString* clientName, CBufferString* clientRoot) override
	{
		Log("GetClientConfigForPath", Str(path));
		if (m_bClientConfigResult && clientName)
			clientName->Set("fake");
		if (m_bClientConfigResult && clientRoot)
			clientRoot->Set("/");
		return m_bClientConfigResult;
	}
	bool Sync(const char* spec, const char* changelist) override
	{
		Log("Sync", Str(spec), changelist ? changelist : "<head>");
		return m_bSyncResult;
	}
	const char* GetLastError() override { return m_LastError.c_str(); }
	P4FileRecordList_t GetFileRecords(const char* path, int fromChangelist, int maxRecords, bool newestFirst) override
	{
		Log("GetFileRecords", Str(path), std::to_string(fromChangelist), std::to_string(maxRecords),
		    newestFirst ? "1" : "0");
		// Clearing here ends the validity of the list returned by the previous call. At most one
		// record is produced; the changelist limit, the maximum and the order are only logged.
		m_Records.clear();
		const File_t* file = Find(path);
		if (file && file->m_bInDepot)
			m_Records.push_back({"", file->m_nRevision, file->m_nChangelist, "edit", file->m_nFileType});
		return {int32(m_Records.size()), m_Records.empty() ? nullptr : m_Records.data()};
	}
	bool SetLocalDepotRoot(const char* folder) override
	{
		Log("SetLocalDepotRoot", Str(folder));
		return true;
	}

private:
	// Constructing a std::string from a null pointer is undefined, so null becomes "<null>", both
	// in the log and as a key of m_Files.
	static std::string Str(const char* text) { return text ? text : "<null>"; }

	static std::string StripRevision(const char* text)
	{
		std::string path = Str(text);
		// A mark counts as a revision only after the last separator. In "/mod/a.txt#3" the mark is
		// at 10 and the separator at 4, leaving "/mod/a.txt"; in "/mod@2/a.txt" they are at 4 and
		// 6, so the path is kept whole.
		const std::size_t mark = path.find_last_of("@#");
		const std::size_t separator = path.find_last_of("/\\");
		if (mark != std::string::npos && (separator == std::string::npos || mark > separator))
			path.resize(mark);
		return path;
	}

	// The fold over the comma operator appends the arguments from left to right, with a comma
	// before each but the first; no arguments gives text such as "RevertUnchanged()". Callers turn
	// numbers into text beforehand.
	template <typename... Args> void Log(const char* operation, const Args&... args)
	{
		std::string line = std::string(operation) + "(";
		bool first = true;
		((line += (first ? "" : ","), line += std::string(args), first = false), ...);
		m_Calls.push_back(line + ")");
	}

	const File_t* Find(const char* path) const
	{
		auto it = m_Files.find(Str(path));
		return it == m_Files.end() ? nullptr : &it->second;
	}

	bool DoOpen(const char* path, int action, const char* actionName, int fileType)
	{
		// A forced failure leaves before this function touches the entry or runs the callback, and
		// m_LastError stays as the test set it.
		if (!m_bOpenResult)
			return false;
		File_t& file = m_Files[Str(path)];
		file.m_nOpenedAction = action;
		if (fileType)
			file.m_nFileType = fileType;
		// The entry is already updated, so a callback that queries this client sees the file as
		// opened. The paths array is local and ends with the call.
		if (m_pCallback)
		{
			const char* paths[1] = {path};
			m_pCallback(actionName, 1, paths, m_pCallbackData);
		}
		return true;
	}

	std::vector<P4FileRecord_t> m_Records;
	std::string m_DepotPathText;
};
