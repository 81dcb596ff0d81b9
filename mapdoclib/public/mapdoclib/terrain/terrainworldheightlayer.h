// CMapTerrainLayerWorldHeight: a terrain layer whose one value per sample is the height of the level geometry below
// the terrain, traced straight down through the document's world. The grid is cut into tiles of 16 x 16 sample
// spacings; the document's changed-bounds watch re-traces only the tiles in which geometry changed, through jobs of
// its procedural update.
#pragma once

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/terrain/terrainlayer.h>

class CMapTerrainLayerWorldHeight;
class RayTracingEnvironment;

// A tile grid of the layer: tilesX x tilesY tiles of tileSize units, each clamped to at least 1.
struct TerrainWorldHeightTiles_t
{
	float m_flTileSize = 0.0f;
	int32 m_nTilesX = 0;
	int32 m_nTilesY = 0;
};

constexpr float kTerrainWorldHeightDefaultSpacing = 16.0f;
// Written by a sample whose ray found nothing acceptable.
constexpr float kTerrainWorldHeightMiss = 3.4028235e38f;

// Samples along one side for an extent and spacing: max(1, int(extent / spacing)), saturated; a count beyond the
// largest grid gives 0 (the layer stays empty).
int32 TerrainWorldHeightResolution(float extent, float spacing);
TerrainWorldHeightTiles_t TerrainWorldHeightTileGrid(const Vec2D<float>& size, float spacing);

// One tile's trace: Execute may run on a worker thread and writes only its own vectors.
class CTerrainWorldHeightUpdateJob : public IProceduralUpdateJob
{
public:
	CTerrainWorldHeightUpdateJob(CMapTerrainLayerWorldHeight* layer, int32 tile) : m_pLayer(layer), m_nTile(tile) {}
	void Prepare() override {}
	void Execute() override;
	void Finish() override;

	CMapTerrainLayerWorldHeight* m_pLayer;
	int32 m_nTile;
	CUtlVector<int32> m_SampleIndices;
	CUtlVector<float> m_Results;
};

class CMapTerrainLayerWorldHeight : public CMapTerrainLayer
{
	DECLARE_MAP_CLASS(CMapTerrainLayerWorldHeight, CMapTerrainLayer)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapTerrainLayerWorldHeight(CUtlVector<IBaseToolAttr*>* out);

	~CMapTerrainLayerWorldHeight() override;
	void OnDestruction() override;

	// Node overrides
	void PostUpdate(int32 notifyType) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	int32 GetProceduralPass() const override { return 0; }
	void CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* jobs) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void Render(CToolRenderContext* context) override;

	// Element and layer overrides
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* finishedJobs,
		const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* outRegions) override;
	void GetSampleValues(const int* sampleIndices, int count, float* out, int outCount) override;
	void OnTerrainSizeChanged(const Vec2D<float>& size) override;
	void OnResolutionChanged(int width, int height) override;

	float GetSampleSpacing() const { return m_flSampleSpacing; }
	// Refuses a spacing that is not finite or not positive (false).
	bool SetSampleSpacing(float spacing);
	bool GetOnlyMeshes() const { return m_bOnlyMeshes; }
	void SetOnlyMeshes(bool onlyMeshes) { m_bOnlyMeshes = onlyMeshes; }
	bool GetDrawPoints() const { return m_bDrawPoints; }
	void SetDrawPoints(bool draw);
	bool GetDrawBoxes() const { return m_bDrawBoxes; }
	void SetDrawBoxes(bool draw);

	// The tiles of the layer's grid; none while the layer holds no samples (also when its spacing is too fine for the
	// grid bound), so an empty layer watches and traces nothing.
	TerrainWorldHeightTiles_t GetTileGrid() const;
	void GetTileBox(int32 tile, Vector* mins, Vector* maxs) const;
	const CUtlVector<float>& GetHeights() const { return m_Heights; }
	const CUtlVector<int32>& GetUpdatedTiles() const { return m_UpdatedTiles; }
	const CUtlVector<int32>& GetDebugTiles() const { return m_DebugTiles; }
	bool HasDirtyTiles() const { return m_DirtyTiles.Count() > 0; }
	bool IsTileDirty(int32 tile) const;
	// Traces the samples of the indices (results as stored values: height / half height clamped to [-1, 1], or the
	// miss value). Safe on worker threads during a procedural pass.
	void TraceSampleHeights(const int32* indices, int count, float* results) const;
	// Takes one job's results (on the document's thread). A tile whose heights come out exactly as they were is not
	// reported to the terrain's update pass, so a consumer fed by unchanged heights has nothing to redo.
	void ApplyTileResults(int32 tile, const CUtlVector<int32>& indices, const CUtlVector<float>& results);
	// What the next terrain update pass will report: every tile, or the listed tiles (ascending).
	bool IsWholeLayerReportPending() const { return m_bReportWhole; }
	const CUtlVector<int32>& GetTilesToReport() const { return m_TilesToReport; }

private:
	class CBoundsWatch;
	// Every traced sample raised onto its height, as a point.
	void DrawTracedPoints(CToolRenderContext* context);
	void MarkAllTilesDirty();
	void MarkTileDirty(int32 tile);
	void ApplySpacingResolution();
	bool GetTerrainWorldTransform(matrix3x4_t* out) const;
	// The world's nodes by the ray-trace geometry they own, sorted by geometry, for telling mesh hits from others.
	void CollectGeometryOwners();
	CMapNode* FindGeometryOwner(const RayTracingEnvironment* geometry) const;

	float m_flSampleSpacing = kTerrainWorldHeightDefaultSpacing;
	bool m_bOnlyMeshes = false;
	bool m_bDrawPoints = false;
	bool m_bDrawBoxes = false;
	// Ascending and without repeats; -1 stands for every tile.
	CUtlVector<int32> m_DirtyTiles;
	CUtlVector<int32> m_UpdatedTiles;
	CUtlVector<int32> m_DebugTiles;
	CUtlVector<float> m_Heights;
	// Traced tiles whose heights changed, kept until the terrain's update pass takes them: the document may run
	// another procedural pass before that update. Ascending and without repeats.
	CUtlVector<int32> m_TilesToReport;
	bool m_bReportWhole = false;
	// Set by a resolution change: the next full trace reports the whole layer whatever its heights.
	bool m_bResolutionChanged = false;
	struct GeometryOwner_t
	{
		const RayTracingEnvironment* m_pGeometry;
		CMapNode* m_pNode;
	};
	// Built on the document's thread before a pass's jobs run; only read while they trace.
	CUtlVector<GeometryOwner_t> m_GeometryOwners;
	CBoundsWatch* m_pBoundsWatch = nullptr;
	CMapDoc* m_pWatchedDoc = nullptr;
};
