// CMapTerrainLayerImage: a terrain layer whose samples are the pixels of an image in the content tree, one pixel per
// sample, read as grayscale, colour or a vector displacement painted Y-up or Z-up.
#pragma once

#include <mapdoclib/terrain/terrainlayer.h>

struct FloatBitMap_t;

enum ImageMode_t : int32
{
	TERRAIN_IMAGE_GRAYSCALE = 0,
	TERRAIN_IMAGE_COLOR = 1,
	TERRAIN_IMAGE_VECTOR_DISPLACEMENT_Y_UP = 2,
	TERRAIN_IMAGE_VECTOR_DISPLACEMENT_Z_UP = 3,
};

// The values per sample of a mode (1 or 3); 0 for a value that names no mode.
int TerrainImageModeChannels(int32 mode);
// Fills out with the bitmap's pixels in sample order (row 0 is the image's top row), reordered for the mode. False
// for an unknown mode or an empty bitmap.
bool TerrainImagePixelsFromBitmap(const FloatBitMap_t& bitmap, int32 mode, CUtlVector<float>* out);

class CMapTerrainLayerImage : public CMapTerrainLayer
{
	DECLARE_MAP_CLASS(CMapTerrainLayerImage, CMapTerrainLayer)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapTerrainLayerImage(CUtlVector<IBaseToolAttr*>* out);

	void CopyFrom(CMapNode* other, int32 flags) override;
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* finishedJobs,
		const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* outRegions) override;
	int GetFloatsPerSample() const override { return m_nImageMode == TERRAIN_IMAGE_GRAYSCALE ? 1 : 3; }
	void GetSampleValues(const int* sampleIndices, int count, float* out, int outCount) override;

	const char* GetImageFilename() const { return m_ImageFilename.Get() ? m_ImageFilename.Get() : ""; }
	// A name different ignoring case is stored and loaded.
	void SetImageFilename(const char* name);
	int32 GetImageMode() const { return m_nImageMode; }
	void SetImageMode(int32 mode);
	const CUtlVector<float>& GetPixels() const { return m_Pixels; }
	// Reads the image (from the content search path "CONTENT") into the samples; a file that does not load leaves a
	// 1 x 1 layer and the previous pixels.
	void LoadImage();

private:
	CUtlString m_ImageFilename;
	CUtlVector<float> m_Pixels;
	int32 m_nImageMode = TERRAIN_IMAGE_GRAYSCALE;
};
