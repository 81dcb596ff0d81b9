// Letter-case resolution of paths written on a case-blind file system.
#pragma once

#include <plinth0/platform.h>

class CBufferString;
struct stat;

// Turns '\' into '/' and, when the path does not exist as given, matches each missing component case-blind (ASCII
// A-Z) against its folder's entries; of several matches the smallest in byte order wins. True when the result
// exists. Otherwise out holds the existing leading folders in their stored case followed by the rest as given, which
// is the path to create.
PLINTH0_API bool Plat_ResolvePathCase(const char* path, CBufferString& out);
// The same; entry, when the result exists, gets the lstat the resolution took of it (a trailing '/' of the result
// may have been left off), so the caller needs no look of its own. Untouched otherwise.
PLINTH0_API bool Plat_ResolvePathCase(const char* path, CBufferString& out, struct stat* entry);
// The same into a character buffer; false also when the result does not fit (out then holds "").
PLINTH0_API bool Plat_ResolvePathCase(const char* path, char* out, int outSize);

// Folder listings read for case-blind matching are kept while the folder's stamps (mtime, ctime, links, size) are
// unchanged, so a change made by another program is seen at the next look-up. Code of ours that creates, renames or
// removes an entry brackets the change with one of these (made before the change, done after it): the kept listing
// of each folder concerned is then updated in place and never read again because of our own write. A listing that
// was already out of date before the change is dropped instead, so an outside change is not hidden by ours.
class PLINTH0_API CPathCaseEntryChange
{
public:
	// The paths ('\' or '/') must stay valid until the change is done; other: the second name of a rename, or null.
	explicit CPathCaseEntryChange(const char* path, const char* other = nullptr);
	// What the caller knows of the path's entry just before the change: the lstat it took of it, or none (null) when
	// there is no entry, as where the change only succeeds on a path that is free (mkdir).
	struct KnownEntry_t
	{
		const struct stat* m_pLstat = nullptr;
		bool m_bLooked = true; // false: nothing known, the bracket looks itself
	};
	// A change of one path whose entry the caller has looked at already: only its folder is looked at.
	CPathCaseEntryChange(const char* path, const KnownEntry_t& known);
	~CPathCaseEntryChange() { Done(); }
	CPathCaseEntryChange(const CPathCaseEntryChange&) = delete;
	CPathCaseEntryChange& operator=(const CPathCaseEntryChange&) = delete;

	// Tells that the change made a new folder at the (first) path: known to be empty, it gets an empty listing.
	void MadeEmptyFolder() { m_bMadeEmptyFolder = true; }
	// Brings the listings up to date with the change (once; the destructor does it otherwise).
	void Done();
	// Tells that no change was made after all: nothing is looked at again.
	void Cancel() { m_bDone = true; }

	// Whether the folder of the (first) path was there before the change; when not, the errno of its stat.
	bool FolderSeen() const { return m_Before[0].m_bFolderSeen; }
	int FolderError() const { return m_Before[0].m_nFolderError; }
	// What an lstat of the (first) path found before the change: whether there was an entry, and its st_mode.
	bool EntrySeen() const { return m_Before[0].m_bEntrySeen; }
	uint32 EntryMode() const { return m_Before[0].m_nEntryMode; }

	// What the folder of one path and the entry itself were before the change.
	struct Before_t
	{
		const char* m_pPath = nullptr;
		bool m_bFolderSeen = false;
		int m_nFolderError = 0;   // errno of the folder's stat when it was not seen
		uint64 m_Folder[8] = {}; // device, inode and stamps of the folder
		bool m_bEntrySeen = false;
		uint32 m_nEntryMode = 0;
		bool m_bWasFolder = false;
		uint64 m_nDevice = 0, m_nInode = 0; // the entry's own, when it was a folder
	};

private:
	void Look(int i, const char* path, const KnownEntry_t* known);

	Before_t m_Before[2];
	bool m_bMadeEmptyFolder = false;
	bool m_bDone = false;
};

// Drops the kept listing of path's folder (and of path itself when mayBeFolder), for a change made without a
// bracket; the next look-up there reads the folder again.
PLINTH0_API void Plat_PathCaseEntryChanged(const char* path, bool mayBeFolder = true);
// Drops every kept listing.
PLINTH0_API void Plat_PathCaseForgetListings();
// A tree (absolute folder) that no other program changes while this one runs, such as a source tree only read:
// its folders' listings then serve without a look at their stamps, so a missing file in a folder known to exist is
// answered without a system call. Changes of ours stay seen as everywhere (the brackets and
// Plat_PathCaseEntryChanged); a change by anyone else in the tree is not. Plat_PathCaseTrustNoTrees ends it.
PLINTH0_API void Plat_PathCaseTrustTree(const char* folder);
PLINTH0_API void Plat_PathCaseTrustNoTrees();
// How many folder listings have been read so far (ours, for tests and diagnostics).
PLINTH0_API uint64 Plat_PathCaseListingsRead();
