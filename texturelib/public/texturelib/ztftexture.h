// Old texture files (".ztf", versions 7.0 to 7.5): the header and resource directory records, the texture flags,
// the in-memory texture with its reader and writer, and the pixel processing that prepares a texture's levels.
#pragma once

#include <bitmap/imageformat.h>
#include <plinth0/utlvector.h>

class CUtlBuffer;

// Texture flags of the old file; bits without a name are carried unchanged.
enum ZTFTextureFlags_t : uint32
{
	TEXTUREFLAGS_POINTSAMPLE = 0x1,
	TEXTUREFLAGS_TRILINEAR = 0x2,
	TEXTUREFLAGS_CLAMPS = 0x4,
	TEXTUREFLAGS_CLAMPT = 0x8,
	TEXTUREFLAGS_ANISOTROPIC = 0x10,
	TEXTUREFLAGS_HINT_DXT5 = 0x20,
	TEXTUREFLAGS_NORMAL = 0x80,
	TEXTUREFLAGS_NOMIP = 0x100,
	TEXTUREFLAGS_NOLOD = 0x200,
	TEXTUREFLAGS_ALL_MIPS = 0x400,
	TEXTUREFLAGS_PROCEDURAL = 0x800,
	TEXTUREFLAGS_ONEBITALPHA = 0x1000,
	TEXTUREFLAGS_EIGHTBITALPHA = 0x2000,
	TEXTUREFLAGS_ENVMAP = 0x4000, // cube map: six faces
	TEXTUREFLAGS_RENDERTARGET = 0x8000,
	TEXTUREFLAGS_DEPTHRENDERTARGET = 0x10000,
	TEXTUREFLAGS_NODEBUGOVERRIDE = 0x20000,
	TEXTUREFLAGS_SINGLECOPY = 0x40000,
	TEXTUREFLAGS_SRGB = 0x80000,
	TEXTUREFLAGS_CLAMPU = 0x2000000,
};

// Flags that files before 7.4 may not carry: ANDed into their flags on reading.
constexpr uint32 ZTF_OLD_VERSION_FLAG_MASK = 0x2E87FBFFu;

// Resource types (low 24 bits of a directory tag) and the tag flag of an entry that holds its 4-byte value itself.
enum ZTFResourceType_t : uint32
{
	ZTF_RESOURCE_LOW_RES_IMAGE = 0x000001,
	ZTF_RESOURCE_SHEET = 0x000010,
	ZTF_RESOURCE_HIGH_RES_IMAGE = 0x000030,
	ZTF_RESOURCE_LOD_CLAMP = 0x444F4C, // 'L', 'O', 'D'
};
constexpr uint32 ZTF_RESOURCE_NO_DATA_CHUNK = 0x2000000;
constexpr uint32 ZTF_RESOURCE_TYPE_MASK = 0xFFFFFF;

constexpr int ZTF_MAJOR_VERSION = 7;
constexpr int ZTF_MINOR_VERSION = 5; // what the writer writes
constexpr int ZTF_HEADER_SIZE_7_0 = 64;
constexpr int ZTF_HEADER_SIZE = 80; // 7.2 and later
constexpr int ZTF_FILE_CODE_NONE = 56; // written for formats without a file code; reads back as NV_NULL

#pragma pack(push, 1)
// The file header as stored (little-endian). Files 7.0 and 7.1 end after m_nLowResHeight (64 bytes).
struct ZTFFileHeader_t
{
	char m_Signature[4]; // "ZTF\0"
	int32 m_nMajorVersion;
	int32 m_nMinorVersion;
	int32 m_nHeaderSize;
	uint16 m_nWidth;
	uint16 m_nHeight;
	uint32 m_nFlags;
	uint16 m_nFrameCount;
	uint16 m_nFirstFrame;
	uint8 m_Padding0[4];
	float m_flReflectivity[3];
	uint8 m_Padding1[4];
	float m_flBumpScale;
	int32 m_nImageFormat; // file format code
	uint8 m_nMipCount;
	int32 m_nLowResImageFormat; // file format code
	uint8 m_nLowResWidth;
	uint8 m_nLowResHeight;
	uint16 m_nDepth; // 7.2 and later
	uint8 m_Padding2[3];
	uint32 m_nResourceCount; // 7.3 and later
	uint8 m_Padding3[8];
};
#pragma pack(pop)
static_assert(sizeof(ZTFFileHeader_t) == ZTF_HEADER_SIZE, "old texture header is 80 bytes");

// One resource directory entry: tag (type | flags << 24) and the data's file offset, or the value itself when the
// tag has ZTF_RESOURCE_NO_DATA_CHUNK.
struct ZTFResourceEntry_t
{
	uint32 m_nTag = 0;
	uint32 m_nOffset = 0;

	uint32 Type() const { return m_nTag & ZTF_RESOURCE_TYPE_MASK; }
	bool IsInline() const { return (m_nTag & ZTF_RESOURCE_NO_DATA_CHUNK) != 0; }
};
static_assert(sizeof(ZTFResourceEntry_t) == 8, "directory entries are 8 bytes");

// Settings of the post-processing steps; the object's copy always has m_nSize 36.
struct ZTFPostProcessSettings_t
{
	int32 m_nSize = 36;
	uint32 m_nFlags = 0;
	uint8 m_FadeColor[4] = {}; // R, G, B, A
	uint8 m_FadeStart[4] = {}; // levels (plus the clamp count) after which the channel fades
	float m_flFadeExponent[4] = {}; // base of the exponential fade
	uint8 m_nAlphaFadeLevelCount = 0;
	uint8 m_nMinimumAlpha = 0;
};
static_assert(sizeof(ZTFPostProcessSettings_t) == 36, "post-process settings are 36 bytes");

// Post-process settings flags.
enum ZTFPostProcessFlags_t : uint32
{
	ZTF_PP_FADE_RED = 0x1,
	ZTF_PP_FADE_GREEN = 0x2,
	ZTF_PP_FADE_BLUE = 0x4,
	ZTF_PP_FADE_ALPHA = 0x8,
	ZTF_PP_FADE_RED_EXP = 0x10,
	ZTF_PP_FADE_GREEN_EXP = 0x20,
	ZTF_PP_FADE_BLUE_EXP = 0x40,
	ZTF_PP_FADE_ALPHA_EXP = 0x80,
	ZTF_PP_NORMAL_MAP = 0x200,
	ZTF_PP_LANCZOS = 0x400,
	ZTF_PP_MIP_LEVEL_INTO_ALPHA = 0x1000,
	ZTF_PP_DARKEN_MIPS = 0x2000,
	ZTF_PP_ALPHA_TEST = 0x4000,
	ZTF_PP_FADE_ALPHA_BY_MIP = 0x10000,
};

struct ZTFRect_t
{
	int32 x = 0, y = 0, width = 0, height = 0;
};

// A shared cube edge: the texels of face A's edge and face B's edge are the same seam.
struct CubeMapEdge_t
{
	int32 m_nFaceA = 0, m_nFaceB = 0;
	int32 m_nEdgeA = 0, m_nEdgeB = 0;
	int32 m_nVertex[2] = {}; // as face B lists them
	bool m_bReversed = false;
};
// A cube vertex: the three faces that meet there and the corner index on each.
struct CubeMapCorner_t
{
	int32 m_nFace[3] = {};
	int32 m_nCorner[3] = {};
};
// Derives the 12 edges and 8 corners from the normal or the sky corner layout.
void BuildCubeMapEdgeTables(bool bSkyLayout, CubeMapEdge_t (&edges)[12], CubeMapCorner_t (&corners)[8]);

// File format codes <-> ImageFormat. -1 and -2 pass through; unknown codes read as NV_NULL, formats without a code
// are written as ZTF_FILE_CODE_NONE.
ImageFormat ZTFFileToImageFormat(int32 nCode);
int32 ImageFormatToZTFFile(ImageFormat fmt);

// The interface of one old texture in memory; slots in the order the format's tools expect.
class IZTFTexture
{
public:
	virtual bool Init(int nWidth, int nHeight, int nDepth, ImageFormat fmt, uint32 nFlags, int nFrameCount,
		int nMipCount = -1) = 0;
	virtual void SetBumpScale(float flScale) = 0;
	virtual void SetReflectivity(const float* pReflectivity) = 0;
	virtual void InitLowResImage(int nWidth, int nHeight, ImageFormat fmt) = 0;
	virtual void* SetResourceData(uint32 nType, const void* pData, int nSize) = 0;
	virtual void* GetResourceData(uint32 nType, int* pSize = nullptr) const = 0;
	virtual bool HasResourceEntry(uint32 nType) const = 0;
	virtual int GetResourceTypes(uint32* pTypes, int nCapacity) const = 0;
	virtual bool Unserialize(CUtlBuffer& buf, bool bHeaderOnly = false, int nSkipMipLevels = 0) = 0;
	virtual bool Serialize(CUtlBuffer& buf) = 0;
	virtual void GetLowResFileLocation(int& nOffset, int& nSize) const = 0;
	virtual void GetImageFileLocation(int nFrame, int nFace, int nLevel, int& nOffset, int& nSize) const = 0;
	virtual int GetFileSize(int nSkippedLevels = 0) const = 0;
	virtual int Width() const = 0;
	virtual int Height() const = 0;
	virtual int Depth() const = 0;
	virtual int MipCount() const = 0;
	virtual int RowSizeInBytes(int nLevel) const = 0;
	virtual int SliceSizeInBytes(int nLevel) const = 0;
	virtual ImageFormat Format() const = 0;
	virtual int FaceCount() const = 0;
	virtual int FrameCount() const = 0;
	virtual uint32 Flags() const = 0;
	virtual float BumpScale() const = 0;
	virtual int LowResWidth() const = 0;
	virtual int LowResHeight() const = 0;
	virtual ImageFormat LowResFormat() const = 0;
	virtual const float* Reflectivity() const = 0;
	virtual bool IsCubeMap() const = 0;
	virtual bool IsNormalMap() const = 0;
	virtual bool IsVolumeTexture() const = 0;
	virtual void ComputeMipLevelDimensions(int nLevel, int* pWidth, int* pHeight, int* pDepth) const = 0;
	virtual int ComputeMipSize(int nLevel) const = 0;
	virtual void ScaleRectToMipLevel(const ZTFRect_t& src, int nLevel, ZTFRect_t& out) const = 0;
	virtual int ComputeMipChainSize(int nFirstLevel) const = 0;
	virtual int ComputeTotalSize() const = 0;
	virtual uint8* ImageDataAt(int nFrame, int nFace, int nLevel, int x, int y, int z) const = 0;
	virtual uint8* ImageData(int nFrame, int nFace, int nLevel) const = 0;
	virtual uint8* ImageDataBase() const = 0;
	virtual uint8* LowResImageData() const = 0;
	// Processing.
	virtual void ConvertImageFormat(ImageFormat fmt, bool bSignedNormal, bool bNormalCompression = false) = 0;
	virtual void ReservedCubeMapStep(int32 nValue) = 0;
	virtual void RenderHemisphereView(uint8* pTarget, int nIgnored0, int nIgnored1, int nDirection, int nFrame) = 0;
	virtual void ReorientCubeMapFaces() = 0;
	virtual void GenerateMipmaps() = 0;
	virtual void WriteMipLevelIntoAlpha() = 0;
	virtual void FadeAlphaByMipLevel() = 0;
	virtual void ComputeReflectivity() = 0;
	virtual void ComputeAlphaFlags() = 0;
	virtual bool BuildLowResImage() = 0;
	virtual void PostProcess(bool bReservedStep, int32 nReservedValue, bool bReorient, bool bSkipMipmaps) = 0;
	virtual void BlendCubeMapBorders(int nStage, ImageFormat targetFormat, bool bSkyLayout) = 0;
	virtual void SetAlphaTestThresholds(float flBase, float flHigh) = 0;
	virtual bool ReservedQuery() const = 0;
	virtual void SetPostProcessSettings(const ZTFPostProcessSettings_t* pSettings) = 0;
	virtual ~IZTFTexture() = default;
};

class CZTFTexture;

// A new empty texture (null only when allocation fails) and its release (nothing for null).
CZTFTexture* CreateZTFTexture();
void DestroyZTFTexture(CZTFTexture* pTexture);

class CZTFTexture final : public IZTFTexture
{
public:
	CZTFTexture();
	~CZTFTexture() override;
	CZTFTexture(const CZTFTexture&) = delete;
	CZTFTexture& operator=(const CZTFTexture&) = delete;

	bool Init(int nWidth, int nHeight, int nDepth, ImageFormat fmt, uint32 nFlags, int nFrameCount,
		int nMipCount = -1) override;
	void SetBumpScale(float flScale) override { m_flBumpScale = flScale; }
	void SetReflectivity(const float* pReflectivity) override;
	void InitLowResImage(int nWidth, int nHeight, ImageFormat fmt) override;
	void* SetResourceData(uint32 nType, const void* pData, int nSize) override;
	void* GetResourceData(uint32 nType, int* pSize = nullptr) const override;
	bool HasResourceEntry(uint32 nType) const override;
	int GetResourceTypes(uint32* pTypes, int nCapacity) const override;
	bool Unserialize(CUtlBuffer& buf, bool bHeaderOnly = false, int nSkipMipLevels = 0) override;
	bool Serialize(CUtlBuffer& buf) override;
	void GetLowResFileLocation(int& nOffset, int& nSize) const override;
	void GetImageFileLocation(int nFrame, int nFace, int nLevel, int& nOffset, int& nSize) const override;
	int GetFileSize(int nSkippedLevels = 0) const override;
	int Width() const override { return m_nWidth; }
	int Height() const override { return m_nHeight; }
	int Depth() const override { return m_nDepth; }
	int MipCount() const override { return m_nMipCount; }
	int RowSizeInBytes(int nLevel) const override;
	int SliceSizeInBytes(int nLevel) const override;
	ImageFormat Format() const override { return m_Format; }
	int FaceCount() const override { return m_nFaceCount; }
	int FrameCount() const override { return m_nFrameCount; }
	uint32 Flags() const override { return m_nFlags; }
	float BumpScale() const override { return m_flBumpScale; }
	int LowResWidth() const override { return m_nLowResWidth; }
	int LowResHeight() const override { return m_nLowResHeight; }
	ImageFormat LowResFormat() const override { return m_LowResFormat; }
	const float* Reflectivity() const override { return m_flReflectivity; }
	bool IsCubeMap() const override { return (m_nFlags & TEXTUREFLAGS_ENVMAP) != 0; }
	bool IsNormalMap() const override { return (m_nFlags & TEXTUREFLAGS_NORMAL) != 0; }
	bool IsVolumeTexture() const override { return m_nDepth > 1; }
	void ComputeMipLevelDimensions(int nLevel, int* pWidth, int* pHeight, int* pDepth) const override;
	int ComputeMipSize(int nLevel) const override;
	void ScaleRectToMipLevel(const ZTFRect_t& src, int nLevel, ZTFRect_t& out) const override;
	int ComputeMipChainSize(int nFirstLevel) const override;
	int ComputeTotalSize() const override;
	uint8* ImageDataAt(int nFrame, int nFace, int nLevel, int x, int y, int z) const override;
	uint8* ImageData(int nFrame, int nFace, int nLevel) const override;
	uint8* ImageDataBase() const override { return m_pImageData; }
	uint8* LowResImageData() const override { return m_pLowResImageData; }

	void ConvertImageFormat(ImageFormat fmt, bool bSignedNormal, bool bNormalCompression = false) override;
	void ReservedCubeMapStep(int32) override {}
	void RenderHemisphereView(uint8* pTarget, int nIgnored0, int nIgnored1, int nDirection, int nFrame) override;
	void ReorientCubeMapFaces() override;
	void GenerateMipmaps() override;
	void WriteMipLevelIntoAlpha() override;
	void FadeAlphaByMipLevel() override;
	void ComputeReflectivity() override;
	void ComputeAlphaFlags() override;
	bool BuildLowResImage() override;
	void PostProcess(bool bReservedStep, int32 nReservedValue, bool bReorient, bool bSkipMipmaps) override;
	void BlendCubeMapBorders(int nStage, ImageFormat targetFormat, bool bSkyLayout) override;
	void SetAlphaTestThresholds(float flBase, float flHigh) override;
	bool ReservedQuery() const override { return false; }
	void SetPostProcessSettings(const ZTFPostProcessSettings_t* pSettings) override;

	// Beyond the slots.
	int MajorVersion() const { return m_nMajorVersion; }
	int MinorVersion() const { return m_nMinorVersion; }
	int FirstFrame() const { return m_nFirstFrame; }
	void SetFirstFrame(int nFirstFrame) { m_nFirstFrame = nFirstFrame; }
	const ZTFPostProcessSettings_t& PostProcessSettings() const { return m_PostProcessSettings; }
	float AlphaTestBaseThreshold() const { return m_flAlphaTestBaseThreshold; }
	float AlphaTestHighThreshold() const { return m_flAlphaTestHighThreshold; }
	// Bytes of every frame and face of the whole chain in fmt; -1 when that does not fit in 31 bits.
	int64 ComputeTotalSizeForFormat(ImageFormat fmt) const;
	bool RemoveResourceEntry(uint32 nType);
	int ResourceCount() const { return m_ResourceDirectory.Count(); }
	const ZTFResourceEntry_t& ResourceEntry(int i) const { return m_ResourceDirectory[i]; }
	void BlendCubeMapCorner(int nFrame, int nLevel, const CubeMapCorner_t& corner);
	// Start texel, end texel and unit step of the walk along edge nEdge of a face of side nSide.
	static void ComputeEdgeWalk(int nEdge, int nSide, int& x0, int& y0, int& x1, int& y1, int& dx, int& dy);

private:
	struct ResourceData_t
	{
		int32 m_nCapacity = 0;
		int32 m_nSize = 0;
		uint8* m_pData = nullptr;
	};

	int FindOrAddResourceEntry(uint32 nType);
	int FindResourceIndex(uint32 nType) const; // bisection; -1 when absent
	bool ReadImageData(CUtlBuffer& buf, const ZTFFileHeader_t& header, int nSkipMipLevels);
	// Bytes of one level (one face, all slices) in fmt, in 64 bits.
	int64 MipSize64(int nLevel, ImageFormat fmt) const;
	int64 ChainSize64(int nFirstLevel, ImageFormat fmt) const;
	int64 ImageOffset(int nFrame, int nFace, int nLevel, ImageFormat fmt) const;
	bool GrowImageData(int64 nBytes, bool bZero = true);
	// Whether the buffers hold every image (and the low-resolution image) that the sizes describe: a read refused part
	// way leaves the sizes of the refused file beside the smaller buffers of the texture read before it.
	bool HoldsImages() const;
	bool HoldsLowResImage() const;
	void BlendCubeMapFaceEdges(int nFrame, int nLevel, const CubeMapEdge_t& edge);

	int32 m_nMajorVersion = 0;
	int32 m_nMinorVersion = 0;
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	int32 m_nDepth = 1;
	ImageFormat m_Format = IMAGE_FORMAT_UNKNOWN;
	int32 m_nMipCount = 0;
	int32 m_nFaceCount = 0;
	int32 m_nFrameCount = 0;
	int32 m_nImageDataCapacity = 0;
	uint32 m_nFlags = 0;
	uint8* m_pImageData = nullptr;
	float m_flReflectivity[3] = {1.0f, 1.0f, 1.0f};
	float m_flBumpScale = 1.0f;
	int32 m_nFirstFrame = 0;
	int32 m_nLowResCapacity = 0;
	ImageFormat m_LowResFormat = IMAGE_FORMAT_UNKNOWN;
	int32 m_nLowResWidth = 0;
	int32 m_nLowResHeight = 0;
	uint8* m_pLowResImageData = nullptr;
	float m_flAlphaTestBaseThreshold = -1.0f;
	float m_flAlphaTestHighThreshold = -1.0f;
	CUtlVector<ZTFResourceEntry_t> m_ResourceDirectory;
	CUtlVector<ResourceData_t> m_ResourceData;
	CUtlVector<ResourceData_t> m_SpareResourceData;
	ZTFPostProcessSettings_t m_PostProcessSettings;
};
