// Writing a whole file in place of what a path names.
#pragma once

#include <plinth0/pathcase.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>

// A regular file (or a missing one) is replaced through a new file written beside it and renamed over it once
// complete, so the path holds either its old bytes or all the new ones. Anything else that can be written (a
// symbolic link, a device, a pipe, a terminal) keeps what it is and is written straight through: renaming over it
// would replace the link or device itself with a plain file. A folder is refused.
//
// Use: construct, write the bytes to WritePath() (or the descriptor of OpenForWrite), then Commit(). A replacer
// destroyed without Commit removes its temporary file; a target written straight through keeps what was written.
class PLINTH0_API CFileReplacer
{
public:
	// target: '/' separators, letter case already resolved.
	explicit CFileReplacer(const char* target);
	// The same for a target the caller has just taken the lstat of (null: nothing known).
	CFileReplacer(const char* target, const struct stat* targetLstat);
	~CFileReplacer() { Abandon(); }
	CFileReplacer(const CFileReplacer&) = delete;
	CFileReplacer& operator=(const CFileReplacer&) = delete;

	// False when nothing can be written there (a folder, or no free name for a temporary).
	bool IsValid() const { return m_bNamePending ? PickFreeName() : m_bValid; }
	// Whether the bytes go to a temporary that Commit renames over the target.
	bool IsReplacing() const { return IsValid() && m_bReplacing; }
	// The file to write: a free name for the temporary beside the target, which the writer creates, or the target
	// itself.
	const char* WritePath() const
	{
		IsValid();
		return m_WritePath.Get();
	}
	const char* TargetPath() const { return m_Target.Get(); }
	// WritePath opened for writing from its start: the temporary made exclusively, the target emptied (unless it is
	// a device or a pipe); -1 on failure.
	int OpenForWrite() const;
	// Whether the target was a regular file before, and then its permission bits.
	bool HadFile() const { return m_bHadMode; }
	uint32 FileMode() const { return m_nMode; }

	// Puts the written file in place: the temporary takes the mode of the file it replaces and is renamed over it.
	// False on failure, the target then as it was. Writing straight through needs nothing more.
	bool Commit();
	// Removes the temporary; the target stays as it was.
	void Abandon();

private:
	// The temporary's name is only looked for when it is asked for: the exclusive open of OpenForWrite finds a free
	// one by itself. True when one was found.
	bool PickFreeName() const;

	CUtlString m_Target;
	mutable CUtlString m_WritePath;
	mutable bool m_bValid = false;
	mutable bool m_bNamePending = false; // replacing, and no temporary's name chosen yet
	mutable bool m_bReplacing = false;
	bool m_bFinished = false;
	bool m_bHadMode = false;
	uint32 m_nMode = 0;
	CPathCaseEntryChange m_Change;
};
