// Face records of a tile mesh and the manager's record access: creation, lookup by face handle, removal and the
// default properties a new record takes from its tile set.
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <plinth0/hashes.h>
#include <plinth0/strtools_text.h>

#include <cstring>

// Face records -------------------------------------------------------------------------------------------------------

CTileMeshFace::CTileMeshFace()
{
	SetIdentityMatrix3x4(m_matFitFrame);
}

// The manager's map finds a record by this handle, so changing it on a record already in the map
// breaks lookup until RebuildFaceMap runs.
void CTileMeshFace::SetFaceHandle(const FaceHandle_t& face)
{
	m_hFace = face;
	m_TileInstances.SetId(face.GetIndex());
}

// A real change of tile set drops the tile instances and the material set choice, since both
// belong to the old set. Setting the same index again keeps them.
void CTileMeshFace::SetTileSetMapIndex(int32 index)
{
	if (index == m_nTileSetMapIndex)
		return;
	m_nTileSetMapIndex = index;
	m_TileInstances.Clear();
	m_nMaterialSetIndex = 0;
}

// Sets, adds or, with a null value, removes a property. Names are compared without regard to case
// and an existing entry is reused, so a name occurs at most once; PropertiesEqual depends on that.
void CTileMeshFace::SetProperty(const char* name, const char* value)
{
	if (!name)
		return;
	for (int32 i = 0; i < m_Properties.Count(); ++i)
	{
		if (Z_stricmp_fast(m_Properties[i].m_Name.Get(), name) != 0)
			continue;
		if (value)
			m_Properties[i].m_Value.Set(value);
		else
			m_Properties.FastRemove(i);
		return;
	}
	if (!value)
		return;
	TileMeshFaceProperty_t& entry = m_Properties.Element(m_Properties.AddToTail());
	entry.m_Name.Set(name);
	entry.m_Value.Set(value);
}

void CTileMeshFace::AddPropertyIfMissing(const char* name, const char* value)
{
	if (!name || !value || GetProperty(name))
		return;
	SetProperty(name, value);
}

// The returned pointer belongs to the stored entry, so it should not be held across a change to
// the properties. Null means that the name is absent, which is different from an empty value.
const char* CTileMeshFace::GetProperty(const char* name) const
{
	for (const TileMeshFaceProperty_t& entry : m_Properties)
	{
		if (Z_stricmp_fast(entry.m_Name.Get(), name) == 0)
			return entry.m_Value.Get();
	}
	return nullptr;
}

// Order is ignored, because removal fills a gap with the last entry. Equal counts, unique names
// and a match for each entry of the other face are enough to prove both sets equal. Values, like
// names, ignore case.
bool CTileMeshFace::PropertiesEqual(const CTileMeshFace& other) const
{
	if (m_Properties.Count() != other.m_Properties.Count())
		return false;
	for (const TileMeshFaceProperty_t& entry : other.m_Properties)
	{
		const char* mine = GetProperty(entry.m_Name.Get());
		if (!mine || Z_stricmp_fast(mine, entry.m_Value.Get()) != 0)
			return false;
	}
	return true;
}

void CTileMeshFace::CopyProperties(const CTileMeshFace& other)
{
	if (this != &other)
		m_Properties = other.m_Properties;
}

// Turns the properties this face holds into queries, for those the tile set defines; others on the
// face are passed over. Either list may be null. Values are borrowed from this record, not copied.
void CTileMeshFace::CollectTileSetProperties(CMapTileSet* tileSet, CUtlVector<TilePropertyQuery_t>* matching,
	CUtlVector<TilePropertyQuery_t>* configuration) const
{
	if (!tileSet)
		return;
	const int32 count = tileSet->GetPropertyCount();
	if (matching)
		matching->EnsureCapacity(count);
	if (configuration)
		configuration->EnsureCapacity(count);
	for (int32 i = 0; i < count; ++i)
	{
		const CTileSetProperty* property = tileSet->GetProperty(i);
		if (!property)
			continue;
		const char* name = property->GetName();
		const char* value = GetProperty(name);
		if (!value)
			continue;
		const int32 targets = property->GetTargetTypeFlags();
		CUtlVector<TilePropertyQuery_t>* lists[2] = {matching, configuration};
		for (int32 bit = 0; bit < 2; ++bit)
		{
			if (!lists[bit] || !(targets & (1 << bit)))
				continue;
			TilePropertyQuery_t& entry = lists[bit]->Element(lists[bit]->AddToTail());
			entry = TilePropertyQuery_t{};
			entry.m_pszName = name;
			// A face's own property fills only the face slot. Its corner and edge slots stay unset, so the entry
			// names only the face component: matching must not compare the tile's corners or edges with nothing.
			entry.m_pszValues[TILE_COMPONENT_TILE] = value;
			// The mask can become 0 for a property that applies only to corners or edges, and
			// MatchesProperty then compares no component for it.
			entry.m_nComponentTypeFlags = property->GetComponentTypeFlags() & TILE_COMPONENT_BIT_TILE;
			entry.m_nTargetTypeFlags = targets;
		}
	}
}

void CTileMeshFace::SetFit(const matrix3x4_t& fitFrame, const TileFaceCornerFrames& deformation)
{
	m_matFitFrame = fitFrame;
	m_FitDeformation = deformation;
	m_TileInstances.SetTransform(fitFrame, fitFrame);
}

// Returns null both when there is no root and when the root is some other kind of node.
// GetTileNodeId makes no such distinction and gives the id of whatever root exists.
CMapTile* CTileMeshFace::GetTileNode() const
{
	CMapNode* root = m_TileInstances.GetTileRoot();
	return root && root->IsKindOfMapClass("CMapTile") ? static_cast<CMapTile*>(root) : nullptr;
}

int32 CTileMeshFace::GetTileNodeId() const
{
	const CMapNode* root = m_TileInstances.GetTileRoot();
	return root ? root->GetNodeID() : -1;
}

// Each output may be null. When there is no tile the function returns false and leaves the outputs
// as they were.
bool CTileMeshFace::GetTilePlacement(Vector* size, Vector* origin, QAngle* angles) const
{
	const CMapTile* tile = GetTileNode();
	if (!tile)
		return false;
	const Vec2D<float> base = tile->GetBaseSize();
	if (size)
		*size = Vector(base.x, base.y, 0.0f);
	if (origin)
		*origin = tile->GetOrigin();
	if (angles)
		*angles = tile->GetAngles();
	return true;
}

void CTileMeshFace::ApplyTileConfiguration(const TileInstanceDesc_t& configuration, CMapTileObject* tileSetMap,
	const TileFaceConfiguration_t* query)
{
	m_TileInstances.SetDesc(configuration, tileSetMap);
	m_TileInstances.Refresh(tileSetMap, query);
}

// A different tile id, or mode 1 even with the same id, sets the tile anew; otherwise the current
// tile is only refreshed against the query. A face without a tile has id -1 here.
void CTileMeshFace::UpdateTileInstances(int32 tileNodeId, CMapTileObject* tileSetMap,
	const TileFaceConfiguration_t* query, int32 mode)
{
	if (tileNodeId != GetTileNodeId() || mode == 1)
		m_TileInstances.SetTile(tileNodeId, tileSetMap, query, 0, nullptr);
	else
		m_TileInstances.Refresh(tileSetMap, query);
}

// Writes, for each face, a count followed by that many node entries. A list of three and then an
// empty one gives {3, a, b, c, 0}, which ReadTileMeshData walks in the same order.
void BuildTileConfigurationArray(const CUtlVector<TileMeshFaceEntry_t>& faces, CUtlVector<int32>* out)
{
	out->RemoveAll();
	out->EnsureCapacity(64 * faces.Count());
	CUtlVector<int32> nodeList;
	for (const TileMeshFaceEntry_t& entry : faces)
	{
		nodeList.RemoveAll();
		// An entry without a face still gets a count of 0 below, so the runs stay aligned with the
		// face list.
		if (entry.m_pFace)
			entry.m_pFace->GetTileConfiguration().WriteNodeList(&nodeList);
		out->AddToTail(nodeList.Count());
		out->AddVectorToTail(nodeList);
	}
	// The attribute keeps only what is used.
	if (out->Count() == 0)
		out->Purge();
	else
		out->Compact();
}

// The manager ---------------------------------------------------------------------------------------------------------

CTileMeshFaceManager::CTileMeshFaceManager(CMapNode* node, CDravikPolyMesh* mesh) : m_pNode(node), m_pMesh(mesh) {}

// The manager owns the records and deletes them here. The map only points at the same records, and
// the node and mesh are not deleted.
CTileMeshFaceManager::~CTileMeshFaceManager()
{
	for (CTileMeshFace* face : m_Faces)
		delete face;
	m_Faces.Purge();
	m_FaceByHandle.Purge();
}

// Only stores the pointers. Records take the document and instance parent when they are created,
// so those already present keep their earlier binding.
void CTileMeshFaceManager::SetBinding(CTileSetMapManager* mapManager, CMapDoc* doc, CMapNode* instanceParent)
{
	m_pMapManager = mapManager;
	m_pDoc = doc;
	m_pInstanceParent = instanceParent;
}

void CTileMeshFaceManager::SetTileSetMapSlots(const TileMeshSlot_t* slots, int32 count)
{
	m_Slots.RemoveAll();
	if (slots && count > 0)
		m_Slots.AddMultipleToTail(count, slots);
}

void CTileMeshFaceManager::GetNodeMatrix(matrix3x4_t* out) const
{
	SetIdentityMatrix3x4(*out);
	if (m_pNode)
		m_pNode->GetLocalMatrixScaled(*out);
}

bool CTileMeshFaceManager::IsNodeVisible() const
{
	return !m_pNode || m_pNode->IsVisible();
}

// An index outside the slots gives a default slot instead of failing.
TileMeshSlot_t CTileMeshFaceManager::GetTileSetMapSlot(int32 slot) const
{
	return m_Slots.IsValidIndex(slot) ? m_Slots[slot] : TileMeshSlot_t{};
}

uint32 CTileMeshFaceManager::HashFaceWord(uint32 word)
{
	return HashIntJenkins32(word);
}

// Makes the bucket count a power of two, as the probe masks require, with room for the entries at
// no more than three quarters full. For 4 entries, wanted is 5 * 4 / 3 + 1 = 7, which gives 8
// buckets. The map never shrinks here.
void CTileMeshFaceManager::GrowMap(int32 entries)
{
	int32 wanted = (entries + 1) * 4 / 3 + 1;
	int32 buckets = 4;
	while (buckets < wanted)
		buckets *= 2;
	if (buckets <= m_FaceByHandle.Count())
		return;
	CUtlVector<CTileMeshFace*> old;
	old.Swap(m_FaceByHandle);
	m_FaceByHandle.SetCount(buckets);
	for (int32 i = 0; i < buckets; ++i)
		m_FaceByHandle[i] = nullptr;
	// The count restarts at zero because reinserting the old entries counts them again. The larger
	// table has room for them, so these inserts do not grow it further.
	m_nMapEntries = 0;
	for (CTileMeshFace* face : old)
	{
		if (face)
			InsertIntoMap(face);
	}
}

// Linear probing from the hashed bucket. A record with a handle already present takes over its
// bucket without raising the count, so for equal handles the last one inserted is found.
void CTileMeshFaceManager::InsertIntoMap(CTileMeshFace* face)
{
	// Growing before the table passes three quarters full guarantees an empty bucket, without
	// which the probe loops here and in FindFace might never end. Four buckets hold three entries;
	// the fourth needs 16 > 12 and triggers growth.
	if ((m_nMapEntries + 1) * 4 > m_FaceByHandle.Count() * 3)
		GrowMap(m_nMapEntries + 1);
	const uint32 mask = static_cast<uint32>(m_FaceByHandle.Count() - 1);
	const uint32 word = face->GetFaceHandle().m_nHandle;
	for (uint32 i = HashFaceWord(word) & mask;; i = (i + 1) & mask)
	{
		CTileMeshFace*& bucket = m_FaceByHandle[static_cast<int32>(i)];
		if (!bucket)
		{
			bucket = face;
			++m_nMapEntries;
			return;
		}
		if (bucket->GetFaceHandle().m_nHandle == word)
		{
			bucket = face;
			return;
		}
	}
}

// Does nothing if the handle is absent. It reads handles from the records in the map, so the
// record must still exist when this is called.
void CTileMeshFaceManager::EraseFromMap(uint32 word)
{
	if (m_FaceByHandle.IsEmpty())
		return;
	const uint32 mask = static_cast<uint32>(m_FaceByHandle.Count() - 1);
	uint32 i = HashFaceWord(word) & mask;
	for (;; i = (i + 1) & mask)
	{
		CTileMeshFace* bucket = m_FaceByHandle[static_cast<int32>(i)];
		if (!bucket)
			return;
		if (bucket->GetFaceHandle().m_nHandle == word)
			break;
	}
	// Backward-shift deletion keeps every probe chain unbroken without tombstones.
	m_FaceByHandle[static_cast<int32>(i)] = nullptr;
	--m_nMapEntries;
	// With 8 buckets, let A and B have home 2 and sit in 2 and 3, and C sit at its home 4. Erasing
	// A moves B to 2 and the hole to 3; C stays, because its home 4 lies after the hole. Without
	// the move, a search for B would stop at the empty bucket 2.
	for (uint32 j = (i + 1) & mask; m_FaceByHandle[static_cast<int32>(j)]; j = (j + 1) & mask)
	{
		CTileMeshFace* moved = m_FaceByHandle[static_cast<int32>(j)];
		const uint32 home = HashFaceWord(moved->GetFaceHandle().m_nHandle) & mask;
		// The entry may stay only when its home lies cyclically in (i, j].
		const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
		if (stays)
			continue;
		m_FaceByHandle[static_cast<int32>(i)] = moved;
		m_FaceByHandle[static_cast<int32>(j)] = nullptr;
		i = j;
	}
}

// An empty bucket ends the search, which is correct only because EraseFromMap leaves no gaps
// inside a probe chain.
CTileMeshFace* CTileMeshFaceManager::FindFace(const FaceHandle_t& face) const
{
	if (m_FaceByHandle.IsEmpty())
		return nullptr;
	const uint32 mask = static_cast<uint32>(m_FaceByHandle.Count() - 1);
	for (uint32 i = HashFaceWord(face.m_nHandle) & mask;; i = (i + 1) & mask)
	{
		CTileMeshFace* bucket = m_FaceByHandle[static_cast<int32>(i)];
		if (!bucket)
			return nullptr;
		if (bucket->GetFaceHandle().m_nHandle == face.m_nHandle)
			return bucket;
	}
}

bool CTileMeshFaceManager::IsLiveFace(const FaceHandle_t& face) const
{
	return m_pMesh && m_pMesh->GetTopology().IsFaceHandleValid(face);
}

// Returns the existing record unchanged, or creates one and gives it its defaults. It does not
// check that the face is live, so callers such as ReadTileMeshData test that first.
CTileMeshFace* CTileMeshFaceManager::FindOrCreateFace(const FaceHandle_t& face, CTileSetMapManager* /*mapManager*/)
{
	if (CTileMeshFace* existing = FindFace(face))
		return existing;
	CTileMeshFace* record = new CTileMeshFace;
	record->BindTileInstances(m_pDoc, m_pInstanceParent, m_pNode);
	// The handle must be set before InsertIntoMap, which uses it as the key.
	record->SetFaceHandle(face);
	record->m_nManagerSlot = m_Faces.AddToTail(record);
	InsertIntoMap(record);
	ApplyDefaultProperties(record);
	return record;
}

// Removes the record from both the list and the map before deleting it. A face without a record is
// ignored.
void CTileMeshFaceManager::RemoveFaceRecord(const FaceHandle_t& face)
{
	CTileMeshFace* record = FindFace(face);
	if (!record)
		return;
	record->ClearTileInstances();
	// The record knows its place in the list: a search per removal made dropping every record cost the square of
	// their count. The last record takes the freed place.
	int32 index = record->m_nManagerSlot;
	// The remembered slot is used only if it really holds this record; otherwise the list is
	// searched.
	if (!m_Faces.IsValidIndex(index) || m_Faces[index] != record)
		index = m_Faces.Find(record);
	if (index >= 0)
	{
		m_Faces.FastRemove(index);
		// If the removed record was the last, nothing moved into its place. Otherwise the record
		// now at index must learn its new slot.
		if (index < m_Faces.Count())
			m_Faces[index]->m_nManagerSlot = index;
	}
	// Must come before the delete: the erase compares handles read from the records, and the face
	// argument may itself refer to the handle inside this one.
	EraseFromMap(face.m_nHandle);
	delete record;
}

void CTileMeshFaceManager::RemoveFaceRecords(const FaceHandle_t* faces, int32 count)
{
	for (int32 i = 0; faces && i < count; ++i)
		RemoveFaceRecord(faces[i]);
}

// Cuts records from the end or appends new ones until the count fits; a negative count means zero.
// Appended records have no face handle assigned and get no default properties here.
void CTileMeshFaceManager::ResizeFaces(int32 count, CTileSetMapManager* /*mapManager*/)
{
	if (count < 0)
		count = 0;
	while (m_Faces.Count() > count)
	{
		CTileMeshFace* record = m_Faces.Tail();
		record->ClearTileInstances();
		m_Faces.RemoveMultipleFromTail(1);
		delete record;
	}
	while (m_Faces.Count() < count)
	{
		CTileMeshFace* record = new CTileMeshFace;
		if (IsBound())
			record->BindTileInstances(m_pDoc, m_pInstanceParent, m_pNode);
		record->m_nManagerSlot = m_Faces.AddToTail(record);
	}
	// Until this runs, the map may still point to records deleted above, and the new ones are not
	// in it.
	RebuildFaceMap();
}

// Needed whenever records or their handles change without going through the map. Old buckets are
// dropped first, so GrowMap finds nothing to reinsert and reads no stale pointer.
void CTileMeshFaceManager::RebuildFaceMap()
{
	m_FaceByHandle.RemoveAll();
	m_nMapEntries = 0;
	GrowMap(m_Faces.Count());
	for (CTileMeshFace* record : m_Faces)
		InsertIntoMap(record);
}

// Takes the face index from the end of the path and lets that face's instances resolve the rest.
// The caller's path is shortened even if the face then proves to have no record.
CMapNode* CTileMeshFaceManager::FindNodeByIdPath(MapNodeIdList_t& path, void* context) const
{
	if (path.IsEmpty() || !m_pMesh)
		return nullptr;
	const int32 index = path[path.Count() - 1];
	path.RemoveFromTail();
	// A damaged or stale path may name a face the mesh no longer has.
	const FaceHandle_t face = m_pMesh->GetFaceByRecordIndex(index);
	CTileMeshFace* record = IsLiveFace(face) ? FindFace(face) : nullptr;
	return record ? record->GetTileInstances().FindNodeByIdPath(path, context) : nullptr;
}

void CTileMeshFaceManager::CollectIdPaths(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
	CUtlVector<CMapNode*>* nodes) const
{
	if (!paths || !m_pMesh)
		return;
	MapNodeIdList_t facePath;
	for (const CTileMeshFace* face : m_Faces)
	{
		if (!IsLiveFace(face->GetFaceHandle()))
			continue;
		// The path is copied from the prefix again for each face, so one face's index does not
		// remain in the next one's path.
		facePath = prefix;
		facePath.AddToTail(m_pMesh->GetFaceRecordIndex(face->GetFaceHandle()));
		face->GetTileInstances().ForEachInstanceWithPath(facePath, paths, nodes);
	}
}

// Gives one entry per slot, null where there is no object or base tile set, so positions in both
// lists equal the tile set map index of the faces.
void CTileMeshFaceManager::GetTileSetMaps(CUtlVector<CMapTileObject*>* maps, CUtlVector<CMapTileSet*>* tileSets) const
{
	if (maps)
		maps->RemoveAll();
	if (tileSets)
		tileSets->RemoveAll();
	for (const TileMeshSlot_t& slot : m_Slots)
	{
		if (maps)
			maps->AddToTail(slot.m_pTileObject);
		if (tileSets)
			tileSets->AddToTail(slot.m_pTileObject ? slot.m_pTileObject->FindTileSetByName("base") : nullptr);
	}
}

// Null when the face is null, its index is outside the slots, the slot has no object, or the
// object has no tile set named "base".
CMapTileSet* CTileMeshFaceManager::GetTileSetOfFace(const CTileMeshFace* face) const
{
	if (!face || !m_Slots.IsValidIndex(face->GetTileSetMapIndex()))
		return nullptr;
	CMapTileObject* map = m_Slots[face->GetTileSetMapIndex()].m_pTileObject;
	return map ? map->FindTileSetByName("base") : nullptr;
}

namespace
{
// The non-procedural face properties of the face's tile set, each with its first value.
template <typename Apply>
void ForEachDefaultFaceProperty(CMapTileSet* tileSet, Apply&& apply)
{
	if (!tileSet)
		return;
	for (int32 i = 0; i < tileSet->GetPropertyCount(); ++i)
	{
		const CTileSetProperty* property = tileSet->GetProperty(i);
		if (!property || property->IsProcedural() || !(property->GetComponentTypeFlags() & TILE_COMPONENT_BIT_TILE))
			continue;
		apply(property->GetName(), property->GetDefaultValue());
	}
}
} // namespace

// Overwrites values the face already has, which suits a newly created record.
// AddMissingDefaultProperties goes through the same properties but keeps existing values.
void CTileMeshFaceManager::ApplyDefaultProperties(CTileMeshFace* face) const
{
	ForEachDefaultFaceProperty(GetTileSetOfFace(face),
		[face](const char* name, const char* value) { face->SetProperty(name, value); });
}

void CTileMeshFaceManager::AddMissingDefaultProperties(CTileMeshFace* const* faces, int32 count) const
{
	for (int32 i = 0; faces && i < count; ++i)
	{
		CTileMeshFace* face = faces[i];
		// The tile set is looked up for each face, since the faces passed in may use different
		// slots. A face without a tile set is left unchanged.
		ForEachDefaultFaceProperty(GetTileSetOfFace(face),
			[face](const char* name, const char* value) { face->AddPropertyIfMissing(name, value); });
	}
}
