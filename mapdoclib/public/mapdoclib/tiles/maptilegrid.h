// The generic tile grid node: a rectangle of cells on the node's local X/Y plane, each showing one tile of one of up
// to four tile-set maps through instance nodes (nothing of the tile is copied into the document). The node owns the
// cell grid, one cell record and one tile instance set per cell, one child tile object per tile-set map slot, and a
// private container world that parents every instance node. It stores only its four map paths; a bake turns the
// shown tiles into plain groups.
#pragma once

#include <datamodel/dmhandles.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/tilegriddata.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <plinth0/utlsymbollarge.h>
#include <toolutils2/tooleventdispatcher.h>

class CHitTestContext;
class CMapGroup;
class CMapInstancePath;
class CMapTileGrid;
class CMapTileObject;
class CMapTileSet;
class CMapTile;

// HitTestCells: each hit names the cell that added it (in its part number).
constexpr int kTileGridHitCellIndex = 1;

// One cell's record: what it shows and where.
struct TileGridCell_t
{
	TileInstanceDesc_t m_Desc;
	float m_flHeight = 0.0f;
	float m_flRotation = 0.0f;
	int32 m_nTileSetMapIndex = 0;
	bool m_bVisible = true;
};

struct EventTileGridDataCopied_t
{
	DECLARE_TOOL_EVENT(EventTileGridDataCopied_t)
	CMapTileGrid* m_pGrid = nullptr;
};

struct EventTileGridTileSetMapChanged_t
{
	DECLARE_TOOL_EVENT(EventTileGridTileSetMapChanged_t)
	CMapTileGrid* m_pGrid = nullptr;
	int32 m_nIndex = -1;
};

// Where a grid stood when a transform began.
class CTileGridTransformationBaseLine : public ITransformationBaseline
{
public:
	Vector m_vOrigin{0.0f, 0.0f, 0.0f};
	QAngle m_Angles{0.0f, 0.0f, 0.0f};
};

class CMapTileGrid : public CMapNode, public IGridData
{
	DECLARE_MAP_CLASS(CMapTileGrid, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	~CMapTileGrid() override;

	static constexpr int kSlotCount = 4;

	// Node operations ---------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	// Moves the origin (and with flag 0x40 turns the angles); scales never change.
	void DoTransform(const VMatrix& m, int32 flags) override;
	void OnAddedToWorld(CMapWorld* world) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	bool IsInBoundsIndex() const override { return false; }
	// A grid is made for its map, not cloned with a selection.
	bool SupportsCloning() const override { return false; }
	void OnSelectionStateChanged(int32 state) override { SetTilesSelected(state); }
	void CopyFrom(CMapNode* other, int32 flags) override;
	int32 GetTransformCapabilities(bool /*severalNodes*/) const override { return 3; }
	const char* GetDescription() const override { return "Tile Grid"; }
	void CollectPreviewNodes(CUtlVector<CMapNode*>* out) override;
	// The container world's boxes: the grid shows nothing of its own.
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	// Every cell's placed instances gather what they show, with the request unchanged; the grid adds nothing.
	void GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
		const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d) override;
	// The viewport pick: a hit on any cell's tile is a hit on the grid.
	void HitTest(CHitTestContext* context) override;
	ITransformationBaseline* CreateTransformationBaseline() override;
	// Takes only the grid's own baseline kind.
	void RestoreTransformationBaseline(ITransformationBaseline* baseline) override;

	// IGridData -------------------------------------------------------------------------------------------------------
	void OnGridLayoutChanging() override;
	void OnCellCountChanged(int cellCount) override;
	void OnVertexCountChanged(int /*vertexCount*/) override {}
	void OnEdgeCountChanged(int /*edgeCount*/) override {}
	void OnDimensionsChanged(int /*width*/, int /*height*/) override {}
	void OnGridDataCopied(IGridData* copiedFrom, bool dimensionsChanged) override;

	// Added operations -------------------------------------------------------------------------------------------------
	// Slots 0..3; a non-empty path makes the slot's tile object on first use. Nothing without a parent.
	virtual void SetTileSetMapPath(int index, const char* path);
	// Turns every cell's shown tile into real nodes in one new group under the node's parent; 1 when the group was
	// made, 0 outside a document.
	virtual int CreateGroupFromTiles();
	// The generic grid is flat: 0 for every vertex.
	virtual void GetVertexHeights(const int* vertices, int count, float* heightsOut);
	virtual void SetTilesSelected(int state);
	// The map of a slot's tile object was released (its nodes are about to go) or loaded again after another holder
	// of the file pushed its changes (reason as the map file manager tells it). The generic grid keeps no pointers into
	// the map.
	virtual void OnSlotMapChanged(int /*slot*/, int /*reason*/) {}

	// Accessors ---------------------------------------------------------------------------------------------------------
	const CTileGridData& GetGridData() const { return m_GridData; }
	void SetDimensions(int width, int height) { m_GridData.SetDimensions(width, height); }
	void SetCellSize(const Vec2D<float>& size) { m_GridData.SetCellSize(size); }
	// Places the grid so that its middle lands on the point.
	void CenterOnPoint(const Vector& point);
	const char* GetTileSetMapPath(int index) const;
	CMapTileObject* GetTileObject(int slot) const;
	CMapTileSet* GetTileSet(int slot, const char* name) const;
	CMapWorld* GetContainer() const;
	int GetCellCount() const { return m_Cells.Count(); }
	const TileGridCell_t* GetCell(int cell) const;
	CTileInstanceSet* GetCellInstanceSet(int cell) const;
	CMapTile* GetCellTile(int cell) const;

	// Per-cell operations (cells outside the grid do nothing) ----------------------------------------------------------
	bool SetCellTileFromDesc(int cell, const TileInstanceDesc_t& desc, int slot,
		const TileFaceConfiguration_t* configuration);
	void SetCellTile(int cell, int tileNodeId, int slot, const TileFaceConfiguration_t* configuration, bool force,
		int choiceMode, const int32* nameChoices);
	void RefreshCell(int cell, const TileFaceConfiguration_t* configuration);
	void SetCellHeight(int cell, float height);
	void SetCellRotation(int cell, float rotation);
	void SetCellVisible(int cell, bool visible);
	void UpdateCellTransform(int cell, const matrix3x4_t& gridToWorld);
	void SetCellSelected(int cell, int state);
	// The cell's tile picks itself against the query.
	void HitTestCell(int cell, CHitTestContext* context);
	// Every cell's tile picks itself; with flag 1 (kTileGridHitCellIndex) each hit a cell adds carries the cell's
	// index in its part number.
	void HitTestCells(CHitTestContext* context, int flags);
	// The grid's pick: every cell's tile; unless the query passes through instances (0x10), every hit added is the
	// grid's own.
	void HitTestGrid(CHitTestContext* context);
	// The nodes the cell's instances show, each with the instance path it is seen through inside the grid.
	void CollectCellCloneData(int cell, CUtlVector<CMapNode*>* nodes, CUtlVector<CMapInstancePath>* paths) const;
	// For every cell: the length of its flat node list and the list, and likewise its name-choice list.
	void SerializeCellDescriptions(CUtlVector<int32>* nodeLists, CUtlVector<int32>* choiceLists) const;

	// Positions -----------------------------------------------------------------------------------------------------------
	void GetVertexWorldPositions(const int* vertices, int count, Vector* out) const;
	void GetVertexWorldPositionsWithHeights(const int* vertices, int count, Vector* out);
	void GetEdgeMidpoints(const int* edges, int count, bool withHeights, Vector* out);

	// Cell records of another grid ------------------------------------------------------------------------------------
	void CopyCellRecords(const CMapTileGrid& other);
	// Takes the other grid's cell records, re-showing only the cells whose description changed; changed (optional)
	// gets 1 for every cell that changed in any way.
	void ApplyCellRecords(const CMapTileGrid& other, CUtlVector<uint8>* changed);

protected:
	CTileGridData m_GridData;

private:
	void ResizeCells(int count);
	void ClearAllInstanceSets();
	void DestroyContainer();
	void SetSlotAttribute(int slot, const char* value);
	// Grid vertices placed by the node's local matrix, at the given heights or 0; -1 gives the world origin.
	void PlaceVertices(const int* vertices, int count, const float* heights, Vector* out) const;

	CUtlVector<TileGridCell_t> m_Cells;
	// Owned; one per cell.
	CUtlVector<CTileInstanceSet*> m_InstanceSets;
	DmElementHandle_t m_hContainer = DMELEMENT_HANDLE_INVALID;
	CUtlSymbolLarge m_TargetMapPaths[kSlotCount];
	CMapTileObject* m_pTileObjects[kSlotCount] = {};
};

CMapTileGrid* CreateMapTileGrid(DmFileHandle_t file, const char* name, const char* sourceFile, int line);
