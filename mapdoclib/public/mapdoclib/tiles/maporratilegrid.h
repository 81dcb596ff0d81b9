// The layered tile grid: the generic tile grid with the terrain data of the other game's maps. Besides the cell grid it
// keeps packed per-cell, per-vertex and per-edge records, a four times finer lattice of object slots (props, trees,
// plants), an eight times finer blend lattice, grid-nav flags, and several complete versions of that data (layers), of
// which the active one is the live data. A base map may supply the layers; skybox maps are named per slot.
#pragma once

#include <mapdoclib/tiles/grasstilemgr.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mapdoclib/tiles/orrablenddata.h>
#include <mapdoclib/tiles/orraflowtextures.h>
#include <mapdoclib/tiles/orragridnavdata.h>
#include <mapdoclib/tiles/orratilegridrecords.h>
#include <toolutils2/baseundoable.h>

class CDmeOrraTileGrid;
class CMapOrraTileGrid;
class CNodeInstanceRenderData;
class COrraTileMeshCornerCache;
class IMapInstancePlaces;
class CTileSetMaterialSet;
struct TilePathParameters_t;
class CTileSetGrassParameters;
struct OrraGrassCellSamples_t;
struct OrraGrassExclusion_t;
struct TileFadeGroup_t;

struct EventTileGridLayerListChanged_t
{
	DECLARE_TOOL_EVENT(EventTileGridLayerListChanged_t)
	CMapOrraTileGrid* m_pGrid = nullptr;
};

struct EventTileGridActiveLayerChanged_t
{
	DECLARE_TOOL_EVENT(EventTileGridActiveLayerChanged_t)
	CMapOrraTileGrid* m_pGrid = nullptr;
	int32 m_nActiveLayer = -1;
};

struct EventTileGridResized_t
{
	DECLARE_TOOL_EVENT(EventTileGridResized_t)
	CMapOrraTileGrid* m_pGrid = nullptr;
};

// Layers larger than this along a side load as layers of no cells: twice the largest size the panel offers.
constexpr int kOrraMaxStoredGridSide = 256;

class CMapOrraTileGrid : public CMapTileGrid
{
	DECLARE_MAP_CLASS(CMapOrraTileGrid, CMapTileGrid)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	~CMapOrraTileGrid() override;

	using BlendVertex_t = OrraBlendVertex_t;
	using CBlendData = COrraBlendData;
	class CLayerList;

	// One complete version of the grid's data, packed. Kept alive by references from its list and history records.
	class CLayer : public CBaseUndoable
	{
	public:
		// IUndoable
		IUndoable* CreateUndoCopy() override;
		void RestoreFromUndoCopy(IUndoable* copy) override;
		// The history releases a held layer and then destroys it: a held layer goes only when it is destroyed, and
		// only when nothing (a list it was put back into) still refers to it.
		void DestroyUndoable(bool removedObject) override;
		void AddUndoRef() override;
		void ReleaseUndoRef() override;
		void SetHeldByHistory(bool held) override { m_bHeldByHistory = held; }
		IUndoable* GetUndoParent() override;
		void AttachToUndoParent(IUndoable* parent) override;
		int32 GetUndoIndex() override;
		void MarkUndoableModified() override;

		void CopyFrom(const CLayer& other);
		// Entry i takes slot i's three type lists.
		void SetTileSetEntries(const OrraTileSetSlot_t* slots, int count);
		// Every record array takes its count for the size; lists and entries are left alone.
		void SetSize(int width, int height);
		void SaveToElement(CDmeOrraTileGrid* element) const;
		// nodeName names the grid in warnings about the stored data.
		void LoadFromElement(CDmeOrraTileGrid* element, const char* nodeName = nullptr);
		void Resize(int width, int height);
		// True when something of the layout, cells, edges, vertices or objects changed.
		bool MergeFromBaseLayer(const CLayer& base);
		// Entry i of the base's list -> index of the same name in this layer's entry, 0 when absent or past what an
		// object's type byte can name.
		void BuildTypeRemap(const CLayer& base, int kind, CUtlVector<CUtlVector<int>>* remap) const;

		int GetRefCount() const { return m_nRefCount; }
		CLayerList* GetList() const { return m_pList; }

		int32 m_nRefCount = 0;
		bool m_bHeldByHistory = false;
		CLayerList* m_pList = nullptr;
		int32 m_nWidth = 0;
		int32 m_nHeight = 0;
		CUtlString m_Name;
		CUtlVector<OrraTileSetEntry_t> m_TileSetEntries;
		CUtlVector<int32> m_CellConfiguration;
		CUtlVector<int32> m_CellConfigurationByName;
		CUtlVector<OrraCell_t> m_Cells;
		CUtlVector<uint8> m_Edges;
		CUtlVector<OrraVertex_t> m_Vertices;
		CUtlVector<OrraObject_t> m_Objects;
		CUtlVector<int32> m_ObjectConfiguration;
		CUtlVector<int32> m_ObjectConfigurationByName;
		CUtlVector<BlendVertex_t> m_BlendVertices;
		CUtlVector<OrraGridNavCell_t> m_GridNav;
	};

	// The grid's layers in order; holds one reference on each.
	class CLayerList : public CBaseUndoable
	{
	public:
		~CLayerList() override;
		// A list is never snapshotted: a layer's membership comes back through the layer's own parent link.
		IUndoable* CreateUndoCopy() override { return nullptr; }
		void RestoreFromUndoCopy(IUndoable* /*copy*/) override {}
		// The list lives inside its grid: the history never destroys it.
		void DestroyUndoable(bool /*removedObject*/) override {}
		void MarkUndoableModified() override;

		void SetOwner(CMapOrraTileGrid* owner) { m_pOwner = owner; }
		CMapOrraTileGrid* GetOwner() const { return m_pOwner; }
		int AddLayer(CLayer* layer);
		void RemoveLayer(int index);
		void RemoveAll();
		void CopyFrom(const CLayerList& other);
		int Count() const { return m_Layers.Count(); }
		CLayer* GetLayer(int index) const { return index >= 0 && index < m_Layers.Count() ? m_Layers[index] : nullptr; }
		int Find(const CLayer* layer) const;

	private:
		CMapOrraTileGrid* m_pOwner = nullptr;
		CUtlVector<CLayer*> m_Layers;
	};

	// Node operations -----------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	void RegisterRenderables(CMapDoc* doc) override;
	void OnAddedToWorld(CMapWorld* world) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	void MarkRenderDirty(uint32 flags) override;
	void PostClone(CMapNode* clone, CMapNode* parentClone, MapNodeCloneMap_t* cloneMap) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	bool IsEligibleForSelectionAction() const override { return false; }
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;
	void GetNodeIDPath(const CMapInstancePath& instancePath, CMapNodeIdPath* out) const override;
	void CollectAssetReferences(MapAssetReferenceList_t* references) override;
	// The grid's step of a presence walk, whether the walk starts at it or meets it: after the node's step, every
	// cell is updated at the places (present), or the per-instance records its tile meshes keep there are removed.
	void OnInstancePathPresence(CMapDoc* doc, CMapNode* innermostInstance, IMapInstancePlaces& places,
		bool present) override;
	// Removes the per-instance records the cell's tile meshes keep under each path extended by the tile's own path.
	void RemoveCellInstanceData(int cell, const CUtlVector<CMapInstancePath>& paths);
	void SetVisible(bool visible) override;
	void GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
		const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d) override;
	void HitTest(CHitTestContext* context) override;

	// IGridData -------------------------------------------------------------------------------------------------------
	void OnGridLayoutChanging() override;
	void OnCellCountChanged(int cellCount) override;
	void OnVertexCountChanged(int vertexCount) override;
	void OnEdgeCountChanged(int edgeCount) override;
	void OnDimensionsChanged(int width, int height) override;

	// Tile grid slots ---------------------------------------------------------------------------------------------------
	void SetTileSetMapPath(int index, const char* path) override;
	// (level - water) * 128; 0 for index -1.
	void GetVertexHeights(const int* vertices, int count, float* heightsOut) override;
	void SetTilesSelected(int state) override;
	void OnSlotMapChanged(int slot, int reason) override;

	// Selection of object slots (the selection's tile list) -------------------------------------------------------------
	bool IsValidTileIndex(int index) const { return IsValidObjectSlot(index); }
	void SetTileSelected(int tile, int state) { SetObjectSlotSelected(tile, state); }

	// Layers ------------------------------------------------------------------------------------------------------------
	// Names the new layer name, or "layer%i" with its index, after copying copyOf when given.
	int AddLayer(const char* name, CLayer* copyOf);
	void SetActiveLayer(int index);
	int GetActiveLayerIndex() const { return m_nActiveLayer; }
	CLayer* GetActiveLayer() const { return m_Layers.GetLayer(m_nActiveLayer); }
	CLayerList& GetLayers() { return m_Layers; }
	const CLayerList& GetLayers() const { return m_Layers; }
	void StoreLayer(CLayer* layer);
	// A ready grid entering a world or a document again: the grass tiles take the grid's size, and the active layer
	// takes the live data and is loaded back, which rebuilds every cell.
	void ReloadActiveLayer();
	// Makes the layer's arrays the live data, refreshes the loaded slots, places the stored cell tiles and objects
	// again (a tile that no longer fits is chosen anew) and updates every cell.
	void LoadLayer(CLayer* layer);
	// A new grid's first slot refresh: with no layer yet, the live data becomes the active layer "defaultLayer".
	// Answers whether the layer was made.
	bool CreateFirstLayer();
	// The stored form's two halves: layers from "layerData"/"tileGridData", and removal of both attributes.
	void LoadLayersFromAttributes(CLayerList& layers);
	void RemoveStoredLayerData();

	// Resize and comparison -------------------------------------------------------------------------------------------
	void Resize(int width, int height);
	// Marks (with 1) the cells and object slots whose live data differs from the other grid's.
	void DiffLiveData(const CMapOrraTileGrid& other, CUtlVector<uint8>* changedCells,
		CUtlVector<uint8>* changedObjects) const;

	// Base map ------------------------------------------------------------------------------------------------------------
	// The base map's root was loaded (or cleared with null); mode 2 marks the document modified.
	void OnReferencedMapLoaded(CDmElement* root, int mode);
	CMapDoc* GetReferenceDocument() const { return GetMapDoc(); }
	// Points the base map reference at the stored "baseMapPath" (releasing what it held).
	void ResolveBaseMapReference();
	const CMapReference& GetBaseMapReference() const { return m_BaseMapReference; }
	void SetBaseGrid(CMapOrraTileGrid* grid) { m_pBaseGrid = grid; }
	CMapOrraTileGrid* GetBaseGrid() const { return m_pBaseGrid; }
	void SyncWithBaseGrid(bool force);

	// Object slots ----------------------------------------------------------------------------------------------------------
	int GetObjectSlotCount() const { return m_Objects.Count(); }
	// The vertices under a slot and their weights; the number used (1, 2 or 4).
	int GetObjectSlotSample(int slot, int vertices[4], float weights[4]) const;
	bool IsValidObjectSlot(int slot) const { return slot >= 0 && slot < m_ObjectSlots.Count(); }
	void SetObjectSlotSelected(int slot, int state);
	void ClearObjectSlot(int slot);
	void ResizeObjectSlots(int count);
	// The "fade_group_id" values (0 or more) of the entities shown by the object slots, each once, in order found.
	void CollectFadeGroupIds(CUtlVector<int>* out) const;
	CTileInstanceSet* GetObjectInstanceSet(int slot) const { return IsValidObjectSlot(slot) ? m_ObjectSlots[slot] : nullptr; }

	// Live data --------------------------------------------------------------------------------------------------------------
	int GetState() const { return m_nState; }
	CUtlVector<OrraCell_t>& GetCells() { return m_CellRecords; }
	const CUtlVector<OrraCell_t>& GetCells() const { return m_CellRecords; }
	CUtlVector<OrraVertex_t>& GetVertices() { return m_Vertices; }
	const CUtlVector<OrraVertex_t>& GetVertices() const { return m_Vertices; }
	CUtlVector<uint8>& GetEdges() { return m_Edges; }
	const CUtlVector<uint8>& GetEdges() const { return m_Edges; }
	CUtlVector<OrraObject_t>& GetObjects() { return m_Objects; }
	const CUtlVector<OrraObject_t>& GetObjects() const { return m_Objects; }
	CBlendData& GetBlendData() { return m_BlendData; }
	const CBlendData& GetBlendData() const { return m_BlendData; }
	COrraGridNavData& GetGridNavData() { return m_GridNavData; }
	const COrraGridNavData& GetGridNavData() const { return m_GridNavData; }
	OrraTileSetSlot_t& GetTileSetSlot(int slot) { return m_TileSetSlots[slot]; }
	const OrraTileSetSlot_t& GetTileSetSlot(int slot) const { return m_TileSetSlots[slot]; }
	bool HasWater() const { return m_bHasWater; }
	// True when some slot's Ground set has a "water" property that applies to tiles as a whole.
	void RecomputeHasWater();
	int GetRampRule() const { return m_nRampRule; }
	int GetObjectKindMask() const { return m_nObjectKindMask; }
	const char* GetSkyboxMapPath(int slot) const { return OrraSymbolText(m_SkyboxMapPaths[slot]); }
	const char* GetBaseMapPath() const { return OrraSymbolText(m_BaseMapPath); }
	bool GetCompileAsOverride() const { return m_bCompileAsOverride; }
	const CTileGridData& GetCellGrid() const { return GetGridData(); }

	// ---- o2: grid-nav markup, panel, cell configuration, tile choice, props ----
	// Property panel: size, tile-set and base-map fields, and with feature set 2 the compile and skybox fields.
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	// Stores "baseMapPath"; a grid in a document loads the new base map through its reference at once, one outside
	// waits for its registration.
	void SetBaseMapPath(const char* path);
	void SetCompileAsOverride(bool compileAsOverride);
	void SetSkyboxMapPath(int slot, const char* path);

	// Cell configuration over the live arrays (cells must be valid cells of the grid).
	void GetGroundView(struct OrraGroundView_t* out) const;
	bool HasLiveCell(int cell) const;
	void ComputeCellConfiguration(int cell, struct TileCellConfiguration_t* out) const;
	uint32 ComputeCellEdgeBits(int cell, int flagBit) const;
	void BuildCellPlacementConfiguration(int cell, TileFaceConfiguration_t* out) const;

	// Tile choice per cell. UpdateCellTile flags: bit 0 forces re-placement, bit 1 skips the ground update.
	static constexpr int kUpdateCellTileForce = 1;
	static constexpr int kUpdateCellTileSkipGround = 2;
	CMapTileSet* GetGroundSet(int slot) const;
	bool DoesCellTileStillMatch(int cell, int filterMode);
	void UpdateCellTile(int cell, int pickMode, int filterMode, const matrix3x4_t* parent, int flags,
		const int32* nameChoices);
	void FillWithDefaultTile();
	void RecheckTileSetSlot(int slot, int filterMode);
	void RefreshTileSetSlot(int slot);
	void CompactObjectTypeLists(int slot);
	// A slot's tile-set map was (re)loaded: a new grid gets its default layer and default tiles, a live one re-checks
	// the slot's cells and objects (filter 1 when asked by the base map). Nothing while loaded data waits.
	void OnTileSetSlotLoaded(int slot, bool fromBaseMap);
	void RemapCellMaterialSets(int slot);

	// Props, trees and plants on the object lattice (samples are numbered like object slots).
	void UpdateObjectTile(int objectSlot, int pickMode, int filterMode, const matrix3x4_t* parent);
	int ChooseObjectTile(const struct TileObjectConfiguration_t& configuration, int pickMode, int filterMode,
		int* outNodeId);
	void FindObjectTileCandidates(const struct TileObjectConfiguration_t& configuration, int kind, int filterMode,
		CUtlVector<int32>* nodeIds, CUtlVector<float>* weights);
	void ComputeObjectConfiguration(int objectSlot, struct TileObjectConfiguration_t* out) const;
	void UpdateObjectTransform(int objectSlot, const matrix3x4_t& parent);
	void UpdateObjectVisibility();
	bool IsObjectShown(int objectSlot) const;
	Vector GetSampleGroundPosition(int sample) const;
	bool IsPathAtSample(int sample) const;
	bool IsOpenGroundAtSample(int sample) const;
	int GetSampleEdges(int sample, int edges[4], float weights[4]) const;
	int GetSampleCell(int sample) const;
	const TileInstanceDesc_t* GetObjectInstanceDesc(int slot) const
	{
		return slot >= 0 && slot < m_ObjectInstanceDescs.Count() ? &m_ObjectInstanceDescs[slot] : nullptr;
	}
	// ---- end ----

	// ---- o3: blend data, ground update, paths ----
	// Writes records[k] to blend vertex indices[k] (and with applyToLayers into every stored layer), then rebuilds each
	// cell that shares a written vertex once, in ascending order. Lists of different lengths change nothing.
	void SetBlendVertices(const CUtlVector<int>& indices, const CUtlVector<BlendVertex_t>& records, bool applyToLayers);
	// The cells whose 81 blend vertices include a listed one, ascending and without repetition.
	void CollectCellsOfBlendVertices(const CUtlVector<int>& indices, CUtlVector<int>* cells) const;
	// Paints one tile mesh of the cell from the cell's 81 records (cell-local order); see the blend lattice.
	void BlendTileMeshVertices(int cell, const CUtlVector<BlendVertex_t>& cellRecords,
		const CUtlVector<uint8>& pathWeights, const TilePathParameters_t& path, bool transitionMaterial,
		const matrix3x4_t& meshToWorld, CUtlVector<Vector>& positions, CUtlVector<Vector4D>& blendParams,
		CUtlVector<Vector4D>& tint, CUtlVector<Vector4D>& blendParams1) const;
	// Bit 2 of a cell's update flags: some blend vertex of the cell has a non-zero flags byte.
	bool CellHasFlaggedBlendVertex(int cell) const;
	void RefreshCellBlendFlag(int cell);
	uint8 GetCellUpdateFlags(int cell) const;

	// Which of the cell's edges (cell-edge order) count as path edges; the count. Nothing is written while path
	// fix-up is off.
	int CountPathEdges(int cell, bool pathEdges[4]) const;
	// Console-variable defaults, then the first tile mesh whose materials set a path value.
	void GetPathParameters(const CUtlVector<CMapNode*>& tiles, CTileSetMaterialSet* defaultSet,
		CTileSetMaterialSet* cellSet, TilePathParameters_t* out) const;
	void ComputePathWeights(int cell, const TilePathParameters_t& params, int pathEdgeCount, const bool pathEdges[4],
		const CUtlVector<Vector>& positions, const CUtlVector<Vector>& normals, CUtlVector<uint8>* weights);
	// The steepest ground normal (mode 1) of four vertical probes around the blend vertex, traced against the tiles of
	// the cells that share it; straight up when nothing steeper is hit.
	Vector ProbeSurfaceNormal(int column, int row, const matrix3x4_t& gridTransform, int mode);
	int GetBlendVertexCells(int column, int row, int cells[4]) const;

	// The cell update: material sets, painted streams, paths and moved positions of the cell's tile meshes. A pass
	// over many cells hands every update one corner cache (see COrraTileMeshCornerCache).
	void UpdateCell(int cell, bool blendOnly, COrraTileMeshCornerCache* cornerCache = nullptr);
	// The same at the given places of the grid only (asked for only when the cell has something to update).
	void UpdateCellAt(int cell, bool blendOnly, COrraTileMeshCornerCache* cornerCache, IMapInstancePlaces& gridPlaces);
	// Every cell's blend flag recomputed and every cell updated, in index order (after a layer load).
	void UpdateAllCells(bool blendOnly);
	void GatherCellBlendData(int cell, CUtlVector<BlendVertex_t>* records, CUtlVector<Vector>* positions,
		CUtlVector<Vector>* normals, bool* heightChanged);
	// Material set 0 drops the instances' substitutions; another set substitutes the slot's Ground materials.
	void ApplyCellMaterialSet(int cell, const CUtlVector<CNodeInstanceRenderData*>& instances,
		bool* transitionMaterial);
	// Another layered grid's data taken: with a parent only what differs is rebuilt; a detached copy takes it all.
	void OnGridDataCopied(IGridData* copiedFrom, bool dimensionsChanged) override;
	// Each changed cell gets its visibility and transform and marks its 25 object points, then its cell update.
	void RefreshChangedCells(const CUtlVector<uint8>& changedCells, CUtlVector<uint8>& changedObjects);
	void RefreshChangedObjects(const CUtlVector<uint8>& changedObjects);
	// The last step of the cell update: the cell's grass samples handed to the grass tile manager.
	void UpdateCellGrass(int cell, const CUtlVector<BlendVertex_t>& records, const CUtlVector<uint8>& pathWeights,
		const TilePathParameters_t& params, bool transition, bool blendOnly);
	// ---- end ----

	// ---- o4: textures, grass sampling, global maps, bake ----
	// Flow, fog flow and fog opacity textures for a grid of width x height cells (see COrraGridTextures).
	void CreateFlowMapTextures(int width, int height);
	void CreateFogOpacityTexture(int width, int height);
	// One cell's texels from its 81 blend records (cell-local order); nothing for a hidden cell.
	void UpdateFlowMap(int cell, const CUtlVector<BlendVertex_t>& records);
	void UpdateFogOpacity(int cell, const CUtlVector<BlendVertex_t>& records);
	// The cell update's texture step: fog opacity, then flow, unless the game kind keeps its own (feature mask 64).
	void UpdateCellTextures(int cell, const CUtlVector<BlendVertex_t>& records);
	// The end of a dimension change: unless the game kind keeps its own (feature mask 64), the fog opacity texture,
	// then the flow maps are rebuilt, and a grid of cells in a document with a world refreshes the global lights.
	void RefreshTexturesAndGlobalLights(int width, int height);
	const COrraGridTextures& GetTextures() const { return m_Textures; }
	// The cell's 81 blend records in cell-local order (empty for an invalid cell or a short lattice).
	void GatherCellBlendRecords(int cell, CUtlVector<BlendVertex_t>* out) const;

	// The cell's 25 object-lattice points, row by row, -1 outside the lattice.
	void GetCellObjectPoints(int cell, int out[25]) const;
	// The cell's material set's grass parameters: the slot's Ground set, set number = the cell's material-set index.
	CTileSetGrassParameters* GetCellGrassParameters(int cell) const;
	// Appends the bare-ground circles of the entities placed in the cell (its tile, then its visible objects).
	void CollectGrassExclusions(int cell, CUtlVector<OrraGrassExclusion_t>* circles) const;
	// Samples the cell's grass (exclusions of the cell and its eight neighbours); false, with nothing sampled, for a
	// hidden cell or a cell without grass parameters.
	bool SampleCellGrass(int cell, const CUtlVector<BlendVertex_t>& records, const CUtlVector<uint8>& pathWeights,
		const float pathLayerOpacity[3], bool transition, OrraGrassCellSamples_t* out) const;

	// Bake pieces on the live data: water regions as cell lists, and the global maps merged into the container.
	void CollectWaterRegions(CUtlVector<CUtlVector<int>>* regions) const;
	void ExportGlobalTileGridMaps(CMapNode* container) const;

	// The bake: skybox prefabs, every layer into its own container (the active one last), then the base map's path
	// or a grid-nav markup node. 1 when a layer was baked, 0 without a document.
	int CreateGroupFromTiles() override;
	// The prefabs of the skybox slots with a path; the document, or null without one.
	CMapDoc* PlaceSkyboxPrefabs();
	void BakeLayer(CMapDoc* doc, int layer);
	void BakeLayerContent(CMapDoc* doc, CMapNode* container);
	// The distinct "fade_group_id" values placed in the cell: its tile's entities, then its visible objects'.
	void CollectFadeGroupIds(int cell, CUtlVector<int>* ids) const;
	void BuildFadeGroups(CUtlVector<TileFadeGroup_t>* groups) const;
	// The flood from one cell over the grid's placed fade group ids (id -1: every id of the cell).
	void FloodFadeGroup(int cell, CUtlVector<CUtlVector<int>>* visited, CUtlVector<TileFadeGroup_t>* groups,
		int id) const;
	// Every "env_global_light" of the grid's document is told to refresh; nothing for a grid without cells or
	// without a document with a world.
	void RefreshGlobalLights();

private:
	COrraGridTextures m_Textures;

public:
	// ---- end ----

	// ---- o5: grass tiles ----
	// The grass tiles of the cells; the manager answers this grid as its owner from the first use on.
	CGrassTileManager& GetGrassTileManager()
	{
		m_GrassTileManager.SetOwner(this);
		return m_GrassTileManager;
	}
	CGrassTileManager m_GrassTileManager;
	// ---- end ----

private:
	static const char* OrraSymbolText(const CUtlSymbolLarge& symbol) { return symbol.IsValid() ? symbol.String() : ""; }
	void ConstructOrraAttributes();
	// Posts a grid event through the node's document, when it has one.
	template <typename T>
	void PostGridEvent(const T& event);
	// The default blend record, built once per process.
	static const BlendVertex_t& DefaultBlendVertex();
	void CollectObjectConfiguration(CUtlVector<int32>* nodeLists, CUtlVector<int32>* choiceLists) const;
	// LoadLayer's placement steps: every cell, then every object point, from the layer's stored descriptions.
	void PlaceStoredCells(const CLayer& layer, const matrix3x4_t& gridTransform, int filterMode);
	void PlaceStoredObjects(const CLayer& layer, const matrix3x4_t& gridTransform, int filterMode);

	int32 m_nState = 0;
	CUtlVector<uint8> m_CellUpdateFlags;
	CUtlVector<OrraCell_t> m_CellRecords;
	CUtlVector<OrraVertex_t> m_Vertices;
	CUtlVector<uint8> m_Edges;
	CBlendData m_BlendData;
	COrraGridNavData m_GridNavData;
	bool m_bHasWater = false;
	int32 m_nRampRule = 0;
	CUtlVector<uint8> m_ObjectSlotFlags;
	CUtlVector<OrraObject_t> m_Objects;
	CUtlVector<TileInstanceDesc_t> m_ObjectInstanceDescs;
	// Owned; one per object slot.
	CUtlVector<CTileInstanceSet*> m_ObjectSlots;
	OrraTileSetSlot_t m_TileSetSlots[kSlotCount];
	int32 m_nObjectKindMask = 7;
	int32 m_nActiveLayer = -1;
	CLayerList m_Layers;
	CUtlSymbolLarge m_SkyboxMapPaths[kSlotCount];
	CUtlSymbolLarge m_BaseMapPath;
	bool m_bCompileAsOverride = true;
	// The base map reference's owner: the node's document, and the loaded root handed on to OnReferencedMapLoaded.
	// (A separate object because the node's own GetMapDoc takes an argument the owner interface does not.)
	class CBaseMapOwner : public IMapReferenceOwner
	{
	public:
		explicit CBaseMapOwner(CMapOrraTileGrid* grid) : m_pGrid(grid) {}
		void OnReferencedMapLoaded(CMapReference* reference, CMapRootElement* root, int reason) override;
		CMapDoc* GetMapDoc() override;

	private:
		CMapOrraTileGrid* m_pGrid;
	};
	CBaseMapOwner m_BaseMapOwner{this};
	// Loads the base map file for this node; the first layered grid in it becomes the base grid.
	CMapReference m_BaseMapReference;
	CMapOrraTileGrid* m_pBaseGrid = nullptr;
};

CMapOrraTileGrid* CreateMapOrraTileGrid(DmFileHandle_t file, const char* name, const char* sourceFile, int line);
