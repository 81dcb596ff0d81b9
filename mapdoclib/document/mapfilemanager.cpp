// The process-wide table of open map files: loading once and copying the freshest data to later referrers, saving,
// pushing one referrer's data to the others, and the data-model files that hold each referrer's copy.
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/mapdocutilities.h>

#include <mapdoclib/document/mapfileevents.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/documenthooks.h>

#include "../nodes/mapdoclog.h"
#include "loadednodetree.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmxfileio.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools_lower.h>
#include <plinth0/strtools_path.h>

#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>

namespace
{
constexpr uint32 kMapFileMessageFlags = 0x101;

// One set for the process. An unset hook has a fallback: events and progress reports are dropped,
// and messages go to the log. The suppression counter belongs to the caller and is read on each
// request for the dispatcher, so it must live as long as it is set here.
struct MapFileHooks_t
{
	CToolEventDispatcher* m_pDispatcher = nullptr;
	const int* m_pSuppression = nullptr;
	MapUserMessageHook_t m_pfnMessage = nullptr;
	MapLoadProgressHook_t m_pfnProgress = nullptr;
};
// Built on first use, so the setters work even when called during static initialisation.
MapFileHooks_t& Hooks()
{
	static MapFileHooks_t s_Hooks;
	return s_Hooks;
}

// Sends nothing when there is no dispatcher or events are suppressed. The event only borrows the
// path, so callers pass a string that lives until the dispatch returns.
template <typename Event>
void PostFileEvent(const char* path)
{
	if (CToolEventDispatcher* dispatcher = GetMapFileEventDispatcher())
	{
		Event event;
		event.m_pszPath = path;
		dispatcher->DispatchEvent(&event);
	}
}

CMapRootElement* ResolveRoot(DmElementHandle_t handle)
{
	return handle == DMELEMENT_HANDLE_INVALID ? nullptr : g_pDataModel->GetElement<CMapRootElement>(handle);
}

bool WorldResolves(const CMapRootElement* root)
{
	return root && root->GetWorldElement() != nullptr;
}

// Destroys a data-model file with every element in it.
void RemoveMapDataModelFile(DmFileHandle_t file)
{
	if (file == DMFILEID_INVALID)
		return;
	g_pDataModel->MarkFileLoaded(file);
	g_pDataModel->RemoveFileId(file);
}

// Moves an element tree into a fresh file for the path and makes it that file's root.
DmFileHandle_t MoveIntoOwnFile(CDmElement* root, const char* path)
{
	// The path is only the start of the file's name; CreateMapDataModelFile adds a number. The
	// tree is moved before its root is named, so the root already belongs to the file.
	const DmFileHandle_t file = CreateMapDataModelFile(path);
	root->SetFileId(file, TD_ALL);
	g_pDataModel->SetFileRoot(file, root->GetHandle());
	return file;
}

// A read root is the root of the file the read made; a copy still sits beside the element it was copied from, in
// another referrer's file, which must stay.
void DiscardUnclaimedRoot(CMapRootElement* root)
{
	const DmFileHandle_t file = root->GetFileId();
	if (file != DMFILEID_INVALID && g_pDataModel->GetFileRoot(file) == root->GetHandle())
		RemoveMapDataModelFile(file);
	else
		root->DestroyElementTree(TD_ALL);
}

// The file system's answers when one is connected, else the operating system's.
bool IsReadOnlyFile(const char* path)
{
	// A file that does not exist is not read-only, in this branch and in the one below, so a save
	// may create it.
	if (g_pFullFileSystem)
		return g_pFullFileSystem->FileExists(path) && !g_pFullFileSystem->IsFileWritable(path);
	struct stat st;
	if (::stat(path, &st) != 0)
		return false;
	// The mode bits are tested as well because access() grants a superuser writing even when no
	// write bit is set: a file of mode 0444 counts as read-only for every user.
	return ::access(path, W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool FileIsThere(const char* path)
{
	if (g_pFullFileSystem)
		return g_pFullFileSystem->FileExists(path);
	struct stat st;
	return ::stat(path, &st) == 0;
}

// A bare file name has no folder and needs nothing. A failure is not reported here; the save that
// follows fails when it cannot create its file.
void MakeFolderOf(const char* path)
{
	CBufferString folder(path);
	folder.ShortenPath();
	if (folder.Length() == 0)
		return;
	if (g_pFullFileSystem)
	{
		g_pFullFileSystem->CreateDirHierarchy(folder.Get());
		return;
	}
	// The error_code form reports a file-system failure without throwing; the value is
	// deliberately not read.
	std::error_code error;
	std::filesystem::create_directories(folder.Get(), error);
}

// 0 stands for an empty file as well as for one that cannot be opened or examined.
int64 SizeOfFile(const char* path)
{
	if (g_pFullFileSystem)
	{
		FileHandle_t handle = g_pFullFileSystem->Open(path, "rb");
		if (!handle)
			return 0;
		const int64 size = g_pFullFileSystem->Size(handle);
		g_pFullFileSystem->Close(handle);
		return size;
	}
	struct stat st;
	return ::stat(path, &st) == 0 ? static_cast<int64>(st.st_size) : 0;
}

// Seconds passed since the tick count start; 3000000 ticks at 2000000 per second give 1.5. A
// frequency of 0 gives 0.0 instead of a division by zero.
double Seconds(uint64 start)
{
	const uint64 frequency = Plat_CPUTickFrequency();
	return frequency ? double(Plat_GetTicks() - start) / double(frequency) : 0.0;
}
} // namespace

// Dispatcher and counter are replaced together and the former pair is returned, so a caller can
// put it back with a second call.
MapFileEventRoute_t SetMapFileEventDispatcher(CToolEventDispatcher* dispatcher, const int* suppressionCount)
{
	MapFileEventRoute_t previous;
	previous.m_pDispatcher = Hooks().m_pDispatcher;
	previous.m_pSuppression = Hooks().m_pSuppression;
	Hooks().m_pDispatcher = dispatcher;
	Hooks().m_pSuppression = suppressionCount;
	return previous;
}

// Null while the counter is above 0, which makes PostFileEvent skip its event. Without a counter,
// events are not suppressed.
CToolEventDispatcher* GetMapFileEventDispatcher()
{
	const MapFileHooks_t& hooks = Hooks();
	if (!hooks.m_pDispatcher || (hooks.m_pSuppression && *hooks.m_pSuppression > 0))
		return nullptr;
	return hooks.m_pDispatcher;
}

void SetMapUserMessageHook(MapUserMessageHook_t hook)
{
	Hooks().m_pfnMessage = hook;
}

// The flags reach only the hook; the log fallback prints the text alone, and an empty line for
// null.
void ShowMapUserMessage(const char* text, uint32 flags)
{
	if (Hooks().m_pfnMessage)
		Hooks().m_pfnMessage(text, flags);
	else
		Log_Warning(GetMapDocLogChannel(), "%s\n", text ? text : "");
}

void SetMapLoadProgressHook(MapLoadProgressHook_t hook)
{
	Hooks().m_pfnProgress = hook;
}

void ReportMapLoadProgress(int stage, float progress)
{
	if (Hooks().m_pfnProgress)
		Hooks().m_pfnProgress(stage, progress);
}

// The name is the path followed by a number, so several referrers can each hold a copy of the same
// map. The counter is shared by all paths and moves on only when a name is taken: after "a.zmap0",
// the next file for that path is "a.zmap1".
DmFileHandle_t CreateMapDataModelFile(const char* path)
{
	static int s_nCounter = 0;
	// Built without a length limit: a name cut short of its number would be the same for every number, and the
	// search for a free one would never end.
	const std::string base = path ? path : "";
	std::string name = base + std::to_string(s_nCounter);
	while (g_pDataModel->FindFileId(name.c_str()) != DMFILEID_INVALID)
	{
		++s_nCounter;
		name = base + std::to_string(s_nCounter);
	}
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId(name.c_str());
	g_pDataModel->SetFileOrphanTracking(file, false);
	return file;
}

CMapFileManager& GetMapFileManager()
{
	static CMapFileManager s_Manager;
	return s_Manager;
}

// Two lookups over the records in m_OpenFiles, by key and by referrer. Every change to the table
// or to a reference list must update them too. The file records are allocated one by one, so their
// addresses survive moves within the table and only m_nIndex changes.
struct CMapFileManager::Index_t
{
	struct Location_t
	{
		OpenMapFile_t* m_pFile;
		// The position in that file's m_References, not in m_OpenFiles; RemoveReference corrects
		// it when a record moves.
		int m_nReference;
	};
	// Keys in lower case, as the comparison of keys ignores case.
	std::unordered_map<std::string, OpenMapFile_t*> m_FilesByKey;
	// One location per referrer, so a referrer holds at most one map file at a time.
	std::unordered_map<const IMapFileReference*, Location_t> m_ByReferrer;
};

CMapFileManager::CMapFileManager() : m_pIndex(new Index_t)
{
}

CMapFileManager::~CMapFileManager()
{
	// Must run before the index is deleted, as it clears both lookups.
	RemoveAllOpenFiles();
	delete m_pIndex;
}

// The key identifies a file and is not meant for opening it: it has lost its letter case.
// "/Maps//A.zmap" gives "/maps/a.zmap", so different spellings of one path meet in one record,
// while m_DiskPath keeps the real case.
CUtlString CMapFileManager::MakePathKey(const char* path)
{
	CUtlString key = MakeDiskPath(path);
	FoldPathSpelling(key);
	char* text = const_cast<char*>(key.Get());
	// The cast to unsigned char is needed because tolower is undefined for negative values, which
	// bytes above 127 can have as plain char.
	for (char* c = text; *c; ++c)
		*c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
	return key;
}

// Resolves a relative path but keeps its letter case. A file that exists is found by the search;
// for one still to be written the write path is used; if neither answers, the path stays as given.
CUtlString CMapFileManager::MakeDiskPath(const char* path)
{
	if (!path)
		return CUtlString("");
	CBufferString full;
	const char* resolved = path;
	if (!Z_IsAbsolutePath(path) && g_pFullFileSystem)
	{
		if (const char* found = g_pFullFileSystem->RelativePathToFullPath(path, "CONTENT", full))
			resolved = found;
		else if (g_pFullFileSystem->ResolveWritePath(path, "CONTENT", full))
			resolved = full.Get();
	}
	// A copy is changed, so the slashes are turned without touching the caller's string.
	CUtlString diskPath(resolved);
	char* text = const_cast<char*>(diskPath.Get());
	for (char* c = text; *c; ++c)
	{
		if (*c == '\\')
			*c = '/';
	}
	return diskPath;
}

// Reads the position from the record's m_nIndex, which therefore has to follow each move in
// m_OpenFiles. Answers -1 when no such file is open.
int CMapFileManager::FindOpenFileByKey(const char* key) const
{
	const auto found = m_pIndex->m_FilesByKey.find(Z_LowerAsciiCopy(key ? key : ""));
	return found != m_pIndex->m_FilesByKey.end() ? found->second->m_nIndex : -1;
}

int CMapFileManager::FindOpenFile(const char* path) const
{
	return FindOpenFileByKey(MakePathKey(path).Get());
}

// Writes the two positions only on success. They hold until the table next changes, so code that
// has called a listener or a referrer must search again.
bool CMapFileManager::FindReference(const IMapFileReference* referrer, int* fileIndex, int* referenceIndex) const
{
	if (!referrer)
		return false;
	const auto found = m_pIndex->m_ByReferrer.find(referrer);
	if (found == m_pIndex->m_ByReferrer.end())
		return false;
	*fileIndex = found->second.m_pFile->m_nIndex;
	*referenceIndex = found->second.m_nReference;
	return true;
}

// Either output may be null when the caller does not need it.
bool CMapFileManager::GetReferenceInfo(const IMapFileReference* referrer, int* fileIndex, uint64* stamp) const
{
	int file = -1;
	int reference = -1;
	if (!FindReference(referrer, &file, &reference))
		return false;
	if (fileIndex)
		*fileIndex = file;
	if (stamp)
		*stamp = m_OpenFiles[file]->m_References[reference].m_nStamp;
	return true;
}

// Null for an unknown referrer, and also for a record whose root was released, as happens in the
// middle of a refresh.
CMapRootElement* CMapFileManager::GetReferenceRoot(const IMapFileReference* referrer) const
{
	int file = -1;
	int reference = -1;
	if (!FindReference(referrer, &file, &reference))
		return nullptr;
	return ResolveRoot(m_OpenFiles[file]->m_References[reference].m_hRoot);
}

// The record holds one strong reference to its root, which keeps the element alive. It must be
// given back through ReleaseRecordRoot; a null root just leaves the record empty.
void CMapFileManager::SetRecordRoot(MapFileReferenceRecord_t& record, CMapRootElement* root)
{
	ReleaseRecordRoot(record);
	if (!root)
		return;
	record.m_hRoot = root->GetHandle();
	g_pDataModel->AddStrongReference(record.m_hRoot);
}

void CMapFileManager::ReleaseRecordRoot(MapFileReferenceRecord_t& record)
{
	if (record.m_hRoot != DMELEMENT_HANDLE_INVALID)
		g_pDataModel->OnElementReferenceRemoved(record.m_hRoot, DM_REFERENCE_STRONG);
	// With the handle cleared, a second call finds nothing to release, so the reference is dropped
	// only once.
	record.m_hRoot = DMELEMENT_HANDLE_INVALID;
}

// Answers -1 for a path that is already open. It can also do so after adding the record, if a
// listener of the opened event closed it again.
int CMapFileManager::AddOpenFile(const char* path)
{
	const CUtlString key = MakePathKey(path);
	if (FindOpenFileByKey(key.Get()) != -1)
		return -1;
	OpenMapFile_t* file = new OpenMapFile_t;
	file->m_Path = key;
	file->m_DiskPath = MakeDiskPath(path);
	// The position and the key entry are set before the event goes out, so that a listener can
	// already find the file.
	file->m_nIndex = m_OpenFiles.AddToTail(file);
	m_pIndex->m_FilesByKey[Z_LowerAsciiCopy(key.Get())] = file;
	PostFileEvent<EventMapFileOpened_t>(file->m_Path.Get());
	// A listener may have changed the table: find the record again.
	return FindOpenFileByKey(key.Get());
}

// Finds or opens the file's record, obtains a root for this referrer alone, registers it and only
// then reports it. On failure the data is given up and a record without references is closed.
bool CMapFileManager::LoadMapFile(IMapFileReference* referrer, const char* path)
{
	int index = FindOpenFile(path);
	if (index == -1)
		index = AddOpenFile(path);
	ReportMapLoadProgress(3, 0.0f);
	CMapRootElement* root = LoadOpenFile(index);
	if (!root)
	{
		// Closes a record that nobody refers to, such as one opened just for this load; a file
		// with other referrers stays open.
		if (index != -1 && index < m_OpenFiles.Count() && m_OpenFiles[index]->m_References.Count() == 0)
			CloseOpenFile(index);
		return false;
	}
	if (!AddReference(referrer, root, index))
	{
		// Nobody holds the data read or copied for the refused reference: it goes, and with it a file of its own; a
		// record that nobody refers to is not kept either.
		DiscardUnclaimedRoot(root);
		if (index < m_OpenFiles.Count() && m_OpenFiles[index]->m_References.Count() == 0)
			CloseOpenFile(index);
		return false;
	}
	// Runs before the referrer is told, so the referrer receives a root whose loading is complete.
	root->PostLoad();
	referrer->OnMapFileLoaded(root, MAP_FILE_LOADED);
	return true;
}

// Prefers a copy of data already in memory, which may hold unsaved edits, and reads the disk only
// if no record qualifies. The caller gets a root that no record holds yet and must register or
// discard it.
CMapRootElement* CMapFileManager::LoadOpenFile(int index)
{
	if (index < 0 || index >= m_OpenFiles.Count())
		return nullptr;
	OpenMapFile_t& file = *m_OpenFiles[index];

	// The freshest active copy held in memory wins over the disk; on equal stamps the later record.
	MapFileReferenceRecord_t* origin = nullptr;
	for (MapFileReferenceRecord_t& reference : file.m_References)
	{
		// A record qualifies only if its stamp has reached the change count, it is active and its
		// root still exists. At count 5, a record stamped 4 is out of date and is passed over.
		if (reference.m_nStamp < file.m_nChangeCount || !reference.m_bActive || !ResolveRoot(reference.m_hRoot))
			continue;
		if (!origin || reference.m_nStamp >= origin->m_nStamp)
			origin = &reference;
	}
	if (origin)
		return CopyMapDataFromReference(*origin);

	// Both paths are copied, as the message hook can run outside code before they are last used
	// and the record might not survive that.
	const CUtlString path = file.m_Path;
	const CUtlString diskPath = file.m_DiskPath;
	// A data-model file may already carry this name. Its root is remembered so that it can be put
	// back if the read uses the same file.
	const DmFileHandle_t existingFile = g_pDataModel->FindFileId(path.Get());
	const DmElementHandle_t existingRoot =
		existingFile != DMFILEID_INVALID ? g_pDataModel->GetFileRoot(existingFile) : DMELEMENT_HANDLE_INVALID;

	CMapRootElement* accepted = nullptr;
	const char* extension = std::strrchr(path.Get(), '.');
	// Refused by extension before anything is read.
	if (extension && strcasecmp(extension + 1, "zmf") == 0)
	{
		ShowMapUserMessage("Do not load zmf files in dravik, import to a zmap first!", kMapFileMessageFlags);
	}
	else
	{
		CDmElement* read = nullptr;
		DmxHeader_t header;
		// CR_COPY_NEW gives elements whose ids are already in use new ones, so a map can be read
		// while an earlier copy of it is still loaded.
		const DmFileHandle_t readFile =
			g_pDmxFileIO->RestoreFromFile(diskPath.Get(), nullptr, nullptr, &read, CR_COPY_NEW, &header, 0);
		if (readFile != DMFILEID_INVALID)
			g_pDataModel->SetFileOrphanTracking(readFile, false);
		CMapRootElement* root = dynamic_cast<CMapRootElement*>(read);
		// Nodes that form no tree (a cycle, a node listed twice) are refused before anything walks them.
		if (root && WorldResolves(root) && CheckLoadedNodeTrees(root, root->GetWorldElement(), diskPath.Get()))
		{
			accepted = root;
			if (strcasecmp(header.formatName, "zmap") != 0)
				ShowMapUserMessage(
					"Warning: This zmap file was upconverted from an unspecified format. Talk to a programmer.",
					kMapFileMessageFlags);
			// The read landed in the file that was there before: the new tree moves to a file of
			// its own, and the old file gets its former root back.
			if (existingFile != DMFILEID_INVALID && readFile == existingFile)
			{
				MoveIntoOwnFile(root, path.Get());
				g_pDataModel->SetFileRoot(existingFile, existingRoot);
			}
		}
		else
		{
			// The node-tree check names the file itself, and the data model a file it cannot open; the other refusals
			// say here why the map is not loaded.
			if (!read && FileIsThere(diskPath.Get()))
				Log_Error(GetMapDocLogChannel(), "Map file %s could not be read; the map is not loaded\n", diskPath.Get());
			else if (!root)
				Log_Error(GetMapDocLogChannel(), "Map file %s holds no map root element; the map is not loaded\n",
					diskPath.Get());
			else if (!WorldResolves(root))
				Log_Error(GetMapDocLogChannel(), "Map file %s has no world; the map is not loaded\n", diskPath.Get());
			// Not a map, or a refused one: the read tree goes, and with it a file the read made for nothing else.
			if (read)
			{
				// A file made by this read is removed whole. If the read used an existing file,
				// only the tree just read is destroyed, so that the earlier elements stay.
				if (readFile != DMFILEID_INVALID && readFile != existingFile)
					RemoveMapDataModelFile(readFile);
				else
					read->DestroyElementTree(TD_ALL);
			}
		}
	}
	// A disk read counts as a change, so the stamps of earlier records fall behind, and
	// AddReference gives the new count to the referrer that takes this data: 4 becomes 5. The copy
	// path above returns earlier and leaves the count alone.
	if (index < m_OpenFiles.Count())
		++m_OpenFiles[index]->m_nChangeCount;
	return accepted;
}

// Copies the referrer's live tree between the same two calls that surround a save, so the referrer
// can prepare its data and restore it afterwards. The copy stays in the source's data-model file
// until AddReference moves it.
CMapRootElement* CMapFileManager::CopyMapDataFromReference(MapFileReferenceRecord_t& record)
{
	if (!record.m_pReferrer || record.m_hRoot == DMELEMENT_HANDLE_INVALID)
		return nullptr;
	int fileIndex = -1;
	int referenceIndex = -1;
	if (!FindReference(record.m_pReferrer, &fileIndex, &referenceIndex))
		return nullptr;
	CMapRootElement* source = ResolveRoot(record.m_hRoot);
	if (!source)
		return nullptr;

	// Taken from the record before the calls below, so that both go to the same referrer whatever
	// happens to the record.
	IMapFileReference* referrer = record.m_pReferrer;
	const DmElementHandle_t sourceHandle = record.m_hRoot;
	referrer->PreSaveMapFile(false);
	CDmElement* copy = source->Copy(TD_ALL);
	referrer->PostSaveMapFile();

	CMapRootElement* root = dynamic_cast<CMapRootElement*>(copy);
	if (root)
		root->DestroyReplacedDefaults();
	if (root && WorldResolves(root))
		return root;
	Log_Error(GetMapDocLogChannel(), "%s(%d): Copy of map file %s does not have a valid world. World element handle: %i\n",
		__FILE__, __LINE__, m_OpenFiles[fileIndex]->m_Path.Get(),
		root ? static_cast<int>(root->m_hWorld) : static_cast<int>(DMELEMENT_HANDLE_INVALID));
	(void)sourceHandle;
	// A copy without a usable world is destroyed here, as the caller receives only null and could
	// not free it.
	if (copy)
		copy->DestroyElementTree(TD_ALL);
	return nullptr;
}

// Makes the referrer the holder of the root and drops its reference to another file first. A
// refusal leaves the root with the caller.
bool CMapFileManager::AddReference(IMapFileReference* referrer, CMapRootElement* root, int index)
{
	if (!referrer || !root || index < 0 || index >= m_OpenFiles.Count())
		return false;
	// A referrer may be listed once per file, and two records may not share a root, since each
	// record's data is later destroyed on its own.
	for (const MapFileReferenceRecord_t& reference : m_OpenFiles[index]->m_References)
	{
		if (reference.m_pReferrer == referrer || reference.m_hRoot == root->GetHandle())
			return false;
	}
	// Dropping the old reference can close a file and shift positions, so the path is copied and
	// the index looked up again below.
	const CUtlString path = m_OpenFiles[index]->m_Path;
	RemoveReference(referrer);
	index = FindOpenFileByKey(path.Get());
	if (index == -1)
		return false;

	OpenMapFile_t& file = *m_OpenFiles[index];
	MapFileReferenceRecord_t record;
	record.m_pReferrer = referrer;
	// The new record starts as up to date, so it can serve at once as the source for the next
	// referrer.
	record.m_nStamp = file.m_nChangeCount;
	record.m_bActive = true;
	SetRecordRoot(record, root);
	m_pIndex->m_ByReferrer[referrer] = Index_t::Location_t{&file, file.m_References.AddToTail(record)};
	root->SetOwnerReference(referrer);

	// A copied root still lies in its source's file. It moves to its own, because RemoveReference
	// destroys the whole file and would otherwise take the other referrer's elements along.
	if (g_pDataModel->GetFileRoot(root->GetFileId()) != root->GetHandle())
		MoveIntoOwnFile(root, path.Get());
	referrer->SetMapFileName(path.Get());
	return true;
}

// Works only for a path that is not open yet. The root is created in its own data-model file and
// made that file's root before AddReference, which therefore does not move it.
bool CMapFileManager::CreateNewMapFile(IMapFileReference* referrer, const char* path)
{
	const int index = AddOpenFile(path);
	if (index == -1)
		return false;
	const DmFileHandle_t file = CreateMapDataModelFile(m_OpenFiles[index]->m_Path.Get());
	CMapRootElement* root =
		g_pDataModel->GetElement<CMapRootElement>(g_pDataModel->CreateElement("CMapRootElement", nullptr, file));
	if (!root)
	{
		RemoveMapDataModelFile(file);
		CloseOpenFile(index);
		return false;
	}
	g_pDataModel->SetFileRoot(file, root->GetHandle());
	if (!AddReference(referrer, root, index))
	{
		RemoveMapDataModelFile(file);
		// Looked up again, as the refused attempt may have changed the table.
		const int again = FindOpenFile(path);
		if (again != -1 && m_OpenFiles[again]->m_References.Count() == 0)
			CloseOpenFile(again);
		return false;
	}
	referrer->OnMapFileLoaded(root, MAP_FILE_NEW);
	return true;
}

// Takes the record out of the table first, then tells the referrer, and destroys the data last.
bool CMapFileManager::RemoveReference(IMapFileReference* referrer)
{
	int fileIndex = -1;
	int referenceIndex = -1;
	if (!FindReference(referrer, &fileIndex, &referenceIndex))
		return false;
	OpenMapFile_t& file = *m_OpenFiles[fileIndex];
	MapFileReferenceRecord_t& record = file.m_References[referenceIndex];
	CMapRootElement* root = ResolveRoot(record.m_hRoot);
	ReleaseRecordRoot(record);
	// FastRemove fills the gap with the last record: removing position 0 of 3 moves the record at
	// 2 to 0, so that referrer's entry must be rewritten or it would point past the end.
	file.m_References.FastRemove(referenceIndex);
	m_pIndex->m_ByReferrer.erase(referrer);
	// The last record took the removed one's place.
	if (referenceIndex < file.m_References.Count())
		m_pIndex->m_ByReferrer[file.m_References[referenceIndex].m_pReferrer].m_nReference = referenceIndex;
	if (file.m_References.Count() == 0)
		CloseOpenFile(fileIndex);
	// Sent while the elements still exist, so the referrer can let go of them before they are
	// destroyed.
	referrer->OnMapFileLoaded(nullptr, MAP_FILE_RELEASED);
	if (root)
	{
		root->ReleaseHistories();
		root->SetOwnerReference(nullptr);
		// Destroys everything in the root's file, which relies on each reference having a file of
		// its own.
		RemoveMapDataModelFile(root->GetFileId());
	}
	return true;
}

// Announces the closing first and removes the record afterwards, if it still exists and is still
// without references.
void CMapFileManager::CloseOpenFile(int index)
{
	if (index < 0 || index >= m_OpenFiles.Count())
		return;
	OpenMapFile_t* file = m_OpenFiles[index];
	const CUtlString path = file->m_Path;
	PostFileEvent<EventMapFileClosed_t>(path.Get());
	// A listener may have added a reference meanwhile (or moved records): keep a record that is in use.
	index = FindOpenFileByKey(path.Get());
	if (index == -1)
		return;
	file = m_OpenFiles[index];
	if (file->m_References.Count() > 0)
		return;
	// The last record moves into the gap, so its m_nIndex is corrected below; otherwise lookups by
	// key would return its old position.
	m_OpenFiles.FastRemove(index);
	m_pIndex->m_FilesByKey.erase(Z_LowerAsciiCopy(file->m_Path.Get()));
	if (index < m_OpenFiles.Count())
		m_OpenFiles[index]->m_nIndex = index;
	delete file;
}

// Without a path the file's own disk path is used. Saving to another path writes a copy there and
// leaves the record under its old name.
MapFileSaveResult CMapFileManager::SaveMapFile(IMapFileReference* referrer, int encoding, const char* path, bool flag)
{
	int fileIndex = -1;
	int referenceIndex = -1;
	if (!FindReference(referrer, &fileIndex, &referenceIndex))
		return MAP_FILE_SAVE_FAILED;
	const CUtlString target = path ? MakeDiskPath(path) : m_OpenFiles[fileIndex]->m_DiskPath;
	return WriteMapFile(m_OpenFiles[fileIndex]->m_References[referenceIndex], target.Get(), encoding, flag);
}

MapFileSaveResult CMapFileManager::WriteMapFile(MapFileReferenceRecord_t& record, const char* path, int encoding,
	bool flag)
{
	if (!record.m_pReferrer || record.m_hRoot == DMELEMENT_HANDLE_INVALID)
		return MAP_FILE_SAVE_FAILED;
	// Checked before the referrer is called, so a refused save does not disturb it.
	if (IsReadOnlyFile(path))
		return MAP_FILE_SAVE_FAILED;
	IMapFileReference* referrer = record.m_pReferrer;
	const DmElementHandle_t rootHandle = record.m_hRoot;
	referrer->PreSaveMapFile(flag);

	MakeFolderOf(path);
	// Resolved from the handle after PreSaveMapFile, so the element is the one that exists once
	// the referrer has prepared its data.
	CDmElement* root = g_pDataModel->GetElement(rootHandle);
	const bool written = root && g_pDmxFileIO->SaveToFile(path, nullptr, encoding == 1 ? "keyvalues2" : "binary",
									 "zmap", root, -1, -1);
	// Also runs after a failed write, so each PreSaveMapFile call has its counterpart.
	referrer->PostSaveMapFile();
	if (!written)
		return MAP_FILE_SAVE_FAILED;

	// The limit is 2147483647 bytes: a file of exactly that size is fine, and one byte more is
	// reported as oversized although it has been written.
	return SizeOfFile(path) > 0x7fffffff ? MAP_FILE_SAVE_OVERSIZED : MAP_FILE_SAVE_OK;
}

// Marks the referrer's data as the freshest without updating the others. At count 5 the call makes
// both the count and this stamp 6, so records stamped 5 are now stale. An inactive referrer is
// ignored unless forced.
void CMapFileManager::NotifyMapFileChanged(IMapFileReference* referrer, bool force)
{
	if (!referrer || (!force && !referrer->IsMapFileActive()))
		return;
	int fileIndex = -1;
	int referenceIndex = -1;
	if (!FindReference(referrer, &fileIndex, &referenceIndex))
		return;
	OpenMapFile_t& file = *m_OpenFiles[fileIndex];
	++file.m_nChangeCount;
	file.m_References[referenceIndex].m_nStamp = file.m_nChangeCount;
}

// An inactive record keeps its data and stamp, but LoadOpenFile does not copy from it.
void CMapFileManager::SetReferenceActive(IMapFileReference* referrer, bool active)
{
	int fileIndex = -1;
	int referenceIndex = -1;
	if (FindReference(referrer, &fileIndex, &referenceIndex))
		m_OpenFiles[fileIndex]->m_References[referenceIndex].m_bActive = active;
}

// With bump the referrer first becomes the freshest; without it, it must already be up to date, or
// nothing is pushed. True does not mean that another reference needed an update.
bool CMapFileManager::PushReferenceChanges(IMapFileReference* referrer, bool bump)
{
	int fileIndex = -1;
	int referenceIndex = -1;
	if (!FindReference(referrer, &fileIndex, &referenceIndex))
		return false;
	OpenMapFile_t& file = *m_OpenFiles[fileIndex];
	if (bump)
	{
		++file.m_nChangeCount;
		file.m_References[referenceIndex].m_nStamp = file.m_nChangeCount;
	}
	if (file.m_References[referenceIndex].m_nStamp != file.m_nChangeCount)
		return false;
	RefreshReferences(fileIndex);
	return true;
}

// Works in three passes: collect the stale referrers, release their data, then load once and hand
// out copies. Referrers are kept as pointers and searched again after each callback, as positions
// may change.
void CMapFileManager::RefreshReferences(int index)
{
	const CUtlString path = m_OpenFiles[index]->m_Path;
	CUtlVector<IMapFileReference*> stale;
	{
		const OpenMapFile_t& file = *m_OpenFiles[index];
		for (const MapFileReferenceRecord_t& reference : file.m_References)
		{
			// A stale referrer whose QueryHost answers no is left as it is and stays stale.
			if (reference.m_nStamp != file.m_nChangeCount && reference.m_pReferrer->QueryHost())
				stale.AddToTail(reference.m_pReferrer);
		}
	}
	if (stale.Count() == 0)
		return;

	Log_Msg(GetMapDocLogChannel(), "Updating references to file: %s\n", path.Get());
	uint64 start = Plat_GetTicks();
	for (IMapFileReference* referrer : stale)
	{
		int fileIndex = -1;
		int referenceIndex = -1;
		if (!FindReference(referrer, &fileIndex, &referenceIndex))
			continue;
		CMapRootElement* root = ResolveRoot(m_OpenFiles[fileIndex]->m_References[referenceIndex].m_hRoot);
		// The referrer lets go before its histories, its record's hold and finally its data are
		// removed.
		referrer->OnMapFileLoaded(nullptr, MAP_FILE_RELEASED);
		if (root)
		{
			root->ReleaseHistories();
			root->SetOwnerReference(nullptr);
		}
		// The referrer may have changed the table: find its record again.
		if (!FindReference(referrer, &fileIndex, &referenceIndex))
			continue;
		MapFileReferenceRecord_t& record = m_OpenFiles[fileIndex]->m_References[referenceIndex];
		ReleaseRecordRoot(record);
		// The record stays in the table without a root, so LoadOpenFile cannot pick it as a
		// source.
		record.m_nStamp = 0;
		if (root)
			RemoveMapDataModelFile(root->GetFileId());
	}
	Log_Msg(GetMapDocLogChannel(), " Took %0.2f seconds to destroy existing data.\n", Seconds(start));

	start = Plat_GetTicks();
	index = FindOpenFileByKey(path.Get());
	if (index == -1)
		return;
	// One load serves all stale referrers. It copies the freshest active record, or reads the disk
	// if there is none, which raises the change count.
	CMapRootElement* loaded = LoadOpenFile(index);
	if (!loaded)
		return;
	Log_Msg(GetMapDocLogChannel(), " Took %0.2f seconds to load or copy file data.\n", Seconds(start));

	start = Plat_GetTicks();
	int updated = 0;
	for (int i = 0; i < stale.Count(); ++i)
	{
		const bool last = i == stale.Count() - 1;
		// The last referrer receives the loaded tree itself and the earlier ones get copies of it,
		// so three referrers need only two further copies. The loaded tree must not be handed out
		// before the copies are made.
		CMapRootElement* root = last ? loaded : dynamic_cast<CMapRootElement*>(loaded->Copy(TD_ALL));
		if (root && !last)
			root->DestroyReplacedDefaults();
		int fileIndex = -1;
		int referenceIndex = -1;
		if (!root || !FindReference(stale[i], &fileIndex, &referenceIndex))
		{
			// The referrer has gone meanwhile, so the tree meant for it has no holder and is
			// destroyed.
			if (root)
				root->DestroyElementTree(TD_ALL);
			continue;
		}
		OpenMapFile_t& file = *m_OpenFiles[fileIndex];
		MapFileReferenceRecord_t& record = file.m_References[referenceIndex];
		SetRecordRoot(record, root);
		root->SetOwnerReference(stale[i]);
		const DmFileHandle_t dataFile = MoveIntoOwnFile(root, path.Get());
		g_pDataModel->MarkFileLoaded(dataFile);
		root->PostLoad();
		// Takes the current count and not the one from before the load, since a disk read has
		// raised it.
		record.m_nStamp = file.m_nChangeCount;
		stale[i]->OnMapFileLoaded(root, MAP_FILE_REFRESHED);
		++updated;
	}
	// The operators run and the changes are flushed, which brings the framework back to editing: a framework left
	// in its operated phase refuses every later element destruction and attribute write of the process.
	FlushElementFramework();
	Log_Msg(GetMapDocLogChannel(), " Took %0.2f seconds to update %i references\n", Seconds(start), updated);
}

// The output is emptied first, so an unknown referrer gives an empty list.
void CMapFileManager::GetOtherReferences(IMapFileReference* referrer, CUtlVector<IMapFileReference*>& out) const
{
	out.RemoveAll();
	int fileIndex = -1;
	int referenceIndex = -1;
	if (!FindReference(referrer, &fileIndex, &referenceIndex))
		return;
	for (const MapFileReferenceRecord_t& reference : m_OpenFiles[fileIndex]->m_References)
	{
		if (reference.m_pReferrer != referrer)
			out.AddToTail(reference.m_pReferrer);
	}
}

// Drops the whole table without closed events or calls to referrers. The data model is tested
// because this also runs from the destructor of a static object, at process exit.
void CMapFileManager::RemoveAllOpenFiles()
{
	for (OpenMapFile_t* file : m_OpenFiles)
	{
		if (g_pDataModel)
		{
			for (MapFileReferenceRecord_t& reference : file->m_References)
				ReleaseRecordRoot(reference);
		}
		delete file;
	}
	m_OpenFiles.Purge();
	m_pIndex->m_FilesByKey.clear();
	m_pIndex->m_ByReferrer.clear();
}
