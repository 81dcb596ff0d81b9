// Movable meshes: node paths and transforms by the hash of the path, and the areas registered under each
// movable-mesh index.
#include <navlib/navmovablemeshes.h>

#include <navlib/navarea.h>

#include <cstring>

// Frees, through Reset, what three of the maps own by raw pointer: the area lists, the area sets
// and the further-index vectors. The areas are only pointed to and never deleted here, so an area
// has to leave through UnregisterArea before it is destroyed.
CNavMovableMeshesManager::~CNavMovableMeshesManager()
{
	Reset();
}

void CNavMovableMeshesManager::Reset()
{
	// The objects are deleted while the maps can still reach them; clearing a map first would leak
	// what it points to.
	for (int i = m_ListsByIndex.FirstIndex(); i >= 0; i = m_ListsByIndex.NextIndex(i))
		delete m_ListsByIndex[i];
	for (int i = m_SetsByIndex.FirstIndex(); i >= 0; i = m_SetsByIndex.NextIndex(i))
		delete m_SetsByIndex[i];
	for (int i = m_FurtherIndices.FirstIndex(); i >= 0; i = m_FurtherIndices.NextIndex(i))
		delete m_FurtherIndices[i];
	m_FurtherIndices.RemoveAll();
	m_ListsByIndex.RemoveAll();
	m_SetsByIndex.RemoveAll();
	m_IndicesByArea.RemoveAll();
	m_Contexts.RemoveAll();
	m_NodePaths.RemoveAll();
	m_nFlag = 0;
}

void CNavMovableMeshesManager::RegisterMovableMeshes(const CUtlVector<NavMovableMeshRecord_t>& entries)
{
	for (const NavMovableMeshRecord_t& entry : entries)
	{
		// One path hash keys both maps, so FindNodePath and FindContext answer for the same mesh.
		// A later record with an equal hash replaces the path and the context.
		const uint32 key = entry.m_MeshIdPath.Hash();
		m_NodePaths.InsertOrReplace(key, entry.m_MeshIdPath);
		MovableMeshContext_t context;
		// A mesh starts unmoved, with current and start transform equal.
		std::memcpy(context.m_CurrentTransform, entry.m_Transform, sizeof(context.m_CurrentTransform));
		std::memcpy(context.m_StartTransform, entry.m_Transform, sizeof(context.m_StartTransform));
		context.m_nFlags = 0;
		m_Contexts.InsertOrReplace(key, context);
	}
}

// Enters the area under index and records the index for UnregisterArea. The record has two slots:
// registering 3, 5 and 7 in turn leaves primary 3 and secondary 7, while 5 goes to
// NoteFurtherIndex.
void CNavMovableMeshesManager::RegisterArea(CNavArea* pArea, int index)
{
	if (!pArea)
		return;
	if (pArea->HasFlags(CNavArea::FLAG_MOVABLE_SET))
	{
		int i = m_SetsByIndex.Find(index);
		if (i < 0)
			i = m_SetsByIndex.Insert(index, new AreaSet_t);
		m_SetsByIndex[i]->Insert(pArea, true);
	}
	else
	{
		int i = m_ListsByIndex.Find(index);
		if (i < 0)
			i = m_ListsByIndex.Insert(index, new AreaList_t);
		// Duplicates are not checked, so an area registered twice under one index is listed twice.
		m_ListsByIndex[i]->AddToTail(pArea);
	}
	const int r = m_IndicesByArea.Find(pArea);
	if (r < 0)
		m_IndicesByArea.Insert(pArea, AreaIndices_t{index, -1});
	else
	{
		AreaIndices_t& record = m_IndicesByArea[r];
		// A slot of -1 counts as empty, so an area first registered under -1 takes its next index
		// as primary.
		if (record.m_nPrimary == -1)
			record.m_nPrimary = index;
		else
		{
			// The list or set of a secondary index that gives way still holds the area.
			if (record.m_nSecondary != -1 && record.m_nSecondary != index && record.m_nSecondary != record.m_nPrimary)
				NoteFurtherIndex(pArea, record.m_nSecondary);
			record.m_nSecondary = index;
		}
	}
	// -1 in the record means no index: the record cannot name the list or set of -1.
	if (index == -1)
		NoteFurtherIndex(pArea, index);
}

// Keeps the indices that the record cannot hold, each once per area, in a vector made on first
// need.
void CNavMovableMeshesManager::NoteFurtherIndex(const CNavArea* pArea, int index)
{
	int f = m_FurtherIndices.Find(pArea);
	if (f < 0)
		f = m_FurtherIndices.Insert(pArea, new CUtlVector<int32>);
	CUtlVector<int32>& further = *m_FurtherIndices[f];
	if (further.Find(index) < 0)
		further.AddToTail(index);
}

// Tries both the set and the list instead of asking the area's flag, so removal works even if the
// flag differs from what it was at registration.
void CNavMovableMeshesManager::RemoveFromIndex(CNavArea* pArea, int index)
{
	const int s = m_SetsByIndex.Find(index);
	if (s >= 0)
		m_SetsByIndex[s]->Remove(pArea);
	// Areas registered into lists leave them too, so no list keeps a pointer to a destroyed area.
	const int l = m_ListsByIndex.Find(index);
	if (l >= 0)
	{
		AreaList_t& list = *m_ListsByIndex[l];
		// Backwards, because Remove shifts the later entries down and a forward walk would skip
		// the one after a match.
		for (int i = list.Count() - 1; i >= 0; --i)
		{
			if (list[i] == pArea)
				list.Remove(i);
		}
	}
}

// Returns -1 both for an area without a record and for one registered only under -1.
int CNavMovableMeshesManager::GetAreaIndex(const CNavArea* pArea) const
{
	const int r = m_IndicesByArea.Find(pArea);
	if (r < 0)
		return -1;
	const AreaIndices_t& record = m_IndicesByArea[r];
	return record.m_nPrimary != -1 ? record.m_nPrimary : record.m_nSecondary;
}

void CNavMovableMeshesManager::UnregisterArea(CNavArea* pArea)
{
	const int r = m_IndicesByArea.Find(pArea);
	// Without a record there are no further indices either, since RegisterArea makes the record
	// before noting any.
	if (r < 0)
		return;
	const AreaIndices_t record = m_IndicesByArea[r];
	for (const int index : {record.m_nPrimary, record.m_nSecondary})
	{
		if (index != -1)
			RemoveFromIndex(pArea, index);
	}
	m_IndicesByArea.RemoveAt(m_IndicesByArea.Find(pArea));
	const int f = m_FurtherIndices.Find(pArea);
	if (f < 0)
		return;
	CUtlVector<int32>* further = m_FurtherIndices[f];
	m_FurtherIndices.RemoveAt(f);
	for (const int32 index : *further)
		RemoveFromIndex(pArea, index);
	delete further;
}

bool CNavMovableMeshesManager::IsAreaOnActiveMovableMesh(const CNavArea* pArea) const
{
	const int index = GetAreaIndex(pArea);
	return index != -1 && IsActiveIndex(index);
}

void CNavMovableMeshesManager::SetIndexActive(int index, bool bActive)
{
	if (bActive)
		m_ActiveIndices.Insert(index, true);
	else
		m_ActiveIndices.Remove(index);
}

// The pointer reaches into the map's own storage, so do not keep it across RegisterMovableMeshes
// or Reset.
const CNavMovableMeshesManager::MovableMeshContext_t* CNavMovableMeshesManager::FindContext(uint32 key) const
{
	const int i = m_Contexts.Find(key);
	return i >= 0 ? &m_Contexts[i] : nullptr;
}

const CUtlIntString<int, 6>* CNavMovableMeshesManager::FindNodePath(uint32 key) const
{
	const int i = m_NodePaths.Find(key);
	return i >= 0 ? &m_NodePaths[i] : nullptr;
}

// Null until an area without FLAG_MOVABLE_SET is registered under index; after that the list
// stays, possibly empty, until Reset.
const CNavMovableMeshesManager::AreaList_t* CNavMovableMeshesManager::GetAreaList(int index) const
{
	const int i = m_ListsByIndex.Find(index);
	return i >= 0 ? m_ListsByIndex[i] : nullptr;
}

const CNavMovableMeshesManager::AreaSet_t* CNavMovableMeshesManager::GetAreaSet(int index) const
{
	const int i = m_SetsByIndex.Find(index);
	return i >= 0 ? m_SetsByIndex[i] : nullptr;
}
