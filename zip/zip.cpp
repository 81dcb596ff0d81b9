// The archive object every caller holds, and the process-wide registry archives are created and released through.
#include "zipfile.h"
#include "zipstreams.h"

#include <plinth0/logging.h>
#include <plinth0/threadmutex.h>
#include <plinth0/utllinkedlist.h>

namespace
{
// Passes each call on to the CZipFile it owns. The three write methods differ only in the stream
// they wrap around their target, so the same writer produces the archive for a buffer, a file
// handle and a stdio file.
class CZip final : public IZip
{
public:
	CZip(const char* diskCacheDirectory, bool sortByName) : m_ZipFile(diskCacheDirectory, sortByName) {}

	void Reset() override { m_ZipFile.Reset(); }
	bool AddFileFromDisk(const char* entryName, const char* diskPath) override
	{
		return m_ZipFile.AddFileFromDisk(entryName, diskPath);
	}
	bool EntryExists(const char* entryName) override { return m_ZipFile.EntryExists(entryName); }
	bool ReadEntryFromArchiveFile(ZipFileHandle_t file, const char* entryName, bool asText, CUtlBuffer& out) override
	{
		return m_ZipFile.ReadEntryFromArchiveFile(file, entryName, asText, out);
	}
	bool ReadEntry(const char* entryName, bool asText, CUtlBuffer& out) override
	{
		return m_ZipFile.ReadEntry(entryName, asText, out);
	}
	void RemoveEntry(const char* entryName) override { m_ZipFile.RemoveEntry(entryName); }
	int32 NextEntry(int32 id, char* nameOut, int32 nameOutSize, int32& lengthOut) override
	{
		return m_ZipFile.NextEntry(id, nameOut, nameOutSize, lengthOut);
	}
	int32 GetEntryNameLength(int32 id) override { return m_ZipFile.GetEntryNameLength(id); }
	void PrintEntries() override { m_ZipFile.PrintEntries(); }
	uint32 EstimateArchiveSize() override { return m_ZipFile.EstimateArchiveSize(); }
	void AddEntryFromBuffer(const char* entryName, const void* data, int32 length, bool asText) override
	{
		m_ZipFile.AddEntryFromBuffer(entryName, data, length, asText);
	}
	bool WriteToBuffer(CUtlBuffer& out) override
	{
		CBufferStream stream(out);
		return m_ZipFile.WriteToStream(stream);
	}
	bool WriteToFileHandle(ZipFileHandle_t file) override
	{
		CFileStream stream(file);
		return m_ZipFile.WriteToStream(stream);
	}
	bool WriteToStdioFile(FILE* file) override
	{
		CFileStream stream(file);
		return m_ZipFile.WriteToStream(stream);
	}
	bool LoadFromBuffer(const void* data, int32 length) override { return m_ZipFile.LoadFromBuffer(data, length); }
	ZipFileHandle_t LoadFromFile(const char* path) override { return m_ZipFile.LoadFromFile(path); }
	void SetAlignment(bool forceAlignment, bool compatibleFormat, uint32 alignment) override
	{
		m_ZipFile.SetAlignment(forceAlignment, compatibleFormat, alignment);
	}
	uint32 GetAlignment() override { return m_ZipFile.GetAlignment(); }
	void SetBigEndian(bool bigEndian) override { m_ZipFile.SetBigEndian(bigEndian); }
	// Sets the same state as SetBigEndian, so whichever of the two is called last decides for both
	// loading and writing.
	void SetByteSwapping(bool swap) override { m_ZipFile.SetBigEndian(swap); }
	bool ProbeBuffer(const void* data, int32 length, uint16& compressionOut) override
	{
		return m_ZipFile.ProbeBuffer(data, length, compressionOut);
	}
	int32 GetLoadProblemCount() override { return m_ZipFile.GetLoadProblemCount(); }
	const char* GetLoadProblem(int32 index) override { return m_ZipFile.GetLoadProblem(index); }

private:
	CZipFile m_ZipFile;
};

// The mutex guards the list. List positions are unsigned short, which is why the number of open
// archives is limited.
struct ZipRegistry_t
{
	CThreadMutex m_Mutex;
	CUtlLinkedList<IZip*, unsigned short> m_Archives;
};

ZipRegistry_t& Registry()
{
	// Archives still registered at exit are not destroyed, so the list outlives every static destructor.
	static ZipRegistry_t* s_pRegistry = new ZipRegistry_t;
	return *s_pRegistry;
}
// Forces the registry into existence during static initialization. An earlier call from another
// static initializer also works, because Registry() creates it on first use.
const bool s_bZipRegistryCreated = (Registry(), true);
} // namespace

// Returns null when the registry is full, so callers must check the result. Release the archive
// with ReleaseZipArchive, which also takes it off the list.
IZip* CreateZipArchive(const char* diskCacheDirectory, bool sortByName)
{
	// Constructed before the lock is taken, because the constructor may create a disk cache file
	// and other threads should not wait for that.
	IZip* archive = new CZip(diskCacheDirectory, sortByName);
	ZipRegistry_t& registry = Registry();
	{
		CAutoLock lock(registry.m_Mutex);
		// Counting and adding happen under one lock, so two threads can't both take the last free
		// place.
		if (registry.m_Archives.Count() < CUtlLinkedList<IZip*, unsigned short>::kMaxCount)
		{
			registry.m_Archives.AddToTail(archive);
			return archive;
		}
	}
	Warning("CreateZipArchive: %d archives are open, no more can be made\n",
	        CUtlLinkedList<IZip*, unsigned short>::kMaxCount);
	delete archive;
	return nullptr;
}

// Takes the archive off the list under the lock and destroys it after the lock is gone, so the
// file work of the destructor holds up no other thread. Null matches no list entry, and deleting
// it does nothing.
void ReleaseZipArchive(IZip* archive)
{
	ZipRegistry_t& registry = Registry();
	{
		CAutoLock lock(registry.m_Mutex);
		for (unsigned short i = registry.m_Archives.Head(); i != registry.m_Archives.InvalidIndex();
		     i = registry.m_Archives.Next(i))
		{
			if (registry.m_Archives[i] == archive)
			{
				registry.m_Archives.Remove(i);
				// The loop must stop here, since the removed position can no longer be used to
				// find the next one.
				break;
			}
		}
	}
	delete archive;
}

// The count is only a snapshot; other threads may create or release archives right after the lock
// is dropped.
int GetLiveZipArchiveCount()
{
	ZipRegistry_t& registry = Registry();
	CAutoLock lock(registry.m_Mutex);
	return registry.m_Archives.Count();
}
