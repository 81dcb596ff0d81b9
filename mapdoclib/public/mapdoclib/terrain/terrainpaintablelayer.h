// CMapTerrainLayerPaintable: the terrain layer whose samples are written directly (painting, paste, undo, the map
// converter). Samples live in 64 x 64 blocks that track their changed cells, so the update pass re-reads and undo
// keeps only what a stroke touched; the map file stores the whole grid as one LZ4 block "compressedValues".
#pragma once

#include <mapdoclib/terrain/terrainlayer.h>
#include <mapdoclib/terrain/terrainpaintableblocks.h>
#include <toolutils2/baseundoable.h>

// The value display builds at most this many vertices (940 MB of them): a box and a square a sample, it would
// otherwise ask for billions on a grid the map file can hold (16,384 a side).
constexpr int64 kMaxPaintableValueDisplayVertices = int64(1) << 24;

class CMapTerrainLayerPaintable : public CMapTerrainLayer
{
	DECLARE_MAP_CLASS(CMapTerrainLayerPaintable, CMapTerrainLayer)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapTerrainLayerPaintable(CUtlVector<IBaseToolAttr*>* out);

	// Node overrides
	void SetParent(CMapNode* newParent) override;
	void OnDestruction() override;
	void Render(CToolRenderContext* context) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;

	// Element overrides
	void SetTypeParameter(const char* value) override;
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* finishedJobs,
		const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* outRegions) override;

	// Layer overrides
	int GetFloatsPerSample() const override { return m_nNumFloatsPerSample; }
	void GetSampleValues(const int* sampleIndices, int count, float* out, int outCount) override;
	void CaptureSamplesForTransform(CUtlVector<Vec3D<float>>* positions, CUtlVector<float>* values) override;
	void RestoreSamplesAfterTransform(const CUtlVector<Vec3D<float>>* positions,
		const CUtlVector<float>* values) override;
	void OnResolutionChanged(int width, int height) override;

	// Writing samples
	// Clamps to 1..16; a change zero-fills every sample.
	void SetNumFloatsPerSample(int count);
	// Order 0: 0, 1, 2 ...; order 1: rows from y = height - 1 up to 0, each with x ascending (the stored order).
	void BuildSampleIndexList(int order, CUtlVector<int>* out) const;
	// False unless values holds exactly width x height x floats-per-sample floats.
	bool SetAllValues(const CUtlVector<float>& values, int order);
	// count x floats-per-sample values, with undo; indices outside the grid are skipped.
	void SetTexelValues(const int* indices, int count, const float* values);
	// Points in terrain-local (space 0) or world space (1) take the values of their nearest samples; no undo.
	void SetValuesAtPositions(const Vec3D<float>* points, int count, int space, const float* values, int valueCount);

	// Debug display
	bool GetDrawValues() const { return m_bDrawValues; }
	void SetDrawValues(bool draw);
	bool GetDrawUpdateBoxes() const { return m_bDrawUpdateBoxes; }
	void SetDrawUpdateBoxes(bool draw);
	const CUtlVector<TerrainRegion_t>& GetUpdateBoxes() const { return m_UpdateBoxes; }
	// Rebuilds the value display's buffers when values changed (releases them while the display is off): a box per
	// non-zero value of a one-float layer, then a flat square per shown sample, in the 56-byte tool vertex.
	void UpdateVisualizationRenderData();
	int32 GetVisualizationVertexCount() const { return m_nVisualizationVertexCount; }
	int32 GetVisualizationIndexCount() const { return m_nVisualizationIndexCount; }
	RenderBufferHandle_t GetVisualizationVertexBuffer() const { return m_hVisualizationVertices; }
	RenderBufferHandle_t GetVisualizationIndexBuffer() const { return m_hVisualizationIndices; }

	// Blocks (undo records and tests read them)
	CPaintableBlockGrid& GetBlocks() { return m_Blocks; }
	const CPaintableBlockGrid& GetBlocks() const { return m_Blocks; }

private:
	void ResetDataBlocks();
	void RecordBlockUndo(const int* indices, int count);
	void WriteSamples(const int* indices, int count, const float* values);
	void RemovePersistentAttributes();
	void ReleaseVisualization();

	int32 m_nNumFloatsPerSample = 1;
	bool m_bDrawValues = false;
	bool m_bDrawUpdateBoxes = false;
	CUtlVector<TerrainRegion_t> m_UpdateBoxes;
	CPaintableBlockGrid m_Blocks;
	bool m_bVisualizationDirty = true;
	int32 m_nVisualizationVertexCount = 0;
	int32 m_nVisualizationIndexCount = 0;
	RenderBufferHandle_t m_hVisualizationVertices = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hVisualizationIndices = RENDER_BUFFER_HANDLE_INVALID;
	// The box of the display's vertices, layer-local.
	Vector m_vVisualizationMins{0.0f, 0.0f, 0.0f};
	Vector m_vVisualizationMaxs{0.0f, 0.0f, 0.0f};
};

// The undo record of one data block of a paintable layer: a live record names the layer and the block; its snapshot
// (made by the history) holds the block's values as they were.
class CDataBlockUndoable : public CBaseUndoable
{
public:
	CDataBlockUndoable(CMapTerrainLayerPaintable* layer, uint16 block) : m_pLayer(layer), m_nBlock(block) {}

	IUndoable* CreateUndoCopy() override;
	void RestoreFromUndoCopy(IUndoable* copy) override;
	// A live record goes with its last history reference; a snapshot waits for DestroyUndoable.
	void ReleaseUndoRef() override;
	void SetHeldByHistory(bool held) override { m_bHeldAsSnapshot = held; }
	void MarkUndoableModified() override;

	bool IsSnapshot() const { return m_pLayer == nullptr; }
	uint16 GetBlock() const { return m_nBlock; }
	const CUtlVector<float>& GetSavedValues() const { return m_SavedValues; }

private:
	bool m_bHeldAsSnapshot = false;
	CMapTerrainLayerPaintable* m_pLayer = nullptr;
	uint16 m_nBlock = 0;
	CUtlVector<float> m_SavedValues;
};
