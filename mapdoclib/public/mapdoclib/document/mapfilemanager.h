// The one process-wide table of open map files ("zmap" DMX files). Each referrer of a file (the document, prefab
// nodes) owns its own copy of the file's data: a map root element in a data-model file of its own. The manager reads a
// file once, hands later referrers copies of the freshest data, writes a referrer's data back and pushes one
// referrer's data to the others.
#pragma once

#include <datamodel/dmhandles.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapRootElement;
class CToolEventDispatcher;

// Why a referrer's OnMapFileLoaded is called.
enum MapFileLoadReason_t : int32
{
	MAP_FILE_NEW = 0,
	MAP_FILE_LOADED = 1,
	MAP_FILE_REFRESHED = 2,
	MAP_FILE_RELEASED = 3,
};

enum MapFileSaveResult : int32
{
	MAP_FILE_SAVE_OK = 0,
	MAP_FILE_SAVE_FAILED = 1,
	// Written, but larger than 0x7fffffff bytes: not a failure.
	MAP_FILE_SAVE_OVERSIZED = 2,
};

class IMapFileReference
{
public:
	virtual void PreSaveMapFile(bool flag) = 0;
	virtual void PostSaveMapFile() = 0;
	virtual void SetMapFileName(const char* path) = 0;
	virtual bool QueryHost() = 0;
	virtual bool IsReferencedBy(const void* /*other*/) { return false; }
	virtual bool IsMapFileActive() = 0;
	virtual void OnMapFileLoaded(CMapRootElement* root, int reason) = 0;

protected:
	virtual ~IMapFileReference() = default;
};

class CMapFileManager
{
public:
	CMapFileManager();
	~CMapFileManager();
	CMapFileManager(const CMapFileManager&) = delete;
	CMapFileManager& operator=(const CMapFileManager&) = delete;

	bool LoadMapFile(IMapFileReference* referrer, const char* path);
	bool CreateNewMapFile(IMapFileReference* referrer, const char* path);
	// Encoding 1 writes "keyvalues2", any other value "binary"; a null path writes the file's own path.
	MapFileSaveResult SaveMapFile(IMapFileReference* referrer, int encoding, const char* path, bool flag);
	bool RemoveReference(IMapFileReference* referrer);
	void NotifyMapFileChanged(IMapFileReference* referrer, bool force);
	void SetReferenceActive(IMapFileReference* referrer, bool active);
	bool PushReferenceChanges(IMapFileReference* referrer, bool bump);
	void GetOtherReferences(IMapFileReference* referrer, CUtlVector<IMapFileReference*>& out) const;
	// Drops everything at shut-down: no referrer is told and no event is posted.
	void RemoveAllOpenFiles();

	// Inspection (tests, tools).
	int GetOpenFileCount() const { return m_OpenFiles.Count(); }
	const char* GetOpenFilePath(int index) const { return m_OpenFiles[index]->m_Path.Get(); }
	uint64 GetChangeCount(int index) const { return m_OpenFiles[index]->m_nChangeCount; }
	int GetReferenceCount(int index) const { return m_OpenFiles[index]->m_References.Count(); }
	int FindOpenFile(const char* path) const;
	// The referrer's record: file index and stamp; false when it is not in the table.
	bool GetReferenceInfo(const IMapFileReference* referrer, int* fileIndex, uint64* stamp) const;
	CMapRootElement* GetReferenceRoot(const IMapFileReference* referrer) const;
	// The key of a path: a full path on CONTENT with '/' separators, lower-cased.
	static CUtlString MakePathKey(const char* path);
	// The full path with '/' separators and the letters as given, under which the file is read and written.
	static CUtlString MakeDiskPath(const char* path);

private:
	struct MapFileReferenceRecord_t
	{
		IMapFileReference* m_pReferrer = nullptr;
		DmElementHandle_t m_hRoot = DMELEMENT_HANDLE_INVALID;
		uint64 m_nStamp = 0;
		bool m_bActive = true;
	};
	struct OpenMapFile_t
	{
		CUtlString m_Path;
		// The same full path with its letters as given: the key is lower-cased for comparison, but on a file system
		// that tells case apart the file is read and written under this one.
		CUtlString m_DiskPath;
		CUtlVector<MapFileReferenceRecord_t> m_References;
		uint64 m_nChangeCount = 0;
		// Its place in m_OpenFiles.
		int m_nIndex = -1;
	};
	// The records by key and the referrers' records by referrer, so that neither is found by a walk of the table.
	struct Index_t;

	int AddOpenFile(const char* path);
	CMapRootElement* LoadOpenFile(int index);
	bool AddReference(IMapFileReference* referrer, CMapRootElement* root, int index);
	CMapRootElement* CopyMapDataFromReference(MapFileReferenceRecord_t& record);
	void CloseOpenFile(int index);
	void RefreshReferences(int index);
	MapFileSaveResult WriteMapFile(MapFileReferenceRecord_t& record, const char* path, int encoding, bool flag);
	bool FindReference(const IMapFileReference* referrer, int* fileIndex, int* referenceIndex) const;
	int FindOpenFileByKey(const char* key) const;
	static void SetRecordRoot(MapFileReferenceRecord_t& record, CMapRootElement* root);
	static void ReleaseRecordRoot(MapFileReferenceRecord_t& record);

	CUtlVector<OpenMapFile_t*> m_OpenFiles;
	Index_t* m_pIndex;
};

CMapFileManager& GetMapFileManager();

// A data-model file for another copy of a map: named from the path with the first free number behind it, exempt from
// orphan removal.
DmFileHandle_t CreateMapDataModelFile(const char* path);

// The process-wide dispatcher of the map file events (opened, closed, root element destroyed) and the suppression
// count that silences it; the document installs them. Nothing is posted while none is installed. Setting returns the
// route installed before, so whoever swaps in its own for a while can put the old one back.
struct MapFileEventRoute_t
{
	CToolEventDispatcher* m_pDispatcher = nullptr;
	const int* m_pSuppression = nullptr;
};
MapFileEventRoute_t SetMapFileEventDispatcher(CToolEventDispatcher* dispatcher, const int* suppressionCount);
CToolEventDispatcher* GetMapFileEventDispatcher();

// The user-message hook of the document library (text, flags word). With none installed a message goes to the
// "Dravik" log channel as a warning.
using MapUserMessageHook_t = void (*)(const char* text, uint32 flags);
void SetMapUserMessageHook(MapUserMessageHook_t hook);
void ShowMapUserMessage(const char* text, uint32 flags);

// Where load stages are reported (the document's load-progress event); nothing is reported while none is installed.
using MapLoadProgressHook_t = void (*)(int stage, float progress);
void SetMapLoadProgressHook(MapLoadProgressHook_t hook);
void ReportMapLoadProgress(int stage, float progress);
