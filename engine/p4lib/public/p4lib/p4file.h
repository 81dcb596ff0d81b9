// One file on disk in front of the revision-control client: made for a path, asked for its state, opened for add or
// edit, then deleted. Each operation is one call of the connected client (g_pP4) with the object's path, file type
// and changelist. Without a client, or with one that is not active, the operations answer fixed values (status -1,
// everything else true) and do nothing, so callers run on unchanged without revision control. Nothing is logged.
#pragma once

#include <plinth0/utlstring.h>

class CP4File
{
public:
	// The path is taken in the letter case the file system holds when it exists; otherwise as given. It is looked
	// up when the object is made if a client is active then (the client is told the path as it was then), else at
	// the first operation that reaches a client or the first GetPath: without revision control a file object costs
	// no look at the disk.
	// fileType: 0 for the client's default, or an explicit type; changelist: -1 for the selected one.
	CP4File(const char* path, int fileType = 0, int changelist = -1);
	virtual ~CP4File();

	virtual bool OpenForEdit();
	// 1 opened, 2 in the depot and not opened, anything else not in the depot (-1 without a client).
	virtual int GetStatus();
	virtual bool OpenForAdd();
	// Records that this file is a copy of originPath.
	virtual bool SetCopyOrigin(const char* originPath);
	virtual bool OpenForDelete();
	// Opens a depot file for edit with the object's type, or retypes and moves a file already opened.
	virtual bool Reopen();
	virtual bool IsInDepot();
	virtual bool Revert();
	// 0 none, 1 add, 2 edit, 3 delete, 4 integrate (0 without a client).
	virtual int GetOpenedAction();
	// False without a client.
	virtual bool IsDeleted();

	const char* GetPath() const;
	int GetFileType() const { return m_nFileType; }
	int GetChangelist() const { return m_nChangelist; }

private:
	void ResolvePath() const;

	mutable CUtlString m_Path;
	mutable bool m_bResolved = false;
	int m_nFileType;
	int m_nChangelist;
};
