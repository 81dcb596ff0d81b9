// Element classes of the texture compile descriptor (CDmeZtex and what it holds) and of the image hierarchy
// (CDmeTexture, frames, image arrays, images). Their factories register before main; the data model installs them
// with InstallDmElementFactories.
#pragma once

#include <datamodel/dmelement.h>

// Index of a texture type string: "" 0, "1D" 1, "2D" 2, "3D" 3, "CUBE" 4, "2DARRAY" 5, "CUBEARRAY" 4 (any case);
// anything else 0.
int32 TextureTypeIndexFromString(const char* pTypeString);

// Links the factory registrations into a program that names no element class otherwise.
void LinkTextureElementFactories();

// Members every class of this library repeats: its type symbol and the slots that answer to it.
#define TEXTURELIB_ELEMENT_CLASS(className)                                                                            \
public:                                                                                                                \
	className(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,                \
		DmFileHandle_t file)                                                                                           \
		: CDmElement(handle, typeName, id, name, file)                                                                 \
	{                                                                                                                  \
	}                                                                                                                  \
	~className() override;                                                                                             \
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }                                              \
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }                                       \
	bool IsA(CUtlSymbolLarge typeSymbol) const override;                                                               \
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override;                                                \
	void OnConstruction() override;                                                                                    \
	int GetObjectSize() const override { return static_cast<int>(sizeof(className)); }                                 \
                                                                                                                       \
private:                                                                                                               \
	static CUtlSymbolLarge s_TypeSymbol;

class CDmeImageProcessor : public CDmElement
{
	TEXTURELIB_ELEMENT_CLASS(CDmeImageProcessor)
public:
	CUtlSymbolLarge m_Algorithm, m_StringArg;
	Vec4D<float> m_vFloat4Arg{};
};

class CDmeInputTexture : public CDmElement
{
	TEXTURELIB_ELEMENT_CLASS(CDmeInputTexture)
public:
	void Resolve() override { ResolveTypeString(); }
	void ResolveTypeString();
	int32 TextureTypeIndex() const { return m_nTextureTypeIndex; }

	CUtlSymbolLarge m_Name, m_FileName, m_ColorSpace, m_FileExt;
	int m_nMinBitsPerChannel = 0;
	CUtlSymbolLarge m_TypeString;
	CUtlVector<DmElementHandle_t> m_ImageProcessorArray;
	bool m_bPassThroughToCompiledZtex = false;
	int m_n3DSliceCount = 0, m_n3DSliceWidth = 0, m_n3DSliceHeight = 0;

private:
	int32 m_nTextureTypeIndex = 0;
};

class CDmeTextureOutputChannel : public CDmElement
{
	TEXTURELIB_ELEMENT_CLASS(CDmeTextureOutputChannel)
public:
	CUtlSymbolLarge m_SrcChannels, m_DstChannels;
	DmElementHandle_t m_hMipAlgorithm = DMELEMENT_HANDLE_INVALID;
	CUtlSymbolLarge m_OutputColorSpace;
	CUtlVector<CUtlSymbolLarge> m_InputTextureArray;
};

class CDmeZtex : public CDmElement
{
	TEXTURELIB_ELEMENT_CLASS(CDmeZtex)
public:
	void Resolve() override { ResolveTypeString(); }
	void ResolveTypeString();
	int32 TextureTypeIndex() const { return m_nTextureTypeIndex; }

	CUtlVector<DmElementHandle_t> m_InputTextureArray;
	CUtlSymbolLarge m_OutputTypeString, m_OutputFormat;
	Vec4D<float> m_vOutputClearColor{};
	int m_nOutputMinDimension = 0, m_nOutputMaxDimension = 0, m_nOutputDimensionReduce = 0;
	CUtlVector<DmElementHandle_t> m_TextureOutputChannelArray;
	Vec3D<float> m_vClamp{};
	bool m_bNoLod = false, m_bHiddenAssetFlag = false, m_bCreateLinearColorSpaceApiTexture = false, m_bNormalizeRange = false;
	int m_nDisplayRectWidth = 0, m_nDisplayRectHeight = 0, m_nMotionVectorsMaxDistanceInPixels = 0;

private:
	int32 m_nTextureTypeIndex = 0;
};

class CDmeImage : public CDmElement
{
	TEXTURELIB_ELEMENT_CLASS(CDmeImage)
public:
	// "bits" of width x height x depth texels of "format" may hold at most this many bytes.
	static constexpr int64 MAX_BITS_SIZE = int64(1) << 29;
	// First call: sizes "bits" to the bytes the image needs (refusing sizes past MAX_BITS_SIZE with a message).
	void Resolve() override;
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	int m_nWidth = 0, m_nHeight = 0, m_nDepth = 0, m_nFormat = 0;
	float m_flGamma = 0.0f;
	CUtlBinaryBlock m_Bits;

private:
	bool m_bSized = false;
};

class CDmeImageArray : public CDmElement
{
	TEXTURELIB_ELEMENT_CLASS(CDmeImageArray)
public:
	CUtlVector<DmElementHandle_t> m_Images;
};

class CDmeTextureFrame : public CDmElement
{
	TEXTURELIB_ELEMENT_CLASS(CDmeTextureFrame)
public:
	CUtlVector<DmElementHandle_t> m_MipLevels;
};

class CDmeTexture : public CDmElement
{
	TEXTURELIB_ELEMENT_CLASS(CDmeTexture)
public:
	bool m_bClampS = false, m_bClampT = false, m_bClampU = false, m_bNoDebugOverride = false, m_bNoMipmapLOD = false,
		 m_bNiceFiltered = false, m_bNormalMap = false, m_bRenderTarget = false;
	float m_flBumpScale = 0.0f;
	int m_nCompressType = 0, m_nFilterType = 0, m_nMipmapType = 0, m_nTextureType = 0;
	CUtlVector<DmElementHandle_t> m_Frames;
	Vec4D<float> m_vReflectivity{};
};
