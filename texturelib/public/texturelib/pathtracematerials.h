// What the light simulation's path tracer knows of each material of a region: albedo, tint, self-illumination,
// opacity and small RGBA8888 copies of the textures that carry albedo, opacity and tint masks. Values come from the
// material's "LightSim_" parameters; textures are picked from the stored mip levels of their compiled files.
#pragma once

#include <texturelib/lightsimservices.h>

#include <memory>
#include <unordered_map>
#include <vector>

enum PathTraceTextureFlags_t : int32
{
	PATHTRACE_TEXTURE_RED = 0x1,
	PATHTRACE_TEXTURE_GREEN = 0x2,
	PATHTRACE_TEXTURE_BLUE = 0x4,
	PATHTRACE_TEXTURE_ALPHA = 0x8,
	PATHTRACE_TEXTURE_HIGH_RES = 0x10,	// up to 1024 texels on the longer side instead of 32
	PATHTRACE_TEXTURE_LINEARIZE = 0x20, // red, green and blue from gamma space to linear
};

constexpr int32 PATHTRACE_ALBEDO_TEXTURE_FLAGS = 0x27;
constexpr int32 PATHTRACE_TINT_MASK_RED_FLAGS = 0x1;
constexpr int32 PATHTRACE_TINT_MASK_GREEN_FLAGS = 0x2;
constexpr int32 PATHTRACE_OPACITY_TEXTURE_FLAGS = 0x18;

struct PathTraceTextureRef_t
{
	uint64 m_hTexture = 0;
	int32 m_nFlags = 0;
	int32 m_nIndex = -1; // into the texture list; -1 for none

	bool IsValid() const { return m_nIndex >= 0; }
};

struct PathTraceTexture_t
{
	uint64 m_hTexture = 0;
	std::unique_ptr<uint8[]> m_pPixels; // RGBA8888, rows top to bottom
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	int32 m_nBytesPerPixel = 4;
};

struct PathTraceMaterial_t
{
	float m_flAlbedo[3] = {0.0f, 0.0f, 0.0f}; // each channel in [0, 0.99]
	float m_flTint[3] = {1.0f, 1.0f, 1.0f};
	float m_flSelfIllum[3] = {0.0f, 0.0f, 0.0f}; // never negative
	float m_flOpacity = 1.0f;					 // used without an opacity texture
	PathTraceTextureRef_t m_AlbedoTexture;
	PathTraceTextureRef_t m_OpacityTexture;
	PathTraceTextureRef_t m_TintMaskTexture;
	int32 m_nTintMaskChannel = 0; // 0: red, 1: green
	char m_Name[32] = {};		  // file base name of the material
};

// The scene description of a region: a node has its bounds, its materials and its child entries; a child entry has
// its own materials and the node it leads to. Only these fields are read.
struct PathTraceSceneNode_t;
struct PathTraceSceneChild_t
{
	const PathTraceSceneNode_t* m_pNode = nullptr;
	int32 m_nMaterialCount = 0;
	const uint64* m_pMaterials = nullptr;
};
struct PathTraceSceneNode_t
{
	float m_vMins[3] = {0, 0, 0};
	float m_vMaxs[3] = {0, 0, 0};
	int32 m_nMaterialCount = 0;
	const uint64* m_pMaterials = nullptr;
	int32 m_nChildCount = 0;
	const PathTraceSceneChild_t* const* m_ppChildren = nullptr;
};

class CPathTraceMaterialLookup
{
public:
	// Adds the record of the material unless there is one for the handle already.
	void AddMaterial(uint64 hMaterial);
	// The texture with these flags, loaded first if needed; none on failure (a later call tries again).
	PathTraceTextureRef_t AddTexture(uint64 hTexture, int32 nFlags);
	// The materials of a subtree: the entry's, the node's, then each child's subtree in order. pEntry may be null.
	void AddSceneMaterials(const PathTraceSceneNode_t* pNode, const PathTraceSceneChild_t* pEntry);
	// Removes every material record; loaded textures stay.
	void ClearMaterials() { m_Materials.clear(); }

	const PathTraceMaterial_t* FindMaterial(uint64 hMaterial) const;
	int MaterialCount() const { return int(m_Materials.size()); }
	const std::vector<PathTraceTexture_t>& Textures() const { return m_Textures; }

private:
	struct TextureKey_t
	{
		uint64 m_hTexture;
		int32 m_nFlags;
		bool operator==(const TextureKey_t& other) const = default;
	};
	struct TextureKeyHash_t
	{
		std::size_t operator()(const TextureKey_t& key) const
		{
			return std::size_t(key.m_hTexture * 0x9E3779B97F4A7C15ull ^ uint32(key.m_nFlags));
		}
	};

	void ReadMaterial(uint64 hMaterial, PathTraceMaterial_t& material);

	std::unordered_map<uint64, PathTraceMaterial_t> m_Materials;
	std::unordered_map<TextureKey_t, int32, TextureKeyHash_t> m_TextureMap;
	std::vector<PathTraceTexture_t> m_Textures;
};
