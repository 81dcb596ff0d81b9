// CMapTerrain: the document node that owns a terrain. A box whose scales are the terrain's extent; its direct children
// are terrain elements, which take its transform. Once per frame it updates the elements whose data or inputs
// changed (sources first) and announces the pass; while selected it draws a grid over the surface in 1024-unit blocks.
#pragma once

#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/transform/mapbox.h>
#include <plinth2/rendersystem.h>
#include <toolrenderutils/coloredvertex.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolutils2/tooleventdispatcher.h>

class CMapTerrain;
class CMapTerrainLayer;
class CTerrainGrassTileSet;

// One element's entry in an update pass.
struct TerrainUpdateRecord
{
	bool m_bDone = false;
	CMapTerrainElement* m_pElement = nullptr;
	CUtlVector<CMapTerrainElement*> m_SourceElements;
	CUtlVector<TerrainUpdateRecord*> m_SourceRecords;
	CUtlVector<TerrainRegion_t> m_ChangedRegions;
};

// Sent after a frame's update pass did anything; the list is valid during the dispatch only.
struct EventTerrainElementsUpdated_t
{
	DECLARE_TOOL_EVENT(EventTerrainElementsUpdated_t)
	const CUtlVector<TerrainUpdateRecord>* m_pRecords = nullptr;
};

// Fixed-size square blocks over the terrain, row-major (index = column + row x countX).
class CBlockGridBase
{
public:
	virtual ~CBlockGridBase() = default;
	virtual void SetSize(int32 countX, int32 countY) = 0;

	// The indices of the blocks the records' regions touch (grown by margin), in increasing order.
	void GetBlocksTouchingRegions(const CUtlVector<TerrainUpdateRecord*>& records, float margin,
		CUtlVector<int32>* out) const;
	void SetPlacement(float originX, float originY, float blockSize)
	{
		m_flOriginX = originX;
		m_flOriginY = originY;
		m_flBlockSize = blockSize;
	}
	int32 GetCountX() const { return m_nCountX; }
	int32 GetCountY() const { return m_nCountY; }
	float GetOriginX() const { return m_flOriginX; }
	float GetOriginY() const { return m_flOriginY; }
	float GetBlockSize() const { return m_flBlockSize; }

protected:
	int32 m_nCountX = 0;
	int32 m_nCountY = 0;
	float m_flOriginX = 0.0f;
	float m_flOriginY = 0.0f;
	float m_flBlockSize = 0.0f;
};

// Blocks are held by pointer: each owns a render binding, which cannot be copied.
template <typename TBlock>
class CBlockGrid : public CBlockGridBase
{
public:
	~CBlockGrid() override { SetSize(0, 0); }

	void SetSize(int32 countX, int32 countY) override
	{
		const int64 count = int64(countX > 0 ? countX : 0) * int64(countY > 0 ? countY : 0);
		m_nCountX = count > 0 ? countX : 0;
		m_nCountY = count > 0 ? countY : 0;
		while (m_Blocks.Count() > count)
		{
			delete m_Blocks.Tail();
			m_Blocks.RemoveMultipleFromTail(1);
		}
		while (m_Blocks.Count() < count)
			m_Blocks.AddToTail(new TBlock());
	}
	int32 GetBlockCount() const { return m_Blocks.Count(); }
	TBlock& GetBlock(int32 index) { return *m_Blocks[index]; }
	const TBlock& GetBlock(int32 index) const { return *m_Blocks[index]; }

private:
	CUtlVector<TBlock*> m_Blocks;
};

// A run of grid lines: their 56-byte tool vertices and 32-bit segment indices, two per segment. The lists stay in
// memory for picking; drawing reads the run's two buffers on the connected render device (none: nothing is drawn).
struct GridLineBuffers
{
	GridLineBuffers() = default;
	~GridLineBuffers() { Release(); }
	GridLineBuffers(const GridLineBuffers&) = delete;
	GridLineBuffers& operator=(const GridLineBuffers&) = delete;
	// Releases the device buffers and empties the lists.
	void Release();

	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	CUtlVector<ToolVertex_t> m_Vertices;
	CUtlVector<uint32> m_Indices;
	IRenderDevice* m_pDevice = nullptr;
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
};

// Builds the index list of nx lines along x then ny lines along y with sx and sy segments each; the vertex list gets
// its size (positions are filled by the block).
void CreateBufferForLines(int32 nx, int32 ny, int32 sx, int32 sy, GridLineBuffers* out);

// One 1024-unit block of the terrain's grid lines.
class CGridRenderBlock final : public IToolRenderCallbacks
{
public:
	void GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind) override;
	void Render(CToolRenderContext* context) override;
	void UpdateVertices();

	CMapTerrain* m_pTerrain = nullptr;
	float m_flX = 0.0f;
	float m_flY = 0.0f;
	float m_flWidth = 0.0f;
	float m_flHeight = 0.0f;
	int32 m_nCellsX = 0;
	int32 m_nCellsY = 0;
	int32 m_nBorderLinesX = 0;
	int32 m_nBorderLinesY = 0;
	int32 m_nInnerLinesX = 0;
	int32 m_nInnerLinesY = 0;
	bool m_bVerticesDirty = true;
	GridLineBuffers m_BorderLines;
	GridLineBuffers m_InnerLines;
	CToolRenderable m_Renderable;
};

class CMapTerrain : public CMapBox, public ITerrainElementSet
{
	DECLARE_MAP_CLASS(CMapTerrain, CMapBox)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	// ITerrainElementSet
	const CMapNode* GetOwnerNode() const override { return this; }
	CMapNode* GetOwnerNode() override { return this; }

	// Map-node overrides
	void OnConstruction() override;
	void OnDestruction() override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void SetScales(const Vector& scales) override;
	void PostLoadFromFile() override;
	// A scale of the box (flag 0x10) keeps the samples of the layers directly below the terrain at their world
	// positions; any other transform is the box's own.
	void DoTransform(const VMatrix& m, int32 flags) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void OnChildAdded(CMapNode* child) override;
	void OnChildRemoved(CMapNode* child) override;
	void OnChildUpdated(CMapNode* child, int32 notifyType) override;
	void MarkRenderDirty(uint32 flags) override;
	int32 FrameUpdateNode() override;
	const char* GetDescription() const override { return "Terrain"; }

	// Update pass
	void UpdateTerrainElements(CUtlVector<TerrainUpdateRecord>* records);
	void CollectUpdateRecords(CUtlVector<TerrainUpdateRecord>* records);

	void RebuildGrid();
	void PushTransformToElements();
	// The layer the surface lies on, as an element (a layer is a kind of "CMapTerrainLayer"); groundOut receives
	// the ground feature it was found through, or null.
	CMapTerrainElement* GetSurfaceLayerElement(CMapTerrainElement** groundOut);
	// Half the z extent, by which layers scale their heights; 0 for a height that is no finite number (a damaged
	// file's), so that nothing the terrain lays out becomes one.
	float GetHalfHeight() const;
	void SetUpdatesSuspended(bool suspended) { m_bUpdatesSuspended = suspended; }
	bool AreUpdatesSuspended() const { return m_bUpdatesSuspended; }
	bool IsRegisteredForFrameUpdates() const { return m_pFrameUpdateDoc != nullptr; }
	CBlockGrid<CGridRenderBlock>& GetGrid() { return m_Grid; }

	// ---- r2: layers ----
	// ---- end ----

	// ---- r3: rendering ----
	// The grass tiles drawn while the terrain is registered with a document (terraingrassrender.h); null otherwise.
	CTerrainGrassTileSet* GetGrassTileSet() const { return m_pGrassTileSet; }
	// Lifecycle of the tile set: made on registration when there is none (its tiles bind where the terrain's own
	// render binding is bound), destroyed on unregistration and destruction, its tiles laid anew when the box size
	// changed, its groups rebuilt when a child element was added, removed or updated.
	void CreateGrassTileSet();
	void DestroyGrassTileSet();
	void RebuildGrassTiles();
	void RefreshGrassGroups();
	// ---- end ----

	// ---- later: features, prefab ----
	// The map build's grass export: out is a CUtlVector<GrassTileBuildData_t*> (terraingrassfeature.h) that receives
	// one record per non-empty tile of every grass group; true when the terrain has any grass feature.
	bool BuildGrassData(void* out) override;
	// ---- end ----

private:
	void OnSizeChanged();
	// Warns, naming the terrain, when its size holds a value that is no finite number.
	void ReportSizeThatIsNoNumber();
	void LeaveFrameUpdates();

	bool m_bUpdatesSuspended = false;
	CTerrainGrassTileSet* m_pGrassTileSet = nullptr;
	CBlockGrid<CGridRenderBlock> m_Grid;
	// The document the terrain is registered with for frame updates, so it can leave that list again.
	CMapDoc* m_pFrameUpdateDoc = nullptr;
};

TerrainUpdateRecord* FindUpdateRecord(const CMapTerrainElement* element, CUtlVector<TerrainUpdateRecord>* records);
TerrainUpdateRecord* FindSourceRecord(const CMapTerrainElement* element, const CUtlVector<TerrainUpdateRecord*>& records);
void CollectChangedRegions(const CUtlVector<TerrainUpdateRecord*>& records, CUtlVector<TerrainRegion_t>* out);
