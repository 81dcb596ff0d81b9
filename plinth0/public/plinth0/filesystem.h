// The file-system interface of the engine module "ZFileSystem017": search-path IDs mapped to ordered folder lists,
// and files read, written and found through them.
//
// Paths accept '\' and '/'. A null path ID uses the path as given (absolute, or relative to the current folder); an
// absolute path is used as given under any ID. A path that does not exist with its exact letter case is resolved
// case-blind. IDs compare case-blind; an unknown ID has no folders.
#pragma once

#include <cstdarg>
#include <plinth0/appsystem.h>
#include <plinth0/platform.h>
#include <plinth0/utlstringtoken.h>

class CBufferString;
class CUtlBuffer;

// Takes a whole find at once (IFileSystem::FindAll).
class IFindListing
{
public:
	// count entries in the order FindFirstEx and FindNext give them: entry i's name at names + offsets[i], each name
	// followed by its terminator and the names back to back (namesBytes in all, terminators included); isDirectory[i]
	// as FindIsDirectory answers for it. Called once per find that matches anything; the blocks last for the call.
	virtual void TakeFound(const char* names, size_t namesBytes, const uint32* offsets, const uint8* isDirectory,
	                       int count) = 0;

protected:
	virtual ~IFindListing() = default;
};

#define FILESYSTEM_INTERFACE_VERSION "ZFileSystem017"
#define ASYNCFILESYSTEM_INTERFACE_VERSION "ZAsyncFileSystem2_001"

using FileHandle_t = void*;
#define FILESYSTEM_INVALID_HANDLE static_cast<FileHandle_t>(nullptr)

using FileFindHandle_t = int;
constexpr FileFindHandle_t FILESYSTEM_INVALID_FIND_HANDLE = -1;

enum SearchPathAdd_t
{
	PATH_ADD_TO_HEAD = 0,
	PATH_ADD_TO_TAIL = 1,
};

enum FileSystemSeek_t
{
	FILESYSTEM_SEEK_HEAD = 0,
	FILESYSTEM_SEEK_CURRENT = 1,
	FILESYSTEM_SEEK_TAIL = 2,
};

// The file operations KeyValues and the stream buffer need.
class IBaseFileSystem
{
public:
	// Modes "rb", "wb", "w", "a", "r", "ab" ("t" is ignored). flags are accepted and unused. Null on failure.
	virtual FileHandle_t Open(const char* fileName, const char* mode, uint32 flags = 0,
	                          const char* pathID = nullptr) = 0;
	virtual void Close(FileHandle_t file) = 0;
	// Bytes read; fewer than size means the end of the file.
	virtual int Read(void* output, int size, FileHandle_t file) = 0;
	// Bytes written; fewer than size means failure.
	virtual int Write(const void* input, int size, FileHandle_t file) = 0;
	virtual int FPrintf(FileHandle_t file, const char* fmt, ...) PLINTH0_PRINTF(3, 4) = 0;
	virtual bool Seek(FileHandle_t file, int64 position, FileSystemSeek_t origin) = 0;
	// -1 for a null handle.
	virtual int64 Tell(FileHandle_t file) = 0;
	virtual int64 Size(FileHandle_t file) = 0;
	virtual bool Flush(FileHandle_t file) = 0;

	// True for folders too.
	virtual bool FileExists(const char* fileName, const char* pathID = nullptr) = 0;
	virtual bool IsFileWritable(const char* fileName, const char* pathID = nullptr) = 0;
	// chmod u+w, or a-w.
	virtual bool SetFileWritable(const char* fileName, bool writable, const char* pathID = nullptr) = 0;
	// Modification time in seconds; 0 when the file is missing.
	virtual uint32 GetFileTime(const char* fileName, const char* pathID = nullptr) = 0;

	// Appends the raw bytes from startingByte on (at most maxBytes of them; 0: all) to buffer.
	virtual bool ReadFile(const char* fileName, const char* pathID, CUtlBuffer& buffer, int maxBytes = 0,
	                      int startingByte = 0, void* allocator = nullptr) = 0;
	// The file then holds exactly the buffer's bytes (Base() through TellMaxPut()), or is left as it was: the
	// bytes go to a temporary file beside the target that is renamed over it. Parent folders are not created.
	virtual bool WriteFile(const char* fileName, const char* pathID, CUtlBuffer& buffer) = 0;
	// Every entry of the zip archive lands at folder + "/" + its name; an absolute entry name or one with a ".."
	// component fails the call.
	virtual bool UnzipFile(const char* archive, const char* pathID, const char* destinationFolder) = 0;

protected:
	virtual ~IBaseFileSystem() = default;
};

class IFileSystem : public IAppSystem, public IBaseFileSystem
{
public:
	// Search paths. The folder is stored absolute with '/' separators and a trailing '/'; one folder is kept once
	// per ID. Priority and group are recorded for callers that ask for them.
	virtual void AddSearchPath(const char* folder, const char* pathID, SearchPathAdd_t addType = PATH_ADD_TO_TAIL,
	                           int priority = 0, CUtlStringToken group = CUtlStringToken()) = 0;
	// True when the folder was present under the ID.
	virtual bool RemoveSearchPath(const char* folder, const char* pathID) = 0;
	// Folders in search order, each with its trailing '/', joined by ";" into out (when given), at most maxFolders
	// of them (-1: all). False when the ID has no folder. Packs are not supported, so getPackFiles changes nothing.
	virtual bool GetSearchPath(const char* pathID, bool getPackFiles, CBufferString* out, int maxFolders = -1) = 0;
	// Recorded: a request-only ID is one that is searched only when named.
	virtual void SetPathIDRequestOnly(const char* pathID, bool requestOnly) = 0;
	virtual bool IsPathIDRequestOnly(const char* pathID) = 0;
	virtual void MarkSearchPathSecondary(const char* folder, const char* pathID, bool secondary) = 0;
	virtual void SetStartupOption(bool on) = 0;
	// Pack files are not supported: both return false.
	virtual bool AddPackFile(const char* packPath, const char* pathID) = 0;
	virtual bool RemovePackFile(const char* packPath, const char* pathID) = 0;

	// The first folder of the ID, in order, holding the file, joined with it in stored case into out; returns
	// out's text, or null when none holds it.
	virtual const char* RelativePathToFullPath(const char* relativePath, const char* pathID, CBufferString& out,
	                                           int filter = 0, int* pathType = nullptr) = 0;
	// True when fullPath lies below a folder of the ID (separator- and case-blind); out gets the rest.
	virtual bool FullPathToRelativePathEx(const char* fullPath, const char* pathID, CBufferString& out) = 0;
	// The existing file, or the first folder of the ID + name.
	virtual bool ResolveWritePath(const char* fileName, const char* pathID, CBufferString& out) = 0;
	// With '/' separators and no trailing separator.
	virtual bool GetCurrentDirectory(CBufferString& out) = 0;

	virtual bool IsDirectory(const char* fileName, const char* pathID = nullptr) = 0;
	// Replaces the target.
	virtual bool CopyFile(const char* source, const char* sourcePathID, const char* target,
	                      const char* targetPathID = nullptr) = 0;
	virtual bool RenameFile(const char* oldPath, const char* newPath, const char* pathID = nullptr) = 0;
	virtual bool RemoveFile(const char* fileName, const char* pathID = nullptr) = 0;
	// The folder and its parents; existing folders are reused in any letter case.
	virtual bool CreateDirHierarchy(const char* folder, const char* pathID = nullptr) = 0;
	// Empty folders only.
	virtual bool RemoveDirectory(const char* folder, const char* pathID = nullptr) = 0;
	// The folder and everything below it; refuses "", "/" and the home folder.
	virtual bool RemoveDirectoryTree(const char* folder, const char* pathID = nullptr, bool recursive = true) = 0;

	// '*' and '?' match case-blind in the last component. Names come without their folder, "." and ".." included
	// for folders, sorted by their lower-cased bytes; with an ID, a name found in several folders comes once, from
	// the first. Null and FILESYSTEM_INVALID_FIND_HANDLE when nothing matches.
	virtual const char* FindFirst(const char* wildcard, FileFindHandle_t* handle) = 0;
	virtual const char* FindFirstEx(const char* wildcard, const char* pathID, FileFindHandle_t* handle) = 0;
	virtual const char* FindNext(FileFindHandle_t handle) = 0;
	// Whether the name last returned for the handle is a folder.
	virtual bool FindIsDirectory(FileFindHandle_t handle) = 0;
	virtual void FindClose(FileFindHandle_t handle) = 0;
	// FindFirstEx, FindNext and FindIsDirectory over the whole find in one call, with no handle: every match goes to
	// out in one block. False, with out not called, when nothing matches.
	virtual bool FindAll(const char* wildcard, const char* pathID, IFindListing& out) = 0;

	// Notifications with nothing to do here.
	virtual void NotifyText(const char* /*text*/) {}
	virtual void NotifyPreFatalError() {}
};

// The connected file system, for code that reaches it directly; null until the interface table connects it.
PLINTH0_API extern IFileSystem* g_pFullFileSystem;
