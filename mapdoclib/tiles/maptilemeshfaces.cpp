// The tile mesh's forwarding of node events to its face records. Every step first runs the mesh node's own reaction;
// the face side goes through the node's face manager, which holds one record per dressed face.
#include <mapdoclib/tiles/maptilemesh.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/tilemeshdata.h>
#include <mapdoclib/tiles/tilemeshface.h>

namespace
{
// The update mode that keeps each face's current tile while it still fits.
constexpr int32 kTileMeshKeepCurrent = 2;
} // namespace

// --- The face manager ----------------------------------------------------------------------------------------------

void CMapTileMesh::CreateFaceManager()
{
	// The node owns the manager through a plain pointer, and DestroyFaceManager is its
	// counterpart. The manager keeps referring to this node and its mesh, so it must not outlive
	// them.
	m_pFaceManager = new CTileMeshFaceManager(this, &GetMesh());
	PushSlotsToFaces();
}

void CMapTileMesh::DestroyFaceManager()
{
	delete m_pFaceManager;
	// Most methods here take a null manager to mean there are no faces, so the pointer must not be
	// left dangling.
	m_pFaceManager = nullptr;
}

// Hands the face manager the current binding, slots and height scale. The faces themselves are not
// rebuilt here: callers push first and then ask for the refit, rebind or update they need.
void CMapTileMesh::PushSlotsToFaces()
{
	if (!m_pFaceManager)
		return;
	CMapDoc* doc = m_pTileSetMapManager ? m_pTileSetMapManager->GetDocument() : nullptr;
	// The faces' instance nodes live in the manager's private world, outside the document's tree.
	CMapNode* instanceParent = m_pTileSetMapManager ? m_pTileSetMapManager->GetOrCreateWorld() : nullptr;
	m_pFaceManager->SetBinding(m_pTileSetMapManager, doc, instanceParent);
	CUtlVector<TileMeshSlot_t> slots;
	// One entry per handle in the same order, so the slot index kept in a face record names the
	// same entry. Without a map manager the entries remain, with null objects.
	slots.SetCount(m_TileSetMapHandles.Count());
	for (int i = 0; i < m_TileSetMapHandles.Count(); ++i)
	{
		slots[i].m_hMap = m_TileSetMapHandles[i];
		slots[i].m_pTileObject =
			m_pTileSetMapManager ? m_pTileSetMapManager->GetTileSetMap(m_TileSetMapHandles[i]) : nullptr;
		slots[i].m_pQueryCache =
			m_pTileSetMapManager ? m_pTileSetMapManager->GetQueryCache(m_TileSetMapHandles[i]) : nullptr;
	}
	// The list is local, so the pointer passed here is good only for the length of the call.
	m_pFaceManager->SetTileSetMapSlots(slots.Base(), slots.Count());
	m_pFaceManager->SetTileHeightScale(m_flTileHeightScale);
}

// Lighter than RebindAllFaces: it passes on the scale but leaves slots and binding alone, which is
// enough after a move or a change of scale.
void CMapTileMesh::RefitAllFaces()
{
	if (!m_pFaceManager)
		return;
	m_pFaceManager->SetTileHeightScale(m_flTileHeightScale);
	m_pFaceManager->RefitAllFaces();
}

void CMapTileMesh::RebindAllFaces()
{
	if (!m_pFaceManager)
		return;
	PushSlotsToFaces();
	m_pFaceManager->RebindFaces();
}

// The slots are pushed before the faces hear of the reload, so that they meet the slot's new tile
// object and not the one it replaces.
void CMapTileMesh::OnSlotMapChanged(int32 slot)
{
	if (!m_pFaceManager)
		return;
	PushSlotsToFaces();
	m_pFaceManager->OnTileSetMapReloaded(slot);
}

void CMapTileMesh::ApplyTileMeshData(CDmeTileMesh* data)
{
	if (!m_pFaceManager || !data || !m_pTileSetMapManager)
		return;
	// The stored data is read into face records against the slots, so these have to be current
	// first.
	PushSlotsToFaces();
	ReadTileMeshData(m_pFaceManager, data, m_pTileSetMapManager);
}

void CMapTileMesh::WriteFaceData(CDmeTileMesh* data)
{
	if (m_pFaceManager && data)
		WriteTileMeshData(m_pFaceManager, data);
}

// This mesh's slots are pushed first so that the copied faces find their tile objects here, not in
// the source.
void CMapTileMesh::CopyFacesFrom(CMapTileMesh* source)
{
	if (!m_pFaceManager || !source || !source->m_pFaceManager)
		return;
	PushSlotsToFaces();
	m_pFaceManager->CopyFaces(*source->m_pFaceManager);
}

void CMapTileMesh::MergeFacesFrom(CMapTileMesh* source, const CUtlVector<TileMeshMergedFace_t>& faces,
	const CUtlVector<int32>& slots)
{
	if (!m_pFaceManager || !source || !source->m_pFaceManager)
		return;
	// The manager takes the pairs flat: old handle, then new.
	CUtlVector<FaceHandle_t> pairs;
	// Two entries per face: merging a to b and c to d gives the list a, b, c, d.
	pairs.EnsureCapacity(2 * faces.Count());
	for (const TileMeshMergedFace_t& face : faces)
	{
		pairs.AddToTail(face.m_hOld);
		pairs.AddToTail(face.m_hNew);
	}
	PushSlotsToFaces();
	m_pFaceManager->MergeFaces(*source->m_pFaceManager, pairs, slots);
}

// Entry i of both lists belongs to the same face, which the bake relies on. The pointers lead into
// the face records and last no longer than those do. The list of faces may be null, the list of
// tiles may not.
void CMapTileMesh::GetFaceTiles(CUtlVector<CTileInstanceSet*>* tiles, CUtlVector<CTileMeshFace*>* faces) const
{
	tiles->RemoveAll();
	if (faces)
		faces->RemoveAll();
	if (!m_pFaceManager)
		return;
	for (int i = 0; i < m_pFaceManager->GetFaceCount(); ++i)
	{
		CTileMeshFace* face = m_pFaceManager->GetFace(i);
		tiles->AddToTail(&face->GetTileInstances());
		if (faces)
			faces->AddToTail(face);
	}
}

// Takes a plain function pointer, so a lambda passed here cannot capture; what it needs travels
// through user. The callback must not add or remove face records, as the loop walks them by index.
void CMapTileMesh::ForEachFaceTiles(void (*fn)(CTileInstanceSet& tiles, void* user), void* user) const
{
	if (!m_pFaceManager)
		return;
	for (int i = 0; i < m_pFaceManager->GetFaceCount(); ++i)
		fn(m_pFaceManager->GetFace(i)->GetTileInstances(), user);
}

// Null gives a default handle, so callers test the result against the mesh's topology before using
// it.
FaceHandle_t CMapTileMesh::GetRecordFaceHandle(const CTileMeshFace* face) const
{
	return face ? face->GetFaceHandle() : FaceHandle_t();
}

// Goes from the face to its record, then to the record's slot and that slot's tile set. A face
// without a record has none.
CMapTileSet* CMapTileMesh::GetTileSetForFace(const FaceHandle_t& face) const
{
	const CTileMeshFace* record = m_pFaceManager ? m_pFaceManager->FindFace(face) : nullptr;
	return record ? GetTileSetForSlot(record->GetTileSetMapIndex()) : nullptr;
}

void CMapTileMesh::CopyMeshAndRefreshTiles(const CDravikPolyMesh& mesh)
{
	// The mesh is replaced before the tiles are updated, since the update fits them to the faces
	// it finds there.
	SetMesh(mesh);
	if (m_pFaceManager)
	{
		PushSlotsToFaces();
		UpdateAllTileFaces(m_pFaceManager, kTileMeshKeepCurrent);
	}
}

// Tests the tiles the faces show, not the faces themselves; HitTestTileMesh deals with those.
void CMapTileMesh::HitTestTiles(CHitTestContext* context, bool view2D)
{
	if (!m_pFaceManager || !context)
		return;
	const uint32 flags = context->GetFlags();
	// Two flags are added for the tile tests only. The caller's flags go back in after the loop,
	// so the loop must not return early.
	context->SetFlags(flags | 0x200 | 0x400);
	const CDravikPolyMesh& mesh = GetMesh();
	for (FaceHandle_t face = mesh.GetFirstFace(); mesh.GetTopology().IsFaceHandleValid(face); face = mesh.GetNextFace(face))
	{
		CTileMeshFace* record = m_pFaceManager->FindFace(face);
		if (!record || !record->GetTileInstances().IsVisible())
			continue;
		CTileInstanceSet& tiles = record->GetTileInstances();
		if (view2D ? tiles.GetInstanceFlagC() : tiles.GetInstanceFlagB())
			tiles.HitTest(context);
	}
	context->SetFlags(flags);
}

// Tests the bare mesh, then drops the hits on faces that a tile covers in this view. It returns
// true only if a hit added by this call is left.
bool CMapTileMesh::HitTestTileMesh(DravikMeshHitTestQuery_t& query, bool view2D)
{
	const int first = query.m_Hits.Count();
	HitTestMesh(query);
	// Walks backwards so that a removal shifts only entries already dealt with. With 2 earlier
	// hits and 3 new ones it visits 4, 3 and 2; the earlier hits are never touched.
	for (int i = query.m_Hits.Count() - 1; i >= first; --i)
	{
		const CTileMeshFace* face = m_pFaceManager ? m_pFaceManager->FindFace(query.m_Hits[i].m_hFace) : nullptr;
		// Faces without a record, or whose tiles are not visible, keep this false and lose their
		// hit.
		bool keep = false;
		if (face && face->GetTileInstances().IsVisible())
		{
			const CTileInstanceSet& tiles = face->GetTileInstances();
			const bool shown = view2D ? tiles.GetInstanceFlagC() : tiles.GetInstanceFlagB();
			CMapPrefabSubInstance* instance = tiles.GetInstanceCount() ? tiles.GetInstance(0) : nullptr;
			CMapNode* target = instance ? instance->GetTargetNode() : nullptr;
			const bool showsBase = target && target->IsKindOfMapClass("CMapTile") &&
				static_cast<CMapTile*>(target)->GetDisplayBaseFace();
			// The face itself can be hit if its tiles are not shown in this view, if it has no
			// instances, or if its first instance's tile displays the base face.
			keep = !shown || !tiles.GetInstanceCount() || showsBase;
		}
		if (!keep)
			query.m_Hits.Remove(i);
	}
	return query.m_Hits.Count() > first;
}

// --- Node events -----------------------------------------------------------------------------------------------------

void CMapTileMesh::SetOrigin(const Vector& origin)
{
	// The base moves the node first because the tiles are refitted to where the faces now lie. The
	// other transform methods keep the same order.
	CMapMesh::SetOrigin(origin);
	RefitAllFaces();
}

void CMapTileMesh::SetAngles(const QAngle& angles)
{
	CMapMesh::SetAngles(angles);
	RefitAllFaces();
}

void CMapTileMesh::SetScales(const Vector& scales)
{
	CMapMesh::SetScales(scales);
	RefitAllFaces();
}

void CMapTileMesh::DoTransform(const VMatrix& m, int32 flags)
{
	CMapMesh::DoTransform(m, flags);
	RefitAllFaces();
}

void CMapTileMesh::OnAddedToWorld(CMapWorld* world)
{
	CMapMesh::OnAddedToWorld(world);
	CMapDoc* doc = world ? world->GetMapDoc(true) : nullptr;
	// A pending mesh still has to bind its tile set maps. One that is already bound only needs its
	// face instances refreshed.
	if (m_bTileMeshDataPending)
		BindTileSetMaps(doc);
	else if (m_pFaceManager)
		m_pFaceManager->RefreshFaceInstances();
}

void CMapTileMesh::RegisterRenderables(CMapDoc* doc)
{
	CMapMesh::RegisterRenderables(doc);
	BindTileSetMaps(doc);
	if (doc)
		doc->DeferUntilLoaded(this);
}

void CMapTileMesh::UnregisterRenderables(CMapDoc* doc)
{
	CMapMesh::UnregisterRenderables(doc);
	// Only the shown instances go; the face records stay and are the source for the rebuild.
	if (m_pFaceManager)
		m_pFaceManager->RemoveAllTileInstances();
	// The next registration binds again and rebuilds the tiles from the face records.
	m_bTileMeshDataPending = true;
}

void CMapTileMesh::PostLoadInDocument()
{
	CMapMesh::PostLoadInDocument();
	if (m_pFaceManager)
		UpdateAllTileFaces(m_pFaceManager, kTileMeshKeepCurrent);
}

// Works on the copy, not on the node that was copied. Copies that are null or of another class are
// passed over.
static void RefreshCopiedTileMesh(CMapNode* copy)
{
	if (!copy || !copy->IsKindOfMapClass("CMapTileMesh"))
		return;
	CTileMeshFaceManager* faces = static_cast<CMapTileMesh*>(copy)->GetFaceManager();
	if (faces)
		UpdateAllTileFaces(faces, kTileMeshKeepCurrent);
}

void CMapTileMesh::OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap)
{
	CMapMesh::OnClone(clone, list, cloneMap);
	RefreshCopiedTileMesh(clone);
}

void CMapTileMesh::PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap)
{
	CMapMesh::PostPaste(pasted, cloneMap);
	RefreshCopiedTileMesh(pasted);
}

void CMapTileMesh::OnSelectionStateChanged(int32 state)
{
	CMapMesh::OnSelectionStateChanged(state);
	// The variant flag is 1 for a selected node and 0 otherwise; flag v highlights the choices of instance v - 1.
	struct Args_t
	{
		int32 m_nState;
	} args{state};
	ForEachFaceTiles(
		[](CTileInstanceSet& tiles, void* user) {
			const int32 value = static_cast<Args_t*>(user)->m_nState;
			tiles.SetSelected(value);
			// A state of 1 or 2 both highlight index 0, while SetSelected gets the state itself. A
			// state of 0 gives -1, which is no highlight.
			tiles.SetHighlightIndex(value != 0 ? 0 : -1);
		},
		&args);
}

void CMapTileMesh::SetVisible(bool visible)
{
	// The node's visibility is compared before and after, not with the argument, so a call that
	// changes nothing in effect costs no update of the faces.
	const bool wasVisible = IsVisible();
	CMapMesh::SetVisible(visible);
	if (m_pFaceManager && IsVisible() != wasVisible)
		m_pFaceManager->UpdateDisplayStates();
}

void CMapTileMesh::SetDetailLevel(int32 level)
{
	const int32 before = GetDetailLevel();
	CMapMesh::SetDetailLevel(level);
	if (GetDetailLevel() == before)
		return;
	// Read back from the node so that the tiles get the level the base settled on, not the one
	// that was asked for.
	int32 now = GetDetailLevel();
	ForEachFaceTiles([](CTileInstanceSet& tiles, void* user) { tiles.SetDetailLevel(*static_cast<int32*>(user)); },
		&now);
}

void CMapTileMesh::GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
	const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d)
{
	// The faces' instance nodes live in the map manager's private world, outside the document's tree: the walk
	// reaches them only through the mesh.
	if (m_pFaceManager)
	{
		// The tiles are gathered before the mesh itself, with the caller's query, flags and
		// instance transform passed on unchanged.
		for (int i = 0; i < m_pFaceManager->GetFaceCount(); ++i)
		{
			const CTileInstanceSet& tiles = m_pFaceManager->GetFace(i)->GetTileInstances();
			for (int k = 0; k < tiles.GetInstanceCount(); ++k)
			{
				tiles.GetInstance(k)->GatherGeometryRecursive(query, flags, hasInstanceTransform, instanceTransform,
					a, b, c, d);
			}
		}
	}
	CMapMesh::GatherGeometryRecursive(query, flags, hasInstanceTransform, instanceTransform, a, b, c, d);
}

void CMapTileMesh::MarkRenderDirty(uint32 flags)
{
	CMapMesh::MarkRenderDirty(flags);
	// Compares the whole value and does not test a bit: a mask that holds 2 along with other bits
	// stays with the mesh.
	if (flags == 2)
		ForEachFaceTiles([](CTileInstanceSet& tiles, void*) { tiles.MarkRenderDirty(2); }, nullptr);
}

void CMapTileMesh::OnFaceSelectionChanged(const FaceHandle_t& face, bool selected, int32 highlight)
{
	CTileMeshFace* record = m_pFaceManager ? m_pFaceManager->FindFace(face) : nullptr;
	if (!record)
		return;
	record->SetSelectionState(selected ? 1 : 0);
	record->SetDetailLevel(highlight);
}

void CMapTileMesh::OnFaceHook(const FaceHandle_t& face, int32 value)
{
	CTileMeshFace* record = m_pFaceManager ? m_pFaceManager->FindFace(face) : nullptr;
	// The flag is stored in 8 bits, so values are expected to lie between 0 and 255.
	if (record)
		record->SetVariantFlag(static_cast<uint8>(value));
}

void CMapTileMesh::OnRenderColorChanged(const Color& /*color*/)
{
	// Each face's tint is applied over the node's colour, so a new colour re-tints every face.
	ForEachFaceTiles([](CTileInstanceSet& tiles, void*) { tiles.RefreshTint(); }, nullptr);
}

void CMapTileMesh::OnMeshChanged(CPolygonMeshEditRecord& record)
{
	// The base reacts to the edit first, so the face records are brought up to date against a mesh
	// node that has already dealt with it.
	CMapMesh::OnMeshChanged(record);
	if (m_pFaceManager)
		m_pFaceManager->OnMeshChanged(record);
}

// Gathers from three sources: the mesh itself, the tiles its faces show and its slots. The slots
// are asked even when there is no face manager.
void CMapTileMesh::CollectAssetReferences(MapAssetReferenceList_t* collector)
{
	CMapMesh::CollectAssetReferences(collector);
	if (m_pFaceManager)
	{
		for (int i = 0; i < m_pFaceManager->GetFaceCount(); ++i)
		{
			CTileInstanceSet& tiles = m_pFaceManager->GetFace(i)->GetTileInstances();
			for (int k = 0; k < tiles.GetInstanceCount(); ++k)
			{
				CMapPrefabSubInstance* instance = tiles.GetInstance(k);
				CMapNode* target = instance ? instance->GetTargetNode() : nullptr;
				if (!target)
					continue;
				CUtlVector<CMapNode*> below;
				// Walks the tile an instance points to, not the instance. A tile used on several
				// faces is walked once for each, so the collector can be handed the same asset
				// repeatedly.
				target->CollectDescendants(&below, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
				for (CMapNode* node : below)
					node->CollectAssetReferences(collector);
			}
		}
	}
	CollectSlotAssetReferences(collector);
}

// Counterpart of CollectIdPaths: that one lists the nodes below the faces with their paths, this
// one finds a node from such a path. Both leave the layout of the path to the face manager, so it
// has to change for both at once.
CMapNode* CMapTileMesh::FindChildByIdPath(MapNodeIdList_t& idPath, void* context)
{
	return m_pFaceManager ? m_pFaceManager->FindNodeByIdPath(idPath, context) : nullptr;
}

void CMapTileMesh::CollectIdPaths(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
	CUtlVector<CMapNode*>* nodes)
{
	if (m_pFaceManager)
		m_pFaceManager->CollectIdPaths(prefix, paths, nodes);
}
