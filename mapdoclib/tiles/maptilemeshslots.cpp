// The tile mesh's tile-set map slots: names saved in "tileSetMapNames", handles of the document's tile-set map
// manager kept beside them in memory, the binding after a load or registration, the transient "tileMeshData" element
// around saving, copying and merging of slots, and the asset references the slots name.
#include <mapdoclib/tiles/maptilemesh.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <meshutils/polygonmeshedit.h>

#include <cstring>

namespace
{
// Turns a symbol without a string into an empty string, so callers can test the first character
// without a null check.
const char* SymbolText(const CUtlSymbolLarge& symbol)
{
	return symbol.String() ? symbol.String() : "";
}

// The type name is compared before the callers reinterpret_cast the element to its class, because
// that cast checks nothing itself.
bool IsLiveElementOfType(DmElementHandle_t handle, const char* typeName)
{
	CDmElement* element = handle != DMELEMENT_HANDLE_INVALID ? g_pDataModel->GetElement(handle) : nullptr;
	return element && std::strcmp(element->GetTypeString(), typeName) == 0;
}
} // namespace

// --- Slot access -------------------------------------------------------------------------------------------------

int32 CMapTileMesh::GetTileSetMapNameCount() const
{
	return m_TileSetMapNames.Count();
}

// A slot out of range reads as an empty name, the same as a slot that exists but has no map.
const char* CMapTileMesh::GetTileSetMapName(int32 slot) const
{
	return slot >= 0 && slot < m_TileSetMapNames.Count() ? SymbolText(m_TileSetMapNames[slot]) : "";
}

TileSetMapHandle_t CMapTileMesh::GetTileSetMapHandle(int32 slot) const
{
	return slot >= 0 && slot < m_TileSetMapHandles.Count() ? m_TileSetMapHandles[slot] : kInvalidTileSetMapHandle;
}

// Both lists stay parallel to the slots: entry i belongs to slot i, and the manager's answer for a
// slot is added even when it is null.
void CMapTileMesh::GetTileSetMaps(CUtlVector<CMapTileObject*>* maps, CUtlVector<TileSetMapHandle_t>* handles) const
{
	maps->RemoveAll();
	if (!m_pTileSetMapManager)
		return;
	if (handles)
	{
		handles->RemoveAll();
		handles->SetCount(m_TileSetMapHandles.Count());
	}
	for (int i = 0; i < m_TileSetMapHandles.Count(); ++i)
	{
		maps->AddToTail(m_pTileSetMapManager->GetTileSetMap(m_TileSetMapHandles[i]));
		if (handles)
			(*handles)[i] = m_TileSetMapHandles[i];
	}
}

// Gives null for a slot out of range, without a manager, or whose map has no set named "base"; the
// name match ignores case.
CMapTileSet* CMapTileMesh::GetTileSetForSlot(int32 slot) const
{
	if (slot < 0 || slot >= m_TileSetMapHandles.Count() || !m_pTileSetMapManager)
		return nullptr;
	CMapTileObject* map = m_pTileSetMapManager->GetTileSetMap(m_TileSetMapHandles[slot]);
	return map ? map->FindTileSetByName("base") : nullptr;
}

// Grows but never shrinks: with one name stored and a count of 3 it appends two empty names. The
// edit goes through the attribute, not straight into the member array.
void CMapTileMesh::GrowTileSetMapNames(int32 count)
{
	CDmArrayAttributeOp<CUtlSymbolLarge> names(m_pTileSetMapNamesAttribute);
	while (names.Count() < count)
		names.InsertBefore(names.Count(), g_pDataModel->GetSymbol(""));
}

// Growing first makes sure that the index exists when it is set.
void CMapTileMesh::SetTileSetMapNameAt(int32 slot, const char* name)
{
	GrowTileSetMapNames(slot + 1);
	CDmArrayAttributeOp<CUtlSymbolLarge>(m_pTileSetMapNamesAttribute).Set(slot, g_pDataModel->GetSymbol(name ? name : ""));
}

// --- Pointing slots at maps --------------------------------------------------------------------------------------

void CMapTileMesh::SetTileSetMap(int32 slot, const char* name)
{
	// Without a manager and a parent the call does nothing, which is why the tile mesh group adds
	// a new mesh to the world before it fills the slots.
	if (!m_pTileSetMapManager || !GetParent() || slot < 0 || slot >= kTileMeshMaxSlots)
		return;
	TileSetMapHandle_t old = kInvalidTileSetMapHandle;
	if (slot < m_TileSetMapHandles.Count())
		old = m_TileSetMapHandles[slot];
	else
	{
		// Slots are dense, so the gap is filled too: with 2 slots, setting slot 4 adds slots 2, 3
		// and 4 with invalid handles. The names of these slots are blanked even if they already
		// existed, as the name list can be longer than the handle list.
		const int first = m_TileSetMapHandles.Count();
		for (int i = first; i <= slot; ++i)
			m_TileSetMapHandles.AddToTail(kInvalidTileSetMapHandle);
		GrowTileSetMapNames(slot + 1);
		for (int i = first; i <= slot; ++i)
			SetTileSetMapNameAt(i, "");
	}
	const TileSetMapHandle_t replaced = m_pTileSetMapManager->ReplaceTileSetMap(old, name ? name : "", this);
	// The slot still has the same handle, so its stored name stays and the faces just get the
	// slots pushed again.
	if (replaced == old)
	{
		PushSlotsToFaces();
		return;
	}
	m_TileSetMapHandles[slot] = replaced;
	// The stored name is the loaded tile object's form of the path, not the caller's.
	CMapTileObject* map = m_pTileSetMapManager->GetTileSetMap(replaced);
	SetTileSetMapNameAt(slot, map ? map->GetTargetMapPath() : "");
	OnSlotMapChanged(slot);
}

// Makes the handle list match the name list, which is the saved one. With 3 handles and 2 names,
// slots 0 and 1 are replaced in place and slot 2 is released; with 1 handle and 3 names, slots 1
// and 2 are appended.
void CMapTileMesh::ResolveTileSetMaps()
{
	if (!m_pTileSetMapManager)
		return;
	const int names = m_TileSetMapNames.Count();
	const int n = m_TileSetMapHandles.Count() < names ? m_TileSetMapHandles.Count() : names;
	for (int i = 0; i < n; ++i)
		m_TileSetMapHandles[i] =
			m_pTileSetMapManager->ReplaceTileSetMap(m_TileSetMapHandles[i], GetTileSetMapName(i), this);
	// Runs from the end so that a removal does not shift the entries still to be visited.
	for (int i = m_TileSetMapHandles.Count() - 1; i >= n; --i)
	{
		m_pTileSetMapManager->ReleaseTileSetMap(m_TileSetMapHandles[i], this);
		m_TileSetMapHandles.Remove(i);
	}
	for (int i = n; i < names; ++i)
	{
		// An empty name still takes an invalid handle, otherwise later handles would slide out of
		// step with their names.
		const char* name = GetTileSetMapName(i);
		m_TileSetMapHandles.AddToTail(*name ? m_pTileSetMapManager->AcquireTileSetMap(name, this)
											: kInvalidTileSetMapHandle);
	}
	PushSlotsToFaces();
}

// Acts once per pending load or registration: the flag is cleared at the end, and later calls
// return at once.
void CMapTileMesh::BindTileSetMaps(CMapDoc* doc)
{
	if (!m_bTileMeshDataPending)
		return;
	if (doc)
		m_pTileSetMapManager = doc->GetTileSetMapManager();
	const bool hasData = IsLiveElementOfType(m_hTileMeshData, "CDmeTileMesh");
	if (m_pTileSetMapManager)
	{
		// Slots are resolved before the face data is applied, so the handles are in place by then.
		ResolveTileSetMaps();
		if (hasData)
			ApplyTileMeshData(reinterpret_cast<CDmeTileMesh*>(g_pDataModel->GetElement(m_hTileMeshData)));
		else
			RebindAllFaces();
	}
	DestroyTileMeshDataElement();
	m_bTileMeshDataPending = false;
}

// Does not stop at the first match, because several slots can hold the same handle.
void CMapTileMesh::OnTileSetMapChanged(TileSetMapHandle_t handle)
{
	for (int i = 0; i < m_TileSetMapHandles.Count(); ++i)
	{
		if (m_TileSetMapHandles[i] == handle)
			OnSlotMapChanged(i);
	}
}

// --- The stored face element -------------------------------------------------------------------------------------

void CMapTileMesh::DestroyTileMeshDataElement()
{
	// The element may already be gone from the data model, so it is looked up before it is
	// destroyed. The attribute and the member are reset in either case, leaving no stale handle.
	if (m_hTileMeshData != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(m_hTileMeshData))
		g_pDataModel->DestroyElement(m_hTileMeshData);
	SetValue<DmElementHandle_t>("tileMeshData", DMELEMENT_HANDLE_INVALID);
	m_hTileMeshData = DMELEMENT_HANDLE_INVALID;
}

void CMapTileMesh::PreSaveToFile()
{
	CMapMesh::PreSaveToFile();
	if (m_hTileMeshData == DMELEMENT_HANDLE_INVALID || !g_pDataModel->GetElement(m_hTileMeshData))
	{
		const DmElementHandle_t created = g_pDataModel->CreateElement("CDmeTileMesh", "tileMesh", GetFileId());
		SetValue<DmElementHandle_t>("tileMeshData",
			IsLiveElementOfType(created, "CDmeTileMesh") ? created : DMELEMENT_HANDLE_INVALID);
		// When the new element has another type, the attribute was set to invalid above; the
		// element is then owned by nothing and is destroyed here.
		if (created != DMELEMENT_HANDLE_INVALID && m_hTileMeshData != created && g_pDataModel->GetElement(created))
			g_pDataModel->DestroyElement(created);
	}
	if (IsLiveElementOfType(m_hTileMeshData, "CDmeTileMesh"))
		WriteFaceData(reinterpret_cast<CDmeTileMesh*>(g_pDataModel->GetElement(m_hTileMeshData)));
}

// The element exists just for the save, so it is dropped once the base class has finished.
void CMapTileMesh::PostSaveToFile()
{
	CMapMesh::PostSaveToFile();
	DestroyTileMeshDataElement();
}

// --- Copying and merging -----------------------------------------------------------------------------------------

void CMapTileMesh::CopyFrom(CMapNode* other, int32 flags)
{
	// One edit scope spans the base copy and the face copy.
	CPolygonMeshScopedEdit edit(&GetMesh(), "CopyFrom");
	CMapMesh::CopyFrom(other, flags);
	if (!other || !other->IsKindOfMapClass("CMapTileMesh"))
		return;
	auto* source = static_cast<CMapTileMesh*>(other);
	SetValue<float>("tileHeightScale", source->GetTileHeightScale());
	CDmArrayAttributeOp<CUtlSymbolLarge>(m_pTileSetMapNamesAttribute)
		.CopyArray(source->m_TileSetMapNames.Base(), source->m_TileSetMapNames.Count());
	// Just the names are copied; this mesh gets its own handles from them, before the faces that
	// use the slots are copied.
	ResolveTileSetMaps();
	CopyFacesFrom(source);
}

bool CMapTileMesh::MergeMesh(CMapMesh* other, int32 flags, PolygonMeshHandleList_t* vertices,
	PolygonMeshHandleList_t* halfEdges, PolygonMeshHandleList_t* edges, PolygonMeshHandleList_t* faces)
{
	if (!other || !other->IsKindOfMapClass("CMapTileMesh") || !m_pTileSetMapManager)
		return CMapMesh::MergeMesh(other, flags, vertices, halfEdges, edges, faces);
	auto* source = static_cast<CMapTileMesh*>(other);
	CPolygonMeshScopedEdit edit(&GetMesh(), "MergeMesh");

	// The other mesh's faces first, then the caller's, so the merge maps both in one pass.
	PolygonMeshHandleList_t original;
	const CDravikPolyMesh& sourceMesh = source->GetMesh();
	for (FaceHandle_t face = sourceMesh.GetFirstFace(); sourceMesh.GetTopology().IsFaceHandleValid(face);
		 face = sourceMesh.GetNextFace(face))
		original.AddToTail(face);
	const int n = original.Count();
	PolygonMeshHandleList_t combined;
	combined.AddVectorToTail(original);
	if (faces)
		combined.AddVectorToTail(*faces);
	// The base merge rewrites the list in place, so combined[i] is the new face of original[i]. A
	// failure returns before any slot or face data has changed.
	if (!CMapMesh::MergeMesh(other, flags, vertices, halfEdges, edges, &combined))
		return false;

	CUtlVector<TileMeshMergedFace_t> faceMap;
	faceMap.EnsureCapacity(n);
	for (int i = 0; i < n; ++i)
		faceMap.AddToTail(TileMeshMergedFace_t{original[i], combined[i]});

	// Slots of the other node land on this node's slot of the same map, else on a free or new slot.
	const int ownSlots = m_TileSetMapHandles.Count();
	CUtlVector<int32> slotMap;
	for (int s = 0; s < source->GetTileSetMapNameCount(); ++s)
	{
		// A source slot without a handle is looked up by its name, so it can still match a map
		// loaded here.
		TileSetMapHandle_t handle = source->GetTileSetMapHandle(s);
		if (handle.m_nIndex < 0)
			handle = m_pTileSetMapManager->FindTileSetMap(source->GetTileSetMapName(s));
		int32 target = -1;
		if (handle.m_nIndex >= 0)
		{
			// Just the slots held before the merge are searched, and the last match wins. With own
			// slots A and free, and source slots B and A, B takes slot 1 and A maps to slot 0, so
			// slotMap is 1, 0.
			for (int i = 0; i < ownSlots; ++i)
			{
				if (m_TileSetMapHandles[i] == handle)
					target = i;
			}
		}
		if (target < 0)
		{
			target = m_TileSetMapHandles.Count();
			for (int i = 0; i < m_TileSetMapHandles.Count(); ++i)
			{
				if (m_TileSetMapHandles[i].m_nIndex < 0)
				{
					target = i;
					break;
				}
			}
			SetTileSetMap(target, source->GetTileSetMapName(s));
		}
		slotMap.AddToTail(target);
	}
	MergeFacesFrom(source, faceMap, slotMap);
	if (faces)
	{
		// The caller's faces follow the first n entries: with n = 3, its face 0 comes back from
		// combined[3].
		for (int i = 0; i < faces->Count(); ++i)
			(*faces)[i] = combined[n + i];
	}
	return true;
}

// --- Asset references --------------------------------------------------------------------------------------------

void CMapTileMesh::CollectSlotAssetReferences(MapAssetReferenceList_t* collector) const
{
	if (!collector || !collector->m_pTable)
		return;
	// Works from the saved names, not the handles, so it needs no manager; empty slots and paths
	// that the resource name rejects are left out.
	for (int i = 0; i < m_TileSetMapNames.Count(); ++i)
	{
		const char* path = GetTileSetMapName(i);
		CResourceNameTyped name;
		if (*path && name.SetName(path))
			collector->m_pTable->RegisterResource(2, name);
	}
}
