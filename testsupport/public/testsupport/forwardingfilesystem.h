// A file system that hands every call to another one, for tests that need to change one answer of a real file
// system (a size, a writable test) while everything else behaves as it does. Derive from it and override the calls
// to change; install it in g_pFullFileSystem for the test and put the previous one back afterwards.
#pragma once

#include <plinth0/filesystem.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace testsupport
{
// Holds one pointer to another file system and passes each virtual call on to it with the
// arguments unchanged, handing back its result. FPrintf is the exception: it formats the text here
// and reaches the inner object through Write. Forwarding goes one way only, so work the inner
// object does inside one of its own calls doesn't come back through the overrides of a derived
// class. File and find handles come from the inner object and are passed through as they are.
class CForwardingFileSystem : public IFileSystem
{
public:
	// The pointer is kept without a null check and every forwarded call dereferences it, so it
	// must be non-null and must outlive this object.
	explicit CForwardingFileSystem(IFileSystem* inner) : m_pInner(inner) {}
	// Neither deletes the inner file system nor calls Shutdown or Disconnect on it.
	~CForwardingFileSystem() override = default;

	// Lets an override fall back on the real answer for the names or handles it doesn't want to
	// change.
	IFileSystem* Inner() const { return m_pInner; }

	// The lifecycle calls act on the inner file system itself: calling Shutdown on the wrapper
	// shuts down the object that others may still be using.
	bool Connect(CreateInterfaceFn factory) override { return m_pInner->Connect(factory); }
	void Disconnect() override { m_pInner->Disconnect(); }
	// The inner object knows nothing of the wrapper, so if it answers with a pointer to itself,
	// calls made through that pointer bypass the overrides.
	void* QueryInterface(const char* name) override { return m_pInner->QueryInterface(name); }
	int Init() override { return m_pInner->Init(); }
	void Shutdown() override { m_pInner->Shutdown(); }
	void PreShutdown() override { m_pInner->PreShutdown(); }
	const AppSystemInfo_t* GetDependencies() override { return m_pInner->GetDependencies(); }
	int GetLevel() override { return m_pInner->GetLevel(); }
	void Reconnect(CreateInterfaceFn factory, const char* name) override { m_pInner->Reconnect(factory, name); }
	bool IsSingleton() override { return m_pInner->IsSingleton(); }
	int GetBuildType() override { return m_pInner->GetBuildType(); }

	// C++ picks default arguments by the static type at the call, so the defaults written here
	// serve calls through this class, while calls through an IFileSystem pointer use the
	// interface's own.
	FileHandle_t Open(const char* fileName, const char* mode, uint32 flags = 0, const char* pathID = nullptr) override
	{
		return m_pInner->Open(fileName, mode, flags, pathID);
	}
	void Close(FileHandle_t file) override { m_pInner->Close(file); }
	int Read(void* output, int size, FileHandle_t file) override { return m_pInner->Read(output, size, file); }
	int Write(const void* input, int size, FileHandle_t file) override { return m_pInner->Write(input, size, file); }
	// C++ can't pass a "..." list on to another variadic function, so the text is built here and
	// sent as plain bytes. With "%d" and 42, length is 2, the buffer holds 3 chars and Write gets
	// 2 bytes.
	int FPrintf(FileHandle_t file, const char* fmt, ...) override
	{
		va_list args;
		va_start(args, fmt);
		// The measuring pass uses up args, so the second pass needs its own copy, taken before the
		// first one runs.
		va_list again;
		va_copy(again, args);
		// A null buffer of size 0 makes vsnprintf return the length needed, without the
		// terminator.
		const int length = std::vsnprintf(nullptr, 0, fmt, args);
		va_end(args);
		if (length < 0)
		{
			// The copy needs its own va_end on this early return too; nothing has been written to
			// the file by then.
			va_end(again);
			return length;
		}
		// The extra char is for the terminator; without it vsnprintf would cut off the last
		// character.
		std::vector<char> text(static_cast<size_t>(length) + 1);
		std::vsnprintf(text.data(), text.size(), fmt, again);
		va_end(again);
		// Passes length rather than text.size(), which keeps the terminator out of the file. The
		// call goes straight to the inner object, so an override of Write in a derived class
		// doesn't see this text.
		return m_pInner->Write(text.data(), length, file);
	}
	bool Seek(FileHandle_t file, int64 position, FileSystemSeek_t origin) override
	{
		return m_pInner->Seek(file, position, origin);
	}
	int64 Tell(FileHandle_t file) override { return m_pInner->Tell(file); }
	int64 Size(FileHandle_t file) override { return m_pInner->Size(file); }
	bool Flush(FileHandle_t file) override { return m_pInner->Flush(file); }
	bool FileExists(const char* fileName, const char* pathID = nullptr) override
	{
		return m_pInner->FileExists(fileName, pathID);
	}
	bool IsFileWritable(const char* fileName, const char* pathID = nullptr) override
	{
		return m_pInner->IsFileWritable(fileName, pathID);
	}
	bool SetFileWritable(const char* fileName, bool writable, const char* pathID = nullptr) override
	{
		return m_pInner->SetFileWritable(fileName, writable, pathID);
	}
	uint32 GetFileTime(const char* fileName, const char* pathID = nullptr) override
	{
		return m_pInner->GetFileTime(fileName, pathID);
	}
	// Runs wholly in the inner object: overriding Open, Size or Read doesn't change what this
	// returns, so a test that alters one of those may have to override this as well.
	bool ReadFile(const char* fileName, const char* pathID, CUtlBuffer& buffer, int maxBytes = 0, int startingByte = 0,
		void* allocator = nullptr) override
	{
		return m_pInner->ReadFile(fileName, pathID, buffer, maxBytes, startingByte, allocator);
	}
	bool WriteFile(const char* fileName, const char* pathID, CUtlBuffer& buffer) override
	{
		return m_pInner->WriteFile(fileName, pathID, buffer);
	}
	bool UnzipFile(const char* archive, const char* pathID, const char* destinationFolder) override
	{
		return m_pInner->UnzipFile(archive, pathID, destinationFolder);
	}

	// Search paths are added to the inner object and stay there after the wrapper is gone, unless
	// they are removed again.
	void AddSearchPath(const char* folder, const char* pathID, SearchPathAdd_t addType = PATH_ADD_TO_TAIL,
		int priority = 0, CUtlStringToken group = CUtlStringToken()) override
	{
		m_pInner->AddSearchPath(folder, pathID, addType, priority, group);
	}
	bool RemoveSearchPath(const char* folder, const char* pathID) override
	{
		return m_pInner->RemoveSearchPath(folder, pathID);
	}
	bool GetSearchPath(const char* pathID, bool getPackFiles, CBufferString* out, int maxFolders = -1) override
	{
		return m_pInner->GetSearchPath(pathID, getPackFiles, out, maxFolders);
	}
	void SetPathIDRequestOnly(const char* pathID, bool requestOnly) override
	{
		m_pInner->SetPathIDRequestOnly(pathID, requestOnly);
	}
	bool IsPathIDRequestOnly(const char* pathID) override { return m_pInner->IsPathIDRequestOnly(pathID); }
	void MarkSearchPathSecondary(const char* folder, const char* pathID, bool secondary) override
	{
		m_pInner->MarkSearchPathSecondary(folder, pathID, secondary);
	}
	void SetStartupOption(bool on) override { m_pInner->SetStartupOption(on); }
	bool AddPackFile(const char* packPath, const char* pathID) override { return m_pInner->AddPackFile(packPath, pathID); }
	bool RemovePackFile(const char* packPath, const char* pathID) override
	{
		return m_pInner->RemovePackFile(packPath, pathID);
	}
	const char* RelativePathToFullPath(const char* relativePath, const char* pathID, CBufferString& out, int filter = 0,
		int* pathType = nullptr) override
	{
		return m_pInner->RelativePathToFullPath(relativePath, pathID, out, filter, pathType);
	}
	bool FullPathToRelativePathEx(const char* fullPath, const char* pathID, CBufferString& out) override
	{
		return m_pInner->FullPathToRelativePathEx(fullPath, pathID, out);
	}
	bool ResolveWritePath(const char* fileName, const char* pathID, CBufferString& out) override
	{
		return m_pInner->ResolveWritePath(fileName, pathID, out);
	}
	bool GetCurrentDirectory(CBufferString& out) override { return m_pInner->GetCurrentDirectory(out); }
	bool IsDirectory(const char* fileName, const char* pathID = nullptr) override
	{
		return m_pInner->IsDirectory(fileName, pathID);
	}
	bool CopyFile(const char* source, const char* sourcePathID, const char* target,
		const char* targetPathID = nullptr) override
	{
		return m_pInner->CopyFile(source, sourcePathID, target, targetPathID);
	}
	bool RenameFile(const char* oldPath, const char* newPath, const char* pathID = nullptr) override
	{
		return m_pInner->RenameFile(oldPath, newPath, pathID);
	}
	bool RemoveFile(const char* fileName, const char* pathID = nullptr) override
	{
		return m_pInner->RemoveFile(fileName, pathID);
	}
	bool CreateDirHierarchy(const char* folder, const char* pathID = nullptr) override
	{
		return m_pInner->CreateDirHierarchy(folder, pathID);
	}
	bool RemoveDirectory(const char* folder, const char* pathID = nullptr) override
	{
		return m_pInner->RemoveDirectory(folder, pathID);
	}
	bool RemoveDirectoryTree(const char* folder, const char* pathID = nullptr, bool recursive = true) override
	{
		return m_pInner->RemoveDirectoryTree(folder, pathID, recursive);
	}
	// The inner object fills in the caller's handle, so FindNext, FindIsDirectory and FindClose
	// have to reach that same object. An override that hides or adds names must cover FindFirst,
	// FindFirstEx, FindNext and FindAll, since each is forwarded separately.
	const char* FindFirst(const char* wildcard, FileFindHandle_t* handle) override
	{
		return m_pInner->FindFirst(wildcard, handle);
	}
	const char* FindFirstEx(const char* wildcard, const char* pathID, FileFindHandle_t* handle) override
	{
		return m_pInner->FindFirstEx(wildcard, pathID, handle);
	}
	const char* FindNext(FileFindHandle_t handle) override { return m_pInner->FindNext(handle); }
	bool FindIsDirectory(FileFindHandle_t handle) override { return m_pInner->FindIsDirectory(handle); }
	void FindClose(FileFindHandle_t handle) override { m_pInner->FindClose(handle); }
	bool FindAll(const char* wildcard, const char* pathID, IFindListing& out) override
	{
		return m_pInner->FindAll(wildcard, pathID, out);
	}
	void NotifyText(const char* text) override { m_pInner->NotifyText(text); }
	void NotifyPreFatalError() override { m_pInner->NotifyPreFatalError(); }

private:
	// Not owned, and set only by the constructor.
	IFileSystem* m_pInner;
};
} // namespace testsupport
