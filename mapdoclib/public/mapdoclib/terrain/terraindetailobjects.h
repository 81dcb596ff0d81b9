// CMapTerrainDetail: a terrain feature that scatters copies of one smart prop over the terrain. It lays a jittered grid
// of points over the terrain, places one smart-prop node per point, lifts the nodes onto the surface of a displacement
// layer and hides them where a density layer is zero. The placed nodes are owned by the feature, not the document
// tree, and are filed in blocks of 16 x 16 points so a local layer edit re-places only the blocks it touches.
#pragma once

#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/terrain/terraininput.h>

class CMapSmartProp;
class CMapTerrainDetail;
class CSmartPropResourceItemCache;

constexpr float kTerrainDetailDefaultSpacing = 64.0f;
// Points per block along each side.
constexpr int32 kTerrainDetailBlockPoints = 16;

// A pattern point, terrain-local; w is a random weight drawn with the point.
struct TerrainDetailPoint_t
{
	float x = 0.0f;
	float y = 0.0f;
	float w = 0.0f;
};

// The points of one block and the node placed at each (entry k of one belongs to entry k of the other).
class CDetailObjectBlock
{
public:
	CDetailObjectBlock() = default;
	~CDetailObjectBlock() { DestroyNodes(); }
	CDetailObjectBlock(const CDetailObjectBlock&) = delete;
	CDetailObjectBlock& operator=(const CDetailObjectBlock&) = delete;

	// Destroys the placed nodes through the data model and empties the lists.
	void DestroyNodes();
	void UpdatePlacement(CMapTerrainDetail* feature);
	void AddNode(int32 pointIndex, CMapSmartProp* node);
	// Node k while it still exists: the nodes live in the document's file, whose unloading may destroy them first.
	CMapSmartProp* GetLiveNode(int k) const;

	CUtlVector<int32> m_PointIndices;
	CUtlVector<CMapSmartProp*> m_Nodes;
	CUtlVector<DmElementHandle_t> m_NodeHandles;
};

// The placed nodes of one feature; exists while the feature is in a world.
class CTerrainDetailBlockSet
{
public:
	explicit CTerrainDetailBlockSet(CMapTerrainDetail* feature);
	~CTerrainDetailBlockSet();
	CTerrainDetailBlockSet(const CTerrainDetailBlockSet&) = delete;
	CTerrainDetailBlockSet& operator=(const CTerrainDetailBlockSet&) = delete;

	void RebuildBlocks();
	// The nodes of all blocks in block order.
	void CollectPlacedNodes(CUtlVector<CMapNode*>* out) const;
	// Destroys every block with its nodes and frees the evaluation cache.
	void Clear();

	CBlockGrid<CDetailObjectBlock>& GetGrid() { return m_Grid; }
	const CBlockGrid<CDetailObjectBlock>& GetGrid() const { return m_Grid; }
	CSmartPropResourceItemCache* GetResourceItemCache() const { return m_pCache; }

private:
	void DequeuePlacedNodes();

	CMapTerrainDetail* m_pFeature;
	// Shared by every placed node, so a model is loaded once for all of them.
	CSmartPropResourceItemCache* m_pCache = nullptr;
	CBlockGrid<CDetailObjectBlock> m_Grid;
	int32 m_nPatternX = 0;
	int32 m_nPatternY = 0;
};

class CMapTerrainDetail : public CMapTerrainFeature
{
	DECLARE_MAP_CLASS(CMapTerrainDetail, CMapTerrainFeature)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapTerrainDetail(CUtlVector<IBaseToolAttr*>* out);

	// Node overrides
	void OnConstruction() override;
	void OnDestruction() override;
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	void MarkRenderDirty(uint32 flags) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PostLoadFromFile() override;
	// The model name as a kind-1 resource: the placed nodes are not in the tree for the collection to find.
	void CollectAssetReferences(MapAssetReferenceList_t* references) override;
	// With draw points on: each point on the displacement layer's surface (else the terrain's surface layer) as a
	// white 4-unit marker.
	void Render(CToolRenderContext* context) override;

	// Element overrides
	void GetInputs(CUtlVector<CTerrainInput*>* out) override;
	void OnInputChanged(CTerrainInput* input) override;
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* finishedJobs,
		const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* outRegions) override;
	void OnTerrainTransformChanged(const TerrainTransform& transform) override;
	bool CollapseFeature() override;

	// Settings; each setter compares before it stores.
	const char* GetModelName() const { return m_ModelName.Get() ? m_ModelName.Get() : ""; }
	void SetModelName(const char* name);
	float GetObjectSpacing() const { return m_flObjectSpacing; }
	// Refuses a spacing that is not finite or not positive (false).
	bool SetObjectSpacing(float spacing);
	float GetRandomAmount() const { return m_flRandomAmount; }
	void SetRandomAmount(float amount);
	bool GetOrientToSurface() const { return m_bOrientToSurface; }
	void SetOrientToSurface(bool orient);
	bool GetDrawPoints() const { return m_bDrawPoints; }
	void SetDrawPoints(bool draw);

	// Pattern
	void GeneratePointPattern();
	int32 GetPointCountX() const { return m_nPointsX; }
	int32 GetPointCountY() const { return m_nPointsY; }
	const CUtlVector<TerrainDetailPoint_t>& GetPoints() const { return m_Points; }
	const Vec2D<float>& GetCachedTerrainSize() const { return m_vTerrainSize; }
	void GetPointIndicesInRange(const int32 lo[2], const int32 hi[2], CUtlVector<int32>* out) const;
	void GetBlockPositions(const CDetailObjectBlock* block, CUtlVector<Vec3D<float>>* out) const;
	CTerrainDetailBlockSet* GetBlockSet() const { return m_pBlockSet; }

	CTerrainInput m_DisplacementInput;
	CTerrainInput m_DensityInput;
	// Wired and ordered like the other inputs; placement does not read it yet.
	CTerrainInput m_TintInput;

private:
	void RebuildBlocksIfPresent();
	void DestroyBlockSet();

	CUtlString m_ModelName;
	float m_flObjectSpacing = kTerrainDetailDefaultSpacing;
	float m_flRandomAmount = 1.0f;
	bool m_bOrientToSurface = false;
	bool m_bDrawPoints = false;
	Vec2D<float> m_vTerrainSize{0.0f, 0.0f};
	int32 m_nPointsX = 0;
	int32 m_nPointsY = 0;
	CUtlVector<TerrainDetailPoint_t> m_Points;
	CTerrainDetailBlockSet* m_pBlockSet = nullptr;
};

// Points along one side of the pattern: int(extent / spacing), saturated; NaN gives 0.
int32 TerrainDetailPointCount(float extent, float spacing);

// The most points (each a placed smart-prop node) one pattern holds: 1,024 x 1,024, a 65,536-unit terrain at the
// default spacing.
constexpr int64 kMaxTerrainDetailPoints = int64(1) << 20;

// The points per row and the rows of a pattern over width x height at spacing. A side without a point leaves both 0;
// a side beyond the grid bound or a whole pattern beyond kMaxTerrainDetailPoints leaves both 0 and answers false.
bool TerrainDetailPatternCounts(float width, float height, float spacing, int32* nx, int32* ny);

// Links the detail-object, composite-layer and terrain-prefab classes into every program that makes a document.
void LinkTerrainDetailCompositePrefabClasses();
