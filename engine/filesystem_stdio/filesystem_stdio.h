// The file system over the host's files: search-path IDs mapped to folder lists, case-blind lookup of paths written on
// a case-blind system, and atomic whole-file writes.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <plinth0/filesystem.h>

struct stat;

class CFileSystemStdio : public CBaseAppSystem<IFileSystem>
{
public:
	CFileSystemStdio() = default;
	~CFileSystemStdio() { CloseAllFinds(); }
	CFileSystemStdio(const CFileSystemStdio&) = delete;
	CFileSystemStdio& operator=(const CFileSystemStdio&) = delete;
	void Shutdown() override;

	// IBaseFileSystem
	FileHandle_t Open(const char* fileName, const char* mode, uint32 flags, const char* pathID) override;
	void Close(FileHandle_t file) override;
	int Read(void* output, int size, FileHandle_t file) override;
	int Write(const void* input, int size, FileHandle_t file) override;
	PLINTH0_PRINTF(3, 4) int FPrintf(FileHandle_t file, const char* fmt, ...) override;
	bool Seek(FileHandle_t file, int64 position, FileSystemSeek_t origin) override;
	int64 Tell(FileHandle_t file) override;
	int64 Size(FileHandle_t file) override;
	bool Flush(FileHandle_t file) override;
	bool FileExists(const char* fileName, const char* pathID) override;
	bool IsFileWritable(const char* fileName, const char* pathID) override;
	bool SetFileWritable(const char* fileName, bool writable, const char* pathID) override;
	uint32 GetFileTime(const char* fileName, const char* pathID) override;
	bool ReadFile(const char* fileName, const char* pathID, CUtlBuffer& buffer, int maxBytes, int startingByte,
	              void* allocator) override;
	bool WriteFile(const char* fileName, const char* pathID, CUtlBuffer& buffer) override;
	bool UnzipFile(const char* archive, const char* pathID, const char* destinationFolder) override;

	// IFileSystem
	void AddSearchPath(const char* folder, const char* pathID, SearchPathAdd_t addType, int priority,
	                   CUtlStringToken group) override;
	bool RemoveSearchPath(const char* folder, const char* pathID) override;
	bool GetSearchPath(const char* pathID, bool getPackFiles, CBufferString* out, int maxFolders) override;
	void SetPathIDRequestOnly(const char* pathID, bool requestOnly) override;
	bool IsPathIDRequestOnly(const char* pathID) override;
	void MarkSearchPathSecondary(const char* folder, const char* pathID, bool secondary) override;
	void SetStartupOption(bool on) override;
	bool AddPackFile(const char* packPath, const char* pathID) override;
	bool RemovePackFile(const char* packPath, const char* pathID) override;
	const char* RelativePathToFullPath(const char* relativePath, const char* pathID, CBufferString& out, int filter,
	                                   int* pathType) override;
	bool FullPathToRelativePathEx(const char* fullPath, const char* pathID, CBufferString& out) override;
	bool ResolveWritePath(const char* fileName, const char* pathID, CBufferString& out) override;
	bool GetCurrentDirectory(CBufferString& out) override;
	bool IsDirectory(const char* fileName, const char* pathID) override;
	bool CopyFile(const char* source, const char* sourcePathID, const char* target, const char* targetPathID) override;
	bool RenameFile(const char* oldPath, const char* newPath, const char* pathID) override;
	bool RemoveFile(const char* fileName, const char* pathID) override;
	bool CreateDirHierarchy(const char* folder, const char* pathID) override;
	bool RemoveDirectory(const char* folder, const char* pathID) override;
	bool RemoveDirectoryTree(const char* folder, const char* pathID, bool recursive) override;
	const char* FindFirst(const char* wildcard, FileFindHandle_t* handle) override;
	const char* FindFirstEx(const char* wildcard, const char* pathID, FileFindHandle_t* handle) override;
	const char* FindNext(FileFindHandle_t handle) override;
	bool FindIsDirectory(FileFindHandle_t handle) override;
	void FindClose(FileFindHandle_t handle) override;
	bool FindAll(const char* wildcard, const char* pathID, IFindListing& out) override;

	// The existing file or folder a path names under an ID, in stored case; false when there is none.
	bool LocateExisting(const char* path, const char* pathID, std::string& out);
	// The existing path and its stat: the look-up's own lstat where that is the stat (no link), else one stat.
	bool LocateAndStat(const char* path, const char* pathID, std::string& out, struct stat& st);
	// Where a path is or would be written: the existing file, else the first folder of the ID (or the path as given
	// for a null ID) with existing parent folders in stored case. False when the ID has no folder.
	bool LocateForWrite(const char* path, const char* pathID, std::string& out);
	// The same; entry gets the lstat the look-up took of out when it exists (st_mode untouched otherwise).
	bool LocateForWrite(const char* path, const char* pathID, std::string& out, struct stat* entry);
	// The file LocateExisting finds, opened read-only; -1 when there is none or it cannot be opened. A path that
	// exists as spelt costs the open alone: its look-up would only have confirmed it.
	int OpenExisting(const char* path, const char* pathID);

private:
	struct SearchPath_t
	{
		std::string m_Folder; // absolute, '/' separators, trailing '/'
		int m_nPriority = 0;
		CUtlStringToken m_Group;
		bool m_bSecondary = false;
	};
	using FolderList_t = std::shared_ptr<const std::vector<std::string>>;
	using SearchPathList_t = std::list<SearchPath_t>;
	struct PathID_t
	{
		SearchPathList_t m_Paths; // in search order
		// Each path by its folder's match key: the duplicate test of an add and the find of a remove or mark cost the
		// same whatever the number of folders (start-up adds and marks thousands).
		std::unordered_map<std::string, SearchPathList_t::iterator> m_Index;
		// The folders of m_Paths in order, made when first read after a change: a look-up takes the list under the
		// lock and walks it without, so look-ups on many threads neither copy it nor wait for one another, and a run
		// of changes with no look-up between them builds it once.
		FolderList_t m_pFolders;
		bool m_bRequestOnly = false;
	};
	// Path IDs by name, ASCII case-blind.
	struct PathIDHash_t
	{
		using is_transparent = void;
		std::size_t operator()(std::string_view name) const;
	};
	struct PathIDEqual_t
	{
		using is_transparent = void;
		bool operator()(std::string_view a, std::string_view b) const;
	};
	// One name of a find: offsets into the find's text blocks, so gathering a folder costs no allocation per entry.
	struct FindEntry_t
	{
		uint32 m_nOffset = 0; // into m_Names and m_Keys
		uint32 m_nLength = 0;
		uint32 m_nFolder = 0; // index of the search folder it came from
		bool m_bDirectory = false;
		// The first 16 bytes of the key (zero-padded), most significant first: nearly every ordering ends here.
		uint64 m_nKeyPrefix[2] = {0, 0};
	};
	struct FindData_t
	{
		std::string m_Names; // every name, each followed by its terminator
		std::string m_Keys;  // the same names lower-cased: order and duplicates
		std::vector<FindEntry_t> m_Entries;
		int m_nCurrent = -1;
		const char* NameOf(const FindEntry_t& entry) const { return m_Names.data() + entry.m_nOffset; }
	};

	// Under m_SearchPathMutex.
	PathID_t* FindPathID(const char* pathID);
	PathID_t& FindOrAddPathID(const char* pathID);
	// The folders of an ID, in order; an empty list for an unknown ID.
	FolderList_t FoldersOf(const char* pathID);
	// Makes clean (the CleanPath result of the relative name) the name it gives inside every folder of pathID; false,
	// with a warning naming the name and the ID, when its ".." segments climb out of them.
	static bool StaysInsideSearchPath(std::string& clean, const char* name, const char* pathID);
	// LocateExisting, or with forWrite LocateForWrite, in one pass over the ID's folders.
	bool Locate(const char* path, const char* pathID, std::string& out, bool forWrite, struct stat* entry = nullptr);
	// The folders a wildcard searches under an ID, and its last component; false when there is nothing to match.
	bool SearchFoldersOf(const char* wildcard, const char* pathID, std::vector<std::string>& folders,
	                     std::string& leaf);
	// Fills find with the matches of wildcard in the given folders (the first folder wins a name), sorted; false
	// when nothing matches.
	static bool GatherFind(const std::vector<std::string>& searchFolders, const char* wildcard, FindData_t& find);
	// GatherFind into a new find with a handle.
	const char* StartFind(const std::vector<std::string>& searchFolders, const char* wildcard,
	                      FileFindHandle_t* handle);

	std::mutex m_SearchPathMutex;
	std::unordered_map<std::string, PathID_t, PathIDHash_t, PathIDEqual_t> m_PathIDs;
	bool m_bStartupOption = false;

	// Open finds by handle. Slots live in chunks that never move, so the calls on an open handle (next name, is it a
	// folder) read their slot without the lock: scans on many threads do not queue behind each other. Taking and
	// freeing a slot holds the lock. A find belongs to the thread that uses its handle.
	static constexpr std::size_t FIND_CHUNK_SLOTS = 256;
	static constexpr std::size_t FIND_CHUNKS = 4096;
	using FindChunk_t = std::atomic<FindData_t*>[FIND_CHUNK_SLOTS];
	FindData_t* FindOf(FileFindHandle_t handle) const;
	void CloseAllFinds();

	std::mutex m_FindMutex;
	std::atomic<FindChunk_t*> m_FindChunks[FIND_CHUNKS] = {};
	std::size_t m_nFindSlots = 0; // slots in the allocated chunks, under m_FindMutex
	std::vector<std::size_t> m_FreeFindSlots; // the free ones among them, under m_FindMutex
};

// The helpers the file operations share.
namespace FileSystemStdio
{
// '\' to '/', doubled separators collapsed, "." segments dropped ("..", which only the OS can resolve, stays).
std::string CleanPath(const char* path);
// A relative CleanPath result with every ".." taken back against the segment before it, as the name it makes inside
// whatever folder it is joined to ("a/b/../c" is "a/c"; a trailing '/' stays). False, path untouched, when a ".."
// has no segment left to take back: the name would leave that folder.
bool ResolveParentSegments(std::string& path);
std::string CurrentDirectory();
// Writes target through fill: a regular (or missing) target is written beside and renamed into place, so it ends up
// with exactly what fill wrote or stays as it was; a link or device is written straight through (CFileReplacer).
// An existing file that is not writable is refused. targetLstat: the lstat of target just taken, when there is one.
bool WriteReplacing(const std::string& target, bool (*fill)(int fd, void* context), void* context,
                    const struct stat* targetLstat = nullptr);
} // namespace FileSystemStdio
