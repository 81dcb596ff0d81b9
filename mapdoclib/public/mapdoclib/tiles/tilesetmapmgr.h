// The document's tile-set map manager: loads each tile-set map file once per document through one managed tile
// object and shares it by reference count between the tile meshes that use it. Users hold a small handle (index and
// serial) that stops resolving once its entry is reused, are told when a map is (re)loaded, and may keep answers of
// tile matching in a small per-map cache. The manager's private world parents the instance nodes of tile-mesh faces.
#pragma once

#include <datamodel/dmhandles.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapDoc;
class CMapNode;
class CMapWorld;
struct TileCandidate_t;
struct TilePropertyQuery_t;
// A cached answer (queries and candidates), private to the cache.
struct TileQueryCacheEntry_t;

struct TileSetMapHandle_t
{
	int32 m_nIndex = -1;
	int32 m_nSerial = 0;

	bool operator==(const TileSetMapHandle_t& other) const = default;
};

constexpr TileSetMapHandle_t kInvalidTileSetMapHandle{-1, 0};

// A user of a shared tile-set map.
class ITileSetMapReference
{
public:
	// The map behind the handle has been (re)loaded.
	virtual void OnTileSetMapChanged(TileSetMapHandle_t handle) = 0;

protected:
	~ITileSetMapReference() = default;
};

struct TileSetMapUser_t
{
	int32 m_nRefCount = 0;
	ITileSetMapReference* m_pReferencer = nullptr;
};

// The matching answers of one map, least recently used first.
class CTileQueryCache
{
public:
	static constexpr int kMaxEntries = 32;

	CTileQueryCache() = default;
	CTileQueryCache(const CTileQueryCache&) = delete;
	CTileQueryCache& operator=(const CTileQueryCache&) = delete;
	~CTileQueryCache() { Purge(); }

	// On a hit the entry becomes the most recent and its candidates are copied out.
	bool LookupTileQuery(const TilePropertyQuery_t* queries, int count, CUtlVector<TileCandidate_t>* out);
	// Past the limit the least recently used answer goes.
	void AddTileQuery(const TilePropertyQuery_t* queries, int count, const CUtlVector<TileCandidate_t>& candidates);
	// Frees every answer and zeroes the hit count.
	void Purge();
	int GetCount() const { return m_Entries.Count(); }
	int GetCacheHits() const { return m_nCacheHits; }

private:
	CUtlVector<TileQueryCacheEntry_t*> m_Entries;
	int32 m_nCacheHits = 0;
};

struct TileSetMapEntry_t
{
	CMapTileObject* m_pTileObject = nullptr;
	int32 m_nIndex = -1;
	int32 m_nSerial = 0;
	CUtlVector<TileSetMapUser_t> m_Users;
	CTileQueryCache m_QueryCache;
};

class CTileSetMapManager : public ITileObjectManager
{
public:
	CTileSetMapManager() = default;
	CTileSetMapManager(const CTileSetMapManager&) = delete;
	CTileSetMapManager& operator=(const CTileSetMapManager&) = delete;
	virtual ~CTileSetMapManager();

	void SetDocument(CMapDoc* doc) { m_pDoc = doc; }
	CMapDoc* GetDocument() const { return m_pDoc; }

	// The entry whose tile object's map path equals path without regard to case; the invalid handle when none.
	TileSetMapHandle_t FindTileSetMap(const char* path) const;
	// The handle names its entry (index and serial) and the entry is in use.
	bool IsValidHandle(TileSetMapHandle_t handle) const;
	CMapTileObject* GetTileSetMap(TileSetMapHandle_t handle) const;
	CTileQueryCache* GetQueryCache(TileSetMapHandle_t handle);
	// Users and their counts of an entry (null for an invalid handle).
	const CUtlVector<TileSetMapUser_t>* GetUsers(TileSetMapHandle_t handle) const;
	int GetEntryCount() const { return m_Entries.Count(); }

	// Loads the map on first use (needs a document) and counts the referencer as one more user.
	TileSetMapHandle_t AcquireTileSetMap(const char* path, ITileSetMapReference* referencer);
	// False for an invalid handle or a referencer holding none; the last release removes the tile object.
	bool ReleaseTileSetMap(TileSetMapHandle_t handle, ITileSetMapReference* referencer);
	// The same handle when the path is the map's own; otherwise the old one is released and path acquired.
	TileSetMapHandle_t ReplaceTileSetMap(TileSetMapHandle_t handle, const char* path,
		ITileSetMapReference* referencer);

	// The world that parents the instance nodes of tile-mesh faces; null without a document. It is never in the
	// document's tree.
	CMapWorld* GetOrCreateWorld();
	void UpdateWorldBounds();

	// Hooks of the managed tile objects.
	void OnTileObjectMapLoaded(CMapTileObject* tileObject) override;
	void OnTileObjectDestroyed(CMapTileObject* tileObject) override;

	// Releases the world and frees every entry; the document's destructor calls it.
	void Shutdown();
	// The document is being destroyed: releases free their entries but leave the tile objects where they are, since
	// the nodes of the map file go one by one and the document's world may already hold freed ones.
	void BeginDocumentTeardown() { m_bDocumentTeardown = true; }

private:
	int FindEntryOfTileObject(const CMapTileObject* tileObject) const;
	TileSetMapHandle_t GetHandle(int index) const;

	CMapDoc* m_pDoc = nullptr;
	bool m_bDocumentTeardown = false;
	DmElementHandle_t m_hWorld = DMELEMENT_HANDLE_INVALID;
	CUtlVector<TileSetMapEntry_t*> m_Entries;
	CUtlVector<int32> m_FreeSlots;
};
