// The one recursive scan that builds every list of files the importer works on.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <memory>
#include <vector>

class IFileSystem;
class CFileCaseCache;
class CListedPath;
struct LoweredFileList_t;

// Appends to list the files matching pattern in folder (relative to pathID, or absolute when pathID is null),
// with backslashes; a folder's own files come before its sub-folders. The pattern joins the run's scanned
// patterns. False (nothing appended for that folder) when a composed path does not fit 260 characters; the
// path is named in an error.
bool BuildFileList(const char* folder, const char* pattern, const char* pathID, bool recurse,
                   CUtlVector<CUtlString>& list);
// With scanned: the complete listings a recursive scan of an absolute folder makes are handed to it, so the letter
// case of the files found needs no second look at the disk. With tooLong: each path that did not fit (a file, or a
// folder whose files cannot be listed) is added to it, as composed. With storedCase: one byte is appended to it per
// path appended to list, 1 where that path is its own stored case by the listings handed to scanned (as
// scanned->IsStoredCaseOfScan would answer it just after the scan), 0 where the scan leaves that to be asked.
// With lowered, in step with list when called (else left as it is): the scan keeps it in step, each path appended
// lower-cased with its folder part, its run (one per folder) and its extension, as the blacklist's filter would make
// them; where the scan cannot (a scan without recursion, a path composed on the walk) lowered is cleared.
bool BuildFileList(IFileSystem* fileSystem, const char* folder, const char* pattern, const char* pathID, bool recurse,
                   CUtlVector<CUtlString>& list, CFileCaseCache* scanned = nullptr,
                   CUtlVector<CUtlString>* tooLong = nullptr, std::vector<uint8>* storedCase = nullptr,
                   LoweredFileList_t* lowered = nullptr);
// The same into the importer's own list: the entries of the folders listed ahead point into blocks appended to blocks.
bool BuildFileList(IFileSystem* fileSystem, const char* folder, const char* pattern, const char* pathID, bool recurse,
                   CUtlVector<CListedPath>& list, std::vector<std::unique_ptr<char[]>>& blocks,
                   CFileCaseCache* scanned = nullptr, CUtlVector<CUtlString>* tooLong = nullptr,
                   std::vector<uint8>* storedCase = nullptr, LoweredFileList_t* lowered = nullptr);

// File arguments that each name one file (no wildcard) in an absolute folder, as the workshop import hands over by
// the ten thousand: a folder is listed once and every name is looked up in that listing, where BuildFileList would
// list the folder again for each. Find appends what BuildFileList (folder, name, no search path, no recursion)
// appends. The listings are a snapshot: one lookup serves one list.
class CNamedFileLookup
{
public:
	explicit CNamedFileLookup(IFileSystem* fileSystem);
	~CNamedFileLookup();
	CNamedFileLookup(const CNamedFileLookup&) = delete;
	CNamedFileLookup& operator=(const CNamedFileLookup&) = delete;

	// A pattern that names one file: no "*" and no "?".
	static bool IsPlainName(const char* pattern);
	bool Find(const char* folder, const char* name, CUtlVector<CUtlString>& list,
	          CUtlVector<CUtlString>* tooLong = nullptr);

private:
	struct CListings;
	IFileSystem* m_pFileSystem;
	CListings* m_pListings;
};

// Splits a file argument into its folder part (with its trailing separator, or "") and its file-name pattern.
void SplitFileArgument(const char* fileArg, CUtlString& folder, CUtlString& pattern);
