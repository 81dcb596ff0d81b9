// The revision-control client "ZP4003": files opened in a pending changelist, synced and queried.
//
// The module libp4lib.so answers in one of two modes.
//
// Inactive (the default): no depot is configured. IsActive is false, every other operation does nothing and
// answers false, 0 or an empty list, and GetLastError answers "no depot configured". Callers skip every depot step.
//
// Local depot: a folder (the depot root; normally the mod folder, or the folder above a mod's game and content trees
// when both are to be tracked) holding the record file ".depot_local.txt". The module learns the root
//   - from SetLocalDepotRoot (folder), or
//   - when the module is loaded, from the environment variable P4LIB_LOCAL_DEPOT (a folder).
// The root must hold the record file, else the client stays inactive (with a warning naming the file). Every file
// below the root is in the client view; its depot path is "//depot/" + its path below the root with '/' separators.
// Paths are compared case-blind (ASCII), as files named on a case-blind system demand. Arguments may be local paths
// (absolute, or relative to the current folder; '\' and '/') or depot paths ("//depot/..."). The local depot keeps
// no file contents: it records revisions and opened files, and never writes, removes or restores a workspace file.
//
// Record file (text, one statement per line, fields separated by one tab; "\\", "\t", "\n" and "\r" escape those
// characters inside a field; blank lines and lines starting with '#' are ignored; "\r\n" line ends are accepted).
// It is a journal: replayed in order it gives the state, every change the client makes is appended as a statement
// before it takes effect, and a journal that has grown well beyond its live state is rewritten when it is loaded.
//   file    <path> <revision> <changelist> <action> <type>  a submitted revision; revisions of a path increase;
//                                                            action add|edit|delete|branch|integrate; the have
//                                                            revision becomes this one (none for a delete)
//   have    <path> <revision>                                the synced revision, 0 for none
//   change  <number> <description>                           a pending changelist
//   open    <path> <action> <changelist> <type> <size> <hash> <source>
//                                                            an opened file (replaces an earlier entry): action
//                                                            add|edit|delete|integrate; changelist 0 (default) or a
//                                                            pending one; size and 16-digit hex hash of the bytes
//                                                            when it was opened, or "-" for both when it had none to
//                                                            compare; source: where a copy came from, or empty
//   revert  <path>                                           removes the opened entry and copy origin of the path
//   origin  <path> <source>                                  where the file was copied from
// <path> is the path below the root, '/' separators. An unknown statement or a bad field fails the load with a
// warning "p4lib: <file>(<line>): <reason>".
//
// What the local depot answers, per operation:
//   IsActive                true.
//   Set...ModeOption        recorded; no effect here.
//   SetFileOpenedCallback   after every successful open (add, edit, delete, copy, and an edit begun by SetFileType)
//                           the callback gets (action "add"|"edit"|"delete"|"integrate", 1, {local path}, user data),
//                           outside the client's lock.
//   SetChangelistDescription later opens with changelist -1 go to the pending changelist of that description,
//                           created (number = highest known + 1) at the first open that needs it; without a
//                           description they go to the default changelist 0.
//   OpenForAdd              the file must be on disk, in the view, not in the depot at head (a deleted head may be
//                           added again) and not opened; type 0 picks binary (3) for a file with a zero byte in its
//                           first 8 KiB, else text (0).
//   OpenForEdit             the file must be in the depot at head and not deleted; type 0 keeps the head type; the
//                           bytes on disk (if any) are remembered for RevertUnchanged.
//   OpenForDelete           as edit, action delete; the file stays on disk.
//   OpenForCopy             source: a depot or local path, optionally with a revision (below), that exists and is
//                           not deleted there; target: in the view and not opened. Action integrate (4). The target's
//                           bytes are the caller's business.
//   Opening a file already opened for the same action succeeds and changes nothing; for another action it fails with
//   "<path> - currently opened for <action>".
//   SetFileType             an opened file takes the type (0 keeps its type) and moves to the changelist; a file in
//                           the depot that is not opened is opened for edit with that type. flags is unused.
//   SetCopyOrigin           recorded for the path (and attached to its entry when opened, now or later); true for any
//                           path in the view.
//   Revert                  removes the opened entry; true when the file was opened. The disk file is left as it is.
//   RevertUnchanged         reverts, in the selected changelist, the files opened for edit or integrate whose bytes
//                           are the same (size and 64-bit hash) as when they were opened; adds, deletes and files that
//                           had no bytes when opened are kept. Returns the number reverted.
//   GetFileState            1 opened (in any changelist), 2 in the depot at head and not deleted, 0 otherwise.
//   GetOpenedAction         0 none, 1 add, 2 edit, 3 delete, 4 integrate.
//   IsInDepot / IsDeleted   the revision the path names is present / is a delete. Revisions: bare (head),
//                           "@<changelist>" (newest revision at or before it), "#have", "#head", "#<revision>".
//   GetFileInfo             true for a file with a depot revision or an opened entry; fills P4FileInfo_t. Texts
//                           stay valid while the module is loaded.
//   GetRevisionChangelist   {changelist of the have revision, 1}; {0, 0} when the file has no have revision.
//   GetClientConfigForPath  true for a path in the view; client name "local", client root the depot root.
//   Sync                    spec: a file, or a folder followed by "..." (depot or local); moves the have revision of
//                           each matching depot file to the newest revision at or before the changelist (head when
//                           none; a delete there means none) and answers true with "<spec> - file(s) up-to-date.";
//                           nothing matching answers false with "<spec> - no such file(s).".
//   GetLastError            the text of the last operation ("" after a plain success); valid until the next call.
//   GetFileRecords          the revisions of the file with changelist >= fromChangelist, newest first when asked,
//                           at most maxRecords (< 1: all); valid until the next GetFileRecords call.
// Failures answer false with GetLastError naming the path: "- file(s) not in client view.", "- file(s) not on
// client.", "- no such file(s).", "- can't add existing file", "- file(s) not opened on this client.",
// "Change <n> unknown.", or the record file and the reason when it cannot be written.
#pragma once

#include <cstddef>
#include <plinth0/appsystem.h>
#include <plinth0/platform.h>

class CBufferString;

#define P4_INTERFACE_VERSION "ZP4003"

// GetFileState
enum P4FileState_t
{
	P4_FILE_NOT_IN_DEPOT = 0,
	P4_FILE_OPENED = 1,
	P4_FILE_IN_DEPOT = 2,
};

// GetOpenedAction
enum P4OpenedAction_t
{
	P4_ACTION_NONE = 0,
	P4_ACTION_ADD = 1,
	P4_ACTION_EDIT = 2,
	P4_ACTION_DELETE = 3,
	P4_ACTION_INTEGRATE = 4,
};

// File types: 0 is text; 1 and 2 are the two explicit types callers ask for (map and sprite-sheet targets); 3 is
// the binary type the local depot picks on its own; 7 is the preset callers put in a record before asking.
enum P4FileType_t
{
	P4_FILETYPE_TEXT = 0,
	P4_FILETYPE_MAP = 1,
	P4_FILETYPE_SPRITESHEET = 2,
	P4_FILETYPE_BINARY = 3,
	P4_FILETYPE_UNSET = 7,
};

// GetFileInfo's record: 120 bytes; callers read the depot path at byte 16, the revision at 44 and the type at 48.
// A default-constructed record is zero except the type, preset to P4_FILETYPE_UNSET.
struct P4FileInfo_t
{
	int32 m_nHaveChangelist = 0;
	int32 m_nHeadChangelist = 0;
	const char* m_pLocalPath = nullptr;
	const char* m_pDepotPath = nullptr;
	const char* m_pHeadAction = nullptr;
	// Where an opened file or a recorded copy came from; null when nothing is known.
	const char* m_pCopyOrigin = nullptr;
	int32 m_nHeadRevision = 0;
	// The have revision (0: not synced, or only opened for add).
	int32 m_nRevision = 0;
	int64 m_nFileType = P4_FILETYPE_UNSET;
	int32 m_nOpenedAction = P4_ACTION_NONE;
	// -1 after a query of a file that is not opened.
	int32 m_nOpenedChangelist = 0;
	uint8 m_Reserved[56] = {};
};
static_assert(sizeof(P4FileInfo_t) == 120, "the file-info record is 120 bytes");
static_assert(offsetof(P4FileInfo_t, m_pDepotPath) == 16, "depot path pointer at byte 16");
static_assert(offsetof(P4FileInfo_t, m_nRevision) == 44, "revision at byte 44");
static_assert(offsetof(P4FileInfo_t, m_nFileType) == 48, "file type at byte 48");

// GetRevisionChangelist: two 32-bit words.
struct P4RevisionChangelist_t
{
	int32 m_nChangelist;
	// 0 when nothing is known about the file.
	int32 m_nStatus;
};

// One revision of a file.
struct P4FileRecord_t
{
	const char* m_pDepotPath;
	int32 m_nRevision;
	int32 m_nChangelist;
	const char* m_pAction;
	int64 m_nFileType;
};

// GetFileRecords: the first 32-bit word is the count.
struct P4FileRecordList_t
{
	int32 m_nCount;
	const P4FileRecord_t* m_pRecords;
};

// (action text, count, paths, user data)
using P4FileOpenedCallbackFn = void (*)(const char* action, int count, const char* const* paths, void* userData);

class IP4 : public IAppSystem
{
public:
	// Connected and enabled.
	virtual bool IsActive() = 0;
	virtual void SetFirstModeOption(bool on) = 0;
	virtual void SetSecondModeOption(bool on) = 0;
	virtual void SetFileOpenedCallback(P4FileOpenedCallbackFn callback, void* userData = nullptr) = 0;
	virtual void SetChangelistDescription(const char* description) = 0;

	// changelist -1: the pending changelist selected by the description.
	virtual bool OpenForAdd(const char* path, int fileType = 0, int changelist = -1) = 0;
	virtual bool OpenForEdit(const char* path, int fileType = 0, int changelist = -1) = 0;
	virtual bool OpenForDelete(const char* path) = 0;
	virtual bool OpenForCopy(const char* source, const char* target) = 0;
	virtual bool SetFileType(const char* path, int flags, int fileType, int changelist = -1) = 0;
	virtual bool SetCopyOrigin(const char* source, const char* path) = 0;
	virtual bool Revert(const char* path) = 0;
	// In the selected changelist; the number of files reverted.
	virtual int RevertUnchanged() = 0;

	virtual int GetFileState(const char* path, int fileType = 0, int changelist = -1) = 0;
	virtual int GetOpenedAction(const char* path) = 0;
	virtual bool IsInDepot(const char* pathAndRevision) = 0;
	virtual bool IsDeleted(const char* pathAndRevision) = 0;
	virtual bool GetFileInfo(const char* path, P4FileInfo_t* info) = 0;
	virtual P4RevisionChangelist_t GetRevisionChangelist(const char* path) = 0;
	// Either output may be null.
	virtual bool GetClientConfigForPath(const char* path, CBufferString* clientName, CBufferString* clientRoot) = 0;
	// changelist: text of a number (an '@' before it is accepted), or null / "" for head.
	virtual bool Sync(const char* spec, const char* changelist) = 0;
	virtual const char* GetLastError() = 0;
	virtual P4FileRecordList_t GetFileRecords(const char* path, int fromChangelist, int maxRecords,
	                                          bool newestFirst) = 0;

	// Selects the local depot at folder (its record file must exist); null or "" makes the client inactive.
	virtual bool SetLocalDepotRoot(const char* folder) = 0;
};

// The connected client; null until the interface table connects it.
inline IP4* g_pP4 = nullptr;
