// Packed vertex layouts of mesh attributes: render formats, byte offsets and strides, fitted to a shader's input
// signature when one is given; and the shared vertex semantic table.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMesh;
struct MeshAttribute_t;

// Render format values (the device's numbering).
enum RenderFormat_t : uint32
{
	RENDER_FORMAT_UNKNOWN = 0,
	RENDER_FORMAT_R32G32B32A32_FLOAT = 2,
	RENDER_FORMAT_R32G32B32A32_SINT = 4,
	RENDER_FORMAT_R32G32B32_FLOAT = 6,
	RENDER_FORMAT_R16G16B16A16_FLOAT = 10,
	RENDER_FORMAT_R16G16B16A16_UNORM = 11,
	RENDER_FORMAT_R16G16B16A16_UINT = 12,
	RENDER_FORMAT_R16G16B16A16_SINT = 14,
	RENDER_FORMAT_R32G32_FLOAT = 16,
	RENDER_FORMAT_R8G8B8A8_UNORM = 28,
	RENDER_FORMAT_R8G8B8A8_UINT = 30,
	RENDER_FORMAT_R16G16_FLOAT = 34,
	RENDER_FORMAT_R16G16_UNORM = 35,
	RENDER_FORMAT_R16G16_SINT = 38,
	RENDER_FORMAT_R32_FLOAT = 41,
	RENDER_FORMAT_R32_UINT = 42,
	RENDER_FORMAT_R32_SINT = 43,
};

// Bytes of one element of the format; 0 for formats this library never produces.
int RenderFormatElementSize(uint32 format);
// Full precision by component count: 1 to 4 floats, UNKNOWN otherwise.
uint32 DefaultFloatFormatByComponentCount(int components);

struct InputLayoutElement_t
{
	char m_pSemanticName[32];
	uint8 m_nSemanticIndex;
	uint32 m_Format;
	int16 m_nOffset;
	uint8 m_nSlot;
	uint8 m_nSlotType;
	char m_pShaderAttributeName[32];
};
static_assert(sizeof(InputLayoutElement_t) == 76);
bool operator==(const InputLayoutElement_t& a, const InputLayoutElement_t& b);

// One input of a shader's signature (the material system's record).
struct ShaderInputSignatureEntry_t
{
	uint8 m_Reserved[64];
	char m_pAttributeName[64];
	char m_pSemanticName[64];
	int32 m_nSemanticIndex;
};
static_assert(sizeof(ShaderInputSignatureEntry_t) == 196);

struct ShaderInputSignatureList_t
{
	int32 m_nCount = 0;
	const ShaderInputSignatureEntry_t* m_pEntries = nullptr;
};

struct ShaderInputSignature_t
{
	ShaderInputSignatureList_t m_Main;
	ShaderInputSignatureList_t m_SplitStream;
};

struct VertexSemanticRow_t
{
	const char* m_pAttributeName;
	const char* m_pSemanticName;
	int32 m_nSemanticIndex;
	int32 m_nAttributeIndex;
	int32 m_nPackedFormat;
};
constexpr int kVertexSemanticRowCount = 31;
const VertexSemanticRow_t* GetVertexSemanticTable();

enum PackedVertexOptions_t : uint32
{
	PACKED_VERTEX_FULL_PRECISION = 0x1,
	PACKED_VERTEX_KEEP_UNUSED = 0x4,
	PACKED_VERTEX_SPLIT_STREAM = 0x8,
	PACKED_VERTEX_UNSPLIT_STREAMS = 0x10,
};

enum PackedLayoutFlag_t
{
	PACKED_LAYOUT_PACKED_NORMAL = 0,
	PACKED_LAYOUT_LIGHTING_HALF = 1,
	PACKED_LAYOUT_LIGHTING_FULL = 2,
	PACKED_LAYOUT_LIGHTMAP_UV = 3,
};

// Fills one element per drawable attribute and, in parallel, the index of the descriptor it came from; returns
// the sum of the element sizes (the stride of one stream), 0 when nothing can be drawn. A name ending in a digit
// is split into name and semantic index in pDescriptors. pResultFlags, when given, holds four flags.
int BuildPackedVertexData(const CMesh* pMesh, MeshAttribute_t* pDescriptors, int nDescriptorCount,
	uint8* pResultFlags, CUtlVector<InputLayoutElement_t>& elements, CUtlVector<int>& descriptorIndices,
	const ShaderInputSignature_t* pSignature, uint32 nOptions, int nBlendWeightLimit);

// Writes at most nMaxCount elements fitted to the signature list and returns how many; pOriginIndices receives
// for each written element the index of the available element it came from.
int BuildShaderInputLayout(InputLayoutElement_t* pOut, int nMaxCount, const InputLayoutElement_t* pAvailable,
	int nAvailableCount, const ShaderInputSignatureList_t& signature, CUtlVector<int>* pOriginIndices,
	uint32 nOptions, const InputLayoutElement_t* pExcluded, int nExcludedCount);

// index -1 matches any attribute index. Outputs may be null.
bool FindVertexSemantic(const char* pName, int nIndex, const char** ppAttributeName, int* pAttributeIndex,
	const char** ppSemanticName, int* pSemanticIndex);
