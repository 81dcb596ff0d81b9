// Path mapping between the old and the new trees: the new file's name for an old file, letter case as stored on
// disk, and the record of renamed files.
#pragma once

#include <plinth0/platform.h>

#include <string>
#include <unordered_map>
#include <vector>

class CBufferString;

// Old path absolute (with both ids) or relative; extension null keeps the old one. True when a name was produced.
bool GenerateQuarn2Filename(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                            const char* extension, CBufferString& out);
// The same into a caller buffer; a result that does not fit is an error naming the path (false, buffer unchanged).
bool GenerateQuarn2Filename(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                            const char* extension, char* out, int outSize);
// Relative old paths only; an absolute path is accepted only when it is out itself (normalised in place).
bool GenerateQuarn2Filename(const char* oldPath, const char* extension, char* out, int outSize);
bool GenerateQuarn2Filename(const char* oldPath, const char* extension, CBufferString& out);
// Absolute old path: the name as above, then its folder is created. False when no name was produced.
bool GenerateDestFileNameAndMakeDir(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                                    const char* extension, char* out, int outSize);
bool GenerateDestFileNameAndMakeDir(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                                    const char* extension, CBufferString& out);
// relative (an old name below some folder) named by the rules and joined below folder, which keeps its own path but
// for letter case; false, with a warning, when relative would leave folder. The absolute forms above end in it.
bool MapQuarn2NameBelowFolder(const char* folder, const char* relative, const char* extension, CBufferString& out);
// The naming rules of the new tree, applied in place; always true.
bool NormalizeQuarn2FileName(CBufferString& path, const char* extension);
// The path in the letter case stored on disk; false when it does not exist (on a customer machine: as given).
bool Z_DetermineCorrectFileCase(const char* path, CBufferString& out);
// Z_DetermineCorrectFileCase for the many files of one step: each folder is resolved and listed once, and the
// files in it are looked up in that listing instead of one lookup on disk each. Same results as the single call for
// the files as they are when their folder is first listed; a listing is never refreshed, so keep one only as long
// as the step that uses it.
class CFileCaseCache
{
public:
	bool DetermineCorrectFileCase(const char* path, CBufferString& out);
	// Plat_ResolvePathCase through the same listings: the disk's answer, also on a customer machine.
	bool ResolvePathCase(const char* path, CBufferString& out);
	// True when a scan handed over the path's folder, that folder is spelt as stored, and the name is listed as
	// spelt: then ResolvePathCase gives the path back unchanged but for its separators, and callers holding a
	// path from that scan can keep it instead of building the answer. False says nothing: ask ResolvePathCase.
	bool IsStoredCaseOfScan(const char* path);
	// The same answer for many paths on many threads at once: it only reads the cache, and each thread keeps its own
	// position. It looks near the position, then by binary search as a find orders names (by lower-cased name); in
	// a listing ordered otherwise false may also mean "not found that way": then ask IsStoredCaseOfScan.
	struct ScanPosition_t
	{
		std::string m_FolderText;
		const void* m_pFolder = nullptr;
		std::size_t m_nEntry = 0;
	};
	bool IsStoredCaseOfScanNear(const char* path, ScanPosition_t& position) const;

	// A scan that enumerated every entry of a folder hands its names over, so that folder is not listed again.
	// folder: as the file list writes it (the part before a file's name). A name found here is taken as stored; a
	// name that is not (a scan keeps one of several names equal but for case) is looked up in a fresh listing.
	void BeginScannedFolder(const char* folder);
	void AddScannedName(const char* name);
	void EndScannedFolder();
	// The same for a whole listing at once: names each followed by its terminator, offsets into them in listing
	// order (taken over, not copied). True when the folder is kept as scanned and spelt as stored: then a path of
	// folder as written and one of its names, joined by one separator, is what IsStoredCaseOfScan vouches for, and
	// the scan can say so for its own paths without asking.
	bool AddScannedFolder(const char* folder, std::string&& names, std::vector<uint32>&& offsets);
	// The look-up on the disk that handing a folder over makes, made ahead: it only reads the disk, so a scan can
	// make it for many folders at once on the thread pool, and hand each folder over with its own later.
	struct ScannedFolderCase_t
	{
		std::string m_Key;
		std::string m_Resolved;
		bool m_bExists = false;
	};
	static ScannedFolderCase_t ResolveScannedFolder(const char* folder);
	// AddScannedFolder of the folder the look-up was made for.
	bool AddScannedFolder(ScannedFolderCase_t&& folderCase, std::string&& names, std::vector<uint32>&& offsets);

private:
	struct Folder_t
	{
		bool m_bFromScan = false;
		bool m_bExists = false;
		bool m_bStoredCase = false;    // a scanned folder whose resolved text is its own text
		std::string m_Resolved;        // stored case, '/' separators
		std::string m_Names;           // the listing, each name followed by its terminator
		std::vector<uint32> m_Offsets; // into m_Names, in listing order
		// Open-addressing table of offset + 1 (0: empty), for exact names; built when first needed, since the
		// files of a scan are mostly found in listing order without it.
		mutable std::vector<uint32> m_Slots;
		mutable bool m_bIndexed = false;
	};
	const Folder_t& ListFolder(const std::string& folder);
	// The folder part of path (up to its last separator), found again through the memo of the last one.
	const Folder_t* FolderOf(const char* path, std::size_t folderLength);
	static void IndexNames(const Folder_t& folder);
	static std::string FolderKey(const char* folder, size_t length);
	// The key of a scanned folder (trailing separators dropped), empty when there is none.
	static std::string ScanKey(const char* folder);
	// True when kept and spelt as stored.
	bool StoreScan(const std::string& key, Folder_t&& scan);
	bool StoreResolvedScan(ScannedFolderCase_t&& folderCase, Folder_t&& scan);
	// The stored name for a wanted one: itself when listed, else the smallest listed name equal but for case.
	static const char* FindName(const Folder_t& folder, const char* name);

	std::unordered_map<std::string, Folder_t> m_Folders;
	// Files come grouped by folder: the last folder asked for is found again without a hash look-up.
	std::string m_LastFolderText;
	const Folder_t* m_pLastFolder = nullptr;
	ScanPosition_t m_Position; // of IsStoredCaseOfScan
	int m_nCustomerMachine = -1; // asked once: -1 not yet
	std::string m_ScanKey; // the folder being handed over, empty when none
	Folder_t m_Scan;
};

// Records in the name-remap tables an old file whose file name changed on the way to the new tree.
void StoreFileRemapping(const char* newFullPath, const char* oldFullPath);
// relative joined below root with sep; dot segments resolved. A relative path whose ".." parts would leave root
// is refused with a warning naming it (false, out unchanged).
bool JoinPathBelowRoot(const char* root, const char* relative, char sep, CBufferString& out);
