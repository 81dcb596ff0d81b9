// The working image: width x height x depth texels of 32-bit floats in the channels Red, Green, Blue and Alpha,
// each stored per texel or constant, laid out by the structure-of-arrays container.
#pragma once

#include <bitmap/imageformat.h>
#include <bitmap/soacontainer.h>

struct ByteBitmap_t;
struct BC6HRefineScratch_t;

enum FloatBitMapChannel_t
{
	FBM_ATTR_RED = 0,
	FBM_ATTR_GREEN = 1,
	FBM_ATTR_BLUE = 2,
	FBM_ATTR_ALPHA = 3,
	FBM_ATTR_COUNT = 4,
};

enum FloatBitMapChannelMask_t
{
	FBM_ATTR_RED_MASK = 1,
	FBM_ATTR_GREEN_MASK = 2,
	FBM_ATTR_BLUE_MASK = 4,
	FBM_ATTR_ALPHA_MASK = 8,
	FBM_ATTR_RGB_MASK = 7,
	FBM_ATTR_RGBA_MASK = 15,
};

// Gamma modes of 8- and 16-bit sources.
enum FloatBitMapGamma_t : uint8
{
	FBM_GAMMA_NONE = 0,
	FBM_GAMMA_LINEAR = 1,
	FBM_GAMMA_SRGB = 2,
	FBM_GAMMA_1_8 = 3,
	FBM_GAMMA_2_0 = 4,
	FBM_GAMMA_2_2 = 5,
	FBM_GAMMA_1_0 = 6,
};

enum FloatBitmapEncodeFlags_t : uint32
{
	FBM_ENCODE_BUILTIN_DXT = 1,
	FBM_ENCODE_PERCEPTUAL = 2,
	FBM_ENCODE_BC6H_CHROMA_CHECK = 4,
};

struct FloatBitmapEncodeSettings_t
{
	uint32 m_nFlags = 0;
	int32 m_nQuality = 2;
	int32 m_nChannelMask = 15;
};

struct FloatBitMap_t : public CSOAContainer
{
	FloatBitMap_t();
	FloatBitMap_t(int nWidth, int nHeight, int nDepth = 1, int nChannelMask = FBM_ATTR_RGBA_MASK);
	explicit FloatBitMap_t(const FloatBitMap_t* pSource);
	explicit FloatBitMap_t(const ByteBitmap_t* pImage);

	// Sizing. Earlier pixel memory is released first, unless it already has the requested size and channels, in
	// which case it is kept. The stored texels are undefined until written.
	void Init(int nWidth, int nHeight, int nDepth = 1, int nChannelMask = FBM_ATTR_RGBA_MASK);
	void InitLike(int nWidth, int nHeight, int nDepth, const FloatBitMap_t* pModel);
	void CopyFloatBitmap(const FloatBitMap_t* pSource);
	void LoadFromFloatBitmap(const FloatBitMap_t* pSource);
	void Clear(float r, float g, float b, float a);
	void ConvertGammaToLinear(int nGammaMode);
	void FreeMemory();

	int NumCols() const { return m_nColumns; }
	int NumRows() const { return m_nRows; }
	int NumSlices() const { return m_nSlices; }
	int Width() const { return m_nColumns; }
	int Height() const { return m_nRows; }
	int Depth() const { return m_nSlices; }
	int GetChannelMask() const { return int(m_nFieldPresentMask & 15); }
	bool HasChannel(int c) const { return (m_nFieldPresentMask & (1u << c)) != 0; }
	bool IsEmpty() const { return m_nColumns == 0 || m_nRows == 0 || m_nSlices == 0; }

	// Texel access by the addressing rule: a constant channel reads (and writes) its one value.
	float& Pixel(int x, int y, int z, int c) { return *ElementPointer<float>(c, x, y, z); }
	float Pixel(int x, int y, int z, int c) const { return *ConstElementPointer<float>(c, x, y, z); }
	float ConstantValue(int c) const { return *ConstElementPointer<float>(c); }

	// Pixel buffers (packed rows, slices outermost).
	void LoadFromBuffer(const void* pData, uint64 nSize, ImageFormat fmt, int nGammaMode);
	// Whether LoadFromBuffer has a reader for the format.
	static bool CanLoadFromBuffer(ImageFormat fmt);
	bool WriteToBuffer(void* pData, uint64 nSize, ImageFormat fmt, const FloatBitmapEncodeSettings_t& settings) const;
	void WriteRGBA8888Ordered(void* pData, int c0, int c1, int c2, int c3) const;

	// Halving, flipping, rotating, scaling.
	void QuarterSize(FloatBitMap_t* pTarget) const;
	void FlipVertical();
	void Rotate90CCW();
	void Scale(float flFactor);

	// Files.
	bool LoadFromFile(const char* pFileName, int nGammaMode);
	bool LoadFromPFM(const char* pFileName);
	bool WritePFM(const char* pFileName) const;
	bool LoadFromInMemoryEXR(const void* pData, uint64 nSize);
	// A JPEG file held in memory, decoded row by row straight into the channels (mask 15); on failure the bitmap
	// is left as it was.
	bool LoadFromInMemoryJPG(const void* pData, uint64 nSize, int nGammaMode);
	bool LoadFromJPG(const char* pFileName, int nGammaMode);
	bool LoadFromPNG(const char* pFileName, int nGammaMode);
	bool LoadFromWebP(const char* pFileName, int nGammaMode);
	bool LoadFromPSD(const char* pFileName, int nGammaMode);
	bool LoadFromTGA(const char* pFileName, int nGammaMode);

	// Row that row-wise code reads in place of a channel the bitmap does not store: its first nWidth entries are 1.
	static void InitializeDummyRow(int nWidth);
	static constexpr int DUMMY_ROW_SIZE = 65536;
	static float s_DummyRow[DUMMY_ROW_SIZE];

protected:
	// True when the current block already fits this size and channel mask with the bitmap's own layout.
	bool HasStorageFor(int nWidth, int nHeight, int nDepth, int nChannelMask) const;

	// Block encoders behind WriteToBuffer (the buffer size has been checked there).
	bool WriteToBufferBC6H_ispctexcomp(void* pData, uint64 nSize, const FloatBitmapEncodeSettings_t& settings) const;
	bool WriteToBufferBC7_bc7e(void* pData, uint64 nSize, ImageFormat fmt, const FloatBitmapEncodeSettings_t& settings) const;
	bool WriteToBufferDXT(void* pData, uint64 nSize, ImageFormat fmt, const FloatBitmapEncodeSettings_t& settings) const;
	bool WriteToBufferDXT_atitc(void* pData, uint64 nSize, ImageFormat fmt, const FloatBitmapEncodeSettings_t& settings) const;
	bool WriteToBufferDXT_stb(void* pData, uint64 nSize, ImageFormat fmt, const FloatBitmapEncodeSettings_t& settings) const;
	bool WriteToBufferETC(void* pData, uint64 nSize, ImageFormat fmt, const FloatBitmapEncodeSettings_t& settings) const;

public:
	// BC6H chroma check on a 4x4 reference (this): decodes the block into pDecoded and reports whether some texel's
	// chroma lies 2.3 or more from its reference and from every reference neighbour.
	bool HasVisibleBC6HError(FloatBitMap_t* pDecoded, const uint8* pBlock) const;
	// This 4x4 bitmap takes the source's colours reduced to nColors k-means clusters (alpha untouched).
	void ReduceBlockColors(const FloatBitMap_t* pSource, int nColors, BC6HRefineScratch_t* pScratch);
};

// Loaders by file name (see FloatBitMap_t::LoadFromFile).
bool AtlasToVolumeTextureConversion(const char* pFileName, FloatBitMap_t* pBitmap, int nGammaMode);
bool HelperLoadFbmByFileExtension(const char* pFileName, FloatBitMap_t* pBitmap, int nGammaMode);
