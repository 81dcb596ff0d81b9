// CMapTileMesh: an editable mesh node whose faces are dressed with tiles. It keeps a list of tile-set map slots (file
// names saved, manager handles in memory), a tile height scale and a face manager holding one record per dressed face.
// The node owns no tile logic of its own: it binds its slots to the document's tile-set map manager, turns the face
// records into a stored element around saving and back after loading, and forwards its node events to the faces.
#pragma once

#include <datamodel/dmhandles.h>
#include <plinth0/utlsymbollarge.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/tiles/tilesetmapmgr.h>

class CDmeTileMesh;
class CHitTestContext;
class CMapTileObject;
class CMapTileSet;
class CTileMeshFace;
class CTileMeshFaceManager;
class CTileInstanceSet;
class CHitTestContext;

// A face of a merged mesh: its handle in the other mesh and the handle it became in this one.
struct TileMeshMergedFace_t
{
	FaceHandle_t m_hOld;
	FaceHandle_t m_hNew;
};

// The slots the node's extra attributes expose ("Tile Set File 0" .. "Tile Set File 15").
constexpr int32 kTileMeshMaxExposedSlots = 16;
// No tile mesh holds this many slots: a slot index read from a file at or past it is damaged, and growing the slot
// lists up to it would exhaust memory (or overflow the count).
constexpr int32 kTileMeshMaxSlots = 4096;
// The physics type a tile mesh always reports (the mesh physics type).
constexpr int32 kTileMeshPhysicsType = 4;

class CMapTileMesh : public CMapMesh, public ITileSetMapReference
{
	DECLARE_MAP_CLASS(CMapTileMesh, CMapMesh)

	~CMapTileMesh() override;

	static const CMapClassInfo& GetClassInfo();
	static const char* ToolAttrClassName() { return "CMapTileMesh"; }
	static void GetAttributeTable_CMapTileMesh(CUtlVector<IBaseToolAttr*>* out);

	// Node operations ---------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void SetScales(const Vector& scales) override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	void OnAddedToWorld(CMapWorld* world) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	void PostLoadInDocument() override;
	void OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap) override;
	void PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap) override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void GetNodeIDPath(const CMapInstancePath& instancePath, CMapNodeIdPath* out) const override;
	void CollectAssetReferences(MapAssetReferenceList_t* collector) override;
	// Below a tile mesh an id path names a face by its dense index, then a node its tiles show (the face manager
	// answers both; no face manager: nothing).
	CMapNode* FindChildByIdPath(MapNodeIdList_t& idPath, void* context) override;
	void CollectIdPaths(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
		CUtlVector<CMapNode*>* nodes) override;
	// The node's selection state reaches every face's tiles (selection state and variant flag).
	void OnSelectionStateChanged(int32 state) override;
	const char* GetDescription() const override;
	void SetVisible(bool visible) override;
	void SetDetailLevel(int32 level) override;
	// The tiles every face shows gather their geometry first, then the mesh's own step.
	void GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
		const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d) override;
	void MarkRenderDirty(uint32 flags) override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	void GetExtraRenderMaterial(CUtlString* out) const override;
	int32 GetExtraRenderMaterialFlags() const override;
	// A tile mesh never takes its physics type from an owning entity.
	int32 GetPhysicsType() const override { return kTileMeshPhysicsType; }
	bool MergeMesh(CMapMesh* other, int32 flags, PolygonMeshHandleList_t* vertices = nullptr,
		PolygonMeshHandleList_t* halfEdges = nullptr, PolygonMeshHandleList_t* edges = nullptr,
		PolygonMeshHandleList_t* faces = nullptr) override;
	void OnFaceSelectionChanged(const FaceHandle_t& face, bool selected, int32 highlight) override;
	// The per-face variant flag (the low byte of value).
	void OnFaceHook(const FaceHandle_t& face, int32 value) override;
	void OnRenderColorChanged(const Color& color) override;
	// The viewport pick: the node's query (HitTestNode) with the ray; every hit, face or tile, is the node's.
	void HitTest(CHitTestContext* context) override;

	// IDravikMeshChangeListener
	void OnMeshChanged(CPolygonMeshEditRecord& record) override;

	// ITileSetMapReference
	void OnTileSetMapChanged(TileSetMapHandle_t handle) override;

	// Tile state --------------------------------------------------------------------------------------------------
	float GetTileHeightScale() const { return m_flTileHeightScale; }
	// Writes "tileHeightScale" (recorded like any attribute write) and refits every face; nothing when equal.
	bool SetTileHeightScale(float scale);
	CTileSetMapManager* GetTileSetMapManager() const { return m_pTileSetMapManager; }
	CTileMeshFaceManager* GetFaceManager() const { return m_pFaceManager; }
	int32 GetTileSetMapNameCount() const;
	const char* GetTileSetMapName(int32 slot) const;
	int32 GetTileSetMapHandleCount() const { return m_TileSetMapHandles.Count(); }
	TileSetMapHandle_t GetTileSetMapHandle(int32 slot) const;
	bool IsTileMeshDataPending() const { return m_bTileMeshDataPending; }
	DmElementHandle_t GetTileMeshDataHandle() const { return m_hTileMeshData; }

	// One entry per handle: the tile object the manager resolves (null when stale) and the handle.
	void GetTileSetMaps(CUtlVector<CMapTileObject*>* maps, CUtlVector<TileSetMapHandle_t>* handles) const;
	// The "base" tile set of the slot's map; null out of range, unbound or unresolved.
	CMapTileSet* GetTileSetForSlot(int32 slot) const;
	CMapTileSet* GetTileSetForFace(const FaceHandle_t& face) const;
	// Points a slot at a map file; grows the slots as needed. Does nothing unbound or without a parent.
	void SetTileSetMap(int32 slot, const char* name);
	// Brings the handles in line with the names.
	void ResolveTileSetMaps();
	// The first binding after a load or a re-registration: takes the document's manager, resolves the slots and
	// consumes the stored face element.
	void BindTileSetMaps(CMapDoc* doc);
	void ApplyTileMeshData(CDmeTileMesh* data);
	// Copies the editable mesh in and dresses every face anew, keeping current choices.
	void CopyMeshAndRefreshTiles(const CDravikPolyMesh& mesh);
	// The mesh's face pick, keeping a face hit only where the face has a record with visible tiles and either its
	// tiles are not shown in this view kind, none are placed, or its tile asks for the base face to be displayed.
	// True when a hit was kept.
	bool HitTestTileMesh(DravikMeshHitTestQuery_t& query, bool view2D);
	// The tiles shown on the faces pick themselves, in face order, with the tile and sub-instance bits (0x200,
	// 0x400) set in the context's flags for the duration.
	void HitTestTiles(CHitTestContext* context, bool view2D);
	// The node's pick: the faces kept by HitTestTileMesh (one hit per face struck, its face index as sub-id), then
	// the tiles. The face filter reads the view kind only for queries that pass through instances (0x10); the
	// tiles always read it.
	void HitTestNode(CHitTestContext* context);
	// Every face record's tile instances with the records, in the same order.
	void GetFaceTiles(CUtlVector<CTileInstanceSet*>* tiles, CUtlVector<CTileMeshFace*>* faces) const;
	// The mesh face a record belongs to (the invalid handle for null).
	FaceHandle_t GetRecordFaceHandle(const CTileMeshFace* face) const;

	// Members -------------------------------------------------------------------------------------------------------
	float m_flTileHeightScale = 1.0f;

private:
	// The face manager exists with the node; these are the only places that make and free it.
	void CreateFaceManager();
	void DestroyFaceManager();
	void RefitAllFaces();
	// The face manager reads the node's slot handles, map manager and height scale from what is pushed here.
	void PushSlotsToFaces();
	// Face-manager steps of binding, saving, copying and merging.
	void RebindAllFaces();
	void WriteFaceData(CDmeTileMesh* data);
	void CopyFacesFrom(CMapTileMesh* source);
	void MergeFacesFrom(CMapTileMesh* source, const CUtlVector<TileMeshMergedFace_t>& faces,
		const CUtlVector<int32>& slots);
	void ForEachFaceTiles(void (*fn)(CTileInstanceSet& tiles, void* user), void* user) const;
	void DestroyTileMeshDataElement();
	// Grows the names to count entries (new ones empty) through the attribute.
	void GrowTileSetMapNames(int32 count);
	void SetTileSetMapNameAt(int32 slot, const char* name);
	// The face manager's reaction to a reloaded or re-pointed map of a slot.
	void OnSlotMapChanged(int32 slot);
	// Offers every named slot's map file as an asset reference of kind 2 (map files).
	void CollectSlotAssetReferences(MapAssetReferenceList_t* collector) const;

	CTileSetMapManager* m_pTileSetMapManager = nullptr;
	CTileMeshFaceManager* m_pFaceManager = nullptr;
	CUtlVector<TileSetMapHandle_t> m_TileSetMapHandles;
	CUtlVector<CUtlSymbolLarge> m_TileSetMapNames;
	DmElementHandle_t m_hTileMeshData = DMELEMENT_HANDLE_INVALID;
	CDmAttribute* m_pTileHeightScaleAttribute = nullptr;
	CDmAttribute* m_pTileSetMapNamesAttribute = nullptr;
	CDmAttribute* m_pTileMeshDataAttribute = nullptr;
	bool m_bTileMeshDataPending = true;
};

// The create function of the map-class record: a "CMapTileMesh" element in the file with its creation site; null
// when the element made is not a tile mesh.
CMapNode* CreateTileMeshNode(DmFileHandle_t file, const char* elementName, const char* fileName, int line);
