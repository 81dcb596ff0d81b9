// How the face records follow their node: mesh edits, transforms and height-scale changes, rebinding after a load,
// map reloads, visibility, copies from another node and merges of another tile mesh.
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/nodeinstancerenderdata.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mapdoclib/tiles/tilemeshclassify.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace
{
// The mask covers flag bits 1 and 2 but not 4, the bit UpdateBaseFaceVisibility sets on a base
// face covered by tiles. Since 4 & 3 is 0, hiding the base face under a tile does not hide the
// tile itself.
constexpr int32 kFaceHiddenMask = 3;

// A dead handle counts as not shown. The liveness test must stay first, because it keeps the flags
// of a dead face from being read.
bool FaceShownInMesh(const CTileMeshFaceManager* manager, const CTileMeshFace* face)
{
	return manager->IsLiveFace(face->GetFaceHandle()) &&
		   (manager->GetMesh()->GetFaceFlags(face->GetFaceHandle()) & kFaceHiddenMask) == 0;
}

// A node's first model helper, or null.
CModelHelper* FirstModelHelper(CMapNode* node)
{
	for (CBaseHelper* helper : node->GetHelpers())
	{
		if (auto* model = dynamic_cast<CModelHelper*>(helper))
			return model;
	}
	return nullptr;
}

// The frames are compared bit by bit, so 0.0 and -0.0 count as different. For CopyFaces such a
// false difference costs only one more SetFit.
bool FitsEqual(const CTileMeshFace& a, const CTileMeshFace& b)
{
	return std::memcmp(&a.GetFitFrame(), &b.GetFitFrame(), sizeof(matrix3x4_t)) == 0 &&
		   a.GetFitDeformation().IsEqual(b.GetFitDeformation());
}
} // namespace

// Swaps the tile set's own materials for those of the face's chosen set on each mesh and model
// below the placed tiles. A caller that loops over many faces passes placements so the node's
// paths are built once; with null they are gathered here. Index 0 leaves the pair lists empty,
// which turns the same walk into a removal of earlier overrides.
void CTileMeshFaceManager::ApplyMaterialSet(CTileMeshFace* face, CMapTileSet* tileSet,
	const CUtlVector<CMapInstancePath>* placements)
{
	if (!face || !tileSet)
		return;
	// Pairs of (tile-set material, material-set material) that differ; set 0 is the tile set's own materials. Meshes
	// override by name, model helpers remap by material.
	CUtlVector<const char*> pairs;
	CUtlVector<ResourceHandle_t> replacedMaterials;
	CUtlVector<ResourceHandle_t> replacementMaterials;
	const int32 index = face->GetMaterialSetIndex();
	if (index != 0)
	{
		CTileSetMaterialSet* own = tileSet->GetMaterialSet(0);
		CTileSetMaterialSet* chosen = tileSet->GetMaterialSet(index);
		if (own && chosen)
		{
			// Materials pair up by index, so the shorter set decides: with 5 own and 3 chosen
			// materials only the first 3 can be replaced.
			const int32 count = own->GetMaterialCount() < chosen->GetMaterialCount() ? own->GetMaterialCount()
																						: chosen->GetMaterialCount();
			for (int32 i = 0; i < count; ++i)
			{
				const char* from = own->GetMaterialName(i);
				const char* to = chosen->GetMaterialName(i);
				// Own {a, b, c} against chosen {a, x, c} yields the single pair (b, x). The name
				// list and the two handle lists grow together, so meshes and models get the same
				// replacements.
				if (from && to && std::strcmp(from, to) != 0)
				{
					pairs.AddToTail(from);
					pairs.AddToTail(to);
					replacedMaterials.AddToTail(own->GetMaterial(i));
					replacementMaterials.AddToTail(chosen->GetMaterial(i));
				}
			}
		}
	}
	CTileInstanceSet& tiles = face->GetTileInstances();
	if (tiles.GetInstanceCount() == 0)
		return;
	// The tiles are seen wherever the node is: each of its placements, followed by the tile's own path.
	CUtlVector<CMapInstancePath> gathered;
	if (!placements)
	{
		GetNodeInstancePaths(&gathered);
		placements = &gathered;
	}
	CUtlVector<CMapNode*> nodes;
	CUtlVector<CMapInstancePath> paths;
	CMapInstancePath path;
	CMapNodeIdPath idPath;
	for (int32 i = 0; i < tiles.GetInstanceCount(); ++i)
	{
		CMapNode* instance = tiles.GetInstance(i);
		if (!instance)
			continue;
		nodes.RemoveAll();
		paths.RemoveAll();
		// Collecting from an empty path gives paths relative to the tile, which can then be
		// appended to each placement of the node.
		instance->CollectDescendantsWithInstancePaths(&nodes, &paths, CMapInstancePath(), false);
		for (int32 n = 0; n < nodes.Count() && n < paths.Count(); ++n)
		{
			CMapMeshBase* mesh = dynamic_cast<CMapMeshBase*>(nodes[n]);
			CModelHelper* model = mesh ? nullptr : FirstModelHelper(nodes[n]);
			if (!mesh && !model)
				continue;
			for (const CMapInstancePath& placement : *placements)
			{
				// The path object is reused, so it has to be reset to the placement before the
				// tile's part is appended; otherwise the parts of earlier rounds would pile up.
				path = placement;
				path.AppendPath(paths[n]);
				if (model)
				{
					path.BuildNodeIdPath(nodes[n], idPath);
					// With nothing to replace, only data that already exists is looked up and
					// emptied. Creating it here would leave an empty record for each model that
					// uses the default materials.
					CModelOverrideData* data =
						pairs.IsEmpty() ? model->FindInstanceData(idPath) : model->GetOrCreateInstanceData(idPath);
					if (!data)
						continue;
					// Set takes its references and empties the lists it is given.
					CUtlVector<ResourceHandle_t> replaced;
					// Fresh copies are filled for each placement. If the two member lists were
					// handed over directly, the first Set would drain them and later nodes and
					// placements would get no remap.
					CUtlVector<ResourceHandle_t> replacements;
					replaced.AddVectorToTail(replacedMaterials);
					replacements.AddVectorToTail(replacementMaterials);
					data->GetMaterialRemap().Set(replaced, replacements);
					continue;
				}
				CNodeInstanceRenderData* data =
					pairs.IsEmpty() ? mesh->FindInstanceData(path) : mesh->GetOrCreateInstanceData(path);
				if (!data)
					continue;
				// Clearing comes first so that names overridden by a previously chosen set do not
				// survive next to the new pairs.
				data->ClearMaterialOverrides();
				for (int32 p = 0; p + 1 < pairs.Count(); p += 2)
					data->AddMaterialOverride(pairs[p], pairs[p + 1]);
			}
		}
	}
}

// Without a node the result is one empty path, not an empty list, so loops over the placements
// still run once and reach the tiles by their own paths.
void CTileMeshFaceManager::GetNodeInstancePaths(CUtlVector<CMapInstancePath>* out) const
{
	out->RemoveAll();
	if (m_pNode)
		CMapNode::GetInstancePaths(m_pNode, out, 0);
	else
		out->AddToTail(CMapInstancePath());
}

// Unlike GetNodeInstancePaths, this gives an empty list when there is no node, and no instance
// data keys follow from it.
void CTileMeshFaceManager::GetPlacementIdPaths(CUtlVector<MapNodeIdList_t>* out) const
{
	out->RemoveAll();
	if (!m_pNode)
		return;
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(m_pNode, &paths, 0);
	MapNodeIdList_t ids;
	for (const CMapInstancePath& path : paths)
	{
		// A path that cannot be turned into ids is dropped, so this list can be shorter than the
		// one from GetNodeInstancePaths. The two must not be indexed in parallel.
		if (CMapNode::BuildIdPathThroughInstances(m_pNode, &path, &ids))
			out->AddToTail(ids);
	}
}

// Builds the keys under which the document stores data for the tiles of one face. Each key starts
// with the ids of a placement, followed by the face's record index in the mesh: placement {7, 12}
// and index 3 give the prefix {7, 12, 3}. The list is not emptied here, so the caller passes a
// fresh one.
void CTileMeshFaceManager::CollectInstanceDataKeys(const CTileMeshFace* face,
	const CUtlVector<MapNodeIdList_t>& placements, CUtlVector<MapNodeIdList_t>* out) const
{
	if (!out || !face || !m_pMesh || !face->HasTileInstances())
		return;
	const int32 index = m_pMesh->GetFaceRecordIndex(face->GetFaceHandle());
	if (index < 0)
		return;
	MapNodeIdList_t prefix;
	for (const MapNodeIdList_t& placement : placements)
	{
		prefix = placement;
		prefix.AddToTail(index);
		face->GetTileInstances().ForEachInstanceWithPath(prefix, out, nullptr);
	}
}

void CTileMeshFaceManager::ApplyInstanceData(const CTileMeshFace* face,
	const CUtlVector<MapNodeIdList_t>& placements) const
{
	CNodeInstanceDataStore* store = m_pDoc ? m_pDoc->GetNodeInstanceDataStore() : nullptr;
	// Most documents store nothing per instance: then no paths are built at all.
	if (!store || store->Count() == 0)
		return;
	CUtlVector<MapNodeIdList_t> keys;
	CollectInstanceDataKeys(face, placements, &keys);
	if (keys.Count())
		store->ApplyByKeys(keys);
}

// Brings the records in line with a mesh edit in four steps: retile the changed faces and their
// neighbours, let derived faces inherit from their origins and choose again, drop the records of
// removed faces, and finally catch a count that still disagrees.
void CTileMeshFaceManager::OnMeshChanged(CPolygonMeshEditRecord& record)
{
	if (!m_pMesh)
		return;
	// Faces around the changed faces' vertices: their classification may have changed.
	CUtlVector<FaceHandle_t> changed;
	record.GetChangedFaces(changed);
	PolygonMeshHandleList_t vertices;
	PolygonMeshHandleList_t around;
	CUtlVector<FaceHandle_t> live;
	for (const FaceHandle_t& face : changed)
	{
		// The changed list may hold faces that no longer exist, and only live ones can be
		// converted to vertices.
		if (!IsLiveFace(face))
			continue;
		live.AddToTail(face);
	}
	if (live.Count())
	{
		m_pMesh->ConvertFacesToVertices(live.Base(), live.Count(), vertices);
		m_pMesh->ConvertVerticesToFaces(vertices.Base(), vertices.Count(), around);
	}
	// Membership by handle word: a linear search per changed face made an edit of every face cost the square of
	// the face count.
	std::unordered_set<uint32> gathered;
	gathered.reserve(static_cast<size_t>(around.Count()) + static_cast<size_t>(changed.Count()));
	for (const FaceHandle_t& face : around)
		gathered.insert(face.m_nHandle);
	for (const FaceHandle_t& face : changed)
	{
		if (!IsLiveFace(face))
			RemoveFaceRecord(face);
		else if (gathered.insert(face.m_nHandle).second)
			around.AddToTail(face);
	}
	// This has to run before the inheritance step: it creates records for changed faces that have
	// none, and FindFace below skips a derived face without a record.
	UpdateTileFacesByHandle(this, around.Base(), around.Count(), TILE_PICK_KEEP_CURRENT, false);

	// Faces made from others inherit their state, then choose anew.
	CUtlVector<FaceHandle_t> derived;
	CUtlVector<FaceHandle_t> origins;
	record.GetFaceOrigins(derived, origins);
	CUtlVector<FaceHandle_t> inherited;
	for (int32 i = 0; i < derived.Count() && i < origins.Count(); ++i)
	{
		if (!IsLiveFace(derived[i]) || !IsLiveFace(origins[i]))
			continue;
		CTileMeshFace* target = FindFace(derived[i]);
		const CTileMeshFace* source = FindFace(origins[i]);
		if (!target || !source || target == source)
			continue;
		target->SetTileSetMapIndex(source->GetTileSetMapIndex());
		target->SetRotationAndMirror(source->GetRotation(), source->IsMirrored());
		target->SetMaterialSetIndex(source->GetMaterialSetIndex());
		target->CopyProperties(*source);
		inherited.AddToTail(derived[i]);
	}
	UpdateTileFacesByHandle(this, inherited.Base(), inherited.Count(), TILE_PICK_RANDOM_OTHER, false);

	CUtlVector<FaceHandle_t> removed;
	record.GetRemovedFaces(removed);
	RemoveFaceRecords(removed.Base(), removed.Count());

	// A mismatch means some face has no record or some record has no face. The full pass creates a
	// record for each live face that lacks one; it is costly, so it runs only on a mismatch.
	if (m_pMesh->GetFaceCount() != m_Faces.Count() && IsBound())
		UpdateAllTileFaces(this, TILE_PICK_KEEP_CURRENT);
}

// Keeps the chosen tiles and only fits them again, with the current node matrix and height scale.
// A face that is dead or yields no quad keeps its previous fit.
void CTileMeshFaceManager::RefitAllFaces()
{
	if (!m_pMesh)
		return;
	matrix3x4_t nodeMatrix;
	GetNodeMatrix(&nodeMatrix);
	const bool visible = IsNodeVisible();
	const bool show3D = GetEditorOptions().GetShowMeshTiles3D();
	const bool show2D = GetEditorOptions().GetShowMeshTiles2D();
	for (CTileMeshFace* face : m_Faces)
	{
		TileMeshFaceQuad_t quad;
		if (!IsLiveFace(face->GetFaceHandle()) || !ComputeFaceQuad(*m_pMesh, face->GetFaceHandle(), &quad))
			continue;
		FitTileToFace(this, face, nodeMatrix, quad, m_flTileHeightScale, visible, show3D, show2D);
	}
}

// Each face is first bound to the document, instance parent and node, because its tiles are then
// created from that binding.
void CTileMeshFaceManager::RebindFaces()
{
	for (CTileMeshFace* face : m_Faces)
	{
		face->BindTileInstances(m_pDoc, m_pInstanceParent, m_pNode);
		face->CreateTileInstances(GetTileSetMapSlot(face->GetTileSetMapIndex()).m_pTileObject);
	}
	// The records must be findable by handle before the update below, which looks each one up
	// through FindOrCreateFace.
	RebuildFaceMap();
	UpdateAllTileFaces(this, TILE_PICK_KEEP_CURRENT);
}

// Applies the stored instance data and the material set again to tiles already in place, without
// choosing or fitting. Both path lists are built once and shared by all faces.
void CTileMeshFaceManager::RefreshFaceInstances()
{
	if (!m_pMesh)
		return;
	CUtlVector<CMapTileObject*> maps;
	CUtlVector<CMapTileSet*> tileSets;
	GetTileSetMaps(&maps, &tileSets);
	CUtlVector<MapNodeIdList_t> placements;
	GetPlacementIdPaths(&placements);
	CUtlVector<CMapInstancePath> paths;
	GetNodeInstancePaths(&paths);
	for (CTileMeshFace* face : m_Faces)
	{
		const int32 slot = face->GetTileSetMapIndex();
		if (!maps.IsValidIndex(slot) || !maps[slot] || !tileSets[slot])
			continue;
		// This is the same limit UpdateTileFaces uses: faces with fewer than four vertices carry
		// no tiles.
		if (!IsLiveFace(face->GetFaceHandle()) || m_pMesh->GetFaceVertexCount(face->GetFaceHandle()) <= 3)
			continue;
		ApplyInstanceData(face, placements);
		ApplyMaterialSet(face, tileSets[slot], &paths);
	}
}

void CTileMeshFaceManager::UpdateDisplayStates()
{
	const bool visible = IsNodeVisible();
	const bool show3D = GetEditorOptions().GetShowMeshTiles3D();
	const bool show2D = GetEditorOptions().GetShowMeshTiles2D();
	for (CTileMeshFace* face : m_Faces)
		face->SetDisplayState(visible && FaceShownInMesh(this, face), show3D, show2D);
}

void CTileMeshFaceManager::RemoveAllTileInstances()
{
	for (CTileMeshFace* face : m_Faces)
		face->ClearTileInstances();
}

// Only faces that use the reloaded slot are touched, and each keeps its current tile where the
// pick mode allows it.
void CTileMeshFaceManager::OnTileSetMapReloaded(int32 slot)
{
	CUtlVector<CTileMeshFace*> faces;
	for (CTileMeshFace* face : m_Faces)
	{
		if (face->GetTileSetMapIndex() == slot)
			faces.AddToTail(face);
	}
	// Missing defaults are filled in before the update, because it builds its tile queries from
	// the faces' properties.
	AddMissingDefaultProperties(faces.Base(), faces.Count());
	UpdateTileFaces(this, faces.Base(), faces.Count(), TILE_PICK_KEEP_CURRENT, false);
}

// Makes these records match the other manager's, pairing them by index. An unbound manager takes
// over plain data without placing tiles; a bound one compares field by field and works only on
// faces that differ.
void CTileMeshFaceManager::CopyFaces(const CTileMeshFaceManager& other)
{
	if (&other == this)
		return;
	const bool show3D = GetEditorOptions().GetShowMeshTiles3D();
	const bool show2D = GetEditorOptions().GetShowMeshTiles2D();
	if (!IsBound())
	{
		// Shrinking to zero first discards the old records, so nothing of their state mixes with
		// the copied one.
		ResizeFaces(0, nullptr);
		ResizeFaces(other.m_Faces.Count(), nullptr);
		for (int32 i = 0; i < m_Faces.Count(); ++i)
		{
			CTileMeshFace* r = m_Faces[i];
			const CTileMeshFace* s = other.m_Faces[i];
			r->SetFaceHandle(s->GetFaceHandle());
			r->SetTileSetMapIndex(s->GetTileSetMapIndex());
			r->SetMaterialSetIndex(s->GetMaterialSetIndex());
			r->SetRotationAndMirror(s->GetRotation(), s->IsMirrored());
			// The description is written straight into the instance set, since an unbound manager
			// has no map to place tiles from.
			r->GetTileInstances().GetDesc() = s->GetTileConfiguration();
			r->SetFit(s->GetFitFrame(), s->GetFitDeformation());
			r->SetDisplayState(s->IsTileVisible(), false, false);
			r->CopyProperties(*s);
			r->SetTintColor(s->GetTintColor());
		}
		// The handles were assigned record by record, so the lookup by handle has to be rebuilt.
		RebuildFaceMap();
		return;
	}

	ResizeFaces(other.m_Faces.Count(), m_pMapManager);
	CUtlVector<CMapTileObject*> maps;
	CUtlVector<CMapTileSet*> tileSets;
	GetTileSetMaps(&maps, &tileSets);
	matrix3x4_t nodeMatrix;
	GetNodeMatrix(&nodeMatrix);
	CUtlVector<CTileMeshFace*> marked;
	TileFaceConfiguration_t configuration;
	for (int32 i = 0; i < m_Faces.Count(); ++i)
	{
		CTileMeshFace* r = m_Faces[i];
		const CTileMeshFace* s = other.m_Faces[i];
		r->SetFaceHandle(s->GetFaceHandle());
		// A marked face goes through UpdateTileFaces after the loop, while a refit one only takes
		// over the source's stored fit.
		bool mark = false;
		bool refit = false;
		if (!r->PropertiesEqual(*s))
		{
			r->CopyProperties(*s);
			mark = true;
		}
		if (r->GetTileSetMapIndex() != s->GetTileSetMapIndex() ||
			!r->GetTileConfiguration().IsEqual(s->GetTileConfiguration()))
		{
			r->SetTileSetMapIndex(s->GetTileSetMapIndex());
			const int32 slot = r->GetTileSetMapIndex();
			if (maps.IsValidIndex(slot))
			{
				BuildFaceConfiguration(this, r, tileSets[slot], &configuration);
				r->ApplyTileConfiguration(s->GetTileConfiguration(), maps[slot], &configuration);
				ApplyMaterialSet(r, tileSets[slot]);
			}
			else
				r->ResetTileInstances();
			refit = true;
		}
		if (r->GetMaterialSetIndex() != s->GetMaterialSetIndex())
		{
			r->SetMaterialSetIndex(s->GetMaterialSetIndex());
			mark = true;
		}
		if (r->GetRotation() != s->GetRotation())
		{
			r->SetRotationAndMirror(s->GetRotation(), s->IsMirrored());
			refit = true;
		}
		// Marked faces are left out because the update after the loop works out their fit anew.
		if (!mark && (refit || !FitsEqual(*r, *s)))
			r->SetFit(s->GetFitFrame(), s->GetFitDeformation());
		r->SetDisplayState(s->IsTileVisible(), show3D, show2D);
		r->SetTintColor(s->GetTintColor());
		if (mark)
			marked.AddToTail(r);
	}
	RebuildFaceMap();
	UpdateTileFaces(this, marked.Base(), marked.Count(), TILE_PICK_KEEP_CURRENT, false);
	// Replaces the visibility copied from the source with what this node, its mesh faces and the
	// editor options give.
	UpdateDisplayStates();
}

// Takes over records from another tile mesh whose faces are now part of this mesh. faceMap is a
// flat list of old and new handles in turn, and slotMap gives the new slot for each old one.
// Existing records outside the map are left alone.
void CTileMeshFaceManager::MergeFaces(const CTileMeshFaceManager& other, const CUtlVector<FaceHandle_t>& faceMap,
	const CUtlVector<int32>& slotMap)
{
	if (!IsBound() || &other == this)
		return;
	CUtlVector<CMapTileObject*> maps;
	CUtlVector<CMapTileSet*> tileSets;
	GetTileSetMaps(&maps, &tileSets);
	// The old handle's word to the handle it became; the first pair of an old handle wins.
	std::unordered_map<uint32, FaceHandle_t> became;
	became.reserve(static_cast<size_t>(faceMap.Count() / 2));
	for (int32 i = 0; i + 1 < faceMap.Count(); i += 2)
		became.emplace(faceMap[i].m_nHandle, faceMap[i + 1]);
	TileFaceConfiguration_t configuration;
	for (const CTileMeshFace* s : other.m_Faces)
	{
		const auto found = became.find(s->GetFaceHandle().m_nHandle);
		if (found == became.end() || !IsLiveFace(found->second))
			continue;
		const FaceHandle_t target = found->second;
		int32 slot = 0;
		// An empty slotMap sends all faces to slot 0. Otherwise, with {2, -1} and three maps,
		// faces of old slot 0 move to slot 2 and those of old slot 1 are skipped.
		if (!slotMap.IsEmpty())
		{
			const int32 old = s->GetTileSetMapIndex();
			if (!slotMap.IsValidIndex(old) || slotMap[old] < 0 || slotMap[old] >= maps.Count())
				continue;
			slot = slotMap[old];
		}
		CTileMeshFace* r = FindOrCreateFace(target, m_pMapManager);
		r->SetTileSetMapIndex(slot);
		r->SetRotationAndMirror(s->GetRotation(), s->IsMirrored());
		r->SetMaterialSetIndex(s->GetMaterialSetIndex());
		CMapTileSet* tileSet = tileSets.IsValidIndex(slot) ? tileSets[slot] : nullptr;
		CMapTileObject* map = maps.IsValidIndex(slot) ? maps[slot] : nullptr;
		if (tileSet)
			BuildFaceConfiguration(this, r, tileSet, &configuration);
		r->ApplyTileConfiguration(s->GetTileConfiguration(), map, tileSet ? &configuration : nullptr);
		r->SetDisplayState(s->IsTileVisible(), s->IsShownIn3D(), s->IsShownIn2D());
		r->SetFit(s->GetFitFrame(), s->GetFitDeformation());
		r->CopyProperties(*s);
	}
}
