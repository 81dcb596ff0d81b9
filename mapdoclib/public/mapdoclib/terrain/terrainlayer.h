// CMapTerrainLayer: the base of every terrain layer. A layer is a terrain element that is also a data source: a grid
// of samples of one to four floats over the terrain's x-y extent, read by nearest sample and mirrored after every
// update into a float texture "TerrainLayer_<unique id>.ztex". The base stores no values and answers zeros; the layer
// kinds supply them.
#pragma once

#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/terrain/terrainsamplegrid.h>

enum ImageFormat : int32;

class CMapTerrainLayer : public CMapTerrainElement, public ITerrainDataSource
{
	DECLARE_MAP_CLASS(CMapTerrainLayer, CMapTerrainElement)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	// The layer's own operations, after those of the element --------------------------------------------------------
	virtual int GetFloatsPerSample() const { return 1; }
	// count x GetFloatsPerSample floats, sample-major; never more than outCount floats are written.
	virtual void GetSampleValues(const int* sampleIndices, int count, float* out, int outCount);
	virtual void CaptureSamplesForTransform(CUtlVector<Vec3D<float>>* /*positions*/, CUtlVector<float>* /*values*/) {}
	virtual void RestoreSamplesAfterTransform(const CUtlVector<Vec3D<float>>* /*positions*/,
		const CUtlVector<float>* /*values*/)
	{
	}
	virtual void OnTerrainSizeChanged(const Vec2D<float>& /*size*/) {}
	virtual void OnResolutionChanged(int /*width*/, int /*height*/) {}

	// Element overrides ------------------------------------------------------------------------------------------------
	void OnUpdateFinished(const CUtlVector<TerrainRegion_t>* regions) override;
	bool HasOutputs() override { return true; }
	void GetOutputNames(CUtlVector<const char*>* out) override;
	ITerrainDataSource* FindOutput(const char* name) override;
	void OnTerrainTransformChanged(const TerrainTransform& transform) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void OnDestruction() override;

	// ITerrainDataSource -----------------------------------------------------------------------------------------------
	const CMapTerrainLayer* GetLayer() const override { return this; }
	CMapTerrainLayer* GetLayer() override { return this; }
	void SampleAtPositions(const Vec3D<float>* positions, int count, float* out, int outCount) override;
	void SampleAtPoints(const Vec2D<float>* points, int count, float* out, int outCount) override;
	bool DisplacePositions(Vec3D<float>* positions, int count) override;
	void GetSurfaceTransforms(const Vec3D<float>* positions, int count, float* out) override;
	void SampleHeights(const Vec2D<float>* points, int count, float* out, int outCount) override;
	RenderTextureHandle_t GetTexture() const override { return m_hTexture; }

	// Grid -------------------------------------------------------------------------------------------------------------
	const Vec2D<float>& GetSize() const { return m_vSize; }
	int GetNumSamplePointsX() const { return m_nWidth; }
	int GetNumSamplePointsY() const { return m_nHeight; }
	int GetSampleCount() const { return m_nWidth * m_nHeight; }
	TerrainSampleGrid_t GetSampleGrid() const;
	// Clamps each side to at least 1; a side beyond the largest grid leaves the layer empty (0 x 0) with a warning.
	void SetResolution(int width, int height);
	// Leaves the layer without a grid (0 x 0): for a layer kind that cannot hold the grid it was given.
	void ClearResolution();
	void SampleIndexToCoord(int index, int* column, int* row) const;
	int CoordToSampleIndex(int column, int row) const;
	// -1 while the layer has no grid.
	int PositionToSampleIndex(const Vec2D<float>& position) const;
	void PositionsToSampleIndices(const Vec2D<float>* positions, int count, int* out) const;
	void PositionsToSampleIndices(const Vec3D<float>* positions, int count, int* out) const;
	void GetSampleIndicesInBox(const Vector& mins, const Vector& maxs, CUtlVector<int>* out) const;
	void SampleIndicesToPoints(const int* indices, int count, CUtlVector<Vec2D<float>>* out) const;
	// space 0: terrain-local (centre x, centre y, z); space 1: through the layer's local matrix, world positions.
	void GetSamplePositions(const int* indices, int count, int space, float z, CUtlVector<Vec3D<float>>* out) const;
	void GetAllSampleIndices(CUtlVector<int>* out) const;
	// Every sample's values in index order; empty for a grid too large to hold in one list.
	void GetAllSampleValues(CUtlVector<float>* out);
	float GetTerrainHeightScale() const;
	// The terrain-local box the layer covers: its grid's extent in x and y, the terrain's height in z.
	void GetLayerBox(Vector* mins, Vector* maxs) const;
	bool ApplySampleDisplacement(const int* indices, int count, Vec3D<float>* positions);

	// Texture ----------------------------------------------------------------------------------------------------------
	void GetTextureName(CUtlString* out) const;
	ImageFormat GetTextureFormat() const;
	ImageFormat GetTextureDataFormat() const;
	bool TextureNeedsRebuild(int width, int height, ImageFormat format) const;
	// Drops the stored reference and keeps the new handle with a reference of its own.
	void SetTexture(RenderTextureHandle_t texture);
	void UpdateTexture();

private:
	// Takes over the one reference a device hands out with a new texture.
	void AdoptTexture(RenderTextureHandle_t texture);
};

// Links the layer classes (base, paintable, image, world height) into every program that makes a document.
void LinkTerrainLayerClasses();
