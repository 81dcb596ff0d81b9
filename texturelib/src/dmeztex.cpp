// The descriptor's own elements: the root, its input textures, output channels and processing steps.
#include <texturelib/dmetexture.h>

#include <datamodel/datamodel.h>

namespace
{
// Own type, the base element type and the empty type.
bool IsOwnOrBase(CUtlSymbolLarge own, CUtlSymbolLarge type)
{
	// No class between the element's own type and CDmElement is recognised, so classes using this
	// must derive from CDmElement directly or IsA will deny their real parent.
	return type == own || type == CDmElement::GetStaticTypeSymbol() || !type.IsValid();
}

// Gives 0 for the own type, 1 for the base or empty type and -1 for an unrelated one. Asking a
// CDmeTexture about the CDmeImage type gives -1, matching the false from IsOwnOrBase.
int DepthOf(CUtlSymbolLarge own, CUtlSymbolLarge type)
{
	if (type == own)
		return 0;
	return (type == CDmElement::GetStaticTypeSymbol() || !type.IsValid()) ? 1 : -1;
}

// Binds an attribute to the member at pStorage and records which element type it may refer to. If
// the attribute could not be added, the type step is skipped and null is returned.
CDmAttribute* AddElementAttribute(CDmElement* e, const char* name, int typeId, void* pStorage, CUtlSymbolLarge elementType)
{
	CDmAttribute* a = e->AddExternalAttribute(name, typeId, pStorage);
	if (a)
		a->SetElementTypeSymbol(elementType);
	return a;
}
} // namespace

// Supplies the members that are the same for each element class. The destructor body runs before
// the members are destroyed, so RemoveAllAttributes drops the attributes while the storage they
// point to still exists.
#define TEXTURELIB_ELEMENT_SLOTS(className)                                                                            \
	CUtlSymbolLarge className::s_TypeSymbol;                                                                           \
	className::~className() { RemoveAllAttributes(); }                                                                 \
	bool className::IsA(CUtlSymbolLarge type) const { return IsOwnOrBase(s_TypeSymbol, type); }                        \
	int className::GetInheritanceDepth(CUtlSymbolLarge type) const { return DepthOf(s_TypeSymbol, type); }

// CDmeImage gets its shared members here too, although its OnConstruction is in dmeimage.cpp. A
// second expansion for the same class elsewhere would define them twice.
TEXTURELIB_ELEMENT_SLOTS(CDmeImageProcessor)
TEXTURELIB_ELEMENT_SLOTS(CDmeInputTexture)
TEXTURELIB_ELEMENT_SLOTS(CDmeTextureOutputChannel)
TEXTURELIB_ELEMENT_SLOTS(CDmeZtex)
TEXTURELIB_ELEMENT_SLOTS(CDmeImage)
TEXTURELIB_ELEMENT_SLOTS(CDmeImageArray)
TEXTURELIB_ELEMENT_SLOTS(CDmeTextureFrame)
TEXTURELIB_ELEMENT_SLOTS(CDmeTexture)

void CDmeImageProcessor::OnConstruction()
{
	// The attribute name and the type id must both fit the member passed as storage: the pointer
	// arrives as void*, so the compiler cannot catch a mismatch.
	AddExternalAttribute("m_algorithm", AT_STRING, &m_Algorithm);
	AddExternalAttribute("m_stringArg", AT_STRING, &m_StringArg);
	AddExternalAttribute("m_vFloat4Arg", AT_VECTOR4, &m_vFloat4Arg);
}

void CDmeInputTexture::OnConstruction()
{
	AddExternalAttribute("m_name", AT_STRING, &m_Name);
	AddExternalAttribute("m_fileName", AT_STRING, &m_FileName);
	AddExternalAttribute("m_colorSpace", AT_STRING, &m_ColorSpace);
	AddExternalAttribute("m_fileExt", AT_STRING, &m_FileExt);
	AddExternalAttribute("m_nMinBitsPerChannel", AT_INT, &m_nMinBitsPerChannel);
	AddExternalAttribute("m_typeString", AT_STRING, &m_TypeString);
	// Goes through the helper because the array holds elements, and their type has to be recorded
	// as well.
	AddElementAttribute(this, "m_imageProcessorArray", AT_ELEMENT_ARRAY, &m_ImageProcessorArray,
		CDmeImageProcessor::GetStaticTypeSymbol());
	AddExternalAttribute("m_bPassThroughToCompiledZtex", AT_BOOL, &m_bPassThroughToCompiledZtex);
	AddExternalAttribute("m_n3DSliceCount", AT_INT, &m_n3DSliceCount);
	AddExternalAttribute("m_n3DSliceWidth", AT_INT, &m_n3DSliceWidth);
	AddExternalAttribute("m_n3DSliceHeight", AT_INT, &m_n3DSliceHeight);
	// Set after the attributes are bound, so these start values stand whatever the binding does to
	// the storage.
	m_nMinBitsPerChannel = -1;
	m_n3DSliceCount = m_n3DSliceWidth = m_n3DSliceHeight = -1;
}

// Turns the type name into its index. A later change to m_typeString reaches the index when this
// is called again, as the string attribute has no link to it.
void CDmeInputTexture::ResolveTypeString()
{
	m_nTextureTypeIndex = TextureTypeIndexFromString(m_TypeString.String());
}

void CDmeTextureOutputChannel::OnConstruction()
{
	AddExternalAttribute("m_srcChannels", AT_STRING, &m_SrcChannels);
	AddExternalAttribute("m_dstChannels", AT_STRING, &m_DstChannels);
	// A single element, not an array, so a channel refers to at most one mip processor.
	AddElementAttribute(this, "m_mipAlgorithm", AT_ELEMENT, &m_hMipAlgorithm, CDmeImageProcessor::GetStaticTypeSymbol());
	AddExternalAttribute("m_outputColorSpace", AT_STRING, &m_OutputColorSpace);
	// An array of strings here, while the attribute of the same name on CDmeZtex holds
	// CDmeInputTexture elements; code that looks it up by name must know which element it has.
	AddExternalAttribute("m_inputTextureArray", AT_STRING_ARRAY, &m_InputTextureArray);
}

void CDmeZtex::OnConstruction()
{
	// The root reaches its input textures and, further down, its output channels through two typed
	// arrays; the remaining settings are plain values bound to members.
	AddElementAttribute(this, "m_inputTextureArray", AT_ELEMENT_ARRAY, &m_InputTextureArray,
		CDmeInputTexture::GetStaticTypeSymbol());
	AddExternalAttribute("m_outputTypeString", AT_STRING, &m_OutputTypeString);
	AddExternalAttribute("m_outputFormat", AT_STRING, &m_OutputFormat);
	AddExternalAttribute("m_outputClearColor", AT_VECTOR4, &m_vOutputClearColor);
	AddExternalAttribute("m_nOutputMinDimension", AT_INT, &m_nOutputMinDimension);
	AddExternalAttribute("m_nOutputMaxDimension", AT_INT, &m_nOutputMaxDimension);
	AddExternalAttribute("m_nOutputDimensionReduce", AT_INT, &m_nOutputDimensionReduce);
	AddElementAttribute(this, "m_textureOutputChannelArray", AT_ELEMENT_ARRAY, &m_TextureOutputChannelArray,
		CDmeTextureOutputChannel::GetStaticTypeSymbol());
	AddExternalAttribute("m_vClamp", AT_VECTOR3, &m_vClamp);
	AddExternalAttribute("m_bNoLod", AT_BOOL, &m_bNoLod);
	AddExternalAttribute("m_bHiddenAssetFlag", AT_BOOL, &m_bHiddenAssetFlag);
	AddExternalAttribute("m_bCreateLinearColorSpaceApiTexture", AT_BOOL, &m_bCreateLinearColorSpaceApiTexture);
	AddExternalAttribute("m_bNormalizeRange", AT_BOOL, &m_bNormalizeRange);
	AddExternalAttribute("m_nDisplayRectWidth", AT_INT, &m_nDisplayRectWidth);
	AddExternalAttribute("m_nDisplayRectHeight", AT_INT, &m_nDisplayRectHeight);
	AddExternalAttribute("m_nMotionVectorsMaxDistanceInPixels", AT_INT, &m_nMotionVectorsMaxDistanceInPixels);
}

// Same lookup as for an input texture, but fed from m_outputTypeString, so the root and each input
// resolve their indices separately.
void CDmeZtex::ResolveTypeString()
{
	m_nTextureTypeIndex = TextureTypeIndexFromString(m_OutputTypeString.String());
}

// Innermost list of the texture tree: CDmeTexture holds frames, a frame holds mip levels, and a
// mip level is one of these arrays of images.
void CDmeImageArray::OnConstruction()
{
	AddElementAttribute(this, "images", AT_ELEMENT_ARRAY, &m_Images, CDmeImage::GetStaticTypeSymbol());
}

void CDmeTextureFrame::OnConstruction()
{
	AddElementAttribute(this, "mipLevels", AT_ELEMENT_ARRAY, &m_MipLevels, CDmeImageArray::GetStaticTypeSymbol());
}

void CDmeTexture::OnConstruction()
{
	AddExternalAttribute("clampS", AT_BOOL, &m_bClampS);
	AddExternalAttribute("clampT", AT_BOOL, &m_bClampT);
	AddExternalAttribute("clampU", AT_BOOL, &m_bClampU);
	AddExternalAttribute("noDebugOverride", AT_BOOL, &m_bNoDebugOverride);
	AddExternalAttribute("noMipmapLOD", AT_BOOL, &m_bNoMipmapLOD);
	AddExternalAttribute("niceFiltered", AT_BOOL, &m_bNiceFiltered);
	AddExternalAttribute("normalMap", AT_BOOL, &m_bNormalMap);
	AddExternalAttribute("renderTarget", AT_BOOL, &m_bRenderTarget);
	AddExternalAttribute("bumpScale", AT_FLOAT, &m_flBumpScale);
	AddExternalAttribute("compressType", AT_INT, &m_nCompressType);
	AddExternalAttribute("filterType", AT_INT, &m_nFilterType);
	AddExternalAttribute("mipmapType", AT_INT, &m_nMipmapType);
	AddExternalAttribute("textureType", AT_INT, &m_nTextureType);
	AddElementAttribute(this, "frames", AT_ELEMENT_ARRAY, &m_Frames, CDmeTextureFrame::GetStaticTypeSymbol());
	AddExternalAttribute("reflectivity", AT_VECTOR4, &m_vReflectivity);
	// Starts as white with full fourth component, again after the binding so that the value
	// stands.
	m_vReflectivity = Vec4D<float>(1.0f, 1.0f, 1.0f, 1.0f);
}
