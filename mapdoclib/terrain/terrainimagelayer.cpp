// The image terrain layer: an image's pixels as samples, with the channel order of its mode.
#include <mapdoclib/terrain/terrainimagelayer.h>

#include "../nodes/mapdoclog.h"
#include "terrainclassinfo.h"

#include <bitmap/floatbitmap.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>

// Turns an image file into the float samples of a terrain layer. A new name or mode runs
// LoadImage, which resolves the name, decodes the bitmap, picks the mode's channels through a
// table and swaps the result into m_Pixels once the grid has taken the bitmap's size.
// GetSampleValues then serves reads from m_Pixels by row-major sample index. Grid size and pixel
// array have to agree, so LoadImage sets both and reads check the array's length first.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainLayerImage, CMapTerrainLayerImage, CMapTerrainLayer, 0)
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainLayerImage, "CMapTerrainLayer")

namespace
{
// Which image channel feeds each layer component. Three-float layers hold (z, y, x): a Z-up image reads x = R,
// y = G, z = B; a Y-up image x = R, y = B, z = G.
struct TerrainImageModeRow_t
{
	int32 m_nMode;
	const char* m_pLabel;
	int m_nChannels;
	// The position in the array is the float's place in the sample: with the Z-up row a pixel of R
	// 0.1, G 0.2, B 0.9 is stored as 0.9, 0.2, 0.1. Entries of -1 are not read, as the copy loop
	// stops at m_nChannels.
	int m_Source[3];
};

const TerrainImageModeRow_t s_TerrainImageModes[] = {
	{TERRAIN_IMAGE_GRAYSCALE, "Grayscale", 1, {FBM_ATTR_RED, -1, -1}},
	{TERRAIN_IMAGE_COLOR, "Color", 3, {FBM_ATTR_RED, FBM_ATTR_GREEN, FBM_ATTR_BLUE}},
	{TERRAIN_IMAGE_VECTOR_DISPLACEMENT_Z_UP, "Vector Displacement (Z Up)", 3, {FBM_ATTR_BLUE, FBM_ATTR_GREEN, FBM_ATTR_RED}},
	{TERRAIN_IMAGE_VECTOR_DISPLACEMENT_Y_UP, "Vector Displacement (Y Up)", 3, {FBM_ATTR_GREEN, FBM_ATTR_BLUE, FBM_ATTR_RED}},
};

const TerrainImageModeRow_t* FindTerrainImageMode(int32 mode)
{
	for (const TerrainImageModeRow_t& row : s_TerrainImageModes)
	{
		if (row.m_nMode == mode)
			return &row;
	}
	return nullptr;
}
} // namespace

// Returns 0 for a mode without a table row, which LoadImage uses as its test for a known mode.
int TerrainImageModeChannels(int32 mode)
{
	const TerrainImageModeRow_t* row = FindTerrainImageMode(mode);
	return row ? row->m_nChannels : 0;
}

// Writes the image row by row with a pixel's channels side by side, so sample x + width * y starts
// at that index times the channel count. In a colour image 4 pixels wide, pixel (1, 2) is sample 9
// and starts at float 27. On false, out is left as it was.
bool TerrainImagePixelsFromBitmap(const FloatBitMap_t& bitmap, int32 mode, CUtlVector<float>* out)
{
	const TerrainImageModeRow_t* row = FindTerrainImageMode(mode);
	if (!row || bitmap.IsEmpty())
		return false;
	const int width = bitmap.Width();
	const int height = bitmap.Height();
	// Formed in 64 bits because the vector counts in int: 65536 x 32768 pixels of one channel make
	// 2147483648 floats, one more than INT_MAX, and are refused.
	const int64 total = int64(width) * int64(height) * row->m_nChannels;
	if (total > int64(INT_MAX))
		return false;
	out->SetCount(int(total));
	float* dst = out->Base();
	for (int y = 0; y < height; ++y)
	{
		for (int x = 0; x < width; ++x)
		{
			for (int c = 0; c < row->m_nChannels; ++c)
				*dst++ = bitmap.Pixel(x, y, 0, row->m_Source[c]);
		}
	}
	return true;
}

void CMapTerrainLayerImage::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainLayer::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainLayerImage(out);
}

void CMapTerrainLayerImage::GetAttributeTable_CMapTerrainLayerImage(CUtlVector<IBaseToolAttr*>* out)
{
	using Layer_t = CMapTerrainLayerImage;
	static CConcreteToolAttrGetSet<CUtlString, Layer_t> s_Filename(
		"imageFilename", [](Layer_t* l) -> const char* { return l->GetImageFilename(); },
		[](Layer_t* l, const char* text) { l->SetImageFilename(text); });
	static CConcreteToolAttrGetSet<int32, Layer_t> s_Mode(
		"imageMode", [](Layer_t* l) { return l->GetImageMode(); }, [](Layer_t* l, int32 v) { l->SetImageMode(v); });
	// The initialiser of this static runs once, on the first call, so later calls do not add the
	// mode choices again.
	static const bool s_bSetUp = [] {
		s_Filename.SetNames("imageFilename", "CMapTerrainLayerImage", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_Filename.m_DisplayName = "Image Name";
		s_Filename.m_nEditorKind = TOOLATTR_EDITOR_RESOURCE;
		s_Filename.m_EditorParam = "exr, png, tga, tif";
		s_Mode.SetNames("imageMode", "CMapTerrainLayerImage", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_Mode.m_DisplayName = "ImageMode";
		for (const TerrainImageModeRow_t& row : s_TerrainImageModes)
			s_Mode.AddChoice(row.m_pLabel, row.m_nMode, "");
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_Filename);
	out->AddToTail(&s_Mode);
}

void CMapTerrainLayerImage::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainLayer::CopyFrom(other, flags);
	if (!other || other == this || !other->IsKindOfMapClass("CMapTerrainLayerImage"))
		return;
	// Only the name: the copy reads the file when its name or mode is next set.
	m_ImageFilename = static_cast<CMapTerrainLayerImage*>(other)->GetImageFilename();
}

void CMapTerrainLayerImage::SetImageFilename(const char* name)
{
	name = name ? name : "";
	// The comparison ignores case, so a name that differs only in case keeps the old spelling and
	// does not read the file again.
	if (Z_stricmp_fast(name, GetImageFilename()) == 0)
		return;
	m_ImageFilename = name;
	LoadImage();
}

// m_Pixels holds just the channels the old mode picked, so a new mode has to read the file again.
void CMapTerrainLayerImage::SetImageMode(int32 mode)
{
	if (mode == m_nImageMode)
		return;
	m_nImageMode = mode;
	LoadImage();
}

void CMapTerrainLayerImage::LoadImage()
{
	FloatBitMap_t bitmap;
	bool loaded = false;
	const char* name = GetImageFilename();
	if (name[0] && g_pFullFileSystem)
	{
		CBufferString full;
		if (const char* path = g_pFullFileSystem->RelativePathToFullPath(name, "CONTENT", full))
			loaded = bitmap.LoadFromFile(path, 0);
	}
	CUtlVector<float> pixels;
	const bool knownMode = TerrainImageModeChannels(m_nImageMode) > 0;
	const bool fits = bitmap.Width() <= kMaxTerrainGridCount && bitmap.Height() <= kMaxTerrainGridCount;
	if (loaded && knownMode && fits && TerrainImagePixelsFromBitmap(bitmap, m_nImageMode, &pixels))
	{
		if (const int64 replaced = ZeroNonFiniteSampleValues(pixels.Base(), pixels.Count()))
			Log_Warning(GetMapDocLogChannel(), "Image layer \"%s\": the image \"%s\" holds %lld values that are no finite number; they read as 0\n",
				GetDisplayName(), name, static_cast<long long>(replaced));
		// A changed size calls OnResolutionChanged from in here, while m_Pixels still holds the
		// previous image; the new pixels arrive with the swap.
		SetResolution(bitmap.Width(), bitmap.Height());
		m_Pixels.Swap(pixels);
	}
	else
	{
		// A mode no channel order is known for (a damaged file's) reads no image; the message says which it was.
		if (loaded && !knownMode)
			Log_Warning(GetMapDocLogChannel(), "Image layer \"%s\": image mode %d is none of its modes; the image \"%s\" is not read\n",
				GetDisplayName(), m_nImageMode, name);
		else if (loaded && !fits)
			Log_Warning(GetMapDocLogChannel(), "Image layer \"%s\": the image \"%s\" of %d x %d pixels is beyond %d a side\n",
				GetDisplayName(), name, bitmap.Width(), bitmap.Height(), kMaxTerrainGridCount);
		// SetResolution raises sides below 1 to 1, so a failed load leaves a grid of 1 x 1.
		SetResolution(0, 0);
	}
	SetNeedsUpdate(true);
}

// A buffer size other than count times the floats per sample leaves out untouched, while an index
// outside the grid yields zeros for that sample alone.
void CMapTerrainLayerImage::GetSampleValues(const int* sampleIndices, int count, float* out, int outCount)
{
	const int channels = GetFloatsPerSample();
	if (int64(outCount) != int64(count) * channels)
		return;
	const int64 samples = int64(GetNumSamplePointsX()) * int64(GetNumSamplePointsY());
	if (int64(m_Pixels.Count()) < samples * channels)
	{
		for (int i = 0; i < outCount; ++i)
			out[i] = 0.0f;
		return;
	}
	for (int k = 0; k < count; ++k)
	{
		const int index = sampleIndices[k];
		const bool inside = index >= 0 && int64(index) < samples;
		for (int c = 0; c < channels; ++c)
			out[k * channels + c] = inside ? m_Pixels[index * channels + c] : 0.0f;
	}
}

void CMapTerrainLayerImage::PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* /*finishedJobs*/,
	const CUtlVector<TerrainUpdateRecord*>* /*sourceRecords*/, CUtlVector<TerrainRegion_t>* outRegions)
{
	// An image layer always reports itself whole.
	TerrainRegion_t whole;
	GetLayerBox(&whole.m_vMins, &whole.m_vMaxs);
	outRegions->AddToTail(whole);
}
