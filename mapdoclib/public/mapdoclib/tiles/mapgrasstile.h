// The grass tile: the procedural grass of one square patch of ground, 256 by 256 units, sampled on a 16 x 16 grid.
// Each sample keeps the height of the ground under it (above the bottom of the tile's box), four densities (one per
// grass material), a skew and brightness value and a tint. A tile of a grid cell belongs to the grid's grass tile
// manager; a stand-alone tile finds its ground by tracing the world. The map build takes one compact record per tile
// that has ground and some density.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/vector.h>
#include <toolrenderutils/toolmaterials.h>

class CGrassTileManager;
class CGrassTileSceneObjectContainer;
class CMapTileGrid;

constexpr int kGrassTileSampleSide = 16;
constexpr int kGrassTileSampleCount = kGrassTileSampleSide * kGrassTileSampleSide;
constexpr int kGrassTileMaterialCount = 4;
constexpr float kGrassTileSize = 256.0f;
// A sample without ground under it.
constexpr float kGrassTileNoHeight = 3.4028235e38f;

// What the map build receives for one grass tile.
struct GrassTileBuildData_t
{
	// The tile's local matrix moved to the bottom centre of its box.
	matrix3x4_t m_Matrix;
	char m_MaterialNames[kGrassTileMaterialCount][260];
	int32 m_nSampleCount = kGrassTileSampleCount;
	uint16 m_Heights[kGrassTileSampleCount];
	uint8 m_Densities[kGrassTileSampleCount][4];
	uint8 m_Skews[kGrassTileSampleCount][3];
	uint8 m_Tints[kGrassTileSampleCount][3];
};
// BuildGrassData appends to this list; the caller owns the records.
using GrassTileBuildList_t = CUtlVector<GrassTileBuildData_t*>;

// A value in 0..1 as a byte: the integer part of the clamped value times 255 (NaN gives 0).
uint8 GrassUnitByte(float value);
// The average of the heights with ground among the sample and its up to eight neighbours inside the grid;
// kGrassTileNoHeight when none has ground. heights holds kGrassTileSampleCount entries.
float GetNeighbourHeightAverage(const float* heights, int index);

class CMapGrassTile : public CMapNode
{
	DECLARE_MAP_CLASS(CMapGrassTile, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	~CMapGrassTile() override;

	void OnConstruction() override;
	void OnDestruction() override;
	// The attribute binding and state reset of construction: attributes, materials, manager, flags and scales.
	void ConstructGrassAttributes();

	// The sample's position on the tile's local X/Y plane (index = row * 16 + column).
	static Vector2D GetSampleLocalPosition(int index);

	void SetManager(CGrassTileManager* manager, int index);
	CGrassTileManager* GetManager() const { return m_pManager; }
	int GetManagerIndex() const { return m_nManagerIndex; }
	uint32 GetGrassRenderFlags() const { return m_nGrassRenderFlags; }

	// Samples the ground below the tile: against the cell's tiles for a grid tile, else through the world's ray
	// tracing. With fitBox the box is moved and shrunk onto the ground found.
	void UpdateHeights(CMapTileGrid* grid, int cellIndex, bool fitBox);
	// Random skews and brightness for every sample, unless all 256 are there already.
	void InitSkewSamples();
	void SetMaterials(const ResourceHandle_t materials[kGrassTileMaterialCount]);
	void SetDensities(const Vector4D* values, int count);
	void SetSkews(const Vector* values, int count);
	void SetTints(const Vector* values, int count);
	// Looks up the stored material names again (only "zmat" resources are kept).
	void ResolveMaterials();
	ResourceHandle_t GetMaterial(int index) const;

	const CUtlVector<CUtlSymbolLarge>& GetMaterialNames() const { return m_MaterialNames; }
	const CUtlVector<float>& GetHeights() const { return m_Heights; }
	const CUtlVector<Vector4D>& GetDensities() const { return m_Densities; }
	const CUtlVector<Vector4D>& GetSkews() const { return m_Skews; }
	const CUtlVector<Vector4D>& GetTints() const { return m_Tints; }
	bool IsValidGrassTile() const { return m_bValidGrassTile; }

	// Appends one record when the tile has materials, heights, ground and some density there; out is a
	// GrassTileBuildList_t.
	bool BuildGrassData(void* out) override;

	// Node operations ------------------------------------------------------------------------------------------------
	void DoTransform(const VMatrix& m, int32 flags) override;
	void DoTransformOperation(const MapTransformRequest_t& request) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	const char* GetDescription() const override { return "Grass Tile"; }
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	// A managed tile answers its manager's grid: it sits in the grid's container but belongs to the grid.
	CMapNode* GetParent() const override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	void GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind) override;
	void Render(CToolRenderContext* context) override;

	// The scene object of the last render pass (null before the first and after unregistration).

private:
	void MarkGrassChanged();

	CGrassTileManager* m_pManager = nullptr;
	int32 m_nManagerIndex = -1;
	uint32 m_nGrassRenderFlags = 0;
	CMaterialHandle m_Materials[kGrassTileMaterialCount];
	CUtlVector<CUtlSymbolLarge> m_MaterialNames;
	CUtlVector<float> m_Heights;
	CUtlVector<Vector4D> m_Densities;
	CUtlVector<Vector4D> m_Skews;
	CUtlVector<Vector4D> m_Tints;
	bool m_bValidGrassTile = false;
};

// A grouping node that maps may hold around grass tiles; no data or behaviour of its own.
class CMapGrassTileCollection : public CMapNode
{
	DECLARE_MAP_CLASS(CMapGrassTileCollection, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
};

CMapGrassTile* CreateMapGrassTile(DmFileHandle_t file, const char* name, const char* sourceFile, int line);
