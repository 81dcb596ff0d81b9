// The tile-set map manager: shared, counted tile-set maps behind index-and-serial handles, the managed tile objects
// that load them, the private world of the tile-mesh faces and the per-map query cache.
#include <mapdoclib/tiles/tilesetmapmgr.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <plinth0/strtools_text.h>

CTileSetMapManager::~CTileSetMapManager()
{
	Shutdown();
}

void CTileSetMapManager::Shutdown()
{
	if (m_hWorld != DMELEMENT_HANDLE_INVALID && g_pDataModel && g_pDataModel->GetElement(m_hWorld))
		g_pDataModel->DestroyElement(m_hWorld);
	m_hWorld = DMELEMENT_HANDLE_INVALID;
	for (TileSetMapEntry_t* entry : m_Entries)
	{
		// A tile object that outlives the manager must not call back into it.
		if (entry->m_pTileObject)
			entry->m_pTileObject->SetManaged(nullptr);
		delete entry;
	}
	m_Entries.Purge();
	m_FreeSlots.Purge();
}

TileSetMapHandle_t CTileSetMapManager::GetHandle(int index) const
{
	return {m_Entries[index]->m_nIndex, m_Entries[index]->m_nSerial};
}

bool CTileSetMapManager::IsValidHandle(TileSetMapHandle_t handle) const
{
	if (handle.m_nIndex < 0 || handle.m_nIndex >= m_Entries.Count())
		return false;
	const TileSetMapEntry_t* entry = m_Entries[handle.m_nIndex];
	return entry->m_nIndex == handle.m_nIndex && entry->m_nSerial == handle.m_nSerial && entry->m_pTileObject;
}

TileSetMapHandle_t CTileSetMapManager::FindTileSetMap(const char* path) const
{
	if (!path)
		return kInvalidTileSetMapHandle;
	for (int i = 0; i < m_Entries.Count(); ++i)
	{
		const CMapTileObject* tileObject = m_Entries[i]->m_pTileObject;
		if (tileObject && Z_stricmp_fast(tileObject->GetTargetMapPath(), path) == 0)
			return GetHandle(i);
	}
	return kInvalidTileSetMapHandle;
}

CMapTileObject* CTileSetMapManager::GetTileSetMap(TileSetMapHandle_t handle) const
{
	return IsValidHandle(handle) ? m_Entries[handle.m_nIndex]->m_pTileObject : nullptr;
}

CTileQueryCache* CTileSetMapManager::GetQueryCache(TileSetMapHandle_t handle)
{
	return IsValidHandle(handle) ? &m_Entries[handle.m_nIndex]->m_QueryCache : nullptr;
}

const CUtlVector<TileSetMapUser_t>* CTileSetMapManager::GetUsers(TileSetMapHandle_t handle) const
{
	return IsValidHandle(handle) ? &m_Entries[handle.m_nIndex]->m_Users : nullptr;
}

TileSetMapHandle_t CTileSetMapManager::AcquireTileSetMap(const char* path, ITileSetMapReference* referencer)
{
	if (!path || !path[0])
		return kInvalidTileSetMapHandle;
	int index = FindTileSetMap(path).m_nIndex;
	if (index < 0 && m_pDoc)
	{
		CMapTileObject* tileObject = CreateMapTileObject(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		if (!tileObject)
			return kInvalidTileSetMapHandle;
		if (m_FreeSlots.Count())
		{
			index = m_FreeSlots.Tail();
			m_FreeSlots.RemoveMultipleFromTail(1);
			++m_Entries[index]->m_nSerial;
			m_Entries[index]->m_nIndex = index;
		}
		else
		{
			index = m_Entries.AddToTail(new TileSetMapEntry_t);
			m_Entries[index]->m_nIndex = index;
		}
		m_Entries[index]->m_pTileObject = tileObject;
		tileObject->SetManaged(this);
		// A prefab loads its map only once it is in a world: it goes into the document first.
		m_pDoc->AddObject(tileObject, nullptr);
		tileObject->SetTargetMapPathAndReload(path);
		// A map that cannot be loaded holds no tile set: its users get the invalid handle (and store the empty
		// name) rather than an entry that would keep a dead tile object in the document.
		if (!tileObject->GetLoadedTargetRoot())
		{
			OnTileObjectDestroyed(tileObject);
			tileObject->SetManaged(nullptr);
			m_pDoc->RemoveObject(tileObject, 0);
			return kInvalidTileSetMapHandle;
		}
	}
	if (index < 0)
		return kInvalidTileSetMapHandle;

	TileSetMapEntry_t* entry = m_Entries[index];
	for (TileSetMapUser_t& user : entry->m_Users)
	{
		if (user.m_pReferencer == referencer)
		{
			++user.m_nRefCount;
			return GetHandle(index);
		}
	}
	entry->m_Users.AddToTail({1, referencer});
	return GetHandle(index);
}

bool CTileSetMapManager::ReleaseTileSetMap(TileSetMapHandle_t handle, ITileSetMapReference* referencer)
{
	if (!IsValidHandle(handle))
		return false;
	TileSetMapEntry_t* entry = m_Entries[handle.m_nIndex];
	int userIndex = -1;
	for (int i = 0; i < entry->m_Users.Count(); ++i)
	{
		if (entry->m_Users[i].m_pReferencer == referencer)
		{
			userIndex = i;
			break;
		}
	}
	if (userIndex < 0)
		return false;
	if (entry->m_Users[userIndex].m_nRefCount > 1)
	{
		--entry->m_Users[userIndex].m_nRefCount;
		return true;
	}
	entry->m_Users.FastRemove(userIndex);
	if (entry->m_Users.Count() == 0 && entry->m_pTileObject)
	{
		// The entry is freed now rather than from the object's destruction hook: while an undo history keeps the
		// removed object alive, the next user of the path would otherwise be handed a tile object outside the
		// document, and the object could call back into a manager gone with its document.
		CMapTileObject* tileObject = entry->m_pTileObject;
		OnTileObjectDestroyed(tileObject);
		tileObject->SetManaged(nullptr);
		if (m_pDoc && !m_bDocumentTeardown)
			m_pDoc->RemoveObject(tileObject, 0);
	}
	return true;
}

TileSetMapHandle_t CTileSetMapManager::ReplaceTileSetMap(TileSetMapHandle_t handle, const char* path,
	ITileSetMapReference* referencer)
{
	const CMapTileObject* current = GetTileSetMap(handle);
	if (current && path && Z_stricmp_fast(current->GetTargetMapPath(), path) == 0)
		return handle;
	if (handle.m_nIndex >= 0)
		ReleaseTileSetMap(handle, referencer);
	return AcquireTileSetMap(path, referencer);
}

int CTileSetMapManager::FindEntryOfTileObject(const CMapTileObject* tileObject) const
{
	for (int i = 0; i < m_Entries.Count(); ++i)
	{
		if (m_Entries[i]->m_pTileObject == tileObject)
			return i;
	}
	return -1;
}

void CTileSetMapManager::OnTileObjectDestroyed(CMapTileObject* tileObject)
{
	const int index = tileObject ? FindEntryOfTileObject(tileObject) : -1;
	if (index < 0)
		return;
	TileSetMapEntry_t* entry = m_Entries[index];
	entry->m_pTileObject = nullptr;
	entry->m_QueryCache.Purge();
	entry->m_Users.RemoveAll();
	m_FreeSlots.AddToTail(index);
}

void CTileSetMapManager::OnTileObjectMapLoaded(CMapTileObject* tileObject)
{
	if (!m_pDoc || !m_pDoc->GetWorld())
		return;
	const int index = tileObject ? FindEntryOfTileObject(tileObject) : -1;
	if (index < 0)
		return;
	const TileSetMapHandle_t handle = GetHandle(index);
	TileSetMapEntry_t* entry = m_Entries[index];
	entry->m_QueryCache.Purge();
	// A user may release (and so reshape the list) from its notification: walk a copy.
	CUtlVector<TileSetMapUser_t> users;
	users.AddVectorToTail(entry->m_Users);
	for (const TileSetMapUser_t& user : users)
	{
		if (user.m_pReferencer)
			user.m_pReferencer->OnTileSetMapChanged(handle);
	}
}

CMapWorld* CTileSetMapManager::GetOrCreateWorld()
{
	if (!m_pDoc || !g_pDataModel)
		return nullptr;
	if (CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(m_hWorld))
		return world;
	const DmElementHandle_t created = g_pDataModel->CreateElement("CMapWorld", "", m_pDoc->GetFileId());
	CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(created);
	if (!world)
	{
		if (created != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(created))
			g_pDataModel->DestroyElement(created);
		m_hWorld = DMELEMENT_HANDLE_INVALID;
		return nullptr;
	}
	world->SetCreationSite(__FILE__, __LINE__);
	CMapNode::InitWorldIdentity(world, nullptr);
	world->SetDetachedFromDocument(true);
	m_hWorld = created;
	return world;
}

void CTileSetMapManager::UpdateWorldBounds()
{
	if (m_hWorld == DMELEMENT_HANDLE_INVALID || !g_pDataModel)
		return;
	if (CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(m_hWorld))
		world->EnsureBoundsUpToDate(0);
}
