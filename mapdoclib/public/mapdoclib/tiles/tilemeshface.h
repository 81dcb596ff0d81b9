// The face records of a tile mesh: one per dressed mesh face, holding its tile-set map and material set, the placed
// tile instances, their fit and the face's named properties; and the manager that keeps them in step with the mesh
// and dresses faces with tiles.
#pragma once

#include <mapdoclib/tiles/tileinstanceset.h>
#include <mapdoclib/tiles/tilemeshfit.h>
#include <mapdoclib/tiles/tilesetmapmgr.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CDravikPolyMesh;
class CMapDoc;
class CMapInstancePath;
class CMapNode;
class CMapTile;
class CMapTileMesh;
class CMapTileObject;
class CMapTileSet;
class CPolygonMeshEditRecord;
class CTileSetMapManager;
struct TileCandidate_t;
struct TileFaceConfiguration_t;
struct TileMeshFaceQuad_t;
struct TilePropertyQuery_t;

struct TileMeshFaceProperty_t
{
	CUtlString m_Name;
	CUtlString m_Value;
};

struct TileMeshSlot_t
{
	TileSetMapHandle_t m_hMap;
	CMapTileObject* m_pTileObject = nullptr;
	CTileQueryCache* m_pQueryCache = nullptr;
};

class CTileMeshFace
{
public:
	CTileMeshFace();
	CTileMeshFace(const CTileMeshFace&) = delete;
	CTileMeshFace& operator=(const CTileMeshFace&) = delete;

	// Identity and choice ----------------------------------------------------------------------------------------------
	// The tile instance set takes the handle's index as its id.
	void SetFaceHandle(const FaceHandle_t& face);
	const FaceHandle_t& GetFaceHandle() const { return m_hFace; }
	void GetFaceHandle(FaceHandle_t* out) const { *out = m_hFace; }
	// A new slot removes the placed instances and resets the material set to 0.
	void SetTileSetMapIndex(int32 index);
	int32 GetTileSetMapIndex() const { return m_nTileSetMapIndex; }
	void SetMaterialSetIndex(int32 index)
	{
		if (index != m_nMaterialSetIndex)
			m_nMaterialSetIndex = index;
	}
	int32 GetMaterialSetIndex() const { return m_nMaterialSetIndex; }
	void SetRotationAndMirror(int32 rotation, bool mirrored)
	{
		m_nRotation = rotation;
		m_bMirrored = mirrored;
	}
	int32 GetRotation() const { return m_nRotation; }
	bool IsMirrored() const { return m_bMirrored; }

	// Properties: names compare without regard to case. A null value removes the entry.
	void SetProperty(const char* name, const char* value);
	void AddPropertyIfMissing(const char* name, const char* value);
	// Null when the face has no such property.
	const char* GetProperty(const char* name) const;
	bool PropertiesEqual(const CTileMeshFace& other) const;
	void CopyProperties(const CTileMeshFace& other);
	const CUtlVector<TileMeshFaceProperty_t>& GetProperties() const { return m_Properties; }
	// Entries for the face's own properties that the tile set defines (either list may be null).
	void CollectTileSetProperties(CMapTileSet* tileSet, CUtlVector<TilePropertyQuery_t>* matching,
		CUtlVector<TilePropertyQuery_t>* configuration) const;

	// Fit -----------------------------------------------------------------------------------------------------------
	// Stores both and moves the placed instances with the fit frame.
	void SetFit(const matrix3x4_t& fitFrame, const TileFaceCornerFrames& deformation);
	const matrix3x4_t& GetFitFrame() const { return m_matFitFrame; }
	const TileFaceCornerFrames& GetFitDeformation() const { return m_FitDeformation; }

	// Display state of the placed tiles -----------------------------------------------------------------------------
	// Face tint times the tile mesh's render colour reaches every placed instance; nothing when unchanged.
	void SetTintColor(const Color& color) { m_TileInstances.SetTint(color); }
	Color GetTintColor() const { return m_TileInstances.GetTint(); }
	void GetTintColor(Color* out) const { *out = m_TileInstances.GetTint(); }
	// The tint again, after the tile mesh's colour changed.
	void ReapplyTint() { m_TileInstances.RefreshTint(); }
	void SetDisplayState(bool visible, bool showTiles, bool showTiles2D)
	{
		m_TileInstances.SetVisibility(visible, showTiles, showTiles2D);
	}
	bool IsTileVisible() const { return m_TileInstances.IsVisible(); }
	bool IsShownIn3D() const { return m_TileInstances.GetInstanceFlagB(); }
	bool IsShownIn2D() const { return m_TileInstances.GetInstanceFlagC(); }
	void SetSelectionState(int32 state) { m_TileInstances.SetSelected(state); }
	int32 GetSelectionState() const { return m_TileInstances.GetSelected(); }
	void SetDetailLevel(int32 level) { m_TileInstances.SetDetailLevel(level); }
	int32 GetDetailLevel() const { return m_TileInstances.GetDetailLevel(); }
	// v - 1 becomes the highlighted variant (1 gives 0, 0 gives none); true while variant 0 is highlighted.
	void SetVariantFlag(uint8 value) { m_TileInstances.SetHighlightIndex(int32(value) - 1); }
	bool GetVariantFlag() const { return m_TileInstances.GetHighlightIndex() == 0; }
	void MarkTilesRenderDirty(int32 flags) { m_TileInstances.MarkRenderDirty(flags); }

	// Placed tiles --------------------------------------------------------------------------------------------------
	bool HasTileInstances() const { return m_TileInstances.GetInstanceCount() > 0; }
	// The first placed instance's target when it is a tile, else null.
	CMapTile* GetTileNode() const;
	// The node id of the first placed instance's target (of any class), -1 without one.
	int32 GetTileNodeId() const;
	// The tile's base size as (x, y, 0), its origin and its angles; false without a tile.
	bool GetTilePlacement(Vector* size, Vector* origin, QAngle* angles) const;
	// The document, the world the instances are made in and the owning node.
	void BindTileInstances(CMapDoc* doc, CMapNode* containerWorld, CMapNode* owner)
	{
		m_TileInstances.SetContext(doc, containerWorld, owner);
	}
	// Removes the placed instances; the configuration stays.
	void ClearTileInstances() { m_TileInstances.Clear(); }
	// Clears the configuration and removes the placed instances.
	void ResetTileInstances() { m_TileInstances.ClearAll(); }
	const TileInstanceDesc_t& GetTileConfiguration() const { return m_TileInstances.GetDesc(); }
	// Copies the configuration and, when the instances have a document and a world, places them.
	void SetTileConfiguration(const TileInstanceDesc_t& configuration, CMapTileObject* tileSetMap)
	{
		m_TileInstances.SetDesc(configuration, tileSetMap);
	}
	// As SetTileConfiguration, then the instances follow the query.
	void ApplyTileConfiguration(const TileInstanceDesc_t& configuration, CMapTileObject* tileSetMap,
		const TileFaceConfiguration_t* query);
	// Another tile (or mode 1) places the tile anew with fresh choices; the same tile keeps them and follows the query.
	void UpdateTileInstances(int32 tileNodeId, CMapTileObject* tileSetMap, const TileFaceConfiguration_t* query,
		int32 mode);
	// Places or updates the instances of the configuration for the map.
	void CreateTileInstances(CMapTileObject* tileSetMap) { m_TileInstances.UpdateInstances(tileSetMap); }

	CTileInstanceSet& GetTileInstances() { return m_TileInstances; }
	const CTileInstanceSet& GetTileInstances() const { return m_TileInstances; }

private:
	FaceHandle_t m_hFace;
	int32 m_nTileSetMapIndex = 0;
	int32 m_nMaterialSetIndex = 0;
	int32 m_nRotation = 0;
	bool m_bMirrored = false;
	CTileInstanceSet m_TileInstances;
	matrix3x4_t m_matFitFrame;
	TileFaceCornerFrames m_FitDeformation;
	CUtlVector<TileMeshFaceProperty_t> m_Properties;
	// Where the manager keeps the record in its list, so removing a record needs no search.
	friend class CTileMeshFaceManager;
	int32 m_nManagerSlot = -1;
};

// One face of the "tileConfiguration" attribute: its dense index and its record.
struct TileMeshFaceEntry_t
{
	int32 m_nIndex = -1;
	const CTileMeshFace* m_pFace = nullptr;
};
// The configurations of the faces in list order, each as its length k followed by its k integers.
void BuildTileConfigurationArray(const CUtlVector<TileMeshFaceEntry_t>& faces, CUtlVector<int32>* out);

class CTileMeshFaceManager
{
public:
	// node owns the faces' tile instances and gives the local matrix, document and visibility; mesh is its mesh.
	CTileMeshFaceManager(CMapNode* node, CDravikPolyMesh* mesh);
	~CTileMeshFaceManager();
	CTileMeshFaceManager(const CTileMeshFaceManager&) = delete;
	CTileMeshFaceManager& operator=(const CTileMeshFaceManager&) = delete;

	CMapNode* GetNode() const { return m_pNode; }
	CDravikPolyMesh* GetMesh() const { return m_pMesh; }
	void SetMesh(CDravikPolyMesh* mesh) { m_pMesh = mesh; }

	// The node's binding, pushed by the node whenever it changes: the document's tile-set map manager (null when
	// unbound), the document, the world that parents the faces' instance nodes, and per slot the map's handle, its
	// managed tile object and the map's query cache (either null while unresolved).
	void SetBinding(CTileSetMapManager* mapManager, CMapDoc* doc, CMapNode* instanceParent);
	CTileSetMapManager* GetTileSetMapManager() const { return m_pMapManager; }
	// Bound once given a manager or a document: only then are faces dressed and records bound to instances.
	bool IsBound() const { return m_pMapManager || m_pDoc; }
	CMapDoc* GetDocument() const { return m_pDoc; }
	void SetTileSetMapSlots(const TileMeshSlot_t* slots, int32 count);
	int32 GetTileSetMapCount() const { return m_Slots.Count(); }
	// The empty slot outside the list.
	TileMeshSlot_t GetTileSetMapSlot(int32 slot) const;
	void SetTileHeightScale(float scale) { m_flTileHeightScale = scale; }
	float GetTileHeightScale() const { return m_flTileHeightScale; }

	// Record access ------------------------------------------------------------------------------------------------
	CTileMeshFace* FindFace(const FaceHandle_t& face) const;
	CTileMeshFace* FindOrCreateFace(const FaceHandle_t& face, CTileSetMapManager* mapManager);
	void RemoveFaceRecord(const FaceHandle_t& face);
	void RemoveFaceRecords(const FaceHandle_t* faces, int32 count);
	void ResizeFaces(int32 count, CTileSetMapManager* mapManager);
	void RebuildFaceMap();
	int32 GetFaceCount() const { return m_Faces.Count(); }
	CTileMeshFace* GetFace(int32 i) const { return m_Faces[i]; }
	// The node's local matrix with scales (identity without a node) and its visible flag (true without one).
	void GetNodeMatrix(matrix3x4_t* out) const;
	bool IsNodeVisible() const;
	// Whether the handle names a live face of the mesh.
	bool IsLiveFace(const FaceHandle_t& face) const;

	void ApplyDefaultProperties(CTileMeshFace* face) const;
	void AddMissingDefaultProperties(CTileMeshFace* const* faces, int32 count) const;

	// The node's tile-set maps, one per slot (null when unresolved), and the "base" tile set of each.
	void GetTileSetMaps(CUtlVector<CMapTileObject*>* maps, CUtlVector<CMapTileSet*>* tileSets) const;
	CMapTileSet* GetTileSetOfFace(const CTileMeshFace* face) const;

	// Node events ----------------------------------------------------------------------------------------------------
	void OnMeshChanged(CPolygonMeshEditRecord& record);
	void RefitAllFaces();
	void RebindFaces();
	void RefreshFaceInstances();
	void UpdateDisplayStates();
	void RemoveAllTileInstances();
	void OnTileSetMapReloaded(int32 slot);
	void CopyFaces(const CTileMeshFaceManager& other);
	// faceMap pairs the other mesh's face handles with this mesh's (even entries old, odd new); slotMap maps the other
	// node's slots to this node's (empty: every merged face takes slot 0).
	void MergeFaces(const CTileMeshFaceManager& other, const CUtlVector<FaceHandle_t>& faceMap,
		const CUtlVector<int32>& slotMap);

	// Id paths below the node: the next id (innermost last) is a face's dense index in the mesh, the rest is
	// resolved by that face's tile instances. Null for an index past the mesh's faces or a face without a record.
	CMapNode* FindNodeByIdPath(MapNodeIdList_t& path, void* context) const;
	// Every record, in list order, with its face's dense index after the prefix: the id paths of what its tiles show.
	void CollectIdPaths(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
		CUtlVector<CMapNode*>* nodes) const;

	// Material set remapping and the document's per-instance data for one face's placed tiles.
	// placements are the instance paths through which the node is seen (gathered here when null); an update of many
	// faces gathers them once.
	void ApplyMaterialSet(CTileMeshFace* face, CMapTileSet* tileSet,
		const CUtlVector<CMapInstancePath>* placements = nullptr);
	// The instance paths through which the node is seen (one empty path without a node).
	void GetNodeInstancePaths(CUtlVector<CMapInstancePath>* out) const;
	// The node's placement id lists, one per instance path through which it is seen (what the document's world
	// resolves back to the node); empty without a node.
	void GetPlacementIdPaths(CUtlVector<MapNodeIdList_t>* out) const;
	// The id lists under which the document keeps per-instance data of what the face's tiles show: per placement of
	// the node, the placement, the face's dense index, then each shown node's path below the face (appended to out).
	void CollectInstanceDataKeys(const CTileMeshFace* face, const CUtlVector<MapNodeIdList_t>& placements,
		CUtlVector<MapNodeIdList_t>* out) const;
	// Asks the document to hand what it stores for those keys to the nodes they name. Nothing without a document or
	// stored data.
	void ApplyInstanceData(const CTileMeshFace* face, const CUtlVector<MapNodeIdList_t>& placements) const;

private:
	static uint32 HashFaceWord(uint32 word);
	void InsertIntoMap(CTileMeshFace* face);
	void EraseFromMap(uint32 word);
	void GrowMap(int32 entries);

	CMapNode* m_pNode = nullptr;
	CDravikPolyMesh* m_pMesh = nullptr;
	CTileSetMapManager* m_pMapManager = nullptr;
	CMapDoc* m_pDoc = nullptr;
	CMapNode* m_pInstanceParent = nullptr;
	CUtlVector<TileMeshSlot_t> m_Slots;
	float m_flTileHeightScale = 1.0f;
	CUtlVector<CTileMeshFace*> m_Faces;
	// Open addressing on the handle word; null marks a free bucket.
	CUtlVector<CTileMeshFace*> m_FaceByHandle;
	int32 m_nMapEntries = 0;
};

// Tile choice and placement ----------------------------------------------------------------------------------------
// Pick mode that removes the tiles of the listed faces without a choice.
constexpr int32 kTileMeshPickRemove = 5;

void UpdateTileFaces(CTileMeshFaceManager* manager, CTileMeshFace* const* faces, int32 count, int32 pickMode,
	bool force);
void UpdateTileFacesByHandle(CTileMeshFaceManager* manager, const FaceHandle_t* faces, int32 count, int32 pickMode,
	bool force);
void UpdateAllTileFaces(CTileMeshFaceManager* manager, int32 pickMode);

// cache is the tile-set map's query cache, or null.
void FindTileCandidatesForFace(CMapTileSet* tileSet, const CUtlVector<TilePropertyQuery_t>& query,
	const matrix3x4_t& nodeMatrix, const TileMeshFaceQuad_t& quad, CTileQueryCache* cache,
	CUtlVector<TileCandidate_t>* candidates, CUtlVector<TileCandidate_t>* sized);
// The aligned start-relative side of a quad for an "alignToAxis" value (0 when no side points along the axis).
int32 ComputeAlignedSide(const TileMeshFaceQuad_t& quad, const matrix3x4_t& nodeMatrix, int32 alignToAxis);
void FilterCandidatesByAlignment(const TileMeshFaceQuad_t& quad, const matrix3x4_t& nodeMatrix,
	CUtlVector<TileCandidate_t>* candidates);
void FilterCandidatesBySize(float faceWidth, float faceHeight, bool preferredMirror,
	const CUtlVector<TileCandidate_t>& candidates, CUtlVector<TileCandidate_t>* out);
void UpdateBaseFaceVisibility(CTileMeshFaceManager* manager, CTileMeshFace* const* faces, int32 count);
