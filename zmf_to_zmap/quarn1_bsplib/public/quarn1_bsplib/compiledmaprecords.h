// Records of a compiled old map file as they lie in its lumps (little-endian, packed as stored).
#pragma once

#include <plinth0/platform.h>

constexpr int COMPILED_MAP_IDENT_SIZE = 4;
constexpr int COMPILED_MAP_LUMP_COUNT = 64;
// Ident, version, the lump directory and one unused 32-bit value.
constexpr int COMPILED_MAP_HEADER_SIZE = 8 + COMPILED_MAP_LUMP_COUNT * 16 + 4;
constexpr int MAX_MAP_ENTITIES = 20480;

// The lumps the map conversion reads by meaning; the reader loads many more by number.
enum CompiledMapLump_t
{
	COMPILED_LUMP_ENTITIES = 0,
	COMPILED_LUMP_TEXTURE_DATA = 2,
	COMPILED_LUMP_VERTICES = 3,
	COMPILED_LUMP_TEXTURE_INFO = 6,
	COMPILED_LUMP_FACES = 7,
	COMPILED_LUMP_LEAFS = 10,
	COMPILED_LUMP_EDGES = 12,
	COMPILED_LUMP_SURFEDGES = 13,
	COMPILED_LUMP_BRUSHES = 18,
	COMPILED_LUMP_BRUSH_INDICES = 22,
	COMPILED_LUMP_FACE_BRUSHES = 23,
	COMPILED_LUMP_DISPLACEMENTS = 26,
	COMPILED_LUMP_GAME_LUMPS = 35,
	COMPILED_LUMP_PRIMITIVES = 37,
	COMPILED_LUMP_PRIMITIVE_INDICES = 39,
	COMPILED_LUMP_ARCHIVE = 40,
	COMPILED_LUMP_STRING_DATA = 43,
	COMPILED_LUMP_STRING_TABLE = 44,
	COMPILED_LUMP_LEAF_AMBIENT_INDEX_HDR = 51,
	COMPILED_LUMP_LEAF_AMBIENT_INDEX = 52,
	COMPILED_LUMP_LEAF_AMBIENT_LIGHTING_HDR = 55,
	COMPILED_LUMP_LEAF_AMBIENT_LIGHTING = 56,
	COMPILED_LUMP_FLAGS = 59,
};

#pragma pack(push, 1)
struct CompiledLumpDirEntry_t
{
	int32 m_nOffset;
	int32 m_nLength;
	int32 m_nVersion;
	uint8 m_Unused[4];
};

struct CompiledVertex_t
{
	float x, y, z;
};

struct CompiledEdge_t
{
	uint16 m_Vertex[2];
};

struct CompiledFace_t
{
	uint16 m_nPlane;
	uint8 m_nSide;
	uint8 m_bOnNode;
	int32 m_nFirstSurfEdge;
	int16 m_nEdgeCount;
	int16 m_nTexInfo;
	int16 m_nDispInfo; // -1 for none
	int16 m_nFogVolume;
	uint8 m_Styles[4];
	int32 m_nLightOffset;
	float m_flArea;
	int32 m_LightmapMins[2];
	int32 m_LightmapSize[2];
	int32 m_nOriginalFace;
	uint16 m_nPrimitives; // low 15 bits: the count
	uint16 m_nFirstPrimitive;
	uint32 m_nSmoothingGroups;

	int PrimitiveCount() const { return m_nPrimitives & 0x7fff; }
};

struct CompiledTexInfo_t
{
	float m_TextureVecs[2][4]; // x, y, z, offset
	float m_LightmapVecs[2][4];
	int32 m_nFlags;
	int32 m_nTexData;
};

struct CompiledTexData_t
{
	float m_Reflectivity[3];
	int32 m_nNameStringIndex;
	int32 m_nWidth;
	int32 m_nHeight;
	int32 m_nViewWidth;
	int32 m_nViewHeight;
};

struct CompiledPrimitive_t
{
	uint8 m_nType;
	uint8 m_Pad;
	uint16 m_nFirstIndex;
	uint16 m_nIndexCount;
	uint16 m_nFirstVertex;
	uint16 m_nVertexCount;
};

struct CompiledBrush_t
{
	int32 m_nFirstSide;
	int32 m_nSideCount;
	int32 m_nContents;
};

// One per face: with a count of 1, m_nFirst is the brush itself; otherwise m_nCount entries of the brush index list
// from m_nFirst.
struct CompiledFaceBrushList_t
{
	uint16 m_nCount;
	uint16 m_nFirst;
};

struct CompiledDispInfo_t
{
	uint8 m_Bytes[176];

	int32 Power() const;
	int32 Flags() const;
};
constexpr int32 COMPILED_DISP_FLAG_HAS_BLEND = 0x40000000;

struct CompiledLeaf_t
{
	uint8 m_Bytes[32];
};

struct CompiledLeafAmbientLighting_t
{
	uint8 m_Bytes[28];
};

struct CompiledLeafAmbientIndex_t
{
	uint16 m_nCount;
	uint16 m_nFirst;
};

// Per-vertex blend data of a displacement.
struct CompiledDispBlendRecord_t
{
	uint8 m_Bytes[80];
};

struct CompiledGameLumpDirEntry_t
{
	int32 m_nId;
	uint16 m_nFlags;
	uint16 m_nVersion;
	int32 m_nOffset;
	int32 m_nLength;
};
#pragma pack(pop)

static_assert(sizeof(CompiledLumpDirEntry_t) == 16);
static_assert(sizeof(CompiledFace_t) == 56);
static_assert(sizeof(CompiledTexInfo_t) == 72);
static_assert(sizeof(CompiledTexData_t) == 32);
static_assert(sizeof(CompiledPrimitive_t) == 10);
static_assert(sizeof(CompiledGameLumpDirEntry_t) == 16);

// The detail game lump's id ("prpd" in the file's byte order).
constexpr int32 COMPILED_GAME_LUMP_DETAIL = 0x64707270;
